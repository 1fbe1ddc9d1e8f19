// The virtual machine.
#include "lvm.h"

#include <stdio.h>
#include <string.h>

#include "lapi.h"
#include "ldebug.h"
#include "lfunc.h"
#include "lgc.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
#include "ltm.h"

// Free slots a script function gets beyond its own maximum, for the
// operands of tag-method calls.
#define EXTRA_VM 8

// Items stored by one OP_SETLIST.
#define LFIELDS_PER_FLUSH 31

// Converts a numeric string to a number in place and returns 0 on success. The nonzero results
// mean failure: 1 when the object is not a string, 2 when the string is not a numeral. An object
// that already holds a number also gets 1, so its type has to be tested before the call.
int luaV_tonumber(TObject* obj) {
  if (ttype(obj) != LUA_TSTRING) return 1;
  Number n;
  if (!luaO_str2d(svalue(obj), &n)) return 2;
  setnvalue(obj, n);
  return 0;
}

// Turns a number into a string in place, returning 0 on success and 1 for an object of another
// type, strings included. With %.16g, 10 becomes "10" and 0.5 becomes "0.5", without trailing
// zeros.
int luaV_tostring(lua_State* L, TObject* obj) {
  if (ttype(obj) != LUA_TNUMBER) return 1;
  char s[40];
  snprintf(s, sizeof(s), "%.16g", (double)nvalue(obj));
  setsvalue(obj, luaS_new(L, s));
  return 0;
}

// Runs before an instruction is executed and decides whether the line hook is due. The line,
// lastpc and refi fields of the CallInfo carry the state from one instruction to the next, so each
// active call is traced independently.
static void traceexec(lua_State* L, StkId base, StkId top, lua_Hook linehook) {
  CallInfo* ci = infovalue(base - 1);
  const Proto* p = ci->func->f.l;
  // The interpreter has already stepped its pc past the fetched instruction, hence the -1: for the
  // first instruction *ci->pc is code + 1 and the result is 0.
  int pc = (int)(*ci->pc - p->code) - 1;
  int oldline = ci->line;
  int newline = luaG_getline_sized(p->lineinfo, p->nlineinfo, pc, ci->line, &ci->refi);
  ci->line = newline;
  // a new line, a jump back or the first instruction
  if (pc == 0 || newline != oldline || pc <= ci->lastpc) {
    // The interpreter keeps its stack top in a local variable, so it is published here to keep the
    // hook from overwriting live operands.
    L->top = top;
    luaD_lineHook(L, base - 1, newline, linehook);
  }
  // Recorded even when no hook ran, because the backward-jump test compares with the instruction
  // executed just before.
  ci->lastpc = pc;
}

// Pops nelems values off the stack into the upvalues of a new closure, keeping their order: the
// deepest one becomes upvalue 0. The function itself and isC are left for the caller to fill in.
static Closure* function_closure(lua_State* L, int nelems) {
  Closure* c = luaF_newclosure(L, nelems);
  L->top -= nelems;
  for (int i = 0; i < nelems; i++) c->upvalue[i] = L->top[i];
  return c;
}

// The nelems upvalues must be on top of the stack; they are replaced by the closure. f holds
// either a C function or a prototype, and isC tells which, so the two are set together.
void luaV_Cclosure(lua_State* L, lua_CFunction c, int nelems) {
  Closure* cl = function_closure(L, nelems);
  cl->f.c = c;
  cl->isC = 1;
  setclvalue(L->top, cl);
  incr_top;
}

void luaV_Lclosure(lua_State* L, Proto* l, int nelems) {
  Closure* cl = function_closure(L, nelems);
  cl->f.l = l;
  cl->isC = 0;
  setclvalue(L->top, cl);
  incr_top;
}

