// The quick find search without widgets: expressions, the ordering of names and files, the match
// rows of a document, and CCompletionModel over a string model under the model tester.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QStringListModel>

#include <algorithm>

#include <functional>

#include "gui/widgets/quickfind.h"
#include "symbols/symdb.h"
#include "tests/support/test_app.h"
#include "tests/support/test_tool.h"

namespace {

struct MODEL_CASE {
  const char* sWhat;
  QUICK_FIND_MODE Mode;
  const char* sText;
  QUICKFIND_OPTIONS Options;
  QStringList Items;
  QStringList Listed; // the proxy's rows in order
};

const QUICKFIND_OPTIONS NONE{};
const QUICKFIND_OPTIONS CASE{true, false, false, false};
const QUICKFIND_OPTIONS WORD{false, true, false, false};
const QUICKFIND_OPTIONS REGEXP{false, false, false, true};
const QUICKFIND_OPTIONS ALL_THREE{false, true, true, true};
const QUICKFIND_OPTIONS REGEXP_WORD{false, true, false, true};

const MODEL_CASE _aCase[] = {
    {"empty text lists all (functions)",
     QUICK_FIND_FUNC,
     "",
     NONE,
     {"alpha", "Beta", "gamma"},
     {"alpha", "Beta", "gamma"}},
    {"empty text lists all (data)", QUICK_FIND_GLOBAL_DATA, "", NONE, {"a", "b"}, {"a", "b"}},
    {"empty text lists all (files)", QUICK_FIND_SRC_FILE, "", NONE, {"a.c", "b.c"}, {"a.c", "b.c"}},
    {"empty text lists nothing (text)", QUICK_FIND_TEXT, "", NONE, {"int a;", "int b;"}, {}},
    {"exact-case hit first when case is ignored",
     QUICK_FIND_FUNC,
     "ma",
     NONE,
     {"xMAxma", "mab"},
     {"mab", "xMAxma"}},
    {"exact-case hit decides before an earlier other-case hit",
     QUICK_FIND_FUNC,
     "ma",
     NONE,
     {"Ma_x", "x_ma"},
     {"x_ma", "Ma_x"}},
    {"case-sensitive search ranks by its own hit",
     QUICK_FIND_FUNC,
     "ma",
     CASE,
     {"Ma_xma", "x_ma", "Main"},
     {"x_ma", "Ma_xma"}},
    {"equal columns keep the given order",
     QUICK_FIND_FUNC,
     "n",
     NONE,
     {"na", "nb", "Nc"},
     {"na", "nb", "Nc"}},
    {"wildcard wins over regexp and word",
     QUICK_FIND_FUNC,
     "a*c",
     ALL_THREE,
     {"c", "a/xc", "b"},
     {"a/xc"}},
    {"regexp wins over word",
     QUICK_FIND_FUNC,
     "a.c",
     REGEXP_WORD,
     {"abcd", "a.c", "xyz"},
     {"abcd", "a.c"}},
    {"whole word",
     QUICK_FIND_FUNC,
     "init",
     WORD,
     {"init_all", "do init", "init"},
     {"init", "do init"}},
    {"whole word with empty text lists all", QUICK_FIND_FUNC, "", WORD, {"b", "a"}, {"b", "a"}},
    {"invalid regexp lists nothing", QUICK_FIND_FUNC, "(", REGEXP, {"(", "a"}, {}},
    {"text rows keep document order",
     QUICK_FIND_TEXT,
     "x",
     NONE,
     {"b x", "x", "a x"},
     {"b x", "x", "a x"}},
};

QStringList _Rows(const QAbstractItemModel& Model) {
  QStringList Rows;
  for (int i = 0; i < Model.rowCount(); ++i)
    Rows << Model.index(i, 0).data().toString();
  return Rows;
}

} // namespace

