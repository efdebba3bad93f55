// The code profile export over trace_m3_O1.elf: the export model's check states under the
// fatal model tester, the item names they give and take, the text report read back by a
// small parser, the CSV tables' edge cases, the dialog's form driven with QTest, and the two
// commands with the arguments they store back.
#include <QAbstractItemModelTester>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/windows/trace/CCodeProfileExportDataModel.h"
#include "gui/windows/trace/CCodeProfileExportDialog.h"
#include "gui/windows/trace/CCodeProfileExportDialog_priv.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "tests/gui/windows/trace/codeprofile_fixture.h"
#include "tests/gui/windows/trace/codeprofile_oracle.h"
#include "tests/support/test_prompt.h"

struct CPEXPORT_PEEK {
  static void CheckListed(CCodeProfileExportDialog& d, const QStringList& Names) {
    d._pModel->ClearCheckStates();
    d._CheckListedItems(Names);
  }
  static bool IsSelected(CCodeProfileExportDialog& d, const CCodeProfileItem& Item) {
    return d._IsItemSelected(Item);
  }
};

namespace {

class CodeProfileExportTest : public CodeProfileTest {
protected:
  void SetUp() override {
    CodeProfileTest::SetUp();
    pDialog = std::make_unique<CCodeProfileExportDialog>(nullptr);
    pExport = pDialog->GetModel();
    pExport->Rebuild(true, true);
  }
  void TearDown() override {
    pDialog.reset();
    CodeProfileTest::TearDown();
  }
  // The export model's item of a top-level file or a function of the tree.
  CCodeProfileItem* ExportFunc(const char* sName) {
    return FindAt(pExport->Root, CPI_FUNC, Start(sName));
  }
  CCodeProfileItem* ExportFile(const char* sName) {
    return Find(pExport->Root, CPI_SRC_FILE, sName);
  }
  void Click(CCodeProfileItem* p) {
    ASSERT_TRUE(p);
    EXPECT_TRUE(pExport->setData(pExport->IndexOf(p), 0, Qt::CheckStateRole));
  }
  int State(CCodeProfileItem* p) { return pExport->IndexOf(p).data(Qt::CheckStateRole).toInt(); }
  // The file's bytes, an exported virtual file's too.
  static QString Read(const QString& Name) {
    const QByteArray* p = YFile::FindVirtualFile(Name);
    if (p) return QString::fromUtf8(*p);
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? QString::fromUtf8(File.readAll()) : QString();
  }
  // Exports into a virtual file and gives its text.
  QString ExportText(int Options, const QStringList& Names) {
    QSignalSpy Spy(pDialog.get(), &CDialog::FileExported);
    EXPECT_EQ(pDialog->Export(QString(), Options, Names), 0);
    EXPECT_EQ(Spy.count(), 1);
    return Spy.isEmpty() ? QString() : Read(Spy.first().first().toString());
  }

  std::unique_ptr<CCodeProfileExportDialog> pDialog;
  CCodeProfileExportDataModel* pExport = nullptr;
};

// The report's rows split at "|", names and cells trimmed; rows of one table between its
// title and its total.
struct REPORT_ROW {
  QString Name;
  QStringList Cells;
};
std::vector<REPORT_ROW> _ReportRows(const QString& Text, const QString& Title) {
  const QStringList Lines = Text.split('\n');
  std::vector<REPORT_ROW> Rows;
  int i = Lines.indexOf(Title);
  if (i < 0) return Rows;
  for (i += 4; i < Lines.size() && !Lines[i].startsWith("----"); i++) {
    QStringList Cells = Lines[i].split('|');
    REPORT_ROW r;
    r.Name = Cells.takeFirst().trimmed();
    for (QString& c : Cells)
      r.Cells << c.simplified();
    Rows.push_back(r);
  }
  if (i + 1 < Lines.size()) {
    QStringList Cells = Lines[i + 1].split('|');
    REPORT_ROW Total{Cells.takeFirst().trimmed(), {}};
    for (QString& c : Cells)
      Total.Cells << c.simplified();
    Rows.push_back(Total);
  }
  return Rows;
}

QString _Grouped(U64 v) {
  QString s = QString::number(v);
  for (int i = s.size() - 3; i > 0; i -= 3)
    s.insert(i, ' ');
  return s;
}

QString _Pct(U64 c, U64 t) {
  return QString::asprintf("%.1f%%", t ? (double)((float)c * 100.0f / (float)t) : 0.0);
}

} // namespace

