// The target data cache on the simulated board: which probe reads a request causes (none
// when the cache answers, only the gaps otherwise), the answers through the requester's
// listener, symbol data in register pairs in both byte orders (and as gdb-multiarch prints a
// 64-bit local under QEMU), background access, writes without a target, and requests of
// listeners that are gone.
#include <algorithm>
#include <cstring>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "core/memcache.h"
#include "core/regcache.h"
#include "core/sysvar.h"
#include "core_device_fixture.h"
#include "device/CDeviceDataManager.h"
#include "device/CDeviceDataManager_priv.h"
#include "device/CDevice_priv.h"
#include "device/devsession.h"
#include "elf/elfp.h"
#include "probe_recorder.h"

namespace {

using Calls = std::vector<std::string>;
using Bytes = std::vector<U8>;

constexpr U64 RAM = 0x20000000;

// Receives only what the data manager tells it, not the raw job completions.
class CAsker : public CDeviceEventListener {
public:
  struct MEM {
    U64 Addr;
    Bytes Data;
    Bytes Status;
  };
  void OnDeviceJobProcessed(DEVICE_JOB*) override {}
  void OnDeviceReadMemDone(U64 Addr, U32 n, const char*, U8* pData, U8* pStatus) override {
    aMem.push_back({Addr, Bytes(pData, pData + n), Bytes(pStatus, pStatus + n)});
  }
  void OnDeviceReadRegsDone(U32 n, U32*, U64* paValue, U8* paStatus) override {
    aRegs.push_back(std::vector<U64>(paValue, paValue + n));
    aRegStatus.push_back(Bytes(paStatus, paStatus + n));
  }
  void OnDeviceReadSymDataDone(const void*, U32 Len, const char*, U8* pData) override {
    aSym.push_back(Bytes(pData, pData + Len));
    const CDeviceDataManager* pMgr = CDeviceDataManager::GetInstance();
    aSymReply.push_back({pMgr->GetReplySerial(), pMgr->IsReplyCurrent()});
  }
  void OnDeviceReadSymDataFailed(const void*, U32, const char*) override { NumSymFailed++; }

