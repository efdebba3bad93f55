// The source editor's input on the real (offscreen) widget: keys in view and edit mode, the
// edit events and undo steps of the hidden edit buffer, the mouse on text and indicators,
// editing restrictions with the prompt answerer, copying, the text under a position and of
// the selection, geometry tables and hostile documents.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/CDevice_priv.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/CSourceEditor.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/support/test_prompt.h"

namespace {

class SourceEditorInputTest : public ::testing::Test {
protected:
  void SetUp() override {
    SRCTEST_App();
    SYSVAR_Reset();
    SetConnected(false);
    m_pH = std::make_unique<QScrollBar>(Qt::Horizontal);
    m_pV = std::make_unique<QScrollBar>(Qt::Vertical);
    m_pEditor = std::make_unique<CSourceEditor>();
    m_pEditor->SetScrollBars(m_pH.get(), m_pV.get());
    m_pEditor->SetEditorFont(GetAppFont(FONT_SRC_CODE));
    m_pEditor->resize(500, 300);
    m_pEditor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pEditor.get()));
    m_pEditor->activateWindow();
    Canvas()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Canvas()->hasFocus(); }));
  }
  void TearDown() override { SetConnected(false); }
  static void SetConnected(bool On) { DEVICE_PEEK::IsConnected(CDevice::GetInstance()).store(On); }
  QWidget* Canvas() { return m_pEditor->GetCanvas(); }
  void Key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(Canvas(), Qt::Key(k), m);
  }
  void Type(const QString& s) { QTest::keyClicks(Canvas(), s); }
  // Each key after giving the canvas the focus back (a question box takes it).
  void TypeFocused(const QString& s) {
    for (QChar c : s) {
      m_pEditor->activateWindow();
      Canvas()->setFocus();
      ASSERT_TRUE(QTest::qWaitFor([&] { return Canvas()->hasFocus(); }));
      QTest::keyClicks(Canvas(), QString(c));
    }
  }
  void Load(const QString& Text, const QString& Path = QStringLiteral("/tmp/input_test.c")) {
    m_pEditor->DiscardAllEdits();
    m_pEditor->SetDocument(Text, Path);
    m_pEditor->SetCursorTextPos(QPoint(0, 0), true);
    m_pEditor->ClearSelection();
  }
  QString RowText(int Row) { return m_pEditor->GetRow(Row).Text.toString(); }
  // The canvas point in the middle of a column of a fixed-width row.
  QPoint PointOf(int Col, int Row) {
    const int W = QFontMetricsF(GetAppFont(FONT_SRC_CODE)).horizontalAdvance('0');
    const int H = m_pEditor->GetRowHeight();
    return QPoint(m_pEditor->GetTextStartX() + Col * W, (Row - m_pV->value()) * H + H / 2);
  }
  std::unique_ptr<QScrollBar> m_pH, m_pV;
  std::unique_ptr<CSourceEditor> m_pEditor;
};

const char* const NUMBERED = "row0\nrow1\nrow2\nrow3\nrow4\nrow5\nrow6\nrow7\nrow8";

// Edit events: Enter at the end of row 4, a line break deleted that leaves the cursor on row
// 6, a letter typed.
TEST_F(SourceEditorInputTest, EditEventsOfTextModifyingKeys) {
  struct EDIT_CASE {
    QPoint Cursor;
    int Key;
    U32 Type;
    I32 Line, Delta;
    int Rows;
  };
  const EDIT_CASE Cases[] = {
      {{4, 4}, Qt::Key_Return, 1, 4, 1, 10},
      {{0, 7}, Qt::Key_Backspace, 2, 7, -1, 8},
      {{2, 3}, Qt::Key_Q, 0, 0, 0, 9},
  };
  for (const EDIT_CASE& c : Cases) {
    Load(NUMBERED);
    m_pEditor->SetCursorTextPos(c.Cursor, true);
    QSignalSpy Edited(m_pEditor.get(), &CSourceEditor::DocumentEdited);
    QSignalSpy State(m_pEditor.get(), &CSourceEditor::DocumentStateChanged);
    Key(c.Key);
    ASSERT_EQ(Edited.size(), 1) << c.Key;
    const EDIT_EVENT e = Edited[0][0].value<EDIT_EVENT>();
    EXPECT_EQ(e.Type, c.Type) << c.Key;
    EXPECT_EQ(e.Line, c.Line) << c.Key;
    EXPECT_EQ(e.LineDelta, c.Delta) << c.Key;
    EXPECT_EQ(e.Reserved[0] | e.Reserved[1] | e.Reserved[2], 0u);
    EXPECT_EQ(m_pEditor->GetRowCount(), c.Rows);
    ASSERT_FALSE(State.isEmpty());
    EXPECT_TRUE(State.last()[1].toBool()); // unsaved changes
    EXPECT_TRUE(m_pEditor->HasUnsavedChanges(m_pEditor->GetDocFileNo()));
  }
  // The letter landed at the cursor and the cursor moved behind it.
  EXPECT_EQ(RowText(3), "roqw3");
  EXPECT_EQ(m_pEditor->GetCursor(), QPoint(3, 3));
  // The file on disk is never written; the buffer holds the edit.
  EXPECT_EQ(m_pEditor->GetEditedText("/tmp/input_test.c").split('\n')[3], "roqw3");
}