// Check marks by item key: a file and its functions, a mixed file partially checked, a
// partial item clicked checked whole, every item checked naming the root alone.
TEST_F(CodeProfileExportTest, CheckStatesAndTheNamesTheyGive) {
  QAbstractItemModelTester Tester(pExport, QAbstractItemModelTester::FailureReportingMode::Fatal);
  CCodeProfileItem* pFile = ExportFile("trace.c");
  ASSERT_TRUE(pFile);
  ASSERT_GT(pFile->Children.size(), 3u);
  EXPECT_TRUE(pExport->flags(pExport->IndexOf(pFile)) & Qt::ItemIsUserCheckable);
  EXPECT_EQ(pExport->rowCount(pExport->IndexOf(ExportFunc("main"))), 0) << "two levels";
  EXPECT_EQ(State(pFile), 0);
  // A file checked: it and all its functions.
  Click(pFile);
  EXPECT_EQ(State(pFile), 2);
  EXPECT_EQ(State(ExportFunc("main")), 2);
  EXPECT_EQ(pDialog->GetSelectedItems(), QStringList{"trace.c"});
  // One function unchecked: the file shows what its children give, and the names are the
  // checked functions (changed from the design, where the file kept its own state and the
  // export named the whole file again).
  Click(ExportFunc("main"));
  EXPECT_EQ(State(ExportFunc("main")), 0);
  EXPECT_EQ(State(pFile), 1);
  const QStringList Names = pDialog->GetSelectedItems();
  EXPECT_FALSE(Names.contains("main"));
  EXPECT_FALSE(Names.contains("trace.c"));
  EXPECT_TRUE(Names.contains("prof_sum"));
  EXPECT_EQ(Names.size(), (int)pFile->Children.size() - 1);
  // The names check the same items again on the command's road.
  CPEXPORT_PEEK::CheckListed(*pDialog, Names);
  EXPECT_EQ(State(ExportFunc("main")), 0);
  EXPECT_EQ(State(ExportFunc("prof_sum")), 2);
  EXPECT_EQ(State(pFile), 1);
  // A partial item clicked is checked with all its children.
  Click(pFile);
  EXPECT_EQ(State(pFile), 2);
  EXPECT_EQ(State(ExportFunc("main")), 2);
  // Without a stored state of its own: one of several checked is partial, none unchecked.
  pExport->ClearCheckStates();
  EXPECT_EQ(pExport->GetCheckedCount(), 0);
  Click(ExportFunc("prof_sum"));
  EXPECT_EQ(State(pFile), 1);
  Click(ExportFunc("prof_sum"));
  EXPECT_EQ(State(pFile), 0);
  // Everything checked: one empty name, the whole application on the command's road.
  pDialog->SelectAll();
  EXPECT_EQ(pDialog->GetSelectedItems(), QStringList{QString()});
  EXPECT_GT(pExport->GetCheckedCount(), (int)pFile->Children.size());
  pDialog->UnselectAll();
  EXPECT_EQ(pExport->GetCheckedCount(), 0);
}

