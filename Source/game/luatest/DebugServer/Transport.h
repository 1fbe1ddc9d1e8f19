// The network side of the script debug server: one thread that owns every
// socket, accepts debuggers, answers pings, reads UDP commands and moves
// messages between the sockets and the two shared lists.
#pragma once

#include <atomic>
#include <cstdint>

#include "TWNet/TWNet.h"

struct SDL_mutex;
struct SDL_Thread;
class TransportConnection;

// Where the server listens and announces. Ports 0 take free ones (tests).
struct DebugServerSettings {
  enum : uint32_t { kLOOPBACK = 0x7F000001u };
  uint32_t m_dwBindAddress = kLOOPBACK;  // IPv4, host order; 0 = every address
  uint16_t m_wTcpPort = 40001;
  uint16_t m_wPingPort = 40002;
  uint16_t m_wCommandPort = 40003;
  uint16_t m_wAnnouncePort = 40000;
};

// Shared with the game thread; each entry owns one reference.
extern NCMessageList g_DBSIncomingMessageList;
extern NCMessageList g_DBSOutgoingMessageList;
// Re-entrant; guards both lists.
extern SDL_mutex* g_csListAccess;
void DBSLockLists();
void DBSUnlockLists();
struct DBSLock {
  DBSLock() { DBSLockLists(); }
  ~DBSLock() { DBSUnlockLists(); }
  DBSLock(const DBSLock&) = delete;
  DBSLock& operator=(const DBSLock&) = delete;
};
// Appends to the incoming list under the lock and wakes DBSWaitForIncoming.
void DBSPostIncoming(NCMESSAGE* pMessage);
// Waits up to the time for the incoming list to be non-empty.
void DBSWaitForIncoming(int iMs);

class DebugTransport {
public:
  enum Request { kREQUEST_Run = 0, kREQUEST_Stop = 2, kREQUEST_FlushAndStop = 3 };
  enum { kMAX_CONNECTIONS = 8 };
  enum ListenState { kLISTEN_Starting, kLISTEN_Up, kLISTEN_Failed };

  explicit DebugTransport(const DebugServerSettings& settings = DebugServerSettings());
  ~DebugTransport();
  DebugTransport(const DebugTransport&) = delete;
  DebugTransport& operator=(const DebugTransport&) = delete;

  bool StartThread();
  void ThreadRequest(Request r) { m_Request = r; }
  bool EndThread(float fSeconds);
  bool IsThreadRunning() const { return m_hThread && !m_bFinished; }
  bool HasConnections() const { return m_iNumConnections > 0; }
  int NumConnections() const { return m_iNumConnections; }
  const char* GetHostName() const { return m_szHostName; }
  // Waits until the sockets are open or the loop failed to open them.
  ListenState WaitUntilListening(int iMs);
  // The ports actually bound (valid once listening).
  uint16_t TcpPort() const { return m_wTcpPort; }
  uint16_t PingPort() const { return m_wPingPort; }
  uint16_t CommandPort() const { return m_wCommandPort; }

private:
  static int UnixThreadEntry(void* pThis);
  int ThreadEntry();
  int Run();
  int MainLoop();
  void SetListenState(ListenState s);
  void AcceptNewClient(int iListen);
  void AddConnection(TransportConnection* pConnection);
  void RemoveConnection(int iIndex);
  void DropPending(int iIndex, const char* szWhy);
  bool HandleClientRead(TransportConnection& c);
  bool HandleClientWrite(TransportConnection& c);
  void HandleClientRead_UDP(int iSocket);
  void MultiplexOutgoingMessages();
  void SendAck(int iPingSocket);
  void BroadcastAck();
  int FormatAnnouncement(char* szOut, int n) const;

  DebugServerSettings m_Settings;
  std::atomic<int> m_Request{kREQUEST_Run};
  SDL_Thread* m_hThread = nullptr;
  std::atomic<bool> m_bFinished{false};
  char m_szHostName[100] = {};
  // Connections that answered the greeting, and those still owing it.
  TransportConnection** m_apConnections = nullptr;
  int m_iConnections = 0;
  TransportConnection** m_apPending = nullptr;
  int m_iPending = 0;
  std::atomic<int> m_iNumConnections{0};
  std::atomic<uint16_t> m_wTcpPort{0}, m_wPingPort{0}, m_wCommandPort{0};
  std::atomic<int> m_ListenState{kLISTEN_Starting};
  SDL_mutex* m_pStateLock = nullptr;
  struct SDL_cond* m_pStateCond = nullptr;
};