  std::vector<MEM> aMem;
  std::vector<std::vector<U64>> aRegs;
  std::vector<Bytes> aRegStatus;
  std::vector<Bytes> aSym;
  std::vector<std::pair<U32, bool>> aSymReply; // the serial answered, asked in this halt
  int NumSymFailed = 0;
};

// The memory reads among the recorded probe calls.
Calls _Reads(CProbeRecorder& Rec) {
  Calls a;
  for (const std::string& s : Rec.Calls()) {
    if (s.find("ReadMem") != std::string::npos) a.push_back(s);
  }
  return a;
}

Bytes _Pattern(U32 n, U8 First) {
  Bytes a(n);
  for (U32 i = 0; i < n; i++)
    a[i] = (U8)(First + i);
  return a;
}

U64 _Value(const Bytes& a) {
  U64 v = 0;
  memcpy(&v, a.data(), std::min<size_t>(a.size(), 8));
  return v;
}

// A location of two register pieces of 4 bytes: low word in Lo, high word in Hi.
ELF_SYM_LOC _RegPair(U32 Lo, U32 Hi) {
  ELF_SYM_LOC Loc = {};
  Loc.NumPieces = 2;
  Loc.aPieces[0].Kind = LOC_REG, Loc.aPieces[0].Reg = Lo, Loc.aPieces[0].Size = 4;
  Loc.aPieces[1].Kind = LOC_REG, Loc.aPieces[1].Reg = Hi, Loc.aPieces[1].Size = 4;
  return Loc;
}

ELF_SYM_LOC _MemLoc(U64 Addr, U64 Size) {
  ELF_SYM_LOC Loc = {};
  Loc.NumPieces = 1;
  Loc.aPieces[0].Kind = LOC_ADDR, Loc.aPieces[0].Addr = Addr, Loc.aPieces[0].Size = Size;
  return Loc;
}

ELF_FILE* _pProgram = nullptr;
ELF_FILE* _GetProgram() {
  return _pProgram;
}

void _SelectCaches() {
  MEMCACHE_Select(4, 0);
  REGCACHE_Init(64);
}

void _CloseCaches() {
  CDeviceDataManager::GetInstance()->ClearPendingRequests();
  MEMCACHE_API.Exit();
  REGCACHE_Exit();
}

class DataCacheTest : public CoreDeviceTest {
protected:
  void SetUp() override {
    CoreDeviceTest::SetUp();
    _SelectCaches();
    SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
    pMgr = CDeviceDataManager::GetInstance();
    DEVSESSION_SetDataManager(pMgr);
    // The device reports the stop of the connected target by itself; its report empties the
    // caches, so it must have reached the data manager before a test fills them.
    ASSERT_TRUE(PumpUntil([&] {
      return std::any_of(aRecCalls.begin(), aRecCalls.end(),
                         [](const std::string& s) { return s.rfind("R:HaltDone", 0) == 0; });
    }));
    SetHalted(true);
    WriteBoard(RAM, _Pattern(256, 0x40));
  }
  void TearDown() override {
    _CloseCaches();
    SYSVAR_Reset();
    DEVICE_PEEK::DataEndian(pDevice).store(0);
    CoreDeviceTest::TearDown();
  }
  // The stop as the halt handling reports it.
  void SetHalted(bool Halted) {
    DEVICE_PEEK::IsHalted(pDevice).store(Halted);
    DEVICE_PEEK::IsHaltReported(pDevice).store(Halted);
  }
  void WriteBoard(U64 Addr, const Bytes& a) {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ASSERT_EQ((int)a.size(), YELKINARM_WriteMemEx((U32)Addr, (U32)a.size(), a.data(), 0));
  }
  Bytes CacheStates(U64 Addr, U32 n) {
    Bytes Data(n), State(n);
    MEMCACHE_API.Read(nullptr, Addr, n, Data.data(), State.data());
    return State;
  }
  // Runs a branch to itself in RAM, as a running program the debugger did not stop.
  void StartLoop() {
    ASSERT_EQ(0, YELKINARM_WriteU16((U32)RAM + 0x1000, TEST_ThumbBranchToSelf()));
    TEST_SetReg(YELKINSIM_REG_PC, (U32)RAM + 0x1000);
    ASSERT_EQ(0, YELKINARM_GoEx(0xFFFFFFFF, 0));
    SetHalted(false);
  }
  void SetBMA(const char* sCmd) {
    ProbeCmd(sCmd);
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    pDevice->UpdateHWCapabilityFlags();
  }

