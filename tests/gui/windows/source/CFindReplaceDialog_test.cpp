// The source window's document tabs and the find dialog: Open modes, Close and the record
// look-ups; wildcards, row searches and placement as tables; Find All over the firmware
// sources against grep; F3, Shift+F3 and Ctrl+F3 on the real window against grep -o -b.
#include "gui/windows/source/CFindReplaceDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <functional>
#include <QTimer>
#include <QMenu>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMutexLocker>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <sstream>
#include <vector>

#include "core/appinfo.h"
#include "core/appsettings.h"
#include "core/hostif.h"
#include "core/coreif.h"
#include "core/log.h"
#include "core/sysvar.h"
#include "gui/widgets/syntax.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/CTextViewer.h"
#include "core/yfile.h"
#include "core/styleids.h"
#include "core/strconv.h"
#include "gui/widgets/CStatusBar.h"
#include "gui/windows/source/CFindReplaceDialog_priv.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CFindResultsWindow.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/widgets/textspan.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/support/test_tool.h"

class CFindReplaceDialogAccess {
public:
  explicit CFindReplaceDialogAccess(CFindReplaceDialog* p) : d(p) {}
  bool& MatchCase() { return d->m_MatchCase; }
  bool& WholeWord() { return d->m_MatchWholeWord; }
  bool& Wildcards() { return d->m_UseWildcards; }
  bool& Regexp() { return d->m_UseRegexp; }
  bool& AsmCode() { return d->m_SearchInlineAsmCode; }
  bool& ShowPaths() { return d->m_ShowFilePaths; }
  I32& LookIn() { return d->m_LookIn; }
  I32& FileIdx() { return d->m_FileIdx; }
  I32& Anchor() { return d->m_Anchor; }
  QPointF& AnchorOffset() { return d->m_AnchorOffset; }
  QStringList& SessionHistory() { return d->m_SessionHistory; }
  void RestoreSettings() { d->_RestoreSettings(); }
  void SaveSettings() { d->_SaveSettings(); }
  void StoreAnchor() { d->StoreAnchor(); }
  // The options at once, through the members, then the widgets follow.
  void SetOptions(bool Case, bool Word, bool Wild, bool Re) {
    d->m_MatchCase = Case;
    d->m_MatchWholeWord = Word;
    d->m_UseWildcards = Wild;
    d->m_UseRegexp = Re;
    d->m_SearchInlineAsmCode = false;
    d->UpdateControls();
  }

private:
  CFindReplaceDialog* d;
};

