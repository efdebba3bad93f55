// The smart-view window's line in the user file (plug-in, page, tool bar and window name) and
// the export of its page as CSV.
#include <QToolBar>

#include "core/const.h"
#include "core/log.h"
#include "core/msg.h"
#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/framework/CUserFile.h"
#include "gui/widgets/winhelpers.h"
#include "plugins/CJavaScript.h"
#include "plugins/CSmartViewWindow.h"

namespace {

// The keys of the settings line, in the order they are written.
const char* const _sKeyPlugin = "SmartViewPlugin";
const char* const _sKeyPage = "Page";
const char* const _sKeyToolbar = "Toolbar";
const char* const _sKeyWindow = "Window";

// One settings line, read item by item.
struct SMART_VIEW_LINE {
  QString ScriptName;  // SmartViewPlugin
  QString Page;        // Page
  QString Window;      // Window; empty when the line names none
  bool Toolbar = true; // Toolbar: exactly "Visible" shows it
};

// Trims before removing the quotes, so blanks around a quoted key or value do not hide them.
QString _Unquoted(const QString& Text) {
  return StrConv::RemoveQuotes(Text.trimmed());
}

// The three byte arrays are named so that their UTF-8 data outlives the formatting call, which
// takes plain char pointers.
void _WarnToken(const QString& Item, const CUserFile& File, const QString& Line) {
  char acText[MSG_TEXT_SIZE];
  const QByteArray A = Item.toUtf8(), B = File.GetPath().toUtf8(), C = Line.toUtf8();
  LOG_Warning(QString::fromUtf8(MSG_FormatPlain(MSG_USER_FILE_TOKEN, acText, sizeof(acText),
                                                A.constData(), B.constData(), C.constData())));
}

// Starts from the defaults of SMART_VIEW_LINE and overwrites them item by item, so the order of
// the items is free, a missing key keeps its default and a repeated key takes its last value. An
// item with an unknown key gives a warning and the rest of the line is still read.
SMART_VIEW_LINE _ParseLine(const QString& Line, const CUserFile& File) {
  SMART_VIEW_LINE Parsed;
  for (const QString& Part : Line.split(QLatin1Char(','))) {
    const QString Item = Part.trimmed();
    const QStringList Pieces = Item.split(QLatin1Char('='));
    // value() yields an empty string for a missing piece instead of asserting. An item of just
    // Toolbar therefore has an empty value, which is not "Visible", and hides the tool bar.
    const QString Key = _Unquoted(Pieces.value(0));
    const QString Value = _Unquoted(Pieces.value(1));
    if (Key == QLatin1String(_sKeyPlugin))
      Parsed.ScriptName = Value;
    else if (Key == QLatin1String(_sKeyPage))
      Parsed.Page = Value;
    else if (Key == QLatin1String(_sKeyWindow))
      Parsed.Window = Value;
    else if (Key == QLatin1String(_sKeyToolbar))
      Parsed.Toolbar = Value == QLatin1String("Visible");
    else
      _WarnToken(Item, File, Line);
  }
  return Parsed;
}

QString _QuotedHeaders(const QStringList& Headers) {
  QStringList Quoted;
  for (const QString& Header : Headers)
    Quoted << "\"" + Header + "\"";
  return Quoted.join(QLatin1Char(','));
}

QString _CsvRow(const QStringList& Row) {
  QStringList Cells;
  for (const QString& Cell : Row)
    Cells << StrConv::QuoteCsv(Cell);
  return Cells.join(QLatin1Char(','));
}

} // namespace

QStringList CSmartViewWindow::GetUserConfigLines() {
  // isHidden() tells whether the bar itself was hidden. isVisible() would also be false while the
  // parent window is not shown, and a save at that moment would store "Hidden".
  const bool Toolbar = _pToolBar != nullptr && !_pToolBar->isHidden();
  const QStringList Items = {
      QString(_sKeyPlugin) + "=" + StrConv::AddQuotes(GetScriptName()),
      QString(_sKeyPage) + "=" + StrConv::AddQuotes(_PageName),
      QString(_sKeyToolbar) + "=" + StrConv::AddQuotes(Toolbar ? "Visible" : "Hidden"),
      QString(_sKeyWindow) + "=" + StrConv::AddQuotes(GetName()),
  };
  return {Items.join(QLatin1String(", "))};
}

