/*
 * Walks the interpreter's own lists of tables, functions, closures, strings and references and
 * turns them into an XML text in which records point at each other by printed address: a rid in
 * one section matches an id in another. WriteDocument builds that text in a string, and
 * TraceInPieces sends such a string to the trace in chunks that end at line breaks.
 * SummarizeRawLuaMemoryUsage walks the same lists separately and traces totals. Both take their
 * sizes from the same helpers, which compute them from counts and do not ask the allocator.
 */
#include "ScriptVM/ScriptLuaMemoryDump.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Lua/lstate.h"
#include "Lua/ltm.h"
#include "ScriptVM/LuaHelper.h"
#include "ScriptVM/ScriptClass.h"
#include "ScriptVM/ScriptObject.h"
#include "ScriptVM/ScriptVM.h"
#include "TWUtil/ErrorManager.h"
#include "TWUtil/String.h"

namespace luamemory {

namespace {

// Sizes of the interpreter's records in its 32-bit layout.
const unsigned kSTATE_BYTES = 120;
// A table is charged for at least kMIN_NODES nodes, even when its size is smaller.
const unsigned kTABLE_HEADER = 24, kNODE_BYTES = 12, kMIN_NODES = 4;
const unsigned kPROTO_BYTES = 68;
const unsigned kSTACK_SLOT = 8, kEXTRA_SLOTS = 40;
const unsigned kREF_BYTES = 12, kTAG_BYTES = 64, kBUCKET_BYTES = 4;
// The target length of one traced piece, in characters; a single longer line may exceed it.
const size_t kPIECE = 4000;

// The attribute lets the compiler check the arguments from the third on against the format in the
// second.
void Appendf(std::string& out, const char* szFormat, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string& out, const char* szFormat, ...) {
  va_list args;
  va_start(args, szFormat);
  char small[256];
  va_list copy;
  // vsnprintf uses up the list it is given, so the first try works on a copy and args stays fresh
  // for a second pass.
  va_copy(copy, args);
  const int n = vsnprintf(small, sizeof(small), szFormat, copy);
  va_end(copy);
  if (n < 0) {
    va_end(args);
    return;
  }
  // n leaves out the terminating zero: 255 characters still fit the small buffer, 256 take the
  // other branch.
  if ((size_t)n < sizeof(small)) {
    out.append(small, (size_t)n);
  } else {
    // A line of any length is written whole.
    std::string big((size_t)n + 1, '\0');
    // The buffer has one character more than n for the terminating zero, which the append then
    // leaves out.
    vsnprintf(&big[0], big.size(), szFormat, args);
    out.append(big.data(), (size_t)n);
  }
  va_end(args);
}

// Header and nodes are added up before a single rounding: an empty table counts 24 + 12 * 4 = 72
// bytes, which Alloc makes 96.
unsigned TableBytes(const Hash* h) {
  const unsigned n = h->size > (int)kMIN_NODES ? (unsigned)h->size : kMIN_NODES;
  return Alloc(kTABLE_HEADER + kNODE_BYTES * n);
}
// The record and its arrays are summed first and rounded once: three string constants and ten code
// units give 68 + 12 + 20 = 100, which Alloc makes 128.
unsigned ProtoBytes(const Proto* f) {
  return Alloc(kPROTO_BYTES + 4u * (unsigned)f->nknum + 4u * (unsigned)f->nkstr + 4u * (unsigned)f->nkproto +
               2u * (unsigned)f->ncode + 12u * (unsigned)f->nlocvars + 4u * (unsigned)f->nlineinfo);
}
unsigned ClosureBytes(const Closure* c) { return Alloc((unsigned)sizeclosure(c->nupvalues)); }
unsigned StringBytes(const TString* ts) { return Alloc((unsigned)sizestring(ts->len)); }
// Without a stack the extra slots are not counted either.
unsigned StackSlots(const lua_State* L) { return L->stack ? (unsigned)L->stacksize + kEXTRA_SLOTS : 0; }
unsigned StackBytes(const lua_State* L) { return L->stack ? Alloc(kSTACK_SLOT * StackSlots(L)) : 0; }
// The count is rounded up to a power of two, so a refSize of 5 is reported as 8 entries; a
// negative one counts as 0.
unsigned RefEntries(const lua_State* L) { return PowerOfTwoAtLeast(L->refSize > 0 ? (unsigned)L->refSize : 0); }
unsigned TagEntries(const lua_State* L) { return PowerOfTwoAtLeast(L->last_tag > 0 ? (unsigned)L->last_tag : 0); }

// One value as an element named szName, with the extra attribute text.
void WriteValue(std::string& out, const char* szName, int iTag, const Value& v, const char* szExtra = "") {
  switch (iTag) {
    // Not a Lua type: WriteObject passes -1 for a null object.
    case -1:
      Appendf(out, "<%s t=\"none\"%s/>\n", szName, szExtra);
      break;
    // Userdata is held in the same record type as strings, hence v.ts; the rid matches an entry of
    // DATATABLE.
    case LUA_TUSERDATA:
      Appendf(out, "<%s t=\"dat\" rid=\"%p\"%s/>\n", szName, (void*)v.ts, szExtra);
      break;
    case LUA_TNIL:
      Appendf(out, "<%s t=\"nil\"%s/>\n", szName, szExtra);
      break;
    case LUA_TNUMBER:
      Appendf(out, "<%s t=\"num\" v=\"%f\"%s/>\n", szName, (double)v.n, szExtra);
      break;
    case LUA_TSTRING:
      Appendf(out, "<%s t=\"str\" rid=\"%p\"%s/>\n", szName, (void*)v.ts, szExtra);
      break;
    case LUA_TTABLE:
      Appendf(out, "<%s t=\"ht\" rid=\"%p\"%s/>\n", szName, (void*)v.a, szExtra);
      break;
    case LUA_TFUNCTION:
      Appendf(out, "<%s t=\"cfn\" rid=\"%p\"%s/>\n", szName, (void*)v.cl, szExtra);
      break;
    // A mark stands on the stack for a running function, so it is written as that function's
    // closure, with a null rid when it has no call record.
    case LUA_TMARK:
      Appendf(out, "<%s t=\"cfn\" rid=\"%p\"%s/>\n", szName, v.i ? (void*)v.i->func : nullptr, szExtra);
      break;
    default:
      Appendf(out, "<%s t=\"unk %d\"%s/>\n", szName, iTag, szExtra);
      break;
  }
}
void WriteObject(std::string& out, const char* szName, const TObject* o, const char* szExtra = "") {
  WriteValue(out, szName, o ? ttype(o) : -1, o ? o->value : Value(), szExtra);
}

// Follows the list of all tables from roottable. Unused slots are written too, so the number of E
// elements equals the l attribute.
void WriteTables(std::string& out, lua_State* L) {
  out += "<TABLES>\n";
  for (Hash* h = L->roottable; h; h = h->next) {
    Appendf(out, "<TABLE id=\"%p\" sz=\"%u\" tag=\"%d\" l=\"%d\">\n", (void*)h, TableBytes(h), h->htag, h->size);
    for (int i = 0; i < h->size; ++i) {
      const Node& n = h->node[i];
      out += "<E>\n";
      WriteValue(out, "K", n.key_tt, n.key);
      WriteValue(out, "V", n.val_tt, n.val);
      out += "</E>\n";
    }
    out += "</TABLE>\n";
  }
  out += "</TABLES>\n";
}

void WriteFunctions(std::string& out, lua_State* L) {
  out += "<FUNCTIONS>\n";
  for (Proto* f = L->rootproto; f; f = f->next) {
    Appendf(out, "<PROTO id=\"%p\" sz=\"%u\" argc=\"%d\">\n", (void*)f, ProtoBytes(f), (int)f->numparams);
    Appendf(out, "<SOURCE line=\"%d\" rid=\"%p\"/>\n", f->lineDefined, (void*)f->source);
    // A group without entries is left out. Numeric constants and code have no group of their own
    // and show up just in sz.
    if (f->nkstr > 0) {
      out += "<KSTR>\n";
      for (int i = 0; i < f->nkstr; ++i) {
        // Constants are bare string pointers without a type tag, so they are wrapped in a Value to
        // go through WriteValue.
        Value v;
        v.ts = f->kstr[i];
        WriteValue(out, "V", LUA_TSTRING, v);
      }
      out += "</KSTR>\n";
    }
    if (f->nkproto > 0) {
      out += "<KPROTO>\n";
      // These point at PROTO ids, not closures, hence the separate type pfn.
      for (int i = 0; i < f->nkproto; ++i) Appendf(out, "<V t=\"pfn\" rid=\"%p\"/>\n", (void*)f->kproto[i]);
      out += "</KPROTO>\n";
    }
    if (f->nlocvars > 0) {
      out += "<KLOCALS>\n";
      for (int i = 0; i < f->nlocvars; ++i) {
        Value v;
        v.ts = f->locvars[i].varname;
        WriteValue(out, "V", LUA_TSTRING, v);
      }
      out += "</KLOCALS>\n";
    }
    out += "</PROTO>\n";
  }
  out += "</FUNCTIONS>\n";
}

void WriteClosures(std::string& out, lua_State* L) {
  out += "<CLOSURES>\n";
  for (Closure* c = L->rootcl; c; c = c->next) {
    // isC tells which member of the union is valid. For a Lua closure the rid matches a PROTO id;
    // for a C closure it is the address of the C function.
    const void* pTarget = c->isC ? (const void*)c->f.c : (const void*)c->f.l;
    if (c->nupvalues == 0) {
      Appendf(out, "<CLOSURE id=\"%p\" sz=\"%u\" c=\"%d\" rid=\"%p\"/>\n", (void*)c, ClosureBytes(c), c->isC ? 1 : 0,
              pTarget);
      continue;
    }
    Appendf(out, "<CLOSURE id=\"%p\" sz=\"%u\" c=\"%d\" rid=\"%p\">\n", (void*)c, ClosureBytes(c), c->isC ? 1 : 0,
            pTarget);
    out += "<UPVALUES>\n";
    for (int i = 0; i < c->nupvalues; ++i) WriteObject(out, "V", &c->upvalue[i]);
    out += "</UPVALUES>\n</CLOSURE>\n";
  }
  out += "</CLOSURES>\n";
}

// Userdata may hold any bytes, so it is shown as hex, two digits per byte (10 gives 0A). The first
// 31 bytes give 62 characters, within the 63 that EscapeData allows for strings.
std::string HexData(const TString* ts) {
  static const char kHEX[] = "0123456789ABCDEF";
  std::string s;
  const size_t n = ts->len < 31 ? ts->len : 31;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = (unsigned char)ts->str[i];
    s += kHEX[b >> 4];
    s += kHEX[b & 15];
  }
  return s;
}

void WriteStringTable(std::string& out, const stringtable& t, const char* szTag, bool bUserdata) {
  // Here l is the number of buckets, not of entries; in the V elements it is the full length, even
  // where d is cut short.
  Appendf(out, "<%s sz=\"%u\" l=\"%d\">\n", szTag, t.hash ? Alloc(kBUCKET_BYTES * (unsigned)t.size) : 0u, t.size);
  for (int i = 0; t.hash && i < t.size; ++i) {
    for (const TString* ts = t.hash[i]; ts; ts = ts->nexthash) {
      const std::string d = bUserdata ? HexData(ts) : EscapeData(ts->str, ts->len);
      Appendf(out, "<V id=\"%p\" sz=\"%u\" l=\"%d\" d=\"%s\"/>\n", (const void*)ts, StringBytes(ts), (int)ts->len,
              d.c_str());
    }
  }
  Appendf(out, "</%s>\n", szTag);
}

void WriteStack(std::string& out, lua_State* L) {
  Appendf(out, "<STACK sz=\"%u\" l=\"%u\">\n", StackBytes(L), (unsigned)L->stacksize + kEXTRA_SLOTS);
  // Top is one past the last live slot, so the section lists the values in use while l gives the
  // capacity.
  for (StkId o = L->stack; o && o < L->top; ++o) WriteObject(out, "V", o);
  out += "</STACK>\n";
}

void WriteReferences(std::string& out, lua_State* L) {
  Appendf(out, "<REFERENCES sz=\"%u\" l=\"%u\">\n", Alloc(kREF_BYTES * RefEntries(L)), RefEntries(L));
  for (int i = 0; L->refArray && i < L->refSize; ++i) {
    const Ref& r = L->refArray[i];
    // Slots in other states are free or already collected and hold no value to show. As they are
    // skipped, an element's position in the section is not its reference number.
    if (r.st != LOCK && r.st != HOLD) continue;
    char szExtra[32];
    snprintf(szExtra, sizeof(szExtra), " st=\"%d\"", r.st);
    WriteObject(out, "V", &r.o, szExtra);
  }
  out += "</REFERENCES>\n";
}

std::string TagName(lua_State* L, int iTag) {
  if (iTag == gLuaInheritTag) {
    // The object is looked up from the table at the bottom of the stack, so the name depends on
    // what is there at the time of the dump. The checks before ttype keep an empty or absent stack
    // from being read.
    EScriptObject* pObject = L->stack && L->top > L->stack && ttype(L->stack) == LUA_TTABLE
                                 ? APIFastFindScript(L, hvalue(L->stack))
                                 : nullptr;
    return pObject ? EscapeName(pObject->GetName()) : "gLuaInheritTag";
  }
  if (iTag == gLuaROTableTag) return "gLuaROTableTag";
  if (iTag == gLuaDefaultTableTag) return "gLuaDefaultTableTag";
  if (iTag == 3) return "gLuaScriptObjectTag";
  return "UnknownTag";
}

void WriteTags(std::string& out, lua_State* L) {
  Appendf(out, "<TAGS sz=\"%u\" l=\"%u\">\n", Alloc(kTAG_BYTES * TagEntries(L)), TagEntries(L));
  // The upper bound is included because last_tag is itself a tag in use.
  for (int tag = 0; L->TMtable && tag <= L->last_tag; ++tag) {
    Appendf(out, "<TAG id=\"%d\" name=\"%s\">\n", tag, TagName(L, tag).c_str());
    // Every event gets an element, with a null rid where no method is set, so the position within
    // the tag identifies the event.
    for (int e = 0; e < TM_N; ++e)
      Appendf(out, "<V t=\"cfn\" rid=\"%p\"/>\n", (void*)L->TMtable[tag].method[e]);
    out += "</TAG>\n";
  }
  out += "</TAGS>\n";
}

// The table a reference holds, null when it holds none.
Hash* RefTable(lua_State* L, int iRef) {
  // lua_getref pushes a value only when it succeeds, so the early return must not pop. Past this
  // point the pop brings the stack back to its former height.
  if (!iRef || !lua_getref(L, iRef)) return nullptr;
  Hash* h = ttype(L->top - 1) == LUA_TTABLE ? hvalue(L->top - 1) : nullptr;
  lua_pop(L, 1);
  return h;
}

void WriteScriptObjects(std::string& out, EScriptVM& vm, lua_State* L) {
  out += "<EScriptObjects>\n";
  EList<EScriptObject*>& list = vm.GetScriptList();
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    // GetNext also moves pos on, so skipping a null entry cannot stall the loop.
    EScriptObject* p = list.GetNext(pos);
    if (!p) continue;
    EString sPath;
    p->DebugAppendClassPath(sPath);
    const char* szPath = sPath.Length() ? *sPath : "";
    const char* szName = p->GetName() ? p->GetName() : "";
    Hash* h = RefTable(L, p->GetTableRef());
    const int n = h ? h->size : 0;
    // A power of two has a single set bit and gives 0, as 8 & 4 does, while 6 & 3 = 2 is traced.
    // No table counts as size 0 and passes, and the element is written in each case.
    if (n & (n >> 1))
      g_ErrorManager.TraceMessagef("EScriptObject %p %s (%s) refers to Lua object %p but it is not a valid hashtable",
                                   (void*)p, szName, szPath, (void*)h);
    Appendf(out, "<EScriptObject instanceName=\"%s\" className=\"%s\" rootTableId=\"%p\"/>\n",
            EscapeName(szName).c_str(), EscapeName(szPath).c_str(), (void*)h);
  }
  out += "</EScriptObjects>\n";
}

