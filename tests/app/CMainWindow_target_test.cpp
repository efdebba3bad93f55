// The target access commands and Show.Memory on the real main window (offscreen) with the
// simulated board halted in RAM: their results, result data and texts as tables, the bytes
// they write read back from the probe, and the files they write.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QDir>
#include <QScrollBar>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/CMainWindow.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "core/yfile_priv.h"
#include "core/log.h"
#include "core/msg.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/probeif.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CMemoryWindow.h"
#include "gui/windows/memory/memhost.h"
#include "gui/framework/CTableModel.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/callgraph/CCallGraphDataModel.h"
#include "gui/windows/callgraph/CCallGraphWindow.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "core/memcache.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/yapi.h"
#include "symbols/symdb.h"
#include "values/CExpression.h"
#include "device/corehost.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/session_test_util.h"
#include "tests/device/code_image_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_screenshot.h"
#include "tests/values/values_oracle.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <functional>
#include <memory>
#include <mutex>

// White-box access to the main window's break-at symbol.
namespace {
struct CThisFile;
} // namespace
template <> class CMainWindowTest<CThisFile> {
public:
  static void UpdateBreakAtThisPC(const QString& Symbol) {
    CMainWindow::GetInstance()->_UpdateBreakAtThisPC(Symbol);
  }
};

inline void PrintTo(const QString& Text, std::ostream* pOut) {
  *pOut << '"' << Text.toStdString() << '"';
}

namespace {

const char _sDevice[] = "SIM-M3-256K";
const U32 _RamCode = 0x20001000;
const U32 _RamEnd = 0x20010000; // SIM-M3-256K: 64 KiB of RAM from 0x20000000
const U32 _Data = 0x20002000;   // a scratch area the tests write

CMainWindow* _Main() {
  return TEST_MainWindow("app_mainwindow_target_test");
}

CDevice* _Device() {
  return CDevice::GetInstance();
}

int _Id(const char* sCommand) {
  return ACTION_FindByCommandName(sCommand);
}

// The result text, as std::string so that a failure prints it.
std::string _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(_Main(), sCommand, Args).toStdString();
}

I64 _Value(const char* sCommand) {
  return ACTION_GetResultValue(_Id(sCommand));
}

QByteArray _ResultData(const char* sCommand) {
  return ACTION_GetResultData(_Id(sCommand));
}

// The bytes the probe reads at Addr now.
QByteArray _ProbeBytes(U32 Addr, U32 n) {
  QByteArray b(n, '\0');
  if (YELKINARM_ReadMemEx(Addr, n, b.data(), 0) < 0) return QByteArray();
  return b;
}

// Waits until the probe holds the bytes at Addr (the writes are queued jobs).
bool _WaitBytes(U32 Addr, const QByteArray& Want) {
  return QTest::qWaitFor([&] { return _ProbeBytes(Addr, (U32)Want.size()) == Want; }, 20000);
}

class TargetCommands : public testing::Test {
protected:
  // The probe setting the board starts with; none by default.
  virtual const char* ProbeCmd() const { return nullptr; }
  void SetUp() override {
    _Main();
    MSG_InitCatalogue();
    ASSERT_TRUE(TEST_PrepareSimBoard(_Main(), _sDevice, ProbeCmd()));
    ASSERT_TRUE(TEST_StartHaltedSession(_Main(), _RamCode));
    // Known bytes in the scratch area: 0, 1, 2, ...
    for (U32 i = 0; i < 0x400; i++)
      ASSERT_EQ(YELKINARM_WriteU8(_Data + i, (U8)i), 0);
    CDeviceDataManager::GetInstance()->OnDeviceWriteAccess(false);
  }
  void TearDown() override {
    if (_Device()->IsConnected()) {
      EXPECT_TRUE(
          QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000));
      EXPECT_TRUE(QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000));
    }
  }
};

QString _Hex(U64 v) {
  return QStringLiteral("0x") + QString::number(v, 16);
}

} // namespace

// Reads: their result value, the result data and the text.
TEST_F(TargetCommands, ReadsGiveTheValidPrefixOrTheirFailureText) {
  const struct {
    const char* sCommand;
    QStringList Args;
    const char* sText; // result text
    I64 Value;         // result value
    QByteArray Data;   // result data (checked when the text is empty)
  } aCases[] = {
      {"Target.ReadMemory", {_Hex(_Data), "0"}, "", 0, QByteArray()},
      {"Target.ReadMemory", {_Hex(_Data), "0x80000000"}, "Invalid parameter: 0x80000000", -1, {}},
      {"Target.ReadMemory", {_Hex(_Data), "4"}, "", 4, QByteArray("\x00\x01\x02\x03", 4)},
      {"Target.ReadMemory", {_Hex(_RamEnd - 16), "32"}, "", 16, {}},
      {"Target.ReadMemory", {_Hex(_RamEnd), "4"}, "Could not read target memory", -1, {}},
      {"Target.ReadMemory", {"0xFFFFFFF0", "0x20"}, "Invalid parameter: 0xFFFFFFF0", -1, {}},
      {"Target.ReadMemory", {"zz", "4"}, "Invalid parameter: zz", -1, {}},
      {"Target.ReadU8", {_Hex(_Data + 5)}, "", 1, QByteArray("\x05", 1)},
      {"Target.ReadU16", {_Hex(_Data + 6)}, "", 2, QByteArray("\x06\x07", 2)},
      {"Target.ReadU32", {_Hex(_Data + 8)}, "", 4, QByteArray("\x08\x09\x0a\x0b", 4)},
      {"Target.ReadU64", {_Hex(_Data)}, "", 8, QByteArray("\x00\x01\x02\x03\x04\x05\x06\x07", 8)},
      {"Target.ReadU32", {_Hex(_RamEnd)}, "Could not read target memory", -1, {}},
      {"Target.ReadU32", {"nohex"}, "Invalid parameter", -1, {}},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(std::string(c.sCommand) + " " + c.Args.join(",").toStdString());
    EXPECT_EQ(_Run(c.sCommand, c.Args), c.sText);
    EXPECT_EQ(_Value(c.sCommand), c.Value);
    if (c.sText[0] == '\0' && !c.Data.isEmpty()) {
      EXPECT_EQ(_ResultData(c.sCommand), c.Data);
    }
  }
  // The valid prefix at the end of RAM holds the RAM's last 16 bytes.
  EXPECT_EQ(_Run("Target.ReadMemory", {_Hex(_RamEnd - 16), "32"}), "");
  EXPECT_EQ(_ResultData("Target.ReadMemory"), _ProbeBytes(_RamEnd - 16, 16));
}

// Writes and fills: the bytes the target then holds.
TEST_F(TargetCommands, WritesAndFillsPutTheirPatternIntoTarget) {
  const struct {
    const char* sCommand;
    QStringList Args;
    const char* sText;
    U32 Addr;        // where the bytes are checked
    QByteArray Want; // the bytes there afterwards (none for a refusal)
  } aCases[] = {
      {"Target.WriteU8", {_Hex(_Data), "0xA5"}, "", _Data, QByteArray("\xA5", 1)},
      {"Target.WriteU16", {_Hex(_Data + 2), "0xBEEF"}, "", _Data + 2, QByteArray("\xEF\xBE", 2)},
      {"Target.WriteU32", {_Hex(_Data + 4), "0x11223344"}, "", _Data + 4, "\x44\x33\x22\x11"},
      {"Target.WriteU64",
       {_Hex(_Data + 8), "0x0102030405060708"},
       "",
       _Data + 8,
       "\x08\x07\x06\x05\x04\x03\x02\x01"},
      {"Target.WriteU32", {"xyz", "1"}, "Invalid parameter: xyz", 0, {}},
      {"Target.WriteU32", {_Hex(_Data), "one"}, "Invalid parameter: one", 0, {}},
      {"Target.FillMemoryEx",
       {_Hex(_Data + 0x20), "8", "3", "0x112233"},
       "",
       _Data + 0x20,
       "\x33\x22\x11\x33\x22\x11\x33\x22"},
      {"Target.FillMemoryEx",
       {_Hex(_Data + 0x30), "4", "8", "0x1122334455667788"},
       "",
       _Data + 0x30,
       QByteArray("\x88\x77\x66\x55\x34", 5)},
      {"Target.FillMemoryEx", {_Hex(_Data), "4", "5", "1"}, "Invalid parameter: 5", 0, {}},
      {"Target.FillMemoryEx",
       {_Hex(_Data + 0x40), "6", "2", "0xABCD"},
       "",
       _Data + 0x40,
       "\xCD\xAB\xCD\xAB\xCD\xAB"},
      {"Target.FillMemory",
       {_Hex(_Data + 0x50), "3", "0x1FF"},
       "",
       _Data + 0x50,
       QByteArray("\xFF\xFF\xFF\x53", 4)},
      {"Target.FillMemory", {"0xFFFFFFFF", "2", "0"}, "Invalid parameter: 0xFFFFFFFF", 0, {}},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(std::string(c.sCommand) + " " + c.Args.join(",").toStdString());
    EXPECT_EQ(_Run(c.sCommand, c.Args), c.sText);
    if (c.Want.isEmpty()) continue;
    EXPECT_TRUE(_WaitBytes(c.Addr, c.Want))
        << _ProbeBytes(c.Addr, (U32)c.Want.size()).toHex().toStdString();
  }
  EXPECT_EQ(_Value("Target.FillMemoryEx"), 0);
}

