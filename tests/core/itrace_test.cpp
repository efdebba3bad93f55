// Instruction-trace store: batches with dropping and blocks, time-stamp checks, the index and
// cycle conversions against the interpolation rules computed here, and the snapshot section
// checked with xz.

#include "core/itrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/hostif.h"
#include "core/itrace_priv.h"
#include "core/msg.h"
#include "tests/core/snapshot_stream.h"

namespace {

using snaptest::BYTES;
typedef YELKIN_STRACE_TIMESTAMP_INFO TS;

std::vector<std::string> Logged;

void Log(const char* sText, int Severity) {
  EXPECT_EQ(Severity, ITRACE_LOG_WARNING);
  Logged.push_back(sText);
}

// Addresses First, First+1, ... (newest first).
std::vector<U64> Addrs(U64 First, U64 n) {
  std::vector<U64> v(n);
  for (U64 i = 0; i < n; i++)
    v[i] = First + i;
  return v;
}

std::vector<U64> StoredInsts() {
  std::vector<U64> v(ITRACE_GetNumInsts());
  if (!v.empty()) CHUNKBUF_Read(ITRACE_GetInstBuffer(), 0, v.size(), v.data());
  return v;
}

// (instruction index, cycle count) of every stored time stamp, newest first.
std::vector<std::pair<U64, U64>> StoredTs() {
  std::vector<std::pair<U64, U64>> v;
  const CHUNKBUF* pTs = &_ITRACE_GetStore()->Timestamps;
  for (I64 i = 0; i < pTs->NumItems; i++) {
    const TS& t = *(const TS*)CHUNKBUF_At(pTs, i);
    v.push_back({_ITRACE_TsIndex(t), t.Cycles});
  }
  return v;
}

// The sizes of the blocks, walked as the trace window does, with their values.
std::vector<std::pair<U64, I32>> Blocks() {
  std::vector<std::pair<U64, I32>> v;
  U64 Index = 0;
  for (U64 n; (n = ITRACE_GetInstsToBlockEnd(Index)) != 0; Index += n)
    v.push_back({n, ITRACE_GetBlockValue((I64)v.size())});
  return v;
}

U64 Add(U64 First, U64 n, bool NewSequence, bool Continue = false, I32 Value = 0,
        std::vector<TS> Ts = {}, U64* pDropped = nullptr) {
  return ITRACE_AddInsts(n, Addrs(First, n).data(), Ts.size(), Ts.data(), NewSequence, Continue,
                         Value, pDropped);
}

class ITrace : public snaptest::StreamTest {
protected:
  void SetUp() override {
    MSG_InitCatalogue();
    ITRACE_Init(100, 0);
    ITRACE_LogCallback = Log;
    _ITRACE_ResetReported();
    Logged.clear();
  }
  void TearDown() override {
    ITRACE_Exit();
    ITRACE_LogCallback = nullptr;
  }
};

TEST_F(ITrace, SettingsAndEmptyBatches) {
  EXPECT_EQ(ITRACE_GetMaxInsts(), 100u);
  EXPECT_EQ(ITRACE_GetCpuFreq(), 1u); // 0 is stored as 1
  ASSERT_EQ(Add(1000, 10, true, false, 7, {{500, 2, 0}, {400, 5, 0}}), 10u);
  std::vector<TS> Ts = {{100, 0, 0}};
  U64 Dropped = 99;
  EXPECT_EQ(ITRACE_AddInsts(0, nullptr, 1, Ts.data(), true, false, 3, &Dropped), 0u);
  EXPECT_EQ(Dropped, 0u);
  EXPECT_EQ(StoredInsts(), Addrs(1000, 10));
  EXPECT_EQ(StoredTs(), (std::vector<std::pair<U64, U64>>{{2, 500}, {5, 400}}));
  EXPECT_EQ(Blocks(), (std::vector<std::pair<U64, I32>>{{10, 7}}));
  ITRACE_Exit();
  EXPECT_EQ(ITRACE_GetMaxInsts(), 0u);
  EXPECT_EQ(ITRACE_GetNumInsts(), 0u);
}

// The dropping rules: what exceeds the maximum goes from the old end, never the block that a
// continuing batch extends, and of a batch that does not fit the newest addresses are kept.
TEST_F(ITrace, DroppingAtTheMaximum) {
  struct ROW {
    const char* sWhat;
    std::vector<U64> Before; // sizes of the batches stored first, each a new sequence and block
    U64 n;                   // the batch added
    bool NewSequence;
    U64 Result, Dropped;
    std::vector<U64> BlockSizes; // afterwards
  };
  const ROW aRows[] = {
      {"new sequence of 30 onto 100", {100}, 30, true, 30, 30, {30, 70}},
      {"continuing 30 onto one block of 100", {100}, 30, false, 0, 0, {100}},
      {"new sequence of 150 onto 100", {100}, 150, true, 100, 100, {100}},
      {"continuing 30 onto blocks 60 (old) and 40", {60, 40}, 30, false, 30, 30, {70, 30}},
      {"continuing 80 onto blocks 60 (old) and 40", {60, 40}, 80, false, 60, 60, {100}},
      {"new sequence of 20 onto 50", {50}, 20, true, 20, 0, {20, 50}},
  };
  for (const ROW& Row : aRows) {
    ITRACE_Init(100, 0);
    U64 Next = 0;
    for (U64 n : Row.Before) {
      Add(Next, n, true, false, (I32)n, {{1000 - Next, 0, 0}});
      Next += n;
    }
    std::vector<U64> Old = StoredInsts();
    U64 Dropped = 99;
    EXPECT_EQ(Add(5000, Row.n, Row.NewSequence, false, -5, {}, &Dropped), Row.Result) << Row.sWhat;
    EXPECT_EQ(Dropped, Row.Dropped) << Row.sWhat;
    // Expected contents: a new sequence goes in front, a continuing batch behind the newest
    // block; the oldest of the old go.
    U64 At = Row.NewSequence ? 0 : Row.Before.back();
    std::vector<U64> Want(Old.begin(), Old.end() - (long)Row.Dropped);
    std::vector<U64> New = Addrs(5000, Row.Result);
    Want.insert(Want.begin() + (long)At, New.begin(), New.end());
    EXPECT_EQ(StoredInsts(), Want) << Row.sWhat;
    std::vector<U64> Sizes;
    for (auto& b : Blocks())
      Sizes.push_back(b.first);
    EXPECT_EQ(Sizes, Row.BlockSizes) << Row.sWhat;
    for (auto& t : StoredTs())
      EXPECT_LT(t.first, ITRACE_GetNumInsts()) << Row.sWhat; // none points past the end
  }
}

// A new read sequence opens a block unless the continue flag is set; a continuing batch goes
// behind the previous one and enlarges the newest block.
TEST_F(ITrace, BlocksOfSequences) {
  ASSERT_EQ(Add(100, 10, true, false, 1), 10u);
  ASSERT_EQ(Add(200, 5, false, false, 9), 5u); // continues: the value 9 is not used
  ASSERT_EQ(Add(300, 4, true, true, 9), 4u);   // new sequence, same block
  EXPECT_EQ(Blocks(), (std::vector<std::pair<U64, I32>>{{19, 1}}));
  ASSERT_EQ(Add(400, 3, true, false, 2), 3u);
  EXPECT_EQ(Blocks(), (std::vector<std::pair<U64, I32>>{{3, 2}, {19, 1}}));
  std::vector<U64> Want = Addrs(400, 3);
  for (U64 First : {300, 100, 200}) {
    std::vector<U64> Part = Addrs(First, First == 300 ? 4 : First == 100 ? 10 : 5);
    Want.insert(Want.end(), Part.begin(), Part.end());
  }
  EXPECT_EQ(StoredInsts(), Want);
  EXPECT_EQ(ITRACE_GetInstsToBlockEnd(5), 17u);
  EXPECT_EQ(ITRACE_GetInstsToBlockEnd(3), 19u);
  EXPECT_EQ(ITRACE_GetInstsToBlockEnd(22), 0u);
  EXPECT_EQ(ITRACE_GetInstsToBlockEnd(1000), 0u);
  EXPECT_EQ(ITRACE_GetBlockValue(2), -1);
  EXPECT_EQ(ITRACE_GetBlockValue(-1), -1);
  ITRACE_Clear();
  EXPECT_EQ(ITRACE_GetInstsToBlockEnd(0), 0u);
  EXPECT_EQ(ITRACE_GetBlockValue(0), -1);
}

// Time stamps of one read sequence must grow older (fewer cycles, higher index) from batch to
// batch; others are dropped and only the first of the run is reported.
TEST_F(ITrace, TimestampChecks) {
  std::vector<TS> A = {{900, 1, 77}, {800, 4, 77}, {850, 6, 77}, {700, 4, 77}, {600, 8, 77}};
  ASSERT_EQ(ITRACE_AddInsts(10, Addrs(0, 10).data(), A.size(), A.data(), true, false, 0, nullptr),
            10u);
  for (const TS& t : A)
    EXPECT_EQ(t.BatchPos, 0u); // overwritten with the batch's insert position
  Add(10, 5, false, false, 0, {{650, 0, 0}, {500, 2, 0}});
  EXPECT_EQ(StoredTs(),
            (std::vector<std::pair<U64, U64>>{{1, 900}, {4, 800}, {8, 600}, {12, 500}}));
  ASSERT_EQ(Logged.size(), 1u);
  EXPECT_NE(Logged[0].find("Invalid trace timestamp detected at cycle 850, buffer index 6"),
            std::string::npos)
      << Logged[0];
  // A new sequence starts the check again; the older time stamps move back with their batch.
  Add(20, 3, true, false, 0, {{2000, 0, 0}});
  EXPECT_EQ(StoredTs(), (std::vector<std::pair<U64, U64>>{
                            {0, 2000}, {4, 900}, {7, 800}, {11, 600}, {15, 500}}));
  Add(30, 2, false, false, 0, {{2100, 1, 0}}); // rejected quietly: reported once per run
  EXPECT_EQ(ITRACE_GetNumTimestamps(), 5u);
  EXPECT_EQ(Logged.size(), 1u);
  // A new sequence whose first batch has no time stamps still starts the check again.
  Add(40, 2, true, false, 0, {});
  Add(50, 2, false, false, 0, {{3000, 1, 0}});
  EXPECT_EQ(ITRACE_GetNumTimestamps(), 6u);
  EXPECT_EQ(StoredTs()[0], (std::pair<U64, U64>{3, 3000}));
  // Of a batch that does not fit, the time stamps of the addresses left out are not kept.
  ITRACE_Init(100, 0);
  Add(0, 150, true, false, 0, {{900, 50, 0}, {800, 120, 0}});
  EXPECT_EQ(StoredTs(), (std::vector<std::pair<U64, U64>>{{50, 900}}));
  // Dropping the oldest instructions takes their time stamps along.
  Add(500, 60, true, false, 0, {{1000, 10, 0}});
  EXPECT_EQ(StoredTs(), (std::vector<std::pair<U64, U64>>{{10, 1000}}));
}

// The conversions, written out from the interpolation rules over plain lists.
struct REF {
  std::vector<double> I, C; // index and cycles of each time stamp, newest first
  double Count;