void WriteScriptClasses(std::string& out, EScriptVM& vm, lua_State* L) {
  out += "<EScripts>\n";
  for (EHashIter<ESVMBaseClassEntry*> it(vm.GetBaseClassHash()); it; ++it) {
    ESVMBaseClassEntry* p = *it;
    Hash* h = p ? RefTable(L, p->m_iRef) : nullptr;
    // Unlike script objects, a class without a table is left out.
    if (!h) continue;
    const std::string name = EscapeName(it.key());
    Appendf(out, "<EScript instanceName=\"%s\" className=\"%s\" rootTableId=\"%p\"/>\n", name.c_str(), name.c_str(),
            (void*)h);
  }
  out += "</EScripts>\n";
}

void Line(const char* szFormat, ...) __attribute__((format(printf, 1, 2)));
void Line(const char* szFormat, ...) {
  char sz[512];
  va_list args;
  va_start(args, szFormat);
  // A summary line is cut at 511 characters.
  vsnprintf(sz, sizeof(sz), szFormat, args);
  va_end(args);
  // The finished text goes through %s so that a percent sign in it is not read as a format again.
  g_ErrorManager.TraceMessagef("%s", sz);
}

}  // namespace

// Rounds up to a multiple of 16 and adds 16 more: 1 and 16 both give 32, 17 gives 48. Zero stays
// zero, so an absent block costs nothing.
unsigned Alloc(unsigned n) { return n ? (n + 31u) & ~15u : 0u; }

