// qdbg [host[:port]]: a plain script debugger for the game's debug server.
// Answers the greeting, turns stopping on (BreakOnError), prints console
// lines, script-object notices and events, and sends each typed line as a
// command and prints its reply, one item a line. The scripter's commands:
//   break FILE LINE     clear FILE [LINE]   breaknext OBJECT   pause
//   step   over   run   where   locals [LEVEL]   print EXPR   table PATH
//   set LEVEL INDEX EXPR   objects   profile OBJECT   endprofile OBJECT
// FILE is the script's path below the scripts folder ('/' or '\\'); LINE is
// the editor's line. Any other line is sent as it is.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TWNet/TWNet.h"
#include "TWUtil/ByteOrder.h"

namespace {
void Say(const char* szText) { fprintf(stderr, "qdbg: %s\n", szText); }

// sizeof counts the terminating zero, so users of the prefix length subtract one. With the prefix
// cut off, "@workresource\scripts\ai\guard.lua" shows as "ai\guard.lua".
const char kSCRIPT_PREFIX[] = "@workresource\\scripts\\";

// How each command's reply is printed, by the command's value.
enum ReplyKind { kREPLY_Text, kREPLY_Locals, kREPLY_Stack, kREPLY_Table, kREPLY_Lines, kREPLY_Profile };
// Keyed by the number sent with a command, which comes back as the value of its reply. main adds
// an entry for each numbered command and PrintReply removes it.
std::map<uint32_t, ReplyKind> g_Pending;

// Keeps empty fields: n separators always give n + 1 fields, and an empty string gives one empty
// field. Callers may therefore use element 0 without a check, but must test the size before using
// later ones.
std::vector<std::string> SplitAt(const std::string& s, char c) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == c) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// A script file's name as the scripter knows it: below the scripts folder.
std::string ShortSource(const std::string& source) {
  const size_t n = sizeof(kSCRIPT_PREFIX) - 1;
  return source.compare(0, n, kSCRIPT_PREFIX) == 0 ? source.substr(n) : source;
}

// "name,kind" 0x01 source 0x01 line -> "FILE:LINE in FUNCTION".
std::string Where(const std::string& item) {
  // An item without exactly three fields is returned unchanged. Otherwise the function name ends
  // at the first comma: "Update,Lua", "ai\guard.lua" and "12" give "ai\guard.lua:12 in Update".
  std::vector<std::string> f = SplitAt(item, '\x01');
  if (f.size() != 3) return item;
  std::string name = f[0].substr(0, f[0].find(','));
  return ShortSource(f[1]) + ":" + f[2] + " in " + name;
}

// Brings a typed path to the one spelling sent to the server: "AI/Guard.lua" becomes
// "ai\guard.lua". The unsigned char cast matters because tolower is undefined for negative char
// values.
std::string FileKey(std::string file) {
  for (char& c : file) {
    if (c == '/') c = '\\';
    c = (char)tolower((unsigned char)c);
  }
  return file;
}

