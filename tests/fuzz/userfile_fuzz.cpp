// Fuzz target: a project's per-user file. The input is the file's text. Every line is read as
// the windows, watch windows and tool bars read theirs, and checked: item values come from
// their line, window settings and dock areas stay in their ranges, expressions are cut and
// terminated, tool-bar positions are never negative; the lines sorted are a stable order by
// key of the same lines, and written and read back they are the same lines. Every item, split at
// commas outside quotes, rejoins to its line, and every text quoted and read back is itself.
// Sampled-expression lines written again read back as themselves. Tool-bar and smart-view lines
// go through their own readers, and timeline lines are applied to the timeline window.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QComboBox>
#include <QSet>

#include "gui/framework/CToolBar.h"
#include "gui/framework/CUserFile.h"
#include "gui/windows/timeline/CTimelineWindow.h"
#include "gui/windows/timeline/graphedexpr.h"
#include "gui/windows/timeline/plotpane.h"
#include "plugins/CSmartViewWindow.h"

namespace {

const char* const _asKey[] = {"OpenWindow", "DockArea",       "x",      "y", "w", "h", "TabPos",
                              "TopOfStack", "FilterBarShown", "Window", ""};

void _CheckItems(const CUserFile& File, int N) {
  const QString Line = File.GetLine(N);
  for (const char* sKey : _asKey) {
    const QString Value = File.GetLineValue(N, sKey);
    if (!Value.isEmpty() && !Line.contains(Value)) abort();
    const QString Exact = File.GetLineKeyValue(N, sKey);
    if (!Exact.isNull() && !Line.contains(Exact)) abort();
  }
  const QStringList Items = USERFILE_SplitItems(Line);
  if (Items.join(',') != Line) abort();
  for (const QString& Item : Items) {
    const QString Quoted = USERFILE_Quote(Item);
    if (USERFILE_Unquote(Quoted) != Item || USERFILE_SplitItems(Quoted).size() != 1) abort();
    const QString Key = USERFILE_GetKey(Item).trimmed();
    const int Id = USERFILE_FindSetting(Key, true);
    if (Id < 0) continue;
    const int Value = USERFILE_ParseSettingValue(Id, USERFILE_GetItemValue(Item).trimmed());
    if (Id == USER_SETTING_DOCK_AREA && Value != 0 && DockAreaToStr(Value).isEmpty()) abort();
    if (Id == USER_SETTING_FILTER_BAR_SHOWN && Value != 0 && Value != 1) abort();
  }
}

void _CheckExpression(const QString& Line) {
  USER_EXPRESSION Expr;
  QString Window;
  if (!USERFILE_ParseExpressionLine(Line, &Expr, &Window)) return;
  if (strnlen(Expr.acExpression, sizeof(Expr.acExpression)) > USER_SETTING_MAX_TEXT) abort();
  if (strnlen(Expr.acMemoryZone, sizeof(Expr.acMemoryZone)) > USER_SETTING_MAX_TEXT) abort();
  if (!Window.isNull() && !USERFILE_IsExpressionOfWindow(Line, Window)) abort();
}

void _CheckToolBarItems(QString Line) {
  StripLineComment(Line);
  if (Line.contains("//")) abort();
  for (const QString& Item : Line.split(',')) {
    int Id = -1, Value = -1;
    if (!ParseToolBarSetting(Item.trimmed(), Id, Value)) continue;
    if (Id < 0 || Id >= TOOLBAR_NUM_SETTINGS) abort();
    if (Id == TOOLBAR_SETTING_FLOATING && Value != DOCK_AREA_FLOATING && Value != DOCK_AREA_TOP)
      abort();
    if ((Id == TOOLBAR_SETTING_X || Id == TOOLBAR_SETTING_Y) && Value < 0) abort();
  }
}

void _CheckSorted(const QStringList& Lines) {
  QStringList Sorted = Lines;
  CUserFile::SortLines(Sorted);
  if (Sorted.size() != Lines.size()) abort();
  for (int i = 1; i < Sorted.size(); ++i)
    if (USERFILE_GetKey(Sorted[i]) < USERFILE_GetKey(Sorted[i - 1])) abort();
  // Stable: lines of one key keep their order.
  QStringList Again = Sorted;
  CUserFile::SortLines(Again);
  if (Again != Sorted) abort();
  QStringList A = Lines, B = Sorted;
  std::sort(A.begin(), A.end());
  std::sort(B.begin(), B.end());
  if (A != B) abort();
  // Written with CR LF and read back: the same lines.
  const QString Joined = Sorted.join("\r\n");
  if (!Joined.isEmpty() && CUserFile::FromText("", Joined).GetLines("") != Sorted) abort();
}

} // namespace

