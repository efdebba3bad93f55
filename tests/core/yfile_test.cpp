// Tests of the file helpers: path texts, file kinds and content sniffing (checked against
// readelf), reading and writing real and virtual files, output directories and log files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/hostif.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "core/yfile_priv.h"

#include <QTextStream>
#include <csignal>
#include <sys/resource.h>

namespace {

// Lines that reached the console sink of the log, with their message class.
struct LOGGED_LINE {
  QString Text;
  I32 Class;
};
// A global list because the sink handed to CONSOLE_SetAddTextFunc is a plain function without a
// context argument. SetUp empties it, and tests with several rows empty it again so that a line
// can be tied to its row.
QList<LOGGED_LINE> _Logged;

void _CaptureConsole(const QString& Text, I32 Class) {
  _Logged.append({Text, Class});
}

// The class must be equal, while the text need only contain Part, compared with case. A test can
// thus look for a path or a reason without fixing the whole wording.
bool _WasLogged(I32 Class, const QString& Part) {
  for (const LOGGED_LINE& Line : _Logged) {
    if (Line.Class == Class && Line.Text.contains(Part)) {
      return true;
    }
  }
  return false;
}

// A file that cannot be opened reads as empty, so comparing with an empty result does not prove
// that the file exists.
QByteArray _ReadBytes(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Replaces what the file held. The asserts leave only this helper, not the calling test, which
// goes on after a failure. The file is closed on return, so the bytes are on disk for the caller's
// next step.
void _WriteBytes(const QString& Path, const QByteArray& Bytes) {
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly)) << Path.toStdString();
  ASSERT_EQ(File.write(Bytes), Bytes.size());
}

// Gives each test its own temporary directory, an empty log capture and reset system variables, so
// that tests can run in any order. The path texts and file kinds above the disk level need none of
// this and use plain suites.
class YFileTest : public ::testing::Test {
protected:
  // Runs once before the first test of the suite; the tests that compare logged text with
  // MSG_Format need the catalogue in place.
  static void SetUpTestSuite() { MSG_InitCatalogue(); }
  void SetUp() override {
    // Without a directory each path below would be meaningless; a failed assert in SetUp keeps the
    // test body from running.
    ASSERT_TRUE(Dir.isValid());
    _Logged.clear();
    CONSOLE_SetAddTextFunc(_CaptureConsole);
    // Tests change preferences such as PREF_AUTO_CREATE_DIR_PATHS, and the values live in the
    // process, not in the fixture.
    SYSVAR_Reset();
  }
  // Takes the capture off again, so that later suites in the same process do not go on filling
  // _Logged.
  void TearDown() override { CONSOLE_SetAddTextFunc(nullptr); }
  // Only joins the texts: subdirectories in Name are not created, so a test has to make them
  // itself or leave that to the code it checks.
  QString PathOf(const QString& Name) const { return Dir.filePath(Name); }

  // Removed from disk with its contents when the fixture object is destroyed, after TearDown.
  QTemporaryDir Dir;
};

//
// Path texts
//

struct TEXT_CASE {
  // Used only in the failure message, since a function pointer does not tell which helper a row
  // called.
  const char* sFunc;
  QString (*pfFunc)(const QString&);
  const char* sInput;
  const char* sExpected;
};

TEST(YFilePathTest, PathTexts) {
  const TEXT_CASE aCases[] = {
      {"NormalizeSlashes", YFile::NormalizeSlashes, "\\\\server\\share\\\\dir\\file.c",
       "//server/share/dir/file.c"},
      {"NormalizeSlashes", YFile::NormalizeSlashes, "C://a///b\\/c", "C://a/b/c"},
      {"NormalizeSlashes", YFile::NormalizeSlashes, "", ""},
      {"GetExtension", YFile::GetExtension, "dir/v1.2/app", ""},
      {"GetExtension", YFile::GetExtension, "C:\\v1.2\\app", ""},
      {"GetExtension", YFile::GetExtension, "dir/archive.tar.gz", "gz"},
      {"GetExtension", YFile::GetExtension, "dir/main.C", "C"},
      {"GetExtension", YFile::GetExtension, "noext", ""},
      {"GetFileName", YFile::GetFileName, "a/b\\c.c", "c.c"},
      {"GetFileName", YFile::GetFileName, "a\\b/c.c", "c.c"},
      {"GetFileName", YFile::GetFileName, "plain.c", "plain.c"},
      {"GetFileName", YFile::GetFileName, "", ""},
      {"GetDriveLetter", YFile::GetDriveLetter, "C:/x", "C"},
      {"GetDriveLetter", YFile::GetDriveLetter, ":x", ""},
      {"GetDriveLetter", YFile::GetDriveLetter, "/x/y", ""},
      {"CleanPath", YFile::CleanPath, "a\\\\b/./c/../d", "a/b/d"},
      {"GetDirPath", YFile::GetDirPath, "file.c", "."},
      {"GetDirPath", YFile::GetDirPath, "", ""},
  };
  for (const TEXT_CASE& Case : aCases) {
    EXPECT_EQ(Case.pfFunc(QString::fromLatin1(Case.sInput)), QString::fromLatin1(Case.sExpected))
        << Case.sFunc << "(\"" << Case.sInput << "\")";
  }
}