  size_t N() const { return I.size(); }
  static double Pos(double d) { return d > 0 ? d : 1; }

  double InstToCycles(double x, int* pInterp) const {
    *pInterp = 1;
    size_t L = N() - 1;
    if (N() < 2) return Count - x;
    if (x < I[0]) return C[0] + (C[0] - C[1]) / Pos(I[1] - I[0]) * (I[0] - x);
    if (x >= I[L]) {
      double r = Count - I[L] <= 1 ? 1 : Count - I[L];
      double s1 = (C[L - 1] - C[L]) / Pos(I[L] - I[L - 1]), s2 = C[L] / r;
      double c = C[L] - (x - I[L]) * (s2 > s1 ? s1 : s2);
      return c < 0 ? 0 : c;
    }
    size_t k = 0;
    while (k + 1 < L && I[k + 1] <= std::floor(x))
      k++;
    if (std::fabs(x - I[k]) < 1e-15) {
      *pInterp = 0;
      return C[k];
    }
    return ((I[k + 1] - x) * C[k] + (x - I[k]) * C[k + 1]) / Pos(I[k + 1] - I[k]);
  }

  double CyclesToInst(double y) const {
    size_t L = N() - 1;
    auto D = [](double d) { return d >= 1 ? d : 1; };
    if (N() < 2) return Count - y;
    if (y > C[0]) return I[0] - (I[1] - I[0]) / D(C[0] - C[1]) * (y - C[0]);
    if (y < C[L]) {
      double s1 = (I[L] - I[L - 1]) / D(C[L - 1] - C[L]);
      double r = Count - I[L] <= 1 ? 1 : Count - I[L];
      double s2 = r / D(C[L]);
      return I[L] + (C[L] - y) * (s2 > s1 ? s2 : s1);
    }
    size_t k = 0;
    while (k + 1 < L && C[k + 1] >= std::floor(y))
      k++;
    if (std::fabs(y - C[k]) < 1e-15) return I[k];
    return ((y - C[k + 1]) * I[k] + (C[k] - y) * I[k + 1]) / D(C[k] - C[k + 1]);
  }
};

void ExpectConversions(const REF& Ref, const char* sWhat) {
  for (double x = -6; x <= Ref.Count + 300; x += 0.25) {
    double Cycles = -1;
    U8 Interp = 9;
    ASSERT_EQ(ITRACE_InstToCycles(x, &Cycles, &Interp), 0);
    int WantInterp;
    double Want = Ref.InstToCycles(x, &WantInterp);
    EXPECT_NEAR(Cycles, Want, 1e-9 * std::max(1.0, std::fabs(Want))) << sWhat << " index " << x;
    EXPECT_EQ(Interp, WantInterp) << sWhat << " index " << x;
  }
  double Top = Ref.C.empty() ? 100 : Ref.C[0];
  for (double y = -50; y <= Top + 400; y += 7.5) {
    double Index = -1;
    ASSERT_EQ(ITRACE_CyclesToInst(y, &Index), 0);
    double Want = Ref.CyclesToInst(y);
    EXPECT_NEAR(Index, Want, 1e-9 * std::max(1.0, std::fabs(Want))) << sWhat << " cycles " << y;
  }
}

TEST_F(ITrace, ConversionsFollowTheTimestamps) {
  REF Ref{{}, {}, 0};
  ExpectConversions(Ref, "no time stamps");
  // Two sequences: the first batch's time stamps move back by the second one's 20.
  Add(0, 40, true, false, 0, {{10000, 3, 0}, {9300, 10, 0}, {8000, 25, 0}});
  Ref = {{3}, {10000}, 40};
  Ref.I = {3, 10, 25};
  Ref.C = {10000, 9300, 8000};
  ExpectConversions(Ref, "one sequence");
  Add(100, 20, true, false, 0, {{12000, 2, 0}, {11000, 15, 0}});
  Ref = {{2, 15, 23, 30, 45}, {12000, 11000, 10000, 9300, 8000}, 60};
  ExpectConversions(Ref, "slope of the last pair"); // beyond the oldest falls to 0
  double Cycles;
  U8 Interp;
  ITRACE_InstToCycles(23, &Cycles, &Interp);
  EXPECT_EQ(Cycles, 10000);
  EXPECT_EQ(Interp, 0);
  ITRACE_InstToCycles(1000, &Cycles, nullptr);
  EXPECT_EQ(Cycles, 0);
  // Few cycles left at the oldest time stamp: the spread over the rest is the flatter slope.
  ITRACE_Init(100, 0);
  Add(0, 50, true, false, 0, {{5000, 0, 0}, {600, 10, 0}, {90, 30, 0}});
  ExpectConversions({{0, 10, 30}, {5000, 600, 90}, 50}, "slope of the spread");
  // A single time stamp is not enough to interpolate.
  ITRACE_Init(100, 0);
  Add(0, 50, true, false, 0, {{5000, 7, 0}});
  ExpectConversions({{7}, {5000}, 50}, "one time stamp");
}

class ITraceSection : public ITrace {
protected:
  // Two blocks, time stamps in both sequences.
  void Fill() {
    Add(0x8000, 40, true, false, 11, {{10000, 3, 0}, {9300, 10, 0}});
    Add(0x9000, 20, true, false, -3, {{12000, 2, 0}});
  }