// Registers: the value written is the value read; the refusals as texts. The register window
// holds the core's registers and the board's peripherals.
TEST_F(TargetCommands, RegisterCommandsAndTheirTexts) {
  ASSERT_EQ(_Run("Project.SetDevice", {_sDevice}), "");
  ASSERT_EQ(_Run("Project.AddSvdFile", {TEST_SOURCE_DIR "/platform/cores/arm/cpu_armv7m.xml"}), "");
  ASSERT_EQ(_Run("Project.AddSvdFile", {TEST_SOURCE_DIR "/platform/probe/svd/SIM-M3-256K.svd"}),
            "");
  // The registers' probe indices arrive from the device thread after the files are added.
  ASSERT_TRUE(QTest::qWaitFor([] { return _Run("Target.GetReg", {"r4"}).empty(); }, 20000));
  EXPECT_EQ(_Run("Target.SetReg", {"R4", "0x12345678"}), "");
  EXPECT_EQ(_Value("Target.SetReg"), 0);
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return _Run("Target.GetReg", {"r4"}).empty() && _Value("Target.GetReg") == 0x12345678; },
      20000))
      << _Value("Target.GetReg");
  const struct {
    const char* sCommand;
    QStringList Args;
    const char* sText;
    I64 Value;
  } aCases[] = {
      {"Target.SetReg", {"R4", "four"}, "Not a number: four", -1},
      {"Target.SetReg", {"NoSuchReg", "1"}, "Invalid parameter: NoSuchReg", -1},
      {"Target.GetReg", {"NoSuchReg"}, "Invalid parameter", -1},
      {"Target.GetReg", {""}, "Invalid parameter", -1},
      {"Register.Addr", {"R0"}, "", -1},
      {"Register.Addr", {"NoSuchReg"}, "", -1},
      {"Register.Addr", {"SysTick"}, "", 0xE000E010},
      {"Register.Addr", {"RVR"}, "", 0xE000E014},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(std::string(c.sCommand) + " " + c.Args.join(",").toStdString());
    EXPECT_EQ(_Run(c.sCommand, c.Args), c.sText);
    EXPECT_EQ(_Value(c.sCommand), c.Value);
  }
  // A running target.
  ASSERT_EQ(_Run("Debug.Continue"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return !_Device()->IsHalted(); }, 20000));
  EXPECT_EQ(_Run("Target.SetReg", {"R4", "1"}), "Program is running");
  EXPECT_EQ(_Run("Target.GetReg", {"R4"}), "Program is running");
  // The guard reads the reported halt, which follows the resume's event.
  EXPECT_TRUE(QTest::qWaitFor([] { return !CMainWindow::_CanAccessTargetRegs(); }, 20000));
  ASSERT_EQ(_Run("Debug.Halt"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsHalted(); }, 20000));
}

// Settings commands: the stored value or the text.
TEST_F(TargetCommands, AccessWidthAndPowerCommands) {
  const struct {
    const char* sCommand;
    const char* sArg;
    const char* sText;
    SYSVAR_ID Var;
    I64 Stored; // the variable afterwards
  } aCases[] = {
      {"Target.SetAccessWidth", "AW_HALF_WORD", "", VAR_ACCESS_WIDTH, 2},
      {"Target.SetAccessWidth", "7", "", VAR_ACCESS_WIDTH, 7},
      {"Target.SetAccessWidth", "AW_NONE_SUCH", "Invalid parameter", VAR_ACCESS_WIDTH, 7},
      {"Target.PowerOn", "on", "", VAR_TARGET_POWER_ON, 1},
      {"Target.PowerOn", "off", "", VAR_TARGET_POWER_ON, 0},
      {"Target.PowerOn", "maybe", "Invalid parameter", VAR_TARGET_POWER_ON, 0},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(std::string(c.sCommand) + " " + c.sArg);
    EXPECT_EQ(_Run(c.sCommand, {c.sArg}), c.sText);
    EXPECT_EQ(SYSVAR_GetInt(c.Var), c.Stored);
  }
  SYSVAR_SetInt(VAR_ACCESS_WIDTH, 0);
}

// Target.SetEndianess reads an unsigned decimal number, any one but 0 meaning big endian: the
// simulated probe then refuses the byte order itself.
TEST_F(TargetCommands, SetEndianessTakesAnyNonZeroNumberAsBigEndian) {
  CConsoleWindow* pConsole = CConsoleWindow::GetInstance();
  ASSERT_NE(pConsole, nullptr);
  const struct {
    const char* sArg;
    const char* sText;
    I32 Endian; // the device's setting afterwards
  } aCases[] = {
      {"0", "", 0},
      {"2", "", 1},
      {"0", "", 0},
      {"1", "", 1},
      {"0x1", "Invalid parameter", 1},
      {"-1", "Invalid parameter", 1},
      {"big", "Invalid parameter", 1},
      {"0", "", 0},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sArg);
    const int Refusals = pConsole->GetText().count("big-endian targets are not simulated");
    EXPECT_EQ(_Run("Target.SetEndianess", {c.sArg}), c.sText);
    EXPECT_TRUE(QTest::qWaitFor([&] { return _Device()->GetConfig().Endian == c.Endian; }, 20000));
    if (*c.sText == '\0' && c.Endian == 1) {
      EXPECT_TRUE(QTest::qWaitFor(
          [&] {
            return pConsole->GetText().count("big-endian targets are not simulated") > Refusals;
          },
          20000));
    }
  }
}

// Target.SaveMemory: a raw file of exactly Size bytes, written only after a complete read.
TEST_F(TargetCommands, SaveMemoryWritesWholeFilesOnly) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("sub/dump.bin");
  EXPECT_EQ(_Run("Target.SaveMemory", {Path, _Hex(_Data)}), "");
  EXPECT_FALSE(QFile::exists(Path));
  EXPECT_EQ(_Run("Target.SaveMemory", {Path, _Hex(_Data), "0"}), "Invalid parameter: 0");
  EXPECT_FALSE(QFile::exists(Path));
  EXPECT_EQ(_Run("Target.SaveMemory", {Path, _Hex(_Data), "256"}), "");
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_EQ(File.readAll(), _ProbeBytes(_Data, 256));
  File.close();
  // A short read leaves the file as it was.
  EXPECT_EQ(_Run("Target.SaveMemory", {Path, _Hex(_RamEnd - 16), "32"}),
            "Could not read target memory");
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  EXPECT_EQ(File.readAll(), _ProbeBytes(_Data, 256));
  File.close();
  EXPECT_EQ(QDir(Dir.filePath("sub")).entryList(QDir::Files), QStringList({"dump.bin"}));
  EXPECT_EQ(_Run("Target.SaveMemory", {Path, "0xFFFFFF00", "0x200"}),
            "Invalid parameter: 0xFFFFFF00");
}