// Names check items by display text, by filter name or its "::" tail, and a file by the
// name part of its path, everything below it included.
TEST_F(CodeProfileExportTest, NamesCheckTheirItems) {
  struct ROW {
    QStringList Names;
    bool FullPaths;
    std::vector<const char*> Checked; // functions checked
    bool FileChecked;
  };
  const ROW aRows[] = {
      {{"main"}, false, {"main"}, false},
      {{"ain"}, false, {}, false},
      {{"prof_sum", "main"}, false, {"prof_sum", "main"}, false},
      {{"trace.c"}, true, {"main", "prof_sum", "loop_plain"}, true},
      {{"nothing"}, false, {}, false},
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.Names.join(',').toStdString());
    pExport->SetOption(CPM_FULL_PATHS, r.FullPaths);
    pExport->Rebuild(false, true);
    CPEXPORT_PEEK::CheckListed(*pDialog, r.Names);
    for (const char* sFunc : {"main", "prof_sum", "loop_plain"}) {
      const bool Want = std::find_if(r.Checked.begin(), r.Checked.end(), [&](const char* s) {
                          return QString(s) == sFunc;
                        }) != r.Checked.end();
      EXPECT_EQ(pExport->GetCheckState(*ExportFunc(sFunc)), Want ? 2 : 0) << sFunc;
    }
    CCodeProfileItem* pFile = Find(pExport->Root, CPI_SRC_FILE, "trace.c");
    ASSERT_TRUE(pFile);
    if (r.FileChecked) {
      EXPECT_EQ(pExport->GetCheckState(*pFile), 2);
      // Lines and instructions below the file's functions are checked too.
      const CCodeProfileItem& Line = ExportFunc("main")->Children.front();
      EXPECT_EQ(pExport->GetCheckState(Line), 2);
    }
  }
  pExport->SetOption(CPM_FULL_PATHS, false);
}

// The report of a profile: header, both tables with every data row's counts equal to the
// model's filtered block, group rows for files and placeholders, grouped numbers and totals.
TEST_F(CodeProfileExportTest, ReportRowsAreTheModelsCounts) {
  CCodeProfileWindow::s_pfProjectFilePath = [] { return QString("/p/demo.ydebug"); };
  CCodeProfileWindow::s_pfProjectProgramFile = [] { return QString("/p/demo.elf"); };
  const U64 Main = Start("main"), Sum = Start("prof_sum");
  SetCounts({{Main, {12345, 0}}, {Sum, {999, 0}}, {Sum + 2, {999, 0}}});
  const QString Text = ExportText(CP_EXPORT_ALL, {});
  CCodeProfileWindow::s_pfProjectFilePath = nullptr;
  CCodeProfileWindow::s_pfProjectProgramFile = nullptr;
  const QStringList Lines = Text.split('\n');
  ASSERT_GT(Lines.size(), 12);
  EXPECT_EQ(Lines[0], "Tavio Code Profile Report");
  EXPECT_EQ(Lines[1], "");
  EXPECT_EQ(Lines[2], "Project:       /p/demo.ydebug");
  EXPECT_EQ(Lines[3], "Application:   /p/demo.elf");
  EXPECT_TRUE(QRegularExpression("^Date:          \\d\\d [A-Z][a-z][a-z] \\d{4}$")
                  .match(Lines[4])
                  .hasMatch())
      << Lines[4].toStdString();
  EXPECT_EQ(Lines[5] + Lines[6], "");
  EXPECT_EQ(Lines[7], "Code Coverage Summary");
  EXPECT_TRUE(Text.endsWith("\n"));
  // Every item of the tree that the report writes, in tree order.
  std::vector<const CCodeProfileItem*> Items;
  std::function<void(const CCodeProfileItem&)> Walk = [&](const CCodeProfileItem& i) {
    if (i.Type == CPI_SRC_FILE || i.Type == CPI_UNACCOUNTED || i.Type == CPI_NO_SOURCE ||
        i.Type == CPI_FUNC || i.Type == CPI_INLINED_FUNC || i.Type == CPI_NO_FUNCTION)
      Items.push_back(&i);
    for (const CCodeProfileItem& c : i.Children)
      Walk(c);
  };
  Walk(pExport->Root);
  for (bool Coverage : {true, false}) {
    SCOPED_TRACE(Coverage ? "coverage" : "profile");
    const std::vector<REPORT_ROW> Rows =
        _ReportRows(Text, Coverage ? "Code Coverage Summary" : "Code Profile Summary");
    size_t r = 0;
    CODE_PROFILE_STATS Total;
    for (const CCodeProfileItem* p : Items) {
      const bool Group =
          p->Type == CPI_SRC_FILE || p->Type == CPI_UNACCOUNTED || p->Type == CPI_NO_SOURCE;
      const bool Data = !Group || p->Type == CPI_UNACCOUNTED;
      ASSERT_LT(r, Rows.size());
      if (Group) {
        EXPECT_EQ(Rows[r].Name, p->GetText());
        EXPECT_EQ(Rows[r].Cells, QStringList({"", ""}));
        r++;
      }
      if (!Data) continue;
      ASSERT_LT(r, Rows.size());
      const CODE_PROFILE_STATS& s = p->Stats[CP_STATS_FILTERED];
      EXPECT_EQ(Rows[r].Name, p->GetText());
      if (Coverage) {
        EXPECT_EQ(Rows[r].Cells,
                  QStringList({_Grouped(s.NumLinesCovered) + " / " + _Grouped(s.NumLines) + " " +
                                   _Pct(s.NumLinesCovered, s.NumLines),
                               _Grouped(s.NumInstsCovered) + " / " + _Grouped(s.NumInsts) + " " +
                                   _Pct(s.NumInstsCovered, s.NumInsts)}));
        Total.NumLines += s.NumLines;
        Total.NumInsts += s.NumInsts;
        Total.NumLinesCovered += s.NumLinesCovered;
        Total.NumInstsCovered += s.NumInstsCovered;
      } else {
        EXPECT_EQ(Rows[r].Cells, QStringList({_Grouped(s.RunCnt), _Grouped(s.FetchCnt)}));
        Total.RunCnt += s.RunCnt;
        Total.FetchCnt += s.FetchCnt;
      }
      r++;
    }
    ASSERT_EQ(r + 1, Rows.size());
    EXPECT_EQ(Rows[r].Name, "Total");
    if (!Coverage) {
      EXPECT_EQ(Rows[r].Cells, QStringList({_Grouped(Total.RunCnt), _Grouped(Total.FetchCnt)}));
    }
  }
  EXPECT_TRUE(Text.contains("\n  main()" + QString(52, ' ') + "|" + QString(22, ' ') + "12 345  |" +
                            QString(22, ' ') + "12 345  \n"))
      << Text.toStdString();
  EXPECT_TRUE(Text.contains("|" + QString(25, ' ') + "999  |" + QString(23, ' ') + "1 998  \n"));
}

