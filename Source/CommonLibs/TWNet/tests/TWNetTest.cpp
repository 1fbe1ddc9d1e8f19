// The message layer against raw sockets: exact bytes on the wire, framing
// of TCP streams and datagrams, and the refusals of damaged input.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TWNet/TWNet.h"
#include "TWUtil/ByteOrder.h"

// Every send of this program goes through here, so that a test can see how
// a buffer was cut into sends.
namespace {
std::mutex g_SendLock;
bool g_bRecordSends = false;
std::vector<size_t> g_SendSizes;
}  // namespace

extern "C" ssize_t send(int fd, const void* buf, size_t n, int flags) {
  {
    std::lock_guard<std::mutex> lock(g_SendLock);
    if (g_bRecordSends) g_SendSizes.push_back(n);
  }
  return syscall(SYS_sendto, fd, buf, n, flags, nullptr, 0);
}

namespace {

std::vector<std::string> g_Lines;
void Capture(const char* szText) { g_Lines.push_back(szText); }

class Net : public testing::Test {
protected:
  void SetUp() override {
    g_Lines.clear();
    NCSetStringOutput(Capture);
  }
  void TearDown() override {
    NCSetStringOutput(nullptr);
    for (int s : m_Sockets) close(s);
  }
  void Pair(int& a, int& b) {
    int sv[2];
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
    a = sv[0];
    b = sv[1];
    m_Sockets.push_back(a);
    m_Sockets.push_back(b);
  }
  // A bound loopback UDP socket and its port.
  int Udp(uint16_t* pPort) {
    int s = NCListenUDP(0, 0x7F000001u);
    EXPECT_NE(0, s);
    m_Sockets.push_back(s);
    *pPort = NCLocalPort(s);
    return s;
  }
  void SendDatagram(uint16_t port, const std::vector<uint8_t>& bytes) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ((ssize_t)bytes.size(), sendto(s, bytes.data(), bytes.size(), 0, (sockaddr*)&to, sizeof(to)));
    close(s);
  }
  static std::vector<uint8_t> ReadN(int s, size_t n) {
    std::vector<uint8_t> out(n);
    size_t got = 0;
    while (got < n) {
      pollfd p = {s, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      ssize_t r = recv(s, out.data() + got, n - got, 0);
      if (r <= 0) break;
      got += (size_t)r;
    }
    out.resize(got);
    return out;
  }
  bool Said(const std::string& text) const {
    for (const std::string& l : g_Lines)
      if (l == text) return true;
    return false;
  }
  std::vector<int> m_Sockets;
};

std::vector<uint8_t> Frame(uint32_t size, uint32_t type, uint32_t value, const std::string& data) {
  std::vector<uint8_t> out(12);
  NCWriteHeader(out.data(), size, type, value);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

TEST_F(Net, MessageLeavesAsLittleEndianHeaderAndData) {
  int a, b;
  Pair(a, b);
  ASSERT_EQ(12, NCSendMessage(a, 6, 12, "GetLastError", 0x11223344));
  const uint8_t header[] = {0x0C, 0, 0, 0, 0x06, 0, 0, 0, 0x44, 0x33, 0x22, 0x11};
  std::vector<uint8_t> got = ReadN(b, 24);
  ASSERT_EQ(24u, got.size());
  EXPECT_EQ(0, memcmp(header, got.data(), 12));
  EXPECT_EQ("GetLastError", std::string(got.begin() + 12, got.end()));

  // Size 0 is a bare header, read back with no data block.
  ASSERT_EQ(12, NCSendMessage(a, 1, 0, nullptr, 7));
  NCMESSAGE* m = NCReceiveMessage(b);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(0u, m->m_dwSize);
  EXPECT_EQ(1u, m->m_dwType);
  EXPECT_EQ(7u, m->m_dwValue);
  EXPECT_EQ(nullptr, m->m_pData);
  EXPECT_EQ(0, m->m_TargetSocket);
  NCFreeMessage(m);
}

TEST_F(Net, BatchSendsFramesBackToBackAndReleasesThem) {
  int a, b;
  Pair(a, b);
  NCMessageList list;
  list.AddTail(NCCreateMessage(4, 4, "abc", 0));
  list.AddTail(NCCreateMessage(3, 0, nullptr, 9));
  ASSERT_TRUE(NCBatchSendMessages(a, list));
  EXPECT_TRUE(list.IsEmpty());
  std::vector<uint8_t> expected = Frame(4, 4, 0, std::string("abc", 4));
  std::vector<uint8_t> second = Frame(0, 3, 9, "");
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(expected, ReadN(b, expected.size()));
}

TEST_F(Net, LargeDataGoesOutIn64KChunks) {
  int a, b;
  Pair(a, b);
  std::vector<uint8_t> data(65537);
  for (size_t i = 0; i < data.size(); ++i) data[i] = (uint8_t)(i * 7);
  std::vector<uint8_t> got;
  std::thread reader([&] { got = ReadN(b, data.size()); });
  {
    std::lock_guard<std::mutex> lock(g_SendLock);
    g_SendSizes.clear();
    g_bRecordSends = true;
  }
  int sent = NCSendCarefulData(a, data.data(), (uint32_t)data.size());
  reader.join();
  std::lock_guard<std::mutex> lock(g_SendLock);
  g_bRecordSends = false;
  EXPECT_EQ(65537, sent);
  EXPECT_EQ(data, got);
  // A peer that keeps up takes each chunk whole.
  ASSERT_GE(g_SendSizes.size(), 2u);
  EXPECT_EQ(65536u, g_SendSizes[0]);
  EXPECT_EQ(1u, g_SendSizes.back());
}

TEST_F(Net, SendToAClosedPeerFailsWithoutSignal) {
  int a, b;
  Pair(a, b);
  close(b);
  m_Sockets.pop_back();
  const char data[] = "hello";
  EXPECT_EQ(-1, NCSendCarefulData(a, data, sizeof(data)));
  EXPECT_EQ(-1, NCSendMessage(a, 6, sizeof(data), data, 0));
}

TEST_F(Net, TcpReadRefusesShortAndOversizedFrames) {
  int a, b;
  Pair(a, b);
  // The peer closes after half a header.
  ASSERT_EQ(6, write(a, "\x05\0\0\0\x06\0", 6));
  shutdown(a, SHUT_WR);
  EXPECT_EQ(nullptr, NCReceiveMessage(b));
  EXPECT_TRUE(Said("NCReceive Error: Didn't read header of message"));
  EXPECT_TRUE(Said("Only read 6 bytes instead of 12"));

  int c, d;
  Pair(c, d);
  std::vector<uint8_t> big = Frame(2u << 20, 6, 0, "");
  ASSERT_EQ(12, write(c, big.data(), big.size()));
  g_Lines.clear();
  EXPECT_EQ(nullptr, NCReceiveMessage(d));
  ASSERT_EQ(1u, g_Lines.size());
  EXPECT_NE(std::string::npos, g_Lines[0].find("above the limit"));

  int e, f;
  Pair(e, f);
  std::vector<uint8_t> cut = Frame(10, 6, 0, "abc");
  ASSERT_EQ((ssize_t)cut.size(), write(e, cut.data(), cut.size()));
  shutdown(e, SHUT_WR);
  g_Lines.clear();
  EXPECT_EQ(nullptr, NCReceiveMessage(f));
  EXPECT_TRUE(Said("NCReceive Error: Didn't read data of message"));
  EXPECT_TRUE(Said("Only read 3 bytes instead of 10"));
}

TEST_F(Net, DatagramsMustHoldExactlyOneFrame) {
  uint16_t port;
  int s = Udp(&port);
  struct Case {
    std::vector<uint8_t> bytes;
    const char* refusal;  // null: accepted
  } cases[] = {
      {std::vector<uint8_t>(11, 0), "Short read on UDP NCMESSAGE: no header."},
      {Frame(0, 6, 0, "x"), "Short/long read on UDP NCMESSAGE: read 13, expected 12"},
      {Frame(5, 6, 0, "ab"), "Short/long read on UDP NCMESSAGE: read 14, expected 17"},
      {Frame(0, 6, 3, ""), nullptr},
      {Frame(4, 6, 0x11223344, "Ping"), nullptr},
  };
  for (const Case& c : cases) {
    g_Lines.clear();
    SendDatagram(port, c.bytes);
    sockaddr_in from = {};
    NCMESSAGE* m = NCReceiveMessage_UDP(s, &from);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), from.sin_addr.s_addr);
    if (c.refusal) {
      EXPECT_EQ(nullptr, m);
      ASSERT_EQ(1u, g_Lines.size());
      EXPECT_EQ(c.refusal, g_Lines[0]);
      continue;
    }
    ASSERT_NE(nullptr, m);
    EXPECT_NE(nullptr, m->m_pData);  // even for size 0
    EXPECT_EQ(c.bytes.size() - 12, m->m_dwSize);
    EXPECT_EQ(0, memcmp(c.bytes.data() + 12, m->m_pData, m->m_dwSize));
    EXPECT_EQ(GetLE32(c.bytes.data() + 8), m->m_dwValue);
    NCFreeMessage(m);
  }
}

