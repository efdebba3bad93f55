// The interpreter's heap, context, symbol records, lookup and errors.
#include "script/script.h"

#include <cstdarg>
#include <cstring>
#include <initializer_list>

#include "core/print.h"
#include "script/script_priv.h"

namespace {

// Manages the memory, symbols and error state of a script interpreter inside one block supplied by
// the caller. The context sits at the start of the block; behind it a low region grows upward and
// a high region grows downward until they meet. Creation sets the bounds and text position, then
// enters the predefined symbols, and constants can follow. Symbols hang in a local and a global
// list, searched in that order. Failures pass through _SetScriptError, which records message and
// column, calls the error hook and returns false.
const U64 ALIGN = 8;

// Predefined symbols, in list order: name, kind, value.
// clang-format off
#define SCRIPT_PREDEFINED_TABLE(X)           \
  X("volatile",     SK_QUALIFIER, 1)         \
  X("static",       SK_QUALIFIER, 5)         \
  X("const",        SK_QUALIFIER, 2)         \
  X("signed",       SK_QUALIFIER, 3)         \
  X("unsigned",     SK_QUALIFIER, 4)         \
  X("__api__",      SK_ATTRIBUTE, 0)         \
  X("char",         SK_BASE_TYPE, 1)         \
  X("int",          SK_BASE_TYPE, 4)         \
  X("__int64",      SK_BASE_TYPE, 8)         \
  X("__int32",      SK_BASE_TYPE, 4)         \
  X("__int16",      SK_BASE_TYPE, 2)         \
  X("__int8",       SK_BASE_TYPE, 1)         \
  X("I64",          SK_BASE_TYPE, 8)         \
  X("I32",          SK_BASE_TYPE, 4)         \
  X("I16",          SK_BASE_TYPE, 2)         \
  X("I8",           SK_BASE_TYPE, 1)         \
  X("U64",          SK_BASE_TYPE, 8)         \
  X("U32",          SK_BASE_TYPE, 4)         \
  X("U16",          SK_BASE_TYPE, 2)         \
  X("U8",           SK_BASE_TYPE, 1)         \
  X("void",         SK_BASE_TYPE, 0)         \
  X("__const_char", SK_BASE_TYPE, 1)
// clang-format on

struct PREDEFINED {
  // Points to a literal, so these symbols need no copy of their name in the heap.
  const char* sName;
  U8 Kind;
  // For a base type this is its size in bytes, 0 for void. Signedness is not part of it: I32 and
  // U32 both have 4.
  U64 Value;
};

#define SCRIPT_PREDEFINED_ENTRY(Name, Kind, Value) {Name, Kind, Value},
const PREDEFINED _aPredefined[] = {SCRIPT_PREDEFINED_TABLE(SCRIPT_PREDEFINED_ENTRY)};
#undef SCRIPT_PREDEFINED_ENTRY

#define SCRIPT_ERROR_TEXT(Id, Text) Text,
// Built from the same table as the error ids, so an id indexes its own text.
const char* const _asErrorText[] = {SCRIPT_ERROR_TABLE(SCRIPT_ERROR_TEXT)};
#undef SCRIPT_ERROR_TEXT
static_assert(sizeof(_asErrorText) / sizeof(_asErrorText[0]) == SE_NUM_ERRORS, "error texts");

// Not owned; it must be changed before the block holding that context is released.
SCRIPT_CONTEXT* _pCurrent = nullptr;

U64 _RoundUp(U64 n) {
  // Works because ALIGN is a power of two: 13 becomes 16, and 16 stays 16.
  return (n + ALIGN - 1) & ~(ALIGN - 1);
}

// Free bytes between the two regions.
U64 _Gap(const SCRIPT_CONTEXT* pCtx) {
  // Relies on pLow never passing pHigh, which both allocators keep by testing the size first; a
  // negative difference would turn into a huge unsigned number.
  return (U64)(pCtx->pHigh - pCtx->pLow);
}

bool _NeedsFormat(const char* s) {
  return strchr(s, '%') != nullptr;
}

bool _AddPredefined(SCRIPT_CONTEXT* pCtx) {
  for (const PREDEFINED& d : _aPredefined) {
    SCRIPT_SYMBOL* pSym = _NewSymbol(pCtx, false, d.Kind);
    if (pSym == nullptr) return false;
    _SetName(pSym, d.sName, (U32)strlen(d.sName));
    pSym->Value = d.Value;
    _AppendGlobal(pCtx, pSym);
  }
  // Looked up after the loop, when both records are in the list. The link then makes __const_char
  // a one-byte type that carries the const qualifier.
  pCtx->pConstQualifier = SCRIPT_FindSymbol(pCtx, "const", 5);
  pCtx->pConstChar = SCRIPT_FindSymbol(pCtx, "__const_char", 12);
  return _LinkQualifier(pCtx, false, pCtx->pConstChar, pCtx->pConstQualifier);
}

} // namespace