// The report's edge cases: no selected item, grouped and plain numbers, a count wider than
// its room shifting its row, a name as long as L, and the virtual file that stays open.
TEST_F(CodeProfileExportTest, ReportEdgeCases) {
  // Nothing selected: L is 0, the title is longer than its 4-character column and ends the
  // row, the separators still span three columns, the totals are zero.
  const QString None = ExportText(CP_EXPORT_SELECTED, {"nothing"});
  const QString Separator = QString(4, '-') + "+" + QString(45, '-') + "+" + QString(45, '-');
  EXPECT_TRUE(None.contains("\nModule/Function\n" + Separator + "\n" + Separator + "\n"))
      << None.toStdString();
  // "covered /" ends at character 15 of a 45-wide cell, the total at 28, the percentage at 43.
  const QString ZeroCell =
      QString(12, ' ') + "0 /" + QString(12, ' ') + "0" + QString(11, ' ') + "0.0%";
  EXPECT_TRUE(None.contains("\n  Total|" + ZeroCell + "  |" + ZeroCell + "\n"))
      << None.toStdString();
  EXPECT_TRUE(None.contains("\n  Total|" + QString(27, ' ') + "0  |" + QString(27, ' ') + "0  \n"));
  // The row formatters over chosen counts.
  const QList<int> Cov = {10, 45, 45}, Prof = {10, 30, 30};
  CODE_PROFILE_STATS s;
  s.NumLinesCovered = 999;
  s.NumLines = 12345;
  s.NumInstsCovered = 3;
  s.NumInsts = 0;
  s.RunCnt = 1234567;
  s.FetchCnt = 999;
  EXPECT_EQ(CPEXPORT_FormatCoverageRow(Cov, "f", s),
            "  f       |" + QString(10, ' ') + "999 /" + QString(7, ' ') + "12 345" +
                QString(11, ' ') + "8.1%  |" + QString(12, ' ') + "3 /" + QString(12, ' ') + "0" +
                QString(11, ' ') + "0.0%\n");
  EXPECT_EQ(CPEXPORT_FormatProfileRow(Prof, "f", s),
            "  f       |" + QString(19, ' ') + "1 234 567  |" + QString(25, ' ') + "999  \n");
  // A name as long as L: two blanks before it, two after, then the bar.
  EXPECT_TRUE(CPEXPORT_FormatProfileRow(Prof, "ffffff", s).startsWith("  ffffff  |"));
  // The largest count fills a 45-wide cell's "covered /" exactly; in a narrower cell it pushes
  // the rest of the row right.
  s.NumLinesCovered = UINT32_MAX;
  s.NumLines = 5;
  const QString Full = CPEXPORT_FormatCoverageRow(Cov, "f", s);
  EXPECT_TRUE(Full.startsWith("  f       |4 294 967 295 /" + QString(12, ' ') + "5"))
      << Full.toStdString();
  const QList<int> Narrow = {10, 30, 30};
  const QString Wide = CPEXPORT_FormatCoverageRow(Narrow, "f", s);
  EXPECT_TRUE(Wide.startsWith("  f       |4 294 967 295 /" + QString(7, ' ') + "5"))
      << Wide.toStdString();
  EXPECT_GT(Wide.size() - 1, CPEXPORT_FormatSeparator(Narrow).size() - 1);
  // Group and title rows: left then centred cells; an overlong cell ends the row.
  EXPECT_EQ(CPEXPORT_FormatTableRow({6, 5, 4}, {"ab", "c", "de"}), "ab    |  c  | de \n");
  EXPECT_EQ(CPEXPORT_FormatTableRow({2, 5, 4}, {"abc", "c", "de"}), "abc\n");
  EXPECT_EQ(CPEXPORT_FormatSeparator({2, 3}), "--+---\n");
  // The longest written name sets L: trace.c's group row, main()'s data row.
  const QString Main = ExportText(CP_EXPORT_SELECTED, {"main"});
  EXPECT_TRUE(Main.contains("\ntrace.c    |")) << Main.toStdString();
  EXPECT_TRUE(Main.contains("\n  main()   |")) << Main.toStdString();
}