  CDeviceDataManager* pMgr = nullptr;
};

//
// The cache answers, or one read of the whole range
//

TEST_F(DataCacheTest, HaltedAndCachedAReadMakesNoProbeCallPartlyPendingOneWholeRead) {
  const Bytes Cached = _Pattern(16, 0xA0);
  ASSERT_EQ(16, pMgr->WriteMemToCache(RAM, 16, Cached.data()));
  CProbeRecorder Rec;
  Bytes a(16), s(16);
  EXPECT_EQ(16, pMgr->ReadMem(RAM, nullptr, 16, 0, 0, 0, a.data(), s.data()));
  EXPECT_EQ(a, Cached);
  CAsker Asker;
  EXPECT_EQ(0, pMgr->ReadMemAsync(&Asker, RAM, 16, nullptr, 0, 0, 0, CDevice::PRIO_DEFAULT));
  ASSERT_EQ(Asker.aMem.size(), 1u); // told before the call returned
  EXPECT_EQ(Asker.aMem[0].Data, Cached);
  Pump(50);
  EXPECT_EQ(_Reads(Rec), Calls{});

  // A direct read with 0x02 leaves the cached bytes as they were.
  EXPECT_EQ(16, pMgr->ReadMem(RAM, nullptr, 16, 0, 0, MAF_FROM_TARGET, a.data(), s.data()));
  EXPECT_EQ(a, _Pattern(16, 0x40));
  EXPECT_EQ(1u, _Reads(Rec).size());
  Bytes InCache(16);
  MEMCACHE_API.Read(nullptr, RAM, 16, InCache.data(), nullptr);
  EXPECT_EQ(InCache, Cached);

  // Part of the range pending: one direct read of all of it, stored with its states.
  Rec.Clear();
  MEMCACHE_API.FillState(nullptr, RAM + 4, 2, MEMCACHE_READ_PENDING);
  EXPECT_EQ(16, pMgr->ReadMem(RAM, nullptr, 16, 0, 0, 0, a.data(), nullptr));
  EXPECT_EQ(_Reads(Rec), Calls{"YELKINARM_ReadMemEx(0x20000000, 0x10, ptr, 0x0)"});
  EXPECT_EQ(a, _Pattern(16, 0x40));
  EXPECT_EQ(CacheStates(RAM, 16), Bytes(16, MEMCACHE_VALID));
  MEMCACHE_API.Read(nullptr, RAM, 16, InCache.data(), nullptr);
  EXPECT_EQ(InCache, _Pattern(16, 0x40));
}

//
// Gap reads
//

TEST_F(DataCacheTest, OnlyTheGapsAreReadAndTheSameRequestWaitsForOneAnswer) {
  const Bytes States = {0, 0, 3, 3, 0, 3, 2, 3};
  const Bytes Cached = _Pattern(8, 0x90);
  MEMCACHE_API.Write(nullptr, RAM, 8, Cached.data(), States.data());
  CProbeRecorder Rec;
  CAsker Asker;
  EXPECT_EQ(2, pMgr->ReadMemAsync(&Asker, RAM, 8, nullptr, 0, 0, 0, CDevice::PRIO_DEFAULT));
  EXPECT_EQ(2, pMgr->ReadMemAsync(&Asker, RAM, 8, nullptr, 0, 0, 0, CDevice::PRIO_DEFAULT));
  EXPECT_EQ(DDM::Requests().size(), 1);
  ASSERT_TRUE(PumpUntil([&] { return CacheStates(RAM, 8) == Bytes{0, 0, 0, 0, 0, 0, 2, 0}; }));
  const Calls Expected = {"YELKINARM_ReadMemU16(0x20000002, 0x1, ptr, ptr)",
                          "YELKINARM_ReadMemU8(0x20000005, 0x1, ptr, ptr)",
                          "YELKINARM_ReadMemU8(0x20000007, 0x1, ptr, ptr)"};
  EXPECT_EQ(_Reads(Rec), Expected);
  EXPECT_TRUE(Asker.aMem.empty()); // byte 6 is still on its way
  // The read that had byte 6 pending arrives: one answer for both requests.
  U8 b6 = 0x77, s6 = 0;
  pMgr->OnDeviceReadMemDone(RAM + 6, 1, nullptr, &b6, &s6);
  ASSERT_EQ(Asker.aMem.size(), 1u);
  EXPECT_EQ(Asker.aMem[0].Data, (Bytes{0x90, 0x91, 0x42, 0x43, 0x94, 0x45, 0x77, 0x47}));
  EXPECT_EQ(Asker.aMem[0].Status, Bytes(8, 0));
  EXPECT_TRUE(DDM::Requests().isEmpty());
  Pump(30);
  EXPECT_EQ(Asker.aMem.size(), 1u);
}

TEST_F(DataCacheTest, SevenSeparateGapsGiveFiveSmallReadsAndOneOfTheWholeRange) {
  Bytes States(64, MEMCACHE_VALID);
  for (U32 Off : {1, 9, 18, 27, 36, 45, 54})
    States[Off] = MEMCACHE_NOT_CACHED;
  const Bytes Cached(64, 0xEE);
  MEMCACHE_API.Write(nullptr, RAM, 64, Cached.data(), States.data());
  CProbeRecorder Rec;
  CAsker Asker;
  EXPECT_EQ(2, pMgr->ReadMemAsync(&Asker, RAM, 64, nullptr, 0, 0, 0, CDevice::PRIO_DEFAULT));
  ASSERT_TRUE(PumpUntil([&] { return Asker.aMem.size() == 1; }));
  const Calls Expected = {"YELKINARM_ReadMemU8(0x20000001, 0x1, ptr, ptr)",
                          "YELKINARM_ReadMemU8(0x20000009, 0x1, ptr, ptr)",
                          "YELKINARM_ReadMemU8(0x20000012, 0x1, ptr, ptr)",
                          "YELKINARM_ReadMemU8(0x2000001B, 0x1, ptr, ptr)",
                          "YELKINARM_ReadMemU8(0x20000024, 0x1, ptr, ptr)",
                          "YELKINARM_ReadMemEx(0x20000000, 0x40, ptr, 0x0)"};
  EXPECT_EQ(_Reads(Rec), Expected);
  EXPECT_EQ(Asker.aMem[0].Data, _Pattern(64, 0x40)); // the whole read came last
  Pump(30);
  EXPECT_EQ(Asker.aMem.size(), 1u);
}

// A write (here of a register) empties the caches while a request waits for bytes another
// read was bringing: the request is still answered, with the bytes read again.
TEST_F(DataCacheTest, AWriteWhileARequestWaitsReadsItsBytesAgain) {
  MEMCACHE_API.FillState(nullptr, RAM, 4, MEMCACHE_READ_PENDING); // another reader's read
  CProbeRecorder Rec;
  CAsker Asker;
  EXPECT_EQ(2, pMgr->ReadMemAsync(&Asker, RAM, 16, nullptr, 0, 0, 0, CDevice::PRIO_DEFAULT));
  pMgr->OnDeviceWriteAccess(true);
  ASSERT_TRUE(PumpUntil([&] { return Asker.aMem.size() == 1; }));
  EXPECT_EQ(Asker.aMem[0].Data, _Pattern(16, 0x40));
  EXPECT_EQ(Asker.aMem[0].Status, Bytes(16, MEMCACHE_VALID));
  EXPECT_TRUE(DDM::Requests().isEmpty());
  // While running nothing is read again: the stop's own reads follow.
  Rec.Clear();
  MEMCACHE_API.FillState(nullptr, RAM + 32, 4, MEMCACHE_READ_PENDING);
  EXPECT_EQ(2, pMgr->ReadMemAsync(&Asker, RAM + 32, 4, nullptr, 0, 0, 0, CDevice::PRIO_DEFAULT));
  SetHalted(false);
  pMgr->OnDeviceWriteAccess(false);
  Pump(30);
  EXPECT_EQ(_Reads(Rec), Calls{});
  SetHalted(true);
}

TEST_F(DataCacheTest, AListenerGoneWithARequestWaitingIsNeverCalled) {
  auto* pAsker = new CAsker();
  EXPECT_EQ(2, pMgr->ReadMemAsync(pAsker, RAM, 8, nullptr, 0, 0, 0, CDevice::PRIO_DEFAULT));
  EXPECT_EQ(CacheStates(RAM, 8), Bytes(8, MEMCACHE_READ_PENDING));
  delete pAsker;
  EXPECT_TRUE(DDM::Requests().isEmpty());
  // The job's result still fills the cache, without calling anybody.
  ASSERT_TRUE(PumpUntil([&] { return CacheStates(RAM, 8) == Bytes(8, MEMCACHE_VALID); }));
}

//
// Requests and their keys
//

TEST_F(DataCacheTest, ARequestOfMoreThan127RegistersIsAnswered) {
  constexpr U32 Count = 200;
  U32* paList = CDeviceDataManager::GetRegIndexList();
  for (U32 i = 0; i < Count; i++) {
    paList[i] = i % 16;
    REGCACHE_SetState(i % 16, MEMCACHE_READ_PENDING);
  }
  CAsker Asker;
  EXPECT_EQ(2, pMgr->ReadRegsAsync(&Asker, Count));
  std::vector<U32> aIdx(16);
  std::vector<U64> aValue(16);
  for (U32 i = 0; i < 16; i++)
    aIdx[i] = i, aValue[i] = 0x1000 + i;
  Bytes aStatus(16, 0);
  pMgr->OnDeviceReadRegsDone(16, aIdx.data(), aValue.data(), aStatus.data());
  ASSERT_EQ(Asker.aRegs.size(), 1u);
  ASSERT_EQ(Asker.aRegs[0].size(), Count);
  EXPECT_EQ(Asker.aRegs[0][199], 0x1000u + 199 % 16);
  EXPECT_EQ(Asker.aRegStatus[0], Bytes(Count, 0));
}

TEST_F(DataCacheTest, OversizedRequestsAreRefusedBeforeAnythingIsAllocated) {
  CAsker Asker;
  CProbeRecorder Rec;
  const U32 TooMany = (U32)DEVJOB_MAX_DYN_PARA_SIZE + 1;
  EXPECT_EQ(1, pMgr->ReadMemAsync(&Asker, RAM, TooMany, nullptr, 0, 0, 0, CDevice::PRIO_DEFAULT));
  EXPECT_EQ(1, pMgr->ReadMemAsync(&Asker, 0xFFFFFFF0, 0x20, nullptr, 0, 0, 0,
                                  CDevice::PRIO_DEFAULT)); // past the 32-bit address space
  EXPECT_EQ(1,
            pMgr->ReadMemAsync(&Asker, 0x100000000ull, 4, nullptr, 0, 0, 0, CDevice::PRIO_DEFAULT));
  Pump(30);
  EXPECT_TRUE(Asker.aMem.empty());
  EXPECT_TRUE(DDM::Requests().isEmpty());
  EXPECT_EQ(_Reads(Rec), Calls{});
}

//
// Symbol data
//

TEST_F(DataCacheTest, ARegisterPairReadsLowWordFirstAndLastPieceFirstWhenBigEndian) {
  TEST_SetReg(2, 0x11223344);
  TEST_SetReg(3, 0x55667788);
  const ELF_SYM_LOC Loc = _RegPair(2, 3);
  U8 ab[8] = {};
  ASSERT_EQ(0, pMgr->ReadSymData(Loc, 8, nullptr, ab));
  EXPECT_EQ(_Value(Bytes(ab, ab + 8)), 0x5566778811223344ull);
  // The registers are cached now: the request is answered at once.
  CAsker Asker;
  EXPECT_EQ(0, pMgr->ReadSymDataAsync(&Asker, Loc, 8, 0, nullptr));
  ASSERT_EQ(Asker.aSym.size(), 1u);
  EXPECT_EQ(_Value(Asker.aSym[0]), 0x5566778811223344ull);

  // Without a cached value a register job is read and the request answered after it.
  REGCACHE_Invalidate();
  EXPECT_EQ(2, pMgr->ReadSymDataAsync(&Asker, Loc, 8, 0, nullptr));
  ASSERT_TRUE(PumpUntil([&] { return Asker.aSym.size() == 2; }));
  EXPECT_EQ(_Value(Asker.aSym[1]), 0x5566778811223344ull);

  // A big-endian program file: the last piece fills the value first.
  _pProgram = ELFP_Open(TEST_FirmwarePath("../elf/thumb_be_dw4.elf").c_str(), false);
  ASSERT_NE(_pProgram, nullptr);
  ELFP_PROGRAM_FILE_FUNC* pfDbProgram = ELFP_SetProgramFileFunc(&_GetProgram);
  ASSERT_EQ(0, pMgr->ReadSymData(Loc, 8, nullptr, ab));
  ELFP_SetProgramFileFunc(pfDbProgram);
  ELFP_Close(_pProgram);
  _pProgram = nullptr;
  EXPECT_EQ(_Value(Bytes(ab, ab + 8)), 0x1122334455667788ull);
}

// Each request has a serial that names it while its answer is told; the same request asked
// again waits as one, named by the newer asking; one asked before a resume and halt says so.
TEST_F(DataCacheTest, RepliesNameTheirRequestAndTheHaltItWasAskedIn) {
  CAsker Asker;
  const ELF_SYM_LOC Loc = _MemLoc(RAM + 0x10, 4);
  U32 s1 = 0, s2 = 0, s3 = 0;
  const U32 Words = 0x53525150;
  EXPECT_EQ(2, pMgr->ReadSymDataAsync(&Asker, Loc, 4, 0, nullptr, &s1));
  EXPECT_EQ(2, pMgr->ReadSymDataAsync(&Asker, Loc, 4, 0, nullptr, &s2));
  EXPECT_NE(0u, s1);
  EXPECT_NE(s1, s2);
  EXPECT_EQ(DDM::Requests().size(), 1);
  // The target ran and stopped again before the read came back.
  const U32 Gen = pMgr->GetRunGeneration();
  pMgr->OnDeviceResumeDone(0);
  pMgr->OnDeviceHaltDone(0, 0);
  EXPECT_EQ(Gen + 2, pMgr->GetRunGeneration());
  ASSERT_TRUE(PumpUntil([&] { return Asker.aSym.size() == 1; }));
  EXPECT_EQ(_Value(Asker.aSym[0]), Words);
  EXPECT_EQ(Asker.aSymReply[0], std::make_pair(s2, false));
  // Cached now: the answer comes from inside the request, which is current.
  EXPECT_EQ(0, pMgr->ReadSymDataAsync(&Asker, Loc, 4, 0, nullptr, &s3));
  ASSERT_EQ(Asker.aSym.size(), 2u);
  EXPECT_EQ(Asker.aSymReply[1], std::make_pair(s3, true));
  EXPECT_EQ(0u, pMgr->GetReplySerial()); // outside answers
  EXPECT_FALSE(pMgr->IsReplyCurrent());
}

// The last location-list entry of the -O2 fixture's 64-bit local "wide" that keeps it in two
// registers, from llvm-dwarfdump: its first address and the registers of the low and high word.
struct PAIR_ENTRY {
  U64 Addr = 0;
  U32 Lo = 0, Hi = 0;
};

PAIR_ENTRY _WideInRegisters(const std::string& sElf) {
  const QString Dump =
      QString::fromStdString(TEST_RunTool("llvm-dwarfdump-14 --name=wide " + sElf));
  const QString Variable = Dump.section(QStringLiteral("DW_TAG_formal_parameter"), 0, 0);
  const QRegularExpression Entry(
      QStringLiteral(R"(\[0x([0-9a-f]+), 0x[0-9a-f]+\): DW_OP_reg(\d+) \S+, DW_OP_piece 0x4, )"
                     R"(DW_OP_reg(\d+) \S+, DW_OP_piece 0x4)"));
  PAIR_ENTRY e;
  for (auto it = Entry.globalMatch(Variable); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    e = {m.captured(1).toULongLong(nullptr, 16), m.captured(2).toUInt(), m.captured(3).toUInt()};
  }
  return e;
}

TEST_F(DataCacheTest, A64BitLocalInARegisterPairReadsAsGdbPrintsItUnderQemu) {
  for (const char* sTool : {"python3", "qemu-system-arm", "gdb-multiarch", "llvm-dwarfdump-14"}) {
    if (QStandardPaths::findExecutable(sTool).isEmpty()) GTEST_SKIP() << sTool << " missing";
  }
  const std::string sElf = TEST_FirmwarePath("values_m3_O2.elf");
  const PAIR_ENTRY e = _WideInRegisters(sElf);
  ASSERT_NE(e.Addr, 0u);
  QProcess Script;
  Script.start("python3", QStringList{QEMU_REFERENCE_SCRIPT, "print", QString::fromStdString(sElf),
                                      QString::number(e.Addr), "wide"});
  LoadFirmware("values_m3_O2.elf");
  ASSERT_GT(YELKIN_SetBPEx_64(e.Addr, YELKINARM_BP_TYPE_ANY), 0);
  SetHalted(false);
  ASSERT_TRUE(RunToHalt());
  ASSERT_EQ(TEST_Reg(YELKINSIM_REG_PC), e.Addr);
  SetHalted(true);
  U8 ab[8] = {};
  ASSERT_EQ(0, pMgr->ReadSymData(_RegPair(e.Lo, e.Hi), 8, nullptr, ab));
  ASSERT_TRUE(Script.waitForFinished(240000));
  ASSERT_EQ(0, Script.exitCode()) << Script.readAllStandardError().toStdString();
  // gdb prints "$1 = 0x...".
  const QString Printed = QString::fromLatin1(Script.readAllStandardOutput()).trimmed();
  const U64 Expected = Printed.section(QLatin1Char(' '), -1).toULongLong(nullptr, 16);
  EXPECT_EQ(_Value(Bytes(ab, ab + 8)), Expected) << Printed.toStdString();
}

TEST_F(DataCacheTest, ConstantsAndOddMemoryPiecesAreReadWithoutTheCache) {
  CProbeRecorder Rec;
  ELF_SYM_LOC Const = {};
  Const.NumPieces = 1;
  Const.aPieces[0].Kind = LOC_CONST, Const.aPieces[0].Size = 4, Const.aPieces[0].Value = 5;
  U8 ab[8] = {};
  ASSERT_EQ(0, pMgr->ReadSymData(Const, 4, nullptr, ab));
  EXPECT_EQ(_Value(Bytes(ab, ab + 4)), 5u);
  EXPECT_EQ(_Reads(Rec), Calls{});
  // A 3-byte piece is no cache item: each read goes to the target.
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(0, pMgr->ReadSymData(_MemLoc(RAM + 1, 3), 3, nullptr, ab));
    EXPECT_EQ(_Value(Bytes(ab, ab + 3)), 0x434241u);
  }
  EXPECT_EQ(_Reads(Rec).size(), 2u);
  // A 4-byte item is cached after the first read.
  ASSERT_EQ(0, pMgr->ReadSymData(_MemLoc(RAM + 4, 4), 4, nullptr, ab));
  ASSERT_EQ(0, pMgr->ReadSymData(_MemLoc(RAM + 4, 4), 4, nullptr, ab));
  EXPECT_EQ(_Value(Bytes(ab, ab + 4)), 0x47464544u);
  EXPECT_EQ(_Reads(Rec).size(), 3u);
  // Pieces larger than 8 bytes are refused.
  ELF_SYM_LOC Wide = _RegPair(2, 3);
  Wide.aPieces[0].Size = 12;
  EXPECT_EQ(-1, pMgr->ReadSymData(Wide, 8, nullptr, ab));
}