namespace {

// A text result's column and row index in its searched rows.
int _Col(const FIND_RESULT& r) {
  return (int)(U32)(r.TextPos & 0xFFFFFFFFu);
}
int _Row(const FIND_RESULT& r) {
  return (int)(U32)(r.TextPos >> 32);
}

const QString FIRMWARE_DIR = QStringLiteral(TAVIO_FIRMWARE_DIR);

std::vector<QString> _aLog; // console lines of the log

void _AddLogText(const QString& Text, I32) {
  _aLog.push_back(Text.trimmed());
}

I64 _Now = 0;
I64 _TestClock() {
  return _Now;
}

QStringList _FirmwareCFiles() {
  QStringList Paths;
  for (const QString& Name :
       QDir(FIRMWARE_DIR).entryList({QStringLiteral("*.c")}, QDir::Files, QDir::Name))
    Paths.append(FIRMWARE_DIR + QLatin1Char('/') + Name);
  return Paths;
}

std::string _Sh(const QString& s) {
  return "'" + s.toStdString() + "'";
}

class FindTest : public ::testing::Test {
protected:
  void SetUp() override {
    SRCTEST_App();
    APP_SetGuiThread();
    MSG_InitCatalogue();
    CONSOLE_SetAddTextFunc(_AddLogText);
    _aLog.clear();
    W = CSourceWindow::GetInstance();
    W->resize(800, 600);
    W->CloseAll();
    D = CFindReplaceDialog::GetInstance();
    D->m_OpenDocs.clear();
    D->m_ProjectFiles.clear();
    D->m_CurrentDoc.clear();
    D->m_SearchBackward = false;
    CFindReplaceDialogAccess(D).SetOptions(false, false, false, false);
    CFindReplaceDialogAccess(D).ShowPaths() = true;
  }
  void TearDown() override {
    CONSOLE_SetAddTextFunc(nullptr);
    LOG_Reset();
  }
  // The rows with results per file, and the (line, column) of each result, of a Find All.
  std::map<QString, std::set<int>>
  FindAllLines(std::map<QString, std::multiset<std::pair<int, int>>>* pCols = nullptr) {
    CFindResultsWindow* R = CFindResultsWindow::GetInstance();
    D->FindAll();
    std::map<QString, std::set<int>> Lines;
    for (const FIND_RESULT& r : R->GetCurrentPage().Results) {
      const U32 FileNo = (U32)r.Item.Row;
      const QString Path =
          W->GetFile(FileNo).FilePath.isEmpty() ? PathOfNo(FileNo) : W->GetFile(FileNo).FilePath;
      Lines[Path].insert(r.Item.Inst);
      if (pCols != nullptr) (*pCols)[Path].insert({r.Item.Inst, _Col(r)});
    }
    return Lines;
  }
  QString PathOfNo(U32 FileNo) {
    for (const QString& p : _FirmwareCFiles())
      if (W->GetFileNo(p) == FileNo) return p;
    return QString();
  }
  int TabWidth() { return W->GetEditor()->GetTabSpacing(); }
  // grep over the tab-expanded file: the line numbers with a match.
  std::set<int> GrepLines(const QString& Path, const std::string& Options, const QString& Pattern) {
    const std::string Cmd = "expand -t" + std::to_string(TabWidth()) + " " + _Sh(Path) +
                            " | grep -n " + Options + " -e " + _Sh(Pattern) + " | cut -d: -f1";
    std::istringstream In(TEST_RunTool(Cmd));
    std::set<int> Lines;
    for (int n; In >> n;)
      Lines.insert(n);
    return Lines;
  }
  // grep -n -o -b over the tab-expanded file: (line, column) of each match.
  std::vector<std::pair<int, int>> GrepMatches(const QString& Path, const std::string& Options,
                                               const QString& Pattern) {
    const std::string Expanded =
        TEST_RunTool("expand -t" + std::to_string(TabWidth()) + " " + _Sh(Path));
    std::vector<int> LineStart = {0, 0};
    for (size_t i = 0; i < Expanded.size(); i++)
      if (Expanded[i] == '\n') LineStart.push_back((int)i + 1);
    const std::string Cmd = "expand -t" + std::to_string(TabWidth()) + " " + _Sh(Path) +
                            " | grep -n -o -b " + Options + " -e " + _Sh(Pattern);
    std::istringstream In(TEST_RunTool(Cmd));
    std::vector<std::pair<int, int>> Matches;
    std::string Row;
    while (std::getline(In, Row)) {
      int Line = 0, Offset = 0;
      if (sscanf(Row.c_str(), "%d:%d:", &Line, &Offset) == 2)
        Matches.push_back({Line, Offset - LineStart[Line]});
    }
    return Matches;
  }
  CSourceWindow* W = nullptr;
  CFindReplaceDialog* D = nullptr;
};

//
// Documents
//

TEST_F(FindTest, OpenModesTabsAndLookups) {
  QSignalSpy Opened(W, &CSourceWindow::DocumentOpened);
  QSignalSpy Closed(W, &CSourceWindow::DocumentClosed);
  QSignalSpy Active(W, &CSourceWindow::ActiveDocumentChanged);
  const QString a = FIRMWARE_DIR + "/basic.c", b = FIRMWARE_DIR + "/blocks.c";
  const QString c = FIRMWARE_DIR + "/irqs.c", d = FIRMWARE_DIR + "/scopes.c";
  W->Open(a);
  W->Open(b, DOC_OPEN_LAST_TAB);
  W->Open(c, DOC_OPEN_NO_TAB, 7, QPoint(3, 4));
  EXPECT_FALSE(W->IsOpen(c)) << "registered without a tab";
  EXPECT_EQ(W->GetFileCount(), 3u);
  W->Open(c, DOC_OPEN_LAST_TAB, 99, QPoint(1, 1));
  W->Open(d);
  const QStringList Tabs = {d, a, b, c};
  ASSERT_EQ(W->GetDocumentCount(), 4);
  QStringList OpenDocs;
  for (const CSrcFile& f : W->GetOpenDocs())
    OpenDocs.append(f.FilePath);
  EXPECT_EQ(OpenDocs, Tabs);
  for (int i = 0; i < Tabs.size(); i++) {
    EXPECT_EQ(W->GetTabFilePath(i), Tabs[i]);
    EXPECT_EQ(W->GetTabFileNo(i), W->GetFile(Tabs[i]).FileNo);
    EXPECT_EQ(W->GetFile(i).TabIdx, i);
    EXPECT_EQ(W->GetTabWidget()->tabToolTip(i), Tabs[i]);
    EXPECT_EQ(W->GetTabWidget()->tabText(i), QFileInfo(Tabs[i]).fileName());
  }
  EXPECT_EQ(W->GetFile(c).SliderPos, 7) << "the second Open's positions are ignored";
  EXPECT_EQ(W->GetFile(c).CursorPos, QPoint(3, 4));
  EXPECT_EQ(Opened.count(), 4);
  ASSERT_NE(W->GetActiveFile(), nullptr);
  EXPECT_EQ(W->GetActiveFile()->FilePath, d);
  ASSERT_GE(Active.count(), 2);
  EXPECT_EQ(Active.first()[0].toString(), a);
  EXPECT_EQ(Active.last()[0].toString(), d);
  // An open document: mode 0 makes its tab current, modes 1 and 2 change nothing.
  W->Open(b, DOC_OPEN_LAST_TAB);
  W->Open(b, DOC_OPEN_NO_TAB);
  EXPECT_EQ(W->GetActiveFile()->FilePath, d);
  W->Open(b);
  EXPECT_EQ(W->GetActiveFile()->FilePath, b);
  EXPECT_EQ(Active.last()[0].toString(), b);
  EXPECT_EQ(W->GetDocumentCount(), 4);
  EXPECT_EQ(Opened.count(), 4);
  // Look-ups: a bare name, a tab, an unknown name.
  EXPECT_EQ(W->GetFile(QStringLiteral("blocks.c")).FilePath, b);
  EXPECT_EQ(W->GetFile(2).FilePath, b);
  EXPECT_TRUE(W->GetFile(QStringLiteral("nothere.c")).FilePath.isEmpty());
  EXPECT_TRUE(W->GetFile(9).FilePath.isEmpty());
  // A dragged tab renumbers the records and the tool tips.
  W->GetTabWidget()->tabBar()->moveTab(0, 3);
  const QStringList Moved = {a, b, c, d};
  for (int i = 0; i < Moved.size(); i++) {
    EXPECT_EQ(W->GetFile(Moved[i]).TabIdx, i);
    EXPECT_EQ(W->GetTabWidget()->tabToolTip(i), Moved[i]);
  }
  // Close by name; closing the last tab closes the documents without a tab too.
  W->Close(QStringLiteral("blocks.c"));
  ASSERT_EQ(Closed.count(), 1);
  EXPECT_EQ(Closed[0][0].toString(), b);
  EXPECT_TRUE(W->GetFile(b).FilePath.isEmpty());
  EXPECT_EQ(W->GetFile(c).TabIdx, 1);
  W->Open(FIRMWARE_DIR + "/watch.c", DOC_OPEN_NO_TAB);
  for (const QString& p : {a, c, d})
    W->Close(p);
  EXPECT_EQ(Closed.count(), 4);
  EXPECT_EQ(W->GetFileCount(), 0u);
  EXPECT_EQ(W->GetActiveFile(), nullptr);
}

// The signals read back from the meta-object: local indexes, signatures, parameter names.
TEST_F(FindTest, SourceWindowSignalsAndShorterOverloads) {
  const QMetaObject* m = W->metaObject();
  EXPECT_STREQ(m->className(), "CSourceWindow");
  const struct {
    const char* sSignature;
    QList<QByteArray> Names;
  } aSignals[] = {
      {"ResetExecCounters()", {}},
      {"DocumentOpened(QString)", {"FilePath"}},
      {"DocumentClosed(QString)", {"FilePath"}},
      {"DocumentSaved(QString)", {"FilePath"}},
      {"ActiveDocumentChanged(QString)", {"FilePath"}},
      {"DocumentStateChanged(U32,bool)", {"FileNo", "HasUnsavedChanges"}},
  };
  for (int i = 0; i < 6; i++) {
    const QMetaMethod Method = m->method(m->methodOffset() + i);
    EXPECT_EQ(Method.methodSignature(), aSignals[i].sSignature) << i;
    EXPECT_EQ(Method.methodType(), QMetaMethod::Signal) << i;
    EXPECT_EQ(Method.access(), QMetaMethod::Public) << i; // Qt 6's moc makes every signal public
    EXPECT_EQ(Method.parameterNames(), aSignals[i].Names) << i;
  }
  // The shorter overloads of Open, invoked by name, pass the defaults: mode 0, slider -1,
  // cursor (0, 0).
  const QString a = FIRMWARE_DIR + "/basic.c", b = FIRMWARE_DIR + "/blocks.c";
  W->Open(a);
  ASSERT_TRUE(QMetaObject::invokeMethod(W, "Open", Q_ARG(QString, b)));
  EXPECT_EQ(W->GetTabFilePath(0), b);
  EXPECT_EQ(W->GetActiveFile()->FilePath, b);
  EXPECT_EQ(W->GetFile(b).SliderPos, 0);
  EXPECT_EQ(W->GetFile(b).CursorPos, QPoint(0, 0));
  // The editor's document-state signal is passed on.
  QSignalSpy State(W, &CSourceWindow::DocumentStateChanged);
  emit W->GetEditor()->DocumentStateChanged(7, true);
  ASSERT_EQ(State.count(), 1);
  EXPECT_EQ(State[0][0].value<U32>(), 7u);
}

// The slots read back from the meta-object, in their order after the six signals.
TEST_F(FindTest, SourceWindowSlotTable) {
  struct ROW {
    const char* sSignature;
    const char* sNames; // parameter names, comma-separated
    const char* sResult;
    bool Protected;
  };
  // clang-format off
  const ROW aRows[] = {
    {"ReopenResolvedDocuments()", "", "void", false},
    {"ReopenAllDocs()", "", "void", false},
    {"ReopenDocument(QString,bool)", "FilePathOrName,ConfirmIfModified", "void", false},
    {"ResetFileSaveStates()", "", "void", false},
    {"SetShowSrcDocModifiedNotifications(bool)", "DoShow", "void", false},
    {"NotifyUserCloseAll()", "", "int", false},
    {"NotifyUserCloseAllButThis()", "", "int", false},
    {"NotifyUserClose(QString)", "FilePathOrName", "int", false},
    {"CloseAll()", "", "void", false},
    {"CloseAllButThis()", "", "void", false},
    {"CloseAllUneditedDocuments()", "", "void", false},
    {"Close(QString)", "FilePathOrName", "void", false},
    {"Export(QString,QString&)", "FilePath,OutErrorMsg", "bool", false},
    {"Export(QString,QString,QString&)", "SrcFilePath,CsvFilePath,OutErrorMsg", "bool", false},
    {"Open(QString,DOC_OPEN_MODES,int,QPoint)", "FilePath,Mode,SliderPos,CursorPos", "void", false},
    {"Open(QString,DOC_OPEN_MODES,int)", "FilePath,Mode,SliderPos", "void", false},
    {"Open(QString,DOC_OPEN_MODES)", "FilePath,Mode", "void", false},
    {"Open(QString)", "FilePath", "void", false},
    {"Save(QString)", "FileNameOrPath", "int", false},
    {"Save(U32)", "FileNo", "int", false},
    {"SaveAs(QString,QString)", "FileNameOrPath,NewFilePath", "int", false},
    {"SaveAs(U32,QString)", "FileNo,FilePathNew", "int", false},
    {"SaveCopyAs(QString,QString)", "FileNameOrPath,NewFilePath", "int", false},
    {"SaveCopyAs(U32,QString)", "FileNo,FilePathNew", "int", false},
    {"SaveAll()", "", "void", false},
    {"GetFileSizeLimitForReload()", "", "int", false},
    {"ResolveSrcLineColumn(CSrcLoc&,QString)", "Loc,SymbolName", "bool", false},
    {"IsEmpty()", "", "bool", false},
    {"IsOpen(QString)", "FilePathOrName", "bool", false},
    {"IsDocumentModified(U32)", "FileNo", "bool", false},
    {"HasDocumentWithUnsavedChanges(bool)", "LimitToSrcDocs", "bool", false},
    {"HasDocumentWithUnsavedChanges()", "", "bool", false},
    {"HasModifiedDocument(bool)", "LimitToSrcDocs", "bool", false},
    {"HasModifiedDocument()", "", "bool", false},
    {"GetDocSrcLineNumbers(U32,U32)", "FileNo,TextLineCnt", "QList<int>", false},
    {"GetDocTextLines(QString,bool)", "FilePath,IncludeInlineAsmCode", "QStringList", false},
    {"GetDocsWithUnsavedChangesFileNames()", "", "QStringList", false},
    {"GetFilePaths()", "", "QStringList", false},
    {"GetFileCount()", "", "U32", false},
    {"GetDocText(QString,bool)", "FilePathOrName,RequireDocOpen", "QString", false},
    {"GetDocText(QString)", "FilePathOrName", "QString", false},
    {"GetActiveDocTextLine(CSrcLoc)", "Loc", "QString", false},
    {"GetFileTextLine(CSrcLoc)", "Loc", "QString", false},
    {"GetHeaderFilePath()", "", "QString", false},
    {"GetImplFilePath()", "", "QString", false},
    {"GetFileNo(QString)", "FilePathOrName", "U32", false},
    {"GetTabFileNo(int)", "TabNo", "U32", false},
    {"GetTabFilePath(int)", "TabNo", "QString", false},
    {"GetActiveFile()", "", "void", false},
    {"GetFile(QString)", "FilePathOrName", "void", false},
    {"GetFile(U32)", "FileNo", "void", false},
    {"GetFile(int)", "TabNo", "void", false},
    {"GetOpenDocs()", "", "QSrcFiles", false},
    {"ClearPC()", "", "void", false},
    {"ShowProgramEntryPoint()", "", "void", false},
    {"SetAutoExpandPcLine(bool)", "Enabled", "void", false},
    {"ViewPC()", "", "void", false},
    {"EnsurePcVisible(bool)", "CenterInEditor", "void", false},
    {"ScrollToPc(bool)", "CenterInEditor", "void", false},
    {"SelectPcLine()", "", "void", false},
    {"GetPcLoc()", "", "CSrcLoc", false},
    {"GetPcTextPos()", "", "QPoint", false},
    {"Update(U64,U8)", "NewPC,StatusPC", "void", false},
    {"UpdateCodeProfile()", "", "void", false},
    {"StepIntoAsync()", "", "void", false},
    {"StepOutAsync()", "", "void", false},
    {"StepOverAsync()", "", "void", false},
    {"HighlightPcLine()", "", "void", false},
    {"HighlightCallSites()", "", "void", false},
    {"ExpandPcLine()", "", "void", false},
    {"ExpandAll()", "", "void", false},
    {"CollapseAll(bool)", "UpdateHistory", "void", false},
    {"CollapseAll()", "", "void", false},
    {"SetCurrentTab(int)", "Index", "void", false},
    {"SelectAll()", "", "void", false},
    {"UnselectAll()", "", "void", false},
    {"RemoveCursor()", "", "void", false},
    {"EnsureTextColVisible(int)", "Col", "void", false},
    {"EnsureTextLineVisible(int,bool)", "DocLine,CenterInEditor", "void", false},
    {"SetFocus()", "", "void", false},
    {"SetCursorTextPos(QPoint)", "TextPos", "void", false},
    {"ShowTooltipDelayed(QPoint)", "Pos", "void", false},
    {"HideTooltipWhenCursorOutsideEditor()", "", "void", false},
    {"SelectNextObsvPoint()", "", "void", false},
    {"SelectPrevObsvPoint()", "", "void", false},
    {"SelectSrcLoc(CSrcLoc,int,bool,bool)", "Loc,CharCnt,SetFocus,UpdateCursorHistory", "void", false},
    {"SelectSrcLoc(CSrcLoc,int,bool)", "Loc,CharCnt,SetFocus", "void", false},
    {"SelectSrcLoc(CSrcLoc,int)", "Loc,CharCnt", "void", false},
    {"SelectSrcLoc(CSrcLoc)", "Loc", "void", false},
    {"SelectText(QPoint,int,bool)", "TextPos,Len,CenterInEditor", "void", false},
    {"SelectText(QPoint,int)", "TextPos,Len", "void", false},
    {"SelectTextIn(U32,QPoint,int)", "FileNo,TextPos,Len", "void", false},
    {"GetSelectedText()", "", "QString", false},
    {"GetWordUnderCursor()", "", "QString", false},
    {"GetFileNameUnderCursor()", "", "QString", false},
    {"GetCursorTextPos()", "", "QPoint", false},
    {"GetTextPosAt(QPoint)", "EditorPos", "QPoint", false},
    {"GetWindowPos(QPoint)", "TextPos", "QPoint", false},
    {"GetContextMenuPos(QContextMenuEvent*)", "pEvent", "QPoint", false},
    {"GetCursorInfoStr(CURSOR_INFO)", "Info", "QString", false},
    {"ClearHighlights(QColor)", "Color", "void", false},
    {"ClearHighlights()", "", "void", false},
    {"Clear()", "", "void", false},
    {"CancelOperation()", "", "void", false},
    {"Repaint()", "", "void", false},
    {"IsVisible()", "", "bool", false},
    {"IsEscapeKeyOpActive()", "", "bool", false},
    {"ShowContextMenu(QPoint)", "Pos", "void", false},
    {"SetActive(bool)", "Active", "void", false},
    {"SetFont(int,QFont&)", "FontID,Font", "void", false},
    {"SetColor(int,QColor&)", "ColorID,Color", "void", false},
    {"SetPreference(int,I64)", "VarID,Value", "void", false},
    {"GetName()", "", "QString", false},
    {"GetStatusText()", "", "QString", false},
    {"GetTextEditor()", "", "CSourceEditor*", false},
    {"GetSideBar()", "", "CSideBar*", false},
    {"AdjustHeaderBarLeftMargin()", "", "void", false},
    {"SetHeaderBarVisible(bool)", "Visible", "void", false},
    {"SetHeaderBarLocked(bool)", "Locked", "void", false},
    {"UpdateDocTabBar()", "", "void", false},
    {"UpdateDocTabBarHighlights()", "", "void", false},
    {"UpdateDocTabBarTexts()", "", "void", false},
    {"UpdateSidebar()", "", "void", false},
    {"UpdateSidebarRowAddrs()", "", "void", false},
    {"UpdateSidebarIcons()", "", "void", false},
    {"InitHeaderBar(U32)", "FileNo", "void", false},
    {"SetHeaderBarSelection(ELF_SYM_HANDLE)", "hSymbol", "void", false},
    {"ClearSidebar()", "", "void", false},
    {"OnActionCutTriggered()", "", "void", true},
    {"OnActionPasteTriggered()", "", "void", true},
    {"OnActionLineNumberFreqTriggered(QAction*)", "pAction", "void", true},
    {"OnActionLockHeaderBarTriggered()", "", "void", true},
    {"OnActionGotoLineTriggered()", "", "void", true},
    {"OnActionGotoHeaderFileTriggered()", "", "void", true},
    {"OnActionShowPCTriggered()", "", "void", true},
    {"OnActionFindPrevTriggered()", "", "void", true},
    {"OnActionFindNextTriggered()", "", "void", true},
    {"OnActionFindNextUnderCursorTriggered()", "", "void", true},
    {"OnActionShowNextObsvPointTriggered()", "", "void", true},
    {"OnActionShowPrevObsvPointTriggered()", "", "void", true},
    {"OnActionSetNextStmntTriggered()", "", "void", true},
    {"OnActionSetNextPCTriggered()", "", "void", true},
    {"OnActionShowNextDocumentTriggered()", "", "void", true},
    {"OnActionShowPrevDocumentTriggered()", "", "void", true},
    {"OnActionShowInstEncodingsTriggered()", "", "void", true},
    {"OnActionShowCodeProfileTriggered()", "", "void", true},
    {"OnActionBreakOnChangeTriggered()", "", "void", true},
    {"OnActionRunToCursorTriggered()", "", "void", true},
    {"OnActionExpandLineTriggered()", "", "void", true},
    {"OnActionExpandAllLinesTriggered()", "", "void", true},
    {"OnActionOpenIncludeFileTriggered()", "", "void", true},
    {"OnActionCollapseLineTriggered()", "", "void", true},
    {"OnActionCollapseAllLinesTriggered()", "", "void", true},
    {"OnSizeChanged(int,int)", "w,h", "void", true},
    {"OnFocusChanged(bool)", "HasFocus", "void", true},
    {"OnTabBarClicked(QPoint,int)", "Pos,Button", "void", true},
    {"OnEditorClicked(QPoint,int)", "Pos,Button", "void", true},
    {"OnEditorDoubleClicked(QPoint,int)", "Pos,Button", "void", true},
    {"OnTooltipDelayTimerTimeout()", "", "void", true},
    {"OnDocLineExpansionStateToggled(int)", "DocLine", "void", true},
    {"OnTabBarArrowButtonPressed()", "", "void", true},
    {"OnTabCloseRequested(int)", "Index", "void", true},
    {"OnTabIndexChanged(int)", "Index", "void", true},
    {"OnTabMoved()", "", "void", true},
    {"OnSidebarClicked(int,int)", "Row,Button", "void", true},
    {"OnCursorPositionChanged()", "", "void", true},
    {"OnHorizontalScrollbarActionTriggered(int)", "Action", "void", true},
    {"OnVerticalScrollbarActionTriggered(int)", "Action", "void", true},
    {"OnVerticalScrollbarValueChanged(int)", "Value", "void", true},
    {"OnVerticalScrollbarRangeChanged()", "", "void", true},
    {"OnHeaderBarUpdateTimerTimeout()", "", "void", true},
    {"OnLineExpansionStateToggled(int)", "Line", "void", true},
    {"OnLineExpansionRequested()", "", "void", true},
    {"OnContextMenuRequested(QPoint)", "EditorPos", "void", true},
    {"OnHeaderBarContextMenuRequested(QPoint)", "Pos", "void", true},
    {"OnTabBarContextMenuRequested(QPoint)", "Pos", "void", true},
    {"OnSideBarContextMenuRequested(QPoint)", "Pos", "void", true},
    {"OnTextSelectionChanged()", "", "void", true},
    {"OnComboBoxScopeIndexChanged()", "", "void", true},
    {"OnComboBoxSymbolsIndexChanged()", "", "void", true},
    {"OnFontChanged()", "", "void", true},
    {"OnFontSizeChanged(int)", "PointSize", "void", true},
    {"OnGuiInitComplete()", "", "void", true},
    {"OnProjectFileSaved(QString)", "FilePath", "void", true},
    {"OnDocumentStateChanged(U32,bool)", "FileNo,HasUnsavedChanges", "void", true},
    {"OnDocumentEdited(EDIT_EVENT)", "Event", "void", true},
    {"OnMouseWheelScrolled(QObject*,QWheelEvent*)", "pSource,pEvent", "bool", true},
    {"OnMouseMoved(QMouseEvent*)", "pEvent", "void", true},
    {"OnMouseButtonClicked(QObject*,QMouseEvent*)", "pSource,pEvent", "void", true},
    {"OnMouseButtonDoubleClicked(QObject*,QMouseEvent*)", "pSource,pEvent", "void", true},
    {"OnMouseButtonReleased(QObject*,QMouseEvent*)", "pSource,pEvent", "void", true},
    {"OnCallFrameEvaluated(int,U32,U64*,U8*)", "StackPos,Cnt,paValues,paStatus", "void", true},
    {"OnInstCacheUpdated()", "", "void", true},
    {"OnBacktraceSelectionChanged(I64)", "InstIdx", "void", true},
    {"OnProgramFileOpened(QString)", "FilePath", "void", true},
  };
  // clang-format on
  const QMetaObject* m = W->metaObject();
  EXPECT_EQ(m->superClass(), &CWindow::staticMetaObject);
  // The side bar's selections are the base class's signals: none of the window's own hides them.
  ASSERT_EQ(m->methodCount() - m->methodOffset(), 6 + (int)(sizeof(aRows) / sizeof(aRows[0])))
      << "the six signals, the slots";
  EXPECT_EQ(m->propertyCount(), m->propertyOffset()) << "no properties of its own";
  // The slots start at local index 6 here.
  const int First = m->methodOffset() + 6;
  for (int i = 0; i < (int)(sizeof(aRows) / sizeof(aRows[0])); i++) {
    const ROW& r = aRows[i];
    const QMetaMethod Method = m->method(First + i);
    EXPECT_EQ(Method.methodSignature(), r.sSignature) << i;
    EXPECT_EQ(Method.methodType(), QMetaMethod::Slot) << r.sSignature;
    EXPECT_EQ(Method.access(), r.Protected ? QMetaMethod::Protected : QMetaMethod::Public)
        << r.sSignature;
    const QList<QByteArray> Names =
        QByteArray(r.sNames).isEmpty() ? QList<QByteArray>() : QByteArray(r.sNames).split(',');
    EXPECT_EQ(Method.parameterNames(), Names) << r.sSignature;
    EXPECT_STREQ(Method.typeName(), r.sResult) << r.sSignature;
  }
}

// The overrides run through the framework's interface; the written slots and the shorter
// overloads as a table of edge cases.
TEST_F(FindTest, SourceWindowSlotEdgeCases) {
  const QString a = FIRMWARE_DIR + "/basic.c";
  W->Open(a);
  CWindow* pBase = W;
  EXPECT_EQ(pBase->GetName(), "Source");
  W->GetEditor()->SelectText(QPoint(0, 0), 2);
  EXPECT_EQ(pBase->GetSelectedText(), W->GetEditor()->GetSelectedText());
  EXPECT_FALSE(pBase->IsEmpty());
  // Save by an unknown name: -1, and the operation by number is not reached.
  _aLog.clear();
  EXPECT_EQ(W->Save(QStringLiteral("no_such_file.c")), -1);
  EXPECT_TRUE(_aLog.empty());
  // Save of a number no document has: -1, nothing logged.
  int Result = 0;
  ASSERT_TRUE(QMetaObject::invokeMethod(W, "Save", Q_RETURN_ARG(int, Result), Q_ARG(U32, 1u)));
  EXPECT_EQ(Result, -1);
  EXPECT_TRUE(_aLog.empty());
  // The code profile's hook gets the current document's code ranges under the window's key;
  // without a hook nothing happens.
  static std::vector<std::pair<U32, QAddrRanges>> s_Stored;
  s_Stored.clear();
  ASSERT_TRUE(QMetaObject::invokeMethod(W, "UpdateCodeProfile"));
  CSourceWindow::SetCodeProfileRangesFunc(
      [](U32 Key, const QAddrRanges& Ranges) { s_Stored.emplace_back(Key, Ranges); });
  ASSERT_TRUE(QMetaObject::invokeMethod(W, "UpdateCodeProfile"));
  CSourceWindow::SetCodeProfileRangesFunc(nullptr);
  ASSERT_EQ(s_Stored.size(), 1u);
  EXPECT_EQ(s_Stored[0].first, (U32)qHash((quintptr)W));
  EXPECT_EQ(s_Stored[0].second, ELF_GetSrcFileAddrRanges(W->GetActiveFileNo()));
  EXPECT_TRUE(_aLog.empty());
  // ClearPC leaves the empty location.
  W->ClearPC();
  EXPECT_EQ(W->GetPcLoc().FileNo, 0u);
  EXPECT_EQ(W->GetPcLoc().Line, 0u);
  EXPECT_EQ(W->GetPc(), ~0ULL);
  // The records by reference give no result through the meta-object.
  for (const char* sSig : {"GetFile(QString)", "GetFile(U32)", "GetFile(int)", "GetActiveFile()"}) {
    const int Idx = W->metaObject()->indexOfMethod(sSig);
    ASSERT_GE(Idx, 0) << sSig;
    EXPECT_EQ(W->metaObject()->method(Idx).returnType(), QMetaType::Void) << sSig;
  }
  ASSERT_TRUE(QMetaObject::invokeMethod(W, "GetFile", Q_ARG(QString, a)));
  // The reload limit, the file text lines.
  EXPECT_EQ(W->GetFileSizeLimitForReload(), 5242880);
  EXPECT_EQ(W->GetFileTextLine(CSrcLoc(W->GetFileNo(a), 1)), W->GetDocTextLines(a, false).value(0));
  QTemporaryDir Dir;
  const QString Two = Dir.path() + "/two.c";
  QFile f(Two);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("a\nb");
  f.close();
  W->Open(Two, DOC_OPEN_NO_TAB);
  EXPECT_EQ(W->GetFileTextLine(CSrcLoc(W->GetFileNo(Two), 1)), "a");
  EXPECT_EQ(W->GetFileTextLine(CSrcLoc(W->GetFileNo(Two), 2)), "") << "no final line feed";
  // SetCurrentTab, the side bar and the cursor through their slots.
  ASSERT_TRUE(QMetaObject::invokeMethod(W, "SetCursorTextPos", Q_ARG(QPoint, QPoint(9999, 2))));
  EXPECT_EQ(W->GetCursorTextPos().y(), 2);
  EXPECT_LE(W->GetCursorTextPos().x(), W->GetDocTextLines(a, false).value(2).size());
  ASSERT_TRUE(QMetaObject::invokeMethod(W, "SetCurrentTab", Q_ARG(int, 0)));
  ASSERT_TRUE(QMetaObject::invokeMethod(W, "ClearSidebar"));
}

// The slots whose whole body is written on the window's members, and the overrides reached
// through the framework's interface, as tables of what each leaves behind.
// RemoveCursor leaves no cursor in the editor nor in the document's record; ShowContextMenu
// opens the menu of the area the point lies in.
TEST_F(FindTest, RemoveCursorAndTheMenuOfEachArea) {
  W->resize(800, 600);
  W->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
  W->Open(FIRMWARE_DIR + "/basic.c");
  W->SetCursorTextPos(QPoint(3, 5));
  ASSERT_EQ(QPoint(3, 5), W->GetCursorTextPos());
  W->RemoveCursor();
  EXPECT_EQ(QPoint(-1, -1), W->GetCursorTextPos());
  ASSERT_NE(nullptr, W->GetActiveFile());
  EXPECT_EQ(QPoint(-1, -1), W->GetActiveFile()->CursorPos);
  EXPECT_EQ("", W->GetCursorInfoStr(CURSOR_INFO_POS).toStdString());
  // The first entry of the menu a point opens; empty when none opens.
  QStringList All;
  const auto FirstEntry = [&](QPoint Pos) {
    QString First;
    All.clear();
    QTimer::singleShot(0, [&] {
      QMenu* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (pMenu == nullptr) return;
      for (QAction* a : pMenu->actions()) {
        if (!a->isSeparator() && First.isEmpty()) First = a->text();
        All << a->text();
      }
      pMenu->close();
    });
    W->ShowContextMenu(Pos);
    QCoreApplication::processEvents();
    return First;
  };
  // Each point taken just before its menu: the header bar may show meanwhile and move the rest.
  QWidget* pCanvas = W->GetEditor()->GetCanvas();
  EXPECT_EQ("Open Incl&ude File",
            FirstEntry(pCanvas->mapTo(W, QPoint(pCanvas->width() / 2, pCanvas->height() / 2)))
                .toStdString());
  CSideBar* pBar = W->GetSideBar();
  EXPECT_EQ("&Execution Counters",
            FirstEntry(pBar->mapTo(W, QPoint(2, pBar->height() / 2))).toStdString())
      << All.join('|').toStdString();
  W->hide();
}

// A font change: the side bar's rows follow the editor's line height, the tab row takes its
// tab's height, and the header bar's margin is a line height and one pixel while unlocked.
TEST_F(FindTest, FontChangesReachTheSideBarTabsAndHeaderMargin) {
  W->resize(800, 600);
  W->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
  W->Open(FIRMWARE_DIR + "/basic.c");
  SYSVAR_SetInt(PREF_LOCK_HEADER_BAR, 0);
  QWidget* pSpacer = W->findChild<QWidget*>("spacerWidget");
  ASSERT_NE(nullptr, pSpacer);
  const QFont Before = W->GetEditor()->GetCanvas()->font();
  for (int Grow : {8, 0}) {
    SCOPED_TRACE(Grow);
    QFont Font = Before;
    Font.setPointSize(Before.pointSize() + Grow);
    W->SetFont(FONT_SRC_CODE, Font);
    const int Line = W->GetEditor()->GetRowHeight();
    EXPECT_EQ(Line, W->GetSideBar()->RowHeight);
    EXPECT_EQ(W->GetTabWidget()->tabBar()->tabRect(0).height(), W->GetTabWidget()->height());
    EXPECT_EQ(Line + 1, pSpacer->width());
  }
  W->hide();
}

// A colour change reaches the text: the rows painted afterwards carry the new keyword colour.
TEST_F(FindTest, ColourChangeRecolorsThePaintedRows) {
  W->resize(800, 600);
  W->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
  W->Open(FIRMWARE_DIR + "/basic.c");
  CSourceEditor* E = W->GetEditor();
  const QColor Old = GetAppColor(COLOR_SYNTAX_KEYWORD);
  // The rows' spans in one colour after a paint of the visible rows.
  const auto Painted = [&](const QColor& Color) {
    E->GetCanvas()->grab();
    int Count = 0;
    for (int Row = 0; Row < E->GetRowCount() && Row < E->GetVisibleRowCount(); Row++) {
      for (const TEXT_SPAN& t : E->GetRow(Row).Spans)
        Count += t.Color == Color.rgb() ? 1 : 0;
    }
    return Count;
  };
  ASSERT_GT(Painted(Old), 0) << "keywords in view";
  QColor New(1, 2, 3);
  SetAppColor(COLOR_SYNTAX_KEYWORD, New, false);
  W->SetColor(COLOR_SYNTAX_KEYWORD, New);
  const int Recolored = Painted(New);
  QColor Back = Old;
  SetAppColor(COLOR_SYNTAX_KEYWORD, Back, false);
  W->SetColor(COLOR_SYNTAX_KEYWORD, Back);
  EXPECT_GT(Recolored, 0);
  W->hide();
}

// The view toggles Lock Header Bar and Instruction Encodings show their preferences after an
// action pass, also when the preferences were set without the window hearing of it.
TEST_F(FindTest, ViewTogglesFollowTheirPreferences) {
  QAction* pLock = W->findChild<QAction*>("actionSrcLockHeaderBar");
  QAction* pEnc = W->findChild<QAction*>("actionSrcShowInstEncodings");
  ASSERT_TRUE(pLock != nullptr && pEnc != nullptr);
  for (int Value : {1, 0}) {
    SCOPED_TRACE(Value);
    SYSVAR_SetInt(PREF_LOCK_HEADER_BAR, Value);
    SYSVAR_SetInt(PREF_SHOW_ENCODINGS_SRC, 1 - Value);
    W->UpdateActions();
    EXPECT_EQ(Value != 0, pLock->isChecked());
    EXPECT_EQ(Value == 0, pEnc->isChecked());
    EXPECT_TRUE(pLock->isVisible() && pLock->isEnabled() && pEnc->isVisible() && pEnc->isEnabled());
  }
  SYSVAR_SetInt(PREF_SHOW_ENCODINGS_SRC, 0);
}

TEST_F(FindTest, SourceWindowWrittenSlotsAndOverrides) {
  const QString a = FIRMWARE_DIR + "/basic.c", b = FIRMWARE_DIR + "/blocks.c";
  // Edit.Preference is observed through an action of its own, the command's only row.
  GUI_ACTION Row{};
  Row.Id = ACTION_ID("Edit.Preference");
  Row.sPrototype = QStringLiteral("__api__ int Edit.Preference (int SysVarID, __int64 Value);");
  Row.sArgNames = QStringLiteral("ID, Value");
  Row.sObjectName = QStringLiteral("actionEditPreference");
  Row.SysVarId = ACTION_NO_SYSVAR;
  ACTION_InstallTable(&Row, 1);
  QWidget Holder;
  QAction* pEditPref = new QAction(&Holder);
  pEditPref->setObjectName(QStringLiteral("actionEditPreference"));
  ACTION_LinkWidgetActions(&Holder);
  ACTION_SetEnabled(ACTION_ID("Edit.Preference"), true, -1);
  QStringList Edited; // "NAME=value" of each run
  QObject::connect(pEditPref, &QAction::triggered, [&] {
    const QStringList Args = ACTION_GetArgs(ACTION_ID("Edit.Preference"));
    Edited.append(Args.value(0) + "=" + Args.value(1));
  });
  // The view toggles set their preference to their check state.
  struct TOGGLE {
    const char* sAction;
    const char* sSlot;
    const char* sPref;
  };
  const TOGGLE aToggle[] = {
      {"actionSrcShowCodeProfile", "OnActionShowCodeProfileTriggered",
       "PREF_SHOW_EXEC_COUNTERS_SRC"},
      {"actionSrcShowInstEncodings", "OnActionShowInstEncodingsTriggered",
       "PREF_SHOW_ENCODINGS_SRC"},
      {"actionSrcLockHeaderBar", "OnActionLockHeaderBarTriggered", "PREF_LOCK_HEADER_BAR"},
  };
  for (const TOGGLE& t : aToggle) {
    QAction* pAction = W->findChild<QAction*>(QLatin1String(t.sAction));
    ASSERT_NE(pAction, nullptr) << t.sAction;
    EXPECT_TRUE(pAction->isCheckable()) << t.sAction;
    for (bool Checked : {true, false}) {
      Edited.clear();
      pAction->setChecked(Checked);
      ASSERT_TRUE(QMetaObject::invokeMethod(W, t.sSlot));
      EXPECT_EQ(Edited, QStringList{QString(t.sPref) + (Checked ? "=yes" : "=no")}) << t.sAction;
    }
  }
  // The check marks follow the preferences the window is given.
  CWindow* pBase = W;
  pBase->SetPreference(PREF_SHOW_EXEC_COUNTERS_SRC, 1);
  EXPECT_TRUE(W->findChild<QAction*>("actionSrcShowCodeProfile")->isChecked());
  pBase->SetPreference(PREF_SHOW_EXEC_COUNTERS_SRC, 0);
  EXPECT_FALSE(W->findChild<QAction*>("actionSrcShowCodeProfile")->isChecked());
  // The line-number frequency: the action's number; data without a number sets 0, a number
  // beyond 31 bits is ignored.
  struct FREQ {
    QVariant Data;
    QStringList Expected;
  };
  const FREQ aFreq[] = {
      {QVariant(5), {"PREF_LINE_NUMBER_FREQ=5 Hz"}}, // the preference's text of 5
      {QVariant(QStringLiteral("none")), {"PREF_LINE_NUMBER_FREQ=Off"}}, // of 0
      {QVariant(), {"PREF_LINE_NUMBER_FREQ=Off"}},
      {QVariant(qulonglong(1) << 40), {}},
  };
  for (const FREQ& f : aFreq) {
    QAction Freq;
    Freq.setData(f.Data);
    Edited.clear();
    ASSERT_TRUE(
        QMetaObject::invokeMethod(W, "OnActionLineNumberFreqTriggered", Q_ARG(QAction*, &Freq)));
    EXPECT_EQ(Edited.join(";").toStdString(), f.Expected.join(";").toStdString())
        << f.Data.toString().toStdString();
  }
  // Reset Execution Counters is the signal.
  QSignalSpy Reset(W, &CSourceWindow::ResetExecCounters);
  W->findChild<QAction*>("actionSrcResetCodeProfile")->trigger();
  EXPECT_EQ(Reset.count(), 1);
  // The header bar shows and hides.
  QFrame* pHeader = W->findChild<QFrame*>(QStringLiteral("frameHeaderBar"));
  ASSERT_NE(pHeader, nullptr);
  for (bool Visible : {true, false}) {
    ASSERT_TRUE(QMetaObject::invokeMethod(W, "SetHeaderBarVisible", Q_ARG(bool, Visible)));
    EXPECT_EQ(!pHeader->isHidden(), Visible);
  }
  // SetCurrentTab without a tab changes nothing.
  W->CloseAll();
  W->SetCurrentTab(3);
  EXPECT_EQ(W->GetActiveFile(), nullptr);
  // GetFile through the meta-object leaves the result slot as it was.
  W->Open(a);
  const int Idx = W->metaObject()->indexOfMethod("GetFile(QString)");
  ASSERT_GE(Idx, 0);
  QString Arg = a;
  quint64 Sentinel = 0x5A5A5A5A5A5A5A5Aull;
  void* aArgs[] = {&Sentinel, &Arg};
  W->qt_metacall(QMetaObject::InvokeMetaMethod, Idx, aArgs);
  EXPECT_EQ(Sentinel, 0x5A5A5A5A5A5A5A5Aull);
  // The text of the shown document's line; empty for another file or a line beyond the end.
  const QStringList Lines = W->GetDocTextLines(a, false);
  ASSERT_GE(Lines.size(), 3);
  const U32 No = W->GetFileNo(a);
  EXPECT_EQ(W->GetActiveDocTextLine(CSrcLoc(No, 3)), Lines[2]);
  EXPECT_EQ(W->GetActiveDocTextLine(CSrcLoc(No, 0)), QString());
  EXPECT_EQ(W->GetActiveDocTextLine(CSrcLoc(No, (U32)Lines.size() + 5)), QString());
  W->Open(b, DOC_OPEN_NO_TAB);
  EXPECT_EQ(W->GetActiveDocTextLine(CSrcLoc(W->GetFileNo(b), 1)), QString());
  // The overrides through the framework's interface.
  W->GetEditor()->SelectText(QPoint(0, 2), 3);
  EXPECT_EQ(pBase->GetName(), "Source");
  EXPECT_EQ(pBase->GetSelectedText(), Lines[2].left(3));
  EXPECT_EQ(pBase->GetWordUnderCursor(), W->GetEditor()->GetTextAtCursor(0));
  EXPECT_FALSE(pBase->IsEmpty());
  pBase->SetActive(false);
  EXPECT_FALSE(W->GetSideBar()->IsActive);
  pBase->SetActive(true);
  EXPECT_TRUE(W->GetSideBar()->IsActive);
  pBase->Update(0x1234, 0);
  EXPECT_EQ(W->GetPc(), 0x1234u);
  W->ClearPC();
  // SetFocus: the source window active, the disassembly window not.
  W->show();
  ASSERT_TRUE(QMetaObject::invokeMethod(W, "SetFocus"));
  EXPECT_TRUE(W->IsActive());
  // Clear closes every document, registered ones too, without a signal per document.
  QSignalSpy Closed(W, &CSourceWindow::DocumentClosed);
  pBase->Clear();
  EXPECT_EQ(Closed.count(), 0);
  EXPECT_EQ(W->GetFileCount(), 0u);
  EXPECT_EQ(W->GetActiveFile(), nullptr);
  W->hide();
}

// SelectSrcLoc opens the location's document and selects from the location, clipped to the
// line; locations without a file or line change nothing. ViewPC selects the PC's line.
TEST_F(FindTest, SelectSrcLocAndViewPC) {
  QTemporaryDir Dir;
  const QString Path = Dir.path() + "/s.c";
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("int a;\nint hello_world;\nint z;\n");
  f.close();
  W->Open(FIRMWARE_DIR + "/basic.c");
  W->Open(Path, DOC_OPEN_NO_TAB);
  const U32 No = W->GetFileNo(Path);
  struct ROW {
    CSrcLoc Loc;
    int CharCnt;
    const char* sActive; // the active document's file name afterwards
    const char* sSelected;
  };
  const ROW aRows[] = {
      {CSrcLoc(No, 0), 3, "basic.c", ""},             // no line
      {CSrcLoc(0, 2), 3, "basic.c", ""},              // no file
      {CSrcLoc(SRCLOC_NO_FILE, 2), 3, "basic.c", ""}, // no file
      {CSrcLoc(No, 2, 4), 5, "s.c", "hello"},
      {CSrcLoc(No, 2, 10), 99, "s.c", "world;"}, // clipped to the line
      {CSrcLoc(No, 3), 0, "s.c", ""},
  };
  for (const ROW& r : aRows) {
    W->GetEditor()->ClearSelection();
    ASSERT_TRUE(
        QMetaObject::invokeMethod(W, "SelectSrcLoc", Q_ARG(CSrcLoc, r.Loc), Q_ARG(int, r.CharCnt)));
    ASSERT_NE(W->GetActiveFile(), nullptr);
    EXPECT_EQ(W->GetActiveFile()->FileName, r.sActive) << r.Loc.Line << ":" << r.Loc.Column;
    EXPECT_EQ(W->GetSelectedText(), r.sSelected) << r.Loc.Line << ":" << r.Loc.Column;
  }
  EXPECT_EQ(W->GetCursorTextPos().y(), 2);
  // The PC's line.
  W->Open(FIRMWARE_DIR + "/basic.c");
  W->SetPcLoc(CSrcLoc(No, 2));
  W->ViewPC();
  EXPECT_EQ(W->GetActiveFile()->FilePath, Path);
  EXPECT_EQ(W->GetCursorTextPos(), QPoint(0, 1));
  W->ClearPC();
}

// A match in a document the program does not name (numbered by its path) is shown.
TEST_F(FindTest, SelectTextInOwnDocument) {
  QTemporaryDir Dir;
  const QString Notes = Dir.path() + "/notes.txt";
  QFile f(Notes);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("first line\nthe needle here\n");
  f.close();
  W->Open(Notes, DOC_OPEN_LAST_TAB);
  W->Open(FIRMWARE_DIR + "/basic.c");
  W->SelectTextIn(W->GetFileNo(Notes), QPoint(4, 1), 6);
  ASSERT_NE(W->GetActiveFile(), nullptr);
  EXPECT_EQ(W->GetActiveFile()->FilePath, Notes);
  EXPECT_EQ(W->GetSelectedText(), QStringLiteral("needle"));
}

//
// Patterns and rows
//

TEST(FindPattern, SearchRow) {
  struct ROW {
    const char* sPattern;
    const char* sRow;
    int Col;
    bool Backward;
    int Idx, Len;
  };
  const ROW aRows[] = {
      {"aa", "aaaa", 0, false, 0, 2},  {"aa", "aaaa", 1, false, 1, 2},
      {"aa", "aaaa", 3, false, -1, 0}, {"aa", "aaaa", -1, true, 2, 2},
      {"aa", "aaaa", 2, true, 1, 2},   {"aa", "aaaa", 0, true, -1, 0},
      {"ab", "xabab", 3, false, 3, 2}, {"ab", "xabab", 3, true, 1, 2}, // from a match's column
      {"a*", "bbb", 0, false, 0, 0},   {"x", "", -1, true, -1, 0},
      {"x", "x", 5, false, -1, 0},
  };
  for (const ROW& r : aRows) {
    int Len = -7;
    const QRegularExpression Re(QString::fromUtf8(r.sPattern));
    const int Idx = FINDDLG_SearchRow(Re, QString::fromUtf8(r.sRow), r.Col, r.Backward, &Len);
    EXPECT_EQ(Idx, r.Idx) << r.sPattern << " in " << r.sRow << " from " << r.Col;
    EXPECT_EQ(Len, r.Len) << r.sPattern << " in " << r.sRow << " from " << r.Col;
  }
}

TEST_F(FindTest, CreateRegExpByOptions) {
  struct ROW {
    bool Case, Word, Wild, Re;
    const char* sText;
    const char* sRow;
    int Idx;
  };
  const ROW aRows[] = {
      {false, false, false, false, "a.b", "axb a.b", 4}, // escaped
      {false, false, false, false, "MAIN", "int main", 4},
      {true, false, false, false, "MAIN", "int main", -1},
      {false, true, false, false, "in", "int in", 4},
      {false, false, false, true, "i.t", "x int", 2},
      {false, false, true, false, "m*n", "a main", 2},
      {false, true, true, false, "i*t", "xint", 1}, // the wildcard wins over whole word
  };
  CFindReplaceDialogAccess A(D);
  for (const ROW& r : aRows) {
    A.MatchCase() = r.Case;
    A.WholeWord() = r.Word;
    A.Wildcards() = r.Wild;
    A.Regexp() = r.Re;
    D->m_FindText = QString::fromUtf8(r.sText);
    EXPECT_EQ(QString::fromUtf8(r.sRow).indexOf(D->CreateRegExp()), r.Idx) << r.sText;
  }
  // An invalid expression: one log line and no search.
  A.Regexp() = true;
  A.Wildcards() = A.WholeWord() = false;
  D->m_FindText = QStringLiteral("(unclosed");
  _aLog.clear();
  EXPECT_FALSE(D->CreateRegExp().isValid());
  EXPECT_EQ(_aLog.size(), 1u);
  // A pathological expression ends at PCRE's limit.
  D->m_FindText = QStringLiteral("(a+)+$");
  const QString Row = QString(40, QLatin1Char('a')) + QLatin1Char('!');
  int Len = 0;
  EXPECT_EQ(FINDDLG_SearchRow(D->CreateRegExp(), Row, 0, false, &Len), -1);
}

//
// Placement
//

TEST(FindPlacement, AnchorTable) {
  const QRect Parent(0, 0, 1000, 800);
  struct ROW {
    QRect Frame;
    int Anchor;
    double x, y;
  };
  const ROW aRows[] = {
      {QRect(10, 20, 300, 400), 0, 0.01, 0.025},
      {QRect(700, 10, 300, 200), 1, 0.0, 0.0125}, // right edges: 999 and 999
      {QRect(650, 550, 300, 200), 2, -0.05, -0.0625},
      {QRect(0, 500, 300, 300), 3, 0.0, 0.0},
      {QRect(350, 300, 300, 200), 4, 0.0, 0.0},
      {QRect(0, 0, 1000, 800), 0, 0.0, 0.0}, // a tie: the lower anchor
  };
  for (const ROW& r : aRows) {
    const FINDDLG_ANCHOR a = FINDDLG_StoreAnchor(Parent, r.Frame, QPointF(0.5, 0.5));
    EXPECT_EQ(a.Anchor, r.Anchor) << r.Frame.x() << "," << r.Frame.y();
    EXPECT_DOUBLE_EQ(a.Offset.x(), r.x) << r.Frame.x() << "," << r.Frame.y();
    EXPECT_DOUBLE_EQ(a.Offset.y(), r.y) << r.Frame.x() << "," << r.Frame.y();
    EXPECT_EQ(FINDDLG_AnchoredPos(Parent, r.Frame.size(), a.Anchor, a.Offset), r.Frame.topLeft());
  }
  // A zero-size parent keeps the offset; an anchor outside 0..4 uses the top-left corner.
  const FINDDLG_ANCHOR z = FINDDLG_StoreAnchor(QRect(0, 0, 0, 0), QRect(5, 5, 10, 10), {0.25, -1});
  EXPECT_EQ(z.Offset, QPointF(0.25, -1));
  EXPECT_EQ(FINDDLG_AnchoredPos(Parent, QSize(10, 10), 9, QPointF(0.1, 0.1)), QPoint(100, 80));
  // Stored offsets: finite and within -2..2.
  EXPECT_TRUE(FINDDLG_IsValidOffset({-2, 2}));
  EXPECT_FALSE(FINDDLG_IsValidOffset({2.5, 0}));
  EXPECT_FALSE(FINDDLG_IsValidOffset({NAN, 0}));
  EXPECT_FALSE(FINDDLG_IsValidOffset({0, INFINITY}));
}

//
// Dialog state
//

TEST_F(FindTest, ExclusiveOptionsAndStoredSettings) {
  // Checking one of the three unchecks the other two; unchecking changes nothing else.
  D->Ui.checkBoxMatchWholeWord->setChecked(true);
  D->Ui.checkBoxUseRegexp->setChecked(true);
  CFindReplaceDialogAccess A(D);
  EXPECT_FALSE(A.WholeWord());
  EXPECT_TRUE(A.Regexp());
  D->Ui.checkBoxUseWildcards->setChecked(true);
  EXPECT_FALSE(A.Regexp());
  EXPECT_TRUE(A.Wildcards());
  D->Ui.checkBoxUseWildcards->setChecked(false);
  EXPECT_FALSE(A.Wildcards() || A.Regexp() || A.WholeWord());
  // Stored settings with all three set: the last in the order of UpdateControls wins.
  const QStringList Group = {"AppData", "FindReplaceDialog"};
  AppSettings::SetValue(Group, "MatchWholeWordChecked", true);
  AppSettings::SetValue(Group, "UseWildcardsChecked", true);
  AppSettings::SetValue(Group, "UseRegexpChecked", true);
  QStringList History;
  for (int i = 0; i < 30; i++)
    History << QString("t%1").arg(i % 25);
  AppSettings::SetValue(Group, "SearchHistory", History);
  AppSettings::SetValue(Group, "AnchorOffset", QPointF(NAN, 0.5));
  AppSettings::SetValue(Group, "LookInText", 7);
  A.RestoreSettings();
  D->UpdateControls();
  EXPECT_TRUE(A.Regexp());
  EXPECT_FALSE(A.WholeWord() || A.Wildcards());
  EXPECT_TRUE(D->Ui.checkBoxUseRegexp->isChecked());
  EXPECT_FALSE(D->Ui.checkBoxMatchWholeWord->isChecked() ||
               D->Ui.checkBoxUseWildcards->isChecked());
  EXPECT_EQ(D->Ui.comboBoxFindWhat->count(), CFindReplaceDialog::MAX_HISTORY);
  EXPECT_EQ(D->Ui.comboBoxFindWhat->itemText(0), "t0");
  EXPECT_EQ(D->Ui.comboBoxFindWhat->findText("t1"), 1) << "duplicates removed";
  EXPECT_EQ(A.AnchorOffset(), QPointF(0, 0)) << "a stored offset that is not finite centres";
  EXPECT_EQ(A.LookIn(), 0);
  A.SaveSettings();
  EXPECT_EQ(AppSettings::Value(Group, "SearchHistory").toStringList().size(),
            CFindReplaceDialog::MAX_HISTORY);
  EXPECT_FALSE(AppSettings::Value(Group, "MatchWholeWordChecked").toBool());
}

// A close keeps the text searched last as the find text, and the history stays at 20.
TEST_F(FindTest, HistoryAndTextAfterClose) {
  QTemporaryDir Dir;
  const QString Path = Dir.path() + "/h.c";
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("alpha beta\n");
  f.close();
  W->Open(Path);
  QPoint Pos(0, 0);
  for (int i = 0; i < 25; i++) {
    D->Find(QString("w%1").arg(i), Path, Pos);
    EXPECT_LE(D->Ui.comboBoxFindWhat->count(), CFindReplaceDialog::MAX_HISTORY);
  }
  D->Find(QStringLiteral("beta"), Path, Pos);
  D->Find(QStringLiteral("alpha"), Path, Pos);
  D->Find(QStringLiteral("beta"), Path, Pos); // again: not inserted a second time
  EXPECT_EQ(D->Ui.comboBoxFindWhat->itemText(0), "alpha");
  EXPECT_EQ(D->Ui.comboBoxFindWhat->findText("beta"), 1);
  D->reject();
  EXPECT_EQ(D->GetFindText(), "beta");
}

// Moves within 1000 ms after the command showed the dialog are its own placement.
TEST_F(FindTest, OwnPlacementWithinOneSecond) {
  QWidget Parent;
  Parent.resize(1000, 800);
  QWidget* pOldParent = D->parentWidget();
  D->setParent(&Parent, D->windowFlags());
  CFindReplaceDialogAccess A(D);
  CFindReplaceDialog::SetClock(_TestClock);
  _Now = 50000;
  D->m_ShownAt = _Now;
  A.AnchorOffset() = QPointF(0.125, 0.25);
  A.Anchor() = 0;
  QMoveEvent Move(QPoint(1, 1), QPoint(0, 0));
  _Now += 1000;
  QCoreApplication::sendEvent(D, &Move);
  EXPECT_EQ(A.AnchorOffset(), QPointF(0.125, 0.25)) << "1000 ms: its own placement";
  _Now += 1;
  QCoreApplication::sendEvent(D, &Move);
  EXPECT_NE(A.AnchorOffset(), QPointF(0.125, 0.25)) << "1001 ms: the user's move";
  CFindReplaceDialog::SetClock(nullptr);
  D->setParent(pOldParent, D->windowFlags());
}

//
// Find All against grep
//

TEST_F(FindTest, FindAllAgainstGrep) {
  const QStringList Files = _FirmwareCFiles();
  ASSERT_GE(Files.size(), 10);
  struct ROW {
    const char* sText;
    bool Case, Word, Re;
    const char* sGrep;
  };
  const ROW aRows[] = {
      {"count", false, false, false, "-i -F"}, {"Int", true, false, false, "-F"},
      {"i", false, true, false, "-i -w -F"},   {"[a-z]+_t\\b", false, false, true, "-i -P"},
      {"^static", true, false, true, "-P"},    {"(", false, false, false, "-i -F"},
  };
  CFindReplaceDialogAccess A(D);
  for (int LookIn : {1, 2}) {
    W->CloseAll();
    if (LookIn == 1) {
      for (const QString& p : Files)
        W->Open(p, DOC_OPEN_LAST_TAB);
      D->m_OpenDocs = W->GetFilePaths();
    } else {
      D->m_ProjectFiles = Files;
    }
    A.LookIn() = LookIn;
    for (const ROW& r : aRows) {
      A.SetOptions(r.Case, r.Word, false, r.Re);
      A.LookIn() = LookIn;
      D->m_FindText = QString::fromUtf8(r.sText);
      const auto Ours = FindAllLines();
      for (const QString& p : Files) {
        const std::set<int> Grep = GrepLines(p, r.sGrep, D->m_FindText);
        const auto It = Ours.find(p);
        EXPECT_EQ(It == Ours.end() ? std::set<int>() : It->second, Grep)
            << r.sText << " in " << p.toStdString() << " look-in " << LookIn;
      }
    }
  }
  // A word that cannot overlap itself: the count and the columns of grep -o -b.
  A.SetOptions(true, false, false, false);
  D->m_FindText = QStringLiteral("return");
  std::map<QString, std::multiset<std::pair<int, int>>> Cols;
  FindAllLines(&Cols);
  size_t Total = 0;
  for (const QString& p : Files) {
    const auto Grep = GrepMatches(p, "-F", D->m_FindText);
    Total += Grep.size();
    const std::multiset<std::pair<int, int>> Expected(Grep.begin(), Grep.end());
    EXPECT_EQ(Cols[p], Expected) << p.toStdString();
  }
  EXPECT_EQ(CFindResultsWindow::GetInstance()->GetCurrentPage().Results.size(), (qsizetype)Total);
  EXPECT_EQ(std::to_string(Total) + "\n",
            TEST_RunTool("cat " + _Sh(FIRMWARE_DIR) + "/*.c | grep -o -F return | wc -l"));
}

// Look-in "Current Project" as the command fills it: each fixture program's source paths (the
// compiler named them under /firmware, a folder that does not exist here) found by the file
// finder in the fixture folder, then the rows with results per file against grep.
TEST_F(FindTest, FindAllOverEachProgramsFiles) {
  CFileFinder* F = CFileFinder::GetInstance();
  F->Reset();
  F->AddSearchPath(FIRMWARE_DIR);
  struct ROW {
    const char* sText;
    bool Case, Word, Re;
    const char* sGrep;
  };
  const ROW aRows[] = {
      {"count", false, false, false, "-i -F"},
      {"i", true, true, false, "-w -F"},
      {"[a-z]+_t\\b", false, false, true, "-i -P"},
  };
  CFindReplaceDialogAccess A(D);
  const QStringList Elfs =
      QDir(FIRMWARE_DIR).entryList({QStringLiteral("*.elf")}, QDir::Files, QDir::Name);
  ASSERT_GE(Elfs.size(), 10);
  std::set<QString> Searched;
  for (const QString& Elf : Elfs) {
    QStringList Named;
    {
      QMutexLocker Lock(&ELF_Mutex());
      ASSERT_EQ(ELF_Open(FIRMWARE_DIR + "/" + Elf), 0) << Elf.toStdString();
      Named = ELF_GetSrcFilePaths();
    }
    // The C files of the fixture folder the program names, each found there.
    QStringList Files;
    for (const QString& p : Named) {
      const QString Local = FIRMWARE_DIR + "/" + QFileInfo(p).fileName();
      if (!p.endsWith(".c") || !QFile::exists(Local)) continue;
      EXPECT_EQ(F->FindFile(p, false).toStdString(), Local.toStdString());
      Files.append(Local);
    }
    Files.removeDuplicates();
    D->m_ProjectFiles = Files;
    for (const ROW& r : aRows) {
      A.SetOptions(r.Case, r.Word, false, r.Re);
      A.LookIn() = 2;
      D->m_FindText = QString::fromUtf8(r.sText);
      const auto Ours = FindAllLines();
      for (const QString& p : Files) {
        const auto It = Ours.find(p);
        EXPECT_EQ(It == Ours.end() ? std::set<int>() : It->second,
                  GrepLines(p, r.sGrep, D->m_FindText))
            << r.sText << " in " << p.toStdString() << " of " << Elf.toStdString();
        Searched.insert(p);
      }
    }
  }
  {
    QMutexLocker Lock(&ELF_Mutex());
    ELF_Close();
  }
  F->Reset();
  EXPECT_GE(Searched.size(), 10u) << "most fixture C files belong to a program";
}

TEST_F(FindTest, FindAllEdgeCases) {
  QTemporaryDir Dir;
  const QString Path = Dir.path() + "/e.c";
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("aaaa\naxxbx\n");
  f.close();
  CFindResultsWindow* R = CFindResultsWindow::GetInstance();
  CFindReplaceDialogAccess A(D);
  D->m_ProjectFiles = {Path};
  A.LookIn() = 2;
  struct ROW {
    const char* sText;
    bool Re;
    std::vector<std::pair<int, int>> Results; // (row, column)
  };
  const ROW aRows[] = {
      {"aa", false, {{0, 0}, {0, 1}, {0, 2}}},
      {"x*", true, {{1, 1}, {1, 2}, {1, 4}}}, // empty matches skipped
  };
  for (const ROW& r : aRows) {
    A.SetOptions(false, false, false, r.Re);
    A.LookIn() = 2;
    D->m_FindText = QString::fromUtf8(r.sText);
    D->FindAll();
    std::vector<std::pair<int, int>> Got;
    for (const FIND_RESULT& m : R->GetCurrentPage().Results) {
      Got.push_back({_Row(m), _Col(m)});
      EXPECT_GT(m.MatchLen, 0);
    }
    EXPECT_EQ(Got, r.Results) << r.sText;
  }
  // Wildcards: "*" crosses "/", "?" is one character; the lines and matches of each pattern.
  QFile g(Path);
  ASSERT_TRUE(g.open(QIODevice::WriteOnly));
  g.write("#include \"src/lib/x.h\"\nint a_b = 0;\nchar* p = \"a/b\";\n");
  g.close();
  struct WILD {
    const char* sPattern;
    std::vector<std::tuple<int, int, int>> Results; // (row, column, length)
  };
  const WILD aWild[] = {
      {"src/*.h", {{0, 10, 11}}},
      {"a?b", {{1, 4, 3}, {2, 11, 3}}},
      {"\"*/*\"", {{0, 9, 13}, {2, 10, 5}}},
  };
  for (const WILD& w : aWild) {
    A.SetOptions(false, false, true, false);
    A.LookIn() = 2;
    D->m_FindText = QString::fromUtf8(w.sPattern);
    D->FindAll();
    std::vector<std::tuple<int, int, int>> Got;
    for (const FIND_RESULT& m : R->GetCurrentPage().Results)
      Got.push_back({_Row(m), _Col(m), m.MatchLen});
    EXPECT_EQ(Got, w.Results) << w.sPattern;
  }
  // Look-in "All Open Documents" before the command filled it: a page without results.
  A.LookIn() = 1;
  D->m_FindText = QStringLiteral("aa");
  const int Pages = R->GetPageCount();
  EXPECT_EQ(D->FindAll(), 0);
  EXPECT_EQ(R->GetPageCount(), Pages + 1);
  EXPECT_EQ(R->GetRowTexts().last(), "Matching Lines: 0");
  // The description names the options and the scope; an empty text opens no page.
  A.SetOptions(true, false, false, false);
  A.ShowPaths() = true;
  D->Ui.comboBoxLookIn->setCurrentIndex(2);
  D->m_FindText = QStringLiteral("main");
  EXPECT_EQ(D->GetFindAllTitle(), "Find all 'main', Match Case, Show Filepaths, Current Project");
  D->m_FindText.clear();
  EXPECT_EQ(D->FindAll(), 0);
  EXPECT_EQ(R->GetPageCount(), Pages + 1);
}

// Find Next / Find Previous steps as a table over two small documents.
// Find results do not depend on the target: an empty results window says the same in every
// debug state, so running and halting leave it as it is.
TEST_F(FindTest, EmptyResultsTextIsTheSameInEveryState) {
  CFindResultsWindow* R = CFindResultsWindow::GetInstance();
  for (DEBUG_STATES State : {DEBUG_STATE_RUNNING, DEBUG_STATE_HALTED, DEBUG_STATE_DISCONNECTED})
    EXPECT_EQ(R->GetEmptyWindowText(State), "no find results") << (int)State;
}

TEST_F(FindTest, StepEdgeCases) {
  QTemporaryDir Dir;
  auto Write = [&](const char* sName, const char* sText) {
    const QString Path = Dir.path() + "/" + sName;
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sText);
    return Path;
  };
  const QString A = Write("a.c", "foo x\nbar foo\nfoo\n");
  const QString B = Write("b.c", "none\nfoo b\n");
  const QString Outside = Write("o.c", "foo outside\n");
  W->Open(A);
  CFindReplaceDialogAccess Acc(D);
  struct ROW {
    const char* sCase;
    int LookIn;        // 0 the active document, 2 the list {A, B}
    const char* sText; // plain text, or a regular expression when Re
    bool Re, Backward;
    int FileIdx;  // m_FileIdx before the step
    QString Path; // the path the step starts in
    QPoint From;  // the position it starts at
    int Found;    // 0 A, 1 B, 2 Outside; -1 no match
    QPoint At;
  };
  const ROW aRows[] = {
      {"forward after the last match wraps", 0, "foo", false, false, -1, A, {3, 2}, 0, {0, 0}},
      {"backward before the first wraps to the last row",
       0,
       "foo",
       false,
       true,
       -1,
       A,
       {0, 0},
       0,
       {0, 2}},
      {"forward from a match's column finds it", 0, "foo", false, false, -1, A, {4, 1}, 0, {4, 1}},
      {"backward from a match's column skips it", 0, "foo", false, true, -1, A, {4, 1}, 0, {0, 0}},
      {"the scope's next document", 2, "foo b", false, false, -1, A, {0, 0}, 1, {0, 1}},
      {"outside the scope, index -1: the empty path first",
       2,
       "foo",
       false,
       false,
       -1,
       Outside,
       {0, 0},
       0,
       {0, 0}},
      {"outside the scope, index 1: from B", 2, "foo", false, false, 1, Outside, {0, 0}, 1, {0, 1}},
      {"an empty first match counts as none", 0, "a*", true, false, -1, A, {0, 0}, -1, {}},
      {"no match anywhere", 2, "absent", false, false, -1, A, {0, 0}, -1, {}},
  };
  const QString Paths[] = {A, B, Outside};
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.sCase);
    Acc.SetOptions(false, false, false, r.Re);
    Acc.LookIn() = r.LookIn;
    Acc.FileIdx() = r.FileIdx;
    D->m_CurrentDoc = {A};
    D->m_ProjectFiles = {A, B};
    D->m_SearchBackward = r.Backward;
    QSignalSpy Found(D, &CFindReplaceDialog::MatchFound);
    QPoint Pos = r.From;
    D->Find(QString::fromUtf8(r.sText), r.Path, Pos);
    D->m_SearchBackward = false;
    if (r.Found < 0) {
      EXPECT_EQ(Found.count(), 0);
      continue;
    }
    ASSERT_EQ(Found.count(), 1);
    EXPECT_EQ(Found[0][0].toUInt(), W->GetFileNo(Paths[r.Found]));
    EXPECT_EQ(Found[0][1].toPoint(), r.At);
    EXPECT_EQ(Found[0][2].toInt(), (int)strlen(r.sText));
  }
}