unsigned PowerOfTwoAtLeast(unsigned n) {
  if (!n) return 0;
  // 5 gives 8 and 8 stays 8. The second loop condition stops at the top bit; one more shift would
  // make p zero and the loop endless.
  unsigned p = 1;
  while (p < n && p < 0x80000000u) p <<= 1;
  return p;
}

std::string EscapeData(const char* s, size_t len) {
  std::string out;
  const size_t kROOM = 63;  // 64 characters with the terminating zero
  for (size_t i = 0; i < len; ++i) {
    const unsigned char c = (unsigned char)s[i];
    char piece[8];
    switch (c) {
      case '"': snprintf(piece, sizeof(piece), "&quot;"); break;
      case '&': snprintf(piece, sizeof(piece), "&amp;"); break;
      case '\'': snprintf(piece, sizeof(piece), "&apos;"); break;
      case '<': snprintf(piece, sizeof(piece), "&lt;"); break;
      case '>': snprintf(piece, sizeof(piece), "&gt;"); break;
      default:
        // Control and non-ASCII bytes become numeric references, a line feed for instance &#10;.
        // That also keeps an entry on one line, which TraceInPieces relies on for its cuts.
        if (c < 32 || c >= 127)
          snprintf(piece, sizeof(piece), "&#%d;", (int)c);
        else
          piece[0] = (char)c, piece[1] = '\0';
        break;
    }
    // The text ends before the first piece that does not fit, so an escape is not split: after 62
    // plain characters, &amp; would make 67 and is dropped with all that follows.
    if (out.size() + strlen(piece) > kROOM) break;
    out += piece;
  }
  return out;
}