// The CSV tables' edge cases: the header alone when nothing of the kind is selected, several
// table bits at once, the File cell without a resolver, the one row per address.
TEST_F(CodeProfileExportTest, CsvEdgeCases) {
  const QString Functions =
      "File,Line,Function,Executable Source Lines,Executable Source Lines Covered,Instructions,"
      "Instructions Covered,Run Count,Instructions Executed\n";
  EXPECT_EQ(ExportText(CP_EXPORT_CSV | CP_EXPORT_CSV_FUNCTIONS | CP_EXPORT_SELECTED, {"nothing"}),
            Functions);
  // Functions and instructions: both kinds' rows, sorted and written as functions.
  const QString Both = ExportText(
      CP_EXPORT_CSV | CP_EXPORT_CSV_FUNCTIONS | CP_EXPORT_CSV_INSTS | CP_EXPORT_SELECTED, {"main"});
  ASSERT_TRUE(Both.startsWith(Functions));
  const QStringList Rows = Both.split('\n', Qt::SkipEmptyParts).mid(1);
  EXPECT_GT(Rows.size(), 2);
  QStringList Texts;
  for (const QString& Row : Rows) {
    EXPECT_EQ(CP_CsvCells(Row).size(), 9);
    Texts << CP_CsvCells(Row).value(2);
  }
  EXPECT_TRUE(Texts.contains("main()"));
  EXPECT_TRUE(Texts.first().endsWith("push {r3, r4, r5, lr}")) << "digits sort before letters";
  // Full paths without the Source Files window: an empty File cell.
  const QString Paths = ExportText(CP_EXPORT_CSV | CP_EXPORT_CSV_FUNCTIONS | CP_EXPORT_FILE_PATHS |
                                       CP_EXPORT_SELECTED,
                                   {"main"});
  EXPECT_TRUE(Paths.split('\n').value(1).startsWith(",")) << Paths.toStdString();
  CCodeProfileWindow::s_pfResolvedSourcePath = [](U32) { return QString("/src/trace, \"x\".c"); };
  const QString Quoted = ExportText(CP_EXPORT_CSV | CP_EXPORT_CSV_FUNCTIONS | CP_EXPORT_FILE_PATHS |
                                        CP_EXPORT_SELECTED,
                                    {"main"});
  CCodeProfileWindow::s_pfResolvedSourcePath = nullptr;
  EXPECT_TRUE(Quoted.split('\n').value(1).startsWith("\"/src/trace, \"\"x\"\".c\","))
      << Quoted.toStdString();
  // Instructions: ascending addresses, one row each.
  const QString Insts =
      ExportText(CP_EXPORT_CSV | CP_EXPORT_CSV_INSTS | CP_EXPORT_SELECTED, {"main", "trace.c"});
  U64 Last = 0;
  int n = 0;
  for (const QString& Row : Insts.split('\n', Qt::SkipEmptyParts).mid(1)) {
    const U64 a = CP_CsvCells(Row).value(3).toULongLong(nullptr, 16);
    EXPECT_TRUE(n++ == 0 || a > Last) << Row.toStdString();
    Last = a;
  }
  EXPECT_GT(n, 20);
}

