// The source file record: what it says of a file's code against the DWARF address ranges and
// objdump's instructions, its per-user file line and its tool tip.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>
#include <sstream>
#include <tuple>

#include "core/strconv.h"
#include "core/sysvar.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "gui/framework/CToolTip.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CSourceWindow.h"
#include "gui/windows/source/CSrcFile.h"
#include "symbols/symdb.h"
#include "tests/device/code_image_util.h"
#include "tests/gui/windows/source/srctest_program.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_tool.h"
#include "core/srcloc.h"

namespace {

// Checks the source file record against independent sources. The parameterised tests run once for
// each of these two builds: they open the program first, since the ELF_ queries need it, then
// compare what the symbol database yields with figures read from the text output of llvm-dwarfdump
// and objdump, or with the file on disk. The plain tests need no program; they work on temporary
// files and on records filled by hand.
const char* const FIXTURES[] = {"basic_m3_O0.elf", "basic_m3_O2.elf"};

// The address ranges of basic.c's unit in .debug_aranges (llvm-dwarfdump).
QList<CAddrRange> _BasicRanges(const std::string& sElf) {
  // The unit offset of basic.c: the "Compile Unit" header line before its name.
  std::istringstream Info(TEST_RunTool("llvm-dwarfdump-14 --debug-info '" + sElf + "'"));
  static const QRegularExpression Unit(R"(^0x([0-9a-f]+): Compile Unit:)");
  QString UnitOffset, Last;
  // Last follows the most recent unit header, so when the name turns up it holds the offset of the
  // unit the name belongs to. The loop ends at the first match.
  for (std::string s; std::getline(Info, s) && UnitOffset.isEmpty();) {
    const QString q = QString::fromStdString(s);
    if (const auto m = Unit.match(q); m.hasMatch()) Last = m.captured(1);
    // The quotes and brackets are part of the match, so a name with a folder in front of basic.c
    // does not count.
    if (q.contains(QLatin1String("DW_AT_name")) && q.contains(QLatin1String("(\"basic.c\")")))
      UnitOffset = Last;
  }
  QList<CAddrRange> Ranges;
  std::istringstream In(TEST_RunTool("llvm-dwarfdump-14 --debug-aranges '" + sElf + "'"));
  static const QRegularExpression Header(R"(cu_offset = 0x([0-9a-f]+))");
  static const QRegularExpression Range(R"(^\[0x([0-9a-f]+), 0x([0-9a-f]+)\))");
  // True while the lines being read belong to basic.c's set; each set header switches it on or off
  // for the ranges below it.
  bool Ours = false;
  for (std::string s; std::getline(In, s);) {
    const QString q = QString::fromStdString(s);
    // The offsets are compared as numbers because the two dumps may pad them with a different
    // number of zeros.
    if (const auto m = Header.match(q); m.hasMatch())
      Ours = m.captured(1).toULongLong(nullptr, 16) == UnitOffset.toULongLong(nullptr, 16);
    else if (const auto r = Range.match(q); r.hasMatch() && Ours) {
      const U64 Start = r.captured(1).toULongLong(nullptr, 16);
      // The dump gives a half-open pair, the record a start and a size: [0x100, 0x180) becomes
      // start 0x100, size 0x80.
      Ranges.append({Start, r.captured(2).toULongLong(nullptr, 16) - Start});
    }
  }
  return Ranges;
}

// The end is exclusive: an address equal to End() lies outside that range, so adjoining ranges
// never both claim it.
bool _InRanges(const QList<CAddrRange>& Ranges, U64 Addr) {
  for (const CAddrRange& r : Ranges) {
    if (Addr >= r.Start && Addr < r.End()) return true;
  }
  return false;
}

class SrcFileTest : public SRCTEST_PROGRAM<::testing::TestWithParam<const char*>> {};

} // namespace

