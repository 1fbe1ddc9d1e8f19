// Debug interface: activation records, line numbers, local names and the
// naming of values in error messages.
#include "ldebug.h"

#include <string.h>

#include "lapi.h"
#include "ldo.h"
#include "lfunc.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

// End mark of a line table.
#define LINEINFO_END 0x7FFFFFFD

// The old hook is handed back so that a caller can restore it later; the debug library's sethook
// depends on this.
lua_Hook lua_setcallhook(lua_State* L, lua_Hook func) {
  lua_Hook oldhook = L->callhook;
  L->callhook = func;
  return oldhook;
}

// Kept in a field of its own, so setting it leaves the hook of lua_setlinehook in place.
lua_Hook lua_sethostlinehook(lua_State* L, lua_Hook func) {
  lua_Hook oldhook = L->hostlinehook;
  L->hostlinehook = func;
  return oldhook;
}

lua_Hook lua_setlinehook(lua_State* L, lua_Hook func) {
  lua_Hook oldhook = L->linehook;
  L->linehook = func;
  return oldhook;
}

// The type test must come first, because infovalue may be read only from a mark slot.
static int isLmark(StkId o) {
  return ttype(o) == LUA_TMARK && !infovalue(o)->func->isC;
}

// Walks down from the top and counts marks, so level 0 is the innermost call. For level 1 the
// first mark lowers level to 0 and the second to -1, which ends the loop there. When the stack
// runs out first, the result is 0 and ar is left untouched.
int lua_getstack(lua_State* L, int level, lua_Debug* ar) {
  StkId f = L->top;
  do {
    if (f <= L->stack) return 0;
    f--;
    if (ttype(f) == LUA_TMARK) level--;
  } while (level >= 0);
  ar->_func = f;
  return 1;
}

// Current instruction of an active script call, or -1.
static int currentpc(StkId f) {
  if (!isLmark(f)) return -1;
  CallInfo* ci = infovalue(f);
  if (ci->pc == NULL) return -1;
  // The saved pc already points past the instruction being executed, hence the -1: a pc at code +
  // 5 means instruction 4.
  return (int)(*ci->pc - ci->func->f.l->code) - 1;
}

int luaG_getline_sized(const int* lineinfo, int n, int pc, int refline, int* prefi) {
  int refi = prefi ? *prefi : -1;
  int64_t line;
  int64_t result;
  int i;
  // The search may resume at a remembered entry only if that entry starts a line at or before pc;
  // refline must then be the line of that entry. Otherwise it begins again at the start of the
  // table.
  if (refi >= 0 && refi < n && lineinfo[refi] >= 0 && lineinfo[refi] <= pc) {
    i = refi + 1;
    line = result = refline;
  } else {
    i = 0;
    line = result = 0;
    refi = -1;
  }
  for (; i < n; i++) {
    int e = lineinfo[i];
    // Tested before the comparison with pc, since luaG_getline passes INT_MAX as the size and has
    // only this mark to bound the table.
    if (e == LINEINFO_END) break;
    if (e < 0) {
      line -= (int64_t)e;
      continue;
    }
    if (e > pc) break;
    line++;
    result = line;
    refi = i;
  }
  if (prefi) *prefi = refi;
  if (result > INT_MAX) result = INT_MAX;
  return (int)result;
}

int luaG_getline(int* lineinfo, int pc, int refline, int* refi) {
  return luaG_getline_sized(lineinfo, INT_MAX, pc, refline, refi);
}

static int currentline(StkId f) {
  int pc = currentpc(f);
  if (pc < 0) return -1;
  const Proto* p = infovalue(f)->func->f.l;
  return luaG_getline_sized(p->lineinfo, p->nlineinfo, pc, 0, NULL);
}

// The slot may hold a running call's mark or a plain function value; both lead to the closure.
static Closure* funcclosure(StkId f) {
  return ttype(f) == LUA_TMARK ? infovalue(f)->func : clvalue(f);
}

