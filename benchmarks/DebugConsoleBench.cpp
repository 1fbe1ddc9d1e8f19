// The output console with a script debugger attached: AddString of an
// 80-character line with one debugger connected, against the same call
// with none. The debug output goes to a null sink in both.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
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
    m_iSavedErr = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
    NCSetStringOutput(Quiet);
    g_ErrorManager.SetConsoleCallback(Quiet);
    gGameApp = &m_App;
    DebugServerSettings settings;
    settings.m_wTcpPort = settings.m_wPingPort = settings.m_wCommandPort = 0;
    settings.m_wAnnouncePort = 9;  // discard
    m_App.m_pDebugManager = &m_Manager;
    m_Manager.SetServerSettings(settings);
    if (!m_Manager.Init(false) || m_Manager.GetTransport()->WaitUntilListening(5000) != DebugTransport::kLISTEN_Up)
      abort();
    SingletonTWConsole::CreateConsole(nullptr, 0);
    if (bDebugger) {
      m_Socket = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in to = {};
      to.sin_family = AF_INET;
      to.sin_port = htons(m_Manager.GetTransport()->TcpPort());
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(m_Socket, (sockaddr*)&to, sizeof(to)) != 0) abort();
      uint8_t hello[12 + 23];
      if (NCReceiveAll(m_Socket, hello, sizeof(hello), 0) != (int)sizeof(hello)) abort();
      if (NCSendMessage(m_Socket, 6, 16, "Linked Fine :-]", 0) != 16) abort();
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
    dup2(m_iSavedErr, 2);
    close(m_iSavedErr);
  }
  void Frame() { m_Manager.Update(); }

private:
  int m_iSavedErr;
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