// On Linux Qt itself takes "C:/x" for a relative path, so the helper has to recognise drive
// letters on its own, with either kind of slash behind them.
TEST(YFilePathTest, DriveLetterPathsAreAbsolute) {
  EXPECT_FALSE(YFile::IsRelativePath("C:/x"));
  EXPECT_FALSE(YFile::IsRelativePath("d:\\src\\main.c"));
  EXPECT_FALSE(YFile::IsRelativePath("/usr/src"));
  EXPECT_TRUE(YFile::IsRelativePath("src/main.c"));
}

// The base may end in a slash or not, and the result never starts with one. A path equal to the
// base leaves an empty text, and a path that is not below the base comes back unchanged.
TEST(YFilePathTest, StripBaseDir) {
  struct {
    const char* sPath;
    const char* sBase;
    const char* sExpected;
  } const aCases[] = {
      {"/base/dir/sub/f.c", "/base/dir", "sub/f.c"},
      {"/base/dir/sub/f.c", "/base/dir/", "sub/f.c"},
      {"/base/dir/sub/f.c", "/base/dir/sub", "f.c"},
      {"/base/dir/sub/f.c", "/other", "/base/dir/sub/f.c"},
      {"/base/dir", "/base/dir", ""},
      {"f.c", "/base", "f.c"},
      {"", "/base", ""},
  };
  for (const auto& Case : aCases) {
    EXPECT_EQ(YFile::StripBaseDir(Case.sPath, Case.sBase), QString::fromLatin1(Case.sExpected))
        << Case.sPath << " below " << Case.sBase;
  }
}

// The list holds the asked file itself, so a name is unique when it occurs once, not when it is
// absent. Only the last path component counts, behind either kind of slash, and case matters:
// "Main.c" does not clash with "main.c".
TEST(YFilePathTest, IsFileNameUnique) {
  EXPECT_FALSE(YFile::IsFileNameUnique("a/main.c", {"a/main.c", "b/main.c"}));
  EXPECT_TRUE(YFile::IsFileNameUnique("a/main.c", {"a/main.c", "b/util.c"}));
  EXPECT_TRUE(YFile::IsFileNameUnique("a/main.c", {"a/main.c", "b\\Main.c"}));
  EXPECT_FALSE(YFile::IsFileNameUnique("a/main.c", {"a/main.c", "b\\main.c"}));
}

//
// File kinds
//

TEST(YFileKindTest, MatchesFilterComparesLowerCaseExtensionWithPatternsAsWritten) {
  // The extension "H" is lowered to "h" before the comparison but the pattern is not, so a pattern
  // in capitals does not match even a file in capitals. Patterns must be written in lower case.
  EXPECT_FALSE(YFile::MatchesFilter("x.H", "*.H"));
  EXPECT_TRUE(YFile::MatchesFilter("x.H", "*.h"));
  EXPECT_TRUE(YFile::MatchesFilter("x.cpp", "*.h *.cpp"));
  // The whole extension is compared; "c" being the start of "cc" is not enough.
  EXPECT_FALSE(YFile::MatchesFilter("x.cc", "*.c"));
  EXPECT_FALSE(YFile::MatchesFilter("v1.c/x", "*.c")); // a dot in the directory is no extension
  EXPECT_TRUE(YFile::IsSourceFile("main.C"));
  EXPECT_TRUE(YFile::IsHeaderFile("main.HPP"));
  EXPECT_FALSE(YFile::IsSourceFile("main.asm"));
}

TEST(YFileKindTest, Filters) {
  // The flag adds *.bin in front and changes nothing else. The texts are compared whole, so the
  // order of the patterns and the single blanks between them are part of what callers get.
  const QString Filter = YFile::ProgramFileFilter(false);
  EXPECT_EQ(Filter, "Program Files (*.mot *.srec *.hex *.elf *.out *.axf *.abs)");
  EXPECT_EQ(YFile::ProgramFileFilter(true),
            "Program Files (*.bin *.mot *.srec *.hex *.elf *.out *.axf *.abs)");
  EXPECT_EQ(YFile::AllFilesFilter(), "All Files (*)");
  EXPECT_EQ(YFile::AsmFileFilter(), "Assembly Code Files (*.s *.asm)");
}

