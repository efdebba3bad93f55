// The byte-code machine: runs one code block on the context's stack, the accumulator on top.
#include "ESClass.h"
#include "ESCode.h"
#include "ESCompiler.h"
#include "ESContext.h"
#include "ESNative.h"

#include <cmath>
#include <unordered_set>

namespace {

// Counts one nested execution while it lives.
struct DEPTH {
  explicit DEPTH(ESContext* cx) : m_cx(cx) {
    // The constructor throws before the object is complete, so the destructor never runs for it.
    // The count is therefore taken back by hand, or every refused nesting would leave the depth
    // one too high.
    if (++cx->callDepth > ESContext::kMaxCallDepth) {
      cx->callDepth--;
      throw ESFatalError(ES_MSG_STACK_TOO_SMALL);
    }
  }
  ~DEPTH() { m_cx->callDepth--; }
  ESContext* m_cx; // the context whose depth is counted
};

// Null answers "object" like any plain object, and an atom answers "string", so a script cannot
// tell interned text from other text. An object is a "function" only when its function field is
// set.
ESValue typeName(const ESValue& v) {
  const char* name;
  switch (v.kind()) {
  case ES_UNDEFINED:
    name = "undefined";
    break;
  case ES_NULL:
    name = "object";
    break;
  case ES_BOOLEAN:
    name = "boolean";
    break;
  case ES_NUMBER:
    name = "number";
    break;
  case ES_STRING:
  case ES_ATOM:
    name = "string";
    break;
  default:
    name = v.obj->function ? "function" : "object";
    break;
  }
  return ESValue::fromText(QString::fromLatin1(name));
}

// The type of a value for equality: an atom counts as a string.
U32 eqType(const ESValue& v) {
  return v.kind() == ES_ATOM ? U32(ES_STRING) : v.kind();
}

} // namespace

// a % b. For non-negative integers below 2^31 (counters, hashes, `i % 7`) the integer
// remainder equals fmod's and costs a tenth of it; -0, NaN and the rest go to fmod.
static double modulo(double a, double b) {
  // Both values are held within 0 to 2147483647 before the casts, because converting a double
  // outside the range of I32 is undefined. The signbit test is needed since -0 >= 0 is true.
  if (a >= 0 && b > 0 && a <= 2147483647.0 && b <= 2147483647.0 && !std::signbit(a)) {
    I32 ia = I32(a), ib = I32(b);
    // The casts drop fractions, so comparing back shows whether both were whole: 9 % 7 returns 2
    // here, while 7.5 % 2 has ia = 7, fails the test and gets 1.5 from fmod.
    if (double(ia) == a && double(ib) == b) return double(ia % ib);
  }
  return std::fmod(a, b);
}

// The machine takes ES_OP_ADD to ES_OP_MOD for the arithmetic, the bit operators after them.
static_assert(ES_OP_ADD < ES_OP_SUB && ES_OP_SUB < ES_OP_MUL && ES_OP_MUL < ES_OP_DIV &&
                  ES_OP_DIV < ES_OP_MOD && ES_OP_MOD < ES_OP_BITAND && ES_OP_BITAND < ES_OP_BITOR &&
                  ES_OP_BITOR < ES_OP_BITXOR && ES_OP_BITXOR < ES_OP_SHL && ES_OP_SHL < ES_OP_SHR &&
                  ES_OP_SHR < ES_OP_USHR,
              "arithmetic opcodes before the bit operators");

// +, -, *, / and % (ES_OP_ADD to ES_OP_MOD) of two numbers.
static inline double arithmetic(U8 op, double a, double b) {
  switch (op) {
  case ES_OP_ADD:
    return a + b;
  case ES_OP_SUB:
    return a - b;
  case ES_OP_MUL:
    return a * b;
  case ES_OP_DIV:
    return a / b;
  default:
    return modulo(a, b);
  }
}