// Escaping one character per call keeps the 63-character limit from cutting a name. A null name
// gives an empty text.
std::string EscapeName(const char* s) {
  std::string out;
  for (; s && *s; ++s) {
    const std::string one = EscapeData(s, 1);
    out += one;
  }
  return out;
}

// Appends to doc and does not clear it; without a global state doc stays as it was.
void WriteDocument(EScriptVM& vm, std::string& doc) {
  lua_State* L = vm.GetGlobalState();
  if (!L) return;
  doc += "<LuaMemoryDump ver=\"1\" >\n";
  Appendf(doc, "<LuaState active=\"%d\" id=\"Global\" sz=\"%u\">\n", 1, Alloc(kSTATE_BYTES));
  WriteTables(doc, L);
  WriteFunctions(doc, L);
  WriteClosures(doc, L);
  WriteStringTable(doc, L->strt, "STRTABLE", false);
  WriteStringTable(doc, L->udt, "DATATABLE", true);
  WriteStack(doc, L);
  // The rid matches the id of a table in the TABLES section.
  Appendf(doc, "<GLOBALS instanceName=\"&lt;GLOBALS&gt;\" rid=\"%p\"/>\n", (void*)L->gt);
  WriteReferences(doc, L);
  WriteTags(doc, L);
  doc += "</LuaState>\n";
  WriteScriptObjects(doc, vm, L);
  WriteScriptClasses(doc, vm, L);
  doc += "</LuaMemoryDump>\n";
}

