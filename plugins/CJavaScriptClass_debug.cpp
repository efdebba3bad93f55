// The Debug host object: C expressions as script values, the function and the symbol at an
// address, and the instruction overrides of disassembly scripts.
#include <QMutexLocker>

#include "core/coreif.h"
#include "core/log.h"
#include "core/srcloc.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/CDeviceDataManager.h"
#include "elf/elfp.h"
#include "elf/elfp_handle.h"
#include "js/ESContext.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptClass.h"
#include "plugins/CJavaScriptManager.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"
#include "values/CSymbol.h"

namespace {

enum : U32 { BT_CHAR = 1 };     // base-type code of char
enum : U32 { KIND_LABEL = 10 }; // DWARF tag of a label
// ELF stores a symbol's type in four bits, 0 to 15, so 16 can never equal a real type; _GetSymbol
// passes it for the pass that takes any symbol.
enum : int { STT_FUNC_TYPE = 2, ANY_SYM_TYPE = 16 };

void _Report(ESContext* cx, const QString& Message) {
  CJavaScriptManager::GetInstance()->ReportError(cx, Message);
}

// Puts the value under the symbol's name (objects) or index (arrays) of the parent.
void _Attach(ESContext* cx, const ESValue& Parent, const CSymbol& Sym, U32 Index,
             const ESValue& Value) {
  // The root of an evaluation has undefined as its parent, so there is nothing to attach it to and
  // the value goes back through the return value alone.
  ESObject* pParent = ESValue::getObject(Parent);
  if (pParent == nullptr) return;
  // The prototype tells apart the two containers BuildJavaScriptObjectRec creates. A parent with
  // another prototype is left untouched.
  if (pParent->prototype == cx->objectPrototype)
    pParent->cls->putProperty(cx, pParent, ESAtom::Intern(Sym.GetName()), Value);
  else if (pParent->prototype == cx->arrayPrototype)
    cx->putIndex(pParent, Index, Value);
}

// Rounds an address down to the instruction alignment: with an alignment of 4, 0x1006 gives 0x1006
// - 2 = 0x1004. The value ~0 is kept as it is, because rounding would turn this "no address" mark
// into an ordinary address.
U64 _AlignDown(U64 Addr) {
  const U32 Align = Core::InstAlignment.load();
  if (Addr == ~0ULL || Align <= 1) return Addr;
  return Addr - Addr % Align;
}

} // namespace

// Creates the object, hangs it on the global object as "Debug" and defines its functions. A new
// function needs a row here and a case in call(), which picks the handler by the function's
// nativeId.
ESObject* CJavaScriptDebugClass::install(ESContext* cx) {
  ESObject* pObj = cx->newObject(cx->objectPrototype, cx->objectClass);
  cx->globalObject->cls->putProperty(cx, cx->globalObject, ESAtom::Intern(QStringLiteral("Debug")),
                                     ESValue::object(pObj));
  static const FUNC_ROW aRows[] = {
      {FN_EVALUATE, "evaluate", 1},
      {FN_GET_FUNCTION, "getfunction", 1},
      {FN_GET_SYMBOL, "getSymbol", 1},
      {FN_ENABLE_OVERRIDE_INST, "enableOverrideInst", 1},
  };
  _DefineFuncs(cx, pObj, aRows, std::size(aRows));
  return pObj;
}

