// The per-user file: its lines and item values, the stable order by key (against sort(1)),
// CR LF on disk, the window-setting numbering, the dock-area words and the watched-expression
// lines.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include "core/const.h"
#include "gui/framework/CUserFile.h"
#include "tests/gui/framework/guitest.h"

namespace {

const char _sText[] = "OpenToolbar=\"Debug\", Floating=0, x=1, y=0\n"
                      "\n"
                      "OpenWindow=\"Memory 1\", DockArea=LEFT, x=2, y=3, w=120, h=80\n"
                      "OpenWindow=\"Console\", DockArea=BOTTOM, w=10=20, h= 30 \n"
                      "TableHeader=\"Watch\", VisibleCols=[\"A\"]";

TEST(UserFile, LinesAndValues) {
  const CUserFile File = CUserFile::FromText("/p/Board.ydebug.user", _sText);
  EXPECT_EQ(File.GetPath(), "/p/Board.ydebug.user");
  EXPECT_EQ(File.GetLineCount(), 5);
  EXPECT_EQ(File.GetLine(1), "");
  EXPECT_EQ(File.GetLine(5), "");
  EXPECT_EQ(File.GetLine(-1), "");
  EXPECT_EQ(File.GetLines("OpenWindow").size(), 2);
  EXPECT_EQ(File.GetLines("openwindow").size(), 0);
  EXPECT_EQ(File.GetLines("").size(), 5);
  struct CASE {
    int Line;               // line number
    const char* sKey;       // key asked for
    const char* sContained; // GetLineValue: first item containing the key
    const char* sExact;     // GetLineKeyValue: the item of exactly that key; null none
  };
  const CASE aCase[] = {
      {2, "OpenWindow", "\"Memory 1\"", "\"Memory 1\""},
      {2, "w", "\"Memory 1\"", "120"}, // "w" is in "OpenWindow"
      {2, "y", "\"Memory 1\"", "3"},   // and "y" in "Memory 1"
      {2, "x", "2", "2"},
      {2, "TabPos", "", nullptr},
      {3, "w", "\"Console\"", "10"}, // a value is cut at a second "="
      {3, "h", " 30 ", " 30 "},      // untrimmed
      {0, "Floating", "0", "0"},
      {9, "x", "", nullptr}, // no such line
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(std::to_string(c.Line) + " " + c.sKey);
    EXPECT_EQ(File.GetLineValue(c.Line, c.sKey), c.sContained);
    const QString Exact = File.GetLineKeyValue(c.Line, c.sKey);
    EXPECT_EQ(Exact.isNull(), c.sExact == nullptr);
    if (c.sExact) {
      EXPECT_EQ(Exact, c.sExact);
    }
  }
}

TEST(UserFile, AnyLineEndingAndMissingFile) {
  EXPECT_EQ(CUserFile::FromText("", "a=1\r\nb=2\rc=3\n").GetLines(""),
            (QStringList{"a=1", "b=2", "c=3", ""}));
  EXPECT_EQ(CUserFile::FromText("", "").GetLineCount(), 0);
  EXPECT_EQ(CUserFile("/nonexistent/x.ydebug.user").GetLineCount(), 0);
}

// The order of `LC_ALL=C sort -s -t= -k1,1`: by the text before the first "=", stable.
TEST(UserFile, SortLinesIsAStableSortByKey) {
  const QStringList Lines = {"OpenWindow=\"Watched Data 1\", x=0",
                             "Breakpoint=\"main.c:12\"",
                             "OpenToolbar=\"File\"",
                             "OpenWindow=\"Console\"",
                             "WatchedExpression=b",
                             "Breakpoint=\"a.c:1\"",
                             "no key at all",
                             "",
                             "OpenWindowX=1",
                             "Open=1",
                             "openwindow=\"lower\"",
                             "OpenToolbar=\"Debug\"",
                             "TableHeader=\"T\", SortCol=None",
                             "WatchedExpression=a",
                             "Z",
                             "A=1=2",
                             "A",
                             "OpenWindow=\"Memory 1\""};
  QStringList Sorted = Lines;
  CUserFile::SortLines(Sorted);
  QProcess Sort;
  QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
  Env.insert("LC_ALL", "C");
  Sort.setProcessEnvironment(Env);
  Sort.start("sort", {"-s", "-t=", "-k1,1"});
  ASSERT_TRUE(Sort.waitForStarted());
  Sort.write((Lines.join('\n') + '\n').toUtf8());
  Sort.closeWriteChannel();
  ASSERT_TRUE(Sort.waitForFinished());
  QStringList Expected = QString::fromUtf8(Sort.readAllStandardOutput()).split('\n');
  Expected.removeLast();
  EXPECT_EQ(Sorted, Expected);
  EXPECT_EQ(Sorted.size(), Lines.size());
}

TEST(UserFile, WrittenWithCrLfAndReadBack) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("Board.ydebug.user");
  const QStringList Lines = {"OpenWindow=\"B\", x=1", "Breakpoint=1", "OpenWindow=\"A\", x=0"};
  ASSERT_TRUE(CUserFile::Write(Path, Lines));
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_EQ(File.readAll(),
            QByteArray("Breakpoint=1\r\nOpenWindow=\"B\", x=1\r\nOpenWindow=\"A\", x=0"));
  EXPECT_EQ(CUserFile(Path).GetLines(""),
            (QStringList{"Breakpoint=1", "OpenWindow=\"B\", x=1", "OpenWindow=\"A\", x=0"}));
  EXPECT_FALSE(CUserFile::Write(Dir.path(), Lines)); // a folder
}