void* _AllocLow(SCRIPT_CONTEXT* pCtx, U64 Size) {
  Size = _RoundUp(Size);
  // The test follows the rounding, so the bytes really taken are compared. On failure nothing
  // moves, and reporting the error is left to the caller.
  if (Size > _Gap(pCtx)) return nullptr;
  U8* p = pCtx->pLow;
  pCtx->pLow += Size;
  return p;
}

void* _AllocHigh(SCRIPT_CONTEXT* pCtx, U64 Size) {
  Size = _RoundUp(Size);
  if (Size > _Gap(pCtx)) return nullptr;
  // The new block starts at the lowered mark, so later blocks lie below earlier ones.
  pCtx->pHigh -= Size;
  return pCtx->pHigh;
}

SCRIPT_SYMBOL* _NewSymbol(SCRIPT_CONTEXT* pCtx, bool bHigh, U8 Kind) {
  void* p =
      bHigh ? _AllocHigh(pCtx, sizeof(SCRIPT_SYMBOL)) : _AllocLow(pCtx, sizeof(SCRIPT_SYMBOL));
  if (p == nullptr) {
    _SetScriptError(pCtx, SE_OUT_OF_MEMORY);
    return nullptr;
  }
  memset(p, 0, sizeof(SCRIPT_SYMBOL)); // the high region holds what earlier calls left
  SCRIPT_SYMBOL* pSym = (SCRIPT_SYMBOL*)p;
  pSym->Kind = Kind;
  // Gives an unnamed symbol a readable empty name, so name comparisons and output never meet a
  // null pointer.
  pSym->sName = "";
  return pSym;
}

// Copies Len bytes and adds the zero itself, so the source may be a piece of script text without a
// terminator.
char* _CopyName(SCRIPT_CONTEXT* pCtx, bool bHigh, const char* s, U32 Len) {
  char* p = (char*)(bHigh ? _AllocHigh(pCtx, (U64)Len + 1) : _AllocLow(pCtx, (U64)Len + 1));
  if (p == nullptr) {
    _SetScriptError(pCtx, SE_OUT_OF_MEMORY);
    return nullptr;
  }
  memcpy(p, s, Len);
  p[Len] = 0;
  return p;
}

void _SetName(SCRIPT_SYMBOL* pSym, const char* sName, U32 Len) {
  // Stores the pointer without copying; the characters must live as long as the symbol.
  pSym->sName = sName;
  pSym->NameLen = Len;
}

// Appending keeps declaration order, and a duplicate name is not refused: the lookup finds the
// earlier one. The symbol's pNext must be null, as _NewSymbol leaves it.
void _AppendGlobal(SCRIPT_CONTEXT* pCtx, SCRIPT_SYMBOL* pSym) {
  if (pCtx->pGlobalLast != nullptr)
    pCtx->pGlobalLast->pNext = pSym;
  else
    pCtx->pGlobalFirst = pSym;
  pCtx->pGlobalLast = pSym;
}

void _AppendLocal(SCRIPT_CONTEXT* pCtx, SCRIPT_SYMBOL* pSym) {
  if (pCtx->pLocalLast != nullptr)
    pCtx->pLocalLast->pNext = pSym;
  else
    pCtx->pLocalFirst = pSym;
  pCtx->pLocalLast = pSym;
}

bool _LinkQualifier(SCRIPT_CONTEXT* pCtx, bool bHigh, SCRIPT_SYMBOL* pTo,
                    SCRIPT_SYMBOL* pQualifier) {
  U64 Size = sizeof(SCRIPT_QUALIFIER_LINK);
  auto* pLink = (SCRIPT_QUALIFIER_LINK*)(bHigh ? _AllocHigh(pCtx, Size) : _AllocLow(pCtx, Size));
  if (pLink == nullptr) return _SetScriptError(pCtx, SE_OUT_OF_MEMORY_LINK);
  pLink->pSymbol = pQualifier;
  // New links go to the front, so the latest qualifier is met first. The separate link record lets
  // many types share one qualifier symbol.
  pLink->pNext = pTo->pQualifiers;
  pTo->pQualifiers = pLink;
  return true;
}