TEST(QuickFindModelTest, FiltersAndRanksOverTheTable) {
  TEST_App("gui_widgets_quickfind_test");
  for (const MODEL_CASE& C : _aCase) {
    QStringListModel Source(C.Items);
    CCompletionModel Proxy;
    Proxy.setSourceModel(&Source);
    QAbstractItemModelTester Tester(&Proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QUICKFIND_Shared().Mode = C.Mode;
    QUICKFIND_Shared().SearchExpr = QUICKFIND_BuildExpr(C.sText, C.Options);
    Proxy.Refresh();
    EXPECT_EQ(_Rows(Proxy), C.Listed) << C.sWhat;
  }
  QUICKFIND_Shared().Mode = QUICK_FIND_FUNC;
}

TEST(QuickFindModelTest, NewItemsAndExpressionsAreSearchedAgain) {
  TEST_App("gui_widgets_quickfind_test");
  QStringListModel Source(QStringList{"main", "xmain"});
  CCompletionModel Proxy;
  Proxy.setSourceModel(&Source);
  QAbstractItemModelTester Tester(&Proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QUICKFIND_Shared().Mode = QUICK_FIND_FUNC;
  QUICKFIND_Shared().SearchExpr = QUICKFIND_BuildExpr("ma", NONE);
  Proxy.Refresh();
  EXPECT_EQ(_Rows(Proxy), (QStringList{"main", "xmain"}));
  Source.setStringList({"tomato", "max", "none"});
  Proxy.Refresh();
  EXPECT_EQ(_Rows(Proxy), (QStringList{"max", "tomato"}));
  QUICKFIND_Shared().SearchExpr = QUICKFIND_BuildExpr("to", NONE);
  Proxy.Refresh();
  EXPECT_EQ(_Rows(Proxy), (QStringList{"tomato"}));
}

TEST(QuickFindSearchTest, ExpressionsAsTheButtonsGiveThem) {
  struct EXPR_CASE {
    const char* sText;
    QUICKFIND_OPTIONS Options;
    const char* sPattern;
    bool CaseInsensitive;
  };
  const EXPR_CASE aCase[] = {
      {"a.b", NONE, "a\\.b", true},     {"a.b", CASE, "a\\.b", false},
      {"ab", WORD, "\\b(ab)\\b", true}, {"", WORD, "", true},
      {"a+", REGEXP, "a+", true},       {"m*n?", ALL_THREE, "m.*n.", true},
  };
  for (const EXPR_CASE& C : aCase) {
    const QRegularExpression Expr = QUICKFIND_BuildExpr(C.sText, C.Options);
    EXPECT_EQ(Expr.pattern(), C.sPattern) << C.sText;
    EXPECT_EQ(bool(Expr.patternOptions() & QRegularExpression::CaseInsensitiveOption),
              C.CaseInsensitive)
        << C.sText;
    EXPECT_TRUE(Expr.patternOptions() & QRegularExpression::InvertedGreedinessOption);
  }
  // Minimal matching: the shortest hit, and its length kept for the current match.
  EXPECT_EQ(QUICKFIND_FindHit(QUICKFIND_BuildExpr("a.*b", REGEXP), "xaabab", 0), 1);
  EXPECT_EQ(QUICKFIND_Shared().LastHitLen, 3);
  EXPECT_EQ(QUICKFIND_FindHit(QUICKFIND_BuildExpr("(", REGEXP), "(", 0), -1);
  EXPECT_EQ(QUICKFIND_Shared().LastHitLen, 0);
}

TEST(QuickFindSearchTest, SameKeysComeLaterFirst) {
  EXPECT_EQ(QUICKFIND_OrderByKey({"foo", "Bar", "Foo", "_x", "bar"}), (QList<int>{3, 4, 1, 2, 0}));
  QStringList Paths;
  QStringList Names;
  QUICKFIND_OrderSrcFiles({"/p/b/main.c", "/p/util.c", "/p/a/main.c", "/p//x/Zeta.h"}, &Paths,
                          &Names);
  EXPECT_EQ(Paths, (QStringList{"/p/a/main.c", "/p/b/main.c", "/p/util.c", "/p/x/Zeta.h"}));
  EXPECT_EQ(Names, (QStringList{"main.c (/p/a)", "main.c (/p/b)", "util.c", "Zeta.h"}));
}

TEST(QuickFindSearchTest, TextRowsOnePerMatch) {
  const QStringList Lines{"  x = x + 1;", "", "\tint y;", "x"};
  const QUICKFIND_TEXT_ROWS Rows = QUICKFIND_BuildTextRows(Lines, QUICKFIND_BuildExpr("x", NONE));
  EXPECT_EQ(Rows.DocLines, (QStringList{"x = x + 1;", "", "int y;", "x"}));
  EXPECT_EQ(Rows.LineIndents, (QList<int>{2, 0, 1, 0}));
  EXPECT_EQ(Rows.LineMatchCounts, (QList<int>{2, 0, 0, 1}));
  EXPECT_EQ(Rows.RowMatchStarts, (QList<int>{0, 4, 0, 0, 0}));
  EXPECT_EQ(Rows.Items, (QStringList{"x = x + 1;", "x = x + 1;", "", "int y;", "x"}));
  const QList<int> aLine{-1, 0, 0, 1, 2, 3, 3};
  for (int Row = -1; Row < 6; ++Row) {
    EXPECT_EQ(QUICKFIND_RowToLine(Rows.RowLines, Row), aLine[Row + 1]) << Row;
  }
  // An empty pattern matches nowhere: one row per line, not one per character.
  const QUICKFIND_TEXT_ROWS Empty = QUICKFIND_BuildTextRows(Lines, QUICKFIND_BuildExpr("", NONE));
  EXPECT_EQ(Empty.Items.size(), Lines.size());
  EXPECT_EQ(Empty.LineMatchCounts, (QList<int>{0, 0, 0, 0}));
}

// Patterns that match the empty string: an empty match is no hit, so a line gets rows only for
// the text a pattern takes; long lines give no row per column, and the rows of a document are
// bounded.
TEST(QuickFindSearchTest, EmptyMatchesAreNoHitsAndHitsAreBounded) {
  const QString Long(30001, QLatin1Char('a'));
  const struct {
    const char* sPattern;
    QStringList Lines;
    QList<int> Counts; // hits per line
  } aCase[] = {
      {"x*", {"abc", "", "axxb"}, {0, 0, 2}}, // minimal: one "x" at a time, never the empty string
      {"x+", {"abc", "axxb"}, {0, 2}},
      {"^", {"abc"}, {0}},
      {"$|b", {"abc"}, {1}},
      {"x*", QStringList(20, Long), QList<int>(20, 0)},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sPattern);
    const QRegularExpression Expr = QUICKFIND_BuildExpr(c.sPattern, REGEXP);
    const QUICKFIND_TEXT_ROWS Rows = QUICKFIND_BuildTextRows(c.Lines, Expr);
    EXPECT_EQ(Rows.LineMatchCounts, c.Counts);
    int Rows0 = 0;
    for (int n : c.Counts)
      Rows0 += std::max(1, n);
    EXPECT_EQ(Rows.Items.size(), Rows0);
    for (const QString& Line : c.Lines) {
      const bool bHit = QUICKFIND_FindHit(Expr, Line, 0) >= 0;
      EXPECT_EQ(bHit, QUICKFIND_Shared().LastHitLen > 0);
    }
  }
  // One hit per character of 20 lines of 30,001: the rows stop at the bound.
  const QUICKFIND_TEXT_ROWS Many =
      QUICKFIND_BuildTextRows(QStringList(20, Long), QUICKFIND_BuildExpr("a", REGEXP));
  EXPECT_EQ(Many.RowMatchStarts.size(), QUICKFIND_MAX_HITS + (20 - QUICKFIND_MAX_HITS / 30001 - 1));
  EXPECT_EQ(Many.DocLines.size(), 20);
}

// A search over one long line with a hit at every column: one row per hit, every row listed by
// the completion model with the line's first hit; each search no longer walks the whole line
// (once 13 s for these 30,000 characters). A line with lone surrogates is searched too: they
// read as U+FFFD and the columns stay.
TEST(QuickFindSearchTest, OneLongLineWithAHitAtEveryColumn) {
  TEST_App("gui_widgets_quickfind_test");
  const QString Long = QStringLiteral("  ") + QString(30000, QLatin1Char('a'));
  const QRegularExpression Expr = QUICKFIND_BuildExpr("aaa", NONE);
  const QUICKFIND_TEXT_ROWS Rows = QUICKFIND_BuildTextRows({Long}, Expr);
  ASSERT_EQ(Rows.LineMatchCounts, QList<int>{29998});
  EXPECT_EQ(Rows.RowMatchStarts.first(), 0);
  EXPECT_EQ(Rows.RowMatchStarts.last(), 29997);
  EXPECT_EQ(Rows.LineIndents, QList<int>{2});
  QStringListModel Source(Rows.Items);
  CCompletionModel Proxy;
  Proxy.setSourceModel(&Source);
  QUICKFIND_Shared().Mode = QUICK_FIND_TEXT;
  QUICKFIND_Shared().SearchExpr = Expr;
  Proxy.Refresh();
  EXPECT_EQ(Proxy.rowCount(), 29998);
  QUICKFIND_Shared().Mode = QUICK_FIND_FUNC;

  QString Broken = QStringLiteral("x aaa y aaa");
  Broken[1] = QChar(0xD800); // a high surrogate without its low one
  Broken[7] = QChar(0xDC00); // a low surrogate alone
  const QUICKFIND_TEXT_ROWS Fixed = QUICKFIND_BuildTextRows({Broken}, Expr);
  EXPECT_EQ(Fixed.RowMatchStarts, (QList<int>{2, 8}));
  EXPECT_EQ(Fixed.DocLines.first(), QStringLiteral("x\uFFFDaaa y\uFFFDaaa"));
}

// ---- Over the symbol database of basic_m3_O0.elf ------------------------------------------------

namespace {

const char* const kElf = TAVIO_FIRMWARE_DIR "/basic_m3_O0.elf";
const char* const kBasicC = TAVIO_FIRMWARE_DIR "/basic.c";

// Where nm and the database differ: a symbol nm lists as defined and the name the database lists
// for it (empty: not in either list).
struct NM_DIFF {
  const char* sNm;
  const char* sListed;
};
const NM_DIFF _aNmDiff[] = {
    // Linker-script symbols, no program objects.
    {"_ebss", ""},
    {"_edata", ""},
    {"_estack", ""},
    {"_sbss", ""},
    {"_sdata", ""},
    {"_sidata", ""},
    // Weak aliases at Default_Handler's address merge into its DWARF function.
    {"HardFault_Handler", ""},
    {"IRQ0_Handler", ""},
    {"IRQ1_Handler", ""},
    {"IRQ2_Handler", ""},
    {"IRQ3_Handler", ""},
    {"NMI_Handler", ""},
    {"PendSV_Handler", ""},
    {"SVC_Handler", ""},
    {"SysTick_Handler", ""},
    // A function-local static as the compiler names it.
    {"names.0", "names"},
};

// nm's defined symbols split by kind (text: functions unless the database lists them as data),
// with the differences above applied.
void _NmNames(const QStringList& DataNames, QStringList* pFuncs, QStringList* pData) {
  int Status = 0;
  const QString Out = QString::fromStdString(
      TEST_RunTool(std::string("arm-none-eabi-nm --defined-only ") + kElf, &Status));
  ASSERT_EQ(Status, 0);
  for (const QString& Line : Out.split('\n', Qt::SkipEmptyParts)) {
    const QStringList Parts = Line.split(' ');
    ASSERT_EQ(Parts.size(), 3) << Line.toStdString();
    QString Name = Parts[2];
    const NM_DIFF* pDiff = nullptr;
    for (const NM_DIFF& D : _aNmDiff) {
      if (Name == D.sNm) pDiff = &D;
    }
    if (pDiff != nullptr) {
      if (*pDiff->sListed == 0) continue;
      Name = pDiff->sListed;
    }
    const bool Text = Parts[1].toUpper() == "T" || Parts[1].toUpper() == "W";
    (Text && !DataNames.contains(Name) ? pFuncs : pData)->append(Name);
  }
}

// Names in order by lower-case text, as Python sorts them.
QStringList _PySortedLower(const QStringList& Names) {
  QStringList Sorted = Names;
  std::stable_sort(Sorted.begin(), Sorted.end(),
                   [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
  return Sorted;
}

// The distinct names of the ordered list, each once where it repeats in a row, and a check that
// every display name is the name or the name with its parameters.
QStringList _ListedNames(const QList<ELF_SYM_HANDLE>& Syms) {
  QStringList Names;
  for (ELF_SYM_HANDLE h : Syms) {
    const QString Name = ELF_GetSymName(h);
    const QString Shown = ELF_GetSymDisplayName(h);
    EXPECT_TRUE(Shown == Name || Shown.startsWith(Name + "(")) << Shown.toStdString();
    if (Names.isEmpty() || Names.last() != Name) Names.append(Name);
  }
  return Names;
}

} // namespace

TEST(QuickFindElfTest, SymbolsAndFilesOrderedAsNmAndGdbListThem) {
  TEST_App("gui_widgets_quickfind_test");
  ASSERT_EQ(ELF_Open(kElf), 0);
  const QStringList Funcs = _ListedNames(QUICKFIND_OrderSyms(ELF_GetFuncs()));
  const QStringList Data = _ListedNames(QUICKFIND_OrderSyms(ELF_GetGlobalVars()));
  QStringList NmFuncs;
  QStringList NmData;
  _NmNames(Data, &NmFuncs, &NmData);
  EXPECT_EQ(Funcs, _PySortedLower(NmFuncs));
  EXPECT_EQ(Data, _PySortedLower(NmData));
  EXPECT_GT(Funcs.size(), 10);
  EXPECT_GT(Data.size(), 20);

  // Source files: gdb's names, ordered by lower-case file name.
  int Status = 0;
  const QString Gdb = QString::fromStdString(TEST_RunTool(
      std::string("gdb-multiarch -batch -ex 'info sources' ") + kElf + " 2>/dev/null", &Status));
  QStringList GdbNames;
  for (const QString& Line : Gdb.split('\n')) {
    if (Line.isEmpty() || Line.endsWith(':') || Line.startsWith('(')) continue;
    for (const QString& Path : Line.split(", "))
      GdbNames << Path.section('/', -1);
  }
  QStringList Paths;
  QStringList Names;
  QUICKFIND_OrderSrcFiles(ELF_GetSrcFilePaths(), &Paths, &Names);
  EXPECT_EQ(Names, _PySortedLower(GdbNames));
  ELF_Close();
}

TEST(QuickFindElfTest, TextRowsAsPythonFindsThemInBasicC) {
  struct TEXT_CASE {
    const char* sText;
    QUICKFIND_OPTIONS Options;
    const char* sPyPattern;
    const char* sPyFlags;
  };
  const TEXT_CASE aCase[] = {
      {"g_", NONE, "g_", "re.I"},
      {"COLOR_", CASE, "COLOR_", "0"},
      {"noinline", WORD, "\\bnoinline\\b", "re.I"},
      {"int", WORD, "\\bint\\b", "re.I"},
      {"for", QUICKFIND_OPTIONS{true, true, false, false}, "\\bfor\\b", "0"},
      {"(", NONE, "\\(", "re.I"},
  };
  QFile File(kBasicC);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QStringList Lines = QString::fromUtf8(File.readAll()).split('\n');
  for (const TEXT_CASE& C : aCase) {
    const QUICKFIND_TEXT_ROWS Rows =
        QUICKFIND_BuildTextRows(Lines, QUICKFIND_BuildExpr(C.sText, C.Options));
    QStringList Ours;
    for (int Row = 0; Row < Rows.Items.size(); ++Row) {
      const int Line = QUICKFIND_RowToLine(Rows.RowLines, Row);
      if (Rows.LineMatchCounts[Line] == 0) continue;
      Ours << QString("%1:%2").arg(Line).arg(Rows.RowMatchStarts[Row] + Rows.LineIndents[Line]);
    }
    const std::string sCommand =
        std::string("python3 -c 'import re,sys\n"
                    "for i,l in enumerate(open(sys.argv[1],encoding=\"utf-8\").read()"
                    ".split(\"\\n\")):\n"
                    " t=l.strip(); d=l.find(t) if t else 0\n"
                    " for m in re.finditer(sys.argv[2],t,") +
        C.sPyFlags + "): print(\"%d:%d\"%(i,m.start()+d))' " + kBasicC + " '" + C.sPyPattern + "'";
    int Status = 0;
    const QString Py = QString::fromStdString(TEST_RunTool(sCommand, &Status));
    ASSERT_EQ(Status, 0) << Py.toStdString();
    EXPECT_EQ(Ours, Py.split('\n', Qt::SkipEmptyParts)) << C.sText;
    EXPECT_FALSE(Ours.isEmpty()) << C.sText;
  }
}
