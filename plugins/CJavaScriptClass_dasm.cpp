// The Disassembly host class: the aInst array the instruction bytes reach the script in, and
// the table of instruction patterns the script decodes itself when only overridden
// instructions are asked for.
#include <cstring>
#include <new>

#include "core/coreplugin.h"
#include "device/corehost.h"
#include "js/ESContext.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptClass.h"
#include "plugins/CJavaScriptManager.h"

// Lets a disassembly script decode instructions, either all of them or only those it has
// registered. AddOverrideInst stores pattern and mask pairs in a table; GetInstInfo and
// PrintInstAsm read the instruction bytes from the host, check them with MatchOverride when only
// overrides are wanted, and then pass them to the script object. The table is allocated without
// throwing and may be null, so the methods that use it test for that.
CJavaScriptDasmClass::CJavaScriptDasmClass(int ScriptType)
    : CJavaScriptClass(ScriptType, "Disassembly"), m_pTable(new (std::nothrow) OVERRIDE_TABLE) {
  if (m_pTable != nullptr) m_pTable->Entries.reserve(4);
}

CJavaScriptDasmClass::~CJavaScriptDasmClass() = default;

// Returns the aInst array itself, so the object installed for this class is the one that carries
// instruction bytes to the script.
ESObject* CJavaScriptDasmClass::install(ESContext* cx) {
  ESObject* pArray = cx->newObject(cx->arrayPrototype, cx->arrayClass);
  cx->globalObject->cls->putProperty(cx, cx->globalObject, ESAtom::Intern(QStringLiteral("aInst")),
                                     ESValue::object(pArray));
  return pArray;
}

// paOut must have room for MAX_PATTERN bytes. Elements past that are ignored, and each one is cut
// to its low 8 bits: 0x1FF becomes 0xFF.
U32 CJavaScriptDasmClass::_ArrayToBytes(ESContext* cx, ESObject* pArray, U8* paOut) {
  const I32 Length = cx->toInt32(pArray->cls->getProperty(cx, pArray, esAtomLength));
  const U32 n = std::min<U32>((U32)Length, MAX_PATTERN);
  for (U32 i = 0; i < n; i++)
    paOut[i] = (U8)cx->toUint32(cx->getIndex(pArray, i));
  return n;
}

// Takes the pattern array in args[0] and the mask array in args[1]. The entry joins the table only
// after all checks pass, so a refused call leaves the table as it was.
void CJavaScriptDasmClass::AddOverrideInst(CJavaScript* pScript, I32 argc, ESValue* args) {
  if (pScript == nullptr || args == nullptr || pScript->GetContext() == nullptr) {
    if (args != nullptr) args[0] = ESValue::number(-1);
    return;
  }
  ESContext* cx = pScript->GetContext();
  // Every refusal past this point gives -1; a null message means that nothing is logged.
  const auto Fail = [&](const char* sMessage) {
    if (sMessage != nullptr) CJavaScriptManager::GetInstance()->ReportError(cx, sMessage);
    args[0] = ESValue::number(-1);
  };
  if (argc != 2) return Fail("invalid number of function arguments");
  const auto IsArray = [&](const ESValue& v) {
    return v.isObject() && v.obj->cls == cx->arrayClass;
  };
  if (!IsArray(args[0])) return Fail("function argument 2 has invalid type");
  if (!IsArray(args[1])) return Fail("function argument 3 has invalid type");
  if (m_pTable == nullptr) return Fail(nullptr);
  std::unique_ptr<OVERRIDE_ENTRY> pEntry(new (std::nothrow) OVERRIDE_ENTRY());
  if (pEntry == nullptr) return Fail(nullptr);
  const U32 PatternLen = _ArrayToBytes(cx, args[0].obj, pEntry->aPattern);
  const U32 MaskLen = _ArrayToBytes(cx, args[1].obj, pEntry->aMask);
  // Refusing empty patterns also keeps Longest above 0 once the table has an entry, which
  // MatchOverride relies on.
  if (PatternLen != MaskLen || PatternLen == 0)
    return Fail("function argument 2 must have same length as function argument 3");
  pEntry->Length = PatternLen;
  m_pTable->Entries.push_back(std::move(pEntry));
  m_pTable->Longest = std::max(m_pTable->Longest, PatternLen);
  args[0] = ESValue::number(0);
}