TEST(UserFile, SettingNumberingIsOneTable) {
  int Count = 0;
  const USER_SETTING_ROW* pTable = USERFILE_GetSettingTable(&Count);
  QSet<int> Ids;
  QSet<QString> Keys;
  for (int i = 0; i < Count; ++i) {
    EXPECT_FALSE(Ids.contains(pTable[i].Id)) << pTable[i].Id;
    EXPECT_FALSE(Keys.contains(pTable[i].sKey)) << pTable[i].sKey;
    Ids << pTable[i].Id;
    Keys << pTable[i].sKey;
    EXPECT_EQ(USERFILE_FindSetting(pTable[i].sKey, false), pTable[i].Id);
    if (i > 0) {
      EXPECT_LT(pTable[i - 1].Id, pTable[i].Id);
    }
    // A timeline pane's key is its prefix and the pane setting's.
    const int Pane = pTable[i].Id / 10000;
    if (Pane > 0) {
      const char* const asPrefix[] = {"", "DataGraph", "PowerGraph", "CodeGraph"};
      EXPECT_TRUE(QString(pTable[i].sKey).startsWith(asPrefix[Pane])) << pTable[i].sKey;
    }
  }
  // The base knows 0 to 9, 14 and 18.
  QList<int> Base;
  for (int i = 0; i < Count; ++i)
    if (pTable[i].Base) Base << pTable[i].Id;
  EXPECT_EQ(Base, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 18}));
  EXPECT_EQ(USERFILE_FindSetting("VisibleTab", true), -1);
  EXPECT_EQ(USERFILE_FindSetting("VisibleTab", false), 15);
  EXPECT_EQ(USERFILE_FindSetting("tabpos", false), -1);
  EXPECT_EQ(USERFILE_GetSettingKey(10030, false), "DataGraphLegendPosition");
  EXPECT_EQ(USERFILE_GetSettingKey(10, false), "");
  EXPECT_EQ(USERFILE_GetSettingKey(15, true), "");
}

TEST(UserFile, DockAreaWords) {
  const struct {
    const char* sText;
    int Area;
  } aCase[] = {{"LEFT", 1},       {"RIGHT", 2},     {"BOTTOM", 8}, {"FLOATING", 22},
               {"Right side", 2}, {"top", 0},       {"", 0},       {"bottom-left", 8},
               {"leftright", 1},  {"floating", 22}, {"lEfT", 1}};
  for (const auto& c : aCase)
    EXPECT_EQ(StrToDockArea(c.sText), c.Area) << c.sText;
  for (int Area : {1, 2, 8, 22})
    EXPECT_EQ(StrToDockArea(DockAreaToStr(Area)), Area);
  EXPECT_EQ(DockAreaToStr(4), "");
  EXPECT_EQ(DockAreaToStr(0), "");
}

