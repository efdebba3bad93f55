// Snapshot target items: the item and data lists, reading items for a save and writing them
// back on a load through the device layer on the simulated board, and the saved target state
// against gdb-multiarch on QEMU.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <mutex>

#include "app/CMainWindow.h"
#include "app/CSnapshotItem.h"
#include "app/snapshothost.h"
#include "core/codeimg.h"
#include "core/memcache.h"
#include "core/snapshot.h"
#include "device/CDevice.h"
#include "device/CDeviceDataManager.h"
#include "device/corehost.h"
#include "device/probeif.h"
#include "gui/widgets/CWarningsDialog.h"
#include "gui/windows/timeline/CDataSamplingWindow.h"
#include "gui/windows/registers/CRegisterWindow.h"
#include "symbols/symdb.h"
#include "tests/app/board_session_util.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/session_test_util.h"
#include "tests/device/code_image_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/values/values_oracle.h"

namespace {

const char _sDevice[] = "SIM-M3-256K";
const U32 _RamCode = 0x20001000;
const U32 _Scratch = 0x20002000; // RAM the tests write
const U32 _ScratchSize = 0x400;

CMainWindow* _Main() {
  return TEST_MainWindow("app_snapshot_item_test");
}

CDevice* _Device() {
  return CDevice::GetInstance();
}

std::string _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(_Main(), sCommand, Args).toStdString();
}

std::vector<U64> _Reports; // byte counts handed to the progress function
I32 _CountProgress(U64 NumBytes) {
  _Reports.push_back(NumBytes);
  return 0;
}

// The host table's item entries only; the other entries are the host callbacks' business.
SNAPSHOT_HOST_API _ItemHost() {
  SNAPSHOT_HOST_API Api = {};
  Api.pfReadItem = CSnapshotItem::ReadItem;
  Api.pfWriteItem = CSnapshotItem::WriteItem;
  Api.pfGetItems = CSnapshotItem::GetItems;
  return Api;
}

QByteArray _ProbeBytes(U32 Addr, U32 n) {
  QByteArray b((int)n, '\0');
  if (YELKINARM_ReadMemEx(Addr, n, b.data(), 0) < 0) return QByteArray();
  return b;
}

bool _WaitBytes(U32 Addr, const QByteArray& Want) {
  return QTest::qWaitFor([&] { return _ProbeBytes(Addr, (U32)Want.size()) == Want; }, 20000);
}

QByteArray _Pattern(U32 n, U8 Seed) {
  QByteArray b((int)n, '\0');
  for (U32 i = 0; i < n; i++)
    b[(int)i] = (char)(Seed + i * 7);
  return b;
}

QString _Hex(U64 v) {
  return QStringLiteral("0x") + QString::number(v, 16);
}

} // namespace

//
// The lists, without a target
//

// The lists are process-wide: earlier tests in the same run may have left items in them.
class SnapshotItemLists : public testing::Test {
protected:
  void SetUp() override { CSnapshotItem::ClearLists(); }
  void TearDown() override { CSnapshotItem::ClearLists(); }
};

TEST_F(SnapshotItemLists, GetItemsCopiesAtMostN) {
  for (U64 i = 0; i < 5; i++)
    CSnapshotItem::Append(CSnapshotItem(SNAPSHOT_ITEM_MEMORY, 0x1000 * i, 4), QByteArray());
  SNAPSHOT_ITEM a[5] = {};
  const struct {
    U32 n;
    bool WithArray;
    U32 Result;
  } aCase[] = {{0, true, 5}, {3, false, 5}, {3, true, 3}, {5, true, 5}, {9, true, 5}};
  for (const auto& c : aCase) {
    EXPECT_EQ(CSnapshotItem::GetItems(c.n, c.WithArray ? a : nullptr), c.Result) << c.n;
  }
  EXPECT_EQ(a[2].Addr, 0x2000u);
  EXPECT_EQ(a[4].Addr, 0x4000u);
}