// basic.c's code bytes and instruction count are those of its unit's ranges: the bytes of
// objdump's instructions and data words there, and its instructions.
TEST_P(SrcFileTest, CodeOfBasicEqualsItsRangesInObjdump) {
  Open(GetParam());
  // A failed ASSERT inside Open only returns from Open, so the test has to stop itself.
  if (HasFatalFailure()) return;
  const QList<CAddrRange> Ranges = _BasicRanges(m_Path);
  ASSERT_FALSE(Ranges.isEmpty());
  // Lo starts at the highest value and Hi at zero, so the first range replaces both. RangeBytes
  // adds up the sizes alone; gaps between ranges widen Hi - Lo but not the sum.
  U64 RangeBytes = 0, Lo = ~0ull, Hi = 0;
  for (const CAddrRange& r : Ranges) {
    RangeBytes += r.Size;
    Lo = qMin(Lo, r.Start);
    Hi = qMax(Hi, r.End());
  }
  U64 Bytes = 0, Insts = 0;
  std::istringstream In(TEST_RunTool("arm-none-eabi-objdump -d -l '" + m_Path + "'"));
  // Address, code bytes and mnemonic, parted by tabs. Labels and the file:line rows that -l adds
  // do not have this shape and are skipped.
  static const QRegularExpression Line(R"(^\s+([0-9a-f]+):\t([0-9a-f ]+)\t(\S+))");
  for (std::string s; std::getline(In, s);) {
    const auto m = Line.match(QString::fromStdString(s));
    if (!m.hasMatch() || !_InRanges(Ranges, m.captured(1).toULongLong(nullptr, 16))) continue;
    // Two hex digits make a byte once the blanks are gone: "f000 f801" has 8 digits and counts 4
    // bytes.
    Bytes += (U64)m.captured(2).remove(QLatin1Char(' ')).size() / 2;
    if (!m.captured(3).startsWith(QLatin1Char('.'))) ++Insts; // data words are no instructions
  }
  // The two tools must agree with each other before their figures are used to judge the record.
  EXPECT_EQ(RangeBytes, Bytes);

  // The path as the symbol database holds it, not the one on this disk; the record finds its file
  // number by it.
  const QString Source = ELF_GetSrcFilePath(ELF_GetSrcFileNo(QStringLiteral("basic.c")));
  const CSrcFile File(Source);
  EXPECT_EQ(ELF_GetSrcFileNo(Source), File.FileNo);
  EXPECT_EQ(RangeBytes, File.CodeBytes);
  EXPECT_EQ(RangeBytes, (U64)File.CodeSize);
  EXPECT_EQ(Insts, File.NumInsts);
  EXPECT_EQ(Lo, File.StartAddr);
  // EndAddr is exclusive, like the end of the highest range.
  EXPECT_EQ(Hi, File.EndAddr);
  EXPECT_FALSE(File.External);
  EXPECT_EQ(QStringLiteral("basic.c"), File.FileName);
  EXPECT_EQ(QStringLiteral("c"), File.Extension);
}

// Every line of basic.c as its location gives it: the file is registered with the source window
// without a tab on the way, and gets one once shown.
TEST_P(SrcFileTest, LocationsGiveTheirLinesThroughTheSourceWindow) {
  Open(GetParam());
  if (HasFatalFailure()) return;
  CSourceWindow* pWindow = CSourceWindow::GetInstance();
  const U32 FileNo = ELF_GetSrcFileNo(QStringLiteral("basic.c"));
  // The fixture's build folder is not this machine's: the file finder searches its folder.
  const QString Real = QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c");
  CFileFinder::GetInstance()->AddSearchPath(QStringLiteral(TAVIO_FIRMWARE_DIR));
  // Ties the recorded path to the real file, so that the lookups by file number below can read its
  // text.
  ELF_MapResolvedSrcPath(ELF_GetSrcFilePath(FileNo), Real);
  ASSERT_TRUE(ELF_SrcFileExists(FileNo));
  QFile f(Real);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
  // Splitting keeps the empty piece after a final newline, so "a\nb\n" counts as 3 lines. The line
  // counts checked below follow the same rule.
  const QStringList Lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
  // The later counts are compared with this one, so the test does not depend on how many documents
  // were there before.
  const int Shown = pWindow->GetDocumentCount();
  for (int i = 0; i < Lines.size(); ++i)
    ASSERT_EQ(Lines[i], CSrcLoc(FileNo, (U32)i + 1).GetTextLine()) << "line " << i + 1;
  // One past the last line gives an empty text, not an error.
  EXPECT_EQ(QString(), CSrcLoc(FileNo, (U32)Lines.size() + 1).GetTextLine());
  EXPECT_EQ(Shown, pWindow->GetDocumentCount()) << "registered without a tab";
  // A tab index of -1 marks a file that is registered but has no tab.
  EXPECT_EQ(-1, pWindow->GetFile(FileNo).TabIdx);
  EXPECT_EQ(Lines.join('\n'), CSrcLoc(FileNo, 1).GetDocument(false));
  pWindow->Open(Real);
  EXPECT_EQ(Shown + 1, pWindow->GetDocumentCount());
  EXPECT_GE(pWindow->GetFile(FileNo).TabIdx, 0);
  EXPECT_EQ(Lines.size(), CSrcFile::GetNumLines(CSrcFile(Real)));
  // The finder is a shared instance; without the reset the search path would carry over into later
  // tests.
  CFileFinder::GetInstance()->Reset();
  delete pWindow;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SrcFileTest, ::testing::ValuesIn(FIXTURES));