//
// Writes
//

TEST_F(DataCacheTest, BigEndianWritesLeaveTheCallersBytesAsTheyWere) {
  DEVICE_PEEK::DataEndian(pDevice).store(1);
  U32 Value = 0x11223344;
  ASSERT_EQ(0, pMgr->WriteMemItemAsync(RAM, 4, &Value, 0));
  EXPECT_EQ(Value, 0x11223344u);
  const U8 abSym[4] = {0x01, 0x02, 0x03, 0x04};
  ASSERT_EQ(0, pMgr->WriteSymDataAsync(_MemLoc(RAM + 8, 4), 4, nullptr, 0, abSym));
  EXPECT_EQ(abSym[0], 0x01);
  ASSERT_TRUE(PumpUntil([&] { return TEST_Read32((U32)RAM + 8) != 0x4B4A4948; }));
  // The typed writes store the host values; the little-endian board shows them as numbers.
  EXPECT_EQ(TEST_Read32((U32)RAM), 0x11223344u);
  EXPECT_EQ(TEST_Read32((U32)RAM + 8), 0x04030201u);
}

//
// Running: background access
//

TEST_F(DataCacheTest, RunningWithBackgroundAccessTheAnswerFollowsWithoutItIsRefused) {
  const Bytes Old = _Pattern(4, 0xC0);
  pMgr->WriteMemToCache(RAM, 4, Old.data());
  StartLoop();
  CAsker Asker;
  EXPECT_EQ(2, pMgr->ReadMemAsync(&Asker, RAM, 4, nullptr, 0, 0, 0, CDevice::PRIO_DEFAULT));
  ASSERT_TRUE(PumpUntil([&] { return Asker.aMem.size() == 1; }));
  EXPECT_EQ(Asker.aMem[0].Data, _Pattern(4, 0x40));

  SetBMA("SimBMA=0");
  EXPECT_EQ(1, pMgr->ReadMemAsync(&Asker, RAM + 16, 4, nullptr, 0, 0, 0, CDevice::PRIO_DEFAULT));
  EXPECT_EQ(CacheStates(RAM + 16, 4), Bytes(4, MEMCACHE_NOT_CACHED));
  Pump(30);
  EXPECT_EQ(Asker.aMem.size(), 1u);
  YELKINARM_Halt();
}