// Expanded instruction rows: searched with the option, empty rows without it; later source
// rows keep row indexes that count them.
TEST_F(FindTest, InlineRows) {
  QTemporaryDir Dir;
  const QString Path = Dir.path() + "/i.c";
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("int x;\nint ldr;\n");
  f.close();
  W->Open(Path);
  CSourceEditorAccess(*W->GetEditor()).AddInstructionRow(0, 0x100, QStringLiteral("ldr r0, [pc]"));
  CFindReplaceDialogAccess Acc(D);
  D->m_ProjectFiles = {Path};
  struct ROW {
    bool AsmCode;
    std::vector<std::tuple<int, int, int>> Results; // (row, column, source line)
  };
  const ROW aRows[] = {
      {true, {{1, 0, 1}, {2, 4, 2}}},
      {false, {{2, 4, 2}}},
  };
  for (const ROW& r : aRows) {
    Acc.SetOptions(false, false, false, false);
    Acc.AsmCode() = r.AsmCode;
    Acc.LookIn() = 2;
    D->m_FindText = QStringLiteral("ldr");
    D->FindAll();
    std::vector<std::tuple<int, int, int>> Got;
    for (const FIND_RESULT& m : CFindResultsWindow::GetInstance()->GetCurrentPage().Results)
      Got.push_back({_Row(m), _Col(m), m.Item.Inst});
    EXPECT_EQ(Got, r.Results) << "asm " << r.AsmCode;
  }
  Acc.AsmCode() = false;
  // The found instruction is selected where the editor shows it.
  W->SelectTextIn(W->GetFileNo(Path), QPoint(0, 1), 3);
  EXPECT_EQ(W->GetSelectedText().trimmed(), "ldr");
}

