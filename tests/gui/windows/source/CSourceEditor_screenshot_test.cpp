// The source editor's painting on a real X server, read back from grabbed pictures: row
// backgrounds of the cursor, PC and expanded lines, selections with and without focus, the
// block selection's rectangle, the caret in both blink phases, numbered margin rows and the
// syntax colours of basic.c.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetricsF>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "core/sysvar.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/CSourceEditor.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/support/test_screenshot.h"

namespace {

// Each test runs on a freshly built editor, since gtest makes a new fixture object per test. A
// test puts the editor into a state, calls Grab() for a picture of the canvas, and compares single
// pixels from At() with theme colours from Rgb(). Sampling positions come from X0(), m_W and m_H,
// so they follow the font and margin instead of fixed coordinates.
class SourceEditorScreen : public ::testing::Test {
protected:
  // The look, font and preferences are set before any widget exists, so that the editor is built
  // and measured under them. The reset matters because tests change global preferences, such as
  // the line number frequency. A failed ASSERT here makes gtest skip the test body.
  void SetUp() override {
    SRCTEST_App();
    TEST_PinLook();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    SYSVAR_Reset();
    ResetAppearance();
    m_pH = std::make_unique<QScrollBar>(Qt::Horizontal);
    m_pV = std::make_unique<QScrollBar>(Qt::Vertical);
    m_pEditor = std::make_unique<CSourceEditor>();
    m_pEditor->SetScrollBars(m_pH.get(), m_pV.get());
    m_pEditor->SetEditorFont(GetAppFont(FONT_SRC_CODE));
    m_pEditor->resize(520, 360);
    m_pEditor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pEditor.get()));
    m_H = m_pEditor->GetRowHeight();
    // Columns are computed as whole multiples of this truncated advance, so the tests need a
    // fixed-width font.
    m_W = (int)QFontMetricsF(GetAppFont(FONT_SRC_CODE)).horizontalAdvance('0');
  }
  // Activation is asynchronous on a window system, hence the waits. A failed ASSERT leaves only
  // this helper; the calling test still goes on.
  void Focus(bool On) {
    if (On) {
      m_pEditor->activateWindow();
      m_pEditor->GetCanvas()->setFocus();
      ASSERT_TRUE(QTest::qWaitFor([&] { return m_pEditor->GetCanvas()->hasFocus(); }));
    } else {
      m_pEditor->GetCanvas()->clearFocus();
      m_pOther = std::make_unique<QWidget>();
      m_pOther->show();
      m_pOther->activateWindow();
      ASSERT_TRUE(QTest::qWaitFor([&] { return !m_pEditor->HasFocus(); }));
    }
  }
  // Pending events run first so that queued changes are applied. QWidget::grab() renders the
  // widget itself, so windows lying over it do not show. A picture that cannot be saved fails the
  // test but is still returned.
  QImage Grab(const char* sName) {
    QCoreApplication::processEvents();
    const QImage Shot = m_pEditor->GetCanvas()->grab().toImage();
    EXPECT_FALSE(TEST_SaveScreenshot(Shot, sName).isEmpty());
    return Shot;
  }
  // The colour at a column of a row, a few pixels down the row (canvas coordinates).
  QRgb At(const QImage& Shot, int x, int Row) {
    // Row is a document row, so the scroll position is taken off: row 5 scrolled by 3 with 15
    // pixel rows reads y = 2 * 15 + 1 = 31. The mask drops alpha, as in Rgb(), so both sides
    // compare equal.
    return Shot.pixel(x, (Row - m_pV->value()) * m_H + 1) & 0xFFFFFF;
  }
  QRgb Rgb(const QColor& c) { return c.rgb() & 0xFFFFFF; }
  // Far enough right to lie beyond the short test lines, so the pixel shows background and not
  // glyph ink.
  int RightX() { return m_pEditor->GetCanvas()->width() - 3; }
  int X0() { return m_pEditor->GetTextStartX(); }
  // The editor is given raw pointers to the bars. Members are destroyed in reverse order, so
  // declaring the bars first lets them outlive it.
  std::unique_ptr<QScrollBar> m_pH, m_pV;
  std::unique_ptr<CSourceEditor> m_pEditor;
  std::unique_ptr<QWidget> m_pOther; // takes the focus away
  int m_H = 0, m_W = 0;
};