TEST(YFileKindTest, TypeNamesAndSourceKinds) {
  // Extensions are passed without their dot and in any case. An extension can be a program file
  // for the filter and still have no type name, as "abs" shows.
  EXPECT_EQ(YFile::GetFileTypeName("ELF"), "Executable and Linkable Format File");
  EXPECT_EQ(YFile::GetFileTypeName("Mot"), "Motorola S-Record File");
  EXPECT_EQ(YFile::GetFileTypeName("ydebug"), "Tavio - The Yelkin Debugger project file");
  EXPECT_EQ(YFile::GetFileTypeName("abs"), "");
  EXPECT_EQ(YFile::GetFileTypeName(""), "");
  EXPECT_EQ(YFile::GetSourceKind("CPP"), YFile::SOURCE_KIND_CPP);
  // A header counts as C, because its extension alone does not tell C from C++.
  EXPECT_EQ(YFile::GetSourceKind("h"), YFile::SOURCE_KIND_C);
  EXPECT_EQ(YFile::GetSourceKind("S"), YFile::SOURCE_KIND_ASM);
  EXPECT_EQ(YFile::GetSourceKind("txt"), YFile::SOURCE_KIND_NONE);
  EXPECT_EQ(YFile::DllExtension(), "so");
}

// The header fields that readelf reports for a file.
struct ELF_HEADER_FIELDS {
  QString Class;
  QString Data;
  QString OsAbi;
};

// Reads the header with an independent tool, so that the sniffing is not checked against its own
// idea of the format. EXPECT is used since ASSERT cannot stand in a function that returns a value;
// when readelf fails, the fields stay empty and the caller's comparisons fail.
ELF_HEADER_FIELDS _RunReadelf(const QString& Path) {
  QProcess Readelf;
  Readelf.start(QStringLiteral(READELF), {"-h", Path});
  EXPECT_TRUE(Readelf.waitForFinished()) << Path.toStdString();
  const QString Out = QString::fromLocal8Bit(Readelf.readAllStandardOutput());
  ELF_HEADER_FIELDS Fields;
  // The multiline option lets ^ and $ match at each line of the output instead of only at its two
  // ends.
  const QRegularExpression Line(QStringLiteral("^\\s*(Class|Data|OS/ABI):\\s*(.*)$"),
                                QRegularExpression::MultilineOption);
  for (auto It = Line.globalMatch(Out); It.hasNext();) {
    const QRegularExpressionMatch M = It.next();
    // The pattern lets through three labels, so what is neither Class nor Data is OS/ABI.
    QString& Field = M.captured(1) == "Class"  ? Fields.Class
                     : M.captured(1) == "Data" ? Fields.Data
                                               : Fields.OsAbi;
    Field = M.captured(2).trimmed();
  }
  return Fields;
}

// The ARM image is a 32-bit little-endian file and /bin/true a 64-bit one. Both start with the
// same ELF magic, so the refusal of the second shows that the class is looked at too. The readelf
// checks come first to confirm what the two samples are.
TEST_F(YFileTest, IsElfFileSniffsFilesWithoutExtension) {
  const QString Arm = PathOf("firmware");
  const QString Host = PathOf("hostprog");
  ASSERT_TRUE(QFile::copy(QStringLiteral(ARM_ELF), Arm));
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), Host));

  const ELF_HEADER_FIELDS ArmFields = _RunReadelf(Arm);
  EXPECT_EQ(ArmFields.Class, "ELF32");
  EXPECT_TRUE(ArmFields.Data.contains("little endian")) << ArmFields.Data.toStdString();
  EXPECT_EQ(ArmFields.OsAbi, "UNIX - System V");
  EXPECT_EQ(_RunReadelf(Host).Class, "ELF64");

  EXPECT_TRUE(YFile::IsElfFile(Arm));
  EXPECT_TRUE(YFile::IsProgramFile(Arm));
  EXPECT_FALSE(YFile::IsElfFile(Host));

  // Only files without extension are sniffed; an ELF pattern needs no content.
  ASSERT_TRUE(QFile::copy(Arm, PathOf("firmware.bak")));
  EXPECT_FALSE(YFile::IsElfFile(PathOf("firmware.bak")));
  EXPECT_TRUE(YFile::IsElfFile(PathOf("missing.axf")));
  // Eleven bytes still hold the magic and the class, data and OS/ABI bytes, which sit at offsets 0
  // to 7, but a header cut off there must not pass as an ELF file.
  _WriteBytes(PathOf("short"), _ReadBytes(Arm).left(11));
  EXPECT_FALSE(YFile::IsElfFile(PathOf("short")));
  EXPECT_FALSE(YFile::IsElfFile(""));
}