// Expand Line and Collapse Line act on the source line of the cursor's row: a request for a
// collapsed line with code, the instruction rows gone for an expanded one, nothing otherwise.
TEST_F(FindTest, ExpandAndCollapseLineActions) {
  QTemporaryDir Dir;
  const QString Path = Dir.path() + "/x.c";
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("int x;\nint y;\n");
  f.close();
  W->Open(Path);
  W->show();
  CSourceEditor* E = W->GetEditor();
  CSourceEditorAccess Acc(*E);
  Acc.SetRowExpandable(0, true);
  Acc.SetRowExpandable(1, false);
  Acc.SetRowAddrs(0, {0x100});
  Acc.AddInstructionRow(0, 0x100, QStringLiteral("nop"));
  QSignalSpy Requested(E, &CSourceEditor::LineExpansionRequested);
  QSignalSpy Toggled(E, &CSourceEditor::LineExpansionStateToggled);
  struct ROW {
    const char* sCase;
    const char* sSlot;
    int CursorRow;
    int Requests, Toggles, Rows; // afterwards (the text's rows: two lines and the empty last)
  };
  const ROW aRows[] = {
      {"expand an expanded line", "OnActionExpandLineTriggered", 0, 0, 0, 4},
      {"collapse from its instruction row", "OnActionCollapseLineTriggered", 1, 0, 1, 3},
      {"collapse a collapsed line", "OnActionCollapseLineTriggered", 0, 0, 1, 3},
      {"expand a line without code", "OnActionExpandLineTriggered", 1, 0, 1, 3},
      // The window answers the request at once: the line toggles (no program: no rows).
      {"expand a collapsed line with code", "OnActionExpandLineTriggered", 0, 1, 2, 3},
  };
  for (const ROW& r : aRows) {
    E->SetCursor(QPoint(0, r.CursorRow));
    ASSERT_TRUE(QMetaObject::invokeMethod(W, r.sSlot)) << r.sCase;
    EXPECT_EQ(Requested.count(), r.Requests) << r.sCase;
    EXPECT_EQ(Toggled.count(), r.Toggles) << r.sCase;
    EXPECT_EQ(E->GetRowCount(), r.Rows) << r.sCase;
  }
  W->hide();
}