// The source and kind of a function, without the printable short_src.
static void funcsource(lua_Debug* ar, StkId func) {
  Closure* cl = funcclosure(func);
  if (cl->isC) {
    ar->source = "=C";
    ar->what = "C";
  } else {
    const Proto* p = cl->f.l;
    // The pointer leads into the prototype's own string, so it must not be used after that string
    // is gone.
    ar->source = p->source ? p->source->str : "=?";
    ar->what = (p->lineDefined == 0) ? "main" : "Lua";
  }
}

static void funcinfo(lua_Debug* ar, StkId func) {
  Closure* cl = funcclosure(func);
  if (cl->isC) {
    ar->source = "=C";
    ar->linedefined = -1;
    ar->what = "C";
  } else {
    const Proto* p = cl->f.l;
    ar->source = p->source ? p->source->str : "=?";
    ar->linedefined = p->lineDefined;
    ar->what = (p->lineDefined == 0) ? "main" : "Lua";
  }
  luaO_chunkid(ar->short_src, ar->source, sizeof(ar->short_src));
}

// Names a function by a global holding it or an event whose method it is.
static const char* travglobals(lua_State* L, const Closure* cl, const char** name) {
  // A linear search by closure identity, so two closures of the same prototype are told apart.
  // Globals come before tag methods, and the first match wins.
  const Hash* g = L->gt;
  for (int i = 0; i < g->size; i++) {
    const Node* n = node(g, i);
    if (n->val_tt == LUA_TFUNCTION && n->val.cl == cl && n->key_tt == LUA_TSTRING) {
      *name = n->key.ts->str;
      return "global";
    }
  }
  for (int e = 0; e < TM_N; e++) {
    for (int t = 0; t <= L->last_tag; t++) {
      if (luaT_gettm(L, t, e) == cl) {
        *name = luaT_eventname[e];
        return "tag-method";
      }
    }
  }
  return NULL;
}

// Size of the simulated stack of the symbolic execution.
#define SYMSTACK 1100

// Finds the instruction that last produced stack slot stackpos before
// instruction lastpc; -1 when none.
static int symbexec(const Proto* pt, int lastpc, int stackpos) {
  // Each slot holds the pc of the instruction that filled it, not a value; -1 stands for
  // parameters, which no instruction produced.
  int stack[SYMSTACK];
  const Instruction* code = pt->code;
  int top = pt->numparams + (pt->is_vararg ? 1 : 0);
  int ext = EXTARG_NONE;
  if (top > SYMSTACK || lastpc > pt->ncode) return -1;
  for (int j = 0; j < top; j++) stack[j] = -1;
  int pc = 0;
  while (pc < lastpc) {
    const Instruction i = code[pc];
    const OpCode op = GET_OPCODE(i);
    int push = 0;
    switch (op) {
      case OP_RETURN: top = GETARG_U(i); break;
      case OP_TAILCALL: top = GETARG_B(i); break;
      case OP_CALL:
      case OP_CALLEXT: {
        int nres = GETARG_B(i);
        // The number of results of an open call is not known here, so it counts as one.
        if (nres == MULT_RET) nres = 1;
        // The call's base is where the function lies; it and its arguments go, and the results
        // start there. With base 2, one result and top 5, slot 2 gets this pc and top becomes 3.
        top = (op == OP_CALL) ? GETARG_A(i) : ext;
        if (op == OP_CALLEXT) ext = EXTARG_NONE;
        push = nres;
        break;
      }
      case OP_PUSHNIL: push = GETARG_U(i); break;
      case OP_POP: top -= GETARG_U(i); break;
      case OP_SETTABLE:
      case OP_SETLIST: top -= GETARG_B(i); break;
      case OP_SETMAP: top -= 2 * GETARG_U(i); break;
      case OP_CONCAT: top -= GETARG_U(i); push = 1; break;
      case OP_CLOSURE: top -= GETARG_B(i); push = 1; break;
      case OP_CLOSUREEXT: top -= GETARG_U(i); push = 1; ext = EXTARG_NONE; break;
      // Held for the OP_CALLEXT that follows, which takes its base from here and then clears it.
      case OP_EXTARGU: ext = GETARG_U(i); break;
      case OP_EXTARGS: ext = GETARG_S(i); break;
      case OP_JMPONT:
      case OP_JMPONF: {
        int newpc = pc + 1 + GETARG_S(i);
        // A forward jump that lands no later than lastpc is followed with its value kept. One that
        // would pass lastpc cannot have been taken on the way there, so it falls through and drops
        // the value.
        if (pc < newpc && newpc <= lastpc && top >= 1) {
          stack[top - 1] = pc;  // the kept value comes from this jump
          pc = newpc;
          continue;
        }
        top--;
        break;
      }
      // Other jumps are not followed: the code is read straight through, which is why luaK_tostack
      // emits a pop after its jump to keep the height right.
      default:
        if ((int)op >= NUM_OPCODES) return -1;
        top -= luaK_opproperties[op].pop;
        push = (luaK_opproperties[op].push == VD) ? 0 : luaK_opproperties[op].push;
        break;
    }
    // A damaged chunk can put any value here (a call's base taken from a
    // missing operand extension is EXTARG_NONE): held without overflow.
    if (top < 0 || top > SYMSTACK || push > SYMSTACK - top) return -1;
    while (push--) stack[top++] = pc;
    pc++;
  }
  return (0 <= stackpos && stackpos < top) ? stack[stackpos] : -1;
}

