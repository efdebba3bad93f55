#include "symbols/fileworker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "elf/elfp.h"
#include "elf/elfp_priv.h"
#include "log_capture.h"
#include "record_builder.h"
#include "symbols/progress.h"

namespace {

const qint64 PIECE_SIZE = 1000000; // the loaders' read size

QString DataPath(const char* sName) {
  return QStringLiteral(DATA_DIR "/") + QLatin1String(sName);
}

QString FirmwarePath(const char* sName) {
  return QStringLiteral(FIRMWARE_DIR "/") + QLatin1String(sName);
}

QByteArray ReadFile(const QString& Path) {
  QFile File(Path);
  EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << Path.toStdString();
  return File.readAll();
}

void WriteFile(const QString& Path, const QByteArray& Data) {
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly)) << Path.toStdString();
  ASSERT_EQ(File.write(Data), Data.size());
}

QString RunTool(const QString& Program, const QStringList& Args) {
  QProcess Process;
  Process.start(Program, Args);
  EXPECT_TRUE(Process.waitForFinished(60000)) << Program.toStdString();
  EXPECT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString();
  return QString::fromUtf8(Process.readAllStandardOutput());
}

// The lines of a text file without their line ends, blank lines dropped.
QList<QByteArray> SplitLines(const QByteArray& Text) {
  QList<QByteArray> Lines;
  for (const QByteArray& Line : Text.split('\n')) {
    const QByteArray Trimmed = Line.trimmed();
    if (!Trimmed.isEmpty()) Lines.append(Trimmed);
  }
  return Lines;
}

QByteArray JoinLines(const QList<QByteArray>& Lines, const QByteArray& LineEnd) {
  QByteArray Text;
  for (const QByteArray& Line : Lines)
    Text += Line + LineEnd;
  return Text;
}

// The line with the last digit of its checksum changed.
QByteArray FlipChecksum(QByteArray Line) {
  return QByteArray::fromStdString(BadSum(Line.toStdString()));
}

// Checks that the blocks are the image of the binary at Start: in address order, apart (a
// contiguous stretch is one block), covering every byte the binary holds except zero gaps.
void ExpectImageOfBinary(const QMemBlocks& Blocks, const QByteArray& Binary, U64 Start) {
  ASSERT_FALSE(Blocks.isEmpty());
  EXPECT_EQ(Blocks.first().LoadAddr, Start);
  QByteArray Image(Binary.size(), '\0');
  U64 End = Start;
  for (const CMemBlock& Block : Blocks) {
    EXPECT_TRUE(&Block == &Blocks.first() || Block.LoadAddr > End);
    EXPECT_EQ(Block.Addr, Block.LoadAddr);
    EXPECT_EQ(Block.FileSize, (U64)Block.Data.size());
    EXPECT_EQ(Block.Size, (U64)Block.Data.size());
    ASSERT_LE(Block.LoadAddr - Start + Block.Data.size(), (U64)Binary.size());
    Image.replace((qsizetype)(Block.LoadAddr - Start), Block.Data.size(), Block.Data);
    End = Block.LoadAddr + Block.Data.size();
  }
  EXPECT_EQ(End, Start + Binary.size());
  EXPECT_TRUE(Image == Binary);
}

// A PT_LOAD row of readelf -lW.
struct LOAD_ROW {
  U64 Offset, VAddr, PAddr, FileSize, MemSize;
};

QList<LOAD_ROW> ReadelfLoadRows(const QString& ElfPath) {
  QList<LOAD_ROW> Rows;
  const QString Out = RunTool(QStringLiteral(READELF), {"-lW", ElfPath});
  for (const QString& Line : Out.split('\n')) {
    const QStringList f = Line.simplified().split(' ');
    if (f.size() < 6 || f[0] != QLatin1String("LOAD")) continue;
    LOAD_ROW Row;
    U64* apField[] = {&Row.Offset, &Row.VAddr, &Row.PAddr, &Row.FileSize, &Row.MemSize};
    for (int i = 0; i < 5; i++)
      *apField[i] = f[i + 1].toULongLong(nullptr, 16);
    Rows.append(Row);
  }
  return Rows;
}

