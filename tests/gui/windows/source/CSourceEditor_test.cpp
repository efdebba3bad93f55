// The source editor on real (offscreen) widgets: rows of documents, locations to rows, tab
// columns, highlights and the repaints they cause, edit buffers and their save states, file
// numbers of colliding paths; the shell's loading of outside files.
#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include "core/srcloc.h"
#include "core/sysvar.h"
#include "gui/widgets/colors.h"
#include "gui/windows/source/CSideBar.h"
#include "gui/windows/source/CSourceEditor.h"
#include "gui/windows/source/CSourceWindow.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/support/test_screenshot.h"
#include "tests/symbols/log_capture.h"

namespace {

class SourceEditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    SRCTEST_App();
    SYSVAR_Reset();
    m_pH = std::make_unique<QScrollBar>(Qt::Horizontal);
    m_pV = std::make_unique<QScrollBar>(Qt::Vertical);
    m_pEditor = std::make_unique<CSourceEditor>();
    m_pEditor->SetScrollBars(m_pH.get(), m_pV.get());
    m_pEditor->SetEditorFont(GetAppFont(FONT_SRC_CODE));
  }
  QStringList RowTexts() {
    QStringList Out;
    for (int i = 0; i < m_pEditor->GetRowCount(); i++)
      Out.append(m_pEditor->GetRow(i).Text.toString());
    return Out;
  }
  std::unique_ptr<QScrollBar> m_pH, m_pV;
  std::unique_ptr<CSourceEditor> m_pEditor;
};

TEST_F(SourceEditorTest, RowsOfDocuments) {
  struct ROWS_CASE {
    QString Text;
    QStringList Rows;
    QList<I32> Starts;
  };
  const ROWS_CASE Cases[] = {
      {"a\nb", {"a", "b"}, {0, 2}},
      {"a\nb\n", {"a", "b", ""}, {0, 2, 4}},
      {"abc", {"abc"}, {0}},
      {"", {}, {}},
      {"a\r\nb", {"a\r", "b"}, {0, 3}}, // the carriage return stays in its row
      {"\n\n", {"", "", ""}, {0, 1, 2}},
  };
  for (const ROWS_CASE& c : Cases) {
    m_pEditor->SetDocument(c.Text, "/tmp/rows.c");
    EXPECT_EQ(RowTexts(), c.Rows) << c.Text.toStdString();
    EXPECT_EQ(m_pEditor->GetLineCount(), c.Rows.size());
    for (int i = 0; i < c.Rows.size(); i++) {
      const EDITOR_ROW& r = m_pEditor->GetRow(i);
      EXPECT_EQ(r.Line, i + 1);
      EXPECT_EQ(r.TextStart, c.Starts[i]);
      EXPECT_EQ(r.TextLen, c.Rows[i].size());
      EXPECT_EQ(r.Kind, 1);
      EXPECT_EQ(r.Addr, ~0ULL);
      EXPECT_EQ(r.Indent, -1);
    }
    // Every index outside the list reads the shared empty row.
    for (int Out : {-1, (int)c.Rows.size(), 1000}) {
      EXPECT_EQ(m_pEditor->GetRow(Out).TextStart, -1);
      EXPECT_TRUE(m_pEditor->GetRow(Out).Text.isEmpty());
    }
  }
  // Fixed width: every character below 128.
  m_pEditor->SetDocument(QString::fromUtf8("ab\n\xC3\xA9t\n"), "/tmp/w.c");
  EXPECT_EQ(m_pEditor->GetRow(0).FixedWidth, 1);
  EXPECT_EQ(m_pEditor->GetRow(1).FixedWidth, 0);
  EXPECT_EQ(m_pEditor->GetRow(2).FixedWidth, 1);
  // Start states of comments per row.
  m_pEditor->SetDocument("a /* b\nc */ d\ne", "/tmp/s.c");
  EXPECT_EQ(m_pEditor->GetRow(0).CommentState, 0);
  EXPECT_EQ(m_pEditor->GetRow(1).CommentState, 1);
  EXPECT_EQ(m_pEditor->GetRow(2).CommentState, 0);
}

