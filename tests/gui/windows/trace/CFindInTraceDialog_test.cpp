// Find in trace on the trace window's lines (the texts the window gives, the disassembly of
// the ARM core plug-in): the edge cases of the search over a fed trace of main and prof_sum,
// Find All into the find results window, the guard against trace data arriving during Find
// All, and the dialog through QTest (options, panels, history, settings, placement, keys).
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "core/appsettings.h"
#include "core/sysvar.h"
#include "gui/windows/source/CFindResultsWindow.h"
#include "gui/windows/trace/CFindInTraceDialog.h"
#include "tests/gui/windows/trace/trace_text_fixture.h"

namespace {

I64 _Now = 0;
I64 _TestClock() {
  return _Now;
}

// The main window's stand-in: the dialog's parent and the anchor of its placement.
QWidget* _MainWindow() {
  static QWidget* s_pMain = [] {
    auto* p = new QWidget();
    p->setObjectName(QStringLiteral("MainWindow"));
    p->setGeometry(100, 100, 1000, 800);
    p->show();
    return p;
  }();
  return s_pMain;
}

class FindInTraceTest : public TraceTextTest {
public:
  void SetUp() override {
    TraceTextTest::SetUp();
    _MainWindow();
    // Instruction counts in the timestamp column, which the window's paints turn on.
    SYSVAR_SetInt(PREF_TIMESTAMP_FORMAT, 1);
    D = CFindInTraceDialog::GetInstance();
    // Each test starts with no text searched yet.
    D->m_SearchedTexts.clear();
    D->Ui.comboBoxFindWhat->clear();
    D->m_LookIn = -1;
    D->m_MatchCase = D->m_MatchWholeWord = D->m_UseWildcards = D->m_UseRegexp = false;
    D->m_Backward = false;
    D->Ui.checkBoxUseWildcards->setChecked(false);
    // A read gives the newest first: prof_sum's row on top, main's below it, then the row of
    // the current PC, which the board does not give here.
    Feed({In("main", 0), In("main", 2), In("main", 4), In("prof_sum", 0), In("prof_sum", 2)}, true);
    ASSERT_EQ(RowNames().mid(1), QStringList({"main", "prof_sum"}));
  }
  void TearDown() override {
    if (D->isVisible()) D->reject();
    // The shown window painted its timestamp column: leave it as the other tests find it.
    TRACEWIN_PEEK::SetTimestampWidth(pWin, 0);
    TraceTextTest::TearDown();
  }
  // The row of a function and its line holding an address; the null position when none.
  TRIPLE LineOf(U64 Addr) {
    for (I32 r = 0; r < pWin->GetRowCount(); r++)
      for (I32 k = 0; k < pWin->GetRowInstCount(r); k++)
        if (pWin->GetInstAddr(pWin->GetRowInstIdx(r) + k) == Addr) return {r, k, 0};
    return TRIPLE();
  }
  QString TextOf(TRIPLE Line) {
    if (Line.Inst == -1) return pWin->GetItemText({Line.Row, -1, 0});
    return CInstTraceWindow::GetAddrLineText(
        pWin->GetInstAddr(pWin->GetRowInstIdx(Line.Row) + Line.Inst));
  }
  // One Find from From: the match (position, length) or the null position.
  std::pair<TRIPLE, int> FindFrom(const QString& Text, TRIPLE From, bool Backward = false) {
    QSignalSpy Spy(D, &CFindInTraceDialog::MatchFound);
    if (Backward)
      D->FindBackward(Text, From);
    else
      D->Find(Text, From);
    if (Spy.isEmpty()) return {TRIPLE(), 0};
    return {Spy.at(0).at(0).value<TRIPLE>(), Spy.at(0).at(1).toInt()};
  }
  const FIND_PAGE& FindAllPage() {
    D->FindAll();
    return CFindResultsWindow::GetInstance()->GetCurrentPage();
  }
  CFindInTraceDialog* D = nullptr;
};

} // namespace