// The names have no extension, so the verdict can come only from the content. Each sample is one
// complete record with a right checksum. An empty file must match neither format and so is no
// program file.
TEST_F(YFileTest, SRecordAndIntelHexSniffing) {
  _WriteBytes(PathOf("empty"), "");
  _WriteBytes(PathOf("srec"), "S00600004844521B\n");
  _WriteBytes(PathOf("ihex"), ":00000001FF\n");
  EXPECT_FALSE(YFile::IsSRecordFile(PathOf("empty")));
  EXPECT_FALSE(YFile::IsIntelHexFile(PathOf("empty")));
  EXPECT_TRUE(YFile::IsSRecordFile(PathOf("srec")));
  EXPECT_FALSE(YFile::IsIntelHexFile(PathOf("srec")));
  EXPECT_TRUE(YFile::IsIntelHexFile(PathOf("ihex")));
  EXPECT_TRUE(YFile::IsProgramFile(PathOf("ihex")));
  EXPECT_FALSE(YFile::IsProgramFile(PathOf("empty")));
}

TEST_F(YFileTest, ExistenceChecksAndListFiles) {
  // The directories have to exist first, as QFile creates files but not the directories above
  // them.
  QDir(Dir.path()).mkpath("sub/deeper");
  _WriteBytes(PathOf("a.c"), "12345");
  _WriteBytes(PathOf("sub/deeper/b.c"), "");
  _WriteBytes(PathOf("sub/c.h"), "");
  EXPECT_TRUE(YFile::FileExists(PathOf("a.c")));
  EXPECT_FALSE(YFile::FileExists(PathOf("sub")));
  EXPECT_TRUE(YFile::PathExists(PathOf("sub")));
  EXPECT_EQ(YFile::GetFileSize(PathOf("a.c")), 5);
  // A missing file has size 0 like an empty one; FileExists is what tells them apart.
  EXPECT_EQ(YFile::GetFileSize(PathOf("missing")), 0);
  EXPECT_FALSE(YFile::GetLastModified(PathOf("missing")).isValid());

  EXPECT_EQ(YFile::ListFiles(Dir.path(), {"*.c"}, false), QStringList{PathOf("a.c")});
  QStringList All = YFile::ListFiles(Dir.path(), {"*.c"}, true);
  // The order in which a directory tree is walked is not fixed, so the list is sorted before it is
  // compared.
  All.sort();
  EXPECT_EQ(All, (QStringList{PathOf("a.c"), PathOf("sub/deeper/b.c")}));
  EXPECT_TRUE(YFile::ListFiles(PathOf("missing"), {"*"}, true).isEmpty());
}

//
// Reading and writing
//

TEST_F(YFileTest, ReadDataHonoursMaxBytes) {
  const QString Path = PathOf("ten.bin");
  _WriteBytes(Path, "0123456789");
  const struct {
    U32 MaxBytes;
    const char* sExpected;
  } aCases[] = {{0, "0123456789"}, {4, "0123"}, {10, "0123456789"}, {100, "0123456789"}};
  // A limit of 0 means the whole file, and a limit beyond the end gives what is there: 100 yields
  // the ten bytes.
  for (const auto& Case : aCases) {
    EXPECT_EQ(YFile::ReadData(Path, Case.MaxBytes), QByteArray(Case.sExpected)) << Case.MaxBytes;
  }
  EXPECT_TRUE(YFile::ReadData(PathOf("missing"), 0).isEmpty());
  EXPECT_TRUE(YFile::ReadText(PathOf("missing")).isEmpty());
}

TEST_F(YFileTest, CrlfTextHasOnlyCrlfOnDiskAndReadsBackWithLf) {
  const QString Path = PathOf("export.txt");
  // The text has four line ends of three kinds: LF, CRLF, a lone CR and LF again. Each must become
  // one CRLF; in particular the CRLF after "two" must not grow a second CR.
  ASSERT_EQ(YFile::WriteText(Path, "one\ntwo\r\nthree\rfour\n", nullptr, true), 0);
  const QByteArray Bytes = _ReadBytes(Path);
  I32 NumCrlf = 0;
  // Looks at both neighbours: each CR needs an LF behind it and each LF a CR in front. With both
  // true, counting the CRs counts the line ends, hence the 4 below.
  for (qsizetype i = 0; i < Bytes.size(); ++i) {
    const bool Cr = Bytes[i] == '\r';
    const bool Lf = Bytes[i] == '\n';
    if (Cr) {
      EXPECT_TRUE(i + 1 < Bytes.size() && Bytes[i + 1] == '\n') << "lone CR at " << i;
      ++NumCrlf;
    }
    if (Lf) {
      EXPECT_TRUE(i > 0 && Bytes[i - 1] == '\r') << "lone LF at " << i;
    }
  }
  EXPECT_EQ(NumCrlf, 4);
  EXPECT_EQ(YFile::ReadText(Path), "one\ntwo\nthree\nfour\n");
}

TEST_F(YFileTest, WriteTextFailsForUnwritablePath) {
  // A plain file in the place of a directory makes the open fail for every user, whereas removed
  // write permission would not stop root.
  _WriteBytes(PathOf("plainfile"), "x");
  EXPECT_EQ(YFile::WriteText(PathOf("plainfile/sub.txt"), "x", nullptr, false), -1);
}