// An entry matches only instructions of exactly its own length; the first match ends the search.
bool CJavaScriptDasmClass::MatchOverride(const QByteArray& Bytes) const {
  if (m_pTable == nullptr || m_pTable->Longest == 0 || Bytes.isEmpty()) return false;
  for (const auto& pEntry : m_pTable->Entries) {
    if (pEntry->Length != (U32)Bytes.size()) continue;
    bool Match = true;
    // Both sides are masked, so bits cleared in the mask never matter: pattern 0x12 with mask 0xF0
    // accepts 0x1F, as both give 0x10.
    for (U32 k = 0; k < pEntry->Length && Match; k++)
      Match = ((U8)Bytes[(int)k] & pEntry->aMask[k]) == (pEntry->aPattern[k] & pEntry->aMask[k]);
    if (Match) return true;
  }
  return false;
}

// All or nothing: size 0, a size above MAX_PATTERN or a failed host read gives an empty array,
// which MatchOverride refuses.
QByteArray CJavaScriptDasmClass::_ReadBytes(U64 Addr, U32 Size) {
  if (Size == 0 || Size > MAX_PATTERN) return QByteArray();
  QByteArray Bytes((int)Size, '\0');
  if (Core::HostReadMem(Addr, Size, Bytes.data()) != 0) return QByteArray();
  return Bytes;
}

int CJavaScriptDasmClass::GetInstInfo(CJavaScript* pScript, U64 Addr, U32 Size, U32 Flags,
                                      bool OverridesOnly, INST_INFO* pInfo) {
  if (pInfo == nullptr || pScript == nullptr) return -1;
  const QByteArray Bytes = _ReadBytes(Addr, Size);
  // With OverridesOnly, -1 is returned before the script runs if no entry matches.
  if (OverridesOnly && !MatchOverride(Bytes)) return -1;
  auto* pDasm = dynamic_cast<CJavaScriptDasm*>(pScript);
  return pDasm != nullptr ? pDasm->GetInstInfo(Addr, Bytes, Flags, pInfo) : -1;
}

int CJavaScriptDasmClass::PrintInstAsm(CJavaScript* pScript, U64 Addr, U32 Size, U32 Flags,
                                       bool OverridesOnly, char* sBuf, U32 BufSize) {
  if (sBuf == nullptr || pScript == nullptr) return -1;
  const QByteArray Bytes = _ReadBytes(Addr, Size);
  if (OverridesOnly && !MatchOverride(Bytes)) return -1;
  auto* pDasm = dynamic_cast<CJavaScriptDasm*>(pScript);
  if (pDasm == nullptr) return -1;
  QString Text;
  const int Result = pDasm->PrintInstAsm(Addr, Bytes, Flags, &Text);
  // The caller's buffer is written only on success; after a negative result it keeps its old
  // content.
  if (Result >= 0) CopyText(Text, sBuf, BufSize);
  return Result;
}

void CJavaScriptDasmClass::CopyText(const QString& Text, char* sBuf, U32 BufSize) {
  if (sBuf == nullptr || BufSize == 0) return;
  const QByteArray Utf8 = Text.toUtf8();
  U32 n = std::min<U32>((U32)Utf8.size(), BufSize - 1);
  // Never end inside a multi-byte sequence: step back over continuation bytes.
  if (n < (U32)Utf8.size()) {
    while (n > 0 && ((U8)Utf8[(int)n] & 0xC0) == 0x80)
      n--;
  }
  std::memcpy(sBuf, Utf8.constData(), n);
  sBuf[n] = '\0';
}