TEST_F(SourceEditorInputTest, BlockInsertIsOneUndoStep) {
  Load("0123456789\n0123456789\n0123456789\n0123456789");
  m_pEditor->SetCursorTextPos(QPoint(5, 1), true);
  Key(Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier);
  const EDITOR_SELECTION s = m_pEditor->GetSelection();
  EXPECT_TRUE(s.Block);
  EXPECT_EQ(QRect(s.StartCol, s.StartRow, s.EndCol, s.EndRow), QRect(5, 1, 5, 2));
  Key(Qt::Key_X);
  EXPECT_EQ(RowText(0), "0123456789");
  EXPECT_EQ(RowText(1), "01234x56789");
  EXPECT_EQ(RowText(2), "01234x56789");
  EXPECT_EQ(RowText(3), "0123456789");
  // A zero-width block on both rows stays, so the next key edits both again.
  const EDITOR_SELECTION z = m_pEditor->GetSelection();
  EXPECT_TRUE(z.Block);
  EXPECT_EQ(z.StartCol, 6);
  EXPECT_EQ(z.EndCol, 6);
  EXPECT_EQ(std::min(z.StartRow, z.EndRow), 1);
  EXPECT_EQ(std::max(z.StartRow, z.EndRow), 2);
  Key(Qt::Key_Y);
  EXPECT_EQ(RowText(1), "01234xy56789");
  EXPECT_EQ(RowText(2), "01234xy56789");
  m_pEditor->ClearSelection();
  Key(Qt::Key_Z, Qt::ControlModifier); // undo: both rows at once
  EXPECT_EQ(RowText(1), "01234x56789");
  EXPECT_EQ(RowText(2), "01234x56789");
}