// Address ranges of the allocated sections with a size, from readelf -SW.
QList<CAddrRange> ReadelfAllocSections(const QString& ElfPath) {
  QList<CAddrRange> Sections;
  const QString Out = RunTool(QStringLiteral(READELF), {"-SW", ElfPath});
  for (const QString& Line : Out.split('\n')) {
    const qsizetype Bracket = Line.indexOf(']');
    if (!Line.trimmed().startsWith('[') || Bracket < 0) continue;
    // Name Type Address Off Size ES Flg Lk Inf Al
    const QStringList f = Line.mid(Bracket + 1).simplified().split(' ');
    if (f.size() != 10 || !f[6].contains('A')) continue;
    const CAddrRange Range = {f[2].toULongLong(nullptr, 16), f[4].toULongLong(nullptr, 16)};
    if (Range.Size != 0) Sections.append(Range);
  }
  return Sections;
}

// The blocks of an ELF file as its readelf rows give them: every loadable segment that
// occupies memory, from its first allocated section on.
QMemBlocks ExpectedElfBlocks(const QString& ElfPath) {
  const QByteArray Image = ReadFile(ElfPath);
  const QList<CAddrRange> Sections = ReadelfAllocSections(ElfPath);
  QMemBlocks Blocks;
  for (const LOAD_ROW& Row : ReadelfLoadRows(ElfPath)) {
    U64 First = ~0ull;
    for (const CAddrRange& s : Sections) {
      if (s.Start >= Row.VAddr && s.End() <= Row.VAddr + Row.FileSize)
        First = std::min(First, s.Start);
    }
    const U64 Skip = First == ~0ull ? 0 : First - Row.VAddr;
    if (Row.MemSize == Skip) continue;
    CMemBlock Block;
    Block.LoadAddr = Row.PAddr + Skip;
    Block.Addr = Row.VAddr + Skip;
    Block.FileSize = Row.FileSize - Skip;
    Block.Size = Row.MemSize - Skip;
    Block.Data = Image.mid((qsizetype)(Row.Offset + Skip), (qsizetype)Block.FileSize);
    Blocks.append(Block);
  }
  return Blocks;
}

void ExpectSameBlocks(const QMemBlocks& Actual, const QMemBlocks& Expected) {
  ASSERT_EQ(Actual.size(), Expected.size());
  for (qsizetype i = 0; i < Actual.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Actual[i].LoadAddr, Expected[i].LoadAddr);
    EXPECT_EQ(Actual[i].Addr, Expected[i].Addr);
    EXPECT_EQ(Actual[i].FileSize, Expected[i].FileSize);
    EXPECT_EQ(Actual[i].Size, Expected[i].Size);
    EXPECT_TRUE(Actual[i].Data == Expected[i].Data);
    EXPECT_TRUE(Actual[i].ExtraData.isEmpty());
  }
}

// Recorded progress calls.
struct PROGRESS_LOG {
  int NumStarts = 0;
  int Minimum = -1;
  int Maximum = -1;
  QString Text;
  std::vector<int> aValue;
  int NumEnds = 0;
};
PROGRESS_LOG _Progress;

void _OnStart(int Minimum, int Maximum, const QString& Text) {
  _Progress.NumStarts++;
  _Progress.Minimum = Minimum;
  _Progress.Maximum = Maximum;
  _Progress.Text = Text;
}
void _OnSetValue(int Value) {
  _Progress.aValue.push_back(Value);
}
void _OnEnd() {
  _Progress.NumEnds++;
}

class FileWorkerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    MSG_InitCatalogue();
    YFile::CFileWorker::Instance();
  }

  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

  QString TempPath(const char* sName) const { return Dir.filePath(QLatin1String(sName)); }

  // Loads a file that must fail at a record line: no block, the record's errors and the
  // line number in the load's error.
  void ExpectCorruptAt(const QString& Path, I32 Line) {
    Log.Clear();
    EXPECT_TRUE(YFile::LoadDataFile(Path, YFile::LOAD_AT_FILE_ADDR).isEmpty());
    const QStringList Errors = Log.Errors();
    ASSERT_FALSE(Errors.isEmpty());
    EXPECT_EQ(Errors.first(), CatalogueText(MSG_INVALID_RECORD));
    const QByteArray PathUtf8 = Path.toUtf8();
    EXPECT_EQ(Errors.last(), CatalogueText(MSG_CORRUPT_RECORD, PathUtf8.constData(), (int)Line));
  }

  QTemporaryDir Dir;
  CLogCapture Log;
};

// Every record file that objcopy wrote loads as the image that objcopy -O binary wrote of the
// same program, at the same start address; the binary itself loads whole at a chosen base.
TEST_F(FileWorkerTest, RecordFilesEqualObjcopyBinary) {
  struct PROGRAM {
    const char* sName;
    QString ElfPath;
    int NumBlocks; // contiguous stretches of the image (the firmware has an alignment gap)
  };
  const PROGRAM aProgram[] = {
      {"thumb_le_dw4", FirmwarePath("thumb_le_dw4.elf"), 2},
      {"thumb_le_dw5", FirmwarePath("thumb_le_dw5.elf"), 2},
      {"thumb_be_dw4", FirmwarePath("thumb_be_dw4.elf"), 2},
      {"prog", DataPath("prog.elf"), 2},
  };
  for (const PROGRAM& p : aProgram) {
    U64 ElfStart = ~0ull; // objcopy's binary starts at the lowest load address with bytes
    for (const LOAD_ROW& Row : ReadelfLoadRows(p.ElfPath)) {
      if (Row.FileSize != 0) ElfStart = std::min(ElfStart, Row.PAddr);
    }
    const QString Name = QLatin1String(p.sName);
    const QByteArray Binary = ReadFile(DataPath(p.sName) + ".bin");
    const struct {
      const char* sSuffix;
      U64 Start;     // address of the binary's first byte in the file
      int NumBlocks; // made from the ELF file, or from the binary (one block)
    } aVariant[] = {
        {".hex", ElfStart, p.NumBlocks},
        {".srec", ElfStart, p.NumBlocks},
        {"_s3.srec", ElfStart, p.NumBlocks},
        {"_seg.hex", 0x10000, 1},
        {"_s1.srec", 0x100, 1},
        {"_s2.srec", 0x10000, 1},
    };
    for (const auto& v : aVariant) {
      SCOPED_TRACE(std::string(p.sName) + v.sSuffix);
      const QMemBlocks Blocks =
          YFile::LoadDataFile(DataPath(p.sName) + v.sSuffix, YFile::LOAD_AT_FILE_ADDR);
      EXPECT_EQ(Blocks.size(), v.NumBlocks);
      ExpectImageOfBinary(Blocks, Binary, v.Start);
    }
    const QMemBlocks Blocks = YFile::LoadDataFile(DataPath(p.sName) + ".bin", ElfStart);
    ASSERT_EQ(Blocks.size(), 1);
    EXPECT_EQ(Blocks[0].LoadAddr, ElfStart);
    EXPECT_EQ(Blocks[0].Addr, 0u);
    EXPECT_EQ(Blocks[0].FileSize, (U64)Binary.size());
    EXPECT_EQ(Blocks[0].Size, (U64)Binary.size());
    EXPECT_TRUE(Blocks[0].Data == Binary);
  }
  EXPECT_TRUE(Log.IsEmpty());
}