// Kept bytes are found by their own kind only: a register by its index, memory within a kept
// range that covers all of it with data enough.
TEST_F(SnapshotItemLists, KeptItemsAreFoundOnlyByTheirOwnKind) {
  CSnapshotItem::Append(CSnapshotItem(SNAPSHOT_ITEM_CPU_REG | SNAPSHOT_ITEM_KEEP, 5, 8),
                        QByteArray("\x11\x22\x33\x44\x55\x66\x77\x88", 8));
  CSnapshotItem::Append(CSnapshotItem(SNAPSHOT_ITEM_MEMORY | SNAPSHOT_ITEM_KEEP, 0x100, 8),
                        QByteArray("abcdefgh"));
  CSnapshotItem::Append(CSnapshotItem(SNAPSHOT_ITEM_REG_RANGE | SNAPSHOT_ITEM_KEEP, 0x200, 8),
                        QByteArray("ABC")); // fewer bytes than the item: never a match
  const struct {
    const char* sName;
    CSnapshotItem Item;
    bool Found;
    QByteArray Data;
  } aCase[] = {
      {"register 5", {SNAPSHOT_ITEM_CPU_REG, 5, 8}, true, "\x11\x22\x33\x44\x55\x66\x77\x88"},
      {"memory at 5", {SNAPSHOT_ITEM_MEMORY, 5, 1}, false, {}},
      {"register 0x100", {SNAPSHOT_ITEM_CPU_REG, 0x100, 8}, false, {}},
      {"memory inside", {SNAPSHOT_ITEM_MEMORY, 0x102, 3}, true, "cde"},
      {"register range inside memory", {SNAPSHOT_ITEM_REG_RANGE, 0x104, 4}, true, "efgh"},
      {"memory past the end", {SNAPSHOT_ITEM_MEMORY, 0x106, 4}, false, {}},
      {"memory before", {SNAPSHOT_ITEM_MEMORY, 0xFF, 2}, false, {}},
      {"short data", {SNAPSHOT_ITEM_MEMORY, 0x200, 4}, false, {}},
  };
  for (const auto& c : aCase) {
    QByteArray Out;
    EXPECT_EQ(c.Item.GetData(&Out), c.Found) << c.sName;
    if (c.Found) {
      EXPECT_EQ(Out, c.Data) << c.sName;
    }
  }
  // ReadItem gives the kept bytes of an item with the keep bit
  U8 ab[8] = {}, abStatus[8] = {};
  const SNAPSHOT_ITEM Reg = {SNAPSHOT_ITEM_CPU_REG | SNAPSHOT_ITEM_KEEP, 5, 8};
  EXPECT_EQ(CSnapshotItem::ReadItem(&Reg, ab, abStatus, nullptr), 0);
  EXPECT_EQ(ab[7], 0x88);
  // an unknown kind is refused both ways
  const SNAPSHOT_ITEM Odd = {0x10, 0, 4};
  EXPECT_EQ(CSnapshotItem::ReadItem(&Odd, ab, abStatus, nullptr), -1);
  EXPECT_EQ(CSnapshotItem::WriteItem(&Odd, ab, nullptr), -1);
  // kept items of a load go into the lists instead of the target
  CSnapshotItem::ClearLists();
  const SNAPSHOT_ITEM U32Item = {SNAPSHOT_ITEM_MEMORY | SNAPSHOT_ITEM_KEEP, 0x300, 4};
  EXPECT_EQ(CSnapshotItem::WriteItem(&U32Item, (const U8*)"wxyz", nullptr), 0);
  ASSERT_EQ(CSnapshotItem::GetItemList().size(), 1);
  EXPECT_EQ(CSnapshotItem::GetDataList()[0], QByteArray("wxyz"));
}

TEST_F(SnapshotItemLists, MemoryRegionsAreMerged) {
  AddSnapshotMemoryRegionItems({{0x20000000, 0x80}, {0x20000080, 0xBC}, {0x1000, 0x10}});
  const QList<CSnapshotItem>& L = CSnapshotItem::GetItemList();
  ASSERT_EQ(L.size(), 2);
  EXPECT_EQ(CSnapshotItem::GetDataList().size(), 2);
  EXPECT_EQ(L[0].Flags, SNAPSHOT_ITEM_MEMORY);
  EXPECT_EQ(L[0].Addr, 0x1000u);
  EXPECT_EQ(L[1].Addr, 0x20000000u);
  EXPECT_EQ(L[1].Size, 0x13Cu);
}