//
// Memory zones
//

TEST_F(DataCacheTest, TheRunningZoneAppliesToEmptyNamesWhileRunning) {
  struct CASE {
    bool Running;
    const char* sSetting; // VAR_MEM_ZONE_RUNNING
    const char* sName;    // name asked
    const char* sResult;  // null: the default zone
  };
  // clang-format off
  const CASE aCase[] = {
    {false, "AHB-AP",  nullptr,  nullptr},
    {true,  "AHB-AP",  nullptr,  "AHB-AP"},
    {true,  "AHB-AP",  "",       "AHB-AP"},
    {true,  "Default", nullptr,  nullptr},
    {true,  "",        nullptr,  nullptr},
    {true,  "AHB-AP",  "APB-AP", "APB-AP"},
  };
  // clang-format on
  for (const CASE& c : aCase) {
    SetHalted(!c.Running);
    SYSVAR_SetText(VAR_MEM_ZONE_RUNNING, c.sSetting);
    const char* s = CDeviceDataManager::ResolveMemZone(c.sName);
    if (c.sResult == nullptr) {
      EXPECT_EQ(s, nullptr) << c.sSetting;
    } else {
      EXPECT_STREQ(s, c.sResult) << c.sSetting;
    }
  }
  SetHalted(true);
  EXPECT_TRUE(CDeviceDataManager::IsSameMemZone(nullptr, "Default"));
  EXPECT_TRUE(CDeviceDataManager::IsSameMemZone("", nullptr));
  EXPECT_FALSE(CDeviceDataManager::IsSameMemZone("AHB-AP", nullptr));
  EXPECT_TRUE(CDeviceDataManager::IsSameMemZone("AHB-AP", "AHB-AP"));
}