// A rebased record file keeps its layout: every LoadAddr moves by the same distance, Addr stays.
TEST_F(FileWorkerTest, BaseMovesLoadAddresses) {
  const QMemBlocks Original = YFile::LoadDataFile(DataPath("prog.hex"), YFile::LOAD_AT_FILE_ADDR);
  ASSERT_EQ(Original.size(), 2);
  for (U64 Base : {0x0ull, 0x08000000ull, 0x20000000ull}) {
    const QMemBlocks Moved = YFile::LoadDataFile(DataPath("prog.hex"), Base);
    ASSERT_EQ(Moved.size(), 2);
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(Moved[i].LoadAddr, Original[i].LoadAddr - 0x08000000 + Base);
      EXPECT_EQ(Moved[i].Addr, Original[i].Addr);
      EXPECT_TRUE(Moved[i].Data == Original[i].Data);
    }
  }
  // Blocks that would reach past 2^64 are refused.
  EXPECT_TRUE(YFile::LoadDataFile(DataPath("prog.hex"), ~0ull - 0x100).isEmpty());
  ASSERT_EQ(Log.Errors().size(), 1);
  EXPECT_TRUE(Log.Errors()[0].contains(QLatin1String("past the end of the address space")));
}

// One corrupt record anywhere fails the load with its line number (blank lines not counted),
// also as the last line and as a last line without a line end.
TEST_F(FileWorkerTest, CorruptRecordFailsTheLoad) {
  struct CASE {
    const char* sFile;
    int Line;         // index of the corrupt line; negative counts from the end
    bool BlankLines;  // blank lines between all records
    bool NoLastEnd;   // no line end after the last line
    const char* sEnd; // line end
  };
  const CASE aCase[] = {
      {"thumb_le_dw4.hex", 5, false, false, "\r\n"}, {"prog.hex", 0, false, false, "\n"},
      {"prog.hex", -1, false, false, "\r\n"},        {"prog.hex", -1, false, true, "\r\n"},
      {"prog.hex", -1, false, true, "\n"},           {"prog.hex", 7, true, false, "\r\n"},
      {"thumb_be_dw4.srec", 3, false, false, "\n"},  {"prog.srec", -1, true, true, "\r"},
  };
  for (const CASE& c : aCase) {
    QList<QByteArray> Lines = SplitLines(ReadFile(DataPath(c.sFile)));
    const int Line = c.Line >= 0 ? c.Line : (int)Lines.size() + c.Line;
    SCOPED_TRACE(std::string(c.sFile) + " line " + std::to_string(Line));
    Lines[Line] = FlipChecksum(Lines[Line]);
    QByteArray LineEnd(c.sEnd);
    if (c.BlankLines) LineEnd += QByteArray(" \t") + c.sEnd + c.sEnd;
    QByteArray Text = (c.BlankLines ? LineEnd : QByteArray()) + JoinLines(Lines, LineEnd);
    if (c.NoLastEnd) Text.chop(LineEnd.size());
    const QString Path = TempPath(c.sFile);
    WriteFile(Path, Text);
    ExpectCorruptAt(Path, Line);
    EXPECT_FALSE(Log.Warnings().isEmpty());
  }
}

// A last line without a line end is parsed and kept like any other.
TEST_F(FileWorkerTest, LastLineWithoutLineEnd) {
  const QString Path = TempPath("tail.hex");
  WriteFile(Path,
            QByteArray::fromStdString(HexLine(0, 0x10, {1, 2}) + "\n" + HexLine(0, 0x12, {3, 4})));
  const QMemBlocks Blocks = YFile::LoadDataFile(Path, YFile::LOAD_AT_FILE_ADDR);
  ASSERT_EQ(Blocks.size(), 1);
  EXPECT_EQ(Blocks[0].LoadAddr, 0x10u);
  EXPECT_EQ(Blocks[0].Data, QByteArray("\x01\x02\x03\x04", 4));
}