TEST(UserFile, LineComments) {
  const struct {
    const char* sIn;
    const char* sOut;
  } aCase[] = {{"a=1 // c", "a=1 "},
               {"a=\"x//y\"", "a=\"x"},
               {"a=1 # c // d", "a=1 # c "},
               {"a=\"#1\"", "a=\""},
               {"plain", "plain"}};
  for (const auto& c : aCase) {
    QString Line = c.sIn;
    StripLineComment(Line);
    EXPECT_EQ(Line, c.sOut) << c.sIn;
  }
}

TEST(UserFile, WatchedExpressionLines) {
  GUITEST_App();
  const QString Long(3000, 'e');
  struct CASE {
    QString Line;       // the line read
    bool Taken;         // an expression line
    QString Expression; // expression read
    U32 Rate;           // refresh rate
    U32 Format;         // display format
    QString Zone;       // memory zone
    QString Window;     // Window item; null none
    bool OfWatch1;      // belongs to "Watched Data 1"
    bool OfWatch2;      // belongs to "Watched Data 2"
  };
  const CASE aCase[] = {
      {"WatchedExpression=\"a.b\", RefreshRate=10, DisplayFormat=DISPLAY_FORMAT_HEX, "
       "MemoryZone=\"AHB-AP\", Window=Watched Data 2",
       true, "a.b", 10, 16, "AHB-AP", "Watched Data 2", false, true},
      {"WatchedExpression=x", true, "x", 0, 0, "", QString(), true, false},
      // A quoted value holding "," is read whole; a further "=" stays.
      {"WatchedExpression=\"a[1,2]\"", true, "a[1,2]", 0, 0, "", QString(), true, false},
      {"WatchedExpression=\"g_total + 1,5\", Window=Watched Data 2", true, "g_total + 1,5", 0, 0,
       "", "Watched Data 2", false, true},
      // Without quotes a "," still ends the value.
      {"WatchedExpression=a[1,2]", true, "a[1", 0, 0, "", QString(), true, false},
      // Quotes inside, doubled as written, and as older files wrote them.
      {"WatchedExpression=\"s == \"\"a,b\"\"\"", true, "s == \"a,b\"", 0, 0, "", QString(), true,
       false},
      {"WatchedExpression=\"f(\"x\")\"", true, "f(\"x\")", 0, 0, "", QString(), true, false},
      {"WatchedExpression=i==2", true, "i==2", 0, 0, "", QString(), true, false},
      {"WatchedExpression=" + Long, true, Long.left(2047), 0, 0, "", QString(), true, false},
      {"WatchedExpression=v, RefreshRate=fast, DisplayFormat=nope", true, "v", 0, 0, "", QString(),
       true, false},
      {"WatchedExpression=v, Window=", true, "v", 0, 0, "", "", false, false},
      // Two window items: the last one counts, for the reader and the window test alike.
      {"WatchedExpression=v, Window=Watched Data 1, Window=Watched Data 2", true, "v", 0, 0, "",
       "Watched Data 2", false, true},
      {"WatchedExpressionX=v", false, "", 0, 0, "", QString(), false, false},
      {"OpenWindow=\"Watched Data 1\"", false, "", 0, 0, "", QString(), false, false},
      {"", false, "", 0, 0, "", QString(), false, false},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.Line.left(80).toStdString());
    USER_EXPRESSION Expr;
    QString Window;
    ASSERT_EQ(USERFILE_ParseExpressionLine(c.Line, &Expr, &Window), c.Taken);
    EXPECT_EQ(USERFILE_IsExpressionOfWindow(c.Line, "Watched Data 1"), c.OfWatch1);
    EXPECT_EQ(USERFILE_IsExpressionOfWindow(c.Line, "Watched Data 2"), c.OfWatch2);
    if (!c.Taken) continue;
    EXPECT_EQ(QString::fromUtf8(Expr.acExpression), c.Expression);
    EXPECT_EQ(Expr.RefreshRate, c.Rate);
    EXPECT_EQ(Expr.DisplayFormat, c.Format);
    EXPECT_EQ(QString::fromUtf8(Expr.acMemoryZone), c.Zone);
    EXPECT_EQ(Window.isNull(), c.Window.isNull());
    EXPECT_EQ(Window, c.Window);
  }
}