const char* _ErrorText(SCRIPT_ERROR Error) {
  return _asErrorText[Error];
}

bool _SetScriptError(SCRIPT_CONTEXT* pCtx, I32 Error, ...) {
  const char* sText = _asErrorText[Error];
  // A text without a percent sign is used directly; one with it is formatted into the context,
  // where the next formatted error overwrites it.
  if (_NeedsFormat(sText)) {
    PRINT_SINK Sink = {0, (I32)sizeof(pCtx->acMsg), pCtx->acMsg, nullptr, nullptr};
    va_list Args;
    va_start(Args, Error);
    PRINT_FormatV(&Sink, sText, Args);
    va_end(Args);
    pCtx->sErrorMsg = pCtx->acMsg;
  } else {
    pCtx->sErrorMsg = sText;
  }
  pCtx->bError = true;
  // Columns count from 1: a cursor four characters past the line start gives column 5.
  pCtx->ErrorColumn = (I32)(pCtx->pCursor - pCtx->pLineStart) + 1;
  // Called last, so the hook sees the message, flag and column already set.
  if (pCtx->pfOnError != nullptr) pCtx->pfOnError(pCtx, pCtx->pHookData);
  return false;
}

bool _SetNameError(SCRIPT_CONTEXT* pCtx, SCRIPT_ERROR Error, const char* p, U32 Len) {
  char acName[256];
  // The name is cut to 255 bytes to leave room for the zero. The local copy may vanish on return
  // because the message has been formatted by then.
  U32 n = Len < sizeof(acName) - 1 ? Len : (U32)sizeof(acName) - 1;
  memcpy(acName, p, n);
  acName[n] = 0;
  return _SetScriptError(pCtx, Error, acName);
}

// Cursor, line start and line number are saved and restored together; a cursor paired with another
// line's start would give a wrong error column.
SCRIPT_POS _GetPos(const SCRIPT_CONTEXT* pCtx) {
  return SCRIPT_POS{pCtx->pCursor, pCtx->pLineStart, pCtx->Line};
}

void _SetPos(SCRIPT_CONTEXT* pCtx, const SCRIPT_POS& Pos) {
  pCtx->pCursor = Pos.pCursor;
  pCtx->pLineStart = Pos.pLineStart;
  pCtx->Line = Pos.Line;
}

SCRIPT_NEST::SCRIPT_NEST(SCRIPT_CONTEXT* pContext) : pCtx(pContext), Ok(true) {
  // The depth is raised even when the level is refused. Exactly SCRIPT_MAX_DEPTH levels pass; the
  // next one sets the error and leaves Ok false for the caller to test.
  if (++pCtx->Depth > SCRIPT_MAX_DEPTH) Ok = _SetScriptError(pCtx, SE_NESTING);
}

// Follows pType through pointers, arrays, return types and variables, so a variable of type array
// of int yields int. A null link or another kind of record yields null.
SCRIPT_SYMBOL* _BaseTypeOf(SCRIPT_SYMBOL* pType) {
  // Type chains are built by the declarations and are at most four records long.
  while (pType != nullptr && pType->Kind != SK_BASE_TYPE) {
    switch (pType->Kind) {
    case SK_POINTER:
    case SK_ARRAY:
    case SK_RETURN_TYPE:
    case SK_VARIABLE:
      pType = pType->pType;
      break;
    default:
      return nullptr;
    }
  }
  return pType;
}

bool _HasAttribute(const SCRIPT_SYMBOL* pSym, U64 Id) {
  for (const SCRIPT_QUALIFIER_LINK* p = pSym->pQualifiers; p != nullptr; p = p->pNext) {
    // The kind is tested as well because attributes share this list with qualifiers, whose values
    // are numbered separately.
    if (p->pSymbol->Kind == SK_ATTRIBUTE && p->pSymbol->Value == Id) return true;
  }
  return false;
}

