// The output console with a script debugger attached: AddString of an
// 80-character line with one debugger connected, against the same call
// with none. The debug output goes to an unbuffered null sink in both, as
// the game's goes to its unbuffered standard error.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "BenchRatios.h"
#include "DebugServer/DebugManager.h"
#include "DebugServer/TWConsole.h"
#include "Game/PCGameApp.h"
#include "TWNet/TWNet.h"
#include "TWUtil/ErrorManager.h"

namespace {
void Quiet(const char*) {}

// A game with its debug server on free ports, and optionally one debugger
// that answers the greeting and then reads and discards everything.
class ConsoleWorld {
public:
  explicit ConsoleWorld(bool bDebugger) {
    // The game's own lines (the console's, the transport's) go to a null
    // sink through the standard error stream; the error file itself stays,
    // so that a sanitizer's report and a failed set-up's reason are seen.
    // The sink is unbuffered, as the game's standard error is: each line
    // costs its two writes (the text, then the line's end) on both sides.
    // (A buffered sink wrote once in some forty lines, so that the side
    // without a debugger shrank to a 25th of what the game pays.)
    m_pSavedErr = stderr;
    m_pNull = fopen("/dev/null", "w");
    if (m_pNull) {
      setvbuf(m_pNull, nullptr, _IONBF, 0);
      stderr = m_pNull;
    }
    NCSetStringOutput(Quiet);
    g_ErrorManager.SetConsoleCallback(Quiet);
    gGameApp = &m_App;
    DebugServerSettings settings;
    settings.m_wTcpPort = settings.m_wPingPort = settings.m_wCommandPort = 0;
    settings.m_wAnnouncePort = 9;  // discard
    m_App.m_pDebugManager = &m_Manager;
    m_Manager.SetServerSettings(settings);
    if (!m_Manager.Init(false)) Fail("the debug server did not start (its lock, transport or thread)", false);
    const int iListen = m_Manager.GetTransport()->WaitUntilListening(5000);
    if (iListen != DebugTransport::kLISTEN_Up)
      Fail(iListen == DebugTransport::kLISTEN_Failed ? "the debug server could not listen on its ports"
                                                     : "the debug server was not listening after 5 s",
           false);
    SingletonTWConsole::CreateConsole(nullptr, 0);
    if (bDebugger) {
      m_Socket = socket(AF_INET, SOCK_STREAM, 0);
      if (m_Socket < 0) Fail("no socket for the debugger", true);
      sockaddr_in to = {};
      to.sin_family = AF_INET;
      to.sin_port = htons(m_Manager.GetTransport()->TcpPort());
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(m_Socket, (sockaddr*)&to, sizeof(to)) != 0) Fail("the debugger could not connect to the game", true);
      uint8_t hello[12 + 23];
      if (NCReceiveAll(m_Socket, hello, sizeof(hello), 0) != (int)sizeof(hello))
        Fail("the debugger got no whole greeting from the game", false);
      if (NCSendMessage(m_Socket, 6, 16, "Linked Fine :-]", 0) != 16)
        Fail("the debugger could not answer the greeting", true);
      while (!m_Manager.Connected()) DBSWaitForIncoming(50);
      m_Reader = std::thread([this] {
        char buf[65536];
        while (recv(m_Socket, buf, sizeof(buf), 0) > 0) {
        }
      });
    }
  }
  ~ConsoleWorld() {
    SingletonTWConsole::ShutdownConsole();
    m_Manager.Shutdown(true);
    if (m_Socket >= 0) {
      shutdown(m_Socket, SHUT_RDWR);
      m_Reader.join();
      close(m_Socket);
    }
    m_App.m_pDebugManager = nullptr;
    gGameApp = nullptr;
    g_ErrorManager.SetConsoleCallback(nullptr);
    NCSetStringOutput(nullptr);
    stderr = m_pSavedErr;
    if (m_pNull) fclose(m_pNull);
  }
  void Frame() { m_Manager.Update(); }

private:
  // A set-up that fails says why on the error file before the program
  // stops (it stopped without a word: the whole error file went to the
  // null sink).
  [[noreturn]] void Fail(const char* szWhy, bool bErrno) {
    const int e = errno;
    fprintf(m_pSavedErr, "DebugConsoleBench: %s%s%s\n", szWhy, bErrno ? ": " : "", bErrno ? strerror(e) : "");
    fflush(m_pSavedErr);
    abort();
  }

  FILE* m_pSavedErr = nullptr;
  FILE* m_pNull = nullptr;
  PCGameApp m_App;
  EDebugManager m_Manager;
  int m_Socket = -1;
  std::thread m_Reader;
};

void Run(benchmark::State& state, bool bDebugger) {
  ConsoleWorld world(bDebugger);
  const std::string line(80, 'x');
  int i = 0;
  for (auto _ : state) {
    SingletonTWConsole::AddString(line.c_str());
    if (++i % 64 == 0) world.Frame();
  }
}

void BM_AddStringNoDebugger(benchmark::State& state) { Run(state, false); }
void BM_AddStringOneDebugger(benchmark::State& state) { Run(state, true); }
// Every thread's CPU time counts: the debug server sends to a connected
// debugger from a thread of its own. (The stand-in debugger's reading
// thread, which only drains its socket, is counted with it.)
BENCHMARK(BM_AddStringNoDebugger)->MeasureProcessCPUTime();
BENCHMARK(BM_AddStringOneDebugger)->MeasureProcessCPUTime();
}  // namespace

int main(int argc, char** argv) {
  return benchratios::RunAndPrintRatios(
      argc, argv,
      {{"AddString, one debugger / none, all threads (target <= 3)", "BM_AddStringOneDebugger/process_time",
        "BM_AddStringNoDebugger/process_time"}});
}
