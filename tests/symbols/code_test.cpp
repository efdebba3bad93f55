// Function code analysis beside objdump: instruction starts, counts and texts of every
// function through a core double fed from the fixtures' listings, the count caches, the size
// limits and the disassembly sync address.
#include <thread>

#include "core/codeimg.h"
#include "core/hostif.h"
#include "symbols/code_priv.h"
#include "symbols/symdb_priv.h"
#include "tests/symbols/code_double.h"
#include "tests/symbols/log_capture.h"
#include "tests/symbols/symdb_test_util.h"

namespace {

const U32 MAX_MNEMONIC = 7;

class CCodeTest : public CSymDbTest {
protected:
  void SetUp() override {
    CSymDbTest::SetUp();
    APP_SetGuiThread();
    m_PrevInfo = Core::Info;
    Core::Info.MaxMnemonicLen = MAX_MNEMONIC;
    Core::Info.MinInstLen = 2;
    CODE_ResetCaches();
  }
  void TearDown() override {
    CODE_ResetCaches();
    CODEIMG_Clear();
    Core::Info = m_PrevInfo;
    CSymDbTest::TearDown();
  }
  CORE_INFO m_PrevInfo = {};
};

// The text as the disassembly shows it, formatted here from objdump's row.
QString _Shown(const std::string& Row, U32 MaxMnemonic = MAX_MNEMONIC) {
  const QStringList Parts = QString::fromStdString(Row).split('\t');
  QString Text = Parts[0];
  if (Parts.size() < 2) return Text;
  Text = Text.leftJustified((int)MaxMnemonic + 1, ' ') + Parts[1];
  if (Parts.size() > 2) Text += " " + Parts.mid(2).join('\t');
  return Text;
}

} // namespace

// Every function's walk stops on objdump's rows (instructions and literal-pool words alike),
// caches objdump's texts, and counts objdump's instructions. Host code is counted only by its
// starts: the instruction-info cache keeps one record per two bytes.
TEST_F(CCodeTest, EveryFunctionMatchesTheObjdumpListing) {
  for (const SYMDB_FIXTURE& f : SYMDB_aFixtures) {
    SCOPED_TRACE(f.sName);
    ASSERT_EQ(Open(f), 0);
    Core::Info.MinInstLen = f.Arm ? 2 : 1;
    CCoreDouble Double(SymDbFixturePath(f), f.Arm);
    int NumFuncs = 0;
    for (ELF_SYM_HANDLE Func : ELF_GetFuncs()) {
      const CAddrRange R = ELF_GetFuncAddrRange(Func);
      if (R.Size == 0) continue;
      SCOPED_TRACE(ELF_GetSymName(Func).toStdString());
      std::vector<U64> Want;
      U64 WantInsts = 0;
      for (auto It = Double.s_Rows.lower_bound(R.Start);
           It != Double.s_Rows.end() && It->first < R.End(); ++It) {
        Want.push_back(It->first);
        WantInsts += !It->second.Data;
      }
      std::vector<U64> Got(Want.size() + 8);
      U32 Num = 0;
      ASSERT_EQ(CODE_GetInstAddrs(R.Start, R.End(), (U32)Got.size(), Got.data(), &Num), 0);
      Got.resize(Num);
      EXPECT_EQ(Got, Want);
      for (U64 a : Want)
        EXPECT_EQ(CODE_GetInstText(a), _Shown(Double.s_Rows[a].Text)) << std::hex << a;
      if (f.Arm) {
        EXPECT_EQ(ELF_GetFuncInstCount(Func), WantInsts);
      }
      NumFuncs++;
    }
    EXPECT_GE(NumFuncs, 3);
    if (f.Arm) {
      // A source file's count is that of its code ranges, all walked above.
      for (U32 FileNo : ELF_GetSrcFileNos()) {
        U64 Want = 0;
        for (const CAddrRange& r : ELF_GetSrcFileAddrRanges(FileNo)) {
          for (auto It = Double.s_Rows.lower_bound(r.Start);
               It != Double.s_Rows.end() && It->first < r.End(); ++It)
            Want += !It->second.Data;
        }
        EXPECT_EQ(ELF_GetSrcFileInstCount(FileNo), Want)
            << ELF_GetSrcFilePath(FileNo).toStdString();
      }
      EXPECT_EQ(ELF_GetSrcFileInstCount(12345), 0u);
      // Only the GUI thread starts instruction decoding.
      const ELF_SYM_HANDLE Main = ELF_FindSymsByName("main", true, false, false, false, false)[0];
      U64 OffThread = 1;
      std::thread([&] { OffThread = ELF_GetFuncInstCount(Main); }).join();
      EXPECT_EQ(OffThread, 0u);
      EXPECT_GT(ELF_GetFuncInstCount(Main), 0u);
    }
    CODE_ResetCaches();
    ELF_Close();
  }
}