// The arithmetic and bit operators shared by the plain and the member forms.
static ESValue binary(ESContext* cx, U8 op, ESValue l, ESValue r) {
  switch (op) {
  case ES_OP_ADD:
    // Objects become primitives before the string test, because an object that converts to a
    // string must select concatenation. After that 1 + "2" joins to "12", while 1 + true adds to
    // 2. l and r are copies, so the caller's values stay as they were.
    if (l.isObject()) cx->toPrimitive(&l, ES_HINT_NONE);
    if (r.isObject()) cx->toPrimitive(&r, ES_HINT_NONE);
    if (l.isString() || r.isString()) {
      QString a = cx->toString(l), b = cx->toString(r);
      if (a.size() + b.size() > ESContext::kMaxStringLength) cx->raise(ES_MSG_STRING_TOO_LONG);
      return cx->concatenate(a, b);
    }
    return ESValue::number(cx->toDouble(l) + cx->toDouble(r));
  case ES_OP_SUB:
  case ES_OP_MUL:
  case ES_OP_DIV:
  case ES_OP_MOD: {
    double a = cx->toDouble(l); // the left operand converts first
    return ESValue::number(arithmetic(op, a, cx->toDouble(r)));
  }
  case ES_OP_BITAND:
    return ESValue::number(I32(cx->toUint32(l) & cx->toUint32(r)));
  case ES_OP_BITOR:
    return ESValue::number(I32(cx->toUint32(l) | cx->toUint32(r)));
  case ES_OP_BITXOR:
    return ESValue::number(I32(cx->toUint32(l) ^ cx->toUint32(r)));
  case ES_OP_SHL: {
    U32 a = cx->toUint32(l);
    // Only the low five bits of the count are used, so 1 << 33 shifts by 1 and gives 2. The shift
    // is done unsigned and the result read as signed: 1 << 31 gives -2147483648.
    return ESValue::number(I32(a << (cx->toUint32(r) & 31)));
  }
  case ES_OP_SHR: {
    I32 a = I32(cx->toUint32(l));
    // The signed left operand keeps its sign while shifting: -8 >> 1 gives -4.
    return ESValue::number(a >> (cx->toUint32(r) & 31));
  }
  default: { // USHR
    U32 a = U32(cx->toInt32(l));
    // The unsigned left operand fills with zeros, and the result is not turned back to signed: -1
    // >>> 28 gives 15, and -1 >>> 0 gives 4294967295.
    return ESValue::number(a >> (cx->toUint32(r) & 31));
  }
  }
}

// l < r (or l <= r): a boolean, or undefined when a number comparison meets NaN.
static ESValue less(ESContext* cx, ESValue l, ESValue r, bool orEqual) {
  if (l.isObject()) cx->toPrimitive(&l, ES_HINT_NUMBER);
  if (r.isObject()) cx->toPrimitive(&r, ES_HINT_NUMBER);
  // Text order applies only if both sides are strings: "10" < "9" is true, but "10" < 9 compares
  // 10 with 9 and is false.
  if (l.isString() && r.isString()) {
    QString a = ESValue::toQString(l), b = ESValue::toQString(r);
    return ESValue::boolean(orEqual ? !(b < a) : a < b);
  }
  double a = cx->toDouble(l), b = cx->toDouble(r);
  if (std::isnan(a) || std::isnan(b)) return orEqual ? esTrue : esUndefined;
  return ESValue::boolean(orEqual ? a <= b : a < b);
}

// Each round converts one side, until both have the same type or no rule fits the pair. For true
// == "1", the boolean becomes 1 in the first round, the string becomes 1 in the second, and the
// numbers then match. A boolean is converted before an object opposite it is made primitive.
static bool looseEquals(ESContext* cx, ESValue l, ESValue r) {
  while (eqType(l) != eqType(r)) {
    U32 lt = eqType(l), rt = eqType(r);
    if (rt == ES_NUMBER && lt == ES_STRING) {
      l = ESValue::number(cx->toDouble(l));
    } else if ((rt == ES_STRING && lt == ES_NUMBER) || rt == ES_BOOLEAN) {
      r = ESValue::number(cx->toDouble(r));
    } else if (lt == ES_BOOLEAN) {
      l = ESValue::number(cx->toDouble(l));
    } else if (lt == ES_OBJECT && (rt == ES_NUMBER || rt == ES_STRING)) {
      cx->toPrimitive(&l, ES_HINT_NONE);
    } else if (rt == ES_OBJECT && (lt == ES_NUMBER || lt == ES_STRING)) {
      cx->toPrimitive(&r, ES_HINT_NONE);
    } else {
      return false;
    }
  }
  switch (eqType(l)) {
  case ES_UNDEFINED:
  case ES_NULL:
    return true;
  case ES_NUMBER:
  case ES_BOOLEAN:
    // Booleans keep their value in num too, so one comparison serves both types. NaN equals
    // nothing, itself included.
    return l.num == r.num;
  case ES_STRING:
    return ESValue::toQString(l) == ESValue::toQString(r);
  default:
    // Two objects are equal only if they are the same object; their contents are not looked at.
    return l.obj == r.obj;
  }
}