// Target.SaveMemory on a full disk keeps the old file byte for byte with nothing beside it and
// says which file failed and why; the next save replaces the file and removes a temporary
// that a killed save left.
TEST_F(TargetCommands, SaveMemoryOnAFullDiskKeepsTheOldFile) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("dump.bin");
  const QByteArray Old("an older dump");
  {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Old);
  }
  const qsizetype Before = CConsoleWindow::GetInstance()->GetText().size();
  YFile::SetReplaceFault(100);
  const std::string Result = _Run("Target.SaveMemory", {Path, _Hex(_Data), "256"});
  YFile::SetReplaceFault(-1);
  EXPECT_EQ(Result, "Error saving memory data to file");
  const auto Read = [&] {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  };
  EXPECT_EQ(Read(), Old);
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"dump.bin"}));
  const QString Said = CConsoleWindow::GetInstance()->GetText().mid(Before);
  EXPECT_TRUE(Said.contains(QDir::toNativeSeparators(Path) + ": No space left on device"))
      << Said.toStdString();
  {
    QFile Stale(Path + ".tmp");
    ASSERT_TRUE(Stale.open(QIODevice::WriteOnly));
    Stale.write("left by a killed save");
  }
  EXPECT_EQ(_Run("Target.SaveMemory", {Path, _Hex(_Data), "256"}), "");
  EXPECT_EQ(Read(), _ProbeBytes(_Data, 256));
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"dump.bin"}));
}

// Target.LoadMemory: a binary file's bytes at the given address.
TEST_F(TargetCommands, LoadMemoryPutsAFileAtTheAddress) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("block.bin");
  const QByteArray Bytes("\x10\x20\x30\x40\x50\x60\x70\x80", 8);
  {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Bytes);
  }
  EXPECT_EQ(_Run("Target.LoadMemory", {Path, _Hex(_Data + 0x100)}), "");
  EXPECT_TRUE(_WaitBytes(_Data + 0x100, Bytes));
  EXPECT_EQ(_Run("Target.LoadMemory", {Dir.filePath("none.bin"), _Hex(_Data)}).substr(0, 14),
            "File not found");
  EXPECT_EQ(_Main()->GetBinLoadAddr(), ~0ULL);
}

namespace {

// A LOAD segment of an ELF file: its bytes as the file holds them (offset and size from
// arm-none-eabi-readelf -lW).
QByteArray _SegmentBytes(const QString& Elf, int Index) {
  QProcess Readelf;
  Readelf.start(QStringLiteral("arm-none-eabi-readelf"), {QStringLiteral("-lW"), Elf});
  if (!Readelf.waitForFinished(30000)) return {};
  int k = 0;
  for (const QString& Line : QString::fromLatin1(Readelf.readAllStandardOutput()).split('\n')) {
    const QStringList f = Line.split(' ', Qt::SkipEmptyParts);
    if (f.value(0) != QLatin1String("LOAD") || k++ != Index) continue;
    QFile File(Elf);
    if (!File.open(QIODevice::ReadOnly) || !File.seek(f.value(1).toLongLong(nullptr, 16)))
      return {};
    return File.read(f.value(4).toLongLong(nullptr, 16));
  }
  return {};
}

// Runs arm-none-eabi-objcopy -O Format -j Section Elf Out; whether it wrote Out.
bool _Objcopy(const QString& Elf, const char* sFormat, const char* sSection, const QString& Out) {
  QProcess Objcopy;
  Objcopy.start(QStringLiteral("arm-none-eabi-objcopy"), {"-O", sFormat, "-j", sSection, Elf, Out});
  return Objcopy.waitForFinished(30000) && Objcopy.exitCode() == 0 && QFile::exists(Out);
}

} // namespace

// Target.LoadMemory of the firmware's load segments converted by objcopy to Intel HEX and to
// a raw binary: the bytes read back at the given address are the segment's bytes in the ELF.
TEST_F(TargetCommands, LoadMemoryOfObjcopyFilesReadsBackTheElfSegment) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString Elf = ORACLE_Firmware("basic_m3_O0.elf");
  QTemporaryDir Dir;
  const struct {
    const char* sFormat;
    const char* sSection;
    int Segment; // the LOAD segment that holds the section alone
    const char* sFile;
    U32 Addr;
  } aCases[] = {
      {"ihex", ".data", 1, "data.hex", _Data + 0x400},
      {"ihex", ".text", 0, "text.hex", _Data + 0x800},
      {"binary", ".data", 1, "data.bin", _Data + 0x1000},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sFile);
    const QByteArray Want = _SegmentBytes(Elf, c.Segment);
    ASSERT_FALSE(Want.isEmpty());
    const QString Path = Dir.filePath(c.sFile);
    ASSERT_TRUE(_Objcopy(Elf, c.sFormat, c.sSection, Path));
    EXPECT_EQ(_Run("Target.LoadMemory", {Path, _Hex(c.Addr)}), "");
    EXPECT_TRUE(_WaitBytes(c.Addr, Want))
        << _ProbeBytes(c.Addr, (U32)Want.size()).toHex().toStdString();
    EXPECT_EQ(_Run("Target.ReadMemory", {_Hex(c.Addr), QString::number(Want.size())}), "");
    EXPECT_EQ(_ResultData("Target.ReadMemory").toHex().toStdString(), Want.toHex().toStdString());
  }
}

// Target.EraseChip: flash that a load programmed reads back erased through Target.ReadU32.
TEST_F(TargetCommands, EraseChipLeavesFlashErased) {
  const U32 Flash = 0x1000; // SIM-M3-256K: flash from 0
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("word.bin");
  {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("\x78\x56\x34\x12", 4);
  }
  ASSERT_EQ(_Run("Target.LoadMemory", {Path, _Hex(Flash)}), "");
  ASSERT_TRUE(_WaitBytes(Flash, QByteArray("\x78\x56\x34\x12", 4)));
  EXPECT_EQ(_Run("Target.ReadU32", {_Hex(Flash)}), "");
  EXPECT_EQ(_ResultData("Target.ReadU32"), QByteArray("\x78\x56\x34\x12", 4));
  EXPECT_EQ(_Run("Target.EraseChip"), "");
  EXPECT_TRUE(_WaitBytes(Flash, QByteArray(4, '\xFF')));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return _Run("Target.ReadU32", {_Hex(Flash)}).empty() &&
               _ResultData("Target.ReadU32") == QByteArray(4, '\xFF');
      },
      20000))
      << _ResultData("Target.ReadU32").toHex().toStdString();
  EXPECT_EQ(_Value("Target.ReadU32"), 4);
}

// A board whose probe has no background memory access.
class TargetCommandsNoBma : public TargetCommands {
protected:
  const char* ProbeCmd() const override { return "SimBMA=0"; }
};

// The guards on a running target whose probe has no background memory access: what each
// path answers and what the console is told.
TEST_F(TargetCommandsNoBma, RunningTargetWithoutBackgroundAccessIsGuarded) {
  ASSERT_FALSE(_Device()->IsBMAAvailable());
  ASSERT_EQ(_Run("Debug.Continue"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return !_Device()->IsHalted(); }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([] { return !_Device()->IsHaltReported(); }, 20000));
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("app.log");
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  const QString Addr = _Hex(_Data);
  const char sMemWarning[] = "Invalid command usage: cannot access target memory: target not "
                             "halted and background memory access not supported";
  const char sRegWarning[] =
      "Invalid command usage: cannot access target register(s): target not halted";
  const struct {
    const char* sWhat;
    std::function<I64()> Run; // runs the path, checks its text; its result value
    I64 Value;
    const char* sWarning; // the console line it logs, if any
  } aCases[] = {
      {"script Target.ReadU32",
       [] {
         U8 a[4] = {0xAA, 0xAA, 0xAA, 0xAA};
         const I64 r = YAPI::TargetRead(_Data, 4, a, false);
         EXPECT_EQ(QByteArray((const char*)a, 4), QByteArray(4, '\xAA')); // left unwritten
         return r;
       },
       -1, sMemWarning},
      {"Target.ReadU32",
       [&] {
         EXPECT_EQ(_Run("Target.ReadU32", {Addr}), "Could not read target memory");
         return _Value("Target.ReadU32");
       },
       -1, sMemWarning},
      {"Target.SetReg",
       [] {
         EXPECT_EQ(_Run("Target.SetReg", {"R4", "1"}), "Program is running");
         return _Value("Target.SetReg");
       },
       -1, nullptr},
      {"Target.GetReg",
       [] {
         EXPECT_EQ(_Run("Target.GetReg", {"R4"}), "Program is running");
         return _Value("Target.GetReg");
       },
       -1, nullptr},
      {"register guard", [] { return (I64)CMainWindow::_CanAccessTargetRegs(); }, 0, sRegWarning},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sWhat);
    const int Before = TEST_AppLogLines(Log).size();
    EXPECT_EQ(c.Run(), c.Value);
    const QStringList New = TEST_AppLogLines(Log).mid(Before);
    if (c.sWarning != nullptr) {
      EXPECT_EQ(New.filter(c.sWarning).size(), 1) << New.join("\n").toStdString();
    }
  }
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
  ASSERT_EQ(_Run("Debug.Halt"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsHalted(); }, 20000));
}