//
// On the simulated board, halted in RAM
//

class SnapshotItemsOnBoard : public testing::Test {
protected:
  void SetUp() override {
    _Main();
    ASSERT_TRUE(TEST_PrepareSimBoard(_Main(), _sDevice));
    ASSERT_EQ(_Run("Project.SetDevice", {_sDevice}), "");
    ASSERT_TRUE(TEST_StartHaltedSession(_Main(), _RamCode));
    const SNAPSHOT_HOST_API Api = _ItemHost();
    SNAPSHOT_SetHostAPI(&Api, SNAPSHOT_VERSION);
    pWarnings = std::make_unique<CWarningsDialog>(nullptr);
    CSnapshotItem::SetWarningsDialog(pWarnings.get());
  }
  void TearDown() override {
    CSnapshotItem::SetWarningsDialog(nullptr);
    SNAPSHOT_SetHostAPI(nullptr, SNAPSHOT_VERSION);
    CSnapshotItem::ClearLists();
    CODEIMG_Clear();
    _Reports.clear();
    if (_Device()->IsConnected()) {
      EXPECT_TRUE(TEST_StopSession(_Main()));
    }
  }

  // A snapshot of the items (each read from the target now); returns its path.
  std::string Save(const char* sName, const QList<CSnapshotItem>& Items) {
    CSnapshotItem::ClearLists();
    for (const CSnapshotItem& i : Items)
      CSnapshotItem::Append(i, QByteArray());
    const std::string File = Dir.filePath(sName).toStdString();
    EXPECT_EQ(SNAPSHOT_Save(File.c_str(), 0x7C), 0) << SNAPSHOT_ErrorText;
    CSnapshotItem::ClearLists();
    return File;
  }

  QTemporaryDir Dir;
  std::unique_ptr<CWarningsDialog> pWarnings;
};

TEST_F(SnapshotItemsOnBoard, RegionIsReadInPiecesWithOneReportEach) {
  const SNAPSHOT_ITEM Item = {SNAPSHOT_ITEM_MEMORY, 0, 100000}; // the board's flash
  std::vector<U8> Data(100000), Status(100000);
  EXPECT_EQ(CSnapshotItem::ReadItem(&Item, Data.data(), Status.data(), _CountProgress), 0);
  EXPECT_EQ(_Reports, (std::vector<U64>{32000, 32000, 32000, 4000}));
  const QByteArray Probe = _ProbeBytes(0, 100000);
  ASSERT_EQ(Probe.size(), 100000);
  EXPECT_EQ(memcmp(Probe.constData(), Data.data(), 100000), 0);
  // a register without a register window cannot be read
  const SNAPSHOT_ITEM Reg = {SNAPSHOT_ITEM_CPU_REG, 15, 8};
  if (CRegisterWindow::GetInstance(0) == nullptr) {
    EXPECT_EQ(CSnapshotItem::ReadItem(&Reg, Data.data(), Status.data(), nullptr), -1);
    EXPECT_EQ(CSnapshotItem::WriteItem(&Reg, Data.data(), nullptr), -3);
  }
}