// One table over the search's edge cases; columns are those of the searched line text.
TEST_F(FindInTraceTest, SearchEdgeCases) {
  const TRIPLE Top = {pWin->GetRowCount() - 1, -1, 0};
  const TRIPLE Ldr = LineOf(In("main", 4));  // LDR R0, [R3, #0]
  const TRIPLE Ldr1 = LineOf(In("main", 2)); // LDR R3, [PC, #...]
  const TRIPLE Push = LineOf(In("main", 0));
  ASSERT_FALSE(Ldr.IsNull() || Ldr1.IsNull() || Push.IsNull());
  const QString LdrText = TextOf(Ldr);
  ASSERT_TRUE(LdrText.contains(QStringLiteral("R0, [R3"), Qt::CaseInsensitive))
      << LdrText.toStdString();
  const int R0 = (int)LdrText.indexOf(QStringLiteral("R0"), 0, Qt::CaseInsensitive);
  const int R3 = (int)LdrText.indexOf(QStringLiteral("R3"), 0, Qt::CaseInsensitive);
  const QString Addr = QStringLiteral("%1").arg(In("main", 4), 8, 16, QLatin1Char('0'));
  struct CASE {
    const char* sName;
    QString Text;
    int LookIn;
    bool WholeWord, Wildcards, Regexp, Backward;
    TRIPLE From;
    TRIPLE Want; // null: no match
    int Len;
  };
  const CASE aCase[] = {
      {"plain text: inside the word",
       "LD",
       -1,
       false,
       false,
       false,
       false,
       Ldr1,
       {Ldr1.Row, Ldr1.Inst, (int)TextOf(Ldr1).indexOf("LD", 0, Qt::CaseInsensitive)},
       2},
      {"whole word: LD is no word", "LD", -1, true, false, false, false, Push, {}, 0},
      {"whole word: R0 is one",
       "R0",
       -1,
       true,
       false,
       false,
       false,
       Ldr,
       {Ldr.Row, Ldr.Inst, R0},
       2},
      {"regular expression R[03], greedy",
       "R[03], \\[R[0-9]",
       -1,
       false,
       false,
       true,
       false,
       Ldr,
       {Ldr.Row, Ldr.Inst, R0},
       R3 + 2 - R0},
      {"wildcard LDR*R3 spans the operands",
       "LDR*R3",
       CFindInTraceDialog::LOOK_IN_ASM_CODE,
       false,
       true,
       false,
       false,
       Ldr,
       {Ldr.Row, Ldr.Inst, (int)LdrText.indexOf("LDR", 0, Qt::CaseInsensitive)},
       R3 + 2 - (int)LdrText.indexOf("LDR", 0, Qt::CaseInsensitive)},
      {"an invalid regular expression matches nothing",
       "R[0",
       -1,
       false,
       false,
       true,
       false,
       Top,
       {},
       0},
      {"address only: the address column",
       Addr.right(4),
       CFindInTraceDialog::LOOK_IN_ADDR,
       false,
       false,
       false,
       false,
       Ldr,
       {Ldr.Row, Ldr.Inst, 4},
       4},
      {"assembly only: not in the address column",
       Addr,
       CFindInTraceDialog::LOOK_IN_ASM_CODE,
       false,
       false,
       false,
       false,
       Ldr,
       {},
       0},
      {"a match right of the start column before lower lines",
       "R",
       CFindInTraceDialog::LOOK_IN_ASM_CODE,
       false,
       false,
       false,
       false,
       {Ldr.Row, Ldr.Inst, R0 + 1},
       {Ldr.Row, Ldr.Inst, R3},
       1},
      {"backward: the match before the start column",
       "R",
       CFindInTraceDialog::LOOK_IN_ASM_CODE,
       false,
       false,
       false,
       true,
       {Ldr.Row, Ldr.Inst, R3},
       {Ldr.Row, Ldr.Inst, R0},
       1},
      {"backward from the topmost match: none",
       "prof_sum",
       CFindInTraceDialog::LOOK_IN_FUNC_HEADER,
       false,
       false,
       false,
       true,
       {Top.Row, -1, 2},
       {},
       0},
      {"a function header with its bit",
       "prof_sum",
       CFindInTraceDialog::LOOK_IN_FUNC_HEADER,
       false,
       false,
       false,
       false,
       Top,
       {Top.Row, -1, 2},
       8},
      {"a function header without it",
       "prof_sum",
       CFindInTraceDialog::LOOK_IN_ASM_CODE,
       false,
       false,
       false,
       false,
       Top,
       {},
       0},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    D->m_LookIn = c.LookIn;
    D->m_MatchWholeWord = c.WholeWord;
    D->m_UseWildcards = c.Wildcards;
    D->m_UseRegexp = c.Regexp;
    const auto Got = FindFrom(c.Text, c.From, c.Backward);
    EXPECT_EQ(Got.first.Row, c.Want.Row);
    EXPECT_EQ(Got.first.Inst, c.Want.Inst);
    EXPECT_EQ(Got.first.Col, c.Want.Col);
    EXPECT_EQ(Got.second, c.Len);
    D->m_MatchWholeWord = D->m_UseWildcards = D->m_UseRegexp = false;
  }
  // Collapsed rows: their instructions are not searched, their header is.
  D->m_LookIn = -1;
  ASSERT_FALSE(FindFrom(QStringLiteral("PUSH"), Top).first.IsNull());
  pWin->CollapseAll();
  EXPECT_TRUE(FindFrom(QStringLiteral("PUSH"), Top).first.IsNull());
  EXPECT_EQ(FindFrom(QStringLiteral("main"), Top).first.Inst, -1);
  pWin->ExpandAll();
}