// Expects the key at L->top - 1 and overwrites it with the result, leaving L->top where it was on
// return. The indexed value at t is not popped; callers move the result down themselves.
void luaV_gettable(lua_State* L, StkId t) {
  Closure* tm;
  int tg;
  if (ttype(t) == LUA_TTABLE &&
      ((tg = hvalue(t)->htag) == LUA_TTABLE || luaT_gettm(L, tg, TM_GETTABLE) == NULL)) {
    const Node* h = luaH_get(L, hvalue(t), L->top - 1);
    // A value that is present ends the lookup. For a nil one the "index" method is tried, and if
    // it exists, control falls through to the call below with tm already set.
    if (h->val_tt != LUA_TNIL || (tm = luaT_gettm(L, tg, TM_INDEX)) == NULL) {
      getnodeval(L->top - 1, h);
      return;
    }
  } else {
    // Reached for non-tables and for tables whose tag has a "gettable" method, which then replaces
    // the raw access completely.
    tm = luaT_gettmbyObj(L, t, TM_GETTABLE);
    if (tm == NULL) luaG_typeerror(L, t, "index");
  }
  // call the method with (value, key); its result replaces the key
  luaD_checkstack(L, 2);
  *(L->top + 1) = *(L->top - 1);
  *L->top = *t;
  L->top += 2;
  luaD_callTM(L, tm, 2, 1);
  *(L->top - 2) = *(L->top - 1);
  L->top--;
}

// Expects the new value at L->top - 1. Neither path pops it, nor the table and key, so the caller
// removes what it no longer needs.
void luaV_settable(lua_State* L, StkId t, StkId key) {
  int tg;
  if (ttype(t) == LUA_TTABLE &&
      ((tg = hvalue(t)->htag) == LUA_TTABLE || luaT_gettm(L, tg, TM_SETTABLE) == NULL)) {
    Node* n = luaH_set(L, hvalue(t), key);
    setnodeval(n, L->top - 1);
    return;
  }
  Closure* tm = luaT_gettmbyObj(L, t, TM_SETTABLE);
  if (tm == NULL) luaG_typeerror(L, t, "index");
  // call the method with (value, key, new value)
  luaD_checkstack(L, 3);
  *(L->top + 2) = *(L->top - 1);
  *(L->top + 1) = *key;
  *(L->top) = *t;
  L->top += 3;
  luaD_callTM(L, tm, 3, 0);
}

// Leaves the value of the global one slot above the old L->top. The method is chosen by the tag of
// the current value, so an undefined global is looked up with the tag of nil.
void luaV_getglobal(lua_State* L, TString* s) {
  const Node* value = luaH_getstr(L->gt, s);
  Closure* tm = luaT_gettm(L, luaT_tag2(value->val_tt, &value->val), TM_GETGLOBAL);
  if (tm == NULL) {
    luaA_pushtypedvalue(L, value->val_tt, &value->val);
  } else {
    luaD_checkstack(L, 3);
    setsvalue(L->top, s);
    (L->top + 1)->ttype = value->val_tt;
    (L->top + 1)->value = value->val;
    L->top += 2;
    luaD_callTM(L, tm, 2, 1);
  }
}

// Takes the new value from L->top - 1 and pops it on both paths. The method is chosen by the tag
// of the old value, not of the one being assigned.
void luaV_setglobal(lua_State* L, TString* s) {
  const Node* oldvalue = luaH_getstr(L->gt, s);
  Closure* tm = luaT_gettm(L, luaT_tag2(oldvalue->val_tt, &oldvalue->val), TM_SETGLOBAL);
  if (tm == NULL) {
    Node* n;
    // luaO_nilnode is the shared node standing for an absent key. Storing into it would change
    // what every failed lookup yields, so a new entry is inserted instead; an existing node is
    // reused without a second search.
    if (oldvalue != &luaO_nilnode) {
      n = (Node*)oldvalue;
    } else {
      TObject key;
      setsvalue(&key, s);
      n = luaH_set(L, L->gt, &key);
    }
    setnodeval(n, L->top - 1);
    L->top--;
  } else {
    // call the method with (name, old value, new value)
    luaD_checkstack(L, 3);
    *(L->top + 1) = *(L->top - 1);
    (L->top)->ttype = oldvalue->val_tt;
    (L->top)->value = oldvalue->val;
    setsvalue(L->top - 1, s);
    // The name took the slot of the new value, so only two slots are added for three arguments.
    // The call consumes all three, leaving the stack one lower than on entry.
    L->top += 2;
    luaD_callTM(L, tm, 3, 0);
  }
}

