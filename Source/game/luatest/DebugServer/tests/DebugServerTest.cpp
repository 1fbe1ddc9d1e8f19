// The debug server end to end: a test client written with raw socket calls
// against the transport thread and the manager on free ports.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DebugClient.h"
#include "DebugServerFixture.h"
#include "DebugServer/DebugManager.h"
#include "DebugServer/TWConsole.h"
#include "Game/PCGameApp.h"
#include "TWUtil/EFileManager.h"
#include "TWUtil/ErrorManager.h"

namespace {
using namespace debug_client;

int g_iCommandRuns = 0;
std::string g_LastArgs;
EDebugManager* g_pManager = nullptr;
NCMESSAGE* Echo(const char*, const char* szArgs, int, NCMESSAGE* pRequest) {
  ++g_iCommandRuns;
  g_LastArgs = szArgs;
  return EDebugManager::CreateReply(pRequest, szArgs, (int)strlen(szArgs) + 1);
}
NCMESSAGE* Nop(const char*, const char* szArgs, int, NCMESSAGE*) {
  ++g_iCommandRuns;
  g_LastArgs = szArgs;
  return nullptr;
}
NCMESSAGE* Notify(const char*, const char*, int, NCMESSAGE*) {
  g_pManager->SendNotification(4, 6, "note!");
  return nullptr;
}
NCMESSAGE* Resume(const char*, const char*, int, NCMESSAGE*) {
  // Errors raised while broken do not nest another break.
  EXPECT_FALSE(g_pManager->HandleScriptError("again"));
  g_pManager->SetExecutionState(kDBGSTATE_Running);
  return nullptr;
}

class DebugServer : public DebugServerFixture {
protected:
  void SetUp() override {
    g_iCommandRuns = 0;
    ASSERT_NO_FATAL_FAILURE(CreateManager());
    g_pManager = m_pManager;
    m_pManager->RegisterDebugCommand("Echo", Echo);
    m_pManager->RegisterDebugCommand("Nop", Nop);
    m_pManager->RegisterDebugCommand("Notify", Notify);
    m_pManager->RegisterDebugCommand("Resume", Resume);
    ASSERT_NO_FATAL_FAILURE(StartManager());
  }
  void TearDown() override { DestroyManager(); }
  // A greeted client whose arrival the game has seen.
  std::unique_ptr<Client> Attach() {
    std::unique_ptr<Client> c(new Client(m_wPort));
    EXPECT_TRUE(c->m_bConnected);
    EXPECT_TRUE(c->Greet());
    Frame f = PumpFor(*c, 5);
    EXPECT_TRUE(f.ok);
    EXPECT_EQ(Event(8), f.data);
    return c;
  }
  // Sends the command and runs frames until its reply arrives.
  Frame Ask(Client& c, const std::string& text, uint32_t value) {
    c.Command(text, value);
    return PumpFor(c, 3);
  }
};

TEST_F(DebugServer, GreetingAnsweredBringsTheDebuggerIn) {
  std::string announce(64, '\0');
  ssize_t n = recv(m_AnnounceSocket, &announce[0], announce.size(), 0);
  ASSERT_GT(n, 4);
  announce.resize((size_t)n);
  std::string expected = std::string("258 ") + m_pManager->GetTransport()->GetHostName() + '\0';
  EXPECT_EQ(expected, announce);

  EXPECT_FALSE(m_pManager->Connected());
  std::unique_ptr<Client> c = Attach();
  EXPECT_TRUE(m_pManager->Connected());
  EXPECT_TRUE(m_pManager->IsDebuggerAttached());
}

TEST_F(DebugServer, BadOrMissingAnswersAreDropped) {
  Client bad(m_wPort);
  ASSERT_TRUE(bad.Read().ok);
  bad.Send(Bytes(15, 6, 0, "Linked Fine :-]"));  // without its NUL
  EXPECT_TRUE(WaitForTrace("Server: handshake failed (bad response)", 5000));
  EXPECT_TRUE(bad.ClosedByPeer(5000));

  // A silent client does not hold up a second one.
  auto start = std::chrono::steady_clock::now();
  Client silent(m_wPort);
  ASSERT_TRUE(silent.Read().ok);
  std::unique_ptr<Client> c = Attach();
  Frame reply = Ask(*c, "Echo hi", 5);
  EXPECT_EQ(std::string("hi", 3), reply.data);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_FALSE(WaitForTrace("handshake failed (no response)", 0));
  EXPECT_TRUE(WaitForTrace("Server: handshake failed (no response)", 10000));
  EXPECT_TRUE(silent.ClosedByPeer(1000));
}

TEST_F(DebugServer, CommandsGetOneReplyEach) {
  std::unique_ptr<Client> c = Attach();
  Frame f = Ask(*c, "Foo bar", 0x11223344);
  EXPECT_EQ(3u, f.type);
  EXPECT_EQ(0x11223344u, f.value);
  EXPECT_EQ(std::string("Failed", 7), f.data);
  EXPECT_TRUE(WaitForTrace("DebugManager: Couldn't find command 'Foo'", 0));

  f = Ask(*c, "Nop", 2);
  EXPECT_EQ(std::string("Okay :)", 8), f.data);
  EXPECT_EQ("", g_LastArgs);
  f = Ask(*c, "Echo a b c", 3);
  EXPECT_EQ(std::string("a b c", 6), f.data);
  // Data without a NUL is bounded by its size.
  c->Send(Bytes(8, 6, 4, "Echo xyz"));
  f = c->ReadType(3, 0);  // nothing before a frame runs
  EXPECT_FALSE(f.ok);
  PumpUntil([&] { return g_LastArgs == "xyz"; });
  EXPECT_EQ(std::string("xyz", 4), PumpFor(*c, 3).data);
  // No name at all.
  f = Ask(*c, " x", 9);
  EXPECT_EQ(std::string("Failed", 7), f.data);
  EXPECT_TRUE(WaitForTrace("Could not extract command from message ' x'", 0));
}

TEST_F(DebugServer, NotificationsGoToAllRepliesToTheSender) {
  std::unique_ptr<Client> a = Attach();
  std::unique_ptr<Client> b = Attach();
  Frame r = Ask(*a, "Notify", 77);
  EXPECT_EQ(77u, r.value);
  for (Client* c : {a.get(), b.get()}) {
    Frame n = c->ReadType(4);
    EXPECT_EQ(std::string("note!", 6), n.data);
  }
  // b gets no reply: its next reply is the one to its own command.
  EXPECT_EQ(78u, Ask(*b, "Nop", 78).value);

  // A UDP command runs; its reply reaches nobody.
  int u = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(m_pManager->GetTransport()->CommandPort());
  std::string cmd = Bytes(8, 6, 500, std::string("Nop udp", 8));
  const int runs = g_iCommandRuns;
  ASSERT_EQ((ssize_t)cmd.size(), sendto(u, cmd.data(), cmd.size(), 0, (sockaddr*)&to, sizeof(to)));
  EXPECT_TRUE(PumpUntil([&] { return g_iCommandRuns > runs; }));
  EXPECT_EQ("udp", g_LastArgs);
  EXPECT_EQ(501u, Ask(*a, "Nop", 501).value);

  // A ping is answered on the announcement port, not the source port.
  char announce[64];
  while (recv(m_AnnounceSocket, announce, sizeof(announce), MSG_DONTWAIT) > 0) {
  }
  to.sin_port = htons(m_pManager->GetTransport()->PingPort());
  ASSERT_EQ(0, sendto(u, "", 0, 0, (sockaddr*)&to, sizeof(to)));
  pollfd p = {m_AnnounceSocket, POLLIN, 0};
  ASSERT_EQ(1, poll(&p, 1, 5000));
  ssize_t n = recv(m_AnnounceSocket, announce, sizeof(announce), 0);
  std::string expected = std::string("258 ") + m_pManager->GetTransport()->GetHostName();
  EXPECT_EQ(expected.size() + 1, (size_t)n);
  EXPECT_EQ(expected, std::string(announce));
  close(u);
}

TEST_F(DebugServer, DamagedFramesDropOnlyTheirSender) {
  std::unique_ptr<Client> good = Attach();
  std::unique_ptr<Client> big = Attach();
  big->Send(Bytes(2u << 20, 6, 0, ""));
  EXPECT_TRUE(WaitForTrace("above the limit", 5000));
  EXPECT_TRUE(big->ClosedByPeer(5000));

  // A frame that arrives in pieces is one command.
  std::string split = Bytes(9, 6, 21, std::string("Echo one", 9));
  for (char ch : split) good->Send(std::string(1, ch));
  EXPECT_TRUE(PumpUntil([&] { return g_LastArgs == "one"; }));
  EXPECT_EQ(21u, PumpFor(*good, 3).value);

  // A bye closes; a type 7 is dropped without a reply.
  std::unique_ptr<Client> leaving = Attach();
  leaving->Send(Bytes(0, 7, 0, ""));
  leaving->Send(Bytes(0, 1, 0, ""));
  EXPECT_TRUE(WaitForTrace("Got BYE Message from client", 5000));
  EXPECT_TRUE(leaving->ClosedByPeer(5000));

  // An unfinished frame drops its sender after the wait.
  std::unique_ptr<Client> cut = Attach();
  cut->Send(Bytes(10, 6, 0, "Ech"));
  EXPECT_TRUE(cut->ClosedByPeer(10000));
  EXPECT_TRUE(WaitForTrace("Server: bad read from client", 0));
  EXPECT_TRUE(PumpUntil([&] { return m_pManager->GetTransport()->NumConnections() == 1; }));
  EXPECT_EQ(22u, Ask(*good, "Nop", 22).value);
}

TEST_F(DebugServer, NinthDebuggerIsTurnedAway) {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < DebugTransport::kMAX_CONNECTIONS; ++i) clients.push_back(Attach());
  Client ninth(m_wPort);
  EXPECT_TRUE(ninth.ClosedByPeer(5000));
  EXPECT_TRUE(WaitForTrace("Server: too many debuggers", 5000));
}