// The lines of find_texts, traced oldest first: MOV R1, R2 beside MOV R12, R2, which the core
// plug-in writes "mov ip, r2" as arm-none-eabi-objdump does. Plain R1 from that line finds the
// next line's [R1; whole words find each line's operands on it alone; a regular expression
// with brackets spans the mnemonic column's padding; on blink_once's EOR.W R0, R0, #1 the digit
// 1 is found in the address with Address and in the immediate with Assembly Code.
TEST_F(FindInTraceTest, RegisterOperandsAsWholeWords) {
  pWin->Clear();
  ITRACE_Clear();
  // MOV R2, R0; MOV R1, R2; MOV R12, R2; LDR R0, [R1, #0]; BL blink_once; blink_once's
  // EOR.W R0, R0, #1 (newest first).
  Feed({In("blink_once", 0), In("find_texts", 10), In("find_texts", 8), In("find_texts", 6),
        In("find_texts", 4), In("find_texts", 2)},
       true);
  const TRIPLE Mov1 = LineOf(In("find_texts", 4)), Mov12 = LineOf(In("find_texts", 6)),
               Ldr = LineOf(In("find_texts", 8));
  const TRIPLE Eor = LineOf(In("blink_once", 0));
  ASSERT_FALSE(Mov1.IsNull() || Mov12.IsNull() || Ldr.IsNull() || Eor.IsNull());
  const QString Mov1Text = TextOf(Mov1), Mov12Text = TextOf(Mov12), LdrText = TextOf(Ldr),
                EorText = TextOf(Eor);
  // The digit 1 is in the address column (00000194), the immediate (#1) and the source text.
  ASSERT_TRUE(
      EorText.simplified().contains(QStringLiteral("eor.w r0, r0, #1"), Qt::CaseInsensitive))
      << EorText.toStdString();
  // The mnemonic column is padded: the operands are compared on their own.
  ASSERT_TRUE(Mov1Text.simplified().contains(QStringLiteral("mov r1, r2"), Qt::CaseInsensitive))
      << Mov1Text.toStdString();
  ASSERT_TRUE(Mov12Text.simplified().contains(QStringLiteral("mov ip, r2"), Qt::CaseInsensitive))
      << Mov12Text.toStdString();
  ASSERT_TRUE(LdrText.simplified().contains(QStringLiteral("ldr r0, [r1"), Qt::CaseInsensitive))
      << LdrText.toStdString();
  auto Col = [](const QString& Text, const char* sWhat) {
    return (int)Text.indexOf(QLatin1String(sWhat), 0, Qt::CaseInsensitive);
  };
  struct CASE {
    const char* sName;
    QString Text;
    int LookIn;
    bool WholeWord, Regexp;
    TRIPLE From, Want;
    int Len;
  };
  const CASE aCase[] = {
      {"plain R1 from the line of R12: the next line's [R1",
       "R1",
       CFindInTraceDialog::LOOK_IN_ASM_CODE,
       false,
       false,
       Mov12,
       {Ldr.Row, Ldr.Inst, Col(LdrText, "r1")},
       2},
      {"whole word R1, R2: its own line, not the one of R12",
       "R1, R2",
       CFindInTraceDialog::LOOK_IN_ASM_CODE,
       true,
       false,
       Mov1,
       {Mov1.Row, Mov1.Inst, Col(Mov1Text, "r1, r2")},
       6},
      {"whole word IP, R2 from the line of R1, R2: the line of R12",
       "IP, R2",
       CFindInTraceDialog::LOOK_IN_ASM_CODE,
       true,
       false,
       Mov1,
       {Mov12.Row, Mov12.Inst, Col(Mov12Text, "ip, r2")},
       6},
      {"whole word P, R2 is no word",
       "P, R2",
       CFindInTraceDialog::LOOK_IN_ASM_CODE,
       true,
       false,
       Mov1,
       {},
       0},
      {"regular expression with brackets across the padding",
       "LDR +R0, \\[R1",
       CFindInTraceDialog::LOOK_IN_ASM_CODE,
       false,
       true,
       Mov1,
       {Ldr.Row, Ldr.Inst, Col(LdrText, "ldr")},
       Col(LdrText, "[r1") + 3 - Col(LdrText, "ldr")},
      {"a number in both columns, look in Address: the address digit",
       "1",
       CFindInTraceDialog::LOOK_IN_ADDR,
       false,
       false,
       Eor,
       {Eor.Row, Eor.Inst, (int)EorText.indexOf(QLatin1Char('1'))},
       1},
      {"the same number, look in Assembly Code: the immediate",
       "1",
       CFindInTraceDialog::LOOK_IN_ASM_CODE,
       false,
       false,
       Eor,
       {Eor.Row, Eor.Inst, (int)EorText.indexOf(QStringLiteral("#1")) + 1},
       1},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    D->m_LookIn = c.LookIn;
    D->m_MatchWholeWord = c.WholeWord;
    D->m_UseRegexp = c.Regexp;
    const auto Got = FindFrom(c.Text, c.From);
    EXPECT_EQ(Got.first.Row, c.Want.Row);
    EXPECT_EQ(Got.first.Inst, c.Want.Inst);
    EXPECT_EQ(Got.first.Col, c.Want.Col);
    EXPECT_EQ(Got.second, c.Len);
  }
  D->m_MatchWholeWord = D->m_UseRegexp = false;
}