//
// The safe writer
//

// A disk that takes no more than Bytes bytes of any one file (RLIMIT_FSIZE, with the signal
// that would kill the process ignored); the old limit comes back at the end of the scope.
class CFileSizeLimit {
public:
  // The signal is ignored before the limit drops, so that no write in between can end the process;
  // a write past the limit then fails with an error the code can report. Only the soft limit is
  // lowered, because an ordinary process could not raise a lowered hard limit again.
  explicit CFileSizeLimit(rlim_t Bytes) {
    getrlimit(RLIMIT_FSIZE, &_Old);
    _pfOld = std::signal(SIGXFSZ, SIG_IGN);
    rlimit New = _Old;
    New.rlim_cur = Bytes;
    setrlimit(RLIMIT_FSIZE, &New);
  }
  // Undoes the steps in reverse: the limit goes up while the signal is still ignored. The limit
  // holds for the whole process, the test's own output files included, so the object should live
  // only around the write under test.
  ~CFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &_Old);
    std::signal(SIGXFSZ, _pfOld);
  }

private:
  rlimit _Old;
  void (*_pfOld)(int);
};

// Every failing way of writing leaves the old file byte for byte, no temporary beside it, and
// an error naming the file and the system's reason, in the result and in the log.
TEST_F(YFileTest, SafeWritersKeepTheOldFileOnAFullDisk) {
  const QByteArray Old("old contents\r\n");
  // Well above the 4096 bytes that either kind of failure lets through, so the write breaks off
  // after part of the data has gone out.
  const QByteArray Big(20000, 'n');
  struct ROW {
    const char* sName;
    bool RealLimit;      // the kernel's file size limit, else the helper's fault seam
    const char* sReason; // the system's text of the failure
    // True when the write succeeded. The lambdas capture nothing and so convert to a plain
    // pointer; those around ReplaceText and WriteText turn their 0 for success into true.
    bool (*pfWrite)(const QString& Path, const QByteArray& Bytes);
  };
  const ROW aRows[] = {
      {"WriteFileSafely, file size limit", true, "File too large",
       [](const QString& Path, const QByteArray& Bytes) {
         return YFile::WriteFileSafely(Path, Bytes);
       }},
      {"WriteFileSafely, full disk", false, "No space left on device",
       [](const QString& Path, const QByteArray& Bytes) {
         return YFile::WriteFileSafely(Path, Bytes);
       }},
      {"ReplaceText, full disk", false, "No space left on device",
       [](const QString& Path, const QByteArray& Bytes) {
         return YFile::ReplaceText(Path, QString::fromLatin1(Bytes), nullptr, true) == 0;
       }},
      {"WriteText, file size limit", true, "File too large",
       [](const QString& Path, const QByteArray& Bytes) {
         return YFile::WriteText(Path, QString::fromLatin1(Bytes), nullptr, false) == 0;
       }},
      // Small writes that a text stream holds back fail only at its flush.
      {"CSafeFile through a text stream, full disk", false, "No space left on device",
       [](const QString& Path, const QByteArray& Bytes) {
         YFile::CSafeFile File(Path);
         if (!File.Open(QIODevice::WriteOnly | QIODevice::Text)) return false;
         QTextStream Out(&File);
         for (char c : Bytes)
           Out << c;
         // The stream's held-back characters must reach the file before Commit, which could
         // otherwise not know that they failed.
         Out.flush();
         return File.Commit();
       }},
  };
  for (const ROW& Row : aRows) {
    SCOPED_TRACE(Row.sName);
    _Logged.clear();
    const QString Path = PathOf("user.txt");
    // All rows use the same path, so each starts by putting the old contents back, before any
    // limit or fault is in force.
    _WriteBytes(Path, Old);
    bool Written = true;
    if (Row.RealLimit) {
      // Ends with this block, so the checks and their messages below run without the limit.
      CFileSizeLimit Limit(4096);
      Written = Row.pfWrite(Path, Big);
    } else {
      YFile::SetReplaceFault(4096);
      Written = Row.pfWrite(Path, Big);
      // The fault setting outlives the call, so it is put back to -1 here, before the next row or
      // test writes.
      YFile::SetReplaceFault(-1);
    }
    EXPECT_FALSE(Written);
    EXPECT_EQ(_ReadBytes(Path), Old);
    // Hidden files are listed too, so that a temporary with a leading dot would also show up.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"user.txt"}));
    // The log line and LastWriteError share this form: the native path, a colon and the system's
    // text. The row that drives CSafeFile directly is held to the log line alone.
    const QString Error = QDir::toNativeSeparators(Path) + ": " + Row.sReason;
    EXPECT_TRUE(_WasLogged(CONSOLE_CLASS_ERROR, Error)) << Error.toStdString();
    if (!QString(Row.sName).startsWith("CSafeFile")) {
      EXPECT_EQ(YFile::LastWriteError(), Error);
    }
  }
}