TEST_F(SourceEditorTest, RowOfSourceLocationWithTabColumns) {
  m_pEditor->SetDocument("ab\n\tab\nxyz", "/tmp/loc.c");
  struct LOC_CASE {
    U32 Line, Column;
    int Width;
    QPoint Expected;
  };
  const int Count = m_pEditor->GetRowCount();
  const LOC_CASE Cases[] = {
      {2, 2, 4, {5, 1}}, // a tab and "a" at width 4
      {2, 2, 2, {3, 1}}, {2, 2, 0, {1, 1}},     {2, 1, 4, {4, 1}},
      {2, 1, 0, {0, 1}}, {2, 0, 4, {0, 1}},                        // column 0: the whole line
      {2, 3, 4, {0, 1}},                                           // at the line's end
      {2, 9, 4, {0, 1}},                                           // beyond it
      {1, 1, 4, {1, 0}}, {3, 2, 4, {2, 2}},     {0, 0, 4, {0, 0}}, // line 0 is searched from row 0
      {0, 1, 4, {1, 0}}, {4, 0, 4, {0, Count}}, {99, 2, 4, {0, Count}},
  };
  for (const LOC_CASE& c : Cases) {
    m_pEditor->SetTabSpacing(c.Width);
    EXPECT_EQ(m_pEditor->GetRowOfSrcLoc(CSrcLoc(7, c.Line, c.Column)), c.Expected)
        << c.Line << ":" << c.Column << " width " << c.Width;
  }
  EXPECT_EQ(m_pEditor->GetRow(Count).TextStart, -1);
  // Widths and display texts follow the tab width; changing it drops the caches.
  m_pEditor->SetTabSpacing(4);
  EXPECT_EQ(m_pEditor->GetRowWidth(1), 6);
  EXPECT_EQ(m_pEditor->GetRowDisplayText(1), "    ab");
  EXPECT_EQ(m_pEditor->GetMaxRowWidth(), 6);
  m_pEditor->SetTabSpacing(0);
  EXPECT_EQ(m_pEditor->GetRowWidth(1), 2);
  EXPECT_EQ(m_pEditor->GetRowDisplayText(1), "ab");
  EXPECT_EQ(m_pEditor->GetMaxRowWidth(), 3);
  // An empty document has no rows; every location maps to row 0.
  m_pEditor->SetDocument("", "/tmp/empty.c");
  EXPECT_EQ(m_pEditor->GetRowOfSrcLoc(CSrcLoc(7, 5, 2)), QPoint(0, 0));
}

TEST_F(SourceEditorTest, HighlightsAndTheRepaintsTheyCause) {
  m_pEditor->SetDocument("a\nb\nc\n", "/tmp/h.c");
  m_pEditor->resize(300, 200);
  // The cursor's blinking repaints too: on a slow machine a blink falls among the counts.
  CSourceEditorAccess a(*m_pEditor);
  a.BlinkTimer()->setInterval(24 * 3600 * 1000);
  m_pEditor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pEditor.get()));
  CPaintCounter Counter(m_pEditor->GetCanvas());
  // Paint now whatever the show left to paint, so a late update of a busy machine is not
  // counted as one of the highlights'.
  m_pEditor->GetCanvas()->repaint();
  QCoreApplication::processEvents();
  const QColor Pc = GetAppColor(COLOR_PC_ACTIVE), Site = GetAppColor(COLOR_CALL_SITE_ACTIVE);
  Counter.Count = 0;
  m_pEditor->HighlightLine(CSrcLoc(7, 1), Pc);
  m_pEditor->HighlightLine(CSrcLoc(7, 2), Site);
  QCoreApplication::processEvents();
  EXPECT_EQ(Counter.Count, 0); // no repaint
  m_pEditor->HighlightAddr(0x100, Pc);
  m_pEditor->HighlightAddr(0x104, Site);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Counter.Count > 0; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(Counter.Count, 1); // the two requests paint once
  EXPECT_EQ(a.LineHighlights().size(), 2);
  // The painted rows carry their colours.
  EXPECT_EQ(a.RowBackground(0), Pc.rgba());
  EXPECT_EQ(a.RowBackground(1), Site.rgba());
  EXPECT_EQ(a.RowBackground(2), GetBaseColor().rgba());
  // An exact colour removes only its own entries.
  m_pEditor->ClearHighlights(QColor(Pc.red(), Pc.green(), Pc.blue() ^ 1));
  EXPECT_EQ(a.LineHighlights().size(), 2);
  m_pEditor->ClearHighlights(Pc);
  EXPECT_EQ(a.LineHighlights().keys(), QList<I32>({2}));
  EXPECT_EQ(a.AddrHighlights().keys(), QList<U64>({0x104}));
  // With an empty document path nothing happens.
  m_pEditor->SetDocument("x", "");
  m_pEditor->HighlightLine(CSrcLoc(7, 1), Pc);
  m_pEditor->ClearHighlights(QColor());
  EXPECT_EQ(a.LineHighlights().size(), 1);
  EXPECT_EQ(a.AddrHighlights().size(), 1);
  // An invalid colour empties both maps.
  m_pEditor->SetDocument("x", "/tmp/h.c");
  m_pEditor->HighlightLine(CSrcLoc(7, 1), Pc);
  m_pEditor->ClearHighlights(QColor());
  EXPECT_TRUE(a.LineHighlights().isEmpty());
  EXPECT_TRUE(a.AddrHighlights().isEmpty());
}