// Records out of address order are merged into contiguous blocks; where records overlap, the
// one later in address order wins.
TEST_F(FileWorkerTest, RecordsMergeIntoContiguousBlocks) {
  const std::string Text =
      HexLine(4, 0, {0x08, 0x00}) + "\n" + // base 0x08000000
      HexLine(0, 0x0010, {0x10, 0x11, 0x12, 0x13}) + "\n" +
      HexLine(0, 0x0000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) + "\n" +
      HexLine(0, 0x000E, {0xEE, 0xEF, 0xF0}) + "\n" + HexLine(0, 0x0100, {0xAA}) + "\n" +
      HexLine(1, 0, {}) + "\n";
  const QString Path = TempPath("merge.hex");
  WriteFile(Path, QByteArray::fromStdString(Text));
  const QMemBlocks Blocks = YFile::LoadDataFile(Path, YFile::LOAD_AT_FILE_ADDR);
  ASSERT_EQ(Blocks.size(), 2);
  EXPECT_EQ(Blocks[0].LoadAddr, 0x08000000u);
  EXPECT_EQ(Blocks[0].Addr, 0x08000000u);
  EXPECT_EQ(Blocks[0].Data, QByteArray("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D"
                                       "\xEE\xEF\x10\x11\x12\x13",
                                       20));
  EXPECT_EQ(Blocks[0].Size, 20u);
  EXPECT_EQ(Blocks[1].LoadAddr, 0x08000100u);
  EXPECT_EQ(Blocks[1].Data, QByteArray("\xAA", 1));
}

// Files of several pieces: a record that spans two pieces is read whole, and a bad record
// counts wherever it lies: as the last complete line of a piece, across a piece end, or as
// the last line of the file.
TEST_F(FileWorkerTest, LargeFilesAcrossPieces) {
  QByteArray Binary(1500000, '\0');
  U32 Seed = 12345;
  for (char& c : Binary) {
    Seed = Seed * 1103515245u + 12345u;
    c = (char)(Seed >> 16);
  }
  const QString BinPath = TempPath("big.bin");
  WriteFile(BinPath, Binary);
  for (const char* sFormat : {"ihex", "srec"}) {
    SCOPED_TRACE(sFormat);
    Log.Clear();
    const QString Path = TempPath(strcmp(sFormat, "ihex") == 0 ? "big.hex" : "big.srec");
    RunTool(QStringLiteral(OBJCOPY),
            {"-I", "binary", "-O", sFormat, "--change-addresses", "0x0800F000", BinPath, Path});
    const QByteArray Text = ReadFile(Path);
    ASSERT_GT(Text.size(), 3 * PIECE_SIZE);
    ExpectImageOfBinary(YFile::LoadDataFile(Path, YFile::LOAD_AT_FILE_ADDR), Binary, 0x0800F000);
    EXPECT_TRUE(Log.IsEmpty());

    // The last line that ends inside the first piece, the line across the piece end, and
    // the file's last line.
    const QList<QByteArray> Lines = SplitLines(Text);
    int LastInPiece = -1;
    for (qsizetype End = Text.indexOf('\r'); End >= 0 && End < PIECE_SIZE;
         End = Text.indexOf('\r', End + 1)) {
      LastInPiece++;
    }
    ASSERT_GT(LastInPiece, 0);
    for (int Line : {LastInPiece, LastInPiece + 1, (int)Lines.size() - 1}) {
      SCOPED_TRACE(Line);
      QList<QByteArray> Bad = Lines;
      Bad[Line] = FlipChecksum(Bad[Line]);
      const QString BadPath = TempPath(strcmp(sFormat, "ihex") == 0 ? "bad.hex" : "bad.srec");
      WriteFile(BadPath, JoinLines(Bad, "\r\n"));
      ExpectCorruptAt(BadPath, Line);
    }
  }
}