// The command text of a typed line; kind receives how to print its reply.
std::string Translate(const std::string& line, ReplyKind& kind) {
  std::istringstream in(line);
  std::string word, a, b;
  in >> word;
  std::string rest;
  std::getline(in, rest);
  // If rest is empty or all spaces, the search gives npos and the erase clears the whole string,
  // so rest.empty() below reliably means that no argument was typed.
  rest.erase(0, rest.find_first_not_of(' '));
  kind = kREPLY_Text;
  if (word == "break" || word == "clear") {
    std::istringstream args(rest);
    args >> a >> b;
    // This must come before the line number is converted: clear with no LINE drops every
    // breakpoint of the file.
    if (word == "clear" && b.empty()) return "RemoveAllBreakpointFromFile " + FileKey(a);
    const int iLine = atoi(b.c_str()) - 1;
    if (word == "break") return "AddBreakpoint " + FileKey(a) + " " + std::to_string(iLine) + " 1";
    return "RemoveBreakpoint " + FileKey(a) + " " + std::to_string(iLine);
  }
  if (word == "breaknext") return "BreakOnNextExecution " + rest;
  if (word == "pause") return "BreakImmediately";
  if (word == "step") return "StepInto";
  if (word == "over") return "StepOver";
  if (word == "run") return "ExecutionRun";
  if (word == "where") {
    kind = kREPLY_Stack;
    return "GetCallStack 0";
  }
  if (word == "locals") {
    kind = kREPLY_Locals;
    return "GetLocals " + (rest.empty() ? std::string("0") : rest);
  }
  if (word == "print") return "RunLuaGetResult " + rest;
  if (word == "table") {
    kind = kREPLY_Table;
    return "GetLuaTableEntries " + rest;
  }
  // LEVEL and INDEX are single words and the remainder of the line is the expression, so it may
  // hold spaces. "set 0 2 x + 1" sends 0, 2 and "return x + 1", separated by \x01; the added
  // return makes the expression a chunk that yields its value.
  if (word == "set") {
    std::istringstream args(rest);
    args >> a >> b;
    std::string expr;
    std::getline(args, expr);
    expr.erase(0, expr.find_first_not_of(' '));
    return "SetLocal " + a + "\x01" + b + "\x01" + "return " + expr;
  }
  if (word == "objects") {
    kind = kREPLY_Lines;
    return "GetCurrentLSOList";
  }
  if (word == "profile") return "StartScriptProfile " + rest;
  if (word == "endprofile") {
    kind = kREPLY_Profile;
    return "EndScriptProfile " + rest;
  }
  return line;
}

// Picks the layout from the kind stored under the reply's value. The entry is erased on first use,
// so the map holds only unanswered commands, and a reply with an unknown value is printed as plain
// text.
void PrintReply(uint32_t value, const std::string& raw) {
  ReplyKind kind = kREPLY_Text;
  auto it = g_Pending.find(value);
  if (it != g_Pending.end()) {
    kind = it->second;
    g_Pending.erase(it);
  }
  std::string s = raw;
  while (!s.empty() && s.back() == '\0') s.pop_back();
  switch (kind) {
    case kREPLY_Locals: {
      // The first four characters are a header and "-01" in it marks a missing level. The size
      // test also protects substr(4) below, which throws on a shorter string.
      if (s.size() < 4 || s.compare(0, 3, "-01") == 0) {
        printf("(no such stack level)\n");
        break;
      }
      for (const std::string& e : SplitAt(s.substr(4), '\x01')) {
        std::vector<std::string> f = SplitAt(e, '\x02');
        // Each local is split by \x02 into at least three fields; the first is the name and the
        // third the value. The middle one is not shown, and shorter entries, such as the empty one
        // from an empty list, are skipped.
        if (f.size() >= 3) printf("%s = %s\n", f[0].c_str(), f[2].c_str());
      }
      break;
    }
    case kREPLY_Stack: {
      // Everything up to the first \x02 is a header and is dropped; the frames after it are
      // separated by \x03. A reply without \x02 carries no stack, which is taken to mean that the
      // script is not stopped.
      size_t head = s.find('\x02');
      if (head == std::string::npos) {
        printf("(running)\n");
        break;
      }
      for (const std::string& item : SplitAt(s.substr(head + 1), '\x03')) printf("%s\n", Where(item).c_str());
      break;
    }
    case kREPLY_Table:
      for (const std::string& e : SplitAt(s, '\x01'))
        if (!e.empty()) printf("%s\n", e.c_str());
      break;
    case kREPLY_Lines:
      for (const std::string& e : SplitAt(s, '\n')) {
        std::vector<std::string> f = SplitAt(e, '\x01');
        if (!e.empty()) printf("%s %s\n", f[0].c_str(), f.size() > 1 ? f[1].c_str() : "");
      }
      break;
    case kREPLY_Profile: {
      // Three fields split by \x01: total time, function count and the list. In the list \x03
      // parts the entries and \x02 parts name from figure, so "a\x025\x03b\x027" prints "a: 5" and
      // "b: 7". With fewer fields the reply is printed whole, as a message.
      std::vector<std::string> f = SplitAt(s, '\x01');
      if (f.size() < 3) {
        printf("%s\n", s.c_str());
        break;
      }
      printf("total %s ms, %s functions\n", f[0].c_str(), f[1].c_str());
      for (const std::string& e : SplitAt(f[2], '\x03')) {
        std::vector<std::string> kv = SplitAt(e, '\x02');
        if (kv.size() == 2) printf("%s: %s\n", kv[0].c_str(), kv[1].c_str());
      }
      break;
    }
    default:
      for (char& c : s)
        if (c == '\x01') c = ' ';
      printf("%s\n", s.c_str());
  }
}