// Show.Memory selects the range in the first memory window and clamps beyond the address size.
TEST_F(TargetCommands, ShowMemorySelectsTheRange) {
  SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, 0); // status addresses without the group separator
  CMemoryWindow* pWindow = qobject_cast<CMemoryWindow*>(_Main()->GetMemoryWindow(0));
  ASSERT_NE(pWindow, nullptr);
  CHexEditor* pEditor = pWindow->GetEditor();
  EXPECT_EQ(_Run("Show.Memory", {_Hex(_Data + 0x10), "16"}), "");
  EXPECT_EQ(pEditor->Cache.Address, _Data + 0x10);
  EXPECT_EQ(pEditor->Selection.Length, 16u);
  EXPECT_EQ(pWindow->GetStatusText(), "Csr @ 0x20002010 Nibble 0, Sel @ 0x20002010 Len 16");
  EXPECT_EQ(_Run("Show.Memory", {"0x100000000"}), "");
  EXPECT_EQ(pEditor->Cache.Address, 0x100000000ull);
  EXPECT_EQ(pEditor->Selection.Length, 0u);
  EXPECT_EQ(_Run("Show.Memory", {"no_such_symbol"}), "Invalid parameter");
}

// Without a connection: writes refused, fills go to the memory image cache, reads come from it.
TEST_F(TargetCommands, DisconnectedCommandsUseTheMemoryImageCache) {
  ASSERT_TRUE(QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000));
  EXPECT_EQ(_Run("Target.WriteU32", {_Hex(_Data), "1"}), "Not connected");
  EXPECT_EQ(_Run("Target.SetReg", {"R0", "1"}), "Not connected");
  EXPECT_EQ(_Run("Target.SaveMemory", {"x.bin", _Hex(_Data), "4"}), "Not connected");
  EXPECT_EQ(_Run("Target.ReadU32", {_Hex(_Data + 0x200)}), "Could not read target memory");
  EXPECT_EQ(_Run("Target.FillMemory", {_Hex(_Data + 0x200), "4", "0x5A"}), "Not connected");
  EXPECT_EQ(_Value("Target.FillMemory"), 0);
  EXPECT_EQ(_Run("Target.ReadU32", {_Hex(_Data + 0x200)}), "");
  EXPECT_EQ(_ResultData("Target.ReadU32"), QByteArray("\x5A\x5A\x5A\x5A", 4));
  EXPECT_TRUE(CMainWindow::_CanAccessTargetMemory());
}

//
// The memory window "Memory 1" of the main window over the halted board.
//

namespace {

CMemoryWindow* _Memory1() {
  return qobject_cast<CMemoryWindow*>(_Main()->GetMemoryWindow(0));
}

// The editor's cached bytes at the top of its view once its read arrived.
bool _WaitViewRead(CHexEditor* pEditor, U64 Top) {
  return QTest::qWaitFor(
      [&] {
        return pEditor->Cache.Address == Top && pEditor->Cache.Size >= 4 &&
               pEditor->Cache.Status.left(4) == QByteArray(4, (char)MEMCACHE_VALID);
      },
      20000);
}

using MemoryWindow = TargetCommands;

// The editor's asynchronous reads, counted on their way to the window's host.
int s_nViewReads = 0;
int (*s_pfViewRead)(CHexEditor*, const HEX_EDITOR_MEM_ACCESS*) = nullptr;
int _CountedViewRead(CHexEditor* pEditor, const HEX_EDITOR_MEM_ACCESS* pReq) {
  s_nViewReads++;
  return s_pfViewRead(pEditor, pReq);
}

// A board whose probe has real background memory access.
class MemoryWindowBma : public TargetCommands {
protected:
  const char* ProbeCmd() const override { return "SimBMA=1"; }
};

// A board whose probe only emulates background memory access.
class MemoryWindowBmaEmulated : public TargetCommands {
protected:
  const char* ProbeCmd() const override { return "SimBMA=2"; }
  void SetUp() override {
    TargetCommands::SetUp();
    // The main window connects its windows to the system-variable edits once shown.
    _Main()->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return _Main()->IsGuiInitComplete(); }, 20000));
  }
  void TearDown() override {
    SYSVAR_SetInt(VAR_ALLOW_BMA_EMULATION, 1);
    TargetCommands::TearDown();
  }
};

} // namespace

// The window's framework operations, its user setting and its read completions.
TEST_F(MemoryWindow, OperationsSettingsAndZones) {
  SYSVAR_SetInt(PREF_HEX_BLOCK_SEPARATOR, 0); // status addresses without the group separator
  CMemoryWindow* pWindow = _Memory1();
  ASSERT_NE(pWindow, nullptr);
  CHexEditor* pEditor = pWindow->GetEditor();
  EXPECT_EQ(pWindow->GetName(), "Memory 1");
  EXPECT_EQ(pEditor->objectName(), "Memory 1");
  EXPECT_EQ(CMemoryWindow::GetCount(), 1);
  EXPECT_TRUE(pWindow->IsMatched("Memory"));
  EXPECT_FALSE(pWindow->IsMatched("memory"));
  // Read replies reach an open window only.
  _Main()->show();
  ASSERT_TRUE(QTest::qWaitFor([] { return _Main()->IsGuiInitComplete(); }, 20000));
  _Main()->ShowDebugWindow(pWindow, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->IsOpen(); }, 20000));
  // Refresh rates: the entry chosen and the rate read back.
  const struct {
    int Hz;
    const char* sEntry;
    int Rate;
  } aRates[] = {{0, "off", 0}, {10, "100 ms", 10}, {3, "off", 0}, {2, "500 ms", 2}, {1, "1 s", 1}};
  for (const auto& r : aRates) {
    SCOPED_TRACE(r.Hz);
    pWindow->SetRefreshRate(r.Hz);
    EXPECT_EQ(pEditor->Form.pRefreshBox->currentText().trimmed(), r.sEntry);
    EXPECT_EQ(pWindow->GetRefreshRate(), r.Rate);
    EXPECT_EQ(pWindow->IsBackgrMemAccRequired(), r.Rate != 0);
  }
  pWindow->SetRefreshRate(0);
  // "EditorAddress": a hex number moves the view, a word does not.
  const struct {
    const char* sValue;
    bool Taken;
    U64 Top; // the view's first address afterwards
  } aAddrs[] = {{"0x20002000", true, 0x20002000},
                {"word", false, 0x20002000},
                {"20002040", true, 0x20002040},
                {"", false, 0x20002040},
                {"0x20002000", true, 0x20002000}};
  for (const auto& a : aAddrs) {
    SCOPED_TRACE(a.sValue);
    EXPECT_EQ(pWindow->SetUserSetting("EditorAddress", a.sValue), a.Taken);
    EXPECT_EQ(pEditor->Cache.Address, a.Top);
  }
  EXPECT_EQ(pWindow->GetUserSetting("EditorAddress"), 11);
  EXPECT_EQ(pWindow->GetUserSettingName(11), "EditorAddress");
  EXPECT_EQ(pWindow->GetUserSettingValueStr(11), "0x20002000");
  EXPECT_TRUE(pWindow->GetUserSettings().contains(11));
  // Status texts.
  EXPECT_EQ(pWindow->GetStatusText(), "Csr @ 0x20002000 Nibble 0");
  pEditor->SelectRange(0x20002010, 16);
  EXPECT_EQ(pWindow->GetStatusText(), "Csr @ 0x20002000 Nibble 0, Sel @ 0x20002010 Len 16");
  EXPECT_TRUE(pWindow->IsEscapeKeyOpActive());
  pWindow->CancelOperation();
  EXPECT_EQ(pEditor->Selection.Length, 0u);
  pEditor->SetAddressWidth(8);
  pWindow->MoveToAddress(0x123456789ull);
  EXPECT_EQ(pWindow->GetStatusText(), "Csr @ 0x0000000123456789 Nibble 0");
  pEditor->SetAddressWidth(4);
  pWindow->MoveToAddress(0x100000005ull);
  EXPECT_EQ(pEditor->Cache.Address, 0x100000000ull);
  // Read completions: another zone is ignored, "Default" is the editor's empty zone.
  pWindow->MoveToAddress(_Data);
  ASSERT_TRUE(_WaitViewRead(pEditor, _Data));
  EXPECT_EQ(pEditor->Cache.Data.left(4), QByteArray("\x00\x01\x02\x03", 4));
  QByteArray Bytes("\xEE\xEE\xEE\xEE", 4), Status(4, (char)MEMCACHE_VALID);
  pWindow->OnDeviceReadMemDone(_Data, 4, "Direct", (U8*)Bytes.data(), (U8*)Status.data());
  EXPECT_EQ(pEditor->Cache.Data.left(4), QByteArray("\x00\x01\x02\x03", 4));
  pWindow->OnDeviceReadMemDone(_Data, 4, "Default", (U8*)Bytes.data(), (U8*)Status.data());
  EXPECT_EQ(pEditor->Cache.Data.left(4), Bytes);
  // The zone names of the simulated probe.
  char acNames[64];
  EXPECT_EQ(MEMHOST_GetMemZoneNames(acNames, sizeof(acNames)), 2);
  EXPECT_STREQ(acNames, "Default,Direct");
  EXPECT_EQ(MEMHOST_GetMemZoneNames(acNames, 5), 2);
  EXPECT_STREQ(acNames, "Defa");
  // Write-back: a write through the window's host reaches the target and the view.
  const U8 aNew[2] = {0x5A, 0xA5};
  HEX_EDITOR_MEM_ACCESS Req = {};
  Req.Addr = _Data + 2;
  Req.NumBytes = 2;
  EXPECT_EQ(MEMHOST_WriteMemory(&Req, aNew), 0);
  EXPECT_TRUE(_WaitBytes(_Data + 2, QByteArray((const char*)aNew, 2)));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return pEditor->Cache.Data.mid(2, 2) == QByteArray((const char*)aNew, 2); }, 20000));
}