// Returns how many lines apply to this window. With several, the last one wins; with none, the
// outputs stay as the caller set them, so they need defaults beforehand. Null outputs are skipped.
int CSmartViewWindow::ParseUserFileInfo(CUserFile File, QString* pPluginPath, QString* pPage,
                                        bool* pToolbar) {
  int Count = 0;
  for (const QString& Line : File.GetLines(QString(_sKeyPlugin) + "=")) {
    const SMART_VIEW_LINE Parsed = _ParseLine(Line, File);
    // A line that names no window belongs to the first one: the window named by MakeObjectName(1)
    // takes it, and a second window ignores it.
    const bool Applies =
        Parsed.Window.isEmpty() ? GetName() == MakeObjectName(1) : Parsed.Window == GetName();
    if (!Applies) continue;
    // The line stores the script's name, not its file, so the path is looked up again here.
    if (pPluginPath != nullptr) *pPluginPath = _FindScriptPath(Parsed.ScriptName);
    if (pPage != nullptr) *pPage = Parsed.Page;
    if (pToolbar != nullptr) *pToolbar = Parsed.Toolbar;
    Count++;
  }
  return Count;
}

QStringList CSmartViewWindow::GetUserLineKeys() {
  return CPluginWindow::GetUserLineKeys() << QString(_sKeyPlugin);
}

QString CSmartViewWindow::GetUserConfigStr(CUserFile File) {
  // With saving disabled, the lines already in the file are handed back unchanged, so writing the
  // file does not lose them.
  QStringList Lines = IsSessionInfoSaveDisabled(DISABLE_SAVE_EXPRESSIONS)
                          ? File.GetLines(QString(_sKeyPlugin))
                          : GetUserConfigLines();
  const QString WindowLine = CPluginWindow::GetUserConfigStr(File);
  if (!WindowLine.isEmpty()) Lines.prepend(WindowLine);
  return Lines.join(QLatin1Char('\n'));
}

// The outputs are parsed first and then applied: plug-in, page, tool bar, and last the general
// window settings. Without a matching line, the path and page are passed on empty.
void CSmartViewWindow::ConfigureUser(CUserFile File) {
  QString Path, Page;
  bool Toolbar = true; // each line's default when no line applies
  ParseUserFileInfo(File, &Path, &Page, &Toolbar);
  OnPluginChanged(Path);
  OnPageChanged(Page);
  if (_pToolBar != nullptr) _pToolBar->setVisible(Toolbar);
  _Form.pShowToolbar->setChecked(Toolbar);
  const int LineNo = GetUserConfigLineNo(File);
  if (LineNo != -1) ApplyUserSettingsStr(File.GetLine(LineNo));
}

bool CSmartViewWindow::Export(QString FilePath, QString& OutErrorMsg) {
  (void)OutErrorMsg;
  QStringList Lines;
  Lines << "Script: " + StrConv::AddQuotes(GetScriptName()) +
               ",Page: " + StrConv::AddQuotes(_PageName);
  Lines << _QuotedHeaders(_ReadHeaders());
  QStringList Row = _ReadRow(true);
  // _ReadRow(true) starts the table and _ReadRow(false) continues it; an empty row ends it. The
  // count stops a script that never ends: of 100001 rows, 100000 are written and the last one read
  // is dropped.
  for (int Count = 0; !Row.isEmpty() && Count < MAX_ROWS_PER_REFRESH; Count++) {
    Lines << _CsvRow(Row);
    Row = _ReadRow(false);
  }
  return YFile::WriteText(FilePath, Lines.join(QLatin1Char('\n')), nullptr, true) >= 0;
}
