// qdbg [host[:port]]: a plain script debugger for the game's debug server.
// Answers the greeting, prints console lines, script-object notices and
// events, sends each typed line as a command and prints its reply.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TWNet/TWNet.h"
#include "TWUtil/ByteOrder.h"

namespace {
void Say(const char* szText) { fprintf(stderr, "qdbg: %s\n", szText); }

std::string Text(const NCMESSAGE* m) {
  std::string s(m->m_pData ? (const char*)m->m_pData : "", m->m_dwSize);
  while (!s.empty() && s.back() == '\0') s.pop_back();
  for (char& c : s)
    if (c == '\x01') c = '|';
  return s;
}

const char* GameEventName(uint32_t e) {
  switch (e) {
    case 2: return "level unloading";
    case 3: return "level loaded";
    case 7: return "break";
    case 8: return "running";
    case 9: return "start-up done";
    default: return "unknown";
  }
}

// False once the server said goodbye.
bool Print(const NCMESSAGE* m) {
  switch (m->m_dwType) {
    case 1: printf("[bye]\n"); return false;
    case 2: printf("[script] %s\n", Text(m).c_str()); break;
    case 3: printf("[reply %u] %s\n", m->m_dwValue, Text(m).c_str()); break;
    case 4: printf("%s\n", Text(m).c_str()); break;
    case 5: {
      uint32_t e = m->m_dwSize >= 4 ? GetLE32(m->m_pData) : 0;
      std::string where;
      if (m->m_dwSize > 4) {
        where = std::string((const char*)m->m_pData + 4, m->m_dwSize - 4);
        while (!where.empty() && where.back() == '\0') where.pop_back();
        for (char& c : where)
          if (c == '\x01') c = ' ';
      }
      printf("[event %u: %s]%s%s\n", e, GameEventName(e), where.empty() ? "" : " at ", where.c_str());
      break;
    }
    case 8: {
      uint32_t e = m->m_dwSize >= 4 ? GetLE32(m->m_pData) : 0;
      printf("[debug event %u: %s]\n", e, e == 1 ? "script error" : e == 0 ? "breakpoint" : "unknown");
      break;
    }
    default: printf("[message type %u, %u bytes]\n", m->m_dwType, m->m_dwSize);
  }
  fflush(stdout);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 40001;
  if (argc > 2) {
    fprintf(stderr, "usage: qdbg [host[:port]]\n");
    return 2;
  }
  if (argc == 2) {
    host = argv[1];
    size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
      port = atoi(host.c_str() + colon + 1);
      host.resize(colon);
      if (port <= 0 || port > 65535) {
        fprintf(stderr, "qdbg: bad port in '%s'\n", argv[1]);
        return 2;
      }
    }
  }
  NCSetStringOutput(Say);
  int s = NCConnectTCP(host.c_str(), (uint16_t)port);
  if (!s) {
    fprintf(stderr, "qdbg: cannot connect to %s:%d\n", host.c_str(), port);
    return 1;
  }
  NCMESSAGE* hello = NCReceiveMessage(s);
  if (!hello || hello->m_dwType != 0) {
    fprintf(stderr, "qdbg: no greeting from the game\n");
    return 1;
  }
  printf("[%s]\n", Text(hello).c_str());
  NCFreeMessage(hello);
  static const char kANSWER[] = "Linked Fine :-]";
  if (NCSendMessage(s, 6, sizeof(kANSWER), kANSWER, 0) != (int)sizeof(kANSWER)) return 1;

  uint32_t value = 1;
  bool bStdin = true;
  for (;;) {
    pollfd fds[2] = {{s, POLLIN, 0}, {0, (short)(bStdin ? POLLIN : 0), 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents) {
      NCMESSAGE* m = NCReceiveMessage(s);
      if (!m) {
        fprintf(stderr, "qdbg: connection closed\n");
        return 0;
      }
      bool more = Print(m);
      NCFreeMessage(m);
      if (!more) return 0;
    }
    if (bStdin && fds[1].revents) {
      char line[4096];
      if (!fgets(line, sizeof(line), stdin)) {
        bStdin = false;
        continue;
      }
      size_t n = strlen(line);
      while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
      if (!n) continue;
      if (NCSendMessage(s, 6, (uint32_t)n + 1, line, value++) < 0) return 1;
    }
  }
}