// What the device holds bounds a snapshot's memory item before its data is decoded: within its
// RAM and flash areas it is taken, beyond them refused; a register is not a memory range. Kept
// memory that a load hands over in pieces at rising addresses comes together as one item.
TEST_F(SnapshotItemsOnBoard, ItemsBeyondTheDeviceAreRefusedAndKeptPiecesJoin) {
  std::vector<DEVCONFIG_RANGE> aArea = _Device()->GetRamAreas();
  ASSERT_FALSE(aArea.empty());
  const DEVCONFIG_RANGE Ram = aArea[0];
  for (const DEVCONFIG_RANGE& r : _Device()->GetFlashAreas())
    aArea.push_back(r);
  U64 End = 0; // past every area
  for (const DEVCONFIG_RANGE& r : aArea)
    End = std::max(End, r.Start + r.Size);
  const struct {
    const char* sName;
    SNAPSHOT_ITEM Item;
    I32 Result;
  } aRows[] = {
      {"all of the first RAM area", {SNAPSHOT_ITEM_MEMORY, Ram.Start, Ram.Size}, 0},
      {"a billion bytes", {SNAPSHOT_ITEM_MEMORY, Ram.Start, 999999999}, -1},
      {"past every area", {SNAPSHOT_ITEM_MEMORY, End, 16}, -1},
      {"kept, past every area", {SNAPSHOT_ITEM_MEMORY | SNAPSHOT_ITEM_KEEP, End, 16}, -1},
      {"a CPU register", {SNAPSHOT_ITEM_CPU_REG, 15, 8}, 0},
  };
  for (const auto& Row : aRows)
    EXPECT_EQ(CSnapshotItem::CheckItem(&Row.Item), Row.Result) << Row.sName;
  CSnapshotItem::ClearLists();
  const SNAPSHOT_ITEM A = {SNAPSHOT_ITEM_MEMORY | SNAPSHOT_ITEM_KEEP, 0x100, 4};
  const SNAPSHOT_ITEM B = {SNAPSHOT_ITEM_MEMORY | SNAPSHOT_ITEM_KEEP, 0x104, 4};
  const SNAPSHOT_ITEM C = {SNAPSHOT_ITEM_MEMORY | SNAPSHOT_ITEM_KEEP, 0x200, 2};
  EXPECT_EQ(CSnapshotItem::WriteItem(&A, (const U8*)"abcd", nullptr), 0);
  EXPECT_EQ(CSnapshotItem::WriteItem(&B, (const U8*)"efgh", nullptr), 0);
  EXPECT_EQ(CSnapshotItem::WriteItem(&C, (const U8*)"xy", nullptr), 0);
  ASSERT_EQ(CSnapshotItem::GetItemList().size(), 2);
  EXPECT_EQ(CSnapshotItem::GetItemList()[0].Size, 8u);
  EXPECT_EQ(CSnapshotItem::GetDataList()[0], QByteArray("abcdefgh"));
  EXPECT_EQ(CSnapshotItem::GetItemList()[1].Addr, 0x200u);
}

// Loading back: what reaches the target or the memory cache in each state.
TEST_F(SnapshotItemsOnBoard, LoadWritesWhereTheTargetStateAllows) {
  const QByteArray Saved = _Pattern(_ScratchSize, 0x31);
  const QByteArray Scribble(_ScratchSize, '\xEE');
  for (U32 i = 0; i < _ScratchSize; i++)
    ASSERT_EQ(YELKINARM_WriteU8(_Scratch + i, (U8)Saved[(int)i]), 0);
  CDeviceDataManager::GetInstance()->OnDeviceWriteAccess(false);
  const std::string Memory = Save("memory.ysnap", {{SNAPSHOT_ITEM_MEMORY, _Scratch, _ScratchSize}});
  const std::string Range = Save("range.ysnap", {{SNAPSHOT_ITEM_REG_RANGE, _Scratch, 16}});
  const auto Scribe = [&] {
    for (U32 i = 0; i < _ScratchSize; i++)
      ASSERT_EQ(YELKINARM_WriteU8(_Scratch + i, 0xEE), 0);
    CDeviceDataManager::GetInstance()->OnDeviceWriteAccess(false);
  };

  // connected and halted: the saved bytes on the target
  Scribe();
  EXPECT_EQ(SNAPSHOT_Load(Memory.c_str()), 0) << SNAPSHOT_ErrorText;
  EXPECT_TRUE(_WaitBytes(_Scratch, Saved)) << _ProbeBytes(_Scratch, 16).toHex().toStdString()
                                           << " want " << Saved.left(16).toHex().toStdString();

  // a peripheral range while connected: skipped
  Scribe();
  EXPECT_EQ(SNAPSHOT_Load(Range.c_str()), 0) << SNAPSHOT_ErrorText;
  EXPECT_EQ(_ProbeBytes(_Scratch, _ScratchSize), Scribble);

  // running: nothing written, the load succeeds
  ASSERT_EQ(_Run("Debug.Continue"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return !_Device()->IsHalted(); }, 20000));
  EXPECT_EQ(SNAPSHOT_Load(Memory.c_str()), 0) << SNAPSHOT_ErrorText;
  EXPECT_EQ(_ProbeBytes(_Scratch, _ScratchSize), Scribble);
  ASSERT_EQ(_Run("Debug.Halt"), "");
  ASSERT_TRUE(QTest::qWaitFor([] { return _Device()->IsHalted(); }, 20000));

  // not connected: the memory cache answers with the saved bytes, ranges included
  ASSERT_TRUE(TEST_StopSession(_Main()));
  MEMCACHE_InvalidateAll();
  EXPECT_EQ(SNAPSHOT_Load(Memory.c_str()), 0) << SNAPSHOT_ErrorText;
  QByteArray Cached(_ScratchSize, '\0');
  QByteArray Status(_ScratchSize, '\0');
  EXPECT_EQ(CDeviceDataManager::GetInstance()->ReadMem(_Scratch, nullptr, _ScratchSize, 0, 0, 0,
                                                       (U8*)Cached.data(), (U8*)Status.data()),
            (I32)_ScratchSize);
  EXPECT_EQ(Cached, Saved);
  MEMCACHE_InvalidateAll();
  EXPECT_EQ(SNAPSHOT_Load(Range.c_str()), 0) << SNAPSHOT_ErrorText;
  EXPECT_EQ(CDeviceDataManager::GetInstance()->ReadMem(_Scratch, nullptr, 16, 0, 0, 0,
                                                       (U8*)Cached.data(), (U8*)Status.data()),
            16);
  EXPECT_EQ(Cached.left(16), Saved.left(16));
}