// A save replaces the file the path names: the temporaries a killed save left beside it go,
// a link stays a link to the new contents, the file keeps its permissions, and a path of a
// device is written in place.
TEST_F(YFileTest, SafeWriterReplacesTheNamedFile) {
  const QString Path = PathOf("p.txt");
  _WriteBytes(Path, "old");
  _WriteBytes(Path + ".tmp", "left by a killed save");
  _WriteBytes(Path + ".part", "left by a killed snapshot save");
  // Owner-only rights are set before the save because a newly made file normally gets wider ones;
  // a replacement that did not carry them over would be noticed.
  ASSERT_TRUE(QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner));
  ASSERT_TRUE(YFile::WriteFileSafely(Path, "new"));
  EXPECT_EQ(_ReadBytes(Path), "new");
  // Qt also reports the rights of the current user in the User bits, which repeat other bits and
  // depend on who runs the test. They are masked out so that owner, group and others are compared.
  const QFile::Permissions NotUser =
      ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
  EXPECT_EQ(QFile::permissions(Path) & NotUser, QFile::ReadOwner | QFile::WriteOwner);
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"p.txt"}));
  ASSERT_TRUE(QFile::link(Path, PathOf("link.txt")));
  ASSERT_TRUE(YFile::WriteFileSafely(PathOf("link.txt"), "through the link"));
  EXPECT_TRUE(QFileInfo(PathOf("link.txt")).isSymLink());
  EXPECT_EQ(_ReadBytes(Path), "through the link");
  // Replacing by rename would put a regular file where the device was, and a temporary would need
  // a place in /dev; the checks below rule out a temporary left there.
  EXPECT_TRUE(YFile::WriteFileSafely("/dev/null", "discarded"));
  EXPECT_TRUE(QFileInfo::exists("/dev/null"));
  EXPECT_FALSE(QFileInfo::exists("/dev/null.tmp"));
}

TEST_F(YFileTest, VirtualFiles) {
  QFile First;
  QFile Second;
  // An empty name asks for a virtual file, which gets the next free "FileN.txt". The counter runs
  // on through the process, so the test reads the first number and expects the second to be one
  // higher instead of fixing either.
  YFile::SetFileName("", First);
  YFile::SetFileName("", Second);
  const QRegularExpression NamePattern(QStringLiteral("^File(\\d+)\\.txt$"));
  const QRegularExpressionMatch M = NamePattern.match(First.fileName());
  ASSERT_TRUE(M.hasMatch()) << First.fileName().toStdString();
  EXPECT_EQ(Second.fileName(), QStringLiteral("File%1.txt").arg(M.captured(1).toInt() + 1))
      << "files named virtual one after the other must not share an entry";

  // Writing before the first open stores nothing.
  EXPECT_EQ(YFile::WriteData("ab", 2, First), 0);
  EXPECT_FALSE(YFile::FileExists(First.fileName()));

  ASSERT_TRUE(YFile::Open(QIODevice::WriteOnly, First));
  EXPECT_EQ(YFile::WriteData("abc", 3, First), 3);
  EXPECT_EQ(YFile::ReadData(First.fileName(), 1), QByteArray("abc")); // no limit for virtual
  EXPECT_EQ(YFile::GetFileSize(First.fileName()), 3);
  // Append makes no difference for a virtual file: after the three bytes written above, the size
  // is 0 again.
  ASSERT_TRUE(YFile::Open(QIODevice::WriteOnly | QIODevice::Append, First));
  EXPECT_TRUE(YFile::FileExists(First.fileName()));
  EXPECT_EQ(YFile::GetFileSize(First.fileName()), 0) << "reopening empties the file";
  EXPECT_FALSE(QFile::exists(First.fileName())) << "no file on disk";
}

TEST_F(YFileTest, WriteTextWithEmptyPathWritesANewVirtualFile) {
  QFile Probe;
  YFile::SetFileName("", Probe);
  // The probe uses up one number, so the file WriteText makes gets the next one. Cutting four
  // characters at each end leaves the digits: "File12.txt" gives 12, and the name to look for is
  // "File13.txt".
  const I32 No = Probe.fileName().mid(4).chopped(4).toInt();
  const QString Name = QStringLiteral("File%1.txt").arg(No + 1);
  ASSERT_EQ(YFile::WriteText("", "a\nb\rc", nullptr, true), 0);
  ASSERT_TRUE(YFile::FileExists(Name));
  // The line ends are converted on writing also for a virtual file, but reading hands them back as
  // stored, unlike the file on disk in the CRLF test above.
  EXPECT_EQ(YFile::ReadText(Name), "a\r\nb\r\nc") << "virtual files read without conversion";
}