// The empty record, a header and a C file without code, and the per-user file line.
TEST(SrcFile, RecordsAndUserLines) {
  SRCTEST_App();
  // The braces matter: with QString() this line would declare a function instead of a record.
  const CSrcFile Empty(QString{});
  EXPECT_EQ(-1, Empty.TabIdx);
  // All ones stands for "no address", since zero can be a real code address.
  EXPECT_EQ(~0ull, Empty.StartAddr);
  EXPECT_EQ(~0ull, Empty.EndAddr);
  EXPECT_TRUE(Empty.FilePath.isEmpty());
  EXPECT_FALSE(Empty.Exists);

  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  // The capital H is deliberate: the extension is expected in lower case below.
  const QString Header = Dir.filePath(QStringLiteral("Board.H"));
  const QString Source = Dir.filePath(QStringLiteral("main.c"));
  for (const QString& p : {Header, Source}) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("int x;\n");
  }
  const CSrcFile H(Header), C(Source);
  EXPECT_FALSE(H.External) << "a header without code is included, not external";
  EXPECT_TRUE(C.External);
  EXPECT_EQ(QStringLiteral("h"), H.Extension);
  EXPECT_TRUE(H.Exists);

  CSrcFile Doc(Source);
  // The slider position is what the user line stores under the key Line.
  Doc.SliderPos = 42;
  const QString Line = CSrcFile::GetUserConfigStr(Doc);
  EXPECT_EQ(QStringLiteral("OpenDocument=\"main.c\", FilePath=\"%1\", Line=42").arg(Source), Line);
  struct CASE {
    const char* sName;
    QString Line;
    // OpenDocument only opens the line and is not counted, so a full line with FilePath and Line
    // applies 2.
    int Applied;   // settings applied
    QString Path;  // FilePath afterwards
    int SliderPos; // afterwards
  };
  // OpenDocument has to come first or nothing is read. In the last case Line=x still counts as
  // applied, and the position stays 0.
  const CASE aCase[] = {
      {"a written line reads back", Line, 2, Source, 42},
      {"another key first changes nothing", QStringLiteral("Line=7, FilePath=\"/x.c\""), 0, {}, 0},
      {"the key alone", QStringLiteral("OpenDocument"), 0, {}, 0},
      {"a quoted path keeps its comma",
       QStringLiteral("OpenDocument=\"a.c\", FilePath=\"/tmp/a,b.c\", Line=3"), 2,
       QStringLiteral("/tmp/a,b.c"), 3},
      {"a line that is no number", QStringLiteral("OpenDocument=\"a.c\", Line=x"), 1, {}, 0},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    // A fresh record for each case, so no value of the case before can make a check pass.
    CSrcFile Read;
    EXPECT_EQ(c.Applied, CSrcFile::ConfigureUser(&Read, c.Line));
    EXPECT_EQ(c.Path, Read.FilePath);
    EXPECT_EQ(c.SliderPos, Read.SliderPos);
  }
  EXPECT_EQ(QStringList({"OpenDocument", "FilePath", "Line"}), CSrcFile::GetUserSettingNames());
  // Setting names are case-sensitive: "Line" is known, "line" is not.
  EXPECT_EQ(CSrcFile::USER_UNKNOWN, CSrcFile::GetUserSetting(QStringLiteral("line")));
  EXPECT_FALSE(CSrcFile::SetUserSetting(nullptr, QStringLiteral("Line"), QStringLiteral("1")));
}