TEST_F(SourceEditorScreen, RowBackgroundsOfCursorPcAndExpandedLines) {
  m_pEditor->SetDocument("int a;\nint b;\nint c;\nint d;\nint e;\n", "/tmp/screen.c");
  Focus(true);
  m_pEditor->SetCursorTextPos(QPoint(1, 1), true);
  QImage Shot = Grab("SourceEditor_CursorLine");
  EXPECT_EQ(At(Shot, RightX(), 1), Rgb(GetAppColor(COLOR_SELECTION_SRC_VIEWER)));
  EXPECT_EQ(At(Shot, RightX(), 0), Rgb(GetBaseColor()));
  // The cursor row is the PC row: the PC colour wins.
  m_pEditor->SetPcLoc(CSrcLoc(m_pEditor->GetDocFileNo(), 2));
  m_pEditor->HighlightLine(CSrcLoc(m_pEditor->GetDocFileNo(), 2), GetAppColor(COLOR_PC_ACTIVE));
  Shot = Grab("SourceEditor_CursorOnPc");
  EXPECT_EQ(At(Shot, RightX(), 1), Rgb(GetAppColor(COLOR_PC_ACTIVE)));
  // Line 4 expanded into one address run; the PC is its second instruction.
  CSourceEditorAccess a(*m_pEditor);
  // Each row is inserted directly below row 3, so the highest address goes in first. Afterwards
  // rows 4, 5 and 6 hold 0x100, 0x102 and 0x104.
  a.AddInstructionRow(3, 0x104, "00000104:  MOVS R1, #2");
  a.AddInstructionRow(3, 0x102, "00000102:  MOVS R0, #1");
  a.AddInstructionRow(3, 0x100, "00000100:  PUSH {R7, LR}");
  a.SetRowAddrs(3, {0x100, 0x102, 0x104});
  m_pEditor->SetPcLoc(CSrcLoc(m_pEditor->GetDocFileNo(), 4));
  m_pEditor->SetPcAddr(0x102);
  a.LineHighlights().clear();
  m_pEditor->HighlightLine(CSrcLoc(m_pEditor->GetDocFileNo(), 4), GetAppColor(COLOR_PC_ACTIVE));
  m_pEditor->HighlightAddr(0x102, GetAppColor(COLOR_PC_ACTIVE));
  // Moves the cursor away so that its own background does not cover the rows checked next.
  m_pEditor->SetCursorTextPos(QPoint(0, 0), true);
  Shot = Grab("SourceEditor_ExpandedPcLine");
  EXPECT_EQ(At(Shot, RightX(), 3), Rgb(GetAppColor(COLOR_PC_INACTIVE)));
  EXPECT_EQ(At(Shot, RightX(), 5), Rgb(GetAppColor(COLOR_PC_ACTIVE)));
  EXPECT_EQ(At(Shot, RightX(), 4), Rgb(GetShadedBaseColor(0)));
  // The PC at the run's first instruction keeps the line active.
  a.AddrHighlights().clear();
  // Only the highlight moves; the address given to SetPcAddr() is still 0x102. The expected line
  // colour therefore follows the highlighted address.
  m_pEditor->HighlightAddr(0x100, GetAppColor(COLOR_PC_ACTIVE));
  Shot = Grab("SourceEditor_ExpandedPcLineFirst");
  EXPECT_EQ(At(Shot, RightX(), 3), Rgb(GetAppColor(COLOR_PC_ACTIVE)));
}