// Calls the method of a two-operand event on the operands at top-2 and
// top-1 (first operand, second operand, then tag 0); the result replaces
// the operands. Returns 0 when there is no method.
static int call_binTM(lua_State* L, StkId top, TMS event) {
  Closure* tm = luaT_gettmbyObj(L, top - 2, event);
  if (tm == NULL) {
    tm = luaT_gettmbyObj(L, top - 1, event);
    if (tm == NULL) {
      tm = luaT_gettm(L, 0, event);
      if (tm == NULL) return 0;
    }
  }
  // The event name has to land directly after the operands as the third argument. There is no
  // stack check here, so callers must have a slot free above top.
  L->top = top;
  lua_pushstring(L, luaT_eventname[event]);
  luaD_callTM(L, tm, 3, 1);
  return 1;
}

static void call_arith(lua_State* L, StkId top, TMS event) {
  if (!call_binTM(L, top, event)) luaG_binerror(L, top - 2, LUA_TNUMBER, "perform arithmetic on");
}

// Orders strings by the current locale, with a result below, equal to or above zero. strcoll stops
// at a zero byte, so strings containing them are compared piece by piece.
static int luaV_strcomp(const TString* ls, const TString* rs) {
  const char* l = ls->str;
  size_t ll = ls->len;
  const char* r = rs->str;
  size_t lr = rs->len;
  for (;;) {
    int temp = strcoll(l, r);
    if (temp != 0) return temp;
    // equal up to a zero byte: compare what follows it
    size_t len = strlen(l);
    // len is the length of the piece just found equal. If it is all that remains of a string, that
    // string has ended and is the smaller one: "a" against "a\0b" gives len 1, ll 1, lr 3 and the
    // result -1.
    if (len == lr) return (len == ll) ? 0 : 1;
    if (len == ll) return -1;
    len++;
    l += len;
    ll -= len;
    r += len;
    lr -= len;
  }
}

// Only two numbers or two strings are compared directly; 1 < "2" is not converted and goes to the
// method. top must lie above both operands, since copies of them are written from there on.
int luaV_lessthan(lua_State* L, const TObject* l, const TObject* r, StkId top) {
  if (ttype(l) == LUA_TNUMBER && ttype(r) == LUA_TNUMBER) return nvalue(l) < nvalue(r);
  if (ttype(l) == LUA_TSTRING && ttype(r) == LUA_TSTRING)
    return luaV_strcomp(tsvalue(l), tsvalue(r)) < 0;
  // the "lt" method
  L->top = top;
  luaD_checkstack(L, 3);
  *top++ = *l;
  *top++ = *r;
  if (!call_binTM(L, top, TM_LT)) luaG_ordererror(L, top);
  L->top--;
  return ttype(L->top) != LUA_TNIL;
}

// Joins the total values below top, working from the right, and leaves the result in the lowest of
// their slots. L->top is not maintained, so the caller sets it afterwards.
void luaV_strconc(lua_State* L, int total, StkId top) {
  do {
    int n = 2;  // values concatenated in this round
    // tostring is nonzero on failure and converts numbers in place. A pair that cannot be
    // converted goes to the "concat" method, which handles two values per round.
    if (tostring(L, top - 2) || tostring(L, top - 1)) {
      if (!call_binTM(L, top, TM_CONCAT)) luaG_binerror(L, top - 2, LUA_TSTRING, "concat");
    } else if (tsvalue(top - 1)->len > 0) {
      // Gathers as many convertible values as possible, so that "a".."b".."c" is copied once with
      // n = 3 rather than through an intermediate string. The sum is 64-bit so that it cannot wrap
      // before the limit is tested. When the right operand is empty this branch is skipped, as the
      // left one is already the result.
      uint64_t tl = (uint64_t)tsvalue(top - 1)->len + tsvalue(top - 2)->len;
      while (n < total && !tostring(L, top - n - 1)) {
        tl += tsvalue(top - n - 1)->len;
        n++;
      }
      if (tl >= 0xFFFFFFFEu) lua_error(L, "string size overflow");
      char* buffer = luaO_openspace(L, (size_t)tl);
      size_t used = 0;
      for (int i = n; i > 0; i--) {
        size_t l = tsvalue(top - i)->len;
        memcpy(buffer + used, tsvalue(top - i)->str, l);
        used += l;
      }
      setsvalue(top - n, luaS_newlstr(L, buffer, (size_t)tl));
    }
    // n values became one, so n - 1 slots disappear. With total 3 and n 3, total falls to 1 and
    // the loop ends.
    total -= n - 1;
    top -= n - 1;
  } while (total > 1);
}