// Instruction rows have no line in the edit buffer: a block over them edits only its source
// rows, and a key on an instruction row is passed on.
TEST_F(SourceEditorInputTest, EditsSkipInstructionRows) {
  Load("aaaaaaaa\nbbbbbbbb\ncccccccc\ndddddddd");
  CSourceEditorAccess(*m_pEditor).AddInstructionRow(0, 0x100, "00000100:  NOP");
  ASSERT_EQ(m_pEditor->GetRowCount(), 5);
  m_pEditor->SetCursorTextPos(QPoint(2, 0), true);
  Key(Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier); // rows 0, 1 (instruction) and 2
  Key(Qt::Key_X);
  const QStringList Lines = m_pEditor->GetEditedText("/tmp/input_test.c").split('\n');
  EXPECT_EQ(Lines, QStringList({"aaxaaaaaa", "bbxbbbbbb", "cccccccc", "dddddddd"}));
  // A letter typed on an instruction row changes nothing and is not consumed.
  Load("aaaaaaaa\nbbbbbbbb");
  CSourceEditorAccess(*m_pEditor).AddInstructionRow(0, 0x100, "00000100:  NOP");
  m_pEditor->SetCursorTextPos(QPoint(3, 1), true);
  QKeyEvent Letter(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
  EXPECT_FALSE(CSourceEditorAccess(*m_pEditor).KeyPressed(&Letter));
  EXPECT_EQ(m_pEditor->GetEditedText("/tmp/input_test.c"), QString()); // no buffer made
  EXPECT_EQ(RowText(2), "bbbbbbbb");
}

TEST_F(SourceEditorInputTest, ViewModeMoves) {
  struct MOVE_CASE {
    const char* sName;
    QPoint From;
    QList<int> Keys;
    Qt::KeyboardModifiers Mods;
    QPoint To;
  };
  // Rows: "abcdefgh", "ab", "abcdefgh", "x", "word_one two\tthree".
  const MOVE_CASE Cases[] = {
      {"right at the end", {8, 0}, {Qt::Key_Right}, Qt::NoModifier, {0, 1}},
      {"shift+alt+right at the end",
       {8, 0},
       {Qt::Key_Right},
       Qt::ShiftModifier | Qt::AltModifier,
       {9, 0}},
      {"left at column 0", {0, 1}, {Qt::Key_Left}, Qt::NoModifier, {8, 0}},
      {"preferred column over a short row",
       {6, 0},
       {Qt::Key_Down, Qt::Key_Down},
       Qt::NoModifier,
       {6, 2}},
      {"down to a short row", {6, 0}, {Qt::Key_Down}, Qt::NoModifier, {2, 1}},
      {"up at row 0", {3, 0}, {Qt::Key_Up}, Qt::NoModifier, {3, 0}},
      {"end", {1, 2}, {Qt::Key_End}, Qt::NoModifier, {8, 2}},
      {"home", {5, 2}, {Qt::Key_Home}, Qt::NoModifier, {0, 2}},
      {"ctrl+end", {1, 0}, {Qt::Key_End}, Qt::ControlModifier, {21, 4}},
      {"ctrl+home", {1, 3}, {Qt::Key_Home}, Qt::ControlModifier, {0, 0}},
      {"word right", {0, 4}, {Qt::Key_Right}, Qt::ControlModifier, {8, 4}},
      {"word right twice", {0, 4}, {Qt::Key_Right, Qt::Key_Right}, Qt::ControlModifier, {9, 4}},
      {"word right over a tab",
       {9, 4},
       {Qt::Key_Right, Qt::Key_Right},
       Qt::ControlModifier,
       {16, 4}},
      {"word left", {12, 4}, {Qt::Key_Left}, Qt::ControlModifier, {9, 4}},
      {"word left at column 0", {0, 4}, {Qt::Key_Left}, Qt::ControlModifier, {1, 3}},
      {"word right at a row's end", {8, 2}, {Qt::Key_Right}, Qt::ControlModifier, {0, 3}},
  };
  for (const MOVE_CASE& c : Cases) {
    Load("abcdefgh\nab\nabcdefgh\nx\nword_one two\tthree");
    m_pEditor->SetTabSpacing(4);
    m_pEditor->SetCursorTextPos(c.From, true);
    for (int k : c.Keys)
      Key(k, c.Mods);
    EXPECT_EQ(m_pEditor->GetCursor(), c.To) << c.sName;
  }
}

TEST_F(SourceEditorInputTest, CtrlUpAndDownScrollWithoutMovingTheCursor) {
  QStringList Lines;
  for (int i = 0; i < 200; i++)
    Lines.append(QStringLiteral("line %1").arg(i));
  for (bool Shift : {false, true}) {
    Load(Lines.join('\n'));
    m_pEditor->SetCursorTextPos(QPoint(2, 30), true);
    m_pEditor->ScrollToRow(20, false);
    const int Top = m_pV->value();
    const Qt::KeyboardModifiers m =
        Qt::ControlModifier | (Shift ? Qt::ShiftModifier : Qt::NoModifier);
    Key(Qt::Key_Down, m);
    EXPECT_EQ(m_pV->value(), Top + 1);
    Key(Qt::Key_Up, m);
    Key(Qt::Key_Up, m);
    EXPECT_EQ(m_pV->value(), Top - 1);
    EXPECT_EQ(m_pEditor->GetCursor(), QPoint(2, 30));
    const EDITOR_SELECTION s = m_pEditor->GetSelection();
    if (Shift) { // the selection still ends at the cursor
      EXPECT_EQ(QPoint(s.EndCol, s.EndRow), QPoint(2, 30));
      EXPECT_EQ(QPoint(s.StartCol, s.StartRow), QPoint(2, 30));
    } else {
      EXPECT_TRUE(s.IsEmpty());
    }
  }
}

TEST_F(SourceEditorInputTest, PageKeysMoveTheCursorByThePageStep) {
  QStringList Lines;
  for (int i = 0; i < 200; i++)
    Lines.append(QStringLiteral("line %1").arg(i));
  Load(Lines.join('\n'));
  m_pEditor->SetCursorTextPos(QPoint(4, 10), true);
  const int Step = m_pV->pageStep();
  ASSERT_GT(Step, 2);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(m_pEditor->GetCursor(), QPoint(4, 10 + Step));
  EXPECT_EQ(m_pV->value(), Step);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(m_pEditor->GetCursor(), QPoint(4, 10));
  Key(Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(m_pEditor->GetCursor().y(), m_pV->value());
  Key(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(m_pEditor->GetCursor().y(), m_pV->value() + m_pEditor->GetVisibleRowCount() - 2);
}

// Ctrl+A then copy gives basic.c as expand(1) gives it with the editor's tab width; the final
// line feed comes from the empty row after it.
TEST_F(SourceEditorInputTest, SelectAllAndCopyEqualsExpand) {
  const QString Path = QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c");
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(f.readAll());
  for (int Tab : {2, 4, 8}) {
    Load(Text, Path);
    m_pEditor->SetTabSpacing(Tab);
    Key(Qt::Key_A, Qt::ControlModifier);
    m_pEditor->SendKey(Qt::Key_C, Qt::ControlModifier); // not a view key: nothing happens
    QApplication::clipboard()->clear();
    QMetaObject::invokeMethod(m_pEditor.get(), "OnActionCopyTriggered");
    QProcess Expand;
    Expand.start("expand", {"-t", QString::number(Tab), Path});
    ASSERT_TRUE(Expand.waitForFinished());
    const QString Want = QString::fromUtf8(Expand.readAllStandardOutput());
    const QString Got = QApplication::clipboard()->text();
    qsizetype k = 0;
    while (k < Got.size() && k < Want.size() && Got[k] == Want[k])
      k++;
    EXPECT_EQ(Got.size(), Want.size()) << Tab;
    EXPECT_EQ(k, Want.size()) << Tab << " differs at " << k << ": "
                              << Got.mid(k - 20, 40).toStdString() << " | "
                              << Want.mid(k - 20, 40).toStdString();
  }
  // An empty document: an empty selection and an empty clipboard text.
  Load(QString());
  Key(Qt::Key_A, Qt::ControlModifier);
  QMetaObject::invokeMethod(m_pEditor.get(), "OnActionCopyTriggered");
  EXPECT_EQ(QApplication::clipboard()->text(), QString());
}

TEST_F(SourceEditorInputTest, RestrictedEditingAndTheQuestionPerFile) {
  struct RESTRICT_CASE {
    int Restrict;
    bool Connected;
    bool Edits;
    int Questions;
  };
  const RESTRICT_CASE Cases[] = {
      {0, true, true, 1},   {1, false, true, 0}, {1, true, false, 0},
      {2, false, false, 0}, {2, true, false, 0},
  };
  for (const RESTRICT_CASE& c : Cases) {
    SYSVAR_SetInt(PREF_RESTRICT_SRC_EDIT, c.Restrict);
    SetConnected(c.Connected);
    CSourceEditor Fresh; // edit permissions last as long as the editor
    Fresh.show();
    CPromptAnswerer Answerer;
    if (c.Questions) Answerer.Push(PROMPT_Click(QMessageBox::Yes));
    for (const char* sPath : {"/tmp/first.c", "/tmp/first.c"}) {
      Fresh.SetDocument("abc\ndef", sPath);
      Fresh.SetCursorTextPos(QPoint(0, 0), true);
      QKeyEvent e(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z");
      CSourceEditorAccess(Fresh).KeyPressed(&e);
    }
    const QString Row0 = Fresh.GetRow(0).Text.toString();
    EXPECT_EQ(Row0, c.Edits ? "zzabc" : "abc") << c.Restrict << c.Connected;
    EXPECT_EQ(Answerer.Seen.size(), c.Questions) << c.Restrict << c.Connected;
    EXPECT_EQ(Answerer.Unexpected(), 0);
  }
  // Connected: one question per file; a declined question swallows the key.
  m_pEditor->activateWindow();
  Canvas()->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Canvas()->hasFocus(); }));
  SYSVAR_SetInt(PREF_RESTRICT_SRC_EDIT, 0);
  SetConnected(true);
  CPromptAnswerer Answerer;
  Answerer.Push(PROMPT_Click(QMessageBox::Yes));
  Answerer.Push(PROMPT_Click(QMessageBox::No));
  Answerer.Push(PROMPT_Click(QMessageBox::Yes));
  Load("abc", "/tmp/one.c");
  TypeFocused("xy");
  EXPECT_EQ(RowText(0), "xyabc");
  Load("abc", "/tmp/two.c");
  TypeFocused("q"); // declined
  EXPECT_EQ(RowText(0), "abc");
  TypeFocused("r");
  EXPECT_EQ(RowText(0), "rabc");
  Load("abc", "/tmp/one.c");
  TypeFocused("s");
  EXPECT_EQ(Answerer.Seen.size(), 3);
  EXPECT_EQ(Answerer.Unexpected(), 0);
}

TEST_F(SourceEditorInputTest, MouseClicksSelectionsAndIndicators) {
  Load("abcdefgh\nabcdefgh\nabcdefgh\nword one");
  SYSVAR_SetInt(PREF_SHOW_EXP_INDICATORS, 1);
  m_pEditor->SetShowExpansionIndicators(true);
  // A click places the cursor at the nearest boundary.
  QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::NoModifier, PointOf(3, 1));
  EXPECT_EQ(m_pEditor->GetCursor(), QPoint(3, 1));
  // Shift+click extends a stream selection.
  QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::ShiftModifier, PointOf(5, 2));
  EDITOR_SELECTION s = m_pEditor->GetSelection();
  EXPECT_FALSE(s.Block);
  EXPECT_EQ(QRect(s.StartCol, s.StartRow, s.EndCol, s.EndRow), QRect(3, 1, 5, 2));
  EXPECT_EQ(m_pEditor->GetSelectedText(), "defgh\nabcde");
  // Alt+press starts a block; dragging extends it.
  QTest::mousePress(Canvas(), Qt::LeftButton, Qt::AltModifier, PointOf(1, 0));
  QMouseEvent Move(QEvent::MouseMove, PointOf(4, 2), Canvas()->mapToGlobal(PointOf(4, 2)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Canvas(), &Move);
  QTest::mouseRelease(Canvas(), Qt::LeftButton, Qt::NoModifier, PointOf(4, 2));
  s = m_pEditor->GetSelection();
  EXPECT_TRUE(s.Block);
  EXPECT_EQ(m_pEditor->GetSelectedText(), "bcd\nbcd\nbcd");
  // A click left of the text clears it.
  QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 5));
  EXPECT_TRUE(m_pEditor->GetSelection().IsEmpty());
  // A double click selects the word.
  QTest::mouseDClick(Canvas(), Qt::LeftButton, Qt::NoModifier, PointOf(6, 3));
  EXPECT_EQ(m_pEditor->GetSelectedText(), "one");
  EXPECT_EQ(m_pEditor->GetCursor(), QPoint(8, 3));
  // The right button asks for the context menu.
  QSignalSpy Menu(m_pEditor.get(), &CSourceEditor::CustomContextMenuRequested);
  QTest::mouseClick(Canvas(), Qt::RightButton, Qt::NoModifier, PointOf(2, 0));
  EXPECT_EQ(Menu.size(), 1);
}