  // The section as the store's contents say it should be written.
  static BYTES Expected() {
    const ITRACE_STORE* p = _ITRACE_GetStore();
    const CHUNKBUF* apBufs[] = {&p->Bounds, &p->Values, &p->Insts, &p->Timestamps};
    BYTES Body;
    for (const CHUNKBUF* pBuf : apBufs) {
      snaptest::Put(&Body, CHUNKBUF_MAGIC, 8);
      snaptest::Put(&Body, 12 + (U64)pBuf->NumItems * pBuf->ItemSize, 8);
      snaptest::Put(&Body, (U64)pBuf->NumItems, 8);
      snaptest::Put(&Body, pBuf->ItemSize, 4);
      for (I64 i = 0; i < pBuf->NumItems; i++) {
        const U8* pRec = (const U8*)CHUNKBUF_At(pBuf, i);
        Body.insert(Body.end(), pRec, pRec + pBuf->ItemSize);
      }
    }
    BYTES Section;
    snaptest::Put(&Section, ITRACE_MAGIC, 8);
    snaptest::Put(&Section, Body.size(), 8);
    Section.insert(Section.end(), Body.begin(), Body.end());
    return Section;
  }

  I32 Load(const std::string& File) {
    I32 r = 99;
    ReadStream(File, [&](int h) { r = ITRACE_Load(h); });
    return r;
  }
};

TEST_F(ITraceSection, SavedLayoutAndLoadBack) {
  Fill();
  std::string File = WriteStream("trace.snap", [](int h) { EXPECT_EQ(ITRACE_Save(h), 0); });
  BYTES Content = snaptest::ReadStreamContent(File);
  BYTES Section = Expected();
  EXPECT_EQ(Content, Section);
  EXPECT_EQ(snaptest::Get(Content, 8, 8), 112u + 8 * 2 + 4 * 2 + 8 * 60 + 16 * 3);
  EXPECT_EQ(snaptest::Get(Content, 16 + 28, 8), 20u); // the first boundary
  std::vector<U64> Insts = StoredInsts();
  auto Ts = StoredTs();
  auto Blk = Blocks();
  ITRACE_Init(10, 5); // loading does not apply the maximum
  SNAPSHOT_SetErrorText("");
  EXPECT_EQ(Load(File), 0);
  EXPECT_STREQ(SNAPSHOT_ErrorText, "");
  EXPECT_EQ(StoredInsts(), Insts);
  EXPECT_EQ(StoredTs(), Ts);
  EXPECT_EQ(Blocks(), Blk);
  EXPECT_EQ(Expected(), Section);
  EXPECT_EQ(_ITRACE_GetStore()->InstInsertPos, 0u);
  EXPECT_EQ(_ITRACE_GetStore()->TsInsertPos, 0u);
  EXPECT_EQ(ITRACE_Save(12345), -1); // not a stream
}

TEST_F(ITraceSection, AnotherSectionIsLeftAlone) {
  Fill();
  std::string File = WriteContent("other.snap", {1, 2, 3, 4, 5, 6, 7, 8, 9});
  std::vector<U64> Insts = StoredInsts();
  ReadStream(File, [&](int h) {
    EXPECT_EQ(ITRACE_Load(h), -2);
    U8 b = 0;
    EXPECT_EQ(CFILE_ReadByHandle(h, &b, 1), 0);
    EXPECT_EQ(b, 1);
  });
  EXPECT_EQ(StoredInsts(), Insts);
  EXPECT_EQ(ITRACE_GetNumTimestamps(), 3u);
}

// Damaged sections fail with the text of the part that failed.
TEST_F(ITraceSection, DamagedSectionsAreRefused) {
  Fill();
  BYTES Good = Expected();
  const size_t ValuesAt = 16 + 28 + 8 * 2;      // the values' record-buffer section
  const size_t InstsAt = ValuesAt + 28 + 4 * 2; // the instructions' section
  const size_t TsAt = InstsAt + 28 + 8 * 60;    // the time stamps' section
  struct ROW {
    const char* sWhat;
    size_t At; // byte changed, or where the content is cut
    int Value; // new byte value; -1 cuts the content there
    const char* sText;
  };
  const ROW aRows[] = {
      {"boundaries' magic", 16, 0x00, "error loading block layout"},
      {"values' record size", ValuesAt + 24, 8, "error loading block layout"},
      {"instructions cut short", InstsAt + 100, -1, "error loading instruction trace data"},
      {"time stamps' record size", TsAt + 24, 8, "error loading instruction trace data"},
      {"no section size", 12, -1, ""},
  };
  for (const ROW& Row : aRows) {
    BYTES Bad = Good;
    if (Row.Value < 0)
      Bad.resize(Row.At);
    else
      Bad[Row.At] = (U8)Row.Value;
    std::string File = WriteContent("bad.snap", Bad);
    SNAPSHOT_SetErrorText("");
    EXPECT_EQ(Load(File), -1) << Row.sWhat;
    EXPECT_STREQ(SNAPSHOT_ErrorText, Row.sText) << Row.sWhat;
  }
}

} // namespace
