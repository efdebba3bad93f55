// The three kinds of plug-in script: RTOS awareness, disassembly support and smart view.
#include <cstring>

#include "core/coreplugin.h"
#include "core/log.h"
#include "core/qutil.h"
#include "core/strconv.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptClass.h"
#include "plugins/CJavaScriptManager.h"

namespace {

// The value of a named property of an object through its class.
ESValue _Property(ESContext* cx, ESObject* pObj, const char* sName) {
  // The lookup can throw, so GetInstInfo calls it inside its try block.
  return pObj->cls->getProperty(cx, pObj, ESAtom::Intern(QLatin1String(sName)));
}

// UpdateName of the RTOS and smart-view kinds: the result of the naming function, else the
// file path with a report.
void _NameFrom(CJavaScript* pScript, int Id, QString* pName) {
  QVariant Result;
  if (pScript->CallFunction(Id, {}, &Result) < 0) {
    *pName = pScript->GetFilePath();
    CJavaScriptManager::GetInstance()->ReportErrorForPath(
        pScript->GetFilePath(),
        QStringLiteral("failed to execute function ") + CJavaScript::GetFuncName(Id));
    return;
  }
  *pName = Result.toString();
}

} // namespace

//
// RTOS awareness
//

bool CJavaScriptRTOS::IsValid() const {
  // Depends on the kind alone and does not tell whether the file was loaded.
  return m_Type == JS_TYPE_RTOS;
}

// Allows one RTOS script at a time. While another is in the map the load is refused with 0, where
// 1 would mean success.
int CJavaScriptRTOS::LoadFile() {
  if (!CJavaScriptManager::GetInstance()->GetScripts(JS_TYPE_RTOS).isEmpty()) return 0;
  return CJavaScript::LoadFile();
}

void CJavaScriptRTOS::UpdateName() {
  _NameFrom(this, PLUGIN_FUNC_RTOS_GETOSNAME, &m_Name);
}

// The two numbers are exclusive bounds: the ids of this kind lie strictly between them, here 1 to
// 8.
void CJavaScriptRTOS::GetFunctionIdRange(int* pLow, int* pHigh) const {
  *pLow = 0;
  *pHigh = 9;
}

int CJavaScriptRTOS::GetInitFunctionId() const {
  return PLUGIN_FUNC_RTOS_INIT;
}

// Arguments reach the script as source text, so the row is written out as a decimal literal.
int CJavaScriptRTOS::SetActiveTask(int Row) {
  return CallFunction(PLUGIN_FUNC_RTOS_SETACTIVETASK, {QString::number(Row)});
}

int CJavaScriptRTOS::Update() {
  return CallFunction(PLUGIN_FUNC_RTOS_UPDATE, {});
}

int CJavaScriptRTOS::GetContextSwitchAddrs(QList<U64>* pAddrs) {
  // Cleared first, so a failed call leaves an empty list and not the addresses of an earlier one.
  pAddrs->clear();
  QVariant Result;
  if (CallFunction(PLUGIN_FUNC_RTOS_GETCONTEXTSWITCHADDRS, {}, &Result) < 0) return -1;
  *pAddrs = Util::VariantsToU64List(Result.toList());
  return 0;
}

// Uses EvalFunction rather than CallFunction because it needs the raw script value to convert. The
// lock spans both the evaluation and the conversion, since the value belongs to the script's
// context.
int CJavaScriptRTOS::GetRegs(U32 Handle, QList<U32>* pRegs) {
  pRegs->clear();
  QMutexLocker Lock(&JS_EngineMutex());
  ESCompletion C{};
  if (EvalFunction(PLUGIN_FUNC_RTOS_GETREGS, {QString::number(Handle)}, &C) < 0) return -1;
  // A completion other than NORMAL, such as an uncaught exception, carries no usable register
  // list.
  if (C.kind != ESCompletion::NORMAL || m_pContext == nullptr) return -1;
  if (!C.value.isObject()) {
    CJavaScriptManager::GetInstance()->ReportError(
        m_pContext, QStringLiteral("function return value must be a register list"));
    return -1;
  }
  // The engine's exceptions end here, because callers such as _SetActiveTask expect a return code
  // and do not catch.
  try {
    *pRegs = JS_ToU32List(m_pContext, C.value);
  } catch (const ESException&) {
    // An object that is not an array.
    ReportError(QString::fromLatin1(ES_MessageText(ES_MSG_ARRAY_EXPECTED)));
    return -1;
  } catch (const ESFatalError& e) {
    ReportError(e.message());
    return -1;
  }
  return 0;
}