// A PC move repaints the strips of the rows it changes: the old and the new PC rows, and on an
// expanded line its instruction rows and the line's own colour (dimmed past the first
// instruction); the same PC again repaints nothing. The screen then equals a whole paint.
TEST_F(SourceEditorTest, APcMoveRepaintsOnlyTheRowsItChanges) {
  QString Text;
  for (int i = 1; i <= 40; i++)
    Text += QString("int v%1 = %1;\n").arg(i);
  m_pEditor->SetDocument(Text, "/tmp/pcmove.c");
  m_pEditor->resize(400, 480);
  CSourceEditorAccess a(*m_pEditor);
  a.BlinkTimer()->setInterval(24 * 3600 * 1000);
  // Line 12 (row 11) expanded into one address run: rows 12 to 14.
  a.AddInstructionRow(11, 0x104, "00000104:  MOVS R1, #2");
  a.AddInstructionRow(11, 0x102, "00000102:  MOVS R0, #1");
  a.AddInstructionRow(11, 0x100, "00000100:  PUSH {R7, LR}");
  a.SetRowAddrs(11, {0x100, 0x102, 0x104});
  m_pEditor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pEditor.get()));
  QWidget* pCanvas = m_pEditor->GetCanvas();
  const U32 File = m_pEditor->GetDocFileNo();
  const QColor Pc = GetAppColor(COLOR_PC_ACTIVE);
  // What the source window does when the PC moves: the PC, the cursor on its row, its colour
  // cleared and set again, the rows compared once at the end.
  auto MovePc = [&](int Line, U64 Addr, int Row) {
    m_pEditor->HoldRowUpdates(true);
    m_pEditor->SetPcAddr(Addr);
    m_pEditor->SetPcLoc(CSrcLoc(File, (U32)Line));
    m_pEditor->SetCursor(QPoint(0, Row));
    m_pEditor->ClearHighlights(Pc);
    m_pEditor->HighlightLine(CSrcLoc(File, (U32)Line), Pc);
    m_pEditor->HighlightAddr(Addr, Pc);
    m_pEditor->HoldRowUpdates(false);
  };
  MovePc(3, 0x20C, 2);
  CPaintCounter Counter(pCanvas);
  pCanvas->repaint();
  QCoreApplication::processEvents();
  const int H = m_pEditor->GetRowHeight();
  ASSERT_GT(H, 0);
  ASSERT_GE(pCanvas->height() / H, 22) << "every row of the cases in view";
  const struct {
    int Line, Row; // where the PC goes: its line and its row
    U64 Addr;
    QList<int> Repainted; // the rows repainted
  } aCase[] = {
      {7, 6, 0x21C, {2, 6}},         // down
      {7, 6, 0x21C, {}},             // the same PC
      {4, 3, 0x210, {3, 6}},         // up
      {12, 12, 0x100, {3, 11, 12}},  // the first instruction of the expanded line
      {12, 13, 0x102, {11, 12, 13}}, // its second: the line dims
      {12, 14, 0x104, {13, 14}},     // its third: the line stays dimmed
      {20, 22, 0x250, {11, 14, 22}}, // out of the expanded line
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.Line * 1000 + c.Row);
    Counter.Reset();
    MovePc(c.Line, c.Addr, c.Row);
    QRegion Expected;
    for (int Row : c.Repainted)
      Expected += QRect(0, Row * H, pCanvas->width(), H);
    if (c.Repainted.isEmpty()) {
      QCoreApplication::processEvents();
      EXPECT_EQ(Counter.Count, 0);
      continue;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return Counter.Count > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Counter.Count, 1);
    EXPECT_EQ(Counter.Painted, Expected);
    if (QGuiApplication::platformName() == "offscreen") {
      EXPECT_EQ(TEST_WidgetOnScreen(pCanvas), TEST_WidgetPaintedWhole(pCanvas));
    }
  }
}