// Real background access: the editor refreshes while the target runs and stops on halt.
TEST_F(MemoryWindowBma, PeriodicRefreshRunsOnlyWhileTheTargetRuns) {
  CMemoryWindow* pWindow = _Memory1();
  ASSERT_NE(pWindow, nullptr);
  CHexEditor* pEditor = pWindow->GetEditor();
  EXPECT_FALSE(pWindow->TestFlag(WF_ACTIVATE_ON_HALT));
  // The refresh reads the lines in view: the window is shown.
  _Main()->resize(1000, 700);
  _Main()->show();
  ASSERT_TRUE(QTest::qWaitFor([] { return _Main()->IsGuiInitComplete(); }, 20000));
  _Main()->ShowDebugWindow(pWindow, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->IsVisible(); }, 20000));
  pWindow->SetRefreshRate(10);
  EXPECT_FALSE(pEditor->AutoUpdateTimer.isActive());
  // Simulated time: each refresh tick advances it by the timer's interval; the editor's reads
  // are counted at every tick.
  s_nViewReads = 0;
  s_pfViewRead = pEditor->Callbacks.pfReadMemoryAsync;
  pEditor->Callbacks.pfReadMemoryAsync = &_CountedViewRead;
  I64 SimMs = 0;
  QList<int> aReadsAt; // the reads so far at the end of each tick
  QMetaObject::Connection Tick = QObject::connect(&pEditor->AutoUpdateTimer, &QTimer::timeout, [&] {
    SimMs += pEditor->AutoUpdateTimer.interval();
    aReadsAt << s_nViewReads;
  });
  ASSERT_EQ(_Run("Debug.Continue"), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return SimMs >= 1100; }, 20000));
  EXPECT_EQ(pEditor->AutoUpdateTimer.interval(), 100);
  // One simulated second after the first tick: ten reads of the view.
  EXPECT_EQ(aReadsAt.value(10) - aReadsAt.value(0), 10);
  EXPECT_EQ(pEditor->TargetRunning, 1);
  EXPECT_TRUE(pEditor->windowTitle().endsWith(", 100 ms refresh"))
      << pEditor->windowTitle().toStdString();
  ASSERT_EQ(_Run("Debug.Halt"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsHalted(); }, 20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pEditor->AutoUpdateTimer.isActive(); }, 20000));
  EXPECT_EQ(pEditor->TargetRunning, 0);
  EXPECT_EQ(pWindow->GetRefreshRate(), 10); // the interval is kept for the next run
  QObject::disconnect(Tick);
  pEditor->Callbacks.pfReadMemoryAsync = s_pfViewRead;
  pWindow->SetRefreshRate(0);
}

// Emulated background access switched off: message 227 once, "off", greyed after a resume.
TEST_F(MemoryWindowBmaEmulated, SwitchingEmulationOffStopsTheRefresh) {
  CMemoryWindow* pWindow = _Memory1();
  ASSERT_NE(pWindow, nullptr);
  CHexEditor* pEditor = pWindow->GetEditor();
  _Main()->ShowDebugWindow(pWindow, false);
  SYSVAR_SetInt(VAR_ALLOW_BMA_EMULATION, 1);
  pWindow->OnSysVarChanged(VAR_ALLOW_BMA_EMULATION, 1);
  EXPECT_FALSE(pWindow->TestFlag(WF_ACTIVATE_ON_HALT));
  pWindow->SetRefreshRate(5);
  QTemporaryDir Dir;
  const QString Log = Dir.filePath("app.log");
  ASSERT_TRUE(TEST_WriteAppLogTo(Log));
  EXPECT_EQ(pWindow->GetRefreshRate(), 5);
  EXPECT_EQ(_Run("Edit.SysVar", {"VAR_ALLOW_BMA_EMULATION", "0"}), "");
  EXPECT_EQ(SYSVAR_GetInt(VAR_ALLOW_BMA_EMULATION), 0);
  EXPECT_TRUE(pWindow->TestFlag(WF_ACTIVATE_ON_HALT));
  EXPECT_EQ(pEditor->Form.pRefreshBox->currentText().trimmed(), "off");
  EXPECT_EQ(pWindow->GetRefreshRate(), 0);
  YFile::CloseLogFile(YFile::LOG_FILE_APP);
  const QStringList Lines = TEST_AppLogLines(Log).filter("Memory auto-refresh switched off");
  EXPECT_EQ(Lines.size(), 1) << TEST_AppLogLines(Log).join("\n").toStdString();
  ASSERT_EQ(_Run("Debug.Continue"), "");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pWindow->IsActive(); }, 20000));
  EXPECT_FALSE(pEditor->Form.pScrollBar->isEnabled());
  ASSERT_EQ(_Run("Debug.Halt"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsHalted(); }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return pWindow->IsActive(); }, 20000));
}

//
// Against gdb-multiarch on QEMU: basic_m3_O0.elf halted at main's first instruction on the
// simulated board (which has the lm3s6965evb's memory map) and in QEMU.
//

