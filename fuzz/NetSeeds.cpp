// Seeds for the debug-server harness: frames of the debug protocol written
// with the message layer's own frame writer.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TWNet/TWNet.h"

namespace {
// Turns messages into protocol frames and gathers them in byte vectors, each of which becomes one
// seed file. Append can be called repeatedly on one vector, which puts several frames back to back
// as in a received stream. main creates the folder, builds the five vectors and writes them.
void Append(std::vector<uint8_t>& out, uint32_t type, uint32_t value, const std::string& data) {
  NCMessageList list;
  list.AddTail(NCCreateMessage((int)type, (int)data.size(), data.data(), (int)value));
  uint8_t* buf = nullptr;
  size_t size = 0, cap = 0;
  // The buffer starts out null and is allocated by this call, so it is freed here once its bytes
  // are copied.
  NCAppendFrames(&buf, &size, &cap, list);
  out.insert(out.end(), buf, buf + size);
  free(buf);
}

bool Write(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return false;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: net_seeds <corpus folder>\n");
    return 1;
  }
  const std::string dir = std::string(argv[1]) + "/ncmessage_fuzzer";
  // With -p the parent folder is created too, and an existing folder is no error.
  if (system(("mkdir -p '" + dir + "'").c_str()) != 0) return 1;
  std::vector<uint8_t> hello, command, bare, events;
  // The length 16 covers the 15 characters and the terminating zero, which thus becomes part of
  // the payload.
  Append(hello, 6, 0, std::string("Linked Fine :-]", 16));
  Append(command, 6, 0x11223344, std::string("Foo bar", 8));
  Append(command, 6, 2, "GetLastError");
  // The commands whose arguments are split and read as numbers.
  std::vector<uint8_t> args;
  Append(args, 6, 3, std::string("AddBreakpoint dbg\\loop.lua 12 1") + '\0');
  // Uses byte 1 as separator instead of spaces. The literal is split because a hex escape would
  // otherwise swallow the digits that follow it.
  Append(args, 6, 4, std::string("AddBreakpoint dbg\\loop.lua\x01" "12\x01" "0") + '\0');
  Append(args, 6, 5, std::string("RemoveBreakpoint dbg\\loop.lua 12") + '\0');
  Append(args, 6, 6, std::string("RemoveAllBreakpointFromFile dbg\\loop.lua") + '\0');
  Append(args, 6, 7, std::string("SetManagerOptions BreakOnError 1") + '\0');
  Append(args, 6, 8, std::string("SetLocal 0\x01" "2\x01" "return 7, 8") + '\0');
  Append(args, 6, 9, std::string("GetLocal g\x01" "0\x01" "2") + '\0');
  Append(bare, 1, 0, "");
  Append(bare, 7, 0, "");
  Append(events, 5, 0, std::string("\x07\0\0\0f,global\x01@x.lua\x01" "3", 20));
  // The explicit length keeps the three zero bytes; without it the string would end after the
  // first byte.
  Append(events, 8, 0, std::string("\x01\0\0\0", 4));
  bool ok = Write(dir, "hello", hello) && Write(dir, "commands", command) && Write(dir, "bare", bare) &&
            Write(dir, "events", events) && Write(dir, "arguments", args);
  return ok ? 0 : 1;
}