// Find All: every match top to bottom, overlapping ones too; its title; no look-in bit; the
// history, once per text.
TEST_F(FindInTraceTest, FindAllAndItsPage) {
  D->m_LookIn = CFindInTraceDialog::LOOK_IN_ADDR;
  D->m_FindText = QStringLiteral("00");
  const FIND_PAGE& Page = FindAllPage();
  // Every address column of eight digits: one match per start column of "00".
  int Want = 0;
  for (TRIPLE l = {pWin->GetRowCount() - 1, -1, 0}; !l.IsNull(); l = pWin->GetNextLine(l, false)) {
    if (l.Inst == -1) continue;
    const QString a = TextOf(l).left(8);
    for (int c = 0; c + 2 <= 8; c++)
      Want += a.mid(c, 2) == QLatin1String("00");
  }
  EXPECT_EQ(Page.Kind, FIND_PAGE_TRACE);
  ASSERT_EQ(Page.Results.size(), Want);
  EXPECT_EQ(Page.Results[0].Item.Col, 0);
  EXPECT_EQ(Page.Results[1].Item.Col, 1) << "overlapping matches";
  EXPECT_GT(Page.Results[0].Item.Row, Page.Results.last().Item.Row) << "top to bottom";
  D->m_FindText = QStringLiteral("ldr");
  D->m_MatchCase = true;
  D->m_LookIn = CFindInTraceDialog::LOOK_IN_ASM_CODE;
  EXPECT_EQ(D->GetFindAllTitle(),
            QStringLiteral("Find all 'ldr', Match Case, Look in: Assembly Code"));
  D->m_LookIn = 0;
  D->m_MatchCase = false;
  const int Before = D->Ui.comboBoxFindWhat->count();
  const FIND_PAGE& Empty = FindAllPage();
  EXPECT_TRUE(Empty.Results.isEmpty());
  EXPECT_TRUE(Empty.Header.endsWith(QStringLiteral(", "))) << Empty.Header.toStdString();
  FindAllPage();
  EXPECT_EQ(D->m_SearchedTexts.count(QStringLiteral("ldr")), 1);
  EXPECT_LE(D->Ui.comboBoxFindWhat->count(), Before + 1) << "the text is added once";
  EXPECT_EQ(D->Ui.comboBoxFindWhat->itemText(0), QStringLiteral("ldr"));
}