namespace {

const char _sFirmware[] = "basic_m3_O0.elf";

// The bytes of gdb's x/NNxb output.
QByteArray _XBytes(const QString& Output) {
  QByteArray Bytes;
  for (const QString& Line : Output.split('\n')) {
    const QString Values = Line.section(':', 1);
    static const QRegularExpression Byte(QStringLiteral("0x([0-9a-fA-F]{2})\\b"));
    for (auto m = Byte.globalMatch(Values); m.hasNext();)
      Bytes.append((char)m.next().captured(1).toUInt(nullptr, 16));
  }
  return Bytes;
}

// The last number of a gdb reply ("0x20000008 <g_int>:\t0x12345678", "sp 0x2000fff0 ...").
U64 _LastNumber(const QString& Output) {
  static const QRegularExpression Number(QStringLiteral("0x[0-9a-fA-F]+"));
  U64 v = ~0ULL;
  for (auto m = Number.globalMatch(Output); m.hasNext();)
    v = m.next().captured(0).toULongLong(nullptr, 16);
  return v;
}

// An object of the program with its size as arm-none-eabi-nm -S lists it.
struct NM_ENTRY {
  U64 Addr, Size;
};
NM_ENTRY _Nm(const QString& Elf, const QString& Name) {
  QProcess Nm;
  Nm.start(QStringLiteral("arm-none-eabi-nm"), {QStringLiteral("-S"), Elf});
  if (!Nm.waitForFinished(30000)) return {0, 0};
  for (const QString& Line : QString::fromLatin1(Nm.readAllStandardOutput()).split('\n')) {
    const QStringList f = Line.split(' ', Qt::SkipEmptyParts);
    if (f.size() == 4 && f[3] == Name)
      return {f[0].toULongLong(nullptr, 16), f[1].toULongLong(nullptr, 16)};
    if (f.size() == 3 && f[2] == Name) return {f[0].toULongLong(nullptr, 16), 0};
  }
  return {0, 0};
}

class TargetCommandsGdb : public testing::Test {
protected:
  void SetUp() override {
    _Main();
    ORACLE_SKIP_WITHOUT_TOOLS();
    Elf = ORACLE_Firmware(_sFirmware);
    const std::string sPath = Elf.toStdString();
    ASSERT_TRUE(TEST_PrepareSimBoard(_Main(), _sDevice));
    ASSERT_EQ(_Run("Project.SetDevice", {_sDevice}), "");
    ASSERT_EQ(_Run("Project.AddSvdFile", {TEST_SOURCE_DIR "/platform/cores/arm/cpu_armv7m.xml"}),
              "");
    ASSERT_EQ(ELF_Open(Elf), 0);
    ELF_InstallSrcLocServices();
    ASSERT_NE(TEST_OpenProgram(sPath, true), nullptr);
    ASSERT_TRUE(TEST_StartHaltedSession(_Main(), _RamCode));
    {
      std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
      TEST_Load(TEST_ReadElf(sPath));
    }
    CMainWindowTest<CThisFile>::UpdateBreakAtThisPC("main");
    QSignalSpy AtSymbol(_Main(), &CMainWindow::RunToSymbolDone);
    ASSERT_EQ(_Run("Debug.SetResetMode", {"RM_BREAK_AT_SYMBOL"}), "");
    ASSERT_EQ(_Run("Debug.Reset"), "");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return AtSymbol.count() == 1 && _Device()->IsHalted(); }, 20000));
    Main = _Device()->GetCurrentPC();
  }
  void TearDown() override {
    if (_Device()->IsConnected()) {
      EXPECT_TRUE(
          QTest::qWaitFor([] { return _Run("Debug.Stop") != "Scheduling job failed"; }, 20000));
      EXPECT_TRUE(QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000));
    }
    ELF_Close();
    TEST_CloseProgram();
  }
  QString Elf;
  U64 Main = 0;
};

} // namespace

// Target.ReadMemory of .data and .bss, Target.ReadU8 .. ReadU64, Target.SaveMemory and
// Target.GetReg equal gdb's x, dump and info registers at the same stop.
TEST_F(TargetCommandsGdb, ReadsSaveAndRegistersEqualGdb) {
  const NM_ENTRY Data = _Nm(Elf, "_sdata"), DataEnd = _Nm(Elf, "_edata");
  const NM_ENTRY Bss = _Nm(Elf, "_sbss"), BssEnd = _Nm(Elf, "_ebss");
  ASSERT_GT(DataEnd.Addr, Data.Addr);
  ASSERT_GT(BssEnd.Addr, Bss.Addr);
  const struct {
    U64 Addr, Size;
  } aBlocks[] = {{Data.Addr, DataEnd.Addr - Data.Addr}, {Bss.Addr, BssEnd.Addr - Bss.Addr}};
  const char* const asItems[] = {"g_int", "g_llong", "g_array", "g_word"};
  const struct {
    const char* sCommand;
    const char* sGdb;
  } aWidths[] = {{"Target.ReadU8", "x/1xb"},
                 {"Target.ReadU16", "x/1xh"},
                 {"Target.ReadU32", "x/1xw"},
                 {"Target.ReadU64", "x/1xg"}};
  const char* const asRegs[] = {"R0", "SP", "PC"};
  QTemporaryDir Dir;
  const QString Ours = Dir.filePath("ours.bin"), Gdbs = Dir.filePath("gdb.bin");
  QStringList Commands;
  QList<QByteArray> aOurBlocks;
  for (const auto& b : aBlocks) {
    EXPECT_EQ(_Run("Target.ReadMemory", {_Hex(b.Addr), QString::number(b.Size)}), "");
    aOurBlocks << _ResultData("Target.ReadMemory");
    Commands << QStringLiteral("x/%1xb 0x%2").arg(b.Size).arg(b.Addr, 0, 16);
  }
  QList<U64> aOurItems;
  for (const char* sItem : asItems) {
    const U64 Addr = _Nm(Elf, sItem).Addr;
    ASSERT_NE(Addr, 0u) << sItem;
    for (const auto& w : aWidths) {
      EXPECT_EQ(_Run(w.sCommand, {_Hex(Addr)}), "");
      const QByteArray Item = _ResultData(w.sCommand);
      U64 v = 0;
      for (int i = Item.size() - 1; i >= 0; i--)
        v = v << 8 | (U8)Item[i];
      aOurItems << v;
      Commands << QStringLiteral("%1 0x%2").arg(w.sGdb).arg(Addr, 0, 16);
    }
  }
  QList<U64> aOurRegs;
  for (const char* sReg : asRegs) {
    EXPECT_EQ(_Run("Target.GetReg", {sReg}), "") << sReg;
    aOurRegs << (U64)_Value("Target.GetReg");
    Commands << QStringLiteral("info registers %1").arg(QString(sReg).toLower());
  }
  EXPECT_EQ(_Run("Target.SaveMemory", {Ours, _Hex(Data.Addr), "256"}), "");
  Commands << QStringLiteral("dump binary memory %1 0x%2 0x%3")
                  .arg(Gdbs)
                  .arg(Data.Addr, 0, 16)
                  .arg(Data.Addr + 256, 0, 16);
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(
      ORACLE_RunGdb(Elf, QStringLiteral("*0x%1").arg(Main, 0, 16), Commands, &Replies, &Why))
      << Why.toStdString();
  int k = 0;
  for (const QByteArray& Block : aOurBlocks) {
    SCOPED_TRACE(Replies[k].Command.toStdString());
    EXPECT_EQ(Block.toHex().toStdString(), _XBytes(Replies[k++].Output).toHex().toStdString());
  }
  for (U64 v : aOurItems) {
    SCOPED_TRACE(Replies[k].Command.toStdString());
    EXPECT_EQ(v, _LastNumber(Replies[k++].Output.section(':', 1)));
  }
  for (U64 v : aOurRegs) {
    SCOPED_TRACE(Replies[k].Command.toStdString());
    const QStringList f = Replies[k++].Output.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    EXPECT_EQ(v, f.value(1).toULongLong(nullptr, 16)) << Replies[k - 1].Output.toStdString();
  }
  QFile A(Ours), B(Gdbs);
  ASSERT_TRUE(A.open(QIODevice::ReadOnly));
  ASSERT_TRUE(B.open(QIODevice::ReadOnly));
  EXPECT_EQ(A.size(), 256);
  EXPECT_EQ(A.readAll().toHex().toStdString(), B.readAll().toHex().toStdString());
}

