// CCodeProfileWindow: the export. The window's action shows the export dialog and runs
// Export.CodeProfile with the user's choices; the command's body, which scripts and the
// console reach too, has a dialog that is never shown write the file. Profile.ExportCSV is
// turned into Export.CodeProfile.
#include "core/const.h"
#include "core/msg.h"
#include "core/srcloc.h"
#include "core/yfile.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/trace/CCodeProfileExportDataModel.h"
#include "gui/windows/trace/CCodeProfileExportDialog.h"
#include "gui/windows/trace/CCodeProfileWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"

namespace {

enum : int {
  CMD_EXPORT_CODE_PROFILE = ACTION_ID("Export.CodeProfile"), // (file, options, items)
  CMD_PROFILE_EXPORT_CSV = ACTION_ID("Profile.ExportCSV"),   // (file, format, options, items)
};

// Profile.ExportCSV's formats.
enum : int { CSV_FORMAT_LINES = 1, CSV_FORMAT_INSTS = 2 };

const int CSV_TABLE_BITS = CP_EXPORT_CSV_FUNCTIONS | CP_EXPORT_CSV_LINES | CP_EXPORT_CSV_INSTS;

QString _Msg(MSG_ID Id) {
  char ac[MSG_TEXT_SIZE];
  return QString::fromUtf8(MSG_FormatPlain(Id, ac, sizeof(ac)));
}

QString _WithoutBlanks(QString Text) {
  return Text.remove(QLatin1Char(' '));
}

int _OptionsArg(const QString& Text) {
  return (int)CONST_GetValue(Text.trimmed().toUtf8().constData());
}

// Export.CodeProfile: the arguments actually used are stored back.
void _RunExportCodeProfile(I32 Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  const QString Path = SRCIF_ExpandPath(Args.value(0));
  int Options = _OptionsArg(Args.value(1));
  const QString Items = _WithoutBlanks(Args.value(2));
  if (!Path.isEmpty() && !YFile::IsValidFilePath(Path))
    return ACTION_SetResult(Id, _Msg(MSG_INVALID_FILENAME));
  if (!(Options & CSV_TABLE_BITS)) Options |= CP_EXPORT_CSV_FUNCTIONS;
  if (!CCodeProfileWindow::RunExport(GetMainWindowWidget(), Path, Options, Items))
    ACTION_SetResult(Id, _Msg(MSG_EXPORT_FAILED));
  ACTION_SetArgVariants(Id, Path, QString::number(Options), Items);
}

void _RunProfileExportCsv(I32 Id) {
  const QStringList Args = ACTION_GetArgs(Id);
  const int Format = _OptionsArg(Args.value(1));
  int Options = (_OptionsArg(Args.value(2)) & ~CSV_TABLE_BITS) | CP_EXPORT_CSV;
  if (Format == CSV_FORMAT_LINES) {
    Options |= CP_EXPORT_CSV_LINES;
  } else if (Format == CSV_FORMAT_INSTS) {
    Options |= CP_EXPORT_CSV_INSTS;
  } else {
    Options |= CP_EXPORT_CSV_FUNCTIONS;
  }
  const QString Items = _WithoutBlanks(Args.value(3));
  // The outcome is Export.CodeProfile's, echoed and reported by that command alone.
  ACTION_ResetArgs(Id);
  ACTION_Execute(CMD_EXPORT_CODE_PROFILE, Args.value(0), QString::number(Options), Items);
}

} // namespace

void CCodeProfileWindow::RegisterExportCommands() {
  CMDBODY_Register(CMD_EXPORT_CODE_PROFILE, &_RunExportCodeProfile);
  CMDBODY_Register(CMD_PROFILE_EXPORT_CSV, &_RunProfileExportCsv);
}

// The dialog is the main window's, as every export dialog is: a child of the window's dock would
// take the window's own event handling.
void CCodeProfileWindow::OnActionExportTriggered() {
  QWidget* pMain = GetMainWindowWidget();
  CCodeProfileExportDialog Dialog(pMain != nullptr ? pMain : this);
  if (_pModel != nullptr) {
    Dialog.GetModel()->LoadFilters = _pModel->LoadFilters;
    Dialog.GetModel()->CoverageFilters = _pModel->CoverageFilters;
  }
  Dialog.exec();
  if (Dialog.GetResult() != QDialog::Accepted) return;
  _ExportFromDialog = true;
  ACTION_Execute(CMD_EXPORT_CODE_PROFILE, Dialog.GetFilePath(),
                 QString::number(Dialog.GetOptions()),
                 Dialog.GetSelectedItems().join(QLatin1Char(',')));
  _ExportFromDialog = false;
}

// The exporting dialog takes the window's filter sets too, so that a command's file shows the
// statistics the window shows.
bool CCodeProfileWindow::RunExport(QWidget* pParent, QString FilePath, int& Options,
                                   QString Items) {
  CCodeProfileExportDialog Dialog(pParent);
  CCodeProfileWindow* pWindow = GetIfCreated();
  if (pWindow != nullptr && pWindow->_pModel != nullptr) {
    Dialog.GetModel()->LoadFilters = pWindow->_pModel->LoadFilters;
    Dialog.GetModel()->CoverageFilters = pWindow->_pModel->CoverageFilters;
  }
  // Only an export the user started in the window's dialog shows its file.
  if (pWindow == nullptr || !pWindow->_ExportFromDialog)
    QObject::disconnect(&Dialog, &CDialog::FileExported, nullptr, nullptr);
  const QStringList Names = Items.split(QLatin1Char(','), Qt::SkipEmptyParts);
  return Dialog.Export(FilePath, Options, Names) >= 0;
}
