// gpllisten [port] [file]: the listening end of the game's gameplay log.
// Answers the first discovery datagram ("PINGs" and three blanks, then the
// game's host name) so that the game connects to it, then appends every
// record datagram from that game to the record file (default
// "Gameplaylog.gpl") as it came: 4 type letters, 4 format letters, the
// fields. The file reads back with EGameplayLoggerFile::ReadLogToReadableFile.
//
// Port 0 takes a free port. The first line on standard output names the
// port; each stored record adds a line "Type: XXXX (n bytes)". Ends on
// SIGINT or SIGTERM.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

volatile sig_atomic_t s_bStop = 0;
void OnSignal(int) { s_bStop = 1; }

// A record is 8 header bytes and fields whose sizes its format letters
// give, with nothing after the last field: 'd' and 'f' 4 bytes, 'e' 24,
// 's' 12; the letters end at a NUL or after four.
bool IsWholeRecord(const uint8_t* p, size_t n) {
  if (n < 8 || n > 8 + 4 * 24) return false;
  size_t need = 8;
  for (int i = 0; i < 4 && p[4 + i] != '\0'; ++i) {
    switch (p[4 + i]) {
      case 'd':
      case 'f': need += 4; break;
      case 'e': need += 24; break;
      case 's': need += 12; break;
      default: return false;
    }
  }
  return need == n;
}

bool IsDiscovery(const uint8_t* p, size_t n) { return n == 20 && memcmp(p, "PINGs   ", 8) == 0; }

bool SameSender(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3) {
    fprintf(stderr, "usage: gpllisten [port] [file]\n");
    return 2;
  }
  char* end = nullptr;
  const long port = argc > 1 ? strtol(argv[1], &end, 10) : 40005;
  if (argc > 1 && (*end != '\0' || port < 0 || port > 65535)) {
    fprintf(stderr, "gpllisten: bad port \"%s\"\n", argv[1]);
    return 2;
  }
  const char* szFile = argc > 2 ? argv[2] : "Gameplaylog.gpl";

  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    perror("gpllisten: socket");
    return 1;
  }
  sockaddr_in self;
  memset(&self, 0, sizeof(self));
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = htonl(INADDR_ANY);
  self.sin_port = htons((uint16_t)port);
  if (bind(fd, (const sockaddr*)&self, sizeof(self)) != 0) {
    perror("gpllisten: bind");
    close(fd);
    return 1;
  }
  socklen_t selfLen = sizeof(self);
  getsockname(fd, (sockaddr*)&self, &selfLen);

  FILE* out = fopen(szFile, "ab");
  if (!out) {
    fprintf(stderr, "gpllisten: cannot open \"%s\": %s\n", szFile, strerror(errno));
    close(fd);
    return 1;
  }

  // No SA_RESTART: a signal ends the wait for the next datagram.
  struct sigaction sa;
  memset(&sa, 0, sizeof(sa));
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  printf("gpllisten: listening on port %u\n", (unsigned)ntohs(self.sin_port));
  fflush(stdout);

  bool bAnswered = false;
  sockaddr_in game;
  memset(&game, 0, sizeof(game));
  while (!s_bStop) {
    uint8_t buf[512];
    sockaddr_in from;
    socklen_t fromLen = sizeof(from);
    const ssize_t got = recvfrom(fd, buf, sizeof(buf), 0, (sockaddr*)&from, &fromLen);
    if (got < 0) {
      if (errno == EINTR) continue;
      perror("gpllisten: recvfrom");
      break;
    }
    const size_t n = (size_t)got;
    if (!bAnswered) {
      if (!IsDiscovery(buf, n)) continue;
      char szHost[13] = {};
      memcpy(szHost, buf + 8, 12);
      if (sendto(fd, "PONG", 4, 0, (const sockaddr*)&from, fromLen) != 4) {
        perror("gpllisten: answer");
        continue;
      }
      game = from;
      bAnswered = true;
      printf("gpllisten: answered %s at %s:%u\n", szHost, inet_ntoa(from.sin_addr), (unsigned)ntohs(from.sin_port));
      fflush(stdout);
      continue;
    }
    if (!SameSender(from, game)) continue;
    if (!IsWholeRecord(buf, n)) {
      fprintf(stderr, "gpllisten: refused a damaged record of %u bytes\n", (unsigned)n);
      continue;
    }
    if (fwrite(buf, 1, n, out) != n || fflush(out) != 0) {
      fprintf(stderr, "gpllisten: cannot write \"%s\": %s\n", szFile, strerror(errno));
      break;
    }
    printf("Type: %.4s (%u bytes)\n", (const char*)buf, (unsigned)n);
    fflush(stdout);
  }
  fclose(out);
  close(fd);
  return 0;
}