// The name of an element as for-in gives it: a ready-made atom, else a text of the context,
// so that a walk over a long array interns nothing.
static ESValue elementName(ESContext* cx, U32 index) {
  if (index < 1024) return ESValue::fromAtom(ESAtom::indexAtom(index));
  return cx->newString(QString::number(index));
}

// The enumerator of ENUM: the enumerable names of the object and its prototypes, each once.
static ESObject* enumerator(ESContext* cx, ESObject* obj) {
  std::unordered_set<const ESAtom*> seen;
  std::unordered_set<U32> seenElements;
  ESObject* e = cx->newObject(cx->objectPrototype, cx->objectClass);
  U32 count = 0;
  for (ESObject* o = obj; o; o = o->prototype) {
    for (size_t i = 0; i < o->props.size(); i++) {
      const ESProperty& p = o->props[i];
      if (!p.isNamed()) continue;
      // The name is recorded before the DONTENUM test on purpose: a hidden property nearer the
      // object still blocks an enumerable one of the same name further up the prototype chain.
      // Elements have a set of their own because they are known by number, not by atom.
      bool first =
          p.isElement() ? seenElements.insert(p.elementIndex()).second : seen.insert(p.name).second;
      if (!first || (p.flags & ES_PROP_DONTENUM)) continue;
      // The names are gathered up front as elements 0, 1, 2 and so on of a new object. A property
      // added to obj during the loop is therefore not visited.
      cx->putIndex(e, count++,
                   p.isElement() ? elementName(cx, p.elementIndex()) : ESValue::fromAtom(p.name));
    }
  }
  // The index property is the cursor that ES_OP_NEXT reads and advances, and length is where it
  // stops.
  e->cls->putProperty(cx, e, esAtomIndex, ESValue::number(0));
  e->cls->putProperty(cx, e, esAtomLength, ESValue::number(count));
  return e;
}

bool ESContext::execute(ESCode* code) {
  // The guard must stand before _run, which reads callDepth to tell the outermost run from a
  // nested one. Its destructor lowers the depth again even when _run throws.
  DEPTH depth(this);
  return _run(code);
}