// The innermost active call below slot o.
static StkId callbelow(lua_State* L, StkId o) {
  // Starts below o itself, so passing a call's own mark gives its caller, as getfuncname needs.
  for (StkId f = o - 1; f >= L->stack; f--) {
    if (ttype(f) == LUA_TMARK) return f;
  }
  return NULL;
}

static const char* getobjname(lua_State* L, StkId obj, const char** name) {
  StkId func = callbelow(L, obj);
  if (func == NULL || !isLmark(func)) return NULL;
  const Proto* p = infovalue(func)->func->f.l;
  int pc = currentpc(func);
  if (pc < 0) return NULL;
  // Slots are counted from just above the mark: with the mark at 10 and obj at 13, the slot is 2.
  int at = symbexec(p, pc, (int)(obj - (func + 1)));
  if (at < 0) return NULL;
  Instruction i = p->code[at];
  switch (GET_OPCODE(i)) {
    case OP_GETGLOBAL:
      if (GETARG_U(i) >= p->nkstr) return NULL;
      *name = p->kstr[GETARG_U(i)]->str;
      return "global";
    // The operand counts locals from 0, luaF_getlocalname from 1.
    case OP_GETLOCAL:
      *name = luaF_getlocalname(p, GETARG_U(i) + 1, pc);
      return *name ? "local" : NULL;
    case OP_GETDOTTED:
    case OP_PUSHSELF:
      if (GETARG_U(i) >= p->nkstr) return NULL;
      *name = p->kstr[GETARG_U(i)]->str;
      return "field";
    default:
      return NULL;
  }
}

// How the caller of the active call f named the called value.
static const char* getfuncname(lua_State* L, StkId f, const char** name) {
  StkId func = callbelow(L, f);
  if (func == NULL || !isLmark(func)) return NULL;
  int pc = currentpc(func);
  if (pc < 0) return NULL;
  const Proto* p = infovalue(func)->func->f.l;
  // The caller is still at its call instruction, whose A operand gives the slot of the called
  // function. Any other instruction gives no name here, and getinfo then tries travglobals.
  Instruction i = p->code[pc];
  switch (GET_OPCODE(i)) {
    case OP_CALL:
    case OP_TAILCALL:
      return getobjname(L, (func + 1) + GETARG_A(i), name);
    default:
      return NULL;
  }
}

// Kept out of line so that the short path in lua_getinfo does not pay for this function's frame.
[[gnu::noinline]] static int getinfo(lua_State* L, const char* what, lua_Debug* ar);

int lua_getinfo(lua_State* L, const char* what, lua_Debug* ar) {
  // The source alone of an active function, which a debugger's call hook
  // asks on every call and return: answered without the general walk (and
  // its frame).
  if (what[0] == 's' && what[1] == 0 && (ttype(ar->_func) == LUA_TFUNCTION || ttype(ar->_func) == LUA_TMARK)) {
    funcsource(ar, ar->_func);
    return 1;
  }
  return getinfo(L, what, ar);
}