// Trace data arriving while Find All processes events: the walk stops, and the stale trace
// pages go when it has returned (AddressSanitizer watches the page's use).
TEST_F(FindInTraceTest, TraceReadDuringFindAllStopsTheWalk) {
  std::vector<U64> a;
  for (int i = 0; i < 300; i++)
    a.push_back(In("main", 0)), a.push_back(In("main", 2)), a.push_back(In("prof_sum", 0));
  Feed(a, false);
  D->m_LookIn = -1;
  D->m_FindText = QStringLiteral("main");
  bool Fed = false;
  QTimer::singleShot(0, pWin, [&] {
    EXPECT_TRUE(CFindInTraceDialog::IsFindAllRunning());
    Feed({In("prof_sum", 2)}, false);
    Fed = true;
  });
  CFindResultsWindow* R = CFindResultsWindow::GetInstance();
  D->FindAll();
  EXPECT_TRUE(Fed);
  EXPECT_FALSE(CFindInTraceDialog::IsFindAllRunning());
  for (int i = 0; i < R->GetPageCount(); i++) {
    R->GetTabWidget()->setCurrentIndex(i);
    EXPECT_NE(R->GetCurrentPage().Kind, FIND_PAGE_TRACE);
  }
}

// F3, Shift+F3 and Ctrl+F3 in the trace window run Find Next, Find Previous and Find Next
// Under Cursor from its selection.
TEST_F(FindInTraceTest, F3AndShiftF3InTheWindow) {
  D->m_LookIn = -1;
  D->m_FindText = QStringLiteral("R");
  const TRIPLE Ldr = LineOf(In("main", 4));
  pWin->SelectItemText({Ldr.Row, Ldr.Inst, 0}, 0);
  pWin->window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(pWin->window()));
  pWin->GetCanvas()->setFocus();
  QTest::keyClick(pWin->GetCanvas(), Qt::Key_F3);
  const TRIPLE First = pWin->GetAnchor();
  EXPECT_EQ(First.Row, Ldr.Row);
  EXPECT_EQ(First.Inst, Ldr.Inst);
  EXPECT_EQ(First.Col, pWin->GetTimestampColumnWidth() +
                           (int)TextOf(Ldr).indexOf(QLatin1Char('R'), 1, Qt::CaseInsensitive));
  QTest::keyClick(pWin->GetCanvas(), Qt::Key_F3);
  const TRIPLE Second = pWin->GetAnchor();
  EXPECT_TRUE(Second.Col > First.Col || Second.Inst != First.Inst);
  QTest::keyClick(pWin->GetCanvas(), Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(pWin->GetAnchor(), First);
  // Ctrl+F3: the selected text, looked for everywhere, from the selection on (the older LDR
  // line is above the newer one).
  D->m_LookIn = 0;
  const TRIPLE Ldr1 = LineOf(In("main", 2));
  const int c = (int)pWin->GetItemText(Ldr).indexOf(QStringLiteral("LDR"), 0, Qt::CaseInsensitive);
  ASSERT_GE(c, 0);
  pWin->SetSelection({Ldr.Row, Ldr.Inst, c}, {Ldr.Row, Ldr.Inst, c + 3}, false);
  const QString Word = pWin->GetSelectedText();
  QTest::keyClick(pWin->GetCanvas(), Qt::Key_F3, Qt::ControlModifier);
  EXPECT_EQ(D->m_FindText, Word);
  EXPECT_EQ(D->m_LookIn, -1);
  EXPECT_EQ(pWin->GetAnchor().Row, Ldr1.Row);
  EXPECT_EQ(pWin->GetAnchor().Inst, Ldr1.Inst);
}