// The accumulator is the top of the stack and stk[stackTop - 1] the value under it, so a binary
// operator finds its right operand in the accumulator and its left one in stk. An instruction is
// one opcode byte followed by up to two 16-bit operands, high byte first. The result is true after
// a return opcode and false when shouldContinue ends the run early.
bool ESContext::_run(ESCode* code) {
  // A block does not change while it runs: its bytes and lines are read through local pointers.
  const U8* bytes = code->code.data();
  const I32* lines = code->lines.data();
  const I32 length = code->length;
  ESValue* const stk = stack;
  I32 pc = 0;
  auto fault = [] { throw ESFatalError(ES_MSG_BAD_CODE); };
  // The old top is spilled to stk before the new value takes the accumulator. The capacity test
  // comes first, so a full stack is reported without writing past its end.
  auto push = [&](const ESValue& v) {
    if (stackTop >= stackCapacity) throw ESFatalError(ES_MSG_STACK_TOO_SMALL);
    stk[stackTop++] = accumulator;
    accumulator = v;
  };
  auto pop = [&] {
    if (stackTop <= 0) fault();
    accumulator = stk[--stackTop];
  };
  // Takes the left operand off and leaves the accumulator alone, so the caller can still read the
  // right operand there and then overwrite it with the result. The net effect is two values
  // replaced by one.
  auto second = [&]() -> ESValue {
    if (stackTop <= 0) fault();
    return stk[--stackTop];
  };
  // Reaches under the accumulator without popping: below(1) is the next value down, below(2) the
  // one after. The values stay on the stack while the caller works with them.
  auto below = [&](I32 i) -> ESValue& {
    if (stackTop - i < 0) fault();
    return stk[stackTop - i];
  };
  auto object = [&](ESValue v) {
    toObject(&v);
    return v.obj;
  };
  // Variables held in the activation object that the innermost scope entry refers to. Parameters
  // come first and locals follow from argumentCount on: with two arguments, local 0 is entry 2.
  // The reference points into props, so it must not be kept across anything that adds properties.
  auto activation = [&](I32 entry) -> ESValue& {
    ESObject* act = scopeChain ? ESValue::getObject(scopeChain->primitiveValue) : nullptr;
    if (!act || entry < 0 || size_t(entry) >= act->props.size()) fault();
    return act->props[size_t(entry)].value;
  };
  auto param = [&](U32 i) -> ESValue& {
    if (!argumentsBase || I32(i) >= argumentCount) fault();
    return argumentsBase[i];
  };
  // Locals lie on the stack directly after the arguments, so with three arguments local 0 is
  // argumentsBase[3]. The slot must be below stackTop to count as a live one.
  auto local = [&](U32 i) -> ESValue& {
    if (!argumentsBase || argumentsBase + argumentCount + i >= stk + stackTop) fault();
    return argumentsBase[argumentCount + I32(i)];
  };
  auto global = [&](U32 slot) -> ESValue& {
    if (slot >= globalObject->props.size()) fault();
    return globalObject->props[slot].value;
  };
  auto atom = [&](U32 index) {
    ESAtom* a = ESAtom::byIndex(index);
    if (!a) fault();
    return a;
  };
  // Expects all n arguments in stk, none in the accumulator. Opcodes whose last argument is still
  // in the accumulator push it first; the others have the function, its object or a key on top of
  // the arguments.
  auto callValue = [&](const ESValue& fn, ESObject* self, U32 n) {
    ESObject* f = ESValue::getObject(fn);
    if (!f || !f->function) raise(ES_MSG_NOT_FUNCTION);
    if (I32(n) > stackTop) fault();
    call(f, self, I32(n));
  };
  // Only the slot changes; nothing is pushed or popped, so these opcodes yield no value. The slot
  // is converted to a number first: "5" becomes 6, not "51".
  auto incDec = [&](ESValue& slot, double delta) {
    slot = ESValue::number(toDouble(slot) + delta);
  };
  // Only the outermost run has no native frame below it that may hold a text value; a nested
  // run releases only the texts made since it started.
  const size_t textFloor = callDepth == 1 ? 0 : m_texts.size();
  for (;;) {
    // Asked before every instruction, so even an endless script loop can be stopped. The stack and
    // the scope are left as they stand.
    if (!shouldContinue()) return false;
    if (_textSweepDue() && m_texts.size() > textFloor) _releaseUnusedTexts(textFloor);
    if (pc >= length) fault();
    currentLine = U32(lines[pc]);
    U8 op = bytes[pc];
    int count = ES_OpOperandCount(op);
    // The last operand byte is at pc + 2 * count and must lie inside the block. With one operand
    // at pc 10, bytes 11 and 12 are read, so length must be at least 13.
    if (pc + 2 * count >= length) fault();
    // Bytes 1 and 44 give 1 * 256 + 44 = 300.
    U32 a = count ? (U32(bytes[pc + 1]) << 8) | bytes[pc + 2] : 0;
    U32 b = count == 2 ? (U32(bytes[pc + 3]) << 8) | bytes[pc + 4] : 0;
    // Jumps replace this with an absolute position in the block. Targets need no test of their
    // own, since the next round checks pc against length before reading.
    I32 nextPc = pc + 1 + 2 * count;
    switch (op) {
    case ES_OP_NUM:
      if (a >= code->numbers.size()) fault();
      push(ESValue::number(code->numbers[a]));
      break;
    case ES_OP_NUM_0:
    case ES_OP_NUM_1:
    case ES_OP_NUM_2:
    case ES_OP_NUM_3:
    case ES_OP_NUM_4:
      // The value is the distance from ES_OP_NUM_0, so these five opcodes must stay consecutive.
      push(ESValue::number(op - ES_OP_NUM_0));
      break;
    case ES_OP_NUM_M1:
      push(ESValue::number(-1));
      break;
    case ES_OP_NULL:
      push(esNull);
      break;
    case ES_OP_TRUE:
      push(esTrue);
      break;
    case ES_OP_FALSE:
      push(esFalse);
      break;
    case ES_OP_UNDEFINED:
      push(esUndefined);
      break;
    case ES_OP_THIS:
      // A host-side call may give no `this`: the global object stands in.
      push(ESValue::object(thisObject ? thisObject : globalObject));
      break;
    case ES_OP_STR:
      push(ESValue::fromAtom(atom(a)));
      break;
    case ES_OP_NEW:
    case ES_OP_NEWA: {
      U32 n = op == ES_OP_NEWA ? a : 0;
      ESObject* ctor = ESValue::getObject(accumulator);
      if (!ctor || !ctor->constructor) raise(ES_MSG_NEW_NON_CONSTRUCTOR);
      if (I32(n) > stackTop) fault();
      // The constructor is in the accumulator and its arguments end at stackTop: with n = 2 and
      // stackTop = 5 they are stk[3] and stk[4]. They are dropped only after construct has used
      // them, leaving stackTop at 3.
      ESObject* made = construct(ctor, I32(n), stk + stackTop - n);
      stackTop -= I32(n);
      accumulator = ESValue::object(made);
      break;
    }
    case ES_OP_DROP:
      pop();
      break;
    case ES_OP_DUP:
      push(accumulator);
      break;
    case ES_OP_VOID:
      accumulator = esUndefined;
      break;
    case ES_OP_TYPEOF:
      accumulator = typeName(accumulator);
      break;
    case ES_OP_ENUM:
      accumulator = ESValue::object(enumerator(this, object(accumulator)));
      break;
    // While names remain, the next one replaces the enumerator in the accumulator and control
    // jumps to a, so a loop needs another copy of the enumerator further down. At the end the
    // enumerator is popped and control falls through. A NaN index or length fails the comparison
    // and ends the walk too.
    case ES_OP_NEXT: {
      ESObject* e = ESValue::getObject(accumulator);
      if (!e) throw ESFatalError(ES_MSG_NOT_ENUMERATOR);
      double index = toDouble(e->cls->getProperty(this, e, esAtomIndex));
      double count = toDouble(e->cls->getProperty(this, e, esAtomLength));
      if (count > index && index >= 0) {
        e->cls->putProperty(this, e, esAtomIndex, ESValue::number(index + 1));
        accumulator = getIndex(e, U32(index));
        nextPc = I32(a);
      } else {
        pop();
      }
      break;
    }
    case ES_OP_CLOSURE:
      if (a >= functionTable.size()) fault();
      // Each evaluation makes a new function with its own copy of the code, bound to the scope
      // chain in force at this moment.
      push(ESValue::object(newFunction(functionTable[a]->copy(), scopeChain)));
      break;
    case ES_OP_MKARRAY: {
      // Spills the last element so that all of them lie side by side in stk. With a = 2 and x, e1,
      // e2 on the stack, stk then holds x, e1, e2; the array takes the last two, and x stays under
      // the result. The extra slot in the test below stands for x.
      push(accumulator);
      if (I32(a) + 1 > stackTop) fault();
      ESObject* arr = newArray(I32(a), stk + stackTop - a);
      stackTop -= I32(a);
      accumulator = ESValue::object(arr);
      break;
    }
    case ES_OP_NEWOBJ:
      push(ESValue::object(newObject(objectPrototype, objectClass)));
      break;
    case ES_OP_WITH: {
      ESObject* o = object(accumulator);
      // The new scope entry has the old chain as its prototype and the object as its
      // primitiveValue. ES_OP_ENDWITH undoes this by stepping back to the prototype.
      scopeChain = newObjectWithValue(scopeChain, activationClass, ESValue::object(o));
      pop();
      break;
    }
    case ES_OP_ENDWITH:
      if (scopeChain) scopeChain = scopeChain->prototype;
      break;
    case ES_OP_INITF: {
      ESObject* o = ESValue::getObject(below(1));
      if (!o) fault();
      o->cls->putProperty(this, o, atom(a), accumulator);
      // Only the value is popped, so the object is on top again, ready for the next property.
      pop();
      break;
    }
    case ES_OP_CALLW: {
      // Moves the last argument into stk, where callValue expects it. Without arguments it saves
      // the current top, which the call's result would otherwise replace.
      push(accumulator);
      ESValue fn;
      // The lookup fills fn and also returns the object that becomes `this` of the call.
      ESObject* self = lookupName(atom(a), &fn);
      callValue(fn, self, b);
      break;
    }
    case ES_OP_CALLF: {
      ESObject* self = object(accumulator);
      callValue(self->cls->getProperty(this, self, atom(a)), self, b);
      break;
    }
    case ES_OP_CALLG:
      push(accumulator);
      callValue(global(a), globalObject, b);
      break;
    case ES_OP_CALLA:
      push(accumulator);
      callValue(param(a), globalObject, b);
      break;
    case ES_OP_CALLAM:
      push(accumulator);
      callValue(activation(I32(a)), globalObject, b);
      break;
    case ES_OP_CALLL:
      push(accumulator);
      callValue(local(a), globalObject, b);
      break;
    case ES_OP_CALLLM:
      push(accumulator);
      callValue(activation(argumentCount + I32(a)), globalObject, b);
      break;
    case ES_OP_CALLX: {
      // The key is read before the pop, which overwrites the accumulator with the object. The
      // arguments are then directly below, already in stk.
      ES_KEY key = toKey(accumulator, false);
      pop();
      ESObject* self = object(accumulator);
      callValue(getMember(self, key), self, a);
      break;
    }
    case ES_OP_CALLV:
      callValue(accumulator, globalObject, a);
      break;
    case ES_OP_GETW: {
      ESValue v;
      lookupName(atom(a), &v);
      push(v);
      break;
    }
    case ES_OP_GETF: {
      // Members of a string are read straight from the value, without first making an object of
      // it.
      if (accumulator.isString()) {
        accumulator = getStringMember(accumulator, ES_KEY{atom(a), 0, false});
        break;
      }
      ESObject* o = object(accumulator);
      accumulator = o->cls->getProperty(this, o, atom(a));
      break;
    }
    case ES_OP_GETG:
      push(global(a));
      break;
    case ES_OP_GETA:
      push(param(a));
      break;
    case ES_OP_GETL:
      push(local(a));
      break;
    case ES_OP_GETAM:
      push(activation(I32(a)));
      break;
    case ES_OP_GETLM:
      push(activation(argumentCount + I32(a)));
      break;
    case ES_OP_GETX: {
      ESValue target = second();
      if (target.isString()) {
        accumulator = getStringMember(target, toKey(accumulator, false));
        break;
      }
      ESObject* o = object(target);
      ES_KEY key = toKey(accumulator, false);
      accumulator = getMember(o, key);
      break;
    }
    case ES_OP_PUTW:
      assignName(atom(a), accumulator);
      pop();
      break;
    case ES_OP_PUTF: {
      ESObject* o = object(accumulator);
      // The object is on top and the value under it. Both are popped, so the assignment leaves no
      // result behind.
      o->cls->putProperty(this, o, atom(a), below(1));
      pop();
      pop();
      break;
    }
    case ES_OP_PUTG:
      global(a) = accumulator;
      pop();
      break;
    case ES_OP_PUTA:
      param(a) = accumulator;
      pop();
      break;
    case ES_OP_PUTL:
      local(a) = accumulator;
      pop();
      break;
    case ES_OP_PUTAM:
      activation(I32(a)) = accumulator;
      pop();
      break;
    case ES_OP_PUTLM:
      activation(argumentCount + I32(a)) = accumulator;
      pop();
      break;
    case ES_OP_PUTX: {
      // From the top down the stack holds key, object and value. They are popped only after
      // putMember, and none is left as a result.
      ES_KEY key = toKey(accumulator);
      ESObject* o = object(below(1));
      putMember(o, key, below(2));
      pop();
      pop();
      pop();
      break;
    }
    case ES_OP_ADD:
    case ES_OP_SUB:
    case ES_OP_MUL:
    case ES_OP_DIV:
    case ES_OP_MOD:
    case ES_OP_BITAND:
    case ES_OP_BITOR:
    case ES_OP_BITXOR:
    case ES_OP_SHL:
    case ES_OP_SHR:
    case ES_OP_USHR: {
      ESValue l = second();
      // Two numbers need no conversion: the common case goes straight to the arithmetic.
      if (op <= ES_OP_MOD && l.isNumber() && accumulator.isNumber())
        accumulator = ESValue::number(arithmetic(op, l.num, accumulator.num));
      else
        accumulator = binary(this, op, l, accumulator);
      break;
    }
    case ES_OP_ADDX:
    case ES_OP_SUBX:
    case ES_OP_MULX:
    case ES_OP_DIVX:
    case ES_OP_MODX:
    case ES_OP_BITANDX:
    case ES_OP_BITORX:
    case ES_OP_BITXORX:
    case ES_OP_SHLX:
    case ES_OP_SHRX:
    case ES_OP_USHRX: {
      ES_KEY key = toKey(accumulator);
      ESObject* o = object(below(1));
      ESValue right = below(2);
      // Subtracting one turns the member form into the plain operator, so each of these opcodes
      // must directly follow its plain one, ES_OP_ADDX right after ES_OP_ADD. For a member holding
      // 5 and a right side of 2, ES_OP_ADDX stores 7.
      ESValue r = binary(this, U8(op - 1), getMember(o, key), right);
      putMember(o, key, r);
      pop();
      pop();
      // Two pops and this overwrite turn key, object and right operand into the one result.
      accumulator = r;
      break;
    }
    case ES_OP_INCG:
    case ES_OP_DECG:
      incDec(global(a), op == ES_OP_INCG ? 1 : -1);
      break;
    case ES_OP_INCA:
    case ES_OP_DECA:
      incDec(param(a), op == ES_OP_INCA ? 1 : -1);
      break;
    case ES_OP_INCL:
    case ES_OP_DECL:
      incDec(local(a), op == ES_OP_INCL ? 1 : -1);
      break;
    case ES_OP_INCM:
    case ES_OP_DECAM:
      incDec(activation(I32(a)), op == ES_OP_INCM ? 1 : -1);
      break;
    case ES_OP_INCLM:
    case ES_OP_DECLM:
      incDec(activation(argumentCount + I32(a)), op == ES_OP_INCLM ? 1 : -1);
      break;
    case ES_OP_PREINCX:
    case ES_OP_POSTINCX:
    case ES_OP_PREDECX:
    case ES_OP_POSTDECX: {
      // Here the variable's name comes from the accumulator instead of an operand, and the result
      // takes its place.
      ESAtom* name = toAtom(accumulator);
      ESValue v;
      lookupName(name, &v);
      double old = toDouble(v);
      double now = old + (op == ES_OP_PREINCX || op == ES_OP_POSTINCX ? 1 : -1);
      assignName(name, ESValue::number(now));
      // The postfix forms yield the old value as a number: a variable holding "5" gives 5 and then
      // holds 6.
      accumulator = ESValue::number(op == ES_OP_PREINCX || op == ES_OP_PREDECX ? now : old);
      break;
    }
    case ES_OP_PREINCP:
    case ES_OP_POSTINCP:
    case ES_OP_PREDECP:
    case ES_OP_POSTDECP: {
      ES_KEY key = toKey(accumulator);
      ESObject* o = object(below(1));
      double old = toDouble(getMember(o, key));
      double now = old + (op == ES_OP_PREINCP || op == ES_OP_POSTINCP ? 1 : -1);
      putMember(o, key, ESValue::number(now));
      pop();
      // One pop and this overwrite replace key and object by the single result.
      accumulator = ESValue::number(op == ES_OP_PREINCP || op == ES_OP_PREDECP ? now : old);
      break;
    }
    case ES_OP_DELETEW:
      push(ESValue::boolean(deleteName(atom(a))));
      break;
    case ES_OP_DELETEX: {
      ES_KEY key = toKey(accumulator, false);
      ESObject* o = object(below(1));
      pop();
      accumulator = ESValue::boolean(deleteMember(o, key));
      break;
    }
    case ES_OP_LT:
    case ES_OP_LE: {
      ESValue l = second();
      accumulator = less(this, l, accumulator, op == ES_OP_LE);
      break;
    }
    case ES_OP_EQ:
    case ES_OP_NE: {
      ESValue l = second();
      // Comparing with the opcode test flips the answer for ES_OP_NE: unequal operands give false
      // == false, which is true.
      accumulator = ESValue::boolean(looseEquals(this, l, accumulator) == (op == ES_OP_EQ));
      break;
    }
    case ES_OP_IDENTITY:
    case ES_OP_NOT_IDENTITY: {
      ESValue l = second();
      accumulator = ESValue::boolean(strictEquals(l, accumulator) == (op == ES_OP_IDENTITY));
      break;
    }
    case ES_OP_LOGNOT:
      accumulator = ESValue::boolean(!ESValue::toBoolean(accumulator));
      break;
    case ES_OP_BITNOT:
      accumulator = ESValue::number(I32(~toUint32(accumulator)));
      break;
    case ES_OP_POS:
      accumulator = ESValue::number(toDouble(accumulator));
      break;
    case ES_OP_NEG:
      accumulator = ESValue::number(-toDouble(accumulator));
      break;
    case ES_OP_LOGAND:
    case ES_OP_LOGOR:
      // If the left value decides the result, it stays on the stack and the right side is jumped
      // over; otherwise it is dropped so the right side can take its place. So 0 && 5 jumps and
      // keeps 0, while 0 || 5 drops 0 and goes on to 5.
      if (ESValue::toBoolean(accumulator) == (op == ES_OP_LOGOR))
        nextPc = I32(a);
      else
        pop();
      break;
    case ES_OP_J:
      nextPc = I32(a);
      break;
    case ES_OP_JT:
    case ES_OP_JF: {
      bool t = ESValue::toBoolean(accumulator);
      // Popped before the branch, so both paths go on with the same stack depth.
      pop();
      if (t == (op == ES_OP_JT)) nextPc = I32(a);
      break;
    }
    case ES_OP_JT_DROP:
      // The two paths differ in depth: a taken jump removes the condition and the value under it,
      // while falling through removes only the condition.
      if (ESValue::toBoolean(accumulator)) {
        pop();
        pop();
        nextPc = I32(a);
      } else {
        pop();
      }
      break;
    case ES_OP_JLT: {
      ESValue l = second();
      ESValue r = less(this, l, accumulator, false);
      pop();
      // A comparison with NaN gives undefined instead of a boolean, and then the jump is not
      // taken. Both operands are gone either way.
      if (r.kind() == ES_BOOLEAN && r.num != 0) nextPc = I32(a);
      break;
    }
    case ES_OP_RET:
      return true;
    case ES_OP_RETU:
      push(accumulator);
      accumulator = esUndefined;
      return true;
    default:
      // The instruction is listed and flushed before the error is raised, so the output is there
      // even if the error is caught later.
      ESCode::listInstruction(code, globalObject, pc);
      fflush(stdout);
      raise(ES_MSG_UNKNOWN_OPCODE);
    }
    pc = nextPc;
  }
}