// Replaces the values from firstelem to L->top with one table holding them at 1, 2, ... and their
// count in field "n". The extra element in the size is for that field.
static void luaV_pack(lua_State* L, StkId firstelem) {
  int nvararg = (int)(L->top - firstelem);
  Hash* htab = luaH_new(L, nvararg + 1);
  for (int i = 0; i < nvararg; i++) {
    Node* n = luaH_setint(L, htab, i + 1);
    setnodeval(n, firstelem + i);
  }
  luaH_setstrnum(L, htab, luaS_new(L, "n"), (Number)nvararg);
  L->top = firstelem;
  sethvalue(L->top, htab);
  incr_top;
}

static void adjust_varargs(lua_State* L, StkId base, int nfixargs) {
  // With two fixed parameters and five arguments this is 3, and the last three are packed. With
  // one argument it is -1: the missing parameter is filled first, and the packed table is empty
  // with n = 0.
  int nvararg = (int)(L->top - base) - nfixargs;
  if (nvararg < 0) luaD_adjusttop(L, base, nfixargs);
  luaV_pack(L, base + nfixargs);
}

// pc already points past the jump instruction, so offsets count from the following one: 0
// continues normally and -1 repeats the jump.
#define dojump(pc, i) ((pc) += GETARG_S(i))