TEST_F(DebugServer, ScriptErrorHoldsTheGameUntilResumed) {
  std::unique_ptr<Client> c = Attach();
  EXPECT_FALSE(m_pManager->HandleScriptError("off"));  // breaking on errors is off
  m_pManager->GetManagerOptions().m_bBreakOnError = true;
  m_App.m_Timing.StartSubTimer("Main", 2);
  std::string longError(2000, 'e');
  std::mutex lock;
  bool bReturned = false;
  std::thread game([&] {
    EXPECT_TRUE(m_pManager->HandleScriptError(longError.c_str()));
    std::lock_guard<std::mutex> g(lock);
    bReturned = true;
  });
  Frame f = c->ReadType(8);
  EXPECT_EQ(Event(1), f.data);
  f = c->ReadType(5);
  EXPECT_EQ(Event(7), f.data);
  // A debugger arriving now is told execution is broken.
  Client late(m_wPort);
  ASSERT_TRUE(late.Greet());
  EXPECT_EQ(Event(7), late.ReadType(5).data.substr(0, 4));
  EXPECT_EQ(Event(7), c->ReadType(5).data.substr(0, 4));
  {
    std::lock_guard<std::mutex> g(lock);
    EXPECT_FALSE(bReturned);
  }
  EXPECT_FALSE(m_App.m_Timing.FindTimer("Main")->IsRunning());
  c->Command("Resume", 1);
  EXPECT_EQ(Event(8), c->ReadType(5).data);
  game.join();
  EXPECT_TRUE(bReturned);
  EXPECT_TRUE(m_App.m_Timing.FindTimer("Main")->IsRunning());
  EXPECT_EQ(1023u, strlen(m_pManager->GetLastError()));
  EXPECT_EQ(0, m_pManager->GetBreakDepth());
}