void TraceInPieces(const std::string& doc) {
  size_t start = 0;
  while (start < doc.size()) {
    // The last line end that keeps the piece within its size; a line longer
    // than that goes out alone.
    size_t end = std::string::npos;
    // With line ends at 1500, 3900 and 4100 from the start, the third is past 4000 and the piece
    // ends at 3900. If the first is at 5000, nothing shorter is known and the whole line is taken.
    for (size_t nl = doc.find('\n', start); nl != std::string::npos; nl = doc.find('\n', nl + 1)) {
      if (nl - start > kPIECE && end != std::string::npos) break;
      end = nl;
      if (nl - start > kPIECE) break;
    }
    // No line end is left, so the rest goes out as the last piece.
    if (end == std::string::npos) end = doc.size();
    g_ErrorManager.TraceMessage(doc.substr(start, end - start).c_str());
    // Steps over the line feed, which is not part of either piece. After the last piece, start is
    // past the end and the loop stops.
    start = end + 1;
  }
}

void SummarizeRawLuaMemoryUsage(EScriptVM& vm) {
  lua_State* L = vm.GetGlobalState();
  if (!L) return;
  const double kKB = 1024.0, kMB = 1024.0 * 1024.0;
  unsigned total = 0, blocks = 0;

  unsigned bytes = 0, count = 0, nodes = 0;
  for (Hash* h = L->roottable; h; h = h->next) {
    bytes += TableBytes(h);
    nodes += h->size > (int)kMIN_NODES ? (unsigned)h->size : kMIN_NODES;
    ++count;
  }
  Line("Total Lua tables is %u bytes (%f Mb) in %u tables", bytes, bytes / kMB, count);
  Line("(Lua table entries are %u count at %u bytes per, for %u used space)", nodes, kNODE_BYTES, nodes * kNODE_BYTES);
  total += bytes;
  // Two blocks a table: the record and its node array.
  blocks += 2 * count;

  bytes = count = 0;
  for (Proto* f = L->rootproto; f; f = f->next) {
    bytes += ProtoBytes(f);
    ++count;
    // Each comparison adds 1 for an array that has entries: a function with just code and string
    // constants counts as three blocks.
    blocks += 1 + (f->nknum > 0) + (f->nkstr > 0) + (f->nkproto > 0) + (f->ncode > 0) + (f->nlocvars > 0) +
              (f->nlineinfo > 0);
  }
  Line("Total Lua functions is %u bytes (%f Mb) in %u entries", bytes, bytes / kMB, count);
  total += bytes;

  bytes = count = 0;
  for (Closure* c = L->rootcl; c; c = c->next) {
    bytes += ClosureBytes(c);
    ++count;
  }
  Line("Total Lua closures is %u bytes (%f Kb) in %u entries", bytes, bytes / kKB, count);
  total += bytes;
  blocks += count;

  // Strings and userdata sit in tables of the same type, so one loop body serves both, strings
  // first. The bucket arrays are added separately further down.
  for (int pass = 0; pass < 2; ++pass) {
    const stringtable& t = pass ? L->udt : L->strt;
    bytes = count = 0;
    for (int i = 0; t.hash && i < t.size; ++i)
      for (const TString* ts = t.hash[i]; ts; ts = ts->nexthash) {
        bytes += StringBytes(ts);
        ++count;
      }
    Line(pass ? "Total Lua userdata is %u bytes (%f Kb) in %u entries" : "Total Lua strings is %u bytes (%f Kb) in %u entries",
         bytes, bytes / kKB, count);
    total += bytes;
    blocks += count;
  }

  bytes = L->refArray ? Alloc(kREF_BYTES * RefEntries(L)) : 0;
  Line("Total Lua reference table is %u bytes (%f Kb) in %u entries.", bytes, bytes / kKB, RefEntries(L));
  total += bytes;
  blocks += L->refArray ? 1 : 0;
  bytes = L->TMtable ? Alloc(kTAG_BYTES * TagEntries(L)) : 0;
  Line("Total Lua tag table is %u bytes (%f Kb) in %u entries", bytes, bytes / kKB, TagEntries(L));
  total += bytes;
  blocks += L->TMtable ? 1 : 0;

  for (int pass = 0; pass < 2; ++pass) {
    const stringtable& t = pass ? L->udt : L->strt;
    bytes = t.hash ? Alloc(kBUCKET_BYTES * (unsigned)t.size) : 0;
    Line("Total Lua %s table is %u bytes (%f Kb) in %d entries.", pass ? "user data" : "string", bytes, bytes / kKB,
         t.size);
    total += bytes;
    blocks += t.hash ? 1 : 0;
  }

  bytes = L->Mbuffer ? Alloc((unsigned)L->Mbuffsize) : 0;
  Line("Total Lua Mbuffer is %u bytes (%f Kb) in %u entries.", bytes, bytes / kKB,
       L->Mbuffer ? (unsigned)L->Mbuffsize : 0u);
  total += bytes;
  blocks += L->Mbuffer ? 1 : 0;

  Line("Total Script timers %d bytes (%f Kb) in %d entries", 0, 0.0, 0);

  // The state is charged even when there is no stack, hence the fixed 1 in the block count.
  bytes = StackBytes(L) + Alloc(kSTATE_BYTES);
  Line("Total Lua master state/stack is %u bytes (%f Kb)", bytes, bytes / kKB);
  total += bytes;
  blocks += (L->stack ? 1 : 0) + 1;

  bytes = count = 0;
  EList<EScriptObject*>& list = vm.GetScriptList();
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    EScriptObject* p = list.GetNext(pos);
    const char* szName = p ? p->GetName() : nullptr;
    // The added 1 is for the terminating zero. A null or empty name still counts as one block of
    // Alloc(1) = 32 bytes.
    bytes += Alloc((unsigned)(szName ? strlen(szName) : 0) + 1u);
    ++count;
  }
  Line("Total Lua object names %u bytes (%f Kb) in %u entries", bytes, bytes / kKB, count);
  total += bytes;
  blocks += count;

  // The sum rests on the size formulas, the next line on the allocator's own counters, so the two
  // can be compared.
  Line("Total Lua memory is %u bytes (%u blocks) by summation", total, blocks);
  Line("Total Lua memory is %ld bytes (%d blocks) according to allocation tracker", EScriptVM::GetHostBytesInUse(),
       EScriptVM::GetHostAllocsInUse());
}

}  // namespace luamemory