TEST_F(YFileTest, OpenCreatesMissingDirectoriesWhenAllowed) {
  const QString FilePath = PathOf("a/b/c/out.txt");
  QFile File;
  YFile::SetFileName(FilePath, File);
  // Set in the test itself so that it does not depend on the default left by the reset in SetUp.
  SYSVAR_SetInt(PREF_AUTO_CREATE_DIR_PATHS, 1);
  ASSERT_TRUE(YFile::Open(QIODevice::WriteOnly, File));
  File.close();
  EXPECT_TRUE(QFileInfo(PathOf("a/b/c")).isDir());
  EXPECT_TRUE(_WasLogged(CONSOLE_CLASS_STANDARD, PathOf("a")));
  EXPECT_TRUE(_WasLogged(CONSOLE_CLASS_STANDARD, PathOf("a/b/c")));
}

TEST_F(YFileTest, OpenRefusesMissingDirectoryWhenNotAllowed) {
  QFile File;
  YFile::SetFileName(PathOf("x/y/out.txt"), File);
  SYSVAR_SetInt(PREF_AUTO_CREATE_DIR_PATHS, 0);
  EXPECT_FALSE(YFile::Open(QIODevice::WriteOnly, File));
  // Looks at the topmost missing directory: a refusal must not leave part of the path behind.
  EXPECT_FALSE(QFileInfo::exists(PathOf("x")));
  char acExpected[1024];
  // The expected line is built from the catalogue, so the test follows a change of wording and
  // checks that the directory, not the file, is named.
  MSG_Format(MSG_DIR_NOT_FOUND, acExpected, sizeof(acExpected),
             QFile::encodeName(PathOf("x/y")).constData());
  ASSERT_EQ(_Logged.size(), 1);
  EXPECT_EQ(_Logged[0].Text, QString::fromUtf8(acExpected));
  EXPECT_EQ(_Logged[0].Class, CONSOLE_CLASS_ERROR);
  // Reading never creates directories.
  _Logged.clear();
  EXPECT_FALSE(YFile::Open(QIODevice::ReadOnly, File));
  EXPECT_TRUE(_Logged.isEmpty());
}

//
// Log files
//

TEST_F(YFileTest, OpenLogFileRejectsBadArguments) {
  const QByteArray Path = QFile::encodeName(PathOf("kind4.log"));
  EXPECT_FALSE(YFile::OpenLogFile(4, Path.constData()));
  EXPECT_FALSE(YFile::OpenLogFile(-1, Path.constData()));
  // A refused kind has no log file, and the path given with it must not have been created either.
  EXPECT_EQ(YFile::GetLogFile(4), nullptr);
  EXPECT_FALSE(QFile::exists(PathOf("kind4.log")));

  const QByteArray Console = QFile::encodeName(PathOf("console.log"));
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_CONSOLE, Console.constData()));
  // Kept to show that a refused open leaves the current log alone: the same object stays in place
  // and open after an empty and a null path.
  QFile* pOpen = YFile::GetLogFile(YFile::LOG_FILE_CONSOLE);
  EXPECT_FALSE(YFile::OpenLogFile(YFile::LOG_FILE_CONSOLE, ""));
  EXPECT_FALSE(YFile::OpenLogFile(YFile::LOG_FILE_CONSOLE, nullptr));
  EXPECT_EQ(YFile::GetLogFile(YFile::LOG_FILE_CONSOLE), pOpen);
  EXPECT_TRUE(pOpen->isOpen());
}

// A file with contents is taken over only when it is recognisably a log of the same kind.
// "fake.log" has one blank between its fields where an application log has two, and a line in the
// application's format does not make a file a terminal log. Refused files must stay as they were,
// with an error that names the path.
TEST_F(YFileTest, OpenLogFileLeavesForeignFilesIntact) {
  const QByteArray Precious = "precious data\nsecond line\n";
  const QByteArray Fake = "[i] GUI 0000:005 one blank too few\n";
  const struct {
    I32 Kind;
    const char* sName;
    QByteArray Content;
  } aCases[] = {
      {YFile::LOG_FILE_APP, "app.txt", Precious},
      {YFile::LOG_FILE_APP, "fake.log", Fake},
      {YFile::LOG_FILE_CONSOLE, "console.txt", Precious},
      {YFile::LOG_FILE_TERMINAL, "terminal.txt", Precious},
      {YFile::LOG_FILE_TIMESTAMPS, "stamps.bin", QByteArray("\0\1\2", 3)},
      {YFile::LOG_FILE_TERMINAL, "looks_like_app.log", "[i]  GUI  0000:005  app log\n"},
  };
  for (const auto& Case : aCases) {
    const QString Path = PathOf(Case.sName);
    _WriteBytes(Path, Case.Content);
    // Emptied for each row, so that the error found below belongs to this row's path.
    _Logged.clear();
    EXPECT_FALSE(YFile::OpenLogFile(Case.Kind, QFile::encodeName(Path).constData())) << Case.sName;
    EXPECT_FALSE(YFile::IsOwnLogFile(Path, Case.Kind)) << Case.sName;
    EXPECT_EQ(_ReadBytes(Path), Case.Content) << Case.sName;
    EXPECT_TRUE(_WasLogged(CONSOLE_CLASS_ERROR, Path)) << Case.sName;
  }
}