// Target.SetReg of R4 and two source steps over (the first to main's first line, the second
// over a call that writes globals) stop where gdb's "set $r4" and "next" stop, with its R4.
// "Memory 1", shown at g_int by Show.Memory, holds gdb's bytes and marks the bytes the call
// changed; the marks age on the next step. An address box naming a symbol makes the view follow
// it at every stop, selecting its bytes; a plain number never moves the view.
TEST_F(TargetCommandsGdb, SetRegThenStepOverAndTheMemoryWindowFollowGdb) {
  const U64 R4 = 0xCAFE0004;
  const NM_ENTRY Int = _Nm(Elf, "g_int"), Array = _Nm(Elf, "g_array");
  ASSERT_NE(Int.Addr, 0u);
  ASSERT_NE(Array.Size, 0u);
  CMemoryWindow* pWindow = _Memory1();
  ASSERT_NE(pWindow, nullptr);
  CHexEditor* pEditor = pWindow->GetEditor();
  // Halts update only a visible window.
  _Main()->resize(1000, 700);
  _Main()->show();
  ASSERT_TRUE(QTest::qWaitFor([] { return _Main()->IsGuiInitComplete(); }, 20000));
  pEditor->Form.pAddrBox->setEditText(QString());
  EXPECT_EQ(_Run("Show.Memory", {"g_int"}), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return pWindow->IsVisible(); }, 20000));
  EXPECT_EQ(pEditor->Cache.Address, Int.Addr);
  EXPECT_EQ(pEditor->Selection.Length, Int.Size);
  CSourceWindow::GetInstance()->SetActive(true);
  EXPECT_EQ(_Run("Target.SetReg", {"R4", _Hex(R4)}), "");
  auto Step = [] {
    const U64 Pc = _Device()->GetCurrentPC();
    if (_Run("Debug.StepOver") != "") return false;
    return QTest::qWaitFor(
        [&] {
          return _Device()->IsHalted() && !_Device()->IsStepping() &&
                 _Device()->GetCurrentPC() != Pc;
        },
        20000);
  };
  QList<U64> aPcs;
  QByteArray Before;
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(_WaitViewRead(pEditor, Int.Addr))
        << "step " << i << ": view at 0x" << std::hex << pEditor->Cache.Address << std::dec << ", "
        << pEditor->Cache.Size << " bytes, status "
        << pEditor->Cache.Status.left(4).toHex().toStdString();
    Before = pEditor->Cache.Data.left(16);
    ASSERT_TRUE(Step()) << "step " << i;
    aPcs << _Device()->GetCurrentPC();
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return pEditor->Cache.Data.left(16) == _ProbeBytes((U32)Int.Addr, 16); }, 20000));
  const QByteArray After = pEditor->Cache.Data.left(16);
  EXPECT_NE(After, Before); // update_scalars wrote g_int
  EXPECT_EQ(_Run("Target.GetReg", {"R4"}), "");
  const U64 OurR4 = (U64)_Value("Target.GetReg");
  QList<ORACLE_REPLY> Replies;
  QString Why;
  const QStringList Commands = {QStringLiteral("set $r4 = 0x%1").arg(R4, 0, 16),
                                "next",
                                "info registers pc",
                                "next",
                                "info registers pc",
                                "info registers r4",
                                QStringLiteral("x/16xb 0x%1").arg(Int.Addr, 0, 16)};
  ASSERT_TRUE(
      ORACLE_RunGdb(Elf, QStringLiteral("*0x%1").arg(Main, 0, 16), Commands, &Replies, &Why))
      << Why.toStdString();
  auto RegValue = [](const ORACLE_REPLY& r) {
    return r.Output.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)
        .value(1)
        .toULongLong(nullptr, 16);
  };
  EXPECT_EQ(aPcs.value(0), RegValue(Replies[2])) << Replies[2].Output.toStdString();
  EXPECT_EQ(aPcs.value(1), RegValue(Replies[4])) << Replies[4].Output.toStdString();
  EXPECT_EQ(OurR4, RegValue(Replies[5])) << Replies[5].Output.toStdString();
  EXPECT_EQ(After.toHex().toStdString(), _XBytes(Replies[6].Output).toHex().toStdString());
  // Steps over lines without calls until one writes g_op: its changed bytes carry a mark,
  // which the next step ages. (A step over a call resumes the target, which drops the view.)
  const NM_ENTRY Op = _Nm(Elf, "g_op");
  ASSERT_NE(Op.Addr, 0u);
  EXPECT_EQ(_Run("Show.Memory", {"g_op"}), "");
  ASSERT_TRUE(_WaitViewRead(pEditor, Op.Addr));
  QByteArray OpBefore = pEditor->Cache.Data.left(4);
  for (int i = 0; i < 12 && pEditor->Cache.Data.left(4) == OpBefore; i++) {
    OpBefore = pEditor->Cache.Data.left(4);
    ASSERT_TRUE(Step()) << "step " << i;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return pEditor->Cache.Data.left(4) == _ProbeBytes((U32)Op.Addr, 4); }, 20000));
  }
  const QByteArray OpAfter = pEditor->Cache.Data.left(4);
  ASSERT_NE(OpAfter, OpBefore);
  QList<int> aMarked;
  for (int i = 0; i < 4; i++) {
    if (OpAfter[i] == OpBefore[i]) continue;
    aMarked << i;
    EXPECT_GE(pEditor->ChangeMarks.value(Op.Addr + i), 1) << i;
  }
  // The picture of the view: the first changed byte's cell holds text in a change-mark red
  // (antialiased, so the shade is not exact).
  pEditor->ClearSelection();
  pEditor->RepaintAll();
  const QImage Shot = pEditor->Form.pTextEditor->viewport()->grab().toImage();
  EXPECT_FALSE(TEST_SaveScreenshot(Shot, "MemoryWindowChangeMark").isEmpty());
  const U64 Marked = Op.Addr + aMarked.value(0);
  const QRect Cell(pEditor->Margin + pEditor->GetHexColumn(Marked, 0) * pEditor->CharWidth,
                   pEditor->GetLineOfAddress(Marked) * pEditor->LineHeight, 2 * pEditor->CharWidth,
                   pEditor->LineHeight);
  int nMarkPixels = 0;
  for (int y = Cell.top(); y <= Cell.bottom(); y++) {
    for (int x = Cell.left(); x <= Cell.right(); x++) {
      const QRgb c =
          Shot.pixel(x * Shot.width() / pEditor->Form.pTextEditor->viewport()->width(),
                     y * Shot.height() / pEditor->Form.pTextEditor->viewport()->height());
      nMarkPixels += qRed(c) >= 0x70 && qGreen(c) < 0x50 && qBlue(c) < 0x50; // a red of the marks
    }
  }
  EXPECT_GT(nMarkPixels, 0);
  const U8 Age = pEditor->ChangeMarks.value(Op.Addr + aMarked.value(0));
  ASSERT_TRUE(Step());
  for (int i : aMarked) {
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return pEditor->ChangeMarks.value(Op.Addr + i) > Age; }, 20000))
        << i;
  }
  // A symbol in the address box is followed at the next stop, its bytes selected.
  pEditor->Form.pAddrBox->setEditText("g_array");
  pWindow->MoveToAddress(0x20000100);
  ASSERT_TRUE(Step());
  EXPECT_TRUE(QTest::qWaitFor([&] { return pEditor->Cache.Address == Array.Addr; }, 20000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return pEditor->Selection.Length == Array.Size; }, 20000));
  // A plain number never moves the view.
  pEditor->Form.pAddrBox->setEditText("20000000");
  pWindow->MoveToAddress(0x20000100);
  QSignalSpy Changed(pWindow, &CWindow::ContentChanged);
  ASSERT_TRUE(Step());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Changed.count() > 0; }, 20000));
  EXPECT_EQ(pEditor->Cache.Address, 0x20000100u);
}

//
// The Show commands against the tools: where a symbol's data, line, definition and declaration
// are, and what a pointer points to.
//

namespace {

// The first line of a tool's output that matches, its first capture; empty when none.
QString _Capture(const QString& Output, const char* sPattern) {
  const QRegularExpressionMatch m = QRegularExpression(QString::fromLatin1(sPattern)).match(Output);
  return m.hasMatch() ? m.captured(1) : QString();
}

// The DW_AT_decl_line of a name as llvm-dwarfdump gives it; 0 when none.
U32 _DeclLine(const QString& Elf, const QString& Name) {
  QProcess Tool;
  Tool.start(QStringLiteral("llvm-dwarfdump-14"), {QStringLiteral("--name=") + Name, Elf});
  if (!Tool.waitForFinished(30000)) return 0;
  const QString Out = QString::fromLatin1(Tool.readAllStandardOutput());
  return _Capture(Out, "DW_AT_decl_line\\s*\\((\\d+)\\)").toUInt();
}

CSourceWindow* _Source() {
  return CSourceWindow::GetIfCreated();
}

// The source window's cursor line (from 1) and its selected text.
std::string _SourceAt() {
  CSourceWindow* pSource = _Source();
  if (pSource == nullptr) return "no source window";
  return std::to_string(pSource->GetCursorTextPos().y() + 1) + " \"" +
         pSource->GetSelectedText().toStdString() + "\"";
}

// The text of the first register window's current row.
std::string _CurrentRegister() {
  CRegisterWindow* pWindow = qobject_cast<CRegisterWindow*>(_Main()->GetRegisterWindow(0));
  if (pWindow == nullptr) return "no register window";
  return pWindow->MapToModel(pWindow->GetTreeView()->currentIndex())
      .data()
      .toString()
      .toStdString();
}

} // namespace