// Every kind of line the program writes, with values holding commas, equals signs and quotes,
// written, read, written again and read again: the values come back unchanged and the second
// file is the first.
TEST(UserFile, QuotedValuesRoundTripThroughWriteAndRead) {
  GUITEST_App();
  const QString aText[] = {
      "g_total + 1,5",    "a == b",          "s == \"x,y\"", "\"", "\"\"", ",", "=",
      " lead and trail ", "f(a, b) = \"c\"", "\u00FC\u20AC", "",
  };
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("rt.ydebug.user");
  for (const QString& Text : aText) {
    SCOPED_TRACE(Text.toStdString());
    const QString Quoted = USERFILE_Quote(Text);
    EXPECT_EQ(USERFILE_Unquote(Quoted), Text);
    const QStringList Lines = {
        "WatchedExpression=" + Quoted + ", MemoryZone=" + Quoted + ", Window=Watched Data 1",
        "OpenDocument=" + Quoted + ", FilePath=" + Quoted + ", Line=3",
        "Breakpoint=" + Quoted + ", Kind=1",
    };
    QByteArray First;
    for (int Pass = 0; Pass < 2; ++Pass) {
      ASSERT_TRUE(CUserFile::Write(Path, Lines));
      const CUserFile File(Path);
      ASSERT_EQ(File.GetLineCount(), 3);
      USER_EXPRESSION Expr;
      QString Window;
      ASSERT_TRUE(USERFILE_ParseExpressionLine(File.GetLines("WatchedExpression").value(0), &Expr,
                                               &Window));
      EXPECT_EQ(QString::fromUtf8(Expr.acExpression), Text);
      EXPECT_EQ(QString::fromUtf8(Expr.acMemoryZone), Text);
      EXPECT_EQ(Window, "Watched Data 1");
      for (int N = 0; N < File.GetLineCount(); ++N) {
        const QStringList Items = USERFILE_SplitItems(File.GetLine(N));
        EXPECT_EQ(Items.join(','), File.GetLine(N));
        EXPECT_EQ(USERFILE_Unquote(USERFILE_GetItemValue(Items[0]).trimmed()), Text);
        EXPECT_EQ(USERFILE_Unquote(File.GetLineKeyValue(N, USERFILE_GetKey(Items[0]))), Text);
      }
      QFile Written(Path);
      ASSERT_TRUE(Written.open(QIODevice::ReadOnly));
      if (Pass == 0)
        First = Written.readAll();
      else
        EXPECT_EQ(Written.readAll(), First);
    }
  }
}

// Only the kinds of line the program reads itself, its own or those the windows name, are
// known; the others are kept by the writer of the file. The key is read as the windows' readers
// read it: after blanks and one leading quote.
TEST(UserFile, KnownLineKinds) {
  const QStringList WindowKeys = {"Breakpoint", "GraphedExpression"};
  const struct {
    const char* sLine;
    bool Known;          // without window keys
    bool KnownToWindows; // with WindowKeys
  } aCase[] = {
      {"OpenWindow=\"Console\", DockArea=LEFT", true, true},
      {"WatchedExpression=\"x\"", true, true},
      {"OpenToolbar=\"Debug\", Floating=0", true, true},
      {"TableHeader=\"Watched Data 1\", SortCol=\"\"", true, true},
      {"OpenDocument=\"a.c\", FilePath=\"/a.c\", Line=1", true, true},
      {"SnapshotRegister=R0", true, true},
      {"SnapshotMemoryRegion=0x0, Size=4", true, true},
      {"Breakpoint=\"main.c\":12", false, true},
      {"\"Breakpoint=main.c:12\"", false, true},
      {"  Breakpoint = main.c:12", false, true},
      {"GraphedExpression=\"g\", Color=#ff0000", false, true},
      {"BreakpointX=1", false, false},
      {"DataBreakpoint=0x20000000", false, false},
      {"OpenWindowX=1", false, false},
      {"Zebra", false, false},
      {"", false, false},
  };
  for (const auto& c : aCase) {
    EXPECT_EQ(USERFILE_IsKnownLine(c.sLine), c.Known) << c.sLine;
    EXPECT_EQ(USERFILE_IsKnownLine(c.sLine, WindowKeys), c.KnownToWindows) << c.sLine;
  }
}

} // namespace