TEST_F(YFileTest, OpenLogFileAppendsToOwnLogs) {
  // An application log is recognised by the prefix of its first line.
  const QString AppPath = PathOf("app.log");
  const QByteArray FirstLine = "[W]  ELF  0012:345  Earlier run\n";
  _WriteBytes(AppPath, FirstLine);
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_APP, QFile::encodeName(AppPath).constData()));
  QFile* pApp = YFile::GetLogFile(YFile::LOG_FILE_APP);
  pApp->write("[i]  UNK  0000:001  This run\n");
  // The bytes are read back through a second file object, which does not see what is still in this
  // one's buffer.
  pApp->flush();
  EXPECT_EQ(_ReadBytes(AppPath), FirstLine + "[i]  UNK  0000:001  This run\n");
  EXPECT_TRUE(YFile::IsOwnLogFile(AppPath, YFile::LOG_FILE_APP));

  // A terminal log is ours when this process created it, also after a change of path.
  const QString TermPath = PathOf("logs/terminal.log");
  const QByteArray TermCPath = QFile::encodeName(TermPath);
  // The directory "logs" does not exist in the fresh temporary directory; opening the log has to
  // create it.
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_TERMINAL, TermCPath.constData()));
  YFile::GetLogFile(YFile::LOG_FILE_TERMINAL)->write("abc");
  const QByteArray OtherPath = QFile::encodeName(PathOf("other.log"));
  // Moving on to another path must finish the first file: "abc" was never flushed here, yet it has
  // to stand before "def" when that path is opened again.
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_TERMINAL, OtherPath.constData()));
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_TERMINAL, TermCPath.constData()));
  YFile::GetLogFile(YFile::LOG_FILE_TERMINAL)->write("def");
  YFile::GetLogFile(YFile::LOG_FILE_TERMINAL)->flush();
  EXPECT_EQ(_ReadBytes(TermPath), QByteArray("abcdef"));
}

// The time-stamp log holds one run's records: a file of ours is emptied once on open and then
// only appended to; an empty file is taken as it is; a foreign one stays as it was (above).
TEST_F(YFileTest, OpenLogFileEmptiesOwnTimestampLogOnce) {
  const QString Path = PathOf("stamps.bin");
  const QByteArray CPath = QFile::encodeName(Path);
  // The length is given because the record contains zero bytes, at which a plain C string would
  // end.
  const QByteArray Record("\1\0\0\0\2\0\0\0\0\0\0\0", 12);
  _WriteBytes(Path, QByteArray());
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_TIMESTAMPS, CPath.constData()));
  QFile* pFile = YFile::GetLogFile(YFile::LOG_FILE_TIMESTAMPS);
  // Two records in a row show that only the opening empties the file, not a write.
  for (int i = 0; i < 2; i++) {
    pFile->write(Record);
    pFile->flush();
  }
  EXPECT_EQ(_ReadBytes(Path), Record + Record);
  // Opened again by this process, the file is ours: the new run starts it empty.
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_TIMESTAMPS, CPath.constData()));
  // Fetched again because the earlier pointer need not be valid once the log has been reopened.
  pFile = YFile::GetLogFile(YFile::LOG_FILE_TIMESTAMPS);
  EXPECT_EQ(_ReadBytes(Path), QByteArray());
  pFile->write(Record);
  pFile->flush();
  EXPECT_EQ(_ReadBytes(Path), Record);
  YFile::CloseLogFile(YFile::LOG_FILE_TIMESTAMPS);
  // Closing keeps the records; the emptying belongs to the next open.
  EXPECT_EQ(_ReadBytes(Path), Record);
  // Text logs of ours are appended to, not emptied.
  const QString TermPath = PathOf("terminal.log");
  const QByteArray TermCPath = QFile::encodeName(TermPath);
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_TERMINAL, TermCPath.constData()));
  YFile::GetLogFile(YFile::LOG_FILE_TERMINAL)->write("abc");
  ASSERT_TRUE(YFile::OpenLogFile(YFile::LOG_FILE_TERMINAL, TermCPath.constData()));
  YFile::CloseLogFile(YFile::LOG_FILE_TERMINAL);
  EXPECT_EQ(_ReadBytes(TermPath), QByteArray("abc"));
  // A refused open logs an error, so an empty capture shows that each open of this test was
  // accepted without complaint.
  EXPECT_TRUE(_Logged.isEmpty());
}

} // namespace
