// The script memory dump: every table, prototype, closure, string,
// userdata, stack slot, reference and tag method of the interpreter's global
// state, the script objects and the loaded classes as one XML document;
// and the summary of the bytes and heap blocks each kind takes.
#pragma once

#include <cstddef>
#include <string>

class EScriptVM;

namespace luamemory {

// The bytes an allocation of n bytes takes: n and a 16-byte header, rounded
// up to 16; 0 for 0.
unsigned Alloc(unsigned n);
// The smallest power of two not below n; 0 for 0.
unsigned PowerOfTwoAtLeast(unsigned n);
// String bytes as XML attribute data in at most 63 characters: control
// bytes, 127 and bytes above as "&#n;", the five markup characters by name.
std::string EscapeData(const char* s, size_t len);
// The same escape with no length limit (names).
std::string EscapeName(const char* s);

// Appends the document ("<LuaMemoryDump ...>" to its end tag).
void WriteDocument(EScriptVM& vm, std::string& doc);
// Sends the text as trace messages of whole lines (the line ends dropped),
// each at most 4000 characters unless one line alone is longer.
void TraceInPieces(const std::string& doc);
// The summary lines, in order, as trace lines without a channel.
void SummarizeRawLuaMemoryUsage(EScriptVM& vm);

}  // namespace luamemory