static int getinfo(lua_State* L, const char* what, lua_Debug* ar) {
  StkId func;
  // With '>' the function is taken from the top of the stack instead of ar->_func, and is popped
  // at the end.
  int isactive = (*what != '>');
  if (isactive) {
    func = ar->_func;
  } else {
    what++;
    func = L->top - 1;
  }
  if (ttype(func) != LUA_TFUNCTION && ttype(func) != LUA_TMARK)
    lua_error(L, "value for `lua_getinfo' is not a function");
  for (; *what; what++) {
    switch (*what) {
      case 'S':
        funcinfo(ar, func);
        break;
      case 's':
        funcsource(ar, func);
        break;
      case 'l':
        ar->currentline = currentline(func);
        break;
      case 'u':
        ar->nups = funcclosure(func)->nupvalues;
        break;
      case 'n':
        ar->name = NULL;
        ar->namewhat = isactive ? getfuncname(L, func, &ar->name) : NULL;
        // This search depends only on the closure, so it also serves functions that are not
        // active.
        if (ar->namewhat == NULL) ar->namewhat = travglobals(L, funcclosure(func), &ar->name);
        if (ar->namewhat == NULL) {
          ar->namewhat = "";
          ar->name = NULL;
        }
        break;
      case 'f':
        // With '>' the final pop removes this copy and leaves the original function, so one
        // function remains on the stack either way.
        setclvalue(L->top, funcclosure(func));
        incr_top;
        break;
      default:
        return 0;
    }
  }
  if (!isactive) L->top--;
  return 1;
}

static const Proto* getluaproto(StkId f) {
  return isLmark(f) ? infovalue(f)->func->f.l : NULL;
}

// Local 1 lies just above the mark. The value is pushed only when a name is returned, so a caller
// must test for NULL before using the stack top.
const char* lua_getlocal(lua_State* L, const lua_Debug* ar, int localnum) {
  StkId f = ar->_func;
  const Proto* fp = getluaproto(f);
  if (!fp) return NULL;
  const char* name = luaF_getlocalname(fp, localnum, currentpc(f));
  if (!name) return NULL;
  luaA_pushobject(L, (f + 1) + (localnum - 1));
  return name;
}

const char* lua_setlocal(lua_State* L, const lua_Debug* ar, int localnum) {
  StkId f = ar->_func;
  const Proto* fp = getluaproto(f);
  // The new value is popped before any return, so the stack height is the same on success and
  // failure. It can still be read at L->top below because nothing has been pushed since.
  L->top--;
  if (!fp) return NULL;
  const char* name = luaF_getlocalname(fp, localnum, currentpc(f));
  if (!name) return NULL;
  // A name starting with '(' is returned but its slot is not written.
  if (name[0] != '(') *((f + 1) + (localnum - 1)) = *L->top;
  return name;
}

// o must point into the stack, as getobjname finds the name from the slot's position above the
// enclosing call.
void luaG_typeerror(lua_State* L, StkId o, const char* op) {
  const char* name = NULL;
  const char* kind = getobjname(L, o, &name);
  const char* t = luaO_typename(o);
  if (kind)
    luaO_verror(L, "attempt to %.30s %.20s `%.40s' (a %.10s value)", op, kind, name, t);
  else
    luaO_verror(L, "attempt to %.30s a %.10s value", op, t);
}

void luaG_binerror(lua_State* L, StkId p1, int t, const char* op) {
  // The operands are adjacent; if the first already has the wanted type t, the second is the one
  // to blame.
  if (ttype(p1) == t) p1++;
  luaG_typeerror(L, p1, op);
}

void luaG_ordererror(lua_State* L, StkId top) {
  // Expects the two operands in the top two slots. Type names are compared as text, so equal names
  // give the shorter message.
  const char* t1 = luaO_typename(top - 2);
  const char* t2 = luaO_typename(top - 1);
  if (strcmp(t1, t2) == 0)
    luaO_verror(L, "attempt to compare two %.10s values", t1);
  else
    luaO_verror(L, "attempt to compare %.10s with %.10s", t1, t2);
}