// Each row runs a Show command through its slot; the window it brought up is read back and
// compared with gdb on QEMU, nm and llvm-dwarfdump over the same ELF.
TEST_F(TargetCommandsGdb, ShowCommandsGoWhereTheToolsSay) {
  // The program's sources are named relative to the folder it was built in; symbol names
  // resolve to their lines through the evaluator.
  const QString OldDir = QDir::currentPath();
  QDir::setCurrent(QFileInfo(Elf).absolutePath());
  const std::unique_ptr<const QString, void (*)(const QString*)> Back(
      &OldDir, [](const QString* p) { QDir::setCurrent(*p); });
  CExpression::InstallSrcLocServices();
  _Main()->resize(1000, 700);
  _Main()->show();
  ASSERT_TRUE(QTest::qWaitFor([] { return _Main()->IsGuiInitComplete(); }, 20000));
  CMemoryWindow* pMemory = _Memory1();
  ASSERT_NE(pMemory, nullptr);
  CHexEditor* pEditor = pMemory->GetEditor();
  const NM_ENTRY Int = _Nm(Elf, "g_int");
  ASSERT_NE(Int.Size, 0u);
  // The line after build_list's call, where the list is built.
  const int BuiltLine = 188;
  const QStringList Commands = {
      "info line main",
      "info line fib",
      "info line basic.c:113",
      "print/x g_head",
      QStringLiteral("tbreak basic.c:%1").arg(BuiltLine),
      "continue",
      "print/x g_head",
      "print sizeof(struct record)",
  };
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(
      ORACLE_RunGdb(Elf, QStringLiteral("*0x%1").arg(Main, 0, 16), Commands, &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Replies.size(), Commands.size());
  const QString MainLine = _Capture(Replies[0].Output, "Line (\\d+)");
  const QString FibLine = _Capture(Replies[1].Output, "Line (\\d+)");
  const QString LineFunc = _Capture(Replies[2].Output, "<([A-Za-z_]\\w*)\\+?\\d*>");
  ASSERT_FALSE(MainLine.isEmpty()) << Replies[0].Output.toStdString();
  ASSERT_FALSE(FibLine.isEmpty()) << Replies[1].Output.toStdString();
  ASSERT_FALSE(LineFunc.isEmpty()) << Replies[2].Output.toStdString();
  EXPECT_EQ(ORACLE_PrintValue(Replies[3].Output), "0x0");
  const U64 Head = ORACLE_PrintValue(Replies[6].Output).toULongLong(nullptr, 16);
  const U32 RecordSize = ORACLE_PrintValue(Replies[7].Output).toUInt();
  ASSERT_NE(Head, 0u) << Replies[6].Output.toStdString();
  ASSERT_NE(RecordSize, 0u) << Replies[7].Output.toStdString();
  const U32 IntDecl = _DeclLine(Elf, "g_int");
  ASSERT_NE(IntDecl, 0u);

  // Before the list is built.
  EXPECT_EQ(_Run("Show.Data", {"g_int"}), "");
  EXPECT_EQ(pEditor->Cache.Address, Int.Addr);
  EXPECT_EQ(pEditor->Selection.Length, Int.Size);
  EXPECT_TRUE(pMemory->IsVisible());
  EXPECT_EQ(_Run("Show.Data", {"R0"}), "");
  EXPECT_EQ(_CurrentRegister(), "R0");
  EXPECT_EQ(_Run("Show.Data", {"no_such_symbol"}),
            "Could not resolve the data location of this symbol");
  // The Edit commands reach a register of the first register window that no watched item
  // names: its own row takes the zone or the format.
  CRegisterWindow* pRegs = qobject_cast<CRegisterWindow*>(_Main()->GetRegisterWindow(0));
  ASSERT_NE(pRegs, nullptr);
  const QModelIndex R1 = pRegs->FindItem("R1", Qt::CaseInsensitive);
  ASSERT_TRUE(R1.isValid());
  const struct {
    const char* sCommand;
    QStringList Args;
    std::string Result;
    int Role;          // the role of R1's row checked; 0: none
    QVariant Expected; // its value
  } aEdit[] = {
      {"Edit.MemZone", {"R1", "AHB-AP"}, "", ROLE_MEMORY_ZONE, "AHB-AP"},
      {"Edit.MemZone", {"no_such_item", "AHB-AP"}, "Invalid parameter", 0, {}},
      {"Edit.DisplayFormat", {"R1", "10"}, "", ROLE_DISPLAY_FORMAT, 10},
      {"Edit.DisplayFormat", {"R1", "DISPLAY_FORMAT_HEX"}, "", ROLE_DISPLAY_FORMAT, 16},
      {"Edit.DisplayFormat", {"R1", "3"}, "Invalid parameter", ROLE_DISPLAY_FORMAT, 16},
      {"Edit.DisplayFormat", {"no_such_item", "10"}, "Unknown symbol", 0, {}},
  };
  for (const auto& c : aEdit) {
    SCOPED_TRACE(c.sCommand + (" " + c.Args.join(",")).toStdString());
    EXPECT_EQ(_Run(c.sCommand, c.Args).substr(0, c.Result.size()), c.Result);
    if (c.Role != 0) {
      EXPECT_EQ(R1.data(c.Role).toString(), c.Expected.toString());
    }
  }
  // Show.InstTrace hands the position to the instruction trace window.
  QSignalSpy Backtrace(_Main(), &CWindow::BacktraceSelected);
  EXPECT_EQ(_Run("Show.InstTrace", {"seven"}), "Not a number");
  EXPECT_EQ(Backtrace.count(), 0);
  EXPECT_EQ(_Run("Show.InstTrace", {"0x7"}), "");
  ASSERT_EQ(Backtrace.count(), 1);
  EXPECT_EQ(Backtrace[0][0].toLongLong(), 7);
  // The register window's own name switches the whole window.
  EXPECT_EQ(_Run("Edit.DisplayFormat", {pRegs->GetName(), "DISPLAY_FORMAT_DEC"}), "");
  const struct {
    const char* sCommand;
    const char* sArg;
    std::string Result; // result text
    std::string At;     // the source window's cursor line and selection afterwards
  } aSource[] = {
      {"Show.Source", "main", "", MainLine.toStdString() + " \"main\""},
      {"Show.Source", "basic.c:12", "", "12 \"\""},
      {"Show.Definition", "fib", "", FibLine.toStdString() + " \"fib\""},
      {"Show.Declaration", "g_int", "", std::to_string(IntDecl) + " \"g_int\""},
      {"Show.ValueSource", "g_int_ptr", "", std::to_string(IntDecl) + " \"g_int\""},
      {"Show.Source", "no_such_symbol", "No source info", ""},
      {"Show.Definition", "no_such_symbol", "No source code definition information", ""},
      {"Show.Declaration", "no_such_symbol", "No source code declaration information", ""},
      {"Show.ValueData", "g_head", "NULL-pointer", ""},
      {"Show.ValueData", "g_int", "Not a pointer symbol", ""},
      {"Show.ValueSource", "", "Not a pointer symbol", ""},
  };
  for (const auto& c : aSource) {
    SCOPED_TRACE(std::string(c.sCommand) + " " + c.sArg);
    EXPECT_EQ(_Run(c.sCommand, {c.sArg}), c.Result);
    if (!c.At.empty()) {
      EXPECT_EQ(_SourceAt(), c.At);
    }
  }
  // The call graph window at the function of a line's address. The first run makes the window;
  // the fixture opened the program past the main window, so its graph is built here.
  EXPECT_EQ(_Run("Show.CallGraph", {"basic.c:113"}), "");
  CCallGraphWindow* pGraph = _Main()->findChild<CCallGraphWindow*>();
  ASSERT_NE(pGraph, nullptr);
  pGraph->Init();
  EXPECT_EQ(_Run("Show.CallGraph", {"basic.c:113"}), "");
  EXPECT_TRUE(pGraph->IsVisible());
  ASSERT_NE(pGraph->GetCurrentItem(), nullptr);
  EXPECT_EQ(ELF_GetSymName(pGraph->GetCurrentItem()->Func), LineFunc);
  EXPECT_EQ(_Run("Show.CallGraph", {"no_such_symbol"}), "Invalid parameter");

  // Once the list is built.
  const U64 Pc = _Device()->GetCurrentPC();
  EXPECT_EQ(_Run("Debug.RunTo", {QStringLiteral("basic.c:%1").arg(BuiltLine)}), "");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return _Device()->IsHalted() && _Device()->GetCurrentPC() != Pc; }, 20000));
  CDeviceDataManager::GetInstance()->OnDeviceWriteAccess(false);
  EXPECT_EQ(_Run("Show.ValueData", {"g_head"}), "");
  EXPECT_EQ(pEditor->Cache.Address, Head);
  EXPECT_EQ(pEditor->Selection.Length, RecordSize);
}