TEST(NetFrames, ReaderAssemblesFramesFromAnyPieces) {
  std::vector<uint8_t> stream = Frame(5, 6, 1, std::string("Foo x", 5));
  std::vector<uint8_t> second = Frame(0, 9, 2, "");
  stream.insert(stream.end(), second.begin(), second.end());
  for (size_t piece : {(size_t)1, (size_t)5, (size_t)12, stream.size()}) {
    NCFrameReader reader;
    NCMessageList out;
    for (size_t i = 0; i < stream.size(); i += piece)
      ASSERT_EQ(NCFrameReader::kOK, reader.Feed(stream.data() + i, std::min(piece, stream.size() - i), out));
    EXPECT_FALSE(reader.InFrame());
    ASSERT_EQ(2, out.GetCount()) << piece;
    NCMESSAGE* a = out.RemoveHead();
    NCMESSAGE* b = out.RemoveHead();
    EXPECT_EQ(5u, a->m_dwSize);
    EXPECT_EQ(0, memcmp("Foo x", a->m_pData, 5));
    EXPECT_EQ(9u, b->m_dwType);
    EXPECT_EQ(nullptr, b->m_pData);
    NCFreeMessage(a);
    NCFreeMessage(b);
  }
  NCFrameReader reader;
  NCMessageList out;
  std::vector<uint8_t> big = Frame((1u << 20) + 1, 6, 0, "");
  EXPECT_EQ(NCFrameReader::kOK, reader.Feed(big.data(), 11, out));
  EXPECT_TRUE(reader.InFrame());
  EXPECT_EQ(NCFrameReader::kTooLarge, reader.Feed(big.data() + 11, 1, out));
  EXPECT_EQ((1u << 20) + 1, reader.RefusedSize());
  EXPECT_EQ(NCFrameReader::kTooLarge, reader.Feed(stream.data(), stream.size(), out));
  EXPECT_TRUE(out.IsEmpty());
}

