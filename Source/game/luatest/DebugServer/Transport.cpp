/*
 * Runs the debug server's network side on a thread of its own, with one poll loop over the
 * listening sockets and the debuggers' connections. An accepted client is sent a greeting and
 * stays pending until its first frame is the expected answer; only then does it become a
 * connection. Frames from connections and datagrams from the command port go to the incoming list,
 * where DBSWaitForIncoming lets another thread wait for them. Messages on the outgoing list are
 * shared out to the matching connections and written without blocking. Other threads meet this one
 * at the two lists, the listen state and the stop request.
 */
#include "DebugServer/Transport.h"

#include <SDL/SDL.h>
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TWUtil/ErrorManager.h"

NCMessageList g_DBSIncomingMessageList;
NCMessageList g_DBSOutgoingMessageList;
SDL_mutex* g_csListAccess = nullptr;

namespace {
SDL_mutex* s_pIncomingSignalLock = SDL_CreateMutex();
SDL_cond* s_pIncomingSignal = SDL_CreateCond();
// Counts posts, so that a waiter can tell a new message from a spurious or timed-out wake. Guarded
// by s_pIncomingSignalLock.
unsigned s_uIncomingSerial = 0;

const char kHELLO[] = "Connected To Quillomar";
const char kHELLO_ANSWER[] = "Linked Fine :-]";
const int kGREETING_WAIT_MS = kNC_RECEIVE_WAIT_MS;
const int kFRAME_WAIT_MS = kNC_RECEIVE_WAIT_MS;
const int kOUTPUT_STUCK_MS = kNC_SEND_WAIT_MS;

// The steady clock keeps the timeouts right when the system time is changed.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// While g_csListAccess is null, locking and unlocking do nothing, so the mutex has to exist before
// a second thread touches the lists.
void DBSLockLists() {
  if (g_csListAccess) SDL_mutexP(g_csListAccess);
}
void DBSUnlockLists() {
  if (g_csListAccess) SDL_mutexV(g_csListAccess);
}

// The list lock is released before the signal lock is taken. DBSWaitForIncoming nests them the
// other way, signal lock first, so holding both here could deadlock.
void DBSPostIncoming(NCMESSAGE* pMessage) {
  {
    DBSLock lock;
    g_DBSIncomingMessageList.AddTail(pMessage);
  }
  SDL_mutexP(s_pIncomingSignalLock);
  ++s_uIncomingSerial;
  SDL_CondBroadcast(s_pIncomingSignal);
  SDL_mutexV(s_pIncomingSignalLock);
}

// Returns at once if a message is already queued, otherwise after the next post or iMs
// milliseconds. The signal lock is held from the emptiness check until the condition wait releases
// it, so a post that lands in between cannot broadcast unheard.
void DBSWaitForIncoming(int iMs) {
  SDL_mutexP(s_pIncomingSignalLock);
  unsigned serial = s_uIncomingSerial;
  bool bEmpty;
  {
    DBSLock lock;
    bEmpty = g_DBSIncomingMessageList.IsEmpty();
  }
  int64_t end = NowMs() + iMs;
  while (bEmpty && serial == s_uIncomingSerial) {
    int64_t left = end - NowMs();
    if (left <= 0) break;
    SDL_CondWaitTimeout(s_pIncomingSignal, s_pIncomingSignalLock, (Uint32)left);
  }
  SDL_mutexV(s_pIncomingSignalLock);
}

// One debugger: accepted, and once it answered the greeting, connected.
class TransportConnection {
public:
  TransportConnection(int iSocket, const char* szHost) : m_Socket(iSocket) {
    EASSERT(m_Socket != 0 && m_Socket != -1);
    snprintf(m_szHost, sizeof(m_szHost), "%s", szHost);
    m_iStarted = NowMs();
  }
  // The connection owns its socket, its queued messages and its output buffer, so deleting it is
  // the way to hang up.
  ~TransportConnection() {
    close(m_Socket);
    while (!m_Outgoing.IsEmpty()) NCFreeMessage(m_Outgoing.RemoveHead());
    free(m_pOut);
  }
  // Output is pending either as messages not yet framed or as framed bytes the socket has not
  // taken yet.
  bool HasOutput() const { return !m_Outgoing.IsEmpty() || m_OutSent < m_OutSize; }