// Copy assignment takes every member of the record: the source window's and the Source Files
// window's copies of records rely on it.
TEST(SrcFile, CopyAssignmentTakesEveryMember) {
  // The members get values that differ from each other where their types allow, so one left out or
  // mixed up in the copy shows. A member added to the record has to be added here by hand too.
  CSrcFile From;
  From.FileNo = 7;
  From.NumLines = 300;
  From.StartAddr = 0x100;
  From.EndAddr = 0x180;
  From.CodeBytes = 0x80;
  From.NumInsts = 40;
  From.CodeSize = 0x7C;
  From.SliderPos = 25;
  From.TabIdx = 2;
  From.CursorPos = QPoint(4, 9);
  const QString Texts[] = {"c source",      "c",           "int x;\n", "main.c", "alias.c",
                           "/src/./main.c", "/src/main.c", "main",     "file"};
  // The order of these pointers must match Texts above and apCopied below, as all three are walked
  // with the same index.
  QString* apText[] = {&From.TypeName,      &From.Extension,      &From.Text,
                       &From.FileName,      &From.OrigFileName,   &From.FilePath,
                       &From.CleanFilePath, &From.SelectedSymbol, &From.SelectedScope};
  for (int i = 0; i < 9; i++)
    *apText[i] = Texts[i];
  From.Exists = From.Modified = From.External = true;
  // The target starts with a path of its own, so the assignment has to replace existing texts and
  // not just fill empty ones.
  CSrcFile To(QStringLiteral("/elsewhere/other.c"));
  To = From;
  EXPECT_EQ(std::make_tuple(To.FileNo, To.NumLines, To.StartAddr, To.EndAddr, To.CodeBytes,
                            To.NumInsts, To.CodeSize, To.SliderPos, To.TabIdx),
            std::make_tuple(7u, 300, 0x100ull, 0x180ull, 0x80ull, 40ull, 0x7Cu, 25, 2));
  EXPECT_EQ(To.CursorPos, QPoint(4, 9));
  const QString* apCopied[] = {&To.TypeName,      &To.Extension,      &To.Text,
                               &To.FileName,      &To.OrigFileName,   &To.FilePath,
                               &To.CleanFilePath, &To.SelectedSymbol, &To.SelectedScope};
  for (int i = 0; i < 9; i++)
    EXPECT_EQ(*apCopied[i], Texts[i]) << i;
  EXPECT_TRUE(To.Exists && To.Modified && To.External);
  EXPECT_EQ(CSrcFile::GetUserConfigStr(To), CSrcFile::GetUserConfigStr(From));
}

// The tool tip's rows: type, status, lines while the document has a tab, size and instructions
// with code.
TEST(SrcFile, ToolTipRows) {
  SRCTEST_App();
  QTemporaryDir Dir;
  const QString Path = Dir.filePath(QStringLiteral("util.c"));
  {
    // The block closes the file, which writes its buffer out before the record and the window read
    // it.
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a\nb\nc\n");
  }
  CSrcFile File(Path);
  CToolTip* pTip = CToolTip::GetInstance();
  // Joins title, keys and values into one string, so a single comparison covers which rows there
  // are and their order. File is captured by reference: the changes made to it below show in the
  // next call.
  const auto Rows = [&] {
    CSrcFile::ShowToolTip(File);
    return pTip->GetTitle() + QLatin1Char('|') + pTip->GetKeys().join(';') + QLatin1Char('|') +
           pTip->GetValues().join(';');
  };
  // Without code the status is "included" and the size and instruction rows are left out, as is
  // the line count without a tab.
  EXPECT_EQ(QStringLiteral("util.c|Type;Status|%1;included").arg(File.TypeName), Rows());
  // Missing, yet with code from the symbol database: still sized.
  File.Exists = false;
  // CodeBytes of 0x1000 gives the size row "0x1000 (4096)".
  File.StartAddr = 0x100, File.EndAddr = 0x1100, File.CodeBytes = 0x1000, File.NumInsts = 1234;
  EXPECT_EQ(QStringLiteral("util.c|Type;Status;Size;Instructions|%1;missing;0x1000 (4096);%2")
                .arg(File.TypeName, StrConv::U64ToStr(1234, true)),
            Rows());
  // Open in the source window: its line count shows.
  std::unique_ptr<CSourceWindow> pWindow(CSourceWindow::GetInstance());
  pWindow->Open(Path);
  File.Exists = true;
  // With the file there and code in it the status becomes "compiled". The three written lines end
  // in a newline, so the document counts 4.
  EXPECT_EQ(QStringLiteral("util.c|Type;Status;Lines;Size;Instructions|%1;compiled;4;0x1000 "
                           "(4096);%2")
                .arg(File.TypeName, StrConv::U64ToStr(1234, true)),
            Rows());
}