TEST_F(SourceEditorScreen, SelectionsWithoutFocusAndTheBlockRectangle) {
  m_pEditor->SetDocument("abcdefghij\nabcdefghij\nabcdefghij\nabcdefghij\n", "/tmp/sel.c");
  Focus(false);
  // A reference into the editor's own selection. Writing to it calls no editor method, so each
  // change is followed by an explicit update().
  EDITOR_SELECTION& s = CSourceEditorAccess(*m_pEditor).Selection();
  struct SEL_CASE {
    int Rows;
    QColor Want;
  };
  // Two selected rows are expected in the cursor line's colour, three in the unfocused highlight
  // colour. Column 2 of row 1 lies inside both selections.
  for (const SEL_CASE& c : {SEL_CASE{2, GetAppColor(COLOR_SELECTION_SRC_VIEWER)},
                            SEL_CASE{3, GetHighlightColor(false)}}) {
    s = EDITOR_SELECTION();
    s.StartCol = 0, s.StartRow = 0, s.EndCol = 4, s.EndRow = c.Rows - 1;
    m_pEditor->GetCanvas()->update();
    const QImage Shot = Grab(c.Rows == 2 ? "SourceEditor_Select2" : "SourceEditor_Select3");
    EXPECT_EQ(At(Shot, X0() + 2 * m_W, 1), Rgb(c.Want)) << c.Rows;
  }
  // A block from (2, 1) to (5, 3): its rectangle and nothing beside it.
  s = EDITOR_SELECTION();
  s.Block = true;
  s.StartCol = 2, s.StartRow = 1, s.EndCol = 5, s.EndRow = 3;
  m_pEditor->GetCanvas()->update();
  const QImage Shot = Grab("SourceEditor_Block");
  const QRgb Hi = Rgb(GetHighlightColor(false));
  // The end column is exclusive and the end row inclusive: columns 2 to 4 of rows 1 to 3 are
  // filled. The samples stay a pixel or two off each edge.
  for (int Row : {1, 2, 3}) {
    EXPECT_EQ(At(Shot, X0() + 2 * m_W + 1, Row), Hi) << Row;
    EXPECT_EQ(At(Shot, X0() + 5 * m_W - 2, Row), Hi) << Row;
    EXPECT_NE(At(Shot, X0() + 2 * m_W - 2, Row), Hi) << Row;
    EXPECT_NE(At(Shot, X0() + 5 * m_W + 2, Row), Hi) << Row;
  }
  EXPECT_NE(At(Shot, X0() + 3 * m_W, 0), Hi);
  // Row 4 is the empty row after the last newline.
  EXPECT_NE(At(Shot, X0() + 3 * m_W, 4), Hi);
  const QRect r = m_pEditor->GetSelectionRect();
  EXPECT_EQ(r.topLeft(), QPoint(X0() + 2 * m_W, m_H));
  // QRect's bottomRight() is left + width - 1 and top + height - 1, so this rectangle is 3 * m_W +
  // 1 wide and 3 * m_H + 1 high.
  EXPECT_EQ(r.bottomRight(), QPoint(X0() + 5 * m_W, 4 * m_H));
}

TEST_F(SourceEditorScreen, CaretColumnsInBothPhasesAndNoneUnderTheMargin) {
  m_pEditor->SetDocument("abcdefghij\nabcdefghij\n", "/tmp/caret.c");
  Focus(true);
  m_pEditor->SetCursorTextPos(QPoint(3, 1), true);
  const int x = X0() + 3 * m_W;
  const QRgb Caret = Rgb(GetTextColor(true)), Row = Rgb(GetAppColor(COLOR_SELECTION_SRC_VIEWER));
  for (bool Phase : {true, false}) {
    m_pEditor->SetCaretPhase(Phase);
    m_pEditor->GetCanvas()->update();
    const QImage Shot = Grab(Phase ? "SourceEditor_CaretOn" : "SourceEditor_CaretOff");
    // The caret is two pixels wide, at x - 1 and x; x + 1 already shows the row. The sample is
    // taken near the bottom of row 1, where the neighbouring letters c and d have no descenders.
    for (int dx : {-1, 0})
      EXPECT_EQ(Shot.pixel(x + dx, m_H + m_H - 2) & 0xFFFFFF, Phase ? Caret : Row) << dx;
    EXPECT_EQ(Shot.pixel(x + 1, m_H + m_H - 2) & 0xFFFFFF, Row);
  }
  // The blink timer flips the phase.
  const bool Before = m_pEditor->GetCaretPhase();
  // Invoked by name, and directly because the editor lives in this thread, so the new phase can be
  // read on the next line.
  QMetaObject::invokeMethod(m_pEditor.get(), "OnCursorBlinkTimerTimeout");
  EXPECT_NE(m_pEditor->GetCaretPhase(), Before);
  // Scrolled so that the caret's column lies under the margin: no caret there.
  m_pEditor->SetDocument(QString(300, 'w') + "\n" + QString(300, 'w'), "/tmp/caret.c");
  // The range must cover the long rows before the value is set, because QScrollBar clamps to its
  // maximum. With the caret at column 1 and 20 columns scrolled, its x is 19 columns left of the
  // text start.
  m_pEditor->UpdateScrollBars();
  m_pEditor->SetCursor(QPoint(1, 1));
  m_pH->setValue(20 * m_W);
  m_pEditor->SetCaretPhase(true);
  const QImage Shot = Grab("SourceEditor_CaretUnderMargin");
  for (int px = 0; px < X0(); px++)
    EXPECT_NE(Shot.pixel(px, m_H + m_H - 2) & 0xFFFFFF, Caret) << px;
}