// The dialog: options, panels, keys, history, settings and placement.
TEST_F(FindInTraceTest, DialogFormOptionsAndKeys) {
  EXPECT_EQ(D->windowTitle(), QStringLiteral("Find In Trace"));
  EXPECT_TRUE(D->Ui.buttonFindAll->isDefault());
  EXPECT_FALSE(D->Ui.buttonFindNext->autoDefault() || D->Ui.buttonFindPrev->autoDefault() ||
               D->Ui.buttonClose->autoDefault());
  // Exclusive options; Match Case combines with them.
  D->Ui.checkBoxMatchCase->setChecked(true);
  D->Ui.checkBoxMatchWholeWord->setChecked(true);
  D->Ui.checkBoxUseRegexp->setChecked(true);
  EXPECT_FALSE(D->m_MatchWholeWord);
  EXPECT_TRUE(D->m_UseRegexp && D->m_MatchCase);
  D->Ui.checkBoxUseWildcards->setChecked(true);
  EXPECT_FALSE(D->m_UseRegexp || D->Ui.checkBoxUseRegexp->isChecked());
  D->Ui.checkBoxUseWildcards->setChecked(false);
  D->Ui.checkBoxMatchCase->setChecked(false);
  // The look-in boxes give the bits; the labels fold the panels.
  D->SetFindText(QString());
  D->m_LookIn = 0;
  D->SetFindText(QStringLiteral("x"));
  D->Ui.checkBoxLookInAsmCode->setChecked(true);
  D->Ui.checkBoxLookInFuncHeader->setChecked(true);
  EXPECT_EQ(D->m_LookIn,
            CFindInTraceDialog::LOOK_IN_ASM_CODE | CFindInTraceDialog::LOOK_IN_FUNC_HEADER);
  D->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(D));
  const bool Open = D->m_FindOptionsVisible;
  QTest::mouseClick(D->Ui.buttonFindOptions, Qt::LeftButton);
  EXPECT_EQ(D->m_FindOptionsVisible, !Open);
  EXPECT_EQ(D->Ui.frameFindOptions->isVisible(), !Open);
  QTest::mouseClick(D->Ui.buttonFindOptions, Qt::LeftButton);
  // Return in the find-what box: Find All, and the dialog closes.
  D->m_LookIn = -1;
  QLineEdit* pEdit = D->Ui.comboBoxFindWhat->lineEdit();
  pEdit->setText(QStringLiteral("PUSH"));
  const int Pages = CFindResultsWindow::GetInstance()->GetPageCount();
  QTest::keyClick(pEdit, Qt::Key_Return);
  EXPECT_FALSE(D->isVisible());
  EXPECT_EQ(CFindResultsWindow::GetInstance()->GetPageCount(), Pages + 1);
  EXPECT_FALSE(CFindResultsWindow::GetInstance()->GetCurrentPage().Results.isEmpty());
  // Escape after typing: the first text searched since the dialog was made comes back.
  D->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(D));
  pEdit->setText(QStringLiteral("typed"));
  QTest::keyClick(D, Qt::Key_Escape);
  EXPECT_FALSE(D->isVisible());
  EXPECT_EQ(D->m_FindText, D->m_SearchedTexts.value(0));
}