//
// F3, Shift+F3, Ctrl+F3 on the real window
//

TEST_F(FindTest, StepKeysAgainstGrep) {
  const QString Basic = FIRMWARE_DIR + "/basic.c";
  W->Open(Basic);
  W->show();
  W->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(W));
  CSourceEditor* E = W->GetEditor();
  E->setFocus();
  for (int Id : {286, 287, 288})
    ACTION_SetEnabled(Id, true, -1);
  const QString Word = QStringLiteral("count");
  const auto Grep = GrepMatches(Basic, "-i -F", Word);
  ASSERT_GE(Grep.size(), 3u);
  CFindReplaceDialogAccess(D).LookIn() = 0;
  D->m_FindText = Word;
  E->SetCursor(QPoint(0, 0));
  auto Selected = [&] {
    const QRect n = E->GetSelection().Normalized();
    return std::make_pair(n.top() + 1, n.left());
  };
  for (size_t i = 0; i <= Grep.size(); i++) {
    QTest::keyClick(E, Qt::Key_F3);
    EXPECT_EQ(Selected(), Grep[i % Grep.size()]) << "F3 " << i;
  }
  // Shift+F3 walks back from the selection's start, skipping the selected match.
  for (size_t i = 1; i <= Grep.size(); i++) {
    QTest::keyClick(E, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(Selected(), Grep[(Grep.size() * 2 - i) % Grep.size()]) << "Shift+F3 " << i;
  }
  // Ctrl+F3 on a word: searched and first in the history.
  const auto Ints = GrepMatches(Basic, "-i -w -F", QStringLiteral("volatile"));
  ASSERT_GE(Ints.size(), 2u);
  E->ClearSelection();
  E->SetCursor(QPoint(Ints[0].second + 1, Ints[0].first - 1));
  QTest::keyClick(E, Qt::Key_F3, Qt::ControlModifier);
  EXPECT_EQ(D->GetFindText(), "volatile");
  EXPECT_EQ(D->Ui.comboBoxFindWhat->itemText(0), "volatile");
  EXPECT_EQ(Selected(), Ints[1]);
  // An absent word: the log line and the status bar's message.
  CStatusBar* pStatus = CStatusBar::GetInstance();
  QLabel* pLabel = pStatus->findChild<QLabel*>(QStringLiteral("labelStatus"));
  ASSERT_NE(pLabel, nullptr);
  D->m_FindText = QStringLiteral("xyzzy_absent");
  _aLog.clear();
  QTest::keyClick(E, Qt::Key_F3);
  const QString Expected = QStringLiteral("Source: no occurence of \"xyzzy_absent\" found.");
  ASSERT_EQ(_aLog.size(), 1u);
  EXPECT_TRUE(_aLog[0].endsWith(Expected)) << _aLog[0].toStdString();
  pStatus->_UpdateWidgets();
  EXPECT_EQ(pLabel->text(), Expected);
  // A match found clears the message.
  D->m_FindText = Word;
  QTest::keyClick(E, Qt::Key_F3);
  pStatus->_UpdateWidgets();
  EXPECT_NE(pLabel->text(), Expected);
  W->hide();
}