TEST(CodeText, MnemonicsArePaddedToTheLongestMnemonic) {
  // clang-format off
  const struct { const char* sIn; U32 Max; const char* sOut; } aCases[] = {
    {"mov\tr0, r1",           7, "mov     r0, r1"},
    {"mov\tr0, r1\t@ note",    7, "mov     r0, r1 @ note"},
    {"ldr\tr3, [pc]\t@ (x)\ty", 7, "ldr     r3, [pc] @ (x)\ty"},
    {"nop",                   7, "nop"},
    {"bkpt\t0x00ab",          4, "bkpt 0x00ab"},
    {"vldmia\t{s0}",          4, "vldmia {s0}"},
    {"\tr0",                  3, "    r0"},
  };
  // clang-format on
  for (const auto& c : aCases)
    EXPECT_EQ(_CODE_FormatInstText(c.sIn, c.Max), c.sOut) << c.sIn;
}

TEST_F(CCodeTest, CountsKeepRangesWithTheSameHashApart) {
  Core::InstAlignment = 2;
  INSTINFO_API.Clear();
  INST_INFO Info = {};
  Info.Size = 4;
  for (U64 a : {0x100, 0x104, 0x1C0, 0x1C4, 0x1C8})
    ASSERT_EQ(INSTINFO_API.Put(a, &Info), 0);
  EXPECT_EQ(CODE_GetInstCount(0x100, 0x108), 2u);
  EXPECT_EQ(CODE_GetInstCount(0x101, 0x108), 2u); // from the aligned start
  // Two ranges and two lists whose 32-bit hashes coincide.
  ASSERT_EQ(_CODE_RangeHash(0x100, 0x200), _CODE_RangeHash(0x102, 0x1C2));
  EXPECT_EQ(CODE_GetInstCount(0x100, 0x200), 5u);
  EXPECT_EQ(CODE_GetInstCount(0x102, 0x1C2), 2u);
  const QAddrRanges A = {{0x100, 0x100}}, B = {{0x102, 0xC0}};
  ASSERT_EQ(_CODE_RangesHash(A), _CODE_RangesHash(B));
  EXPECT_EQ(CODE_GetInstCountOfRanges(A), 5u);
  EXPECT_EQ(CODE_GetInstCountOfRanges(B), 2u);
  EXPECT_EQ(CODE_GetInstCountOfRanges({{0x100, 8}, {0x1C0, 0x10}}), 5u);
  // Cached until the reset, although the cache changed underneath.
  INSTINFO_API.Clear();
  EXPECT_EQ(CODE_GetInstCount(0x100, 0x200), 5u);
  CODE_ResetCaches();
  EXPECT_EQ(CODE_GetInstCount(0x100, 0x200), 0u);
  EXPECT_EQ(CODE_GetInstCount(0x200, 0x100), 0u);
}

TEST_F(CCodeTest, OversizedRangesAreRefusedWithAWarning) {
  CLogCapture Log;
  Core::InstAlignment = 2;
  EXPECT_EQ(CODE_GetInstCount(0x1000, 0x1000), 0u);
  U64 Addr = 0;
  EXPECT_EQ(CODE_GetInstAddrs(0x1000, 0x1000, 1, &Addr), -1);
  EXPECT_TRUE(Log.Warnings().isEmpty());
  EXPECT_EQ(CODE_GetInstCount(0x1000, 0x1000 + 100000000), 0u);
  EXPECT_EQ(CODE_GetInstAddrs(0x2000, 0x2000 + 100000000, 1, &Addr), -1);
  const CODE_RANGE aRanges[] = {{0x3000, 0x3000 + 100000000}, {0x10, 0x14}, {0x20, 0x20}};
  EXPECT_EQ(CODE_AnalyzeRanges(3, aRanges), 1);
  EXPECT_EQ(CODE_AnalyzeRanges(1, nullptr), -1);
  EXPECT_EQ(Log.Warnings(),
            QStringList({
                "Size of function @ 0x1000 exceeds limit for instruction count analysis",
                "Size of function @ 0x2000 exceeds limit for disassembly analysis",
                "Size of function @ 0x3000 exceeds limit for disassembly analysis",
            }));
  // Without a plug-in every walk still advances by the minimum instruction size.
  std::vector<U64> Got(8);
  U32 Num = 0;
  EXPECT_EQ(CODE_GetInstAddrs(0x11, 0x18, 8, Got.data(), &Num), 0);
  EXPECT_EQ(Num, 4u); // 0x10 (aligned down by 2), 0x12, 0x14, 0x16
  EXPECT_EQ(Got[0], 0x10u);
  EXPECT_TRUE(CODE_GetInstText(0x10).isEmpty());
  EXPECT_FALSE(CODE_HasInstText(0x10));
}