// Settings: first start without any, wrong types, the history's bound and duplicates, and the
// round trip through the destructor and a new dialog.
TEST_F(FindInTraceTest, SettingsFirstStartAndRoundTrip) {
  delete D;
  const QStringList Group = {"AppData", "FindInTraceDialog"};
  for (const QString& Key : AppSettings::ChildKeys(Group))
    AppSettings::Remove(AppSettings::MakeKey(Group, Key));
  D = CFindInTraceDialog::GetInstance();
  EXPECT_TRUE(D->m_FindOptionsVisible && D->m_LocationOptionsVisible);
  EXPECT_EQ(D->m_LookIn, 0);
  for (QCheckBox* p :
       {D->Ui.checkBoxLookInAddr, D->Ui.checkBoxLookInEncoding, D->Ui.checkBoxLookInAsmCode,
        D->Ui.checkBoxLookInSrcLine, D->Ui.checkBoxLookInFuncHeader, D->Ui.checkBoxMatchCase,
        D->Ui.checkBoxMatchWholeWord, D->Ui.checkBoxUseRegexp})
    EXPECT_FALSE(p->isChecked()) << p->objectName().toStdString();
  EXPECT_EQ(D->Ui.comboBoxFindWhat->count(), 0);
  D->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(D));
  const QRect Main = _MainWindow()->geometry();
  EXPECT_LE(std::abs(D->frameGeometry().center().x() - Main.center().x()), 2) << "centred";
  D->reject();
  // Stored values: a history of 40 with duplicates, wrong types, an anchor outside 0..4.
  QStringList History;
  for (int i = 0; i < 40; i++)
    History << QStringLiteral("t%1").arg(i % 35);
  AppSettings::SetValue(Group, "SearchHistory", History);
  AppSettings::SetValue(Group, "MatchCaseChecked", QStringLiteral("maybe"));
  AppSettings::SetValue(Group, "LookInText", QStringLiteral("many"));
  AppSettings::SetValue(Group, "Anchor", 7);
  AppSettings::SetValue(Group, "MatchWholeWordChecked", true);
  AppSettings::SetValue(Group, "FindWhatText", QStringLiteral("kept"));
  AppSettings::SetValue(Group, "AnchorOffset", QPointF(0.25, -0.125));
  delete D; // writes its own state first
  AppSettings::SetValue(Group, "SearchHistory", History);
  AppSettings::SetValue(Group, "MatchCaseChecked", QStringLiteral("maybe"));
  AppSettings::SetValue(Group, "LookInText", QStringLiteral("many"));
  AppSettings::SetValue(Group, "Anchor", 7);
  AppSettings::SetValue(Group, "MatchWholeWordChecked", true);
  AppSettings::SetValue(Group, "FindWhatText", QStringLiteral("kept"));
  AppSettings::SetValue(Group, "AnchorOffset", QPointF(0.25, -0.125));
  D = CFindInTraceDialog::GetInstance();
  EXPECT_EQ(D->Ui.comboBoxFindWhat->count(), CFindInTraceDialog::MAX_HISTORY);
  EXPECT_EQ(D->Ui.comboBoxFindWhat->findText(QStringLiteral("t1")), 1) << "read back once";
  EXPECT_FALSE(D->m_MatchCase);
  EXPECT_EQ(D->m_LookIn, 0);
  EXPECT_EQ(D->m_Anchor, 0);
  EXPECT_TRUE(D->m_MatchWholeWord);
  EXPECT_EQ(D->m_FindText, QStringLiteral("kept"));
  D->m_LookIn = CFindInTraceDialog::LOOK_IN_SRC_LINE;
  D->m_Anchor = 2;
  delete D;
  EXPECT_EQ(AppSettings::Value(Group, "LookInText").toInt(), CFindInTraceDialog::LOOK_IN_SRC_LINE);
  EXPECT_EQ(AppSettings::Value(Group, "Anchor").toInt(), 2);
  EXPECT_EQ(AppSettings::Value(Group, "AnchorOffset").toPointF(), QPointF(0.25, -0.125));
  EXPECT_EQ(AppSettings::Value(Group, "SearchHistory").toStringList().size(),
            CFindInTraceDialog::MAX_HISTORY);
  EXPECT_FALSE(AppSettings::Contains(Group, "UseWildcardsChecked"));
  D = CFindInTraceDialog::GetInstance();
}

// Placement: near the main window's bottom-right corner the dialog follows the main window's
// moves; a resize does not move it; a move that would leave it outside leaves it.
TEST_F(FindInTraceTest, FollowsTheMainWindowFromItsCorner) {
  QWidget* pMain = _MainWindow();
  pMain->setGeometry(100, 100, 1000, 800);
  CFindInTraceDialog::SetClock(_TestClock);
  _Now = 100000;
  D->m_ShownAt = _Now;
  D->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(D));
  _Now += 5000;
  const QRect m = pMain->geometry();
  D->move(m.right() - D->frameGeometry().width() - 20,
          m.bottom() - D->frameGeometry().height() - 20);
  ASSERT_TRUE(QTest::qWaitFor([&] { return D->m_Anchor == 2; }, 5000));
  const QPoint Before = D->pos();
  pMain->move(pMain->pos() + QPoint(100, 100));
  ASSERT_TRUE(QTest::qWaitFor([&] { return D->pos() == Before + QPoint(100, 100); }, 5000))
      << D->pos().x() << "," << D->pos().y();
  const QPoint AfterMove = D->pos();
  pMain->resize(900, 700);
  QTest::qWait(0);
  EXPECT_EQ(D->pos(), AfterMove) << "a resize does not move it";
  pMain->resize(1000, 800);
  // A move far away: the anchored place would not meet the main window... it always meets it
  // when the offset is inside; an offset outside the window keeps the dialog where it is.
  D->m_AnchorOffset = QPointF(1.5, 1.5);
  const QPoint Stay = D->pos();
  pMain->move(pMain->pos() + QPoint(10, 10));
  QTest::qWait(0);
  EXPECT_EQ(D->pos(), Stay);
  D->accept();
  pMain->setGeometry(100, 100, 1000, 800);
  D->m_AnchorOffset = QPointF(0, 0);
  CFindInTraceDialog::SetClock(nullptr);
}