TEST(NetMessages, ReferenceCountsAndCopies) {
  NCMESSAGE* m = NCCreateMessage(4, 3, "ab", 5);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(1u, m->m_dwRefCount);
  EXPECT_EQ(-1, m->m_TargetSocket);
  m->m_TargetSocket = 12;
  NCMESSAGE* c = NCCopyMessage(m);
  EXPECT_NE(m->m_pData, c->m_pData);
  EXPECT_EQ(0, memcmp("ab", c->m_pData, 3));
  EXPECT_EQ(12, c->m_TargetSocket);
  ++m->m_dwRefCount;
  NCFreeMessage(m);
  EXPECT_EQ(1u, m->m_dwRefCount);
  NCFreeMessage(m);
  NCFreeMessage(c);
  NCMESSAGE* empty = NCCreateMessage(4, 0, "ignored", 0);
  EXPECT_EQ(nullptr, empty->m_pData);
  NCFreeMessage(empty);
}

TEST_F(Net, HostNamesAndSockets) {
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(0x0A000001u);  // 10.0.0.1, normally without a name
  char text[64];
  NCHostToString(text, &addr, 1);
  EXPECT_STREQ("", text);
  NCHostToString(text, &addr, 5);
  EXPECT_EQ(4u, strlen(text));

  EXPECT_EQ(0, NCListenSocket("tcp", 0));
  EXPECT_TRUE(Said("NCListenSocket: Unknown transport 'tcp'"));
  EXPECT_EQ(0, NCConnectSocket("SCTP", "127.0.0.1", 1));

  // Every local address, or loopback only.
  for (uint32_t bind : {0u, 0x7F000001u}) {
    int s = NCListenTCP(0, bind);
    ASSERT_NE(0, s);
    sockaddr_in local = {};
    socklen_t len = sizeof(local);
    getsockname(s, (sockaddr*)&local, &len);
    EXPECT_EQ(htonl(bind), local.sin_addr.s_addr);
    close(s);
  }

  int u = NCConnectUDP("unicast", 40000);
  ASSERT_NE(0, u);
  sockaddr_in peer = {};
  socklen_t len = sizeof(peer);
  getpeername(u, (sockaddr*)&peer, &len);
  EXPECT_EQ(0xFFFFFFFFu, peer.sin_addr.s_addr);
  int on = 0;
  len = sizeof(on);
  getsockopt(u, SOL_SOCKET, SO_BROADCAST, &on, &len);
  EXPECT_NE(0, on);
  close(u);
}

}  // namespace