// A line longer than a piece is a corrupt record, not a crash or a hang; the lines after it
// are read on.
TEST_F(FileWorkerTest, OverlongLine) {
  const std::string Good = HexLine(0, 0, {1, 2, 3});
  const std::string Long(PIECE_SIZE + 5000, 'A');
  const QString Path = TempPath("long.hex");
  WriteFile(Path, QByteArray::fromStdString(Good + "\r\n" + Long + "\r\n" + Good + "\r\n" +
                                            BadSum(Good) + "\r\n"));
  ExpectCorruptAt(Path, 1);
  EXPECT_EQ(Log.Errors().size(), 3); // the long line, the bad checksum, the load
  WriteFile(Path, QByteArray::fromStdString(":" + Long));
  ExpectCorruptAt(Path, 0);
}

TEST_F(FileWorkerTest, BinaryFiles) {
  const QString Path = TempPath("image.bin");
  WriteFile(Path, QByteArray("\x01\x02\x03", 3));
  QMemBlocks Blocks = YFile::LoadDataFile(Path, YFile::LOAD_AT_FILE_ADDR);
  ASSERT_EQ(Blocks.size(), 1);
  EXPECT_EQ(Blocks[0].LoadAddr, 0u);
  EXPECT_EQ(Blocks[0].Addr, 0u);
  EXPECT_EQ(Blocks[0].Size, 3u);
  Blocks = YFile::LoadDataFile(Path, 0x20000000);
  ASSERT_EQ(Blocks.size(), 1);
  EXPECT_EQ(Blocks[0].LoadAddr, 0x20000000u);
  EXPECT_EQ(Blocks[0].Addr, 0u);
  EXPECT_TRUE(Blocks[0].ExtraData.isEmpty());

  WriteFile(Path, QByteArray());
  Blocks = YFile::LoadDataFile(Path, 0x1000);
  ASSERT_EQ(Blocks.size(), 1);
  EXPECT_TRUE(Blocks[0].Data.isEmpty());
  EXPECT_EQ(Blocks[0].Size, 0u);
  EXPECT_EQ(Blocks[0].LoadAddr, 0x1000u);
}

// The kind comes from the extension in any case, or from the first bytes without one;
// a missing file gives nothing and says nothing; an unknown kind is an error.
TEST_F(FileWorkerTest, FileKinds) {
  const QByteArray Hex = ReadFile(DataPath("prog.hex"));
  const QByteArray SRec = ReadFile(DataPath("prog.srec"));
  const QMemBlocks Expected = YFile::LoadDataFile(DataPath("prog.hex"), YFile::LOAD_AT_FILE_ADDR);
  struct CASE {
    const char* sName;
    const QByteArray& Text;
  };
  const CASE aCase[] = {
      {"FIRMWARE.HEX", Hex}, {"firmware.Mot", SRec}, {"noext_hex", Hex}, {"noext_srec", SRec}};
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    WriteFile(TempPath(c.sName), c.Text);
    const QMemBlocks Blocks = YFile::LoadDataFile(TempPath(c.sName), YFile::LOAD_AT_FILE_ADDR);
    ASSERT_EQ(Blocks.size(), Expected.size());
    EXPECT_TRUE(Blocks[0].Data == Expected[0].Data);
  }
  EXPECT_TRUE(Log.IsEmpty());

  EXPECT_TRUE(YFile::LoadDataFile(TempPath("missing.hex"), YFile::LOAD_AT_FILE_ADDR).isEmpty());
  EXPECT_TRUE(Log.IsEmpty());

  WriteFile(TempPath("notes.txt"), Hex);
  EXPECT_TRUE(YFile::LoadDataFile(TempPath("notes.txt"), YFile::LOAD_AT_FILE_ADDR).isEmpty());
  EXPECT_EQ(Log.Errors(), QStringList{QStringLiteral("Not a supported data file type: ") +
                                      TempPath("notes.txt")});
}