// Runs a script closure whose arguments lie from base up to L->top, with its CallInfo in the slot
// below base. Returns the address of the first result; the results extend from there to L->top.
StkId luaV_execute(lua_State* L, const Closure* cl, StkId base) {
  const Proto* const tf = cl->f.l;
  TString** const kstr = tf->kstr;
  // Read once per call, so a linehook change takes effect in later calls only, whereas
  // hostlinehook is read again for each instruction. When both are set, only linehook is called.
  const lua_Hook linehook = L->linehook;
  const Instruction* pc = tf->code;
  int ext = EXTARG_NONE;
  // Working copy of the stack top. L->top goes stale while instructions run, so it must be stored
  // back before anything that reads it, calls out or may collect garbage, and top reloaded when a
  // call leaves a variable number of values.
  StkId top;
  // Exposes the local pc through its address, which lets traceexec see the current instruction
  // without a store on each step.
  infovalue(base - 1)->pc = &pc;
  luaD_checkstack(L, tf->maxstacksize + EXTRA_VM);
  if (tf->is_vararg)
    adjust_varargs(L, base, tf->numparams);
  else
    luaD_adjusttop(L, base, tf->numparams);
  top = L->top;
  for (;;) {
    const Instruction i = *pc++;
    if (linehook)
      traceexec(L, base, top, linehook);
    else if (L->hostlinehook)
      traceexec(L, base, top, L->hostlinehook);
    switch (GET_OPCODE(i)) {
      case OP_END:
        L->top = top;
        return top;
      case OP_RETURN:
        L->top = top;
        return base + GETARG_U(i);
      case OP_CALL: {
        int nres = GETARG_B(i);
        // The operand marker for "all results" is translated to the value luaD_call expects. top
        // is then reloaded, because the number of results is not known here.
        if (nres == MULT_RET) nres = LUA_MULTRET;
        L->top = top;
        luaD_call(L, base + GETARG_A(i), nres);
        top = L->top;
        break;
      }
      case OP_CALLEXT: {
        int nres = GETARG_B(i);
        if (nres == MULT_RET) nres = LUA_MULTRET;
        L->top = top;
        // Here the function position comes from the preceding EXTARG instruction, as B alone
        // occupies this one. ext is cleared before the call so it serves one instruction only.
        StkId f = base + ext;
        ext = EXTARG_NONE;
        luaD_call(L, f, nres);
        top = L->top;
        break;
      }
      case OP_TAILCALL:
        L->top = top;
        luaD_call(L, base + GETARG_A(i), LUA_MULTRET);
        // Returns at once, handing on all results of the call; they start at base + B.
        return base + GETARG_B(i);
      case OP_PUSHNIL:
        for (int n = GETARG_U(i); n > 0; n--) setnilvalue(top++);
        break;
      case OP_POP:
        top -= GETARG_U(i);
        break;
      case OP_PUSHINT:
        setnvalue(top, (Number)GETARG_S(i));
        top++;
        break;
      case OP_PUSHSTRING:
        setsvalue(top, kstr[GETARG_U(i)]);
        top++;
        break;
      case OP_PUSHNUM:
        setnvalue(top, tf->knum[GETARG_U(i)]);
        top++;
        break;
      case OP_PUSHNEGNUM:
        setnvalue(top, -tf->knum[GETARG_U(i)]);
        top++;
        break;
      case OP_PUSHUPVALUE:
        *top++ = cl->upvalue[GETARG_U(i)];
        break;
      case OP_GETLOCAL:
        *top++ = *(base + GETARG_U(i));
        break;
      case OP_GETGLOBAL:
        L->top = top;
        luaV_getglobal(L, kstr[GETARG_U(i)]);
        top++;
        break;
      case OP_GETTABLE:
        L->top = top;
        luaV_gettable(L, top - 2);
        *(top - 2) = *(top - 1);
        top--;
        break;
      case OP_GETDOTTED:
        setsvalue(top, kstr[GETARG_U(i)]);
        // luaV_gettable wants the key just below L->top, so the name is placed in the free slot
        // above the object and the result is then moved down over the object.
        L->top = top + 1;
        luaV_gettable(L, top - 1);
        *(top - 1) = *top;
        break;
      case OP_GETINDEXED:
        *top = *(base + GETARG_U(i));
        L->top = top + 1;
        luaV_gettable(L, top - 1);
        *(top - 1) = *top;
        break;
      case OP_PUSHSELF: {
        // The lookup result overwrites the object's slot, so the object is saved first. The stack
        // goes from obj to obj.name, obj, ready for a method call.
        TObject receiver = *(top - 1);
        setsvalue(top, kstr[GETARG_U(i)]);
        L->top = top + 1;
        luaV_gettable(L, top - 1);
        *(top - 1) = *top;
        *top++ = receiver;
        break;
      }
      case OP_CREATETABLE:
        L->top = top;
        luaC_checkGC(L);
        sethvalue(top, luaH_new(L, GETARG_U(i)));
        top++;
        break;
      case OP_SETLOCAL:
        *(base + GETARG_U(i)) = *(--top);
        break;
      case OP_SETGLOBAL:
        L->top = top;
        luaV_setglobal(L, kstr[GETARG_U(i)]);
        top--;
        break;
      case OP_SETTABLE: {
        // A is the distance from top down to the table, with the key right above it and the new
        // value at top - 1. B says how many slots to drop, so a table and key can stay below for a
        // later store.
        StkId t = top - GETARG_A(i);
        L->top = top;
        luaV_settable(L, t, t + 1);
        top -= GETARG_B(i);
        break;
      }
      case OP_SETLIST: {
        // A counts the full batches stored before. With A = 1 and B = 3 the values go to indices
        // 34, 33 and 32, taken from the top down, and the table is left on top.
        int aux = GETARG_A(i) * LFIELDS_PER_FLUSH;
        int n = GETARG_B(i);
        StkId t = top - n - 1;
        L->top = top;
        if (ttype(t) != LUA_TTABLE) luaG_typeerror(L, t, "index");
        Hash* arr = hvalue(t);
        for (; n; n--) {
          Node* nd = luaH_setint(L, arr, n + aux);
          setnodeval(nd, top - 1);
          top--;
        }
        break;
      }
      case OP_SETMAP: {
        int n = GETARG_U(i);
        // n key and value pairs lie above the table: for n = 2 it is at top - 5.
        StkId t = top - 2 * n - 1;
        L->top = top;
        if (ttype(t) != LUA_TTABLE) luaG_typeerror(L, t, "index");
        Hash* arr = hvalue(t);
        for (; n; n--) {
          Node* nd = luaH_set(L, arr, top - 2);
          setnodeval(nd, top - 1);
          top -= 2;
        }
        break;
      }
      case OP_ADD:
        // tonumber is nonzero on failure and converts strings in place, so for "10" + t the method
        // receives the number 10, not the string.
        if (tonumber(top - 2) || tonumber(top - 1))
          call_arith(L, top, TM_ADD);
        else
          nvalue(top - 2) += nvalue(top - 1);
        top--;
        break;
      case OP_ADDI:
        if (tonumber(top - 1)) {
          // The immediate operand is written as a real second operand above top, giving the method
          // the usual pair. Its result lands in the first operand's slot, so top stays unchanged.
          setnvalue(top, (Number)GETARG_S(i));
          call_arith(L, top + 1, TM_ADD);
        } else {
          nvalue(top - 1) += (Number)GETARG_S(i);
        }
        break;
      case OP_SUB:
        if (tonumber(top - 2) || tonumber(top - 1))
          call_arith(L, top, TM_SUB);
        else
          nvalue(top - 2) -= nvalue(top - 1);
        top--;
        break;
      case OP_MULT:
        if (tonumber(top - 2) || tonumber(top - 1))
          call_arith(L, top, TM_MUL);
        else
          nvalue(top - 2) *= nvalue(top - 1);
        top--;
        break;
      case OP_DIV:
        if (tonumber(top - 2) || tonumber(top - 1))
          call_arith(L, top, TM_DIV);
        else
          nvalue(top - 2) /= nvalue(top - 1);
        top--;
        break;
      case OP_POW:
        // Exponentiation has no built-in numeric case; even two numbers need a "pow" method.
        if (!call_binTM(L, top, TM_POW)) lua_error(L, "undefined operation");
        top--;
        break;
      case OP_CONCAT: {
        int n = GETARG_U(i);
        L->top = top;
        luaV_strconc(L, n, top);
        top -= n - 1;
        // Lowered before the collector runs, so the joined result is kept while the operands above
        // it no longer count as live.
        L->top = top;
        luaC_checkGC(L);
        break;
      }
      case OP_MINUS:
        if (tonumber(top - 1)) {
          // Unary minus has one operand, so nil fills the second place of the two-operand call.
          setnilvalue(top);
          call_arith(L, top + 1, TM_UNM);
        } else {
          nvalue(top - 1) = -nvalue(top - 1);
        }
        break;
      case OP_NOT:
        // Nil is the only false value and 1 stands for true, so "not 0" gives nil.
        if (ttype(top - 1) == LUA_TNIL) {
          setnvalue(top - 1, 1);
        } else {
          setnilvalue(top - 1);
        }
        break;
      case OP_JMPNE:
        top -= 2;
        if (!luaO_equalObj(top, top + 1)) dojump(pc, i);
        break;
      case OP_JMPEQ:
        top -= 2;
        if (luaO_equalObj(top, top + 1)) dojump(pc, i);
        break;
      case OP_JMPLT:
        top -= 2;
        // The operands are popped but still read from their old slots. Passing top + 2 keeps the
        // copies made for a method call from overwriting them.
        if (luaV_lessthan(L, top, top + 1, top + 2)) dojump(pc, i);
        break;
      case OP_JMPLE:  // a <= b  ===  !(b < a)
        top -= 2;
        if (!luaV_lessthan(L, top + 1, top, top + 2)) dojump(pc, i);
        break;
      case OP_JMPGT:  // a > b  ===  (b < a)
        top -= 2;
        if (luaV_lessthan(L, top + 1, top, top + 2)) dojump(pc, i);
        break;
      case OP_JMPGE:  // a >= b  ===  !(a < b)
        top -= 2;
        if (!luaV_lessthan(L, top, top + 1, top + 2)) dojump(pc, i);
        break;
      case OP_JMPT:
        if (ttype(--top) != LUA_TNIL) dojump(pc, i);
        break;
      case OP_JMPF:
        if (ttype(--top) == LUA_TNIL) dojump(pc, i);
        break;
      case OP_JMPONT:
        // Leaves the tested value on the stack when jumping and pops it otherwise, which is how "a
        // or b" yields a itself. JMPONF mirrors this for "and".
        if (ttype(top - 1) == LUA_TNIL)
          top--;
        else
          dojump(pc, i);
        break;
      case OP_JMPONF:
        if (ttype(top - 1) != LUA_TNIL)
          top--;
        else
          dojump(pc, i);
        break;
      case OP_JMP:
        dojump(pc, i);
        break;
      case OP_PUSHNILJMP:
        setnilvalue(top++);
        // Skips the next instruction, so of two alternative pushes only one takes effect.
        pc++;
        break;
      case OP_FORPREP:
        L->top = top;
        if (tonumber(top - 1)) lua_error(L, "`for' step must be a number");
        if (tonumber(top - 2)) lua_error(L, "`for' limit must be a number");
        if (tonumber(top - 3)) lua_error(L, "`for' initial value must be a number");
        // Initial value, limit and step lie at top - 3, top - 2 and top - 1. A step of 0 takes the
        // second test, so 1, 5, 0 is an empty loop.
        if (nvalue(top - 1) > 0 ? nvalue(top - 3) > nvalue(top - 2)
                                : nvalue(top - 3) < nvalue(top - 2)) {
          top -= 3;  // empty loop
          dojump(pc, i);
        }
        break;
      case OP_FORLOOP: {
        // The loop body can assign to the index, so its type is checked again on each pass. For 1,
        // 3, 1 the index reaches 4, exceeds the limit, and all three values are popped.
        if (ttype(top - 3) != LUA_TNUMBER) {
          L->top = top;
          lua_error(L, "`for' index must be a number");
        }
        nvalue(top - 3) += nvalue(top - 1);
        if (nvalue(top - 1) > 0 ? nvalue(top - 3) > nvalue(top - 2)
                                : nvalue(top - 3) < nvalue(top - 2))
          top -= 3;
        else
          dojump(pc, i);
        break;
      }
      case OP_LFORPREP: {
        L->top = top;
        if (ttype(top - 1) != LUA_TTABLE) lua_error(L, "`for' table must be a table");
        // A nil key asks for the first entry. A nonempty table gets its key and value pushed above
        // it, the layout LFORLOOP expects; an empty one is popped and the loop skipped.
        Node* n = luaH_next(L, hvalue(top - 1), &luaO_nilobject);
        if (n == NULL) {
          top--;
          dojump(pc, i);
        } else {
          top += 2;
          getnodekey(top - 2, n);
          getnodeval(top - 1, n);
        }
        break;
      }
      case OP_LFORLOOP: {
        L->top = top;
        if (ttype(top - 3) != LUA_TTABLE) lua_error(L, "`for' table must be a table");
        // The traversal resumes from the key in top - 2, and the next pair overwrites the same two
        // slots. At the end the table, key and value are all dropped.
        Node* n = luaH_next(L, hvalue(top - 3), top - 2);
        if (n == NULL) {
          top -= 3;
        } else {
          getnodekey(top - 2, n);
          getnodeval(top - 1, n);
          dojump(pc, i);
        }
        break;
      }
      case OP_CLOSURE:
        L->top = top;
        luaV_Lclosure(L, tf->kproto[GETARG_A(i)], GETARG_B(i));
        top = L->top;
        luaC_checkGC(L);
        break;
      case OP_CLOSUREEXT:
        L->top = top;
        luaV_Lclosure(L, tf->kproto[ext], GETARG_U(i));
        ext = EXTARG_NONE;
        top = L->top;
        break;
      case OP_EXTARGU:
        // Holds an operand for the instruction that follows, which reads ext and resets it to
        // EXTARG_NONE.
        ext = GETARG_U(i);
        break;
      case OP_EXTARGS:
        ext = GETARG_S(i);
        break;
      default:
        break;  // undefined opcodes are refused when code is loaded
    }
  }
}