ESCompletion ESContext::eval(const QString& file, const QString& text) {
  fileName = file;
  sourceText = text;
  ESValue savedAccumulator = accumulator;
  I32 savedTop = stackTop;
  ESObject* savedScope = scopeChain;
  ESObject* savedThis = thisObject;
  ESValue* savedBase = argumentsBase;
  I32 savedCount = argumentCount;
  // Puts the previously running context back on every way out of the function, exceptions
  // included.
  struct RUNNING {
    ESContext* was; // the context running before this evaluation
    ~RUNNING() { ESContext::swapRunning(was); }
  } running{swapRunning(this)};
  // Brings back the caller's registers, so an evaluation started while another is running does not
  // disturb its stack or scope. fileName and sourceText are not among them and keep the values of
  // the latest evaluation.
  auto restore = [&] {
    accumulator = savedAccumulator;
    stackTop = savedTop;
    scopeChain = savedScope;
    thisObject = savedThis;
    argumentsBase = savedBase;
    argumentCount = savedCount;
  };
  try {
    std::unique_ptr<ESCode> program;
    {
      ESCompiler compiler(this);
      compiler.setSource(text);
      program.reset(compiler.compileProgram());
    }
    execute(program.get());
    // Copied out first, because restore overwrites the accumulator.
    ESValue value = accumulator;
    restore();
    return ESCompletion{ESCompletion::NORMAL, value, QString()};
  } catch (const ESException& e) {
    // The error may have come from the middle of a compilation, so the compiler's queue is emptied
    // before anything else is compiled.
    ESCompiler::clearQueue();
    restore();
    return ESCompletion{ESCompletion::THROW, e.value(), QString()};
  } catch (...) {
    // Other exceptions, ESFatalError among them, get the same clean-up but go on to the caller
    // instead of becoming a completion.
    ESCompiler::clearQueue();
    restore();
    throw;
  }
}