// The loadable segments of an ELF file are its PT_LOAD rows (readelf -lW), less the bytes
// before each segment's first allocated section; segments without file bytes keep their size.
TEST_F(FileWorkerTest, ElfSegmentsEqualReadelf) {
  for (const QString& Path :
       {FirmwarePath("thumb_le_dw4.elf"), FirmwarePath("thumb_le_dw5.elf"),
        FirmwarePath("thumb_be_dw4.elf"), DataPath("prog.elf"), DataPath("host.elf")}) {
    SCOPED_TRACE(Path.toStdString());
    const QMemBlocks Expected = ExpectedElfBlocks(Path);
    ASSERT_GE(Expected.size(), 2);
    ExpectSameBlocks(YFile::LoadDataFile(Path, YFile::LOAD_AT_FILE_ADDR), Expected);
  }
  // The first host segment starts with the ELF header; the block starts at its first section.
  const QMemBlocks Host = YFile::LoadDataFile(DataPath("host.elf"), YFile::LOAD_AT_FILE_ADDR);
  EXPECT_NE(Host[0].Addr % 0x1000, 0u);
  // The ARM program: data that runs in RAM from a flash load address, and zeroed RAM.
  const QMemBlocks Prog = YFile::LoadDataFile(DataPath("prog.elf"), YFile::LOAD_AT_FILE_ADDR);
  EXPECT_NE(Prog[1].Addr, Prog[1].LoadAddr);
  EXPECT_GT(Prog[1].Size, Prog[1].FileSize);
  EXPECT_TRUE(Prog.last().Data.isEmpty());
  EXPECT_EQ(Prog.last().Size, 0x400u);
  EXPECT_TRUE(Log.IsEmpty());

  const QMemBlocks Moved = YFile::LoadDataFile(DataPath("prog.elf"), 0);
  ASSERT_EQ(Moved.size(), Prog.size());
  for (qsizetype i = 0; i < Prog.size(); i++) {
    EXPECT_EQ(Moved[i].LoadAddr, Prog[i].LoadAddr - 0x08000000);
    EXPECT_EQ(Moved[i].Addr, Prog[i].Addr);
  }
}

ELF_FILE* _pProgramFile = nullptr;
ELF_FILE* _GetProgramFile() {
  return _pProgramFile;
}
QString _GetProgramFilePath() {
  return DataPath("prog.elf");
}

// A second file is opened and closed around the load: the parser's open file and current
// file stay as they were, and a file the parser refuses gives nothing. The symbol database's
// program file is read without being opened again.
TEST_F(FileWorkerTest, ElfLoadLeavesParserAsItWas) {
  ELF_FILE* pHost = ELFP_Open(DataPath("host.elf").toUtf8().constData(), false);
  ASSERT_NE(pHost, nullptr);
  const QByteArray Junk = QByteArray("\x7F"
                                     "ELF") +
                          QByteArray(60, '\x01');
  WriteFile(TempPath("junk.elf"), Junk);
  for (const QString& Path : {DataPath("prog.elf"), TempPath("junk.elf")}) {
    SCOPED_TRACE(Path.toStdString());
    const QMemBlocks Blocks = YFile::LoadDataFile(Path, YFile::LOAD_AT_FILE_ADDR);
    EXPECT_EQ(Blocks.isEmpty(), Path.endsWith(QLatin1String("junk.elf")));
    EXPECT_EQ(ELFP_GetCurFile(), pHost);
    EXPECT_TRUE(_ELFP_IsFileOpen(pHost));
    EXPECT_EQ(ELFP_GetSlotFile(0), pHost);
    EXPECT_EQ(ELFP_GetSlotFile(1), nullptr);
  }

  // The program file stands in for its path: the blocks are the open file's.
  _pProgramFile = pHost;
  ELFP_PROGRAM_FILE_FUNC* pfDbFile = ELFP_SetProgramFileFunc(&_GetProgramFile);
  YFile::PROGRAM_FILE_PATH_FUNC* pfDbPath = YFile::SetProgramFilePathFunc(&_GetProgramFilePath);
  ExpectSameBlocks(YFile::LoadDataFile(DataPath("prog.elf"), YFile::LOAD_AT_FILE_ADDR),
                   ExpectedElfBlocks(DataPath("host.elf")));
  ExpectSameBlocks(YFile::LoadDataFile(DataPath("host.elf"), YFile::LOAD_AT_FILE_ADDR),
                   ExpectedElfBlocks(DataPath("host.elf")));
  YFile::SetProgramFilePathFunc(pfDbPath);
  ELFP_SetProgramFileFunc(pfDbFile);
  ELFP_CloseFile(pHost);
}

