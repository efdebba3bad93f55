// The host class base and the TargetInterface host object.
#include "plugins/CJavaScriptClass.h"

#include <algorithm>
#include <new>

#include "core/coreif.h"
#include "js/ESContext.h"
#include "js/ESNative.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptManager.h"
#include "script/action_table.h"
#include "script/yapi.h"

namespace {

// Gives plug-in scripts access to target memory, registers and the log, on top of a small base for
// host classes. The base's _DefineFuncs hangs native functions on an object, each with an id; when
// the script calls one, call switches on that id and hands over to a private handler. Arguments
// and result share one array: a handler reads its arguments from args and leaves the result in
// args[0], so it must convert the arguments before it writes the result. Wrong arguments are
// reported through the script manager and give a fixed result instead of an exception. install
// must run before peekBytes can return data, because it creates the array the bytes go into.
enum : I32 { ACTION_UTIL_LOG = ACTION_ID("Util.Log") };

const char* const RANGE_ERROR =
    "expected a function argument at position 1 in range [1..0x7FFFFFFF]";
const char* const NUMERIC_ERROR =
    "invalid function argument(s). All arguments must have numeric type";
// Keeps block counts within 31 bits, so the later casts of Count to U32 lose nothing.
constexpr U64 MAX_BLOCK = 0x7FFFFFFF; // bytes of a block read or search at most

void _Report(ESContext* cx, const QString& Message) {
  CJavaScriptManager::GetInstance()->ReportError(cx, Message);
}

QString _CountError(I32 argc) {
  return QStringLiteral("Invalid number of function arguments: ") + QString::number(argc);
}

// True for argc 0 as well, so callers test the exact argument count first.
bool _AllNumbers(I32 argc, const ESValue* args) {
  for (I32 i = 0; i < argc; i++) {
    if (!args[i].isNumber()) return false;
  }
  return true;
}

} // namespace

//
// CJavaScriptClass
//

CJavaScriptClass::CJavaScriptClass(int ScriptType, const char* sName)
    : NAME_HOLDER(sName), ESClass(Name.constData()), m_ScriptType(ScriptType) {}

CJavaScriptClass::~CJavaScriptClass() {
  m_ScriptType = -1;
}

// Strings come in two kinds, ES_STRING and ES_ATOM, and both read "STRING". Kinds without a case
// of their own, undefined among them, read "UNDEF".
const char* CJavaScriptClass::TypeName(const ESValue& Value) {
  switch (Value.kind()) {
  case ES_NULL:
    return "NULL";
  case ES_BOOLEAN:
    return "BOOL";
  case ES_NUMBER:
    return "NUMBER";
  case ES_STRING:
  case ES_ATOM:
    return "STRING";
  case ES_OBJECT:
    return "OBJECT";
  default:
    return "UNDEF";
  }
}

// N is printed as given, and the callers in TargetInterface count from 0: a bad second argument of
// pokeWord is reported as "function argument 1".
QString CJavaScriptClass::ArgTypeError(int N, const ESValue& Value) {
  return QStringLiteral("function argument ") + QString::number(N) +
         QStringLiteral(" has invalid type ") + QLatin1String(TypeName(Value));
}

// Registers every row with this class as the handler. The row's id is what call later switches on,
// and the full name, such as "TargetInterface.prototype.peekWord", serves error messages.
void CJavaScriptClass::_DefineFuncs(ESContext* cx, ESObject* pObj, const FUNC_ROW* paRows,
                                    size_t Count) {
  const QByteArray Prefix = Name + ".prototype.";
  for (size_t i = 0; i < Count; i++) {
    const QByteArray Full = Prefix + paRows[i].sName;
    ESNativeFuncDesc Desc{ESAtom::Intern(QLatin1String(paRows[i].sName)),
                          ESAtom::Intern(QLatin1String(Full)), paRows[i].Argc, paRows[i].Id,
                          nullptr};
    cx->defineNativeFunction(pObj, Desc, cx->functionPrototype, this);
  }
}

// Reads the name from the function object's primitive value; a null object or a value that is not
// a string gives an empty name.
QString CJavaScriptClass::_FullName(ESContext* cx, ESObject* pFn) {
  if (pFn == nullptr || !pFn->primitiveValue.isString()) return QString();
  (void)cx;
  return ESValue::toQString(pFn->primitiveValue);
}

//
// TargetInterface
//