TEST_F(SourceEditorInputTest, IndicatorClickTogglesWithoutMovingTheCursor) {
  Load("int a;\nint b;\nint c;");
  m_pEditor->SetShowExpansionIndicators(true);
  m_pEditor->SetCursorTextPos(QPoint(2, 2), true);
  const_cast<EDITOR_ROW&>(m_pEditor->GetRow(1)).Expandable = 1; // as a line with code
  const int H = m_pEditor->GetRowHeight();
  const QPoint On(m_pEditor->GetLineNumberWidth() + H / 2, H + H / 2);
  QSignalSpy Requested(m_pEditor.get(), &CSourceEditor::LineExpansionRequested);
  QSignalSpy Toggled(m_pEditor.get(), &CSourceEditor::LineExpansionStateToggled);
  QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::NoModifier, On);
  EXPECT_EQ(Requested.size(), 1);
  EXPECT_EQ(m_pEditor->GetCursor(), QPoint(2, 2));
  m_pEditor->ExpandPendingLines(); // no program: marked expanded without rows
  m_pEditor->ClearPendingExpansion();
  EXPECT_TRUE(m_pEditor->GetRow(1).Expanded);
  ASSERT_EQ(Toggled.size(), 1);
  // The double click that follows a second press toggles again, like a click.
  QMouseEvent Double(QEvent::MouseButtonDblClick, On, Canvas()->mapToGlobal(On), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Canvas(), &Double);
  EXPECT_FALSE(m_pEditor->GetRow(1).Expanded);
  EXPECT_EQ(Toggled.size(), 2);
  EXPECT_EQ(Toggled.last()[0].toInt(), 2);
  EXPECT_EQ(m_pEditor->GetCursor(), QPoint(2, 2));
  // A line known to have no code is no indicator: the click goes to the text.
  const_cast<EDITOR_ROW&>(m_pEditor->GetRow(0)).Expandable = 0;
  QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(On.x(), H / 2));
  EXPECT_EQ(Requested.size(), 1);
  EXPECT_EQ(m_pEditor->GetCursor().y(), 0);
}