TEST_F(DebugServer, LastDebuggerLeavingResumesTheGame) {
  std::unique_ptr<Client> c = Attach();
  m_pManager->GetManagerOptions().m_bBreakOnError = true;
  std::thread game([&] { m_pManager->HandleScriptError("boom"); });
  EXPECT_EQ(Event(1), c->ReadType(8).data);
  c->Close();
  game.join();
  EXPECT_EQ(kDBGSTATE_Running, m_pManager->GetExecutionState());
  EXPECT_FALSE(m_pManager->IsDebuggerAttached());
  EXPECT_FALSE(m_pManager->GetManagerOptions().m_bBreakOnError);
  EXPECT_TRUE(WaitForTrace("DebugManager: removing connection", 0));
}

// A start-up that waits for the debugger (Init with wait), run on a thread
// of its own as the game's main thread.
class DebugStartUpHold : public DebugServerFixture {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CreateManager());
    m_App.m_pDebugManager = m_pManager;
  }
  void TearDown() override {
    if (m_Game.joinable()) m_Game.join();
    DestroyManager();
  }
  // Starts the start-up and brings a debugger in; returns once the
  // start-up holds for it, as a break.
  std::unique_ptr<Client> HoldStartUp() {
    m_Game = std::thread([this] {
      const bool bOk = m_pManager->Init(true);
      std::lock_guard<std::mutex> g(m_Lock);
      m_bInitDone = true;
      m_bInitOk = bOk;
      m_Done.notify_all();
    });
    // The server announces itself once it listens.
    pollfd announce = {m_AnnounceSocket, POLLIN, 0};
    EXPECT_EQ(1, poll(&announce, 1, 10000)) << "the server did not announce itself";
    std::unique_ptr<Client> c(new Client(m_pManager->GetTransport()->TcpPort()));
    EXPECT_TRUE(c->m_bConnected);
    EXPECT_TRUE(c->Greet());
    EXPECT_TRUE(ToldOf(*c, 7)) << "no break for the held start-up";
    return c;
  }
  // Whether the debugger is told of the game event among its next few (the
  // arrival's and the hold's come in either order).
  static bool ToldOf(Client& c, uint32_t event) {
    for (int i = 0; i < 3; ++i) {
      const Frame f = c.ReadType(5);
      if (!f.ok) return false;
      if (f.data.substr(0, 4) == Event(event)) return true;
    }
    return false;
  }
  // Waits for the start-up to go on. A hold that does not end is failed
  // and then let go with a run, so that the test ends.
  bool StartUpWentOn() {
    {
      std::unique_lock<std::mutex> lock(m_Lock);
      if (m_Done.wait_for(lock, std::chrono::seconds(20), [this] { return m_bInitDone; })) {
        lock.unlock();
        m_Game.join();
        return true;
      }
    }
    Client rescue(m_pManager->GetTransport()->TcpPort());
    if (rescue.Greet()) rescue.Command("ExecutionRun", 1);
    m_Game.join();
    return false;
  }
  bool InitDone() {
    std::lock_guard<std::mutex> g(m_Lock);
    return m_bInitDone;
  }
  // The game's clock has not been started by the start-up's hold.
  bool ClockStarted() {
    ESubTimer* pMain = m_App.m_Timing.FindTimer("Main");
    return pMain && pMain->IsRunning();
  }

  std::thread m_Game;
  std::mutex m_Lock;
  std::condition_variable m_Done;
  bool m_bInitDone = false, m_bInitOk = false;
};