// The instruction cell's blanks: appended after a row's earlier cells, the text is what
// QString::simplified gives, for every kind of white space and at both ends.
TEST(CodeProfileExportCells, AppendedTextsAreSimplified) {
  const QString aTexts[] = {
      "",
      "   ",
      "nop",
      "push    {r4, r5, r6, lr}",
      "ldr.w\tr0, [pc, #12]\t; (0x8000100)",
      "  bx lr  ",
      "\t\n\v\f\r mov r0, r1 \r\n",
      QString::fromUtf8("add\u00a0r0,\u2028r1\u3000#1\u0085"), // non-ASCII white space
      QString::fromUtf8("b.n\u00e9  8000"),                    // a non-ASCII letter
      "a b  c   d    e     f",
  };
  for (const QString& Text : aTexts) {
    QString Row = QStringLiteral("main.c,12,");
    CPEXPORT_AppendSimplified(Row, Text);
    EXPECT_EQ(Row, QStringLiteral("main.c,12,") + Text.simplified()) << Text.toStdString();
  }
}

// The instruction cell: after a row's earlier cells (one with a non-ASCII name), the bytes are
// the UTF-8 of QuoteCsv of the simplified text, for texts with and without commas, quotes,
// numbers and non-ASCII characters; the scratch texts are reused from case to case.
TEST(CodeProfileExportCells, InstructionCellsAreQuotedSimplifiedTexts) {
  const QString aTexts[] = {
      "",
      "   ",
      "nop",
      "push    {r4, r5, r6, lr}",
      "ldr.w\tr0, [pc, #12]\t; (0x8000100)",
      "  movs r0 , #1  ",
      "\t,\t",
      ",",
      "12",
      "1,5",
      " 0x10 ",
      "-1.5e3",
      "\"quoted, text\"",
      "\"open, only",
      "say \"hi\", now",
      "\v\fcmp r0, r1\r\n",
      QString::fromUtf8("add\u00a0r0,\u2028r1\u3000#1\u0085"),
      QString::fromUtf8("b.n\u00e9, 8000"),
      QString::fromUtf8("b.n\u00e9  8000"),
      "a,b  c   d    e     f",
  };
  const QByteArray aPrefixes[] = {"main.c,12,", "f\xc3\xa9.c,1,x,"};
  CPEXPORT_SCRATCH Scratch;
  for (const QByteArray& Prefix : aPrefixes) {
    for (const QString& Text : aTexts) {
      CPEXPORT_BYTES Row(Prefix.begin(), Prefix.end());
      CPEXPORT_AppendInstCell(Row, Text, Scratch);
      const QByteArray Want = Prefix + StrConv::QuoteCsv(Text.simplified()).toUtf8();
      EXPECT_EQ(std::string(Row.begin(), Row.end()), Want.toStdString()) << Text.toStdString();
    }
  }
}