TEST_F(SourceEditorInputTest, TextUnderAPositionAndSelectionText) {
  Load("  s.a[i]->next = 1;\n#include \"board.h\"\n\tx\ty");
  m_pEditor->SetTabSpacing(4);
  struct AT_CASE {
    QPoint Pos;
    int Kind;
    const char* sWant;
  };
  const AT_CASE Cases[] = {
      {{12, 0}, 0, "next"}, {{12, 0}, 1, "s.a[i]->next"}, {{4, 0}, 1, "s.a"},
      {{1, 0}, 0, ""},      {{12, 1}, 2, "board.h"},      {{4, 2}, 0, "x"},
  };
  for (const AT_CASE& c : Cases) {
    m_pEditor->SetCursorTextPos(c.Pos, true);
    EXPECT_EQ(m_pEditor->GetTextAtCursor(c.Kind), c.sWant) << c.Pos.x() << "," << c.Pos.y();
    EXPECT_EQ(m_pEditor->GetTextAt(PointOf(c.Pos.x(), c.Pos.y()), c.Kind, false), c.sWant);
  }
  // Tabs come out as blanks; a block takes the same columns of each row.
  m_pEditor->SelectText(QPoint(0, 2), 6);
  EXPECT_EQ(m_pEditor->GetSelectedText(), "    x ");
  const QRect r = m_pEditor->GetSelectionRect();
  const int W = QFontMetricsF(GetAppFont(FONT_SRC_CODE)).horizontalAdvance('0');
  const int H = m_pEditor->GetRowHeight();
  EXPECT_EQ(r, QRect(QPoint(m_pEditor->GetTextStartX(), 2 * H),
                     QPoint(m_pEditor->GetTextStartX() + 6 * W, 3 * H)));
}