TEST_F(CCodeTest, DisassemblyStartsAtTheNearestFunctionOrMappingRegion) {
  const SYMDB_FIXTURE Fw = {"thumb_le_dw4.elf", true};
  ASSERT_EQ(Open(Fw), 0);
  const U64 Main =
      ELF_GetSymAddr(ELF_FindSymsByName("main", true, false, false, false, false)[0], true);
  const U64 Lowest = g_SymDb.LowestFuncSymAddr;
  CODEIMG_SEGMENT Seg = {};
  Seg.Addr = Lowest - 0x100;
  Seg.Size = 0x40000;
  static U8 s_abBytes[0x40000];
  Seg.pData = s_abBytes;
  Seg.FileSize = Seg.DataLen = sizeof(s_abBytes);
  ASSERT_EQ(CODEIMG_SetSegments(1, &Seg), 0);
  static U64 s_RegionStart;
  Core::SERVICES Services = {};
  Services.pfFindMappingSymbol = [](U64 Addr) -> I64 { return Addr >= s_RegionStart ? 0 : -1; };
  Services.pfGetMappingSymbol = [](I64, U8* pKind, U64* pStart) {
    *pKind = 0;
    *pStart = s_RegionStart;
    return 0;
  };
  Core::SetServices(&Services);
  s_RegionStart = ~0ull; // no region covers anything
  EXPECT_EQ(CODE_FindDasmSyncAddr(Main + 6), Main);
  EXPECT_EQ(CODE_FindDasmSyncAddr(Seg.Addr - 4), Seg.Addr - 4); // outside the code image
  EXPECT_EQ(CODE_FindDasmSyncAddr(Lowest - 0x80), Seg.Addr);    // no symbol below
  EXPECT_EQ(CODE_FindDasmSyncAddr(Main + 20000), Main + 20000); // too far behind
  s_RegionStart = Main + 3; // a later region, rounded down to the alignment
  EXPECT_EQ(CODE_FindDasmSyncAddr(Main + 8), Main + 2);
  EXPECT_EQ(CODE_FindDasmSyncAddr(Main + 3), Main + 3); // the region starts at the address
  Core::SetServices(nullptr);
  // Functions below the code image are not walked.
  EXPECT_EQ(CODE_AnalyzeFunc(Main), 0);
  EXPECT_EQ(CODE_AnalyzeFunc(Seg.Addr - 0x1000), -1);
  Seg.Addr = Main + 0x10;
  ASSERT_EQ(CODEIMG_SetSegments(1, &Seg), 0);
  EXPECT_EQ(CODE_AnalyzeFunc(Main), -1);
}

// Texts cached in any order (here from the program's last row to its first, across the pages
// the store keeps them in) are found at their own addresses only, once each, and stay so when
// an address is analysed again; a reset empties the store.
TEST_F(CCodeTest, TextsCachedInAnyOrderAreFoundAtTheirAddressesOnly) {
  std::vector<SYMDB_FIXTURE> aFixture(std::begin(SYMDB_aFixtures), std::end(SYMDB_aFixtures));
  aFixture.push_back({"../sim/libc_m3_Os.elf", true}); // code over several kilobytes
  const U32 MaxMnemonic = 12;                          // the library's longest is 8
  Core::Info.MaxMnemonicLen = MaxMnemonic;
  for (const SYMDB_FIXTURE& f : aFixture) {
    SCOPED_TRACE(f.sName);
    ASSERT_EQ(Open(f), 0);
    Core::Info.MinInstLen = f.Arm ? 2 : 1;
    CCoreDouble Double(SymDbFixturePath(f), f.Arm);
    std::vector<U64> Addrs;
    for (const auto& Row : Double.s_Rows)
      Addrs.push_back(Row.first);
    ASSERT_GE(Addrs.size(), 20u);
    const bool Wide = Addrs.back() - Addrs.front() > 2048;
    for (auto It = Addrs.rbegin(); It != Addrs.rend(); ++It)
      CODE_AnalyzeInst(*It);
    U32 NumTexts = 0;
    for (U64 a : Addrs) {
      if (!CODE_HasInstText(a)) continue;
      NumTexts++;
      EXPECT_EQ(CODE_GetInstText(a), _Shown(Double.s_Rows[a].Text, MaxMnemonic)) << std::hex << a;
      if (Double.s_Rows.count(a + 1) == 0) {
        EXPECT_FALSE(CODE_HasInstText(a + 1)) << std::hex << a + 1;
        EXPECT_TRUE(CODE_GetInstText(a + 1).isEmpty()) << std::hex << a + 1;
      }
    }
    EXPECT_GE(NumTexts, 20u);
    EXPECT_EQ(_CODE_NumCachedTexts(), NumTexts);
    CODE_AnalyzeInst(Addrs.front());
    EXPECT_EQ(_CODE_NumCachedTexts(), NumTexts);
    EXPECT_EQ(CODE_GetInstText(Addrs.front()),
              _Shown(Double.s_Rows[Addrs.front()].Text, MaxMnemonic));
    EXPECT_FALSE(CODE_HasInstText(~0ull));
    if (f.sName[0] == '.') {
      EXPECT_TRUE(Wide);
    }
    CODE_ResetCaches();
    EXPECT_EQ(_CODE_NumCachedTexts(), 0u);
    EXPECT_FALSE(CODE_HasInstText(Addrs.front()));
    ELF_Close();
  }
}