void CJavaScriptDebugClass::call(ESContext* cx, ESObject* fn, ESObject*, I32 argc, ESValue* args) {
  const I32 Id = fn != nullptr ? fn->nativeId : -1;
  if (cx == nullptr || args == nullptr) return;
  // Checked ahead of the thread test, so a script of another type gets the error line on whichever
  // thread it runs.
  if (Id == FN_ENABLE_OVERRIDE_INST && m_ScriptType != JS_TYPE_DASM) {
    _Report(cx, QStringLiteral("Illegal function invoked: ") + _FullName(cx, fn));
    return;
  }
  // The program's symbols and the target belong to the GUI thread.
  if (!JS_OnGuiThread() && Id != FN_ENABLE_OVERRIDE_INST) {
    // Off the GUI thread the script receives undefined and no error is reported.
    // enableOverrideInst is exempt from this and goes on to the switch.
    args[0] = esUndefined;
    return;
  }
  switch (Id) {
  case FN_EVALUATE:
    _Evaluate(cx, argc, args);
    break;
  case FN_GET_FUNCTION:
    _GetFunction(cx, argc, args);
    break;
  case FN_GET_SYMBOL:
    _GetSymbol(cx, argc, args);
    break;
  case FN_ENABLE_OVERRIDE_INST:
    // The manager looks up the script that owns the context and passes the arguments to its
    // AddOverrideInst.
    CJavaScriptManager::GetInstance()->EnableOverrideInst(cx, argc, args);
    break;
  default:
    _Report(cx, QStringLiteral("Function not implemented ") + _FullName(cx, fn));
    args[0] = esUndefined;
    break;
  }
}

// Evaluates the text of the argument as a C expression and converts the resulting symbol into a
// script value. args[0] is both the input and the place of the result, so the text is taken out
// before the slot is overwritten.
void CJavaScriptDebugClass::_Evaluate(ESContext* cx, I32 argc, ESValue* args) {
  if (argc != 1) {
    _Report(cx, QStringLiteral("invalid number of function argument(s)"));
    args[0] = esUndefined;
    return;
  }
  const QString Text = cx->toString(args[0]);
  CSymbol Sym = CExpression::EvaluateText(Text, CSrcLoc(0, 0, 0, 0));
  const ESValue Value = BuildJavaScriptObjectRec(cx, esUndefined, Sym, 0, 0);
  // Undefined is a normal outcome for a symbol that has no script form, so it goes to the log file
  // and raises no script error.
  if (Value.kind() == ES_UNDEFINED)
    LOG_FileOnly(QStringLiteral("could not evaluate expression: ") + StrConv::AddQuotes(Text));
  args[0] = Value;
}

void CJavaScriptDebugClass::_GetFunction(ESContext* cx, I32 argc, ESValue* args) {
  if (argc != 1 || !args[0].isNumber()) {
    _Report(cx, ArgTypeError(0, args[0]));
    args[0] = ESValue::fromText(QStringLiteral("?"));
    return;
  }
  // Handle 0 means that no function was found; the script then gets an empty string, whereas a
  // wrong argument gives "?".
  const ELF_SYM_HANDLE hFunc = ELF_GetFuncAtAddr(cx->toUint64(args[0]), false);
  args[0] = cx->newString(hFunc != 0 ? ELF_GetSymName(hFunc) : QString());
}

// Finds the name of the symbol at an address. The result tells the outcomes apart: -1 for a wrong
// argument count, "?" for an argument that is not a number, an empty string when no usable symbol
// is there.
void CJavaScriptDebugClass::_GetSymbol(ESContext* cx, I32 argc, ESValue* args) {
  if (argc != 1) {
    _Report(cx, QStringLiteral("invalid number of function arguments"));
    args[0] = ESValue::number(-1);
    return;
  }
  if (!args[0].isNumber()) {
    _Report(cx, ArgTypeError(0, args[0]));
    args[0] = ESValue::fromText(QStringLiteral("?"));
    return;
  }
  const U64 A = cx->toUint64(args[0]);
  QString Name;
  {
    // Held over the whole search, including the copy of the found name into a QString.
    QMutexLocker Lock(&ELF_Mutex());
    const bool Reloc = ELFP_GetNumSymRelocs() != 0;
    const auto Relocated = [&](U64 Value) {
      return Reloc && Value != ~0ULL ? ELFP_RelocateAddr(Value, 1, 0) : Value;
    };
    // The exact lookup works on link-time addresses, so the aligned address is first taken back
    // through the relocation, if the program has one.
    U64 Link = _AlignDown(A);
    if (Reloc) Link = ELFP_UnrelocateAddr(Link, 0);
    const ELF_FILE* pFile = ELFP_GetProgramFile();
    ELF_SYM_HANDLE hFound = 0;
    const I64 Exact = ELFP_FindElfSymByAddr(pFile, Link, true);
    if (Exact >= 0) {
      const ELF_SYM_HANDLE h = ELFP_GetElfSymHandle(pFile, (U32)Exact);
      // Both sides are aligned before they are compared. With an alignment of 2 and no relocation,
      // a symbol value of 0x1001 matches a query for 0x1000.
      if (h != 0 && _AlignDown(Relocated(ELFP_GetElfSymValue(h))) == _AlignDown(A)) hFound = h;
    }
    // The preferred function symbol at the address, then any symbol there.
    for (const int Type : {STT_FUNC_TYPE, ANY_SYM_TYPE}) {
      if (hFound != 0) break;
      const I64 Best = ELFP_GetBestElfSymAtAddr(A, true, Type);
      if (Best < 0) continue;
      const ELF_SYM_HANDLE h = ELFP_GetElfSymHandle(pFile, (U32)Best);
      // This fallback is stricter than the lookup above: the relocated symbol value must equal the
      // address as given, without rounding.
      if (h != 0 && Relocated(ELFP_GetElfSymValue(h)) == A) hFound = h;
    }
    if (hFound != 0) {
      const char* sName = ELFP_GetSymDemangledName(hFound);
      if (sName != nullptr) Name = QString::fromUtf8(sName);
    }
  }
  // Names with these first characters, such as the ARM mapping symbols $t and $d, are given to the
  // script as no name.
  if (Name.startsWith(QLatin1Char('.')) || Name.startsWith(QLatin1Char('$')) ||
      Name.startsWith(QLatin1Char('?'))) {
    Name.clear();
  }
  args[0] = cx->newString(Name);
}