TEST_F(SourceEditorInputTest, GeometryTables) {
  const int W = QFontMetricsF(GetAppFont(FONT_SRC_CODE)).horizontalAdvance('0');
  const int H = m_pEditor->GetRowHeight();
  // Text start for the four margin settings (9 lines: one digit).
  struct START_CASE {
    bool Numbers, Indicators;
    int Want;
  };
  const START_CASE Starts[] = {
      {false, false, 4},
      {false, true, H + 2},
      {true, false, 2 + W + 2 + 4},
      {true, true, 2 + W + 2 + H + 2},
  };
  Load(NUMBERED);
  for (const START_CASE& c : Starts) {
    m_pEditor->SetShowLineNumbers(c.Numbers);
    m_pEditor->SetShowExpansionIndicators(c.Indicators);
    EXPECT_EQ(m_pEditor->GetTextStartX(), c.Want) << c.Numbers << c.Indicators;
  }
  // The indicator square: side and offset by row height.
  struct SQUARE_CASE {
    int H, Side, Offset;
  };
  for (const SQUARE_CASE& c : {SQUARE_CASE{12, 8, 2}, {15, 10, 2}, {16, 10, 3}}) {
    const QRect r = SRCEDIT_IndicatorRect(0, c.H, 0);
    EXPECT_EQ(r.width(), c.Side) << c.H;
    EXPECT_EQ(r.left(), c.Offset) << c.H;
    EXPECT_EQ(r.top(), c.Offset) << c.H;
  }
  // Before the first font: H counts as 1, fixed columns at x 0, variable rows -1.
  CSourceEditor Bare;
  Bare.SetDocument(QString::fromUtf8("abc\n\xC3\xA9"), "/tmp/bare.c");
  EXPECT_EQ(Bare.GetRowHeight(), 0);
  EXPECT_EQ(Bare.GetXOfCol(0, 3), 0);
  EXPECT_EQ(Bare.GetXOfCol(1, 1), -1);
  EXPECT_EQ(Bare.GetColAtX(0, 5), -1);
  EXPECT_EQ(Bare.GetRowAtY(7), 7);
  // Tab columns: a tab advances to the next multiple of the width.
  Load("\ta\n12\tb\n1234\tc");
  m_pEditor->SetTabSpacing(4);
  EXPECT_EQ(m_pEditor->GetRowWidth(0), 5);
  EXPECT_EQ(m_pEditor->GetRowWidth(1), 5);
  EXPECT_EQ(m_pEditor->GetRowWidth(2), 9);
  EXPECT_EQ(m_pEditor->GetXOfCol(2, 8), 8 * W);
  // Column kept in view: nothing while a column inside, 10 columns of margin once outside.
  QStringList Wide;
  Wide.append(QString(400, QLatin1Char('w')));
  Load(Wide.join('\n'));
  m_pEditor->UpdateScrollBars();
  ASSERT_GT(m_pH->maximum(), 0);
  const int Cols = (Canvas()->width() - m_pEditor->GetTextStartX()) / W;
  m_pEditor->EnsureTextColVisible(Cols - 3, -1);
  EXPECT_EQ(m_pH->value(), 0);
  m_pEditor->EnsureTextColVisible(Cols + 20, -1);
  const int x = m_pEditor->GetTextStartX() + (Cols + 20) * W;
  EXPECT_EQ(m_pH->value(), x - (Canvas()->width() - 1 - 10 * W));
  // Exactly as many rows as fit: a vertical maximum of 1.
  const int Fit = (m_pEditor->height() + H - 1) / H;
  QStringList Rows;
  for (int i = 0; i < Fit; i++)
    Rows.append("r");
  Load(Rows.join('\n'));
  m_pEditor->UpdateScrollBars();
  EXPECT_EQ(m_pV->maximum(), 1);
  EXPECT_EQ(m_pH->maximum(), 0);
  EXPECT_FALSE(m_pH->isVisible());
}