//
// No target connected: the cache is all there is
//

class DataCacheOfflineTest : public DeviceTest {
protected:
  void SetUp() override {
    DeviceTest::SetUp();
    _SelectCaches();
    pMgr = CDeviceDataManager::GetInstance();
  }
  void TearDown() override {
    _CloseCaches();
    DeviceTest::TearDown();
  }
  CDeviceDataManager* pMgr = nullptr;
};

TEST_F(DataCacheOfflineTest, WritesChangeTheCacheAndUnknownBytesAreNoData) {
  Bytes a(8, 0x55), s(8, 0x55);
  // Without status bytes a read of bytes never cached fails; with them the states tell.
  EXPECT_EQ(-1, pMgr->ReadMem(RAM, nullptr, 8, 0, 0, 0, a.data(), nullptr));
  EXPECT_EQ(8, pMgr->ReadMem(RAM, nullptr, 8, 0, 0, 0, a.data(), s.data()));
  EXPECT_EQ(a, Bytes(8, 0));
  EXPECT_EQ(s, Bytes(8, MEMCACHE_NOT_CACHED));
  // A zone the cache does not know leaves the caller's buffers alone.
  Bytes z(4, 0x55), zs(4, 0x55);
  EXPECT_EQ(-1, pMgr->ReadMem(RAM, "AHB-AP", 4, 0, 0, 0, z.data(), nullptr));
  EXPECT_EQ(4, pMgr->ReadMem(RAM, "AHB-AP", 4, 0, 0, 0, z.data(), zs.data()));
  EXPECT_EQ(z, Bytes(4, 0x55));
  EXPECT_EQ(zs, Bytes(4, 0x55));
  QByteArray Text;
  EXPECT_EQ(-1, pMgr->ReadTargetString(RAM, Text));

  const Bytes Written = _Pattern(8, 0x61);
  pMgr->WriteMemAsync(RAM, 8, Written.data(), 0, 0, 0, nullptr);
  CAsker Asker;
  EXPECT_EQ(0, pMgr->ReadMemAsync(&Asker, RAM, 8, nullptr, 0, 0, 0, CDevice::PRIO_DEFAULT));
  ASSERT_EQ(Asker.aMem.size(), 1u);
  EXPECT_EQ(Asker.aMem[0].Data, Written);
  EXPECT_EQ(8, pMgr->ReadMem(RAM, nullptr, 8, 0, 0, 0, a.data(), nullptr));
  EXPECT_EQ(a, Written);
  U32 Item = 0x01020304;
  EXPECT_EQ(0, pMgr->WriteMemItemAsync(RAM + 8, 4, &Item, 0));
  U32 Back = 0;
  EXPECT_EQ(4, pMgr->ReadMemItem(RAM + 8, 4, 0, &Back));
  EXPECT_EQ(Back, Item);
  EXPECT_EQ(-1, pMgr->ReadTargetString(RAM, Text)); // the zero after it was never cached
  const U8 Zero = 0;
  pMgr->WriteMemToCache(RAM + 12, 1, &Zero);
  EXPECT_EQ(0, pMgr->ReadTargetString(RAM, Text));
  EXPECT_EQ(Text, QByteArray("abcdefgh\x04\x03\x02\x01", 13));
  Pump(30);
}

} // namespace