// Converts a symbol and its children depth first. Arrays and structured types become script
// objects that carry their address as the object's value; enums, pointers and base types go
// through BuildJavaScriptScalar. The new value is attached to the parent before its own children
// are built.
ESValue CJavaScriptDebugClass::BuildJavaScriptObjectRec(ESContext* cx, const ESValue& Parent,
                                                        CSymbol& Sym, U32 Index, int Depth) {
  ESValue Value = esUndefined;
  U32 n = 0;
  const U64 Address = Sym.GetAddress();
  switch (Sym.Kind) {
  case TYPE_KIND_ARRAY:
    // The preference caps arrays but not structures: 1000 slots under a limit of 256 give 256
    // elements and a length of 256.
    n = std::min<U32>(Sym.GetNumChildSlots(false), (U32)SYSVAR_GetInt(PREF_MAX_SYMBOL_MEMBERS));
    Value = ESValue::object(cx->newObjectWithValue(cx->arrayPrototype, cx->arrayClass,
                                                   ESValue::number((double)Address)));
    break;
  case TYPE_KIND_CLASS:
  case TYPE_KIND_STRUCT:
  case TYPE_KIND_UNION:
    n = Sym.GetNumChildSlots(false);
    Value = ESValue::object(cx->newObjectWithValue(cx->objectPrototype, cx->objectClass,
                                                   ESValue::number((double)Address)));
    break;
  case TYPE_KIND_ENUM:
  case TYPE_KIND_POINTER:
  case TYPE_KIND_BASE:
    Value = BuildJavaScriptScalar(cx, Sym, Depth == 0);
    _Attach(cx, Parent, Sym, Index, Value);
    return Value;
  default:
    // Functions and labels yield their address. This branch returns without attaching, so such a
    // child does not appear in its parent.
    if ((Sym.hSym != 0 && ELF_IsFunc(Sym.hSym)) || Sym.Kind == KIND_LABEL)
      return ESValue::number((double)Address);
    return esUndefined;
  }
  _Attach(cx, Parent, Sym, Index, Value);
  if (n == 0) return Value;
  // Stops runaway nesting. The object built so far is returned with its address but without
  // children or a length.
  if (Depth >= MAX_DEPTH) {
    LOG_Error(QStringLiteral("in function BuildJavaScriptObjectRec: recursion limit reached"));
    return Value;
  }
  for (U32 i = 0; i < n; i++)
    BuildJavaScriptObjectRec(cx, Value, Sym.GetChild((int)i, false), i, Depth + 1);
  // The length is the number of slots visited, so it also counts children that had no script form
  // and were not attached.
  Value.obj->cls->putProperty(cx, Value.obj, esAtomLength, ESValue::number(n));
  return Value;
}