ESObject* CJavaScriptTargetInterfaceClass::install(ESContext* cx) {
  ESObject* pObj = cx->newObject(cx->objectPrototype, cx->objectClass);
  cx->globalObject->cls->putProperty(cx, cx->globalObject,
                                     ESAtom::Intern(QStringLiteral("TargetInterface")),
                                     ESValue::object(pObj));
  // The declared argument counts are all 0; the handlers check the real count themselves. A new
  // row also needs a case in call, or it ends in the "Function not implemented" report.
  static const FUNC_ROW aRows[] = {
      {FN_PEEK_WORD, "peekWord", 0},        {FN_POKE_WORD, "pokeWord", 0},
      {FN_PEEK_BYTES, "peekBytes", 0},      {FN_FIND_BYTE, "findByte", 0},
      {FN_FIND_NOT_BYTE, "findNotByte", 0}, {FN_MESSAGE, "message", 0},
      {FN_GET_REGISTER, "getRegister", 0},  {FN_SET_REGISTER, "setRegister", 0},
  };
  _DefineFuncs(cx, pObj, aRows, std::size(aRows));
  // One array is created per install and reused by every peekBytes call.
  m_pByteArray = cx->newObject(cx->arrayPrototype, cx->arrayClass);
  cx->globalObject->cls->putProperty(cx, cx->globalObject,
                                     ESAtom::Intern(QStringLiteral("PeekBytesData")),
                                     m_pByteArray != nullptr ? esTrue : esFalse);
  return pObj;
}

void CJavaScriptTargetInterfaceClass::call(ESContext* cx, ESObject* fn, ESObject*, I32 argc,
                                           ESValue* args) {
  // A null function object gets id -1, which matches no case and so ends in the default branch.
  const I32 Id = fn != nullptr ? fn->nativeId : -1;
  if (cx == nullptr || args == nullptr) {
    if (Id == FN_PEEK_BYTES || Id == FN_FIND_BYTE || Id == FN_FIND_NOT_BYTE)
      _Report(cx, QStringLiteral("script file not loaded"));
    return;
  }
  // Off the GUI thread (a decoder hook on the device thread) the target is not reachable.
  if (!JS_OnGuiThread()) {
    args[0] = esUndefined;
    return;
  }
  switch (Id) {
  case FN_PEEK_WORD:
  case FN_POKE_WORD:
    _Word(cx, Id == FN_POKE_WORD, argc, args);
    break;
  case FN_PEEK_BYTES:
    _PeekBytes(cx, argc, args);
    break;
  case FN_FIND_BYTE:
  case FN_FIND_NOT_BYTE:
    _Find(cx, Id == FN_FIND_BYTE, argc, args);
    break;
  case FN_MESSAGE:
    _Message(cx, argc, args);
    break;
  case FN_GET_REGISTER:
  case FN_SET_REGISTER:
    _Register(cx, Id == FN_SET_REGISTER, argc, args);
    break;
  default:
    _Report(cx, QStringLiteral("Function not implemented ") + _FullName(cx, fn));
    args[0] = esUndefined;
    break;
  }
}

// Serves peekWord and pokeWord. The access width is not an argument: it follows from the address.
// Both give undefined when the target access fails.
void CJavaScriptTargetInterfaceClass::_Word(ESContext* cx, bool Poke, I32 argc, ESValue* args) {
  const I32 Want = Poke ? 2 : 1;
  if (argc != Want) {
    _Report(cx, _CountError(argc));
    args[0] = esUndefined;
    return;
  }
  if (!args[0].isNumber()) {
    _Report(cx, ArgTypeError(0, args[0]));
    args[0] = esUndefined;
    return;
  }
  if (Poke && !args[1].isNumber()) {
    _Report(cx, ArgTypeError(1, args[1]));
    args[0] = esUndefined;
    return;
  }
  const U64 Addr = cx->toUint64(args[0]);
  const U32 WordSize = Core::GetAddrSize(Addr);
  // Sizes other than 1, 2 and 8 fall back to a 4-byte access.
  const U8 Width = (WordSize == 1 || WordSize == 2 || WordSize == 8) ? (U8)WordSize : 4;
  if (!Poke) {
    U64 Buffer = 0;
    const I64 n = YAPI::TargetRead(Addr, Width, &Buffer, true);
    U64 Value = 0;
    switch (Width) {
    case 1:
      Value = (U8)Buffer;
      break;
    case 2:
      Value = (U16)Buffer;
      break;
    case 4:
      Value = (U32)Buffer;
      break;
    default:
      Value = Buffer;
      break;
    }
    // A short read counts as a failure: only exactly Width bytes give a number.
    args[0] = n == (I64)Width ? ESValue::number((double)Value) : esUndefined;
    return;
  }
  const U64 Value = cx->toUint64(args[1]);
  // Cuts the value to the access width: for Width 1 the mask is (1 << 8) - 1 = 0xFF, so 0x1234 is
  // written as 0x34. Width 8 is kept apart because shifting a 64-bit value by 64 is undefined in
  // C++. The script gets the uncut value back, here 0x1234.
  const U64 Cut = Width == 8 ? Value : (Value & ((U64(1) << (8 * Width)) - 1));
  const I64 r = YAPI::TargetWrite(Addr, Width, Cut, true);
  args[0] = r < 0 ? esUndefined : ESValue::number((double)Value);
}

