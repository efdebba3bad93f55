// CDataSamplingWindow: window settings, the per-user file's "GraphedExpression" lines, the
// view-state backup, the export proposal and the data-limit preference.
#include <QDate>
#include <QStackedWidget>
#include <QTabWidget>

#include "core/appinfo.h"
#include "core/const.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/winhelpers.h"
#include "gui/windows/timeline/CDataSamplingSetupModel.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/framework/dsample.h"
#include "gui/windows/timeline/graph.h"

// ---- Window settings ----

QList<int> CDataSamplingWindow::GetUserSettings() {
  return CModelViewWindow::GetUserSettings()
         << USER_SETTING_VISIBLE_TAB << USER_SETTING_UNIFORM_SAMPLE_SPACING;
}

// Maps a saved name to its setting id, and GetUserSettingName does the reverse. The two must use
// the same strings, since SetUserSetting finds its case through this lookup and a name that
// differs would fall to the base class.
int CDataSamplingWindow::GetUserSetting(QString Name) {
  if (Name == QLatin1String("VisibleTab")) return USER_SETTING_VISIBLE_TAB;
  if (Name == QLatin1String("UniformSampleSpacing")) return USER_SETTING_UNIFORM_SAMPLE_SPACING;
  return CModelViewWindow::GetUserSetting(Name);
}

QString CDataSamplingWindow::GetUserSettingName(int Setting) {
  if (Setting == USER_SETTING_VISIBLE_TAB) return QStringLiteral("VisibleTab");
  if (Setting == USER_SETTING_UNIFORM_SAMPLE_SPACING) return QStringLiteral("UniformSampleSpacing");
  return CModelViewWindow::GetUserSettingName(Setting);
}

QString CDataSamplingWindow::GetUserSettingValueStr(int Setting) {
  if (Setting == USER_SETTING_VISIBLE_TAB) return QString::number(GetTabWidget()->currentIndex());
  if (Setting == USER_SETTING_UNIFORM_SAMPLE_SPACING) {
    return GetSetupModel()->GetUniformSampleSpacing() ? QStringLiteral("1") : QStringLiteral("0");
  }
  return CModelViewWindow::GetUserSettingValueStr(Setting);
}

// Returns true for both settings handled here even when the value is unusable, so a bad value
// never reaches the base class as an unknown setting.
bool CDataSamplingWindow::SetUserSetting(QString Name, QString ValueStr) {
  switch (GetUserSetting(Name)) {
  case USER_SETTING_VISIBLE_TAB: {
    bool Ok = false;
    const int Tab = ValueStr.trimmed().toInt(&Ok);
    // Text that is no number, or an index with no tab, leaves the current tab alone: with three
    // tabs, "2" selects the last one while "3" and "-1" change nothing.
    if (Ok && Tab >= 0 && Tab < GetTabWidget()->count()) GetTabWidget()->setCurrentIndex(Tab);
    return true;
  }
  case USER_SETTING_UNIFORM_SAMPLE_SPACING:
    GetSetupModel()->SetUniformSampleSpacing(StrConv::StrToBool(ValueStr, nullptr));
    Repaint();
    return true;
  default:
    return CModelViewWindow::SetUserSetting(Name, ValueStr);
  }
}

// ---- The user file's lines ----

QStringList CDataSamplingWindow::_GetGraphedExpressionLines() {
  QStringList Lines;
  CDataSamplingSetupModel* pModel = GetSetupModel();
  // Builds one record per named row from the model's roles. The lines follow the row order, which
  // is also the order in which ConfigureUser reads them back.
  for (int Row = 0; Row < pModel->rowCount(); Row++) {
    const QModelIndex Index = pModel->index(Row, 0);
    GRAPHED_EXPR Rec;
    Rec.Expression = pModel->data(Index, ROLE_KEY).toString();
    if (Rec.Expression.isEmpty()) continue; // the add row
    Rec.DisplayFormat = pModel->data(Index, ROLE_DISPLAY_FORMAT).toInt();
    Rec.MemoryZone = pModel->data(Index, ROLE_MEMORY_ZONE).toString();
    // Colors can be shorter than the row list, so the index is checked first. A missing, invalid
    // or fully transparent colour is replaced by the default for the row number, and the line then
    // carries a visible colour.
    Rec.Color = Row < pModel->Colors.size() ? pModel->Colors[Row] : QColor();
    if (!Rec.Color.isValid() || Rec.Color.alpha() == 0) Rec.Color = GRAPH_GetDefaultColor(Row);
    Lines << GRAPHEDEXPR_MakeLine(Rec);
  }
  return Lines;
}

