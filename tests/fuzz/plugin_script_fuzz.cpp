// Fuzz target: a plug-in script file loaded as each of the three kinds with no target
// connected; every plug-in function it defines is called with fixed arguments, each
// evaluation stopping after 100,000 checks of the time limit (one per instruction). Script
// errors, refused loads and the engine's faults are all outcomes; only a crash, a hang or a
// sanitizer report is a failure.

#include <cstdint>

#include <QByteArray>
#include <QTemporaryFile>
#include <QVariant>

#include "core/coreplugin.h"
#include "core/sysvar.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptManager.h"

namespace {

I64 g_Ticks = 0;
I64 _Clock() {
  return g_Ticks++;
}

// Every function of the kind's range with fixed arguments, then the kind's operations.
void _CallAll(CJavaScript* pScript) {
  int Low = -1, High = -1;
  pScript->GetFunctionIdRange(&Low, &High);
  for (int Id = Low + 1; Id < High; Id++) {
    QVariant Result;
    pScript->CallFunction(Id, {"1", "\"page\"", "aInst"}, &Result);
  }
  if (auto* pRtos = dynamic_cast<CJavaScriptRTOS*>(pScript)) {
    QList<U32> Regs;
    QList<U64> Addrs;
    pRtos->GetRegs(1, &Regs);
    pRtos->GetContextSwitchAddrs(&Addrs);
    pRtos->SetActiveTask(0);
    pRtos->Update();
  } else if (auto* pDasm = dynamic_cast<CJavaScriptDasm*>(pScript)) {
    INST_INFO Info;
    QString Text;
    char acBuf[64];
    pDasm->GetInstInfo(0x100, QByteArray::fromHex("30bf"), 0, &Info);
    pDasm->PrintInstAsm(0x100, QByteArray::fromHex("30bf"), 1, &Text);
    pDasm->DasmPrintInstAsm(0x100, 2, 1, true, acBuf, sizeof(acBuf));
    pDasm->DasmGetInstInfo(0x100, 2, 0, false, &Info);
  } else if (auto* pView = dynamic_cast<CJavaScriptSmartView*>(pScript)) {
    QStringList Row;
    const QStringList Pages = pView->GetPages();
    const QString Page = Pages.isEmpty() ? QStringLiteral("p\"\\") : Pages.first();
    pView->GetColHeaders(Page, &Row);
    pView->GetFirstRow(Page, &Row);
    pView->GetNextRow(Page, &Row);
    pView->OnTargetChanged();
    pView->Refresh();
  }
  pScript->CallInit();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  QTemporaryFile File;
  if (!File.open()) return 0;
  File.write(reinterpret_cast<const char*>(pData), qint64(Size));
  File.flush();
  CAbortableJSContext::SetClock(&_Clock);
  SYSVAR_SetInt(PREF_PLUGIN_FUNC_EXEC_TIME_LIMIT, 100000);
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  for (int Type = 0; Type < JS_NUM_TYPES; Type++) {
    if (pManager->LoadScript(Type, File.fileName()) != 0) continue;
    if (CJavaScript* pScript = pManager->GetScript(File.fileName())) {
      _CallAll(pScript);
      pManager->UnloadScript(pScript);
    }
  }
  return 0;
}