TEST_F(DebugStartUpHold, TheDebuggersRunLetsTheGameGoOn) {
  std::unique_ptr<Client> c = HoldStartUp();
  EXPECT_FALSE(InitDone());
  c->Command("ExecutionRun", 1);
  ASSERT_TRUE(StartUpWentOn());
  EXPECT_TRUE(m_bInitOk);
  EXPECT_TRUE(ToldOf(*c, 8)) << "the game's going on is not told";
  EXPECT_EQ(kDBGSTATE_Running, m_pManager->GetExecutionState());
  EXPECT_EQ(0, m_pManager->GetBreakDepth());
  EXPECT_TRUE(m_pManager->IsDebuggerAttached());
  EXPECT_FALSE(ClockStarted());
}

// A debugger that connects and leaves without a run: nobody is left to let
// the start-up go, so its leaving does.
TEST_F(DebugStartUpHold, ADebuggerLeavingWithoutRunLetsTheGameGoOn) {
  std::unique_ptr<Client> c = HoldStartUp();
  EXPECT_FALSE(InitDone());
  c->Close();
  ASSERT_TRUE(StartUpWentOn());
  EXPECT_TRUE(m_bInitOk);
  EXPECT_TRUE(WaitForTrace("DebugManager: removing connection", 0));
  EXPECT_EQ(kDBGSTATE_Running, m_pManager->GetExecutionState());
  EXPECT_EQ(0, m_pManager->GetBreakDepth());
  EXPECT_FALSE(m_pManager->IsDebuggerAttached());
  EXPECT_FALSE(m_pManager->Connected());
  EXPECT_FALSE(ClockStarted());
}