// Loads report start, rising values up to the file size, and end.
TEST_F(FileWorkerTest, Progress) {
  const PROGRESS_FUNCS Funcs = {&_OnStart, &_OnSetValue, &_OnEnd};
  PROGRESS_SetFuncs(&Funcs);
  for (const char* sFile : {"prog.srec", "prog.bin"}) {
    SCOPED_TRACE(sFile);
    _Progress = PROGRESS_LOG();
    YFile::LoadDataFile(DataPath(sFile), YFile::LOAD_AT_FILE_ADDR);
    const int Size = (int)QFileInfo(DataPath(sFile)).size();
    EXPECT_EQ(_Progress.NumStarts, 1);
    EXPECT_EQ(_Progress.Minimum, 0);
    EXPECT_EQ(_Progress.Maximum, Size);
    EXPECT_EQ(_Progress.Text, QStringLiteral("Reading File..."));
    ASSERT_FALSE(_Progress.aValue.empty());
    EXPECT_TRUE(std::is_sorted(_Progress.aValue.begin(), _Progress.aValue.end()));
    EXPECT_EQ(_Progress.aValue.back(), Size);
    EXPECT_EQ(_Progress.NumEnds, 1);
  }
  PROGRESS_SetFuncs(nullptr);
  _Progress = PROGRESS_LOG();
  YFile::LoadDataFile(DataPath("prog.hex"), YFile::LOAD_AT_FILE_ADDR);
  EXPECT_EQ(_Progress.NumStarts, 0);
}

// The blocks view the segments' bytes without copying them.
TEST_F(FileWorkerTest, BlocksFromArray) {
  U8 aCode[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const CODEIMG_SEGMENT aSeg[] = {
      {0x08000000, 0x08000000, 8, 8, 0, 40, 1, aCode},
      {0x08000008, 0x20000000, 4, 0x400, 4, 40, 1, aCode + 4},
      {0x08000100, 0x08000100, 0, 0x10, 0, 40, 1, aCode},
      {0x08000200, 0x08000200, 8, 8, 2, 40, 1, aCode}, // shorter host copy
      {0x08000300, 0x08000300, 8, 8, 0, 40, 1, nullptr},
  };
  const QMemBlocks Blocks = YFile::BlocksFromArray(5, aSeg);
  ASSERT_EQ(Blocks.size(), 5);
  EXPECT_EQ(Blocks[0].Data.constData(), (const char*)aCode);
  EXPECT_EQ(Blocks[0].Data.size(), 8);
  EXPECT_EQ(Blocks[1].LoadAddr, 0x08000008u);
  EXPECT_EQ(Blocks[1].Addr, 0x20000000u);
  EXPECT_EQ(Blocks[1].FileSize, 4u);
  EXPECT_EQ(Blocks[1].Size, 0x400u);
  EXPECT_EQ(Blocks[1].Data.constData(), (const char*)aCode + 4);
  EXPECT_EQ(Blocks[1].Data.size(), 4);
  EXPECT_TRUE(Blocks[2].Data.isEmpty());
  EXPECT_EQ(Blocks[3].Data.size(), 2);
  EXPECT_TRUE(Blocks[4].Data.isEmpty());
  EXPECT_TRUE(YFile::BlocksFromArray(3, nullptr).isEmpty());
}

} // namespace