//
// The find results window
//

// A recording trace source: two display rows, the first an event row, the second two
// instructions; what the window asked to select.
struct TRACE_DOUBLE {
  QStringList Selected;
};
TRACE_DOUBLE* g_pTrace = nullptr;
const FIND_TRACE_SOURCE _Trace = {
    [](int Row) { return QStringLiteral("event row %1").arg(Row); },
    [](int Row, int Inst) {
      return QStringLiteral("0800010%1  movs r0, #%2  ; basic.c:12").arg(Row).arg(Inst);
    },
    [](int, int Inst) { return Inst == 0 ? QStringLiteral("1.000 000 s") : QString(); },
    [](int, int, int* pLen) {
      *pLen = 11; // "movs r0, #N" after the address and two blanks
      return 10;
    },
    [](TRIPLE Item, int Len) {
      g_pTrace->Selected
          << QStringLiteral("%1,%2,%3/%4").arg(Item.Row).arg(Item.Inst).arg(Item.Col).arg(Len);
    },
};

class FindResults : public FindTest {
protected:
  void SetUp() override {
    FindTest::SetUp();
    R = CFindResultsWindow::GetInstance();
    R->Clear();
    R->resize(600, 400);
    R->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(R));
    g_pTrace = &Trace;
  }
  void TearDown() override {
    CFindResultsWindow::SetTraceSource(nullptr);
    R->Clear();
    R->hide();
    g_pTrace = nullptr;
    FindTest::TearDown();
  }
  QWidget* Canvas() const { return R->GetViewer()->GetCanvas(); }
  int CursorLine() const { return R->GetViewer()->GetCursorPosition().y(); }
  // A text page of the given matches of one file.
  void TextPage(const QString& Title, int Results) {
    ASSERT_TRUE(R->AddPage(Title, "Find all '" + Title + "'", true, 0, 0));
    for (int i = 0; i < Results; i++)
      R->AddTextResult(TRIPLE{1, i + 1, 3}, ((U64)i << 32) | 3u, 3, "x  abc y");
    R->UpdateSummary();
  }
  // Opens a context menu and picks the entry of the text, or closes it; the entries shown.
  QStringList PickFromMenu(std::function<void()> Open, const QString& Entry) {
    QStringList Shown;
    QTimer::singleShot(0, [&] {
      QMenu* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (pMenu == nullptr) return;
      QAction* pPick = nullptr;
      for (QAction* a : pMenu->actions()) {
        Shown << a->text();
        if (a->text() == Entry) pPick = a;
      }
      if (pPick == nullptr) {
        pMenu->close();
        return;
      }
      pMenu->setActiveAction(pPick);
      QTest::keyClick(pMenu, Qt::Key_Return);
    });
    Open();
    return Shown;
  }
  CFindResultsWindow* R = nullptr;
  TRACE_DOUBLE Trace;
};

