// The disassembly window's export: the dialog the Export action opens, and the body of the
// command Export.Disassembly, which both the dialog and scripts run.
#include <QObject>

#include "core/const.h"
#include "core/msg.h"
#include "core/srcloc.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "device/CDevice.h"
#include "device/corefamily.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/disassembly/CDisassemblyExportDialog.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"

namespace {

enum : int { CMD_EXPORT_DISASSEMBLY = ACTION_ID("Export.Disassembly") };

QString _Msg(MSG_ID Id) {
  char ac[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac)));
}

} // namespace

void CDisassemblyWindow::OnActionExportTriggered() {
  CDisassemblyExportDialog Dialog(GetMainWindowWidget());
  DASM_EXPORT_SETTINGS s = Dialog.GetSettings();
  s.Func = m_CursorAddr != ~0ULL ? ELF_GetFuncAtAddr(m_CursorAddr, false) : 0;
  s.StartAddr = GetLineAddr(m_TopLine);
  s.EndAddr = GetLineAddr(m_TopLine + GetVisibleLineCount());
  // The entity follows the form's choice, which the text must name for SetSettings.
  if (s.Entity == DASM_ENTITY_FUNCTION) {
    s.EntityText = ELF_GetSymQualifiedName(s.Func, false);
  } else if (s.Entity == DASM_ENTITY_RANGE) {
    s.EntityText = StrConv::HexToStr(s.StartAddr, 0, true, false, false) + QLatin1Char('-') +
                   StrConv::HexToStr(s.EndAddr, 0, true, false, false);
  }
  Dialog.SetSettings(s);
  Dialog.exec();
  s = Dialog.GetSettings();
  if (Dialog.GetResult() != QDialog::Accepted) return;
  m_ExportFromDialog = true;
  ACTION_Execute(CMD_EXPORT_DISASSEMBLY, s.FilePath, s.EntityText, QString::number(s.Options));
  m_ExportFromDialog = false;
}

bool CDisassemblyWindow::RunExport(const DASM_EXPORT_SETTINGS& Settings) {
  CDisassemblyExportDialog Dialog(GetMainWindowWidget());
  // The exported file is shown only for an export the user started in the dialog: a script's
  // or a typed command's export opens nothing.
  if (!m_ExportFromDialog) QObject::disconnect(&Dialog, &CDialog::FileExported, nullptr, nullptr);
  Dialog.SetSettings(Settings);
  const bool Csv = (Settings.Options & DASM_EXPORT_AS_CSV) != 0;
  return (Csv ? Dialog.ExportCSV() : Dialog.ExportAsm()) >= 0;
}

// Export.Disassembly (file, entity, options): assembler source only on a Cortex-M core; the
// arguments actually used are stored back.
void CDisassemblyWindow::_RunExportCommand(I32 Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  DASM_EXPORT_SETTINGS s;
  s.FilePath = SRCIF_ExpandPath(Args.value(0));
  s.EntityText = Args.value(1);
  s.Options = (U32)CONST_GetValue(Args.value(2).toUtf8().constData());
  if ((s.Options & DASM_EXPORT_AS_CSV) == 0 &&
      !COREFAMILY_IsCortexM(CDevice::GetInstance()->GetCoreFamily()))
    return ACTION_SetResult(Id, _Msg(MSG_DASM_EXPORT_CORTEX_M_ONLY));
  if (!s.FilePath.isEmpty() && !YFile::IsValidFilePath(s.FilePath))
    return ACTION_SetResult(Id, _Msg(MSG_INVALID_FILENAME));
  CDisassemblyWindow* pWindow = GetIfCreated();
  if (pWindow == nullptr || !pWindow->RunExport(s)) ACTION_SetResult(Id, _Msg(MSG_EXPORT_FAILED));
  ACTION_SetArgVariants(Id, s.FilePath, s.EntityText, QString::number(s.Options));
}