// A real file: an existing one is replaced whole and keeps its permissions; a target that
// cannot be replaced (a folder) fails the export and nothing is left beside it.
TEST_F(CodeProfileExportTest, RealFilesReplaceOnlyWhenComplete) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Path = Dir.filePath("profile.csv");
  QFile Old(Path);
  ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
  Old.write("old text that is longer than nothing\n");
  Old.close();
  const QFile::Permissions Mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
  ASSERT_TRUE(QFile::setPermissions(Path, Mode));
  const int Options = CP_EXPORT_CSV | CP_EXPORT_CSV_FUNCTIONS | CP_EXPORT_SELECTED;
  const QString Want = ExportText(Options, {"main"});
  QSignalSpy Spy(pDialog.get(), &CDialog::FileExported);
  ASSERT_EQ(pDialog->Export(Path, Options, {"main"}), 0);
  EXPECT_EQ(Spy.value(0).value(0).toString(), Path);
  EXPECT_EQ(Read(Path), Want);
  const int Bits = 0x7077; // owner, group, others
  EXPECT_EQ(QFile::permissions(Path) & Bits, Mode & Bits);
  // A link: its target is replaced, the link stays.
  const QString Link = Dir.filePath("link.csv");
  ASSERT_TRUE(QFile::link(Path, Link));
  ASSERT_TRUE(QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner));
  ASSERT_EQ(pDialog->Export(Link, Options, {"nothing"}), 0);
  EXPECT_TRUE(QFileInfo(Link).isSymLink());
  EXPECT_EQ(Read(Path), Read(Link));
  EXPECT_NE(Read(Path), Want);
  QFile::remove(Link);
  const QString Folder = Dir.filePath("folder.csv");
  ASSERT_TRUE(QDir().mkdir(Folder));
  EXPECT_EQ(pDialog->Export(Folder, Options, {"main"}), -1);
  EXPECT_TRUE(QFileInfo(Folder).isDir());
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
            QStringList({"profile.csv"}));
}