// Every sampled-expression record written again reads back as itself, where the writer can
// carry it: texts without double quotes (a quote in one text moves the item boundaries of the
// whole line) or outer blanks, formats with a constant name.
void _CheckGraphedExpressions(const CUserFile& File) {
  for (const GRAPHED_EXPR& Rec : GRAPHEDEXPR_ParseLines(File)) {
    const QString Line = GRAPHEDEXPR_MakeLine(Rec);
    const QList<GRAPHED_EXPR> Back =
        GRAPHEDEXPR_ParseLines(CUserFile::FromText("fuzz.ydebug.user", Line));
    if (Back.size() != 1 || Line.contains('\n') || Line.contains('\r')) continue;
    const GRAPHED_EXPR& b = Back[0];
    const auto Plain = [](const QString& s) { return !s.contains('"') && s.trimmed() == s; };
    if (!Plain(Rec.Expression) || !Plain(Rec.MemoryZone)) continue;
    if (b.Expression != Rec.Expression || b.MemoryZone != Rec.MemoryZone) abort();
    if (!GRAPHEDEXPR_FormatName(Rec.DisplayFormat).isEmpty() &&
        b.DisplayFormat != Rec.DisplayFormat)
      abort();
    if (Rec.Color.isValid() && b.Color.rgb() != Rec.Color.rgb()) abort();
  }
}

// The smart-view windows' lines: each of two windows counts only lines that apply to it, and
// no more than the file's smart-view lines; no script is loaded, so no path comes back.
void _CheckSmartViewLines(const CUserFile& File) {
  static CSmartViewWindow* s_apWindows[2] = {new CSmartViewWindow(nullptr, "SmartView 1"),
                                             new CSmartViewWindow(nullptr, "SmartView 2")};
  const int Lines = (int)File.GetLines("SmartViewPlugin=").size();
  int Total = 0;
  for (CSmartViewWindow* pWindow : s_apWindows) {
    QString Path = "unset", Page;
    bool Toolbar = false;
    const int Count = pWindow->ParseUserFileInfo(File, &Path, &Page, &Toolbar);
    if (Count < 0 || Count > Lines) abort();
    if (Count > 0 && !Path.isEmpty()) abort();
    Total += Count;
  }
  if (Total > Lines) abort();
}

// The timeline's lines applied to the window item by item: every drop-down keeps a valid item,
// the panes' pixel widths stay positive and finite, and every setting reads back as a text.
void _CheckTimelineLines(const CUserFile& File) {
  static CTimelineWindow* s_pWindow = new CTimelineWindow(nullptr);
  const GRAPH_WINDOW_FORM& f = s_pWindow->Form();
  for (const QString& Line : File.GetLines("OpenWindow=\"Timeline\"")) {
    s_pWindow->ApplyUserSettingsStr(Line);
    for (const QComboBox* p : {f.comboBoxTimeScale, f.comboBoxPinCursor, f.comboBoxTimeStamps,
                               f.comboBoxAvgFilterTime, f.comboBoxAvgFilterLen})
      if (p->currentIndex() < 0 || p->currentIndex() >= p->count()) abort();
    for (int n = 0; n < PLOTPANE_NUM; ++n) {
      const double w = s_pWindow->GetPlotInfo(n)->PixelWidth;
      if (!std::isfinite(w) || w < 0) abort();
    }
    for (int Id : s_pWindow->GetUserSettings())
      s_pWindow->GetUserSettingValueStr(Id);
  }
}

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** ppArgv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  new QApplication(*pArgc, *ppArgv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t Size) {
  const QString Text = QString::fromUtf8((const char*)pData, (qsizetype)Size);
  const CUserFile File = CUserFile::FromText("fuzz.ydebug.user", Text);
  for (int N = 0; N < File.GetLineCount(); ++N) {
    _CheckItems(File, N);
    _CheckExpression(File.GetLine(N));
    _CheckToolBarItems(File.GetLine(N));
    StrToDockArea(File.GetLine(N));
  }
  _CheckSorted(File.GetLines(""));
  _CheckGraphedExpressions(File);
  _CheckSmartViewLines(File);
  _CheckTimelineLines(File);
  return 0;
}