TEST_F(SourceEditorTest, UnsavedChangesOfAnEditBuffer) {
  const QString Path = "/tmp/unsaved.c";
  m_pEditor->SetDocument("int a;\nint b;\n", Path);
  const U32 No = m_pEditor->GetDocFileNo();
  QSignalSpy States(m_pEditor.get(), &CSourceEditor::DocumentStateChanged);
  EXPECT_FALSE(m_pEditor->HasUnsavedChanges(No)); // never edited
  m_pEditor->MarkDocumentSaved(No);
  EXPECT_FALSE(m_pEditor->HasUnsavedChanges(No)); // saved, never edited
  CSourceEditorAccess a(*m_pEditor);
  a.EnsureTextEdit();
  QPlainTextEdit* pEdit = m_pEditor->GetTextEdit();
  EXPECT_EQ(pEdit->toPlainText(), "int a;\nint b;\n");
  a.EnsureTextEdit(); // the same buffer
  EXPECT_EQ(m_pEditor->GetTextEdit(), pEdit);
  auto Edit = [&](int Pos, const QString& Text) {
    QTextCursor c(pEdit->document());
    c.setPosition(Pos);
    c.insertText(Text);
    emit m_pEditor->DocumentEdited(EDIT_EVENT());
  };
  auto Undo = [&] {
    pEdit->undo();
    emit m_pEditor->DocumentEdited(EDIT_EVENT());
  };
  Edit(0, "x");
  EXPECT_TRUE(m_pEditor->HasUnsavedChanges(No));
  m_pEditor->MarkDocumentSaved(No);
  EXPECT_FALSE(m_pEditor->HasUnsavedChanges(No)); // until the next edit
  Edit(9, "y");
  EXPECT_TRUE(m_pEditor->HasUnsavedChanges(No));
  ASSERT_EQ(pEdit->document()->availableUndoSteps(), 2);
  Undo(); // back to the saved text, but the buffer has an undo step left
  EXPECT_TRUE(m_pEditor->HasUnsavedChanges(No));
  Undo(); // below the saved state: the saved edit is undone
  EXPECT_TRUE(m_pEditor->HasUnsavedChanges(No));
  ASSERT_FALSE(States.isEmpty());
  EXPECT_EQ(States.last().at(0).toUInt(), No);
  // Another document, then this one again: the buffer's text is shown, not the file's.
  Edit(0, "/* edited */");
  m_pEditor->SetDocument("other", "/tmp/other.c");
  EXPECT_EQ(m_pEditor->GetTextEdit()->toPlainText(), ""); // the shared empty buffer
  m_pEditor->SetDocument("int a;\nint b;\n", Path);
  EXPECT_EQ(m_pEditor->GetRow(0).Text.toString(), "/* edited */int a;");
  EXPECT_EQ(m_pEditor->GetEditedText(Path), "/* edited */int a;\nint b;\n");
  // Discarding the edits shows the file's text at the next SetDocument.
  States.clear();
  m_pEditor->DiscardEdits(No);
  ASSERT_EQ(States.size(), 1);
  EXPECT_FALSE(States[0].at(1).toBool());
  EXPECT_TRUE(m_pEditor->GetEditedText(Path).isEmpty());
  m_pEditor->SetDocument("int a;\nint b;\n", Path);
  EXPECT_EQ(m_pEditor->GetRow(0).Text.toString(), "int a;");
}