//
// Disassembly support
//

bool CJavaScriptDasm::IsValid() const {
  return m_Type == JS_TYPE_DASM;
}

// As with the RTOS kind, a second disassembly script is refused with 0 while one is loaded.
int CJavaScriptDasm::LoadFile() {
  if (!CJavaScriptManager::GetInstance()->GetScripts(JS_TYPE_DASM).isEmpty()) return 0;
  return CJavaScript::LoadFile();
}

void CJavaScriptDasm::GetFunctionIdRange(int* pLow, int* pHigh) const {
  *pLow = 10;
  *pHigh = 14;
}

int CJavaScriptDasm::GetInitFunctionId() const {
  return PLUGIN_FUNC_DASM_INIT;
}

// Stores the instruction bytes in the script-side array of the disassembly class, then evaluates a
// call whose arguments are the address, the name aInst and the flags. The result is left in *pOut
// for the caller to convert.
int CJavaScriptDasm::_CallWithBytes(int Id, U64 Addr, const QByteArray& Bytes, U32 Flags,
                                    ESCompletion* pOut) {
  int Low = -1, High = -1;
  GetFunctionIdRange(&Low, &High);
  // Tests the exclusive bounds: with 10 and 14, ids 11 to 13 pass, while 10 fails because 10 <= 9
  // is false.
  if (!(Low <= Id - 1 && High >= Id + 1) || m_pContext == nullptr) return -1;
  QMutexLocker Lock(&JS_EngineMutex());
  if (ESObject* pArray = GetClassObject(CLASS_DASM)) {
    try {
      // The cast to U8 matters where char is signed: without it a byte 0xF0 would reach the script
      // as -16 and not 240.
      for (int i = 0; i < Bytes.size(); i++)
        m_pContext->putIndex(pArray, (U32)i, ESValue::number((U8)Bytes[i]));
      // The array is reused between calls. Setting the length after a 4-byte instruction was
      // followed by a 2-byte one keeps the script from seeing the two old bytes.
      pArray->cls->putProperty(m_pContext, pArray, esAtomLength,
                               ESValue::number((double)Bytes.size()));
    } catch (const ESException&) {
      return -1;
    } catch (const ESFatalError&) {
      return -1;
    }
  }
  const QStringList Args = {StrConv::HexToStr(Addr, 0, true, false, false), QStringLiteral("aInst"),
                            QString::number(Flags)};
  return EvalText(MakeCallText(Id, Args), pOut) < 0 ? -1 : 0;
}