// A flash item that differs from the program file: one warning per differing segment, and
// the item is written all the same.
TEST_F(SnapshotItemsOnBoard, FlashItemDifferingFromTheProgramFileWarns) {
  ASSERT_FALSE(_Device()->GetFlashAreas().empty());
  const QByteArray Flash = _ProbeBytes(0x100, 0x40);
  ASSERT_EQ(Flash.size(), 0x40);
  const std::string File = Save("flash.ysnap", {{SNAPSHOT_ITEM_MEMORY, 0x100, 0x40}});
  // the program file: three segments over the item, the first and last with one byte changed
  QByteArray a = Flash.mid(0, 0x10), b = Flash.mid(0x10, 0x10), c = _ProbeBytes(0x130, 0x20);
  a[3] = (char)(a[3] ^ 1);
  c[0] = (char)(c[0] ^ 0x80);
  CODEIMG_SEGMENT aSeg[3] = {
      {0x100, 0x100, 0x10, 0x10, 0, 40, 1, (U8*)a.data()},
      {0x110, 0x110, 0x10, 0x10, 0, 40, 1, (U8*)b.data()},
      {0x130, 0x130, 0x20, 0x20, 0, 40, 1, (U8*)c.data()}, // reaches past the item
  };
  ASSERT_EQ(CODEIMG_SetSegments(3, aSeg), 0);
  // the target's flash changed since the save, so that the write shows
  ASSERT_EQ(YELKINARM_WriteU8(0x105, (U8)~Flash[5]), 0);
  CDeviceDataManager::GetInstance()->OnDeviceWriteAccess(false);
  EXPECT_EQ(SNAPSHOT_Load(File.c_str()), 0) << SNAPSHOT_ErrorText;
  EXPECT_EQ(pWarnings->GetWarnings(),
            QStringList({"FLASH memory data @ 0x100, 0x10 bytes,  does not match program file",
                         "FLASH memory data @ 0x130, 0x10 bytes,  does not match program file"}));
  EXPECT_TRUE(_WaitBytes(0x100, Flash));
  // a RAM item is never checked
  const CSnapshotItem Ram(SNAPSHOT_ITEM_MEMORY, _Scratch, 4);
  EXPECT_FALSE(Ram.IsInFlash());
  EXPECT_EQ(Ram.VerifyFlashData((const U8*)"abcd"), 1);
  const CSnapshotItem Range(SNAPSHOT_ITEM_REG_RANGE, 0x100, 4);
  EXPECT_FALSE(Range.IsInFlash());
}