  int m_Socket;
  char m_szHost[100];
  NCMessageList m_Outgoing;
  NCFrameReader m_Reader;
  uint8_t* m_pOut = nullptr;
  size_t m_OutSize = 0, m_OutSent = 0, m_OutCapacity = 0;
  int64_t m_iStarted;       // accepted
  int64_t m_iFrameStarted = 0;
  int64_t m_iOutputSince = 0;  // last progress of pending output
  int m_iPollIndex = -1;
};

DebugTransport::DebugTransport(const DebugServerSettings& settings) : m_Settings(settings) {
  m_pStateLock = SDL_CreateMutex();
  m_pStateCond = SDL_CreateCond();
  char name[301];
  if (gethostname(name, sizeof(name)) != 0) return;
  name[sizeof(name) - 1] = 0;
  // Only the part before the first point is kept: build.example becomes build.
  char* dot = strchr(name, '.');
  if (dot) *dot = 0;
  // A name that starts with a point, or one too long for the field, is
  // kept as the empty text.
  size_t len = strlen(name);
  if (len > 0 && len < sizeof(m_szHostName)) memcpy(m_szHostName, name, len + 1);
}

DebugTransport::~DebugTransport() {
  // The thread uses the connection arrays and the state lock, so it is joined before they are
  // freed. The join blocks until Run returns, so a stop has to be requested first unless the loop
  // has already failed.
  if (m_hThread) {
    SDL_WaitThread(m_hThread, nullptr);
    m_hThread = nullptr;
  }
  for (int i = 0; i < m_iConnections; ++i) delete m_apConnections[i];
  for (int i = 0; i < m_iPending; ++i) delete m_apPending[i];
  free(m_apConnections);
  free(m_apPending);
  SDL_DestroyCond(m_pStateCond);
  SDL_DestroyMutex(m_pStateLock);
}

bool DebugTransport::StartThread() {
  EASSERT(!m_hThread);
  // Both fields are reset before the thread exists; done later, this could overwrite what the new
  // thread has already reported.
  m_bFinished = false;
  m_ListenState = kLISTEN_Starting;
  m_hThread = SDL_CreateThread(&DebugTransport::UnixThreadEntry, this);
  return m_hThread != nullptr;
}

// A positive time waits at most that long, zero only looks, and a negative time joins without
// limit. When the thread is still running at the end, the handle is kept and false returned, so
// the call can be repeated.
bool DebugTransport::EndThread(float fSeconds) {
  if (!m_hThread) return true;
  if (fSeconds > 0.0f) {
    int64_t end = NowMs() + (int64_t)(fSeconds * 1000.0f);
    SDL_mutexP(m_pStateLock);
    while (!m_bFinished && NowMs() < end) SDL_CondWaitTimeout(m_pStateCond, m_pStateLock, 10);
    SDL_mutexV(m_pStateLock);
  }
  if (fSeconds < 0.0f || m_bFinished) {
    SDL_WaitThread(m_hThread, nullptr);
    m_hThread = nullptr;
  }
  return m_bFinished;
}

void DebugTransport::SetListenState(ListenState s) {
  SDL_mutexP(m_pStateLock);
  m_ListenState = s;
  SDL_CondBroadcast(m_pStateCond);
  SDL_mutexV(m_pStateLock);
}

// Gives kLISTEN_Starting if iMs runs out first. A finished thread also ends the wait.
DebugTransport::ListenState DebugTransport::WaitUntilListening(int iMs) {
  int64_t end = NowMs() + iMs;
  SDL_mutexP(m_pStateLock);
  while (m_ListenState == kLISTEN_Starting && !m_bFinished) {
    int64_t left = end - NowMs();
    if (left <= 0) break;
    SDL_CondWaitTimeout(m_pStateCond, m_pStateLock, (Uint32)left);
  }
  ListenState s = (ListenState)m_ListenState.load();
  SDL_mutexV(m_pStateLock);
  return s;
}

int DebugTransport::UnixThreadEntry(void* pThis) { return ((DebugTransport*)pThis)->ThreadEntry(); }

int DebugTransport::ThreadEntry() {
  fputs("Transport started\n", stderr);
  int r = Run();
  fputs(r == 0 ? "Transport exited success\n" : "Transport exited fail\n", stderr);
  SDL_mutexP(m_pStateLock);
  m_bFinished = true;
  // A thread that ends without having reported a state counts as failed, so a waiter is not left
  // with kLISTEN_Starting.
  if (m_ListenState == kLISTEN_Starting) m_ListenState = kLISTEN_Failed;
  SDL_CondBroadcast(m_pStateCond);
  SDL_mutexV(m_pStateLock);
  return r;
}

// A request other than run or the two stops makes MainLoop return 0, and it is entered again with
// fresh listening sockets. Debuggers are held by the object rather than by the loop, so they
// outlast that. A non-zero result ends the thread.
int DebugTransport::Run() {
  int r;
  do {
    r = MainLoop();
  } while (r == 0 && m_Request != kREQUEST_Stop && m_Request != kREQUEST_FlushAndStop);
  return r;
}

// Returns the length with the NUL, measured on the text after any cut: 258 and the host build give
// 10.
int DebugTransport::FormatAnnouncement(char* szOut, int n) const {
  snprintf(szOut, (size_t)n, "%i %s", 258, m_szHostName);
  return (int)strlen(szOut) + 1;
}

void DebugTransport::BroadcastAck() {
  char text[300];
  int len = FormatAnnouncement(text, sizeof(text));
  if ((m_Settings.m_dwBindAddress >> 24) == 127) {
    // A server on loopback announces itself on loopback only.
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return;
    sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(m_Settings.m_wAnnouncePort);
    to.sin_addr.s_addr = htonl(DebugServerSettings::kLOOPBACK);
    sendto(s, text, (size_t)len, MSG_NOSIGNAL, (sockaddr*)&to, sizeof(to));
    close(s);
    return;
  }
  int s = NCConnectUDP("unicast", m_Settings.m_wAnnouncePort);
  if (!s) return;
  send(s, text, (size_t)len, MSG_NOSIGNAL);
  close(s);
}

void DebugTransport::SendAck(int iPingSocket) {
  uint8_t buf[1024];
  sockaddr_in from;
  socklen_t fromLen = sizeof(from);
  // The ping's content is not looked at, but it has to be read, or poll would report the same
  // datagram again.
  if (recvfrom(iPingSocket, buf, sizeof(buf), 0, (sockaddr*)&from, &fromLen) < 0) {
    NCParseLastWSAError();
    return;
  }
  char text[300];
  int len = FormatAnnouncement(text, sizeof(text));
  // The answer goes to the sender's address but to the announce port, not to the port the ping
  // came from.
  from.sin_port = htons(m_Settings.m_wAnnouncePort);
  sendto(iPingSocket, text, (size_t)len, MSG_NOSIGNAL, (sockaddr*)&from, sizeof(from));
}

void DebugTransport::HandleClientRead_UDP(int iSocket) {
  NCMESSAGE* m = NCReceiveMessage_UDP(iSocket, nullptr);
  if (!m) {
    g_ErrorManager.TraceMessagef("failed udp message");
    return;
  }
  // Zero stands for no connection: connection sockets are asserted to be non-zero, so an outgoing
  // message with this target matches none of them.
  m->m_TargetSocket = 0;
  DBSPostIncoming(m);
}

void DebugTransport::AcceptNewClient(int iListen) {
  sockaddr_in from;
  socklen_t fromLen = sizeof(from);
  int s = accept4(iListen, (sockaddr*)&from, &fromLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (s < 0) {
    NCParseLastWSAError();
    return;
  }
  char host[100];
  NCHostToString(host, &from, sizeof(host));
  // Clients still in the handshake count towards the limit too.
  if (m_iConnections + m_iPending >= kMAX_CONNECTIONS) {
    close(s);
    NCOutputString("Server: too many debuggers, refusing %s", host);
    return;
  }
  TransportConnection* c = new TransportConnection(s, host);
  // The greeting is queued as output and written without blocking.
  NCMESSAGE* hello = NCCreateMessage(0, (int)sizeof(kHELLO), kHELLO, 0);
  if (hello) c->m_Outgoing.AddTail(hello);
  c->m_iOutputSince = NowMs();
  // The first write is tried at once. Whatever the socket does not take stays in the connection,
  // and MainLoop goes on with it when poll reports room.
  if (!hello || !HandleClientWrite(*c)) {
    NCParseLastWSAError();
    delete c;
    return;
  }
  m_apPending = (TransportConnection**)realloc(m_apPending, sizeof(void*) * (size_t)(m_iPending + 1));
  m_apPending[m_iPending++] = c;
}

void DebugTransport::DropPending(int iIndex, const char* szWhy) {
  NCOutputString("Server: handshake failed (%s)", szWhy);
  delete m_apPending[iIndex];
  // Closes the gap: with 4 pending and index 1, two pointers move down. The next client then sits
  // at iIndex, so the caller must not advance its index.
  memmove(m_apPending + iIndex, m_apPending + iIndex + 1, sizeof(void*) * (size_t)(m_iPending - iIndex - 1));
  --m_iPending;
}

void DebugTransport::AddConnection(TransportConnection* c) {
  m_apConnections = (TransportConnection**)realloc(m_apConnections, sizeof(void*) * (size_t)(m_iConnections + 1));
  m_apConnections[m_iConnections++] = c;
  m_iNumConnections = m_iConnections;
  // Message 9 announces the debugger. It is posted after the count is raised and before any
  // command of that client, so a reader of the incoming list meets it first.
  NCMESSAGE* m = NCCreateMessage(9, (int)strlen(c->m_szHost) + 1, c->m_szHost, 0);
  if (!m) return;
  m->m_TargetSocket = c->m_Socket;
  DBSPostIncoming(m);
}

void DebugTransport::RemoveConnection(int iIndex) {
  TransportConnection* c = m_apConnections[iIndex];
  NCMESSAGE* m = NCCreateMessage(10, (int)strlen(c->m_szHost) + 1, c->m_szHost, 0);
  // The socket number in message 10 only identifies the debugger, as the socket is closed before
  // the notice is posted. By then the count is already lowered.
  if (m) m->m_TargetSocket = c->m_Socket;
  delete c;
  memmove(m_apConnections + iIndex, m_apConnections + iIndex + 1,
          sizeof(void*) * (size_t)(m_iConnections - iIndex - 1));
  --m_iConnections;
  m_iNumConnections = m_iConnections;
  if (m) DBSPostIncoming(m);
}

// A target of -1 reaches every connection, another value only the one with that socket. Pending
// clients get nothing, and a message that matches nobody is dropped.
void DebugTransport::MultiplexOutgoingMessages() {
  DBSLock lock;
  while (!g_DBSOutgoingMessageList.IsEmpty()) {
    NCMESSAGE* m = g_DBSOutgoingMessageList.RemoveHead();
    for (int i = 0; i < m_iConnections; ++i) {
      TransportConnection* c = m_apConnections[i];
      if (m->m_TargetSocket != -1 && m->m_TargetSocket != c->m_Socket) continue;
      // An idle connection starts its stuck-output clock now; otherwise the idle time would count
      // and could get it removed at once.
      if (!c->HasOutput()) c->m_iOutputSince = NowMs();
      // Each queue holds a reference of its own, and the NCFreeMessage after the loop gives up the
      // one that came from the outgoing list.
      ++m->m_dwRefCount;
      c->m_Outgoing.AddTail(m);
    }
    NCFreeMessage(m);
  }
}

// Frames are appended behind unsent bytes, so a frame sent in part is continued before a new one
// starts. If the socket takes 60 of 100 bytes, m_OutSent stays at 60 and the next call sends from
// there. False means the caller has to drop the client.
bool DebugTransport::HandleClientWrite(TransportConnection& c) {
  if (!c.m_Outgoing.IsEmpty()) {
    if (c.m_OutSent == c.m_OutSize) c.m_OutSent = c.m_OutSize = 0;
    if (!NCAppendFrames(&c.m_pOut, &c.m_OutSize, &c.m_OutCapacity, c.m_Outgoing)) {
      NCOutputString("Server: Error writing to client %s", c.m_szHost);
      return false;
    }
  }
  while (c.m_OutSent < c.m_OutSize) {
    ssize_t r = send(c.m_Socket, c.m_pOut + c.m_OutSent, c.m_OutSize - c.m_OutSent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (r <= 0) {
      NCOutputString("Server: Error writing to client %s", c.m_szHost);
      return false;
    }
    c.m_OutSent += (size_t)r;
    // Any progress restarts the clock, so a slow reader is kept and only one that takes nothing
    // runs into kOUTPUT_STUCK_MS.
    c.m_iOutputSince = NowMs();
  }
  if (c.m_OutSent == c.m_OutSize) c.m_OutSent = c.m_OutSize = 0;
  return true;
}

// Reads what arrived; false when the connection is to be removed.
bool DebugTransport::HandleClientRead(TransportConnection& c) {
  uint8_t buf[16384];
  ssize_t r;
  do {
    // One read per pass is enough, since poll reports the socket again while bytes remain. A
    // result of 0 means the peer has closed and is treated like an error.
    r = recv(c.m_Socket, buf, sizeof(buf), MSG_DONTWAIT);
  } while (r < 0 && errno == EINTR);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  if (r <= 0) {
    NCOutputString("Server: bad read from client %s.", c.m_szHost);
    return false;
  }
  bool bWasInFrame = c.m_Reader.InFrame();
  NCMessageList frames;
  NCFrameReader::EResult res = c.m_Reader.Feed(buf, (size_t)r, frames);
  // The clock starts only for a new frame: either none was open before, or this data completed one
  // and began another. More bytes of the same frame do not move it, so a trickle cannot stretch
  // the limit.
  if (c.m_Reader.InFrame() && (!bWasInFrame || !frames.IsEmpty())) c.m_iFrameStarted = NowMs();
  bool ok = true;
  while (!frames.IsEmpty()) {
    NCMESSAGE* m = frames.RemoveHead();
    // Type 7 is discarded. After a type 1 message the remaining frames are freed unposted, while
    // those before it have already been handed on.
    if (!ok || m->m_dwType == 7) {
      NCFreeMessage(m);
    } else if (m->m_dwType == 1) {
      NCOutputString("Got BYE Message from client %s.", c.m_szHost);
      NCFreeMessage(m);
      ok = false;
    } else {
      m->m_TargetSocket = c.m_Socket;
      DBSPostIncoming(m);
    }
  }
  // Looked at only after the loop, so that complete frames that arrived ahead of a bad one are
  // still posted.
  if (ok && res != NCFrameReader::kOK) {
    if (res == NCFrameReader::kTooLarge)
      NCOutputString("NCReceive Error: message of %u bytes is above the limit of %u", c.m_Reader.RefusedSize(),
                     (unsigned)kNC_MAX_TCP_DATA);
    NCOutputString("Server: bad read from client %s.", c.m_szHost);
    ok = false;
  }
  return ok;
}

int DebugTransport::MainLoop() {
  const uint32_t bind = m_Settings.m_dwBindAddress;
  int listenSocket = NCListenTCP(m_Settings.m_wTcpPort, bind);
  if (!listenSocket) {
    NCOutputString("Server: Couldn't create TCP listen port");
    SetListenState(kLISTEN_Failed);
    return 1;
  }
  int pingSocket = NCListenUDP(m_Settings.m_wPingPort, bind);
  if (!pingSocket) {
    NCOutputString("Server: Couldn't bind UDP ping port");
    close(listenSocket);
    SetListenState(kLISTEN_Failed);
    return 1;
  }
  int commandSocket = NCListenUDP(m_Settings.m_wCommandPort, bind);
  if (!commandSocket) {
    NCOutputString("Server: Couldn't bind UDP command port");
    close(listenSocket);
    close(pingSocket);
    SetListenState(kLISTEN_Failed);
    return 1;
  }
  // The real ports are stored before kLISTEN_Up is set, so whoever sees that state can read them.
  m_wTcpPort = NCLocalPort(listenSocket);
  m_wPingPort = NCLocalPort(pingSocket);
  m_wCommandPort = NCLocalPort(commandSocket);
  SetListenState(kLISTEN_Up);
  BroadcastAck();

  int result = 0;
  pollfd* fds = nullptr;
  int fdCapacity = 0;
  while (m_Request == kREQUEST_Run || m_Request == kREQUEST_FlushAndStop) {
    const bool bAnyone = m_iConnections > 0 || m_iPending > 0;
    MultiplexOutgoingMessages();
    bool bQueued = false;
    for (int i = 0; i < m_iConnections; ++i) bQueued = bQueued || m_apConnections[i]->HasOutput();
    // A flush ends once no connection has output left. A debugger that takes no bytes is removed
    // after kOUTPUT_STUCK_MS, so it cannot hold up the stop for ever.
    if (!bQueued && m_Request == kREQUEST_FlushAndStop) break;

    const int n = 3 + m_iPending + m_iConnections;
    if (n > fdCapacity) {
      fdCapacity = n * 2;
      fds = (pollfd*)realloc(fds, sizeof(pollfd) * (size_t)fdCapacity);
    }
    fds[0] = {listenSocket, POLLIN, 0};
    fds[1] = {pingSocket, POLLIN, 0};
    fds[2] = {commandSocket, POLLIN, 0};
    int k = 3;
    for (int i = 0; i < m_iPending; ++i, ++k) {
      TransportConnection* c = m_apPending[i];
      c->m_iPollIndex = k;
      // POLLOUT is asked for only with output pending; a socket with free buffer space would
      // otherwise make poll return at once on every pass.
      fds[k] = {c->m_Socket, (short)(POLLIN | (c->HasOutput() ? POLLOUT : 0)), 0};
    }
    for (int i = 0; i < m_iConnections; ++i, ++k) {
      TransportConnection* c = m_apConnections[i];
      c->m_iPollIndex = k;
      fds[k] = {c->m_Socket, (short)(POLLIN | (c->HasOutput() ? POLLOUT : 0)), 0};
    }
    // Nothing here wakes poll for a new outgoing message or a changed request, so the timeout
    // bounds the delay: 16 ms with a client present, 1000 ms without.
    int r = poll(fds, (nfds_t)n, bAnyone ? 16 : 1000);
    if (r < 0) {
      if (errno == EINTR) continue;
      NCParseLastWSAError();
      result = 1;
      break;
    }
    const int64_t now = NowMs();
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
      NCOutputString("Got exception on listen socket");
      result = 1;
      break;
    }
    if (fds[1].revents & POLLIN) SendAck(pingSocket);
    if (fds[2].revents & POLLIN) HandleClientRead_UDP(commandSocket);
    if (fds[0].revents & POLLIN) AcceptNewClient(listenSocket);

    // Debuggers still owing the answer to the greeting.
    for (int i = 0; i < m_iPending;) {
      TransportConnection* c = m_apPending[i];
      // A client accepted in this pass was not in the poll set; its index is still -1, so it
      // counts as having no events.
      const short ev = c->m_iPollIndex >= 0 ? fds[c->m_iPollIndex].revents : 0;
      // Cleared so that a client promoted below is not handled again in the connection loop with
      // events already used here.
      c->m_iPollIndex = -1;
      if ((ev & POLLOUT) && !HandleClientWrite(*c)) {
        DropPending(i, "no response");
        continue;
      }
      if (ev & (POLLIN | POLLHUP | POLLERR)) {
        uint8_t buf[64];
        ssize_t got = recv(c->m_Socket, buf, sizeof(buf), MSG_DONTWAIT);
        if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EINTR))) {
          DropPending(i, "no response");
          continue;
        }
        NCMessageList frames;
        if (got > 0 && c->m_Reader.Feed(buf, (size_t)got, frames) != NCFrameReader::kOK) {
          while (!frames.IsEmpty()) NCFreeMessage(frames.RemoveHead());
          DropPending(i, "bad response");
          continue;
        }
        if (!frames.IsEmpty()) {
          NCMESSAGE* answer = frames.RemoveHead();
          // The first frame must match in size and bytes, including the NUL, which makes 16 bytes.
          // Its type is not compared.
          const bool good = answer->m_dwSize == sizeof(kHELLO_ANSWER) &&
                            memcmp(answer->m_pData, kHELLO_ANSWER, sizeof(kHELLO_ANSWER)) == 0;
          NCFreeMessage(answer);
          if (!good) {
            while (!frames.IsEmpty()) NCFreeMessage(frames.RemoveHead());
            DropPending(i, "bad response");
            continue;
          }
          // Taken out of the pending array without being deleted, because AddConnection takes the
          // same object over.
          memmove(m_apPending + i, m_apPending + i + 1, sizeof(void*) * (size_t)(m_iPending - i - 1));
          --m_iPending;
          AddConnection(c);
          // The reader may already hold the start of the next frame. With the initial 0 the frame
          // limit would look long exceeded, and the connection loop below would drop the client.
          c->m_iFrameStarted = now;
          // Commands sent right behind the answer.
          while (!frames.IsEmpty()) {
            NCMESSAGE* m = frames.RemoveHead();
            if (m->m_dwType == 1 || m->m_dwType == 7) {
              NCFreeMessage(m);
              continue;
            }
            m->m_TargetSocket = c->m_Socket;
            DBSPostIncoming(m);
          }
          continue;
        }
      }
      // Measured from the accept, so bytes of an incomplete answer do not buy more time.
      if (now - c->m_iStarted >= kGREETING_WAIT_MS) {
        DropPending(i, "no response");
        continue;
      }
      ++i;
    }