// Outside text under the sanitizers: keys, clicks, paint and copy stay inside the rows.
TEST_F(SourceEditorInputTest, HostileDocumentsThroughKeysClicksPaintAndCopy) {
  const QString Huge(1 << 20, QLatin1Char('a'));
  const QString Cases[] = {
      Huge,
      QString(QChar(0)) + "a\0b" + QString(3, QChar(0)),
      QString(),
      "\t\t\tx\n\t",
  };
  for (int Tab : {0, 4}) {
    for (const QString& Text : Cases) {
      Load(Text);
      m_pEditor->SetTabSpacing(Tab);
      for (int k : {Qt::Key_End, Qt::Key_Right, Qt::Key_Down, Qt::Key_PageDown, Qt::Key_Home})
        Key(k, Qt::ShiftModifier);
      Key(Qt::Key_Right, Qt::ControlModifier);
      Key(Qt::Key_Left, Qt::ControlModifier);
      QTest::mouseClick(Canvas(), Qt::LeftButton, Qt::NoModifier, PointOf(50, 0));
      QTest::mouseDClick(Canvas(), Qt::LeftButton, Qt::NoModifier, PointOf(3, 0));
      Key(Qt::Key_A, Qt::ControlModifier);
      QMetaObject::invokeMethod(m_pEditor.get(), "OnActionCopyTriggered");
      Canvas()->repaint();
      Type("z");
      m_pEditor->GetTextAtCursor(1);
      m_pEditor->GetTextAt(PointOf(2, 0), 2, true);
    }
  }
  // A document that shrank under the cursor.
  Load("one\ntwo\nthree\nfour");
  m_pEditor->SetCursorTextPos(QPoint(4, 3), true);
  m_pEditor->SetDocument("x", "/tmp/input_test.c");
  for (int k : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_End, Qt::Key_PageUp})
    Key(k);
  Canvas()->repaint();
  Type("q");
  EXPECT_LE(m_pEditor->GetCursor().y(), 0);
}

// The picture of an editor built directly in the state this one reached (same document, font,
// colouring, cursor and scroll), both without focus: cached spans or glyphs left from before
// an edit or an option change would make the two differ.
QImage FreshPicture(CSourceEditor& e, QScrollBar& V, bool Coloring) {
  QScrollBar H2(Qt::Horizontal), V2(Qt::Vertical);
  CSourceEditor Fresh;
  Fresh.SetScrollBars(&H2, &V2);
  Fresh.SetEditorFont(e.font());
  Fresh.SetSyntaxColoring(Coloring);
  Fresh.resize(e.size());
  Fresh.show();
  Fresh.SetDocument(e.GetDocText(), e.GetDocPath());
  Fresh.UpdateScrollBars();
  Fresh.ScrollToRow(V.value(), false);
  Fresh.SetCursor(e.GetCursor());
  return Fresh.GetCanvas()->grab().toImage();
}