// Two paths whose file-number hashes collide.
std::pair<QString, QString> _CollidingPaths() {
  QHash<U32, QString> Seen;
  const QString Chars = "abcdefghijklmnopqrstuvwxyz0123456789_@-";
  for (QChar a : Chars)
    for (QChar b : Chars)
      for (QChar c : Chars) {
        const QString Path = QStringLiteral("/tmp/collide/") + a + b + c + ".c";
        const U32 No = CSrcLoc::CalcFileNo(Path);
        if (Seen.contains(No)) return {Seen[No], Path};
        Seen.insert(No, Path);
      }
  return {};
}

TEST_F(SourceEditorTest, CollidingPathsKeepTheirOwnEditBuffers) {
  const auto [PathA, PathB] = _CollidingPaths();
  ASSERT_FALSE(PathA.isEmpty());
  ASSERT_EQ(CSrcLoc::CalcFileNo(PathA), CSrcLoc::CalcFileNo(PathB));
  const U32 NoA = CSourceEditor::GetFileNo(PathA), NoB = CSourceEditor::GetFileNo(PathB);
  EXPECT_NE(NoA, NoB);
  EXPECT_EQ(CSourceEditor::GetFileNo(PathA), NoA); // stable
  EXPECT_EQ(CSourceEditor::GetFileNo(PathB.toUpper().replace("/TMP", "/tmp")),
            NoB); // paths compare without case
  m_pEditor->SetDocument("file a\n", PathA);
  CSourceEditorAccess(*m_pEditor).EnsureTextEdit();
  QTextCursor(m_pEditor->GetTextEdit()->document()).insertText("edit of a: ");
  emit m_pEditor->DocumentEdited(EDIT_EVENT());
  EXPECT_TRUE(m_pEditor->HasUnsavedChanges(NoA));
  m_pEditor->SetDocument("file b\n", PathB);
  EXPECT_EQ(m_pEditor->GetRow(0).Text.toString(), "file b"); // not a's edits
  EXPECT_FALSE(m_pEditor->HasUnsavedChanges(NoB));
  EXPECT_TRUE(m_pEditor->GetEditedText(PathB).isEmpty());
  EXPECT_EQ(m_pEditor->GetEditedText(PathA), "edit of a: file a\n");
}

TEST_F(SourceEditorTest, InstructionRowBelowAnEmptyLineIsNotIndentedNegatively) {
  SYSVAR_SetInt(PREF_INDENT_INLINE_ASSEMBLY, 1);
  m_pEditor->SetDocument("\n  x = 1;\n", "/tmp/indent.c");
  CSourceEditorAccess a(*m_pEditor);
  a.AddInstructionRow(0, 0x100, "ldr r0, [pc]");
  a.AddInstructionRow(2, 0x104, "str r0, [r1]");
  EXPECT_EQ(m_pEditor->GetParentRow(1), 0);
  EXPECT_EQ(m_pEditor->GetParentRow(3), 2);
  EXPECT_EQ(m_pEditor->GetRowIndent(1), 0); // not -1, the not-yet-known mark
  EXPECT_EQ(m_pEditor->GetRow(1).Indent, 0);
  EXPECT_EQ(m_pEditor->GetRowDisplayText(1), "ldr r0, [pc]");
  EXPECT_EQ(m_pEditor->GetRowIndent(3), 5); // min(8 - 1, 5)
  EXPECT_EQ(m_pEditor->GetRowDisplayText(3), "     str r0, [r1]");
  EXPECT_EQ(m_pEditor->GetRowWidth(3), 17);
  SYSVAR_SetInt(PREF_INDENT_INLINE_ASSEMBLY, 0);
}