// Reads the symbol's data and converts it by kind and base type. TopLevel is true when the symbol
// is itself the result of the expression and not a member or an element.
ESValue CJavaScriptDebugClass::BuildJavaScriptScalar(ESContext* cx, CSymbol& Sym, bool TopLevel) {
  if (Sym.hSym != 0 && ELF_IsFunc(Sym.hSym)) return ESValue::number((double)Sym.GetAddress());
  // The data has to be fetched before the GetValue calls below decode it.
  Sym.SetData(Sym.ReadData());
  bool Ok = false;
  ESValue Result = ESValue::number(0);
  switch (Sym.Kind) {
  case TYPE_KIND_ARRAY:
  case TYPE_KIND_POINTER:
  case TYPE_KIND_REFERENCE:
    // Exactly one "*" on char is shown as text. Inside a structure or array it gives an empty
    // string with no read of the text, so a large object does not cost one target read for each of
    // its strings.
    if (Sym.Type.Declarators == QStringList{QStringLiteral("*")} && Sym.Type.BaseType == BT_CHAR) {
      if (!TopLevel) return cx->newString(QString());
      const U64 Ptr = Sym.GetValueU64(&Ok, false);
      QByteArray Text;
      if (!Ok || CDeviceDataManager::GetInstance()->ReadTargetString(Ptr, Text) != 0)
        return cx->newString(QString());
      // Keeps what precedes the first NUL; bytes without one are used whole. Latin-1 maps each
      // byte to one character, so no byte value can fail to convert.
      const int End = Text.indexOf('\0');
      return cx->newString(QString::fromLatin1(End >= 0 ? Text.left(End) : Text));
    }
    Result = ESValue::number((double)Sym.GetValueU64(&Ok, true));
    break;
  case TYPE_KIND_ENUM: {
    const U64 V = Sym.GetValueU64(&Ok, false);
    const QString Name = Sym.GetEnumName((I64)V);
    // An enum value that has a name becomes that name; a value without one stays a number.
    if (!Name.isEmpty()) return cx->newString(Name);
    Result = ESValue::number((double)V);
    break;
  }
  case TYPE_KIND_BASE:
    // The casts cut the value to the width of its type and settle its sign: a byte 0xFF is -1
    // under code 1 and 255 under code 2, and 0xFFFFFFFF is -1 under codes 5 and 7 but 4294967295
    // under 6 and 8.
    switch (Sym.Type.BaseType) {
    case 0:
      return esUndefined;
    case 1:
      Result = ESValue::number((double)(I8)Sym.GetValueI64(&Ok));
      break;
    case 2:
      Result = ESValue::number((double)(U8)Sym.GetValueU64(&Ok, true));
      break;
    case 3:
      Result = ESValue::number((double)(I16)Sym.GetValueI64(&Ok));
      break;
    case 4:
      Result = ESValue::number((double)(U16)Sym.GetValueU64(&Ok, true));
      break;
    case 5:
    case 7:
      Result = ESValue::number((double)(I32)Sym.GetValueI64(&Ok));
      break;
    case 6:
    case 8:
      Result = ESValue::number((double)(U32)Sym.GetValueU64(&Ok, true));
      break;
    case 9:
      Result = ESValue::number((double)Sym.GetValueI64(&Ok));
      break;
    case 10:
      Result = ESValue::number((double)Sym.GetValueU64(&Ok, true));
      break;
    case 11:
      Result = ESValue::number((double)(float)Sym.GetValueDouble(&Ok));
      break;
    case 12:
      Result = ESValue::number(Sym.GetValueDouble(&Ok));
      break;
    case 14:
      Result = ESValue::boolean(Sym.GetValueU64(&Ok, true) != 0);
      break;
    default:
      return ESValue::number(0);
    }
    break;
  default:
    return ESValue::number(0);
  }
  // A value that could not be decoded becomes the number 0, for the boolean type as well.
  return Ok ? Result : ESValue::number(0);
}