// With expression saving disabled, the lines already in the file are passed through unchanged, so
// rewriting the file does not drop the expressions stored earlier. The base class text comes last
// in both cases.
QString CDataSamplingWindow::GetUserConfigStr(CUserFile File) {
  QStringList Lines = IsSessionInfoSaveDisabled(DISABLE_SAVE_EXPRESSIONS)
                          ? File.GetLines(QStringLiteral("GraphedExpression"))
                          : _GetGraphedExpressionLines();
  Lines << CModelViewWindow::GetUserConfigStr(File);
  return Lines.join(QLatin1Char('\n'));
}

QStringList CDataSamplingWindow::GetUserLineKeys() {
  return {QStringLiteral("GraphedExpression")};
}

QList<GRAPHED_EXPR> CDataSamplingWindow::_ParseGraphedExpressionLines(const CUserFile& File) {
  return GRAPHEDEXPR_ParseLines(File);
}

// Merges the file's expressions into the current list instead of replacing it: known expressions
// keep their row, new ones are added, and rows the file does not mention stay. The window settings
// line is applied at the end.
void CDataSamplingWindow::ConfigureUser(CUserFile File) {
  const QList<GRAPHED_EXPR> Records = _ParseGraphedExpressionLines(File);
  CDataSamplingSetupModel* pModel = GetSetupModel();
  QList<QColor> Colors;
  for (const GRAPHED_EXPR& Rec : Records) {
    Colors << Rec.Color;
    int Row = GetExpressions().indexOf(Rec.Expression);
    if (Row < 0) {
      // AddExpressions is given no result to report here, so the list size tells whether the
      // expression was taken. If the size is unchanged there is no row to configure; otherwise the
      // new row is the last one.
      const int Before = pModel->Expressions.size();
      AddExpressions(QStringList{Rec.Expression}, false);
      if (pModel->Expressions.size() == Before) continue;
      Row = pModel->Expressions.size() - 1;
    }
    const QModelIndex Index = pModel->index(Row, 0);
    // The file only fills gaps: a display format already held for the item wins over the saved
    // one, and the memory zone below follows the same rule. Both are looked up by item id, not by
    // row.
    if (Rec.DisplayFormat > 0 && !pModel->DisplayFormats.contains(pModel->GetItemId(Index)))
      pModel->setData(Index, Rec.DisplayFormat, ROLE_DISPLAY_FORMAT);
    if (!Rec.MemoryZone.isEmpty() && !pModel->MemoryZones.contains(pModel->GetItemId(Index)))
      pModel->setData(Index, Rec.MemoryZone, ROLE_MEMORY_ZONE);
  }
  pModel->Colors = Colors;
  // A negative number means the file has no settings line for this window, and the current
  // settings then stay as they are.
  const int LineNo = GetUserConfigLineNo(File);
  if (LineNo >= 0) ApplyUserSettingsStr(File.GetLine(LineNo));
}

// ---- View-state backup ----

void CDataSamplingWindow::BackupState() {
  // RestoreState clears the window and rebuilds the list from this copy, so a backup must be taken
  // before a restore; without one the list would come back empty.
  ExpressionBackup = GetExpressions();
  CModelViewWindow::BackupState();
}

void CDataSamplingWindow::RestoreState(VIEW_STATE_ELEM_FLAGS DoNotRestoreFlags) {
  // The order matters: the old rows go first, the saved expressions are added to the empty list,
  // and only then does the base class restore its state, with the rows in place again.
  Clear();
  AddExpressions(ExpressionBackup, false);
  CModelViewWindow::RestoreState(DoNotRestoreFlags);
}

// ---- Export and preferences ----

QString CDataSamplingWindow::GetDefaultExportFileName() {
  return QStringLiteral("Tavio_DataSampling_") + StrConv::DateToStr(QDate::currentDate()) +
         QStringLiteral(".csv");
}

QString CDataSamplingWindow::GetDefaultExportPath() {
  const QString Name = GetDefaultExportFileName();
  const QString Path = GetDefaultOutputDir() + QLatin1Char('/') + Name;
  // If the output directory and the name do not form a valid path, the bare file name is still
  // offered.
  return YFile::IsValidFilePath(Path) ? Path : Name;
}

void CDataSamplingWindow::SetPreference(int SysVarID, I64 Value) {
  if (SysVarID == PREF_DATA_SAMPLING_DATA_LIMIT && GetSetupModel()->rowCount() > 0) {
    // Negative limits become 0 before the cast, because -1 cast to U64 would turn into the largest
    // possible limit. The samples are reset after the new limit is set; the base class receives
    // the unmodified value in every case.
    DSAMPLE_SetDataLimit(Value > 0 ? (U64)Value : 0);
    ResetSamples();
  }
  CModelViewWindow::SetPreference(SysVarID, Value);
}