// For messages shown as one line: drops trailing zeros and makes the \x01 separators visible as
// '|'. Replies must not go through here, since PrintReply still needs \x01 to split them.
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
    case 3:
      PrintReply(m->m_dwValue, std::string(m->m_pData ? (const char*)m->m_pData : "", m->m_dwSize));
      break;
    case 4: printf("%s\n", Text(m).c_str()); break;
    case 5: {
      // The payload is a little-endian event number, optionally followed by text. For a break that
      // text is the stop position, in the form Where takes; other events print only their number
      // and name.
      uint32_t e = m->m_dwSize >= 4 ? GetLE32(m->m_pData) : 0;
      std::string where;
      if (m->m_dwSize > 4) {
        where = std::string((const char*)m->m_pData + 4, m->m_dwSize - 4);
        while (!where.empty() && where.back() == '\0') where.pop_back();
      }
      if (e == 7 && !where.empty())
        printf("%s\n", Where(where).c_str());
      else
        printf("[event %u: %s]\n", e, GameEventName(e));
      break;
    }
    case 8: {
      uint32_t e = m->m_dwSize >= 4 ? GetLE32(m->m_pData) : 0;
      printf("[debug event %u: %s]\n", e, e == 1 ? "script error" : e == 0 ? "breakpoint" : "unknown");
      break;
    }
    default: printf("[message type %u, %u bytes]\n", m->m_dwType, m->m_dwSize);
  }
  // Stdout is fully buffered when it goes to a pipe or file, so without the flush a break could
  // stay unseen while the game waits.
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
      // atoi gives 0 for an empty or non-numeric port, so "localhost:" is refused here too. The
      // range also keeps the later cast to uint16_t from changing the number.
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
  // The size includes the terminating zero, as it does for the typed commands below. This answer
  // goes out with value 0 and the options with 1, which is why typed commands start at 2.
  if (NCSendMessage(s, 6, sizeof(kANSWER), kANSWER, 0) != (int)sizeof(kANSWER)) return 1;
  // Breakpoints and steps stop the game only while this is on.
  static const char kOPTIONS[] = "SetManagerOptions BreakOnError 1";
  g_Pending[1] = kREPLY_Text;
  if (NCSendMessage(s, 6, sizeof(kOPTIONS), kOPTIONS, 1) != (int)sizeof(kOPTIONS)) return 1;

  uint32_t value = 2;
  bool bStdin = true;
  for (;;) {
    pollfd fds[2] = {{s, POLLIN, 0}, {0, (short)(bStdin ? POLLIN : 0), 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // Any returned flag leads to a read, not just POLLIN, so a hang-up or error also ends in
    // NCReceiveMessage, whose null result closes the program.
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
        // End of input does not end the session: messages are still printed until the server says
        // goodbye or the connection closes.
        bStdin = false;
        continue;
      }
      size_t n = strlen(line);
      while (n && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
      if (!n) continue;
      ReplyKind kind;
      const std::string command = Translate(line, kind);
      // The kind has to be stored before the send, because the send's argument list advances
      // value.
      g_Pending[value] = kind;
      if (NCSendMessage(s, 6, (uint32_t)command.size() + 1, command.c_str(), value++) < 0) return 1;
    }
  }
}