// Fills *pInfo from the object the script returns. Undefined means that the script has nothing to
// say about this instruction and gives -1 silently; another type gives -1 with a log line.
int CJavaScriptDasm::GetInstInfo(U64 Addr, const QByteArray& Bytes, U32 Flags, INST_INFO* pInfo) {
  if (pInfo == nullptr) return -1;
  // Taken here although _CallWithBytes locks too, because the returned object is still read after
  // that call has ended.
  QMutexLocker Lock(&JS_EngineMutex());
  ESCompletion C{};
  if (_CallWithBytes(PLUGIN_FUNC_DASM_GETINSTINFO, Addr, Bytes, Flags, &C) < 0) return -1;
  if (C.value.isObject()) {
    std::memset(pInfo, 0, sizeof(*pInfo));
    ESObject* pObj = C.value.obj;
    try {
      pInfo->AccessAddr = m_pContext->toUint64(_Property(m_pContext, pObj, "AccessAddr"));
      pInfo->Mode = (U32)m_pContext->toUint64(_Property(m_pContext, pObj, "Mode"));
      pInfo->Size = (U32)m_pContext->toUint64(_Property(m_pContext, pObj, "Size"));
      // Going through U32 keeps the low 32 bits and then reads them as signed: 0xFFFFFFF8 becomes
      // -8.
      pInfo->StackAdjust =
          (I32)(U32)m_pContext->toUint64(_Property(m_pContext, pObj, "StackAdjust"));
      pInfo->Flags = m_pContext->toInt32(_Property(m_pContext, pObj, "Flags"));
    } catch (const ESException&) {
      // Zeroed again so that the caller does not see a structure filled only up to the property
      // that failed.
      std::memset(pInfo, 0, sizeof(*pInfo));
      return -1;
    } catch (const ESFatalError&) {
      std::memset(pInfo, 0, sizeof(*pInfo));
      return -1;
    }
    return 0;
  }
  if (C.value.kind() == ES_UNDEFINED) return -1;
  LOG_Error(QStringLiteral("script error: function getInstInfo must return object INST_INFO or "
                           "undefined"));
  return -1;
}

int CJavaScriptDasm::PrintInstAsm(U64 Addr, const QByteArray& Bytes, U32 Flags, QString* pText) {
  if (pText == nullptr) return -1;
  QMutexLocker Lock(&JS_EngineMutex());
  ESCompletion C{};
  if (_CallWithBytes(PLUGIN_FUNC_DASM_PRINTINSTASM, Addr, Bytes, Flags, &C) < 0) return -1;
  // A text made at run time ("wfi" + suffix) is as good as one written in the script.
  if (C.value.isString()) {
    *pText = ESValue::toQString(C.value);
    return 0;
  }
  // Undefined is the script's way to decline an instruction, so it is not logged.
  if (C.value.kind() == ES_UNDEFINED) return -1;
  LOG_Error(QStringLiteral("script error: function printInstAsm must return a string or "
                           "undefined"));
  return -1;
}

// Reached from the decoder hook, which already holds the engine lock. The work is done by the
// class object, which receives this script as its first argument.
int CJavaScriptDasm::DasmPrintInstAsm(U64 Addr, U32 Size, U32 Flags, bool OverridesOnly, char* sBuf,
                                      U32 BufSize) {
  if (m_pContext == nullptr) return -1;
  auto* pClass = static_cast<CJavaScriptDasmClass*>(GetClass(CLASS_DASM));
  if (pClass == nullptr) {
    ReportError(QStringLiteral("disassembly support plugin not loaded"));
    return -1;
  }
  return pClass->PrintInstAsm(this, Addr, Size, Flags, OverridesOnly, sBuf, BufSize);
}

int CJavaScriptDasm::DasmGetInstInfo(U64 Addr, U32 Size, U32 Flags, bool OverridesOnly,
                                     INST_INFO* pInfo) {
  if (m_pContext == nullptr) return -1;
  auto* pClass = static_cast<CJavaScriptDasmClass*>(GetClass(CLASS_DASM));
  if (pClass == nullptr) {
    LOG_Error(QStringLiteral("disassembly support plugin not loaded"));
    return -1;
  }
  return pClass->GetInstInfo(this, Addr, Size, Flags, OverridesOnly, pInfo);
}

// The end of the path from Debug.enableOverrideInst through the manager. Returns -1 if the class
// is absent and 0 once the arguments have been handed over.
int CJavaScriptDasm::AddOverrideInst(I32 Argc, ESValue* pArgs) {
  auto* pClass = static_cast<CJavaScriptDasmClass*>(GetClass(CLASS_DASM));
  if (pClass == nullptr) return -1;
  pClass->AddOverrideInst(this, Argc, pArgs);
  return 0;
}

//
// Smart view
//