// Pages: a title of 16 characters stays whole, one of 17 is cut; every new tab goes first and
// becomes current with the whole title as its tool tip; the viewer's lines are the header,
// the results and the summary; an empty page still shows both.
TEST_F(FindResults, PagesAndTheirLines) {
  EXPECT_TRUE(R->IsEmpty());
  EXPECT_EQ(0, R->GetLineCount());
  EXPECT_EQ("Find Results", R->GetClearAllPostfix().toStdString());
  struct ROW {
    const char* sTitle; // the search text
    int Results;        // results added
    const char* sTab;   // the tab's title
  };
  const ROW aRows[] = {
      {"sixteen_chars_16", 2, "sixteen_chars_16"},
      {"seventeen_chars17", 0, "seventeen_chars1..."},
      {"short", 1, "short"},
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.sTitle);
    TextPage(QLatin1String(r.sTitle), r.Results);
    EXPECT_FALSE(R->IsEmpty());
    EXPECT_EQ(0, R->GetTabWidget()->currentIndex());
    EXPECT_EQ(r.sTab, R->GetTabWidget()->tabText(0).toStdString());
    EXPECT_EQ(r.sTitle, R->GetTabWidget()->tabToolTip(0).toStdString());
    EXPECT_FALSE(R->GetTabWidget()->tabIcon(0).isNull());
    QStringList Expected = {"Find all '" + QLatin1String(r.sTitle) + "'"};
    const QString Name = YFile::GetFileName(W->GetFilePathOfNo(1));
    for (int i = 0; i < r.Results; i++)
      Expected << QStringLiteral("  %1(%2): x  abc y").arg(Name).arg(i + 1);
    Expected << QStringLiteral("Matching Lines: %1").arg(r.Results);
    EXPECT_EQ(Expected.join('|').toStdString(), R->GetRowTexts().join('|').toStdString());
    EXPECT_EQ(Expected.size(), R->GetViewer()->ClampPosition(QPoint(0, 9999)).y() + 1);
  }
  EXPECT_EQ(3, R->GetPageCount());
  // The match is painted in the highlight colour after the prefix; header and summary plain.
  const QString Line = R->GetLineText(1);
  QList<int> Starts, Lengths;
  QList<QColor> Colors;
  R->GetLineColors(1, Line, Starts, Lengths, Colors);
  ASSERT_EQ(1, Starts.size());
  EXPECT_EQ("abc", Line.mid(Starts[0], Lengths[0]).toStdString());
  EXPECT_EQ(GetAppColor(COLOR_MATCH_HIGHLIGHT), Colors[0]);
  Starts.clear();
  R->GetLineColors(0, R->GetLineText(0), Starts, Lengths, Colors);
  EXPECT_TRUE(Starts.isEmpty());
  // A text result without a page, or on a trace page, is dropped; no trace page without the
  // trace window's interface.
  EXPECT_FALSE(R->AddPage("trace", "Find in trace", false, 0, 0));
  EXPECT_EQ(3, R->GetPageCount());
}