    for (int i = 0; i < m_iConnections;) {
      TransportConnection* c = m_apConnections[i];
      const short ev = c->m_iPollIndex >= 0 ? fds[c->m_iPollIndex].revents : 0;
      c->m_iPollIndex = -1;
      bool ok = true;
      // The chain stops at the first failure. A successful read or write falls through to the
      // later tests, so data that has arrived is read before the frame's age is judged.
      if (ev & (POLLERR | POLLNVAL)) {
        NCOutputString("Server: Got exception on client.");
        ok = false;
      } else if ((ev & (POLLIN | POLLHUP)) && !HandleClientRead(*c)) {
        ok = false;
      } else if ((ev & POLLOUT) && !HandleClientWrite(*c)) {
        ok = false;
      } else if (c->m_Reader.InFrame() && now - c->m_iFrameStarted >= kFRAME_WAIT_MS) {
        NCOutputString("Server: bad read from client %s.", c->m_szHost);
        ok = false;
      } else if (c->HasOutput() && now - c->m_iOutputSince >= kOUTPUT_STUCK_MS) {
        NCOutputString("Server: Error writing to client %s", c->m_szHost);
        ok = false;
      }
      if (!ok) {
        RemoveConnection(i);
        continue;
      }
      ++i;
    }
  }
  // Only the listening sockets and the poll array belong to this pass; clients remain in the
  // object until the destructor or a later pass removes them.
  free(fds);
  close(listenSocket);
  close(pingSocket);
  close(commandSocket);
  return result;
}
