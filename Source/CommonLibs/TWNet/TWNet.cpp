#include "TWNet/TWNet.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "TWUtil/ByteOrder.h"
#include "TWUtil/ErrorManager.h"

namespace {
NCStringOutput s_pOutput = nullptr;

// Waits until the one socket is readable (or writable); false on time-out.
bool WaitSocket(int iSocket, bool bWrite, int iMs) {
  pollfd p = {iSocket, (short)(bWrite ? POLLOUT : POLLIN), 0};
  for (;;) {
    int r = poll(&p, 1, iMs);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

uint8_t* AllocBlock(uint32_t n) { return (uint8_t*)malloc(n ? n : 1); }
}  // namespace

void NCSetStringOutput(NCStringOutput fn) { s_pOutput = fn; }

void NCOutputString(const char* szFormat, ...) {
  char buf[1024];
  va_list args;
  va_start(args, szFormat);
  vsnprintf(buf, sizeof(buf), szFormat, args);
  va_end(args);
  if (s_pOutput)
    s_pOutput(buf);
  else
    g_ErrorManager.TraceMessagef("%s", buf);
}

void NCParseLastWSAError() { NCOutputString("NCError: %s", strerror(errno)); }

uint32_t NCGetBroadcastAddress() { return 0xFFFFFFFFu; }

NCMESSAGE* NCCreateMessage(int iType, int iSize, const void* pData, int iValue) {
  if (iSize < 0) return nullptr;
  NCMESSAGE* m = (NCMESSAGE*)calloc(1, sizeof(NCMESSAGE));
  if (!m) return nullptr;
  m->m_dwSize = (uint32_t)iSize;
  m->m_dwType = (uint32_t)iType;
  m->m_dwValue = (uint32_t)iValue;
  if (iSize > 0) {
    m->m_pData = AllocBlock((uint32_t)iSize);
    if (!m->m_pData) {
      free(m);
      return nullptr;
    }
    if (pData)
      memcpy(m->m_pData, pData, (size_t)iSize);
    else
      memset(m->m_pData, 0, (size_t)iSize);
  }
  m->m_dwRefCount = 1;
  m->m_TargetSocket = -1;
  return m;
}

NCMESSAGE* NCCopyMessage(const NCMESSAGE* p) {
  NCMESSAGE* m = NCCreateMessage((int)p->m_dwType, (int)p->m_dwSize, p->m_pData, (int)p->m_dwValue);
  if (m) m->m_TargetSocket = p->m_TargetSocket;
  return m;
}

void NCFreeMessage(NCMESSAGE* pMessage) {
  if (!pMessage) return;
  EASSERT(pMessage->m_dwRefCount);
  if (--pMessage->m_dwRefCount > 0) return;
  free(pMessage->m_pData);
  free(pMessage);
}

void NCHostToString(char* szDest, const sockaddr_in* pAddr, int n) {
  if (!szDest || n <= 0) return;
  char host[NI_MAXHOST];
  char buf[sizeof(host)];  // a host name or a dotted address
  buf[0] = 0;
  if (getnameinfo((const sockaddr*)pAddr, sizeof(sockaddr_in), host, sizeof(host), nullptr, 0, NI_NAMEREQD) == 0) {
    snprintf(buf, sizeof(buf), "%s", host);
  } else {
    const uint8_t* a = (const uint8_t*)&pAddr->sin_addr.s_addr;  // network order
    snprintf(buf, sizeof(buf), "%i.%i.%i.%i", a[0], a[1], a[2], a[3]);
  }
  size_t len = strlen(buf);
  if (len >= (size_t)n) len = (size_t)n - 1;
  memcpy(szDest, buf, len);
  szDest[len] = 0;
}

static int SocketKind(const char* szTransport) {
  if (strcmp(szTransport, "TCP") == 0) return SOCK_STREAM;
  if (strcmp(szTransport, "UDP") == 0) return SOCK_DGRAM;
  return 0;
}

int NCListenSocket(const char* szTransport, uint16_t wPort, uint32_t dwBindAddress) {
  int kind = SocketKind(szTransport);
  if (!kind) {
    NCOutputString("NCListenSocket: Unknown transport '%s'", szTransport);
    return 0;
  }
  int s = socket(AF_INET, kind | SOCK_CLOEXEC, 0);
  if (s < 0) {
    NCParseLastWSAError();
    return 0;
  }
  if (kind == SOCK_STREAM) {
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  }
  sockaddr_in addr;
  memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_port = htons(wPort);
  addr.sin_addr.s_addr = htonl(dwBindAddress);
  if (bind(s, (sockaddr*)&addr, sizeof(addr)) != 0) {
    NCOutputString("NCListenSocket: Could not bind to port %i", wPort);
    close(s);
    return 0;
  }
  if (kind == SOCK_STREAM && listen(s, 10) != 0) {
    NCOutputString("NCListenSocket: Could not listen on port %i", wPort);
    close(s);
    return 0;
  }
  NCOutputString("NCListenSocket: Listening on port %i", wPort);
  return s;
}

int NCListenTCP(uint16_t wPort, uint32_t dwBindAddress) { return NCListenSocket("TCP", wPort, dwBindAddress); }
int NCListenUDP(uint16_t wPort, uint32_t dwBindAddress) { return NCListenSocket("UDP", wPort, dwBindAddress); }

uint16_t NCLocalPort(int iSocket) {
  sockaddr_in addr;
  socklen_t len = sizeof(addr);
  if (getsockname(iSocket, (sockaddr*)&addr, &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

int NCConnectSocket(const char* szTransport, const char* szHost, uint16_t wPort) {
  int kind = SocketKind(szTransport);
  if (!kind) {
    NCOutputString("NCListenSocket: Unknown transport '%s'", szTransport);
    return 0;
  }
  sockaddr_in addr;
  memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_port = htons(wPort);
  bool bBroadcast = strcmp(szHost, "unicast") == 0;
  if (bBroadcast) {
    addr.sin_addr.s_addr = htonl(NCGetBroadcastAddress());
  } else {
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(szHost, nullptr, &hints, &res) == 0 && res) {
      addr.sin_addr = ((sockaddr_in*)res->ai_addr)->sin_addr;
      freeaddrinfo(res);
    } else if (inet_pton(AF_INET, szHost, &addr.sin_addr) != 1) {
      NCOutputString("NCConnectSocket: Could not find host '%s'", szHost);
      return 0;
    }
  }
  int s = socket(AF_INET, kind | SOCK_CLOEXEC, 0);
  if (s < 0) {
    NCOutputString("NCConnect: Unable to create a socket on port '%i' to addr '%s'", wPort, szHost);
    return 0;
  }
  if (bBroadcast) {
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
  }
  if (connect(s, (sockaddr*)&addr, sizeof(addr)) != 0) {
    NCOutputString("NCConnect: Unable to connect to %s:%i", szHost, wPort);
    NCParseLastWSAError();
    close(s);
    return 0;
  }
  return s;
}

int NCConnectTCP(const char* szHost, uint16_t wPort) { return NCConnectSocket("TCP", szHost, wPort); }
int NCConnectUDP(const char* szHost, uint16_t wPort) { return NCConnectSocket("UDP", szHost, wPort); }

int NCReceiveAll(int iSocket, void* pBuffer, int n, int) {
  uint8_t* p = (uint8_t*)pBuffer;
  int got = 0;
  while (got < n) {
    if (!WaitSocket(iSocket, false, kNC_RECEIVE_WAIT_MS)) return got;
    ssize_t r = recv(iSocket, p + got, (size_t)(n - got), 0);
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return -1;
    }
    if (r == 0) return got;
    got += (int)r;
  }
  return got;
}

int NCReceiveString(int iSocket, char* pBuffer, int n, int iFlags) {
  int total = 0;
  while (total < n) {
    ssize_t r = recv(iSocket, pBuffer + total, (size_t)(n - total), iFlags);
    if (r < 0) return 0;
    if (r == 0) break;
    total += (int)r;
    if (pBuffer[total - 1] == 0) break;
  }
  return total;
}

int NCSendCarefulData(int iSocket, const void* pData, uint32_t dwCount) {
  const uint8_t* p = (const uint8_t*)pData;
  uint32_t sent = 0;
  while (sent < dwCount) {
    if (!WaitSocket(iSocket, true, kNC_SEND_WAIT_MS)) return (int)sent;
    uint32_t chunk = dwCount - sent;
    if (chunk > kNC_SEND_CHUNK) chunk = kNC_SEND_CHUNK;
    ssize_t r = send(iSocket, p + sent, chunk, MSG_NOSIGNAL);
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return -1;
    }
    if (r == 0) return (int)sent;
    sent += (uint32_t)r;
  }
  return (int)sent;
}

void NCWriteHeader(uint8_t* pOut, uint32_t dwSize, uint32_t dwType, uint32_t dwValue) {
  PutLE32(pOut, dwSize);
  PutLE32(pOut + 4, dwType);
  PutLE32(pOut + 8, dwValue);
}

int NCSendMessage(int iSocket, uint32_t dwType, uint32_t dwSize, const void* pData, uint32_t dwValue) {
  uint8_t header[kNC_HEADER_SIZE];
  NCWriteHeader(header, dwSize, dwType, dwValue);
  // The header goes out carefully too: a partial header would leave the
  // peer reading the rest of the stream out of step.
  int r = NCSendCarefulData(iSocket, header, kNC_HEADER_SIZE);
  if (r < 0) return -1;
  if (r != kNC_HEADER_SIZE || dwSize == 0) return r;
  return NCSendCarefulData(iSocket, pData, dwSize);
}

bool NCAppendFrames(uint8_t** ppBuffer, size_t* pSize, size_t* pCapacity, NCMessageList& list) {
  size_t need = *pSize;
  for (POSITION pos = list.GetHeadPosition(); pos;) need += kNC_HEADER_SIZE + list.GetNext(pos)->m_dwSize;
  if (need > *pCapacity) {
    size_t cap = *pCapacity ? *pCapacity : 256;
    while (cap < need) cap *= 2;
    uint8_t* p = (uint8_t*)realloc(*ppBuffer, cap);
    if (!p) return false;
    *ppBuffer = p;
    *pCapacity = cap;
  }
  while (!list.IsEmpty()) {
    NCMESSAGE* m = list.RemoveHead();
    uint8_t* out = *ppBuffer + *pSize;
    NCWriteHeader(out, m->m_dwSize, m->m_dwType, m->m_dwValue);
    if (m->m_dwSize) memcpy(out + kNC_HEADER_SIZE, m->m_pData, m->m_dwSize);
    *pSize += kNC_HEADER_SIZE + m->m_dwSize;
    NCFreeMessage(m);
  }
  return true;
}

bool NCBatchSendMessages(int iSocket, NCMessageList& list) {
  EASSERT(!list.IsEmpty());
  uint8_t* buf = nullptr;
  size_t size = 0, cap = 0;
  if (!NCAppendFrames(&buf, &size, &cap, list)) return false;
  int r = NCSendCarefulData(iSocket, buf, (uint32_t)size);
  free(buf);
  return r >= 0 && (size_t)r == size;
}

NCMESSAGE* NCReceiveMessage(int iSocket) {
  uint8_t header[kNC_HEADER_SIZE];
  int r = NCReceiveAll(iSocket, header, kNC_HEADER_SIZE, 0);
  if (r != kNC_HEADER_SIZE) {
    NCOutputString("NCReceive Error: Didn't read header of message");
    if (r < 0)
      NCParseLastWSAError();
    else
      NCOutputString("Only read %i bytes instead of %i", r, kNC_HEADER_SIZE);
    return nullptr;
  }
  uint32_t size = GetLE32(header);
  if (size > kNC_MAX_TCP_DATA) {
    NCOutputString("NCReceive Error: message of %u bytes is above the limit of %u", size, (unsigned)kNC_MAX_TCP_DATA);
    return nullptr;
  }
  NCMESSAGE* m = NCCreateMessage((int)GetLE32(header + 4), (int)size, nullptr, (int)GetLE32(header + 8));
  if (!m) {
    NCOutputString("NCReceive Error: no memory for a message of %u bytes", size);
    return nullptr;
  }
  if (size) {
    r = NCReceiveAll(iSocket, m->m_pData, (int)size, 0);
    if (r != (int)size) {
      NCOutputString("NCReceive Error: Didn't read data of message");
      if (r < 0)
        NCParseLastWSAError();
      else
        NCOutputString("Only read %i bytes instead of %i", r, (int)size);
      NCFreeMessage(m);
      return nullptr;
    }
  }
  m->m_TargetSocket = 0;
  return m;
}

NCMESSAGE* NCParseDatagram(const uint8_t* pData, size_t n) {
  if (n < kNC_HEADER_SIZE) {
    NCOutputString("Short read on UDP NCMESSAGE: no header.");
    return nullptr;
  }
  uint32_t size = GetLE32(pData);
  if ((uint64_t)n != (uint64_t)size + kNC_HEADER_SIZE) {
    NCOutputString("Short/long read on UDP NCMESSAGE: read %d, expected %d", (int)n, (int)(size + kNC_HEADER_SIZE));
    return nullptr;
  }
  NCMESSAGE* m = (NCMESSAGE*)calloc(1, sizeof(NCMESSAGE));
  if (!m) return nullptr;
  m->m_dwSize = size;
  m->m_dwType = GetLE32(pData + 4);
  m->m_dwValue = GetLE32(pData + 8);
  m->m_pData = AllocBlock(size);
  if (!m->m_pData) {
    free(m);
    return nullptr;
  }
  if (size) memcpy(m->m_pData, pData + kNC_HEADER_SIZE, size);
  m->m_dwRefCount = 1;
  return m;
}

NCMESSAGE* NCReceiveMessage_UDP(int iSocket, sockaddr_in* pFrom) {
  uint8_t buf[kNC_UDP_READ_SIZE];
  sockaddr_in from;
  socklen_t len = sizeof(from);
  ssize_t r;
  do {
    r = recvfrom(iSocket, buf, sizeof(buf), 0, (sockaddr*)&from, &len);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    NCParseLastWSAError();
    return nullptr;
  }
  if (pFrom) *pFrom = from;
  return NCParseDatagram(buf, (size_t)r);
}

NCFrameReader::~NCFrameReader() { NCFreeMessage(m_pPending); }

NCFrameReader::EResult NCFrameReader::Feed(const uint8_t* pData, size_t n, NCMessageList& out) {
  if (m_bDead) return m_dwRefusedSize ? kTooLarge : kNoMemory;
  while (n > 0) {
    if (!m_pPending) {
      size_t take = kNC_HEADER_SIZE - m_HeaderHave;
      if (take > n) take = n;
      memcpy(m_Header + m_HeaderHave, pData, take);
      m_HeaderHave += take;
      pData += take;
      n -= take;
      if (m_HeaderHave < kNC_HEADER_SIZE) break;
      uint32_t size = GetLE32(m_Header);
      if (size > kNC_MAX_TCP_DATA) {
        m_dwRefusedSize = size;
        m_bDead = true;
        return kTooLarge;
      }
      m_pPending = NCCreateMessage((int)GetLE32(m_Header + 4), (int)size, nullptr, (int)GetLE32(m_Header + 8));
      if (!m_pPending) {
        m_bDead = true;
        return kNoMemory;
      }
      m_pPending->m_TargetSocket = 0;
      m_DataHave = 0;
    }
    size_t take = m_pPending->m_dwSize - m_DataHave;
    if (take > n) take = n;
    if (take) memcpy(m_pPending->m_pData + m_DataHave, pData, take);
    m_DataHave += take;
    pData += take;
    n -= take;
    if (m_DataHave == m_pPending->m_dwSize) {
      out.AddTail(m_pPending);
      m_pPending = nullptr;
      m_HeaderHave = 0;
    }
  }
  return kOK;
}