// The form: the extension follows the format, OK waits for a valid path and, with selected
// functions, a checked item; the menu's entries follow the scope; an existing file asks.
TEST_F(CodeProfileExportTest, DialogFormThroughItsWidgets) {
  CCodeProfileExportDialog& d = *pDialog;
  // A click on a radio button's indicator.
  const auto Click = [](QRadioButton* p) {
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(6, p->height() / 2));
  };
  auto* pEdit = d.findChild<QLineEdit*>("editBoxFile");
  auto* pText = d.findChild<QRadioButton*>("radioButtonFormatText");
  auto* pCsv = d.findChild<QRadioButton*>("radioButtonFormatCSV");
  auto* pSelected = d.findChild<QRadioButton*>("radioButtonSelectedFuncs");
  auto* pAll = d.findChild<QRadioButton*>("radioButtonApplication");
  auto* pOk = d.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
  ASSERT_TRUE(pEdit && pText && pCsv && pSelected && pAll && pOk);
  EXPECT_EQ(d.windowTitle(), "Export Code Profile Data");
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  EXPECT_TRUE(pEdit->text().contains(QRegularExpression("Tavio_CP_\\d{6}\\.txt$")))
      << pEdit->text().toStdString();
  struct ROW {
    const char* sFrom;
    const char* sCsv;
    const char* sBack;
  };
  for (const ROW& r : {ROW{"out.txt", "out.csv", "out.txt"}, ROW{"out", "out.csv", "out.txt"},
                       ROW{"a.b/out", "a.csv", "a.txt"}}) {
    pText->setChecked(true);
    pEdit->setText(r.sFrom);
    Click(pCsv);
    EXPECT_EQ(pEdit->text(), r.sCsv);
    Click(pText);
    EXPECT_EQ(pEdit->text(), r.sBack);
  }
  EXPECT_EQ(d.GetOptions(), CP_EXPORT_ALL | CP_EXPORT_CSV_FUNCTIONS);
  // Selected functions and nothing checked: OK is disabled; one check enables it.
  pEdit->setText(QString());
  Click(pSelected);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pOk->isEnabled(); }, 2000));
  CCodeProfileItem* pMain = ExportFunc("main");
  ASSERT_TRUE(pMain);
  pExport->setData(pExport->IndexOf(pMain), 2, Qt::CheckStateRole);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pOk->isEnabled(); }, 2000));
  EXPECT_EQ(d.GetSelectedItems(), QStringList{"main"});
  // An existing file asks before it is replaced; No keeps the dialog open.
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("old.txt");
  QFile Old(Path);
  ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
  Old.write("old");
  Old.close();
  pEdit->setText(Path);
  CPromptAnswerer Answerer;
  Answerer.Push(PROMPT_Click(QMessageBox::No));
  QTest::mouseClick(pOk, Qt::LeftButton);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(Answerer.Seen.size(), 1);
  Click(pAll);
  d.reject();
}

// Export.CodeProfile and Profile.ExportCSV: the options word they hand over, stored back as
// the arguments used; a path that cannot be opened.
TEST_F(CodeProfileExportTest, CommandsStoreTheArgumentsTheyUsed) {
  ACTION_InitTable();
  CCodeProfileWindow::RegisterExportCommands();
  // The main window's dispatch point of the two commands.
  QWidget Owner;
  for (int Id : {244, 249}) {
    QAction* p = new QAction(&Owner);
    p->setObjectName(ACTION_Get(Id).sObjectName);
    Owner.addAction(p);
    QObject::connect(p, &QAction::triggered, [Id] { CMDBODY_Run(Id); });
  }
  ACTION_LinkWidgetActions(&Owner);
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("out.csv");
  EXPECT_EQ(ACTION_Execute(ACTION_ID("Export.CodeProfile"), Path, "2", " prof_sum , main "), 0);
  EXPECT_EQ(ACTION_GetArgs(ACTION_ID("Export.CodeProfile")),
            QStringList({Path, "6", "prof_sum,main"}));
  const QString Csv = Read(Path);
  EXPECT_TRUE(Csv.startsWith("File,Line,Function,Executable"));
  EXPECT_EQ(Csv.count('\n'), 3) << Csv.toStdString();
  EXPECT_EQ(ACTION_Execute(ACTION_ID("Profile.ExportCSV"), Path, "1", "0", ""), 0);
  EXPECT_EQ(ACTION_GetArgs(ACTION_ID("Export.CodeProfile")).value(1), "10");
  EXPECT_TRUE(Read(Path).startsWith("File,Line,Function,Content"));
  EXPECT_EQ(ACTION_Execute(ACTION_ID("Profile.ExportCSV"), Path, "1", "1", ""), 0);
  EXPECT_EQ(ACTION_GetArgs(ACTION_ID("Export.CodeProfile")).value(1), "11");
  // A path that cannot be opened: nothing written, text 20.
  EXPECT_LT(ACTION_Execute(ACTION_ID("Export.CodeProfile"), Dir.filePath("out.csv/x/y"), "2", ""),
            0);
  EXPECT_EQ(ACTION_GetResultText(ACTION_ID("Export.CodeProfile")),
            "Failed to export window contents");
  CMDBODY_Clear();
  ACTION_InstallTable(nullptr, 0);
}
