// The trace window's export: the dialog its Export entry opens, ExportTrace, and the body of
// the command Export.Trace, which both the dialog and scripts run.
#include "core/msg.h"
#include "core/srcloc.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/trace/CInstTraceExportDialog.h"
#include "gui/windows/trace/CInstTraceWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"

namespace {

enum : int { CMD_EXPORT_TRACE = ACTION_ID("Export.Trace") };

QString _Msg(MSG_ID Id) {
  char ac[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac)));
}

// The count the dialog shows: grouped for reading, except with the comma as the decimal block
// separator, whose grouped text the count's parser does not read back.
QString _ShownCount(I64 n) {
  return StrConv::I64ToStr(n, StrConv::DecBlockSeparator() != QLatin1Char(','));
}

} // namespace

void CInstTraceWindow::OnActionExportTriggered() {
  CInstTraceExportDialog Dialog(GetMainWindowWidget());
  Dialog.SetMaxInstCountText(_ShownCount(GetTotalInstCount()));
  if (Dialog.exec() != QDialog::Accepted) return;
  m_ExportFromDialog = true;
  ACTION_Execute(CMD_EXPORT_TRACE, Dialog.GetFilePath(), QString::number(Dialog.GetMaxInstCount()));
  m_ExportFromDialog = false;
}

bool CInstTraceWindow::ExportTrace(QString FilePath, U64 NumInsts) {
  if (NumInsts == 0 && GetTotalInstCount() > 0) NumInsts = (U64)GetTotalInstCount();
  if (!FilePath.isEmpty() && !YFile::IsValidFilePath(FilePath)) return false;
  CInstTraceExportDialog Dialog(GetMainWindowWidget());
  // Never shown: the count as digits, so that every separator setting reads it back.
  Dialog.SetMaxInstCountText(StrConv::U64ToStr(NumInsts, false));
  Dialog.TotalInstCount = (U64)GetTotalInstCount();
  Dialog.RowCount = GetRowCount();
  // The exported file is shown only for an export the user started in the window's dialog: a
  // script's or a typed command's export opens nothing.
  if (!m_ExportFromDialog) QObject::disconnect(&Dialog, &CDialog::FileExported, nullptr, nullptr);
  connect(&Dialog, &CDialog::FileExported, this, &CWindow::FileExported);
  return Dialog.Export(FilePath) >= 0;
}

// Export.Trace (file, count): the path expanded, the arguments actually used stored back.
void CInstTraceWindow::_RunExportCommand(I32 Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  const QString Path = SRCIF_ExpandPath(Args.value(0));
  // An unsigned 32-bit number in C notation; 0 (the whole trace) when it does not read.
  const U64 Count = Args.value(1).trimmed().toUInt(nullptr, 0);
  if (!Path.isEmpty() && !YFile::IsValidFilePath(Path))
    return ACTION_SetResult(Id, _Msg(MSG_INVALID_FILENAME));
  CInstTraceWindow* pWindow = GetMade();
  if (pWindow == nullptr || !pWindow->ExportTrace(Path, Count))
    ACTION_SetResult(Id, _Msg(MSG_EXPORT_FAILED));
  ACTION_SetArgVariants(Id, Path, QString::number(Count));
}
