// The file finder: path macros against date(1), environment references, collapsing, path
// substitutes and aliases, resolution of every file of a fixture's line table through a
// temporary tree, the log lines of resolution and the delayed statistics signal.
#include "gui/windows/source/CFileFinder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "core/appinfo.h"
#include "core/hostif.h"
#include "core/log.h"
#include "core/yfile.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/support/test_tool.h"

namespace {

// Filled by _AddLogText while the fixture has it installed. Tests clear it between steps to look
// at the lines of one call alone.
std::vector<QString> _aLog; // console lines of the log

void _AddLogText(const QString& Text, I32) {
  _aLog.push_back(Text.trimmed());
}

// Empty stands for no open project. A test sets it midway to make the project folder appear.
QString _Dir; // the project folder the test double answers
QString _ProjectDir() {
  return _Dir;
}

// Runs each test on the shared finder instance, with console output and the project folder
// redirected to the doubles above. As the instance outlives a test, it is reset both before and
// after, or roots, aliases and counts would leak into the next one.
class FileFinderTest : public ::testing::Test {
protected:
  void SetUp() override {
    SRCTEST_App();
    APP_SetGuiThread();
    MSG_InitCatalogue();
    CONSOLE_SetAddTextFunc(_AddLogText);
    _aLog.clear();
    _Dir.clear();
    APP_SetProjectDirFunc(_ProjectDir);
    F = CFileFinder::GetInstance();
    F->Reset();
  }
  void TearDown() override {
    F->Reset();
    APP_SetProjectDirFunc(nullptr);
    // Taking the callbacks out keeps code that runs after this fixture from writing into its
    // variables.
    CONSOLE_SetAddTextFunc(nullptr);
    LOG_Reset();
  }
  static void Write(const QString& Path, const QByteArray& Bytes) {
    QDir().mkpath(YFile::GetDirPath(Path));
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
  }
  static QByteArray Read(const QString& Path) {
    QFile f(Path);
    // The marker tells a file that cannot be opened from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  CFileFinder* F = nullptr;
};

TEST_F(FileFinderTest, DateAndTimeMacrosEqualDateOfTheSameSecond) {
  for (int Try = 0; Try < 5; Try++) {
    // The clock is read before and after the expansion. If both readings agree, the macros and the
    // day were taken within that same second and can be compared exactly; otherwise the round is
    // thrown away, up to five times.
    const std::string Before = TEST_RunTool("date +%H%M%S");
    const QString Expanded = CFileFinder::ExpandMacros("$(Date)-$(Time)|$(date)");
    const std::string Day = TEST_RunTool("date +%y%m%d"), After = TEST_RunTool("date +%H%M%S");
    if (Before != After) continue; // a second passed: try again
    const QString Want =
        QString::fromStdString(Day).trimmed() + "-" + QString::fromStdString(After).trimmed();
    EXPECT_EQ(Expanded, Want + "|" + QString::fromStdString(Day).trimmed());
    return;
  }
  FAIL() << "the clock never stayed in one second";
}

TEST_F(FileFinderTest, MacrosAndEnvironmentReferences) {
  APP_SetInstallDir(QDir::tempPath());
  // Three states of a variable: with a value, set but empty, and not set. The rows below expect a
  // reference to either of the last two to stay in the text as written.
  qputenv("TAVIO_FF_A", "/opt/a");
  qputenv("TAVIO_FF_EMPTY", "");
  qunsetenv("TAVIO_FF_UNSET");
  const QString Config = APP_GetConfigDir(), Exe = APP_GetExeDir();
  struct ROW {
    QString Text, Expanded;
  };
  // A known macro without a value vanishes, as $(ProjectDir) does here, whereas an unknown name
  // such as $(NoSuchMacro) stays literally. An unterminated "$(" also passes through unchanged.
  const ROW aRows[] = {
      {"no dollar %TAVIO_FF_UNSET%", "no dollar %TAVIO_FF_UNSET%"},
      {"$(ConfigDir)x.svd", Config + "x.svd"},
      {"$(configdir)x.svd", Config + "x.svd"}, // letter case ignored
      {"$(InstallDir)/a|$(ExecutableDir)", Exe + "/a|" + Exe},
      {"$(ProjectDir)/src/a.c", "/src/a.c"}, // no project: the macro disappears
      {"$(AppDir)/b", "/b"},                 // no program file
      {"$(TAVIO_FF_A)/x/%TAVIO_FF_A%", "/opt/a/x//opt/a"},
      {"%TAVIO_FF_A%%TAVIO_FF_A%", "/opt/a/opt/a"},
      {"%TAVIO_FF_UNSET%TAVIO_FF_A%", "%TAVIO_FF_UNSET/opt/a"}, // closing "%" opens the next
      {"%TAVIO_FF_EMPTY%/$(TAVIO_FF_UNSET)", "%TAVIO_FF_EMPTY%/$(TAVIO_FF_UNSET)"},
      {"$(NoSuchMacro)", "$(NoSuchMacro)"},
      {"$(", "$("},
      {"", ""},
  };
  for (const ROW& r : aRows)
    EXPECT_EQ(CFileFinder::ExpandPath(r.Text), r.Expanded) << r.Text.toStdString();
  EXPECT_EQ(CFileFinder::GetMacroValue("$(configdir)"), QString()); // exact names only
  // The host interface has to give the same expansion as the finder itself.
  EXPECT_EQ(SRCIF_ExpandPath("$(TAVIO_FF_A)"), "/opt/a");
}

TEST_F(FileFinderTest, CollapsePath) {
  APP_SetInstallDir(QDir::tempPath());
  const QString Exe = APP_GetExeDir(), Cur = QDir::currentPath();
  struct ROW {
    QString Path, Macro, Collapsed;
  };
  const ROW aRows[] = {
      {Exe + "/sub/a.c", "$(InstallDir)", "$(InstallDir)/sub/a.c"},
      {"/elsewhere/a.c", "$(InstallDir)", "/elsewhere/a.c"},
      // An empty value collapses nothing (the empty folder would be the current one).
      {Cur + "/src/a.c", "$(ProjectDir)", Cur + "/src/a.c"},
      {Cur + "/src/a.c", "$(AppDir)", Cur + "/src/a.c"},
      {Cur + "/src/a.c", "$(NoSuchMacro)", Cur + "/src/a.c"},
  };
  for (const ROW& r : aRows)
    EXPECT_EQ(CFileFinder::CollapsePath(r.Path, r.Macro), r.Collapsed) << r.Path.toStdString();
  // Set only after the rows, which need $(ProjectDir) to be empty. With a folder in place,
  // collapsing and expanding must be inverse to each other.
  _Dir = Cur + "/proj";
  EXPECT_EQ(CFileFinder::CollapsePath(Cur + "/proj/src/a.c", "$(ProjectDir)"),
            "$(ProjectDir)/src/a.c");
  EXPECT_EQ(CFileFinder::ExpandPath("$(ProjectDir)/src/a.c"), Cur + "/proj/src/a.c");
}

TEST_F(FileFinderTest, SubstitutesAndAliases) {
  // The key is given with backslashes, yet it has to match paths written with either kind of
  // slash.
  F->AddPathSubstitute("C:\\Build\\Src", "/work/src");
  F->AddPathSubstitute("/opt/x", "/y");
  F->AddFileAlias("lib/a.c", "/real//a.c");
  struct ROW {
    QString Path, Substituted;
  };
  const ROW aRows[] = {
      {"C:/Build/Src/main.c", "/work/src/main.c"},
      {"c:\\build\\SRC\\main.c", "/work/src/main.c"},         // found and replaced in any case
      {"C:/Build/Src/readme.txt", "C:/Build/Src/readme.txt"}, // source files only
      {"/opt/x/a.c", "/y/a.c"},
      {"D:\\other\\a.c", "D:\\other\\a.c"}, // no key: unchanged, slashes too
  };
  for (const ROW& r : aRows)
    EXPECT_EQ(F->ApplyPathSubstitutes(r.Path), r.Substituted) << r.Path.toStdString();
  // The look-up ignores letter case and a "./" inside the path, and the double slash of the
  // registered target comes back as a single one. A name without an alias is returned as it was
  // passed.
  EXPECT_EQ(F->ApplyFileAliases("LIB/A.C"), "/real/a.c");
  EXPECT_EQ(F->ApplyFileAliases("lib/./a.c"), "/real/a.c");
  EXPECT_EQ(F->ApplyFileAliases("lib/b.c"), "lib/b.c");
  // The reverse direction, from the real file to the recorded name, also ignores case and returns
  // unknown paths unchanged.
  EXPECT_EQ(F->GetAliasSource("/REAL/a.c"), "lib/a.c");
  EXPECT_EQ(F->GetAliasSource("/other.c"), "/other.c");
}

// Every file of the fixture's line tables, as the compiler recorded it, resolved in a tree of
// copies: through a root folder, a search folder, an alias and a path substitute. The file
// left out stays unresolved.
TEST_F(FileFinderTest, EveryFileOfTheLineTableResolves) {
  const std::string Elf = TAVIO_FIRMWARE_DIR "/values_m3_O0_g3.elf";
  std::istringstream In(TEST_RunTool("arm-none-eabi-readelf --debug-dump=line '" + Elf + "'"));
  std::set<QString> Requested;
  QStringList Dirs;
  bool InDirs = false, InFiles = false;
  // A small state machine over the readelf text: the headings switch between directory rows, file
  // rows and neither. The set merges files that several units name.
  for (std::string s; std::getline(In, s);) {
    const QString q = QString::fromStdString(s).trimmed();
    if (q.startsWith("The Directory Table")) {
      // Each table starts its own numbering, so the list begins anew. Entry 0 is the compilation
      // folder, written as ".", which makes the first listed directory entry 1.
      Dirs = QStringList{"."};
      InDirs = true;
    } else if (q.startsWith("The File Name Table")) {
      InDirs = false;
      InFiles = true;
    } else if (q.startsWith("Line Number Statements")) {
      InFiles = false;
    } else if (InDirs && !q.isEmpty()) {
      Dirs.append(q.section('\t', 1));
    } else if (InFiles && !q.isEmpty() && q[0].isDigit()) {
      // The columns are number, directory, time, size and name. With Dirs = {".", "/inc"}, the row
      // "2 1 0 0 a.h" gives "/inc/a.h", and directory 0 gives "./a.h". The digit test above skips
      // the column headings.
      const QStringList w = q.split('\t');
      Requested.insert(Dirs.value(w.value(1).toInt()) + "/" + w.last());
    }
  }
  // Guards against readelf output that the parser does not recognise, which would leave nothing to
  // resolve and let the loops below pass without a check.
  ASSERT_GE(Requested.size(), 6u);
  QTemporaryDir Tmp;
  const QString T = Tmp.path(), Src = QStringLiteral(TAVIO_FIRMWARE_DIR "/");
  QString IncludeDir;
  std::map<QString, QString> Want; // requested path to the file it must resolve to
  for (const QString& r : Requested) {
    const QString Name = YFile::GetFileName(r);
    if (!r.startsWith("./")) { // the compiler's include folder
      IncludeDir = YFile::GetDirPath(r);
      Want[r] = QFile::exists(r) ? r : T + "/inc/" + Name; // as it is when it exists here
      if (!QFile::exists(r)) Write(T + "/inc/" + Name, "/* " + Name.toUtf8() + " */\n");
    } else if (Name == "values.c" || Name == "sim_startup.c") {
      Write(T + "/root/" + Name, Read(Src + Name));
      Want[r] = T + "/root/" + Name;
    } else if (Name == "values_b.c") {
      Write(T + "/search/" + Name, Read(Src + Name));
      Want[r] = T + "/search/" + Name;
    } else if (Name == "values.h") {
      // The copy gets another name, so a search by file name cannot find it and only the alias
      // leads there.
      Write(T + "/alias/vals.h", Read(Src + Name));
      Want[r] = T + "/alias/vals.h";
    }
  }
  ASSERT_FALSE(IncludeDir.isEmpty());
  F->AddRootPath(T + "/root");
  F->AddSearchPath(T + "/search");
  F->AddFileAlias("./values.h", T + "/alias/vals.h");
  F->AddPathSubstitute(IncludeDir, T + "/inc");
  std::set<QString> Unresolved;
  // The spy must be connected before the first look-up, as its count is later compared with the
  // finder's own number of resolved files.
  QSignalSpy Resolved(F, SIGNAL(SrcFilePathResolved(QString, QString)));
  for (const QString& r : Requested) {
    const QString Got = F->FindFile(r);
    // count() is used because Want[r] would insert an empty entry for the missing file. Such a
    // file must come back exactly as requested.
    if (!Want.count(r)) {
      EXPECT_EQ(Got, r);
      Unresolved.insert(YFile::GetFileName(r));
      continue;
    }
    EXPECT_EQ(Got, Want[r]) << r.toStdString();
    EXPECT_EQ(Read(Got), Read(Want[r])) << r.toStdString();
  }
  EXPECT_EQ(Unresolved, (std::set<QString>{"sim.h"}));
  EXPECT_EQ(F->GetNumSrcFilesNotFound(), 1);
  EXPECT_EQ(Resolved.count(), F->GetNumSrcFilesResolved());
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(_aLog.empty()) << _aLog.front().toStdString();
}

TEST_F(FileFinderTest, OneStatisticsSignalAfterABurstNoneOnRepeat) {
  QSignalSpy Changed(F, SIGNAL(SrcFileResStatsChanged()));
  // The first round books 100 misses and expects one signal once things are quiet. The second
  // repeats the same paths, which changes no statistics, so the count stays at 1 before and after
  // the wait.
  for (int Round = 0; Round < 2; Round++) {
    for (int i = 0; i < 100; i++)
      F->FindFile(QStringLiteral("/no/such/dir/file%1.c").arg(i));
    EXPECT_EQ(Changed.count(), Round == 0 ? 0 : 1); // nothing before the quiet time
    // qWait keeps the event loop running, without which the delayed signal could not arrive.
    QTest::qWait(700);
    EXPECT_EQ(Changed.count(), 1) << "round " << Round;
  }
  // Misses are counted per path and not per look-up: 100 after 200 calls.
  EXPECT_EQ(F->GetNumSrcFilesNotFound(), 100);
  EXPECT_TRUE(_aLog.empty());
}

TEST_F(FileFinderTest, ResolutionLogLines) {
  QTemporaryDir Tmp;
  const QString T = Tmp.path();
  Write(T + "/search/board.ydebug", "x");
  Write(T + "/proj/prog.elf", "x");
  F->AddSearchPath(T + "/search");
  // Each of these characters takes three bytes in UTF-8, so the path has over 9000 bytes, far
  // beyond the 2048 checked below.
  const QString Long = "/no/" + QString(3000, QChar(0x4E2D)) + ".txt";
  struct ROW {
    QString Path;
    bool Report;
    QString Result, Log; // the log line, empty for none
  };
  // The order of the rows matters, since the finder remembers earlier look-ups. "/no/such.txt" is
  // first asked for without a report, and so stays silent even when the next row wants one.
  const ROW aRows[] = {
      {"", true, "", ""},
      {T + "/search/board.ydebug", true, T + "/search/board.ydebug", ""}, // exists
      {"board.ydebug", true, T + "/search/board.ydebug",
       "File name resolved: \"board.ydebug\" was found at \"" + T + "/search/board.ydebug\""},
      {"board.ydebug", true, T + "/search/board.ydebug", ""}, // reported once
      {"/x/board.ydebug", true, T + "/search/board.ydebug",
       "File path resolved: \"/x/board.ydebug\" was found at \"" + T + "/search/board.ydebug\""},
      {"/no/such.txt", false, "/no/such.txt", ""},
      {"/no/such.txt", true, "/no/such.txt", ""}, // booked on the first look-up
      {"/no/other.txt", true, "/no/other.txt", "File not found: /no/other.txt"},
      {"/no/other.txt", true, "/no/other.txt", ""},
      {"prog.elf", true, T + "/proj/prog.elf", ""}, // found in the project folder: no line
  };
  _Dir = T + "/proj";
  for (const ROW& r : aRows) {
    _aLog.clear();
    EXPECT_EQ(F->FindFile(r.Path, r.Report), r.Result) << r.Path.toStdString();
    if (r.Log.isEmpty()) {
      EXPECT_TRUE(_aLog.empty()) << r.Path.toStdString() << ": " << _aLog.front().toStdString();
    } else {
      ASSERT_EQ(_aLog.size(), 1u) << r.Path.toStdString();
      // Only the end is compared, which leaves room for whatever the log puts in front of the
      // message.
      EXPECT_TRUE(_aLog[0].endsWith(r.Log)) << _aLog[0].toStdString();
    }
  }
  // A path that would overflow a log line is cut at a character boundary.
  _aLog.clear();
  F->FindFile(Long, true);
  ASSERT_EQ(_aLog.size(), 1u);
  // The limit is measured in bytes, not characters. A cut inside a three-byte sequence would show
  // up as a replacement character, which the last check rules out.
  EXPECT_LE(_aLog[0].toUtf8().size(), 2048);
  EXPECT_TRUE(_aLog[0].contains("File not found: /no/"));
  EXPECT_FALSE(_aLog[0].contains(QChar(QChar::ReplacementCharacter)));
}

TEST_F(FileFinderTest, LibrariesAndScriptsRetryWithThePlatformExtension) {
  QTemporaryDir Tmp;
  const QString T = Tmp.path();
  Write(T + "/libs/rtos.so", "x");
  Write(T + "/libs/view.js", "x");
  F->AddSearchPath(T + "/libs");
  EXPECT_EQ(F->FindLibFile("RTOS.SO"), T + "/libs/rtos.so"); // letter case ignored
  // No rtos.dll exists, so the first look-up misses and the retry with ".so" finds the library.
  EXPECT_EQ(F->FindLibFile("rtos.dll"), T + "/libs/rtos.so");
  EXPECT_EQ(F->FindScriptFile("View.JS"), T + "/libs/view.js");
  _aLog.clear();
  // When the retry fails as well, the result is the name with the platform's extension and not the
  // one passed in.
  EXPECT_EQ(F->FindLibFile("none.dll"), "none.so");
  ASSERT_EQ(_aLog.size(), 1u); // only the retry is reported
  EXPECT_TRUE(_aLog[0].endsWith("File not found: none.so")) << _aLog[0].toStdString();
}

} // namespace