TEST_F(SourceEditorTest, ColumnsAndPixelsOfRows) {
  m_pEditor->SetDocument(QString::fromUtf8("abc\n\xC3\xA9t\xC3\xA9\n"), "/tmp/px.c");
  m_pEditor->SetTabSpacing(4);
  const int W = QFontMetricsF(GetAppFont(FONT_SRC_CODE)).horizontalAdvance('0');
  EXPECT_EQ(m_pEditor->GetXOfCol(0, 2), 2 * W);
  EXPECT_EQ(m_pEditor->GetColAtX(0, 2 * W + 1), 2);
  EXPECT_EQ(m_pEditor->GetXOfCol(-1, 2), -1);
  EXPECT_EQ(m_pEditor->GetColAtX(0, -1), -1);
  // A variable-width row: the column under the middle of a character is the left one.
  const QFontMetricsF Fm(GetAppFont(FONT_SRC_CODE));
  const double x1 = Fm.horizontalAdvance(QString::fromUtf8("\xC3\xA9"));
  const double x2 = Fm.horizontalAdvance(QString::fromUtf8("\xC3\xA9t"));
  EXPECT_EQ(m_pEditor->GetXOfCol(1, 1), (int)x1);
  EXPECT_EQ(m_pEditor->GetColAtX(1, (int)((x1 + x2) / 2 - 0.5)), 1);
  EXPECT_EQ(m_pEditor->GetColAtX(1, (int)x2), 2);
  // Line-number column: P + D x W + 2.
  m_pEditor->SetShowLineNumbers(true);
  m_pEditor->SetShowExpansionIndicators(false);
  m_pEditor->SetDocument("1\n2\n3\n4\n5\n6\n7\n8\n9", "/tmp/n.c");
  EXPECT_EQ(m_pEditor->GetLineNumberWidth(), 2 + W + 2);
  EXPECT_EQ(m_pEditor->GetTextStartX(), 2 + W + 2 + 4);
  m_pEditor->SetDocument("1\n2\n3\n4\n5\n6\n7\n8\n9\n10", "/tmp/n.c");
  EXPECT_EQ(m_pEditor->GetLineNumberWidth(), 2 + 2 * W + 2);
  m_pEditor->SetShowLineNumbers(false);
  EXPECT_EQ(m_pEditor->GetTextStartX(), 4);
  m_pEditor->SetShowExpansionIndicators(true);
  EXPECT_EQ(m_pEditor->GetTextStartX(), m_pEditor->GetRowHeight() + 2);
}

TEST_F(SourceEditorTest, ScrollBarsAndRowsKeptInView) {
  QStringList Lines;
  for (int i = 1; i <= 200; i++)
    Lines.append(QStringLiteral("line %1").arg(i));
  m_pEditor->resize(400, 300);
  m_pEditor->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pEditor.get()));
  m_pEditor->SetDocument(Lines.join('\n'), "/tmp/scroll.c");
  const int H = m_pEditor->GetRowHeight();
  ASSERT_GT(H, 0);
  const int Fit = (m_pEditor->height() + H - 1) / H;
  EXPECT_EQ(m_pV->maximum(), 200 - Fit + 1);
  EXPECT_EQ(m_pV->pageStep(), Fit - 1);
  EXPECT_EQ(m_pH->maximum(), 0); // narrower than the view
  const int n = m_pEditor->GetVisibleRowCount();
  m_pEditor->ScrollToRow(100, true);
  EXPECT_EQ(m_pV->value(), 100 - n / 4);
  m_pEditor->ScrollToRow(100, false);
  EXPECT_EQ(m_pV->value(), 99);
  m_pEditor->EnsureRowVisible(101, 0); // inside: nothing moves
  EXPECT_EQ(m_pV->value(), 99);
  m_pEditor->EnsureRowVisible(50, 3);
  EXPECT_EQ(m_pV->value(), 47);
  m_pEditor->EnsureRowVisible(150, 0);
  EXPECT_EQ(m_pV->value(), 150 - n + 2);
  m_pEditor->PageDown();
  EXPECT_EQ(m_pV->value(), 150 - n + 2 + m_pV->pageStep());
  m_pEditor->ScrollToRow(-5, false);
  EXPECT_EQ(m_pV->value(), 0);
  m_pEditor->SetCursor(QPoint(0, 180));
  m_pEditor->EnsureCursorVisible(); // far: a quarter of a page inside
  EXPECT_EQ(m_pV->value(), 180 - n + n / 4 + 2);
  EXPECT_EQ(m_pEditor->GetRowAtY(0), m_pV->value());
  EXPECT_EQ(m_pEditor->GetRowAtY(3 * H + 1), m_pV->value() + 3);
}