TEST_F(SourceEditorScreen, NumberedMarginRowsAndSyntaxColoursOfBasic) {
  QFile f(QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString Text = QString::fromUtf8(f.readAll());
  const QStringList Lines = Text.split('\n');
  m_pEditor->SetTabSpacing(4);
  for (int Freq : {0, 1, 2, 3, 4}) {
    SYSVAR_SetInt(PREF_LINE_NUMBER_FREQ, Freq);
    m_pEditor->SetShowLineNumbers(Freq != 0);
    m_pEditor->SetDocument(Text, QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c"));
    m_pEditor->SetCursor(QPoint(0, 6));
    m_pEditor->GetCanvas()->update();
    const QImage Shot = Grab(qPrintable(QStringLiteral("SourceEditor_Numbers%1").arg(Freq)));
    // At frequency 0 the column may have no width; one pixel keeps the rectangle from being empty.
    const QRect Margin(0, 0, std::max(m_pEditor->GetLineNumberWidth(), 1), m_H);
    for (int Row = 0; Row < 15; Row++) {
      const int Line = Row + 1;
      const bool Want = Freq == 2 || (Freq != 0 && Row == 6) || (Freq == 3 && Line % 5 == 0) ||
                        (Freq == 4 && Line % 10 == 0);
      const int Ink = TEST_CountInkRuns(Shot, Margin.translated(0, Row * m_H), GetBaseColor());
      EXPECT_EQ(Ink > 0, Want) << "frequency " << Freq << " line " << Line;
    }
  }
  // Keyword, comment and string colours at their first place in basic.c.
  struct TOKEN_CASE {
    QString Token;
    int Color;
  };
  const TOKEN_CASE Tokens[] = {
      {"return", COLOR_SYNTAX_KEYWORD}, {"/*", COLOR_SYNTAX_COMMENT}, {"\"", COLOR_SYNTAX_STRING}};
  for (const TOKEN_CASE& t : Tokens) {
    int Row = 0;
    while (Row < Lines.size() && !Lines[Row].contains(t.Token))
      Row++;
    ASSERT_LT(Row, Lines.size()) << t.Token.toStdString();
    m_pEditor->ScrollToRow(Row, false);
    // The column is searched in the display text because tabs are expanded there: a token after
    // one leading tab is at index 1 in the file but at column 4 on screen.
    const QString Display = m_pEditor->GetRowDisplayText(Row);
    const int Col = (int)Display.indexOf(t.Token);
    const QImage Shot = Grab(qPrintable("SourceEditor_Token" + QString::number(t.Color)));
    const int x0 = X0() + Col * m_W - m_pH->value(), x1 = x0 + (int)t.Token.size() * m_W;
    const int y = (Row - m_pV->value()) * m_H;
    // The inkiest pixel of the token (glyph edges are blended with the background) lies
    // nearer to the token's colour than to the plain text colour.
    const QColor Want = GetAppColor(t.Color), Plain = GetTextColor(true), Base = GetBaseColor();
    // Sum of the channel differences, from 0 for equal colours to 765 for black against white.
    auto Dist = [](QRgb a, const QColor& b) {
      return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) +
             std::abs(qBlue(a) - b.blue());
    };
    QRgb Ink = Base.rgb();
    for (int py = y; py < y + m_H; py++)
      for (int px = x0; px < x1; px++)
        if (Dist(Shot.pixel(px, py), Base) > Dist(Ink, Base)) Ink = Shot.pixel(px, py);
    // If no glyph was painted, Ink is still the background and the distance is 0. This keeps the
    // next comparison from judging a picture without text.
    EXPECT_GT(Dist(Ink, Base), 60) << t.Token.toStdString();
    EXPECT_LT(Dist(Ink, Want), Dist(Ink, Plain)) << t.Token.toStdString();
  }
}

} // namespace
