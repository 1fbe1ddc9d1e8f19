// A debugger written from the wire table of the debug protocol, with raw
// socket calls, not with the message layer under test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

#include <gtest/gtest.h>

namespace debug_client {

// ok turns true only after both header and data have arrived; if the data is cut short, type and
// value are already filled in while ok stays false.
struct Frame {
  uint32_t type = 0, value = 0;
  std::string data;
  bool ok = false;
};

// The top byte is widened first because shifting a value of 0x80 or more by 24 would overflow int.
inline uint32_t LE(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
// The size field is taken as given, not from data, so a test can announce 10 bytes and send 3.
inline std::string Bytes(uint32_t size, uint32_t type, uint32_t value, const std::string& data) {
  std::string out(12, '\0');
  for (int i = 0; i < 4; ++i) {
    out[i] = (char)(size >> (8 * i));
    out[4 + i] = (char)(type >> (8 * i));
    out[8 + i] = (char)(value >> (8 * i));
  }
  return out + data;
}
// Cuts the value field out of a header, so Event(8) is the bytes 08 00 00 00.
inline std::string Event(uint32_t e) { return std::string(Bytes(0, 0, e, "").substr(8, 4)); }

class Client {
public:
  explicit Client(uint16_t port) {
    m_Socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_bConnected = connect(m_Socket, (sockaddr*)&to, sizeof(to)) == 0;
  }
  ~Client() { Close(); }
  void Close() {
    if (m_Socket >= 0) close(m_Socket);
    m_Socket = -1;
  }
  void Send(const std::string& bytes) { ASSERT_EQ((ssize_t)bytes.size(), write(m_Socket, bytes.data(), bytes.size())); }
  // The NUL counts towards the size: "Nop" is sent with size 4.
  void Command(const std::string& text, uint32_t value) { Send(Bytes((uint32_t)text.size() + 1, 6, value, text + '\0')); }
  // Reads exactly n bytes within the deadline; false on time-out or close.
  bool ReadN(size_t n, std::string& out, int ms) {
    // One deadline covers all the pieces; each poll gets only the time left, and 0 ms fails before
    // reading unless n is 0.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    out.clear();
    while (out.size() < n) {
      int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
      pollfd p = {m_Socket, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, left) <= 0) return false;
      char buf[4096];
      // Capped at what is still missing, so bytes of the next frame stay in the socket.
      ssize_t r = recv(m_Socket, buf, std::min(sizeof(buf), n - out.size()), 0);
      if (r <= 0) return false;
      out.append(buf, (size_t)r);
    }
    return true;
  }
  Frame Read(int ms = 5000) {
    Frame f;
    std::string h;
    if (!ReadN(12, h, ms)) return f;
    const uint8_t* p = (const uint8_t*)h.data();
    f.type = LE(p + 4);
    f.value = LE(p + 8);
    // The data gets a fresh ms, so a call can last nearly twice that.
    if (!ReadN(LE(p), f.data, ms)) return f;
    f.ok = true;
    return f;
  }
  // Next frame of the type; frames of other types read meanwhile are kept
  // for later calls.
  Frame ReadType(uint32_t type, int ms = 5000) {
    // Kept frames come first, oldest first, so even with ms 0 one can be returned.
    for (auto it = m_Backlog.begin(); it != m_Backlog.end(); ++it) {
      if (it->type != type) continue;
      Frame f = *it;
      m_Backlog.erase(it);
      return f;
    }
    for (;;) {
      Frame f = Read(ms);
      if (!f.ok || f.type == type) return f;
      m_Backlog.push_back(f);
    }
  }
  std::deque<Frame> m_Backlog;
  bool Greet() {
    Frame hello = Read();
    // The 23 bytes include the literal's NUL.
    if (!hello.ok || hello.type != 0 || hello.value != 0 || hello.data != std::string("Connected To Quillomar", 23))
      return false;
    Send(Bytes(16, 6, 0, std::string("Linked Fine :-]", 16)));
    return true;
  }
  bool ClosedByPeer(int ms) {
    std::string s;
    pollfd p = {m_Socket, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char c;
    // Pending data gives false and loses one byte, which puts later frame reads out of step.
    return recv(m_Socket, &c, 1, 0) <= 0;
  }
  int m_Socket = -1;
  bool m_bConnected = false;
};

}  // namespace debug_client