// Returns the shared array, not a fresh one: a script that keeps the result of one call sees it
// overwritten by the next and must copy what it wants to keep.
void CJavaScriptTargetInterfaceClass::_PeekBytes(ESContext* cx, I32 argc, ESValue* args) {
  if (argc != 2 || !_AllNumbers(argc, args)) {
    _Report(cx, QLatin1String(NUMERIC_ERROR));
    args[0] = esUndefined;
    return;
  }
  const U64 Addr = cx->toUint64(args[0]);
  const U64 Count = cx->toUint64(args[1]);
  // From here on undefined is the result of every early return. Both arguments have been converted
  // by now, so overwriting the first slot is harmless.
  args[0] = esUndefined;
  if (Count == 0 || Count > MAX_BLOCK) {
    _Report(cx, QLatin1String(RANGE_ERROR));
    return;
  }
  // The nothrow form turns a failed allocation of up to 2 GB into a log line instead of an
  // exception.
  std::unique_ptr<U8[]> pBuf(new (std::nothrow) U8[Count]);
  if (pBuf == nullptr) {
    _Report(cx, QStringLiteral("out of memory"));
    return;
  }
  const I64 Read = YAPI::TargetReadMemory(Addr, (U32)Count, pBuf.get(), true);
  if (Read <= 0 || m_pByteArray == nullptr) return;
  // A partial read is accepted: the array then holds only the bytes that were read.
  const U32 n = (U32)std::min<I64>(Read, (I64)Count);
  for (U32 i = 0; i < n; i++)
    cx->putIndex(m_pByteArray, i, ESValue::number(pBuf[i]));
  // Sets the length to this read's size, since the array may have been longer before: after 16
  // bytes and then 4, it is 4.
  m_pByteArray->cls->putProperty(cx, m_pByteArray, esAtomLength, ESValue::number(n));
  args[0] = ESValue::object(m_pByteArray);
}

// Reads the whole block first, then scans it. The result is the offset from the start address, not
// an address, and -1 when nothing is found, the arguments are wrong or the read fails.
void CJavaScriptTargetInterfaceClass::_Find(ESContext* cx, bool Equal, I32 argc, ESValue* args) {
  if (argc != 3 || !_AllNumbers(argc, args)) {
    _Report(cx, QLatin1String(NUMERIC_ERROR));
    args[0] = ESValue::number(-1);
    return;
  }
  const U64 Addr = cx->toUint64(args[0]);
  const U64 Count = cx->toUint64(args[1]);
  // Only the low 8 bits are searched for: 0x141 looks for 0x41.
  const U8 Byte = (U8)cx->toUint64(args[2]);
  args[0] = ESValue::number(-1);
  if (Count == 0 || Count > MAX_BLOCK) {
    _Report(cx, QLatin1String(RANGE_ERROR));
    return;
  }
  std::unique_ptr<U8[]> pBuf(new (std::nothrow) U8[Count]());
  if (pBuf == nullptr) {
    _Report(cx, QStringLiteral("out of memory"));
    return;
  }
  const I64 Read = YAPI::TargetReadMemory(Addr, (U32)Count, pBuf.get(), true);
  if (Read <= 0) return;
  const U64 n = std::min<U64>((U64)Read, Count);
  for (U64 i = 0; i < n; i++) {
    // One test serves both searches: findByte stops at the first equal byte, findNotByte at the
    // first different one. For the bytes FF FF 00 and the value 0xFF, findByte gives 0 and
    // findNotByte gives 2.
    if ((pBuf[i] == Byte) == Equal) {
      args[0] = ESValue::number((double)i);
      return;
    }
  }
}

void CJavaScriptTargetInterfaceClass::_Message(ESContext* cx, I32 argc, ESValue* args) {
  if (argc != 1 || !args[0].isString()) {
    // Without any argument the first slot holds no argument: it counts as undefined.
    _Report(cx, ArgTypeError(0, argc > 0 ? args[0] : esUndefined));
    args[0] = ESValue::number(0);
    return;
  }
  ACTION_Execute(ACTION_UTIL_LOG, cx->toString(args[0]));
}

// Reads or writes a register by name; the name must be a string, and the value to set a number.
void CJavaScriptTargetInterfaceClass::_Register(ESContext* cx, bool Set, I32 argc, ESValue* args) {
  if (argc != (Set ? 2 : 1)) {
    _Report(cx, _CountError(argc));
    args[0] = esUndefined;
    return;
  }
  if (!args[0].isString()) {
    _Report(cx, ArgTypeError(0, args[0]));
    args[0] = esUndefined;
    return;
  }
  if (Set && !args[1].isNumber()) {
    _Report(cx, ArgTypeError(1, args[1]));
    args[0] = esUndefined;
    return;
  }
  const QString Name = ESValue::toQString(args[0]);
  if (!Set) {
    // The cast to U64 keeps the result non-negative: a value with its top bit set becomes a large
    // positive number.
    args[0] = ESValue::number((double)(U64)YAPI::TargetGetReg(Name, true));
    return;
  }
  const U64 Value = cx->toUint64(args[1]);
  YAPI::TargetSetReg(Name, Value, true);
  args[0] = ESValue::number((double)Value);
}