TEST_F(SourceEditorInputTest, RepaintAfterEditColoringToggleAndFontChange) {
  Load("int a = 1; /* one */\nchar* s = \"two\";\n\treturn a + 'c';\n#define X 3\n");
  m_pEditor->SetCursorTextPos(QPoint(4, 1), true);
  const auto Unfocused = [&] {
    Canvas()->clearFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_pEditor->HasFocus(); }));
    return Canvas()->grab().toImage();
  };
  const auto Focus = [&] {
    m_pEditor->activateWindow();
    Canvas()->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Canvas()->hasFocus(); }));
  };
  const QImage Before = Unfocused();
  EXPECT_EQ(Before, FreshPicture(*m_pEditor, *m_pV, true));
  // An edit: a letter typed into the second row.
  Focus();
  Type("Q");
  ASSERT_EQ(RowText(1), "charQ* s = \"two\";");
  const QImage Edited = Unfocused();
  EXPECT_NE(Edited, Before);
  EXPECT_EQ(Edited, FreshPicture(*m_pEditor, *m_pV, true));
  // Syntax colouring off and on again.
  m_pEditor->SetSyntaxColoring(false);
  const QImage Plain = Unfocused();
  EXPECT_NE(Plain, Edited);
  EXPECT_EQ(Plain, FreshPicture(*m_pEditor, *m_pV, false));
  m_pEditor->SetSyntaxColoring(true);
  EXPECT_EQ(Unfocused(), Edited);
  // Font changes: a larger fixed-pitch font, then a proportional one.
  for (const QFont& Font : {QFont("DejaVu Sans Mono", 14), QFont("DejaVu Sans", 11)}) {
    m_pEditor->SetEditorFont(Font);
    const QImage Changed = Unfocused();
    EXPECT_NE(Changed, Edited) << Font.family().toStdString();
    EXPECT_EQ(Changed, FreshPicture(*m_pEditor, *m_pV, true)) << Font.family().toStdString();
  }
}

// A fixed-pitch font whose one shaping effect is a kerning pair, "VA" (its first character comes
// after its second), made by tests/fixtures/fonts/build.sh.
QFont _KernOnePairFont() {
  static const QStringList Families =
      QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(KERN_FONT_FILE));
  EXPECT_EQ(Families, QStringList{"Tavio Kern Test"});
  return QFont(Families.value(0), 13);
}

// Without colours, margin, cursor or selection the editor's picture is the document drawn row
// by row with QPainter::drawText, whichever way the editor draws its glyphs: fixed-pitch fonts
// of several sizes and a proportional one, tabs, control and non-Latin characters, and a font
// that would be drawn glyph by glyph but for one kerned pair.
TEST_F(SourceEditorInputTest, PlainPictureEqualsDrawText) {
  const QString Text = QString::fromUtf8(
      "int main(void) { return 0; }\n\tif (a_b >= 'x') s = \"y\\n\";\n  fi ffi AV To -> != ===\n"
      "ctl\x01z\r\ncaf\xc3\xa9 \xe4\xb8\xad\n~!@#$%^&*()_+{}|:<>?`-=[]\\;',./\nVAVA AVA\n");
  m_pEditor->SetShowLineNumbers(false);
  m_pEditor->SetShowExpansionIndicators(false);
  m_pEditor->SetSyntaxColoring(false);
  const QFont Mono13("DejaVu Sans Mono", 13);
  QFont Frac("DejaVu Sans Mono");
  Frac.setPointSizeF(10.3);
  for (const QFont& Font :
       {GetAppFont(FONT_SRC_CODE), Mono13, Frac, QFont("DejaVu Sans", 10), _KernOnePairFont()}) {
    m_pEditor->SetEditorFont(Font);
    Load(Text);
    m_pEditor->SetCursor(QPoint(-1, -1));
    Canvas()->clearFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_pEditor->HasFocus(); }));
    const QImage Shot = Canvas()->grab().toImage();
    QImage Expected(Shot.size(), Shot.format());
    Expected.setDevicePixelRatio(Shot.devicePixelRatio());
    {
      QPainter p(&Expected);
      p.fillRect(Expected.rect(), GetBaseColor());
      p.setFont(Canvas()->font());
      p.setPen(GetTextColor(true));
      const int H = m_pEditor->GetRowHeight(), X0 = m_pEditor->GetTextStartX();
      for (int r = 0; r < m_pEditor->GetRowCount(); r++) {
        const QString Row = m_pEditor->GetRowDisplayText(r);
        p.drawText(QRect(X0, r * H, 10000, H),
                   Qt::AlignLeft | Qt::TextSingleLine | Qt::TextExpandTabs, Row);
      }
      p.fillRect(QRect(0, 0, X0, Expected.height()), GetBaseColor());
    }
    EXPECT_EQ(Shot, Expected) << Font.toString().toStdString();
  }
}

} // namespace
