// Reference-counted messages between the game and a remote script debugger,
// framed on TCP streams and in UDP datagrams, over BSD sockets.
//
// Wire frame: a 12-byte little-endian header (size, type, value) and then
// `size` data bytes. Sockets are plain descriptors; 0 stands for none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "TWUtil/List.h"

struct sockaddr_in;

struct NCMESSAGE {
  uint32_t m_dwSize;
  uint32_t m_dwType;
  uint32_t m_dwValue;
  uint8_t* m_pData;  // null when the size is 0 (a datagram always has a block)
  uint32_t m_dwRefCount;
  int32_t m_TargetSocket;  // -1: every connected debugger
};

typedef EList<NCMESSAGE*> NCMessageList;

enum {
  kNC_HEADER_SIZE = 12,
  kNC_UDP_READ_SIZE = 1000,
  kNC_SEND_CHUNK = 65536,
  // A TCP frame announcing more data than this is refused.
  kNC_MAX_TCP_DATA = 1 << 20,
  kNC_RECEIVE_WAIT_MS = 5000,
  kNC_SEND_WAIT_MS = 4000,
};

typedef void (*NCStringOutput)(const char* szText);
void NCSetStringOutput(NCStringOutput fn);
void NCOutputString(const char* szFormat, ...) __attribute__((format(printf, 1, 2)));
void NCParseLastWSAError();
uint32_t NCGetBroadcastAddress();

NCMESSAGE* NCCreateMessage(int iType, int iSize, const void* pData, int iValue);
NCMESSAGE* NCCopyMessage(const NCMESSAGE* pMessage);
void NCFreeMessage(NCMESSAGE* pMessage);

// The peer's host name, or its dotted address, cut to n - 1 characters.
void NCHostToString(char* szDest, const sockaddr_in* pAddr, int n);

// Bound (and for TCP listening) socket, or 0. The address is an IPv4
// address in host order; 0 binds every local address.
int NCListenSocket(const char* szTransport, uint16_t wPort, uint32_t dwBindAddress = 0);
int NCListenTCP(uint16_t wPort, uint32_t dwBindAddress = 0);
int NCListenUDP(uint16_t wPort, uint32_t dwBindAddress = 0);
// The port a socket is bound to (0 when unknown).
uint16_t NCLocalPort(int iSocket);
int NCConnectSocket(const char* szTransport, const char* szHost, uint16_t wPort);
int NCConnectTCP(const char* szHost, uint16_t wPort);
int NCConnectUDP(const char* szHost, uint16_t wPort);

int NCReceiveAll(int iSocket, void* pBuffer, int n, int iUnused);
int NCReceiveString(int iSocket, char* pBuffer, int n, int iFlags);
int NCSendCarefulData(int iSocket, const void* pData, uint32_t dwCount);
int NCSendMessage(int iSocket, uint32_t dwType, uint32_t dwSize, const void* pData, uint32_t dwValue);
bool NCBatchSendMessages(int iSocket, NCMessageList& list);
NCMESSAGE* NCReceiveMessage(int iSocket);
NCMESSAGE* NCReceiveMessage_UDP(int iSocket, sockaddr_in* pFrom);

// Byte-level pieces shared by the blocking calls above and the server's
// non-blocking loop.
void NCWriteHeader(uint8_t* pOut, uint32_t dwSize, uint32_t dwType, uint32_t dwValue);
// Appends every message of the list as frames, in order, releasing each.
// False (list untouched) when the buffer cannot grow.
bool NCAppendFrames(uint8_t** ppBuffer, size_t* pSize, size_t* pCapacity, NCMessageList& list);
// One datagram as a message, or null with the reason output.
NCMESSAGE* NCParseDatagram(const uint8_t* pData, size_t n);

// Assembles TCP frames from bytes that arrive in any pieces.
class NCFrameReader {
public:
  enum EResult { kOK, kTooLarge, kNoMemory };
  NCFrameReader() = default;
  ~NCFrameReader();
  NCFrameReader(const NCFrameReader&) = delete;
  NCFrameReader& operator=(const NCFrameReader&) = delete;

  // Appends complete frames to the list (each with reference count 1,
  // target 0). After an error the reader takes nothing more.
  EResult Feed(const uint8_t* pData, size_t n, NCMessageList& out);
  // Part of a frame is held.
  bool InFrame() const { return m_HeaderHave > 0 || m_pPending; }
  uint32_t RefusedSize() const { return m_dwRefusedSize; }

private:
  uint8_t m_Header[kNC_HEADER_SIZE] = {};
  size_t m_HeaderHave = 0;
  NCMESSAGE* m_pPending = nullptr;
  size_t m_DataHave = 0;
  uint32_t m_dwRefusedSize = 0;
  bool m_bDead = false;
};