// The shell reads outside files: missing, binary, one long line, invalid UTF-8, too large.
TEST(SourceWindowTest, OutsideFilesLoadWithoutHarm) {
  SRCTEST_App();
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  auto Write = [&](const QString& Name, const QByteArray& Bytes) {
    QFile f(Dir.filePath(Name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
    return f.fileName();
  };
  QByteArray Binary;
  for (int i = 0; i < 4096; i++)
    Binary.append((char)(i * 37));
  const QString BinPath = Write("binary.c", Binary);
  const QString LongPath = Write("long.c", QByteArray(1 << 20, 'x') + "\nint a;\n");
  const QString BadPath = Write("bad.c", QByteArray("int \xC3\x28 x;\n\xFF\xFE\x00z\n", 15));
  const QString HugePath = Dir.filePath("huge.c");
  {
    QFile f(HugePath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(CSourceWindow::MAX_FILE_BYTES + 1)); // sparse
  }
  const QString MissingPath = Dir.filePath("missing.c");
  CSourceWindow* pWindow = CSourceWindow::GetInstance();
  pWindow->resize(500, 400);
  pWindow->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow));
  CSourceEditor* pEditor = pWindow->GetEditor();
  CLogCapture Log;
  struct LOAD_CASE {
    QString Path;
    int MinRows;
    bool Exists;
    bool Logged;
  };
  const LOAD_CASE Cases[] = {
      {BinPath, 1, true, false},  {LongPath, 3, true, false},    {BadPath, 3, true, false},
      {HugePath, 0, false, true}, {MissingPath, 0, false, true},
  };
  for (const LOAD_CASE& c : Cases) {
    Log.Clear();
    pWindow->Open(c.Path);
    EXPECT_GE(pEditor->GetRowCount(), c.MinRows) << c.Path.toStdString();
    const CSrcFile& File = pWindow->GetFile(CSourceEditor::GetFileNo(c.Path));
    EXPECT_EQ(File.Exists, c.Exists) << c.Path.toStdString();
    EXPECT_EQ(File.FilePath, c.Path);
    // The text the source-location services read is the one shown.
    EXPECT_EQ(SRCIF_GetFileText(File.FileNo), File.Text);
    const QStringList Lines = Log.All();
    if (c.Logged) {
      ASSERT_EQ(Lines.size(), 1) << c.Path.toStdString();
      EXPECT_TRUE(Lines[0].contains(c.Path)) << Lines[0].toStdString();
    } else {
      EXPECT_TRUE(Lines.isEmpty()) << c.Path.toStdString();
    }
    // Painted, scrolled to the far right and painted again.
    pEditor->GetCanvas()->repaint();
    QScrollBar* pH = pWindow->findChild<QScrollBar*>("horizontalScrollBar");
    pH->setValue(pH->maximum());
    pEditor->GetCanvas()->repaint();
  }
  // Invalid bytes decode to characters of the row (replacement characters under UTF-8).
  pWindow->Open(BadPath);
  EXPECT_TRUE(pEditor->GetRow(0).Text.startsWith(u"int ") &&
              pEditor->GetRow(0).Text.endsWith(u" x;"));
  EXPECT_FALSE(pEditor->GetRow(1).Text.isEmpty());
  pWindow->Open(LongPath);
  EXPECT_EQ(pEditor->GetRow(0).TextLen, 1 << 20);
  EXPECT_EQ(pEditor->GetRow(1).Text.toString(), "int a;");
  pWindow->hide();
}

} // namespace