//
// Against gdb-multiarch on QEMU: basic_m3_O0.elf halted at main's first instruction on the
// simulated board (which has the lm3s6965evb's memory map) and in QEMU.
//

namespace {

// What a load hands to the host: every item and its bytes.
QList<QPair<SNAPSHOT_ITEM, QByteArray>> _Loaded;
I32 _RecordItem(const SNAPSHOT_ITEM* pItem, const U8* pData, SNAPSHOT_REPORT_PROGRESS_FUNC*) {
  _Loaded.append({*pItem, QByteArray((const char*)pData, (int)pItem->Size)});
  return 0;
}

// The core registers of the snapshot as info registers names them, with their probe index.
const struct {
  const char* sGdb;
  U32 Index;
} _aRegs[] = {{"r0", 0},   {"r1", 1},  {"r2", 2},  {"r3", 3},  {"r4", 4},   {"r5", 5},
              {"r6", 6},   {"r7", 7},  {"r8", 8},  {"r9", 9},  {"r10", 10}, {"r11", 11},
              {"r12", 12}, {"sp", 13}, {"lr", 14}, {"pc", 15}, {"xpsr", 16}};

// Registers whose value differs between the simulated board and QEMU at that stop, and why.
struct DIFFERING_REG {
  const char* sGdb;
  const char* sWhy;
};
const std::vector<DIFFERING_REG> _aDiffering = {
#include "tests/app/snapshot_gdb_differences.inc"
};

bool _Differs(const QString& Name) {
  for (const auto& d : _aDiffering)
    if (Name == QLatin1String(d.sGdb)) return true;
  return false;
}

class SnapshotAgainstGdb : public testing::Test {
protected:
  void SetUp() override {
    _Main();
    ORACLE_SKIP_WITHOUT_TOOLS();
    Elf = ORACLE_Firmware("basic_m3_O0.elf");
    ASSERT_TRUE(TEST_HaltAtMainWithRegisters(
        _Main(), "basic_m3_O0.elf", TEST_SOURCE_DIR "/platform/cores/arm/cpu_armv7m.xml", &Main));
  }
  void TearDown() override {
    SNAPSHOT_SetHostAPI(nullptr, SNAPSHOT_VERSION);
    CSnapshotItem::ClearLists();
    _Loaded.clear();
    if (_Device()->IsConnected()) {
      EXPECT_TRUE(TEST_StopSession(_Main()));
    }
    ELF_Close();
    TEST_CloseProgram();
  }
  QString Elf;
  U64 Main = 0;
};

} // namespace