TEST_F(DebugServer, ShutdownSaysByeToEveryDebugger) {
  std::unique_ptr<Client> a = Attach();
  std::unique_ptr<Client> stuck = Attach();
  // The stuck client reads nothing while the server writes to it.
  std::string line(4000, 'x');
  for (int i = 0; i < 2000; ++i) m_pManager->SendNotification(4, (uint32_t)line.size() + 1, line.c_str());
  std::thread reader([&] {
    Frame f;
    do f = a->Read(); while (f.ok && f.type != 1);
    EXPECT_TRUE(f.ok);
    EXPECT_EQ("", f.data);
  });
  auto start = std::chrono::steady_clock::now();
  m_pManager->Shutdown(true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
  reader.join();
  delete m_pManager;
  m_pManager = nullptr;
  m_App.m_pDebugManager = nullptr;
}

class Console : public DebugServer {
protected:
  void SetUp() override {
    DebugServer::SetUp();
    char tmpl[] = "/tmp/quillomar-console-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    m_Dir = tmpl;
    m_pOldFiles = gFile;
    gFile = m_pFiles = new EFileManager();
    gFile->SetWritePath(m_Dir.c_str());
    SingletonTWConsole::CreateConsole(nullptr, 0);
  }
  void TearDown() override {
    SingletonTWConsole::ShutdownConsole();
    gFile = m_pOldFiles;
    delete m_pFiles;
    std::string cmd = "rm -rf '" + m_Dir + "'";
    EXPECT_EQ(0, system(cmd.c_str()));
    DebugServer::TearDown();
  }
  std::string Log() {
    FILE* f = fopen((m_Dir + "/Quillomar.log").c_str(), "rb");
    if (!f) return "<none>";
    std::string s;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
  }
  std::string m_Dir;
  EFileManager* m_pFiles = nullptr;
  EFileManager* m_pOldFiles = nullptr;
};

TEST_F(Console, LineGoesToLogDebuggersAndDebugOutput) {
  std::unique_ptr<Client> c = Attach();
  g_ErrorManager.SetConsoleCallback(nullptr);
  testing::internal::CaptureStderr();
  SingletonTWConsole::StopLogFile();
  SingletonTWConsole::StartLogFile();
  SingletonTWConsole::StartLogFile();
  SingletonTWConsole::AddString("abc");
  SingletonTWConsole::AddString("");
  SingletonTWConsole::StopLogFile();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("StopLogFile: Log File is not open\n"));
  EXPECT_NE(std::string::npos, err.find("\nabc\n"));
  EXPECT_EQ("Logging enabled\nStartLogFile: Log File is already open\nabc\nLogging disabled\n", Log());
  std::vector<std::string> lines;
  for (Frame f = c->ReadType(4); f.ok && lines.size() < 5; f = c->ReadType(4)) {
    lines.push_back(f.data);
    if (f.data == std::string("Logging disabled", 17)) break;
  }
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(std::string("abc", 4), lines[3]);
}

TEST_F(Console, LinesFromTwoThreadsStayWhole) {
  std::unique_ptr<Client> c = Attach();
  g_ErrorManager.SetConsoleCallback(nullptr);
  SingletonTWConsole::StartLogFile();
  auto writer = [](char ch) {
    std::string line(60, ch);
    for (int i = 0; i < 200; ++i) SingletonTWConsole::AddString(line.c_str());
  };
  testing::internal::CaptureStderr();
  std::thread other(writer, 'b');
  writer('a');
  other.join();
  testing::internal::GetCapturedStderr();
  SingletonTWConsole::StopLogFile();
  std::string log = Log();
  size_t pos = log.find('\n') + 1, count = 0;
  while (pos < log.size()) {
    size_t end = log.find('\n', pos);
    std::string line = log.substr(pos, end - pos);
    if (line != "Logging disabled") {
      EXPECT_TRUE(line == std::string(60, 'a') || line == std::string(60, 'b')) << line;
      ++count;
    }
    pos = end + 1;
  }
  EXPECT_EQ(400u, count);
}