int CJavaScriptSmartView::Load() {
  // The page list is part of loading: if it cannot be read the result is 0, and the manager then
  // deletes the script.
  if (LoadFile() != 1) return 0;
  return ReadPages() < 0 ? 0 : 1;
}

bool CJavaScriptSmartView::IsValid() const {
  return m_Type == JS_TYPE_SMART_VIEW;
}

int CJavaScriptSmartView::Refresh() {
  // Emptied first because ReadPages leaves m_Pages alone on failure, which would keep outdated
  // pages.
  m_Pages.clear();
  return ReadPages();
}

int CJavaScriptSmartView::LoadFile() {
  int Result = CJavaScript::LoadFile();
  if (Result != 1) return Result;
  // Goes on after a missing function, so that one load attempt reports all of them. The ids from
  // SV_INIT to SV_ONTARGETCHANGED must stay contiguous for this loop.
  for (int Id = PLUGIN_FUNC_SV_INIT; Id <= PLUGIN_FUNC_SV_ONTARGETCHANGED; Id++) {
    if (IsDefined(Id)) continue;
    _Report(QStringLiteral("mandatory function ") + GetFuncName(Id) + QStringLiteral(" not found"));
    Result = 0;
  }
  return Result;
}

void CJavaScriptSmartView::UpdateName() {
  _NameFrom(this, PLUGIN_FUNC_SV_GETNAME, &m_Name);
}

void CJavaScriptSmartView::GetFunctionIdRange(int* pLow, int* pHigh) const {
  *pLow = 15;
  *pHigh = 23;
}

int CJavaScriptSmartView::GetInitFunctionId() const {
  return PLUGIN_FUNC_SV_INIT;
}

int CJavaScriptSmartView::ReadPages() {
  QVariant Result;
  if (CallFunction(PLUGIN_FUNC_SV_GETPAGES, {}, &Result) < 0) return -1;
  m_Pages = Result.toStringList();
  return 0;
}

// Turns a page name into a script string literal, since it is pasted into the text of a call. A"B
// becomes "A\"B"; without the escape the quote would end the literal early.
QString CJavaScriptSmartView::QuotePageName(const QString& Page) {
  QString Text = QStringLiteral("\"");
  for (const QChar c : Page) {
    switch (c.unicode()) {
    case '\\':
      Text += QLatin1String("\\\\");
      break;
    case '"':
      Text += QLatin1String("\\\"");
      break;
    case '\n':
      Text += QLatin1String("\\n");
      break;
    case '\r':
      Text += QLatin1String("\\r");
      break;
    case 0x2028:
    case 0x2029:
      Text += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
      break;
    default:
      Text += c;
    }
  }
  return Text + QLatin1Char('"');
}

// Shared by the three page queries. The output is cleared first, so it is empty after a failure.
int CJavaScriptSmartView::_PageCall(int Id, const QString& Page, QStringList* pOut) {
  pOut->clear();
  QVariant Result;
  if (CallFunction(Id, {QuotePageName(Page)}, &Result) < 0) return -1;
  *pOut = Result.toStringList();
  return 0;
}

int CJavaScriptSmartView::GetColHeaders(const QString& Page, QStringList* pOut) {
  return _PageCall(PLUGIN_FUNC_SV_GETCOLHEADERS, Page, pOut);
}

int CJavaScriptSmartView::GetFirstRow(const QString& Page, QStringList* pOut) {
  return _PageCall(PLUGIN_FUNC_SV_GETFIRSTROW, Page, pOut);
}

int CJavaScriptSmartView::GetNextRow(const QString& Page, QStringList* pOut) {
  return _PageCall(PLUGIN_FUNC_SV_GETNEXTROW, Page, pOut);
}

int CJavaScriptSmartView::OnTargetChanged() {
  QVariant Result;
  // The script's return value is dropped, and any result that is not negative becomes 0.
  return CallFunction(PLUGIN_FUNC_SV_ONTARGETCHANGED, {}, &Result) < 0 ? -1 : 0;
}