// A snapshot of .data with .bss and the core registers holds what gdb's dump binary memory
// writes for that range and what info registers shows.
TEST_F(SnapshotAgainstGdb, SavedRamAndRegistersEqualGdb) {
  const CAddrRange Data = ORACLE_Section(Elf, ".data"), Bss = ORACLE_Section(Elf, ".bss");
  ASSERT_GT(Data.Size, 0u);
  ASSERT_GT(Bss.Size, 0u);
  CSnapshotItem::ClearLists();
  AddSnapshotMemoryRegionItems({Data, Bss});
  ASSERT_EQ(CSnapshotItem::GetItemList().size(), 1); // adjacent: one merged range
  const CAddrRange Ram = {CSnapshotItem::GetItemList()[0].Addr,
                          CSnapshotItem::GetItemList()[0].Size};
  for (const auto& r : _aRegs)
    CSnapshotItem::Append(CSnapshotItem(SNAPSHOT_ITEM_CPU_REG, r.Index, 8), QByteArray());
  const SNAPSHOT_HOST_API Api = _ItemHost();
  SNAPSHOT_SetHostAPI(&Api, SNAPSHOT_VERSION);
  QTemporaryDir Dir;
  const std::string File = Dir.filePath("gdb.ysnap").toStdString();
  ASSERT_EQ(SNAPSHOT_Save(File.c_str(), 0x7C), 0) << SNAPSHOT_ErrorText;

  SNAPSHOT_HOST_API Recorder = {};
  Recorder.pfWriteItem = _RecordItem;
  SNAPSHOT_SetHostAPI(&Recorder, SNAPSHOT_VERSION);
  ASSERT_EQ(SNAPSHOT_Load(File.c_str()), 0) << SNAPSHOT_ErrorText;
  ASSERT_EQ(_Loaded.size(), 1 + (int)(sizeof(_aRegs) / sizeof(_aRegs[0])));

  const QString Dump = Dir.filePath("gdb.bin");
  QStringList Commands = {QStringLiteral("dump binary memory %1 0x%2 0x%3")
                              .arg(Dump)
                              .arg(Ram.Start, 0, 16)
                              .arg(Ram.Start + Ram.Size, 0, 16)};
  for (const auto& r : _aRegs)
    Commands << QStringLiteral("info registers %1").arg(r.sGdb);
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(
      ORACLE_RunGdb(Elf, QStringLiteral("*0x%1").arg(Main, 0, 16), Commands, &Replies, &Why))
      << Why.toStdString();
  QFile Gdb(Dump);
  ASSERT_TRUE(Gdb.open(QIODevice::ReadOnly));
  EXPECT_EQ(_Loaded[0].first.Addr, Ram.Start);
  EXPECT_EQ((U64)_Loaded[0].second.size(), Ram.Size);
  EXPECT_EQ(_Loaded[0].second.toHex().toStdString(), Gdb.readAll().toHex().toStdString());
  QStringList Differing;
  for (int i = 0; i < (int)(sizeof(_aRegs) / sizeof(_aRegs[0])); i++) {
    const QStringList f =
        Replies[i + 1].Output.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    const U64 GdbValue = f.value(1).toULongLong(nullptr, 16);
    U64 Ours = 0;
    for (int k = 7; k >= 0; k--)
      Ours = Ours << 8 | (U8)_Loaded[i + 1].second[k];
    EXPECT_EQ(_Loaded[i + 1].first.Addr, _aRegs[i].Index);
    if (_aRegs[i].Index == 15) {
      EXPECT_EQ(Ours, Main);
    }
    if (Ours != GdbValue) Differing << QString::fromLatin1(_aRegs[i].sGdb);
    if (!_Differs(_aRegs[i].sGdb)) {
      EXPECT_EQ(_Hex(Ours).toStdString(), _Hex(GdbValue).toStdString()) << _aRegs[i].sGdb;
    }
  }
  // the table names no register that agrees
  for (const auto& d : _aDiffering)
    EXPECT_TRUE(Differing.contains(QLatin1String(d.sGdb))) << d.sGdb << ": " << d.sWhy;
}

// The data-sampling setup as the host hands it over: split at ";" into the window's
// expressions, joined back; a capacity too small but not 0 gives an empty text.
TEST_F(SnapshotAgainstGdb, DataSamplingSetupThroughTheWindow) {
  SNAPSHOT_HOST_API Api;
  InitSnapshotHostAPI(&Api);
  CDataSamplingWindow* pWindow = CDataSamplingWindow::GetInstance(_Main());
  ASSERT_EQ(Api.pfSetDataSamplingSetup(12, "g_int;g_word"), 0);
  EXPECT_EQ(pWindow->GetExpressions(), QStringList({"g_int", "g_word"}));
  char ac[64];
  memset(ac, 'x', sizeof(ac));
  EXPECT_EQ(Api.pfGetDataSamplingSetup(0, nullptr), 12u);
  EXPECT_EQ(Api.pfGetDataSamplingSetup(5, ac), 12u);
  EXPECT_EQ(ac[0], 0);
  EXPECT_EQ(Api.pfGetDataSamplingSetup(12, ac), 12u);
  EXPECT_EQ(ac[0], 0);
  EXPECT_EQ(Api.pfGetDataSamplingSetup(sizeof(ac), ac), 12u);
  EXPECT_STREQ(ac, "g_int;g_word");
  // a new setup replaces the expressions
  ASSERT_EQ(Api.pfSetDataSamplingSetup(5, "g_int"), 0);
  EXPECT_EQ(pWindow->GetExpressions(), QStringList({"g_int"}));
  pWindow->Clear();
}