// Whether a socket of the kind can be bound to the loopback address and the
// port, as the server binds its own.
bool PortIsFree(int kind, uint16_t port) {
  const int s = socket(AF_INET, kind, 0);
  if (s < 0) return false;
  int on = 1;
  if (kind == SOCK_STREAM) setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  sockaddr_in at = {};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool bBound = bind(s, (sockaddr*)&at, sizeof(at)) == 0;
  close(s);
  return bBound;
}

// The machine's IPv4 addresses other than loopback ones.
std::vector<in_addr_t> OtherAddresses() {
  std::vector<in_addr_t> out;
  ifaddrs* pList = nullptr;
  if (getifaddrs(&pList) != 0) return out;
  for (ifaddrs* p = pList; p; p = p->ifa_next) {
    if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET) continue;
    const in_addr_t a = ((sockaddr_in*)p->ifa_addr)->sin_addr.s_addr;
    if ((ntohl(a) >> 24) != 127) out.push_back(a);
  }
  freeifaddrs(pList);
  return out;
}

// The real port numbers, under a CTest resource lock. Another program on the
// machine (a running game, another checkout's tests) may hold one of them;
// the test cannot free it and stands aside.
TEST(DebugServerRealPorts, LoopbackOnlyOnTheStandardPorts) {
  if (!getenv("QUILLOMAR_REAL_PORTS")) GTEST_SKIP() << "run by the locked ctest entry";
  const struct {
    int kind;
    uint16_t port;
    const char* name;
  } ports[] = {{SOCK_STREAM, 40001, "TCP"}, {SOCK_DGRAM, 40002, "UDP"}, {SOCK_DGRAM, 40003, "UDP"}};
  for (const auto& p : ports)
    if (!PortIsFree(p.kind, p.port))
      GTEST_SKIP() << p.name << " port " << p.port << " is taken by another program on this machine";
  PCGameApp app;
  gGameApp = &app;
  EDebugManager* m = new EDebugManager;
  app.m_pDebugManager = m;
  ASSERT_TRUE(m->Init(false));
  ASSERT_EQ(DebugTransport::kLISTEN_Up, m->GetTransport()->WaitUntilListening(5000));
  EXPECT_EQ(40001, m->GetTransport()->TcpPort());
  EXPECT_EQ(40002, m->GetTransport()->PingPort());
  EXPECT_EQ(40003, m->GetTransport()->CommandPort());
  Client c(40001);
  ASSERT_TRUE(c.m_bConnected);
  sockaddr_in peer = {};
  socklen_t len = sizeof(peer);
  getpeername(c.m_Socket, (sockaddr*)&peer, &len);
  EXPECT_EQ(htonl(INADDR_LOOPBACK), peer.sin_addr.s_addr);
  // Not reachable on the machine's other addresses.
  for (in_addr_t a : OtherAddresses()) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(40001);
    to.sin_addr.s_addr = a;
    EXPECT_NE(0, connect(s, (sockaddr*)&to, sizeof(to))) << inet_ntoa(to.sin_addr);
    close(s);
  }
  EXPECT_TRUE(c.Greet());
  // The answer to the greeting is taken on the transport's thread: only a
  // debugger that has been taken in is told goodbye.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!m->Connected() && std::chrono::steady_clock::now() < end) {
    DBSWaitForIncoming(20);
    m->Update();
  }
  ASSERT_TRUE(m->Connected());
  m->Shutdown(true);
  EXPECT_EQ(1u, c.ReadType(1).type);
  delete m;
  app.m_pDebugManager = nullptr;
  gGameApp = nullptr;
}

}  // namespace