// A generated file of 1,234 matching lines: the summary groups the count as the application
// does, and each result line names grep's line.
TEST_F(FindResults, SummaryOfAGeneratedFile) {
  QTemporaryDir Dir;
  const QString Path = Dir.path() + "/many.c";
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  for (int i = 0; i < 1234; i++)
    f.write(i % 2 ? "int needle_x;\n" : "/* needle */\n");
  f.close();
  CFindReplaceDialogAccess A(D);
  D->m_ProjectFiles = {Path};
  A.ShowPaths() = false;
  A.LookIn() = 2;
  D->m_FindText = QStringLiteral("needle");
  EXPECT_EQ(1234, D->FindAll());
  const QStringList Rows = R->GetRowTexts();
  ASSERT_EQ(1236, Rows.size());
  EXPECT_EQ(("Matching Lines: " + StrConv::I32ToStr(1234, true)).toStdString(),
            Rows.last().toStdString());
  const std::string Grep = TEST_RunTool("grep -n needle " + _Sh(Path) + " | sed -n '1p;1000p'");
  const QStringList GrepLines = QString::fromStdString(Grep).trimmed().split('\n');
  ASSERT_EQ(2, GrepLines.size());
  for (const auto& [Row, GrepLine] : {std::pair{1, GrepLines[0]}, std::pair{1000, GrepLines[1]}}) {
    const QString No = GrepLine.section(':', 0, 0);
    const QString Text = GrepLine.section(':', 1);
    EXPECT_EQ(("  many.c(" + No + "): " + Text).toStdString(), Rows[Row].toStdString());
  }
}

// Keys on the viewer: Tab cycles the pages, Return shows the cursor line's result (nothing on
// the header); Escape's operation is the selection.
TEST_F(FindResults, KeysCycleAndShow) {
  TextPage("one", 1);
  TextPage("two", 2);
  TextPage("three", 3);
  QSignalSpy Shown(R, qOverload<U32, QPoint, int>(&CFindResultsWindow::MatchSelected));
  Canvas()->setFocus();
  const char* asTabs[] = {"two", "one", "three", "two"};
  for (const char* s : asTabs) {
    QTest::keyClick(Canvas(), Qt::Key_Tab);
    EXPECT_EQ(s, R->GetTabWidget()->tabText(R->GetTabWidget()->currentIndex()).toStdString());
  }
  EXPECT_EQ(0, CursorLine());
  QTest::keyClick(Canvas(), Qt::Key_Return);
  EXPECT_EQ(0, Shown.size());
  QTest::keyClick(Canvas(), Qt::Key_Down);
  QTest::keyClick(Canvas(), Qt::Key_Down);
  ASSERT_EQ(2, CursorLine());
  QTest::keyClick(Canvas(), Qt::Key_Return);
  ASSERT_EQ(1, Shown.size());
  EXPECT_EQ(1u, Shown[0][0].value<U32>());
  EXPECT_EQ(QPoint(3, 1), Shown[0][1].toPoint());
  EXPECT_EQ(3, Shown[0][2].toInt());
  // Next and previous rest on the summary and the header.
  for (int i = 0; i < 4; i++)
    R->ShowNextResult();
  EXPECT_EQ(3, CursorLine());
  EXPECT_EQ(1, Shown.size());
  for (int i = 0; i < 4; i++)
    R->ShowPrevResult();
  EXPECT_EQ(0, CursorLine());
  EXPECT_EQ(3, Shown.size());
  R->SelectAll();
  EXPECT_TRUE(R->IsEscapeKeyOpActive());
  EXPECT_TRUE(R->GetSelectedText().startsWith("Find all 'two'"))
      << R->GetSelectedText().toStdString();
  R->CancelOperation();
  EXPECT_FALSE(R->IsEscapeKeyOpActive());
}

// The tab menu: a right press selects the tab under it; "Close All But This" on the first of
// three leaves that one; "Close" the last; the viewer's menu offers the three Show actions.
TEST_F(FindResults, TabMenus) {
  TextPage("one", 1);
  TextPage("two", 1);
  TextPage("three", 1);
  QTabBar* pBar = R->GetTabWidget()->tabBar();
  QTest::mouseClick(pBar, Qt::RightButton, Qt::NoModifier, pBar->tabRect(2).center());
  EXPECT_EQ(2, R->GetTabWidget()->currentIndex());
  QTest::mouseClick(pBar, Qt::RightButton, Qt::NoModifier, pBar->tabRect(0).center());
  ASSERT_EQ(0, R->GetTabWidget()->currentIndex());
  const QPoint At = pBar->mapTo(R->GetTabWidget(), pBar->tabRect(0).center());
  const QStringList Entries =
      PickFromMenu([&] { R->OnTabContextMenuRequested(At); }, "Close All But &This");
  EXPECT_EQ("&Close|Close All But &This|Close &All", Entries.join('|').toStdString());
  ASSERT_EQ(1, R->GetPageCount());
  EXPECT_EQ("three", R->GetTabWidget()->tabText(0).toStdString());
  EXPECT_EQ("Find all 'three'", R->GetRowTexts().value(0).toStdString());
  const QStringList Viewer = PickFromMenu(
      [&] { R->OnContextMenuRequested(Canvas()->mapTo(R, QPoint(5, 5))); }, QString("-"));
  for (const char* s : {"Show So&urce", "Show &Next Result", "Show &Previous Result"})
    EXPECT_TRUE(Viewer.contains(QLatin1String(s))) << Viewer.join('|').toStdString();
  PickFromMenu([&] { R->OnTabContextMenuRequested(At); }, "&Close");
  EXPECT_TRUE(R->IsEmpty());
  EXPECT_EQ(0, R->GetLineCount());
}

// Trace pages through the recording interface: their lines, the assembly tokens' colours, the
// selection they ask for; RemoveTraceResults takes them and keeps the text pages.
TEST_F(FindResults, TracePages) {
  CFindResultsWindow::SetTraceSource(&_Trace);
  // A core whose mnemonic field is 5 characters wide: the tokens' classes follow the field.
  const U32 Mnemonics = Core::Info.MaxMnemonicLen;
  Core::Info.MaxMnemonicLen = 5;
  TextPage("text", 1);
  ASSERT_TRUE(R->AddPage("movs", "Find in trace 'movs'", false, 0, 0));
  R->AddTraceResult(TRIPLE{0, -1, 6}, 3);
  R->AddTraceResult(TRIPLE{1, 0, 10}, 4);
  R->AddTraceResult(TRIPLE{1, 1, 10}, 4);
  R->AddTraceResult(TRIPLE{-1, -1, -1}, 0);
  R->AddTextResult(TRIPLE{1, 1, 0}, 0, 1, "dropped"); // not a text page
  R->UpdateSummary();
  const QStringList Expected = {"Find in trace 'movs'",
                                "event row 0",
                                "  1.000 000 s:  08000101  movs r0, #0  ; basic.c:12",
                                "08000101  movs r0, #1  ; basic.c:12",
                                "",
                                "Matching Lines: 4"};
  EXPECT_EQ(Expected.join('|').toStdString(), R->GetRowTexts().join('|').toStdString());
  const QString Line = R->GetLineText(2);
  QList<int> Starts, Lengths;
  QList<QColor> Colors;
  R->GetLineColors(2, Line, Starts, Lengths, Colors);
  QStringList Runs;
  for (int i = 0; i < Starts.size(); i++)
    Runs << Line.mid(Starts[i], Lengths[i]).trimmed();
  EXPECT_TRUE(Runs.contains("movs")) << Runs.join('|').toStdString();
  EXPECT_EQ("movs", Runs.last().toStdString()); // the match is painted last
  EXPECT_EQ(GetAppColor(COLOR_MATCH_HIGHLIGHT), Colors.last());
  const int Mnemonic = (int)Runs.indexOf("movs");
  EXPECT_EQ(SYNTAX_GetTokenColor(SYNTAX_MNEMONIC), Colors[Mnemonic]);
  const int Register = (int)Runs.indexOf("r0");
  ASSERT_GE(Register, 0) << Runs.join('|').toStdString();
  EXPECT_NE(Colors[Mnemonic], Colors[Register]);
  Core::Info.MaxMnemonicLen = Mnemonics;
  QSignalSpy Shown(R, qOverload<TRIPLE, int>(&CFindResultsWindow::MatchSelected));
  R->ShowNextResult();
  R->ShowNextResult();
  EXPECT_EQ("0,-1,6/3|1,0,10/4", Trace.Selected.join('|').toStdString());
  EXPECT_EQ(2, Shown.size());
  TextPage("text2", 1);
  ASSERT_TRUE(R->AddPage("again", "Find in trace 'again'", false, 0, 0));
  ASSERT_EQ(4, R->GetPageCount());
  R->RemoveTraceResults();
  ASSERT_EQ(2, R->GetPageCount());
  EXPECT_EQ("text2", R->GetTabWidget()->tabText(0).toStdString());
  EXPECT_EQ("text", R->GetTabWidget()->tabText(1).toStdString());
  EXPECT_EQ(FIND_PAGE_TEXT, R->GetCurrentPage().Kind);
}

// The viewer shows source lines in the source code font; the console's font leaves it alone.
TEST_F(FindResults, ViewerFollowsTheSourceCodeFont) {
  const QFont Before = R->GetViewer()->font();
  QFont Mono = Before;
  Mono.setPointSize(Before.pointSize() + 7);
  R->SetFont(FONT_APP_MONO, Mono);
  EXPECT_EQ(Before.pointSize(), R->GetViewer()->font().pointSize());
  R->SetFont(FONT_SRC_CODE, Mono);
  EXPECT_EQ(Mono.pointSize(), R->GetViewer()->font().pointSize());
}

} // namespace