namespace {

// SCRIPT_Create and SCRIPT_CreateOnZeroed: Clear tells whether the block is cleared first.
SCRIPT_CONTEXT* _Create(void* pHeap, U32 HeapSize, const char* sText, SCRIPT_ERROR_HOOK* pfOnError,
                        void* pHookData, bool Clear) {
  if (pHeap == nullptr || sText == nullptr) return nullptr;
  U8* pStart = (U8*)pHeap;
  U8* pEnd = pStart + HeapSize;
  U8* pAligned = (U8*)_RoundUp((uintptr_t)pStart);
  U8* pAlignedEnd = (U8*)((uintptr_t)pEnd & ~(uintptr_t)(ALIGN - 1));
  // The order test comes first: in a tiny unaligned block the rounded end can lie below the
  // rounded start, and the unsigned difference would look large enough.
  if (pAlignedEnd < pAligned || (U64)(pAlignedEnd - pAligned) < sizeof(SCRIPT_CONTEXT) + 4096)
    return nullptr;
  // Without clearing, the caller must supply zeroed memory, since list heads, the error flag and
  // the depth are not set below.
  if (Clear) memset(pStart, 0, HeapSize);
  SCRIPT_CONTEXT* pCtx = (SCRIPT_CONTEXT*)pAligned;
  pCtx->pHeapStart = pStart;
  pCtx->pHeapEnd = pEnd;
  pCtx->pLow = pAligned + _RoundUp(sizeof(SCRIPT_CONTEXT));
  pCtx->pHigh = pAlignedEnd;
  // The text is not copied, so it must stay valid while the context reads it.
  pCtx->pText = sText;
  pCtx->pCursor = sText;
  pCtx->pLineStart = sText;
  pCtx->Line = 1;
  pCtx->sErrorMsg = "";
  pCtx->pfOnError = pfOnError;
  pCtx->pHookData = pHookData;
  // Comes after the error hook and position are set, because running out of memory here already
  // reports through them.
  if (!_AddPredefined(pCtx)) return nullptr;
  return pCtx;
}

} // namespace

SCRIPT_CONTEXT* SCRIPT_Create(void* pHeap, U32 HeapSize, const char* sText,
                              SCRIPT_ERROR_HOOK* pfOnError, void* pHookData) {
  return _Create(pHeap, HeapSize, sText, pfOnError, pHookData, true);
}

SCRIPT_CONTEXT* SCRIPT_CreateOnZeroed(void* pHeap, U32 HeapSize, const char* sText,
                                      SCRIPT_ERROR_HOOK* pfOnError, void* pHookData) {
  return _Create(pHeap, HeapSize, sText, pfOnError, pHookData, false);
}

I32 SCRIPT_AddConstant(SCRIPT_CONTEXT* pCtx, const char* sName, U64 Value) {
  if (pCtx == nullptr || sName == nullptr) return -1;
  U32 Len = (U32)strlen(sName);
  // Checks room for symbol and name together, so neither allocation below can fail halfway. A lack
  // of space returns -1 without setting the script error. A three-letter name takes 4 bytes with
  // its zero, rounded to 8.
  if (_Gap(pCtx) < sizeof(SCRIPT_SYMBOL) + _RoundUp((U64)Len + 1)) return -1;
  SCRIPT_SYMBOL* pSym = _NewSymbol(pCtx, false, SK_CONSTANT);
  _SetName(pSym, _CopyName(pCtx, false, sName, Len), Len);
  pSym->Value = Value;
  _AppendGlobal(pCtx, pSym);
  return 0;
}

SCRIPT_SYMBOL* SCRIPT_FindSymbol(SCRIPT_CONTEXT* pCtx, const char* sName, U32 Len) {
  if (pCtx == nullptr || sName == nullptr) return nullptr;
  // Locals come first, so a local hides a global of the same name.
  for (SCRIPT_SYMBOL* pList : {pCtx->pLocalFirst, pCtx->pGlobalFirst}) {
    for (SCRIPT_SYMBOL* p = pList; p != nullptr; p = p->pNext) {
      if (p->NameLen == Len && memcmp(p->sName, sName, Len) == 0) return p;
    }
  }
  return nullptr;
}

void SCRIPT_SetCurrent(SCRIPT_CONTEXT* pCtx) {
  _pCurrent = pCtx;
}

SCRIPT_CONTEXT* SCRIPT_GetCurrent() {
  return _pCurrent;
}

const char* SCRIPT_GetText(const SCRIPT_CONTEXT* pCtx, I64 Addr) {
  if (pCtx == nullptr) return nullptr;
  uintptr_t a = (uintptr_t)Addr;
  uintptr_t Start = (uintptr_t)pCtx->pHeapStart;
  uintptr_t End = (uintptr_t)pCtx->pHeapEnd;
  // The end is exclusive. A plain number such as 5 passed where a text is expected normally lies
  // outside the heap and gives null.
  if (a < Start || a >= End) return nullptr;
  const char* p = (const char*)a;
  // The search for the zero stops at the heap's end, so an unterminated text is refused rather
  // than read beyond the block.
  if (memchr(p, 0, End - a) == nullptr) return nullptr;
  return p;
}
