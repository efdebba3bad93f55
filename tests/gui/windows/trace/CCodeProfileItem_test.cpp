// Code profile items and their statistics over trace_m3_O1.elf: keys, texts, copies and the
// default item; the statistics of functions, lines and instructions with counts set on the
// firmware's addresses.
#include <functional>
#include <set>
#include <vector>

#include "core/strconv.h"
#include "tests/gui/windows/trace/codeprofile_fixture.h"

namespace {

CCodeProfileItem _Item(CODE_PROFILE_ITEM_TYPE Type, U64 Addr = 0, U64 Size = 0) {
  CCodeProfileItem Item;
  Item.Type = Type;
  Item.Addr = Addr;
  Item.Size = Size;
  return Item;
}

} // namespace

TEST_F(CodeProfileTest, ItemKeysAndCopies) {
  CCodeProfileItem Root = _Item(CPI_ROOT);
  Root.Children.push_back(CCodeProfileItem::MakePlaceholder(CPI_NO_SOURCE));
  Root.UpdateChildLinks();
  EXPECT_EQ(Root.GetKey(), 10u);
  EXPECT_EQ(Root.Children[0].GetKey(), 22420u);
  // Instruction keys: a x 31 + (a + s) + 22103 modulo 2^32; the end saturates.
  const struct {
    U64 a, s;
    U32 Key;
  } aInsts[] = {
      {0x13a, 2, (U32)(0x13a * 31 + 0x13c + 22103)},
      {0x146, 4, (U32)(0x146 * 31 + 0x14a + 22103)},
      {0x100000010ull, 2, (U32)(0x10u * 31u + 0x12u + 22103u)},
      {~0ull - 1, 4, (U32)((U32)(~0ull - 1) * 31u + 0xFFFFFFFFu + 22103u)},
  };
  for (const auto& r : aInsts) {
    SCOPED_TRACE(r.a);
    EXPECT_EQ(_Item(CPI_INST, r.a, r.s).GetKey(), r.Key);
    EXPECT_EQ(CCodeProfileItem::InstKey(r.a, r.s), r.Key);
  }
  // A function's key depends on its handle only.
  CCodeProfileItem* pSum = nullptr;
  pModel->Rebuild(false, true);
  ASSERT_TRUE(pSum = Func("prof_sum"));
  CCodeProfileItem Other = _Item(CPI_FUNC, 0x1234, 8);
  Other.hSym = pSum->hSym;
  EXPECT_EQ(Other.GetKey(), pSum->GetKey());
  EXPECT_EQ(pSum->GetKey(), (U32)(pSum->hSym ^ (pSum->hSym >> 31)));
  // A copy re-links its subtree to itself; assignment computes the key anew.
  CCodeProfileItem Copy = *pSum;
  ASSERT_FALSE(Copy.Children.empty());
  EXPECT_EQ(Copy.Children[0].Parent, &Copy);
  EXPECT_EQ(Copy.Children[0].Children[0].Parent, &Copy.Children[0]);
  CCodeProfileItem Assigned;
  Assigned.Key = 77;
  Assigned = Copy;
  EXPECT_EQ(Assigned.Key, 0u);
  EXPECT_EQ(Assigned.Children.back().Parent, &Assigned);
  // Failed lookups answer the default item.
  EXPECT_EQ(CCodeProfileDataModel::FindItemByKey(0xDEADBEEF),
            &CCodeProfileDataModel::DefaultItem());
  EXPECT_EQ(pModel->GetItem(QModelIndex()), &CCodeProfileDataModel::DefaultItem());
  EXPECT_EQ(CCodeProfileDataModel::FindItemByKey(pSum->GetKey()), pSum);
}

TEST_F(CodeProfileTest, ItemTexts) {
  // Blank runs: the four replacements run once each, longest first.
  const struct {
    int Blanks;
    const char* sOut;
  } aRuns[] = {{1, "a b"}, {2, "a b"}, {5, "a b"}, {9, "a b"}, {38, "a b"}, {39, "a  b"}};
  for (const auto& r : aRuns) {
    const QString In = QStringLiteral("a") + QString(r.Blanks, QLatin1Char(' ')) + "b";
    EXPECT_EQ(CCodeProfileItem::CollapseBlanks(In), QString::fromLatin1(r.sOut)) << r.Blanks;
  }
  // A line item without a line number shows "[NoLine]" and stays a source line.
  const U64 Vectors = Start("sim_vectors");
  ASSERT_EQ(ELF_GetSrcLoc(Vectors + 0x10).Line, 0u);
  CCodeProfileItem NoLine = CODEPROFILE_PEEK::BuildLineItem(pModel.get(), {Vectors + 0x10, 4});
  EXPECT_EQ(NoLine.Type, CPI_SRC_LINE);
  EXPECT_EQ(NoLine.GetText(), QStringLiteral("[NoLine]"));
  // Source line 79 of trace.c with and without its number.
  SYSVAR_SetInt(PREF_CP_SHOW_LINE_NUMBERS, 1);
  CCodeProfileItem Line = CODEPROFILE_PEEK::BuildLineItem(pModel.get(), {0x144, 8});
  EXPECT_EQ(Line.GetText(), QStringLiteral("79: s += prof_square(i);"));
  SYSVAR_SetInt(PREF_CP_SHOW_LINE_NUMBERS, 0);
  Line.ClearTexts();
  EXPECT_EQ(Line.GetText(), QStringLiteral("s += prof_square(i);"));
  EXPECT_EQ(Line.GetFilterName(), Line.SrcLoc.ToString());
  // An instruction: its address, two blanks and its text; the filter name is the address.
  ASSERT_FALSE(Line.Children.empty());
  const CCodeProfileItem& Inst = Line.Children[0];
  EXPECT_TRUE(Inst.GetText().startsWith(QStringLiteral("00000144  mov")))
      << Inst.GetText().toStdString();
  EXPECT_EQ(Inst.GetFilterName(), QStringLiteral("00000144"));
  // A function's text is made once per setting of the name preferences and follows them.
  pModel->Rebuild(false, true);
  const CCodeProfileItem* pSum = Func("prof_sum");
  ASSERT_TRUE(pSum);
  const int OldSignatures = SYSVAR_GetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES);
  QStringList Texts;
  for (int Signatures : {1, 0, 1}) {
    SYSVAR_SetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES, Signatures);
    Texts << pSum->GetText();
    EXPECT_EQ(Texts.back(), ELF_GetSymDisplayName(pSum->hSym)) << Signatures;
    EXPECT_EQ(CCodeProfileItem(*pSum).GetText(), Texts.back()) << Signatures;
  }
  SYSVAR_SetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES, OldSignatures);
  EXPECT_NE(Texts[0], Texts[1]);
  EXPECT_EQ(Texts[0], Texts[2]);
  // Placeholders get their text back after ClearTexts.
  CCodeProfileItem Unaccounted = CCodeProfileItem::MakePlaceholder(CPI_UNACCOUNTED);
  Unaccounted.ClearTexts();
  EXPECT_EQ(Unaccounted.GetText(), QStringLiteral("[Unaccounted]"));
}

// Statistics from counts set on the firmware's addresses; one row each.
TEST_F(CodeProfileTest, StatisticsEdgeCases) {
  pModel->SetOption(CPM_GROUP_BY_FILES, true);
  pModel->Rebuild(false, true);
  const U64 Sum = Start("prof_sum"), It = Start("it_patterns");
  struct ROW {
    const char* sName;
    std::map<U64, std::pair<U64, U64>> Counts; // address -> fetches, not executed
    std::function<void(CodeProfileTest&)> Check;
  };
  auto Inst = [this](U64 a) -> const CCodeProfileItem& {
    CCodeProfileItem* p = FindAt(pModel->Root, CPI_INST, a);
    EXPECT_TRUE(p) << std::hex << a;
    return p ? *p : CCodeProfileDataModel::DefaultItem();
  };
  const ROW aRows[] = {
      {"run count from the first instruction",
       {{Sum, {3, 0}}, {Sum + 0xa, {20, 0}}, {Sum + 0xc, {20, 0}}},
       [&](CodeProfileTest& t) { EXPECT_EQ(t.Func("prof_sum")->Stats[0].RunCnt, 3u); }},
      {"line with two covered and one unfetched instruction",
       {{0x144, {1, 0}}, {0x146, {1, 0}}},
       [&](CodeProfileTest& t) {
         CCodeProfileItem* pLine = FindAt(t.pModel->Root, CPI_SRC_LINE, 0x144);
         ASSERT_TRUE(pLine);
         const CODE_PROFILE_STATS& s = pLine->Stats[0];
         EXPECT_EQ(s.NumInsts, 3u);
         EXPECT_EQ(s.NumLinesPartial, 1u);
         EXPECT_EQ(s.NumLinesCovered, 0u);
         EXPECT_EQ(s.SrcCoverage, 0.0f);
         EXPECT_EQ(s.SrcPartial, 100.0f);
       }},
      {"conditional always executed",
       {{It + 4, {5, 0}}},
       [&](CodeProfileTest&) {
         EXPECT_EQ(Inst(It + 4).Stats[0].NumInstsPartial, 1u);
         EXPECT_EQ(Inst(It + 4).Stats[0].NumInstsCovered, 0u);
       }},
      {"conditional never executed",
       {{It + 4, {5, 5}}},
       [&](CodeProfileTest&) {
         EXPECT_EQ(Inst(It + 4).Stats[0].NumInstsPartial, 1u);
         EXPECT_EQ(Inst(It + 4).Stats[0].NumInstsCovered, 0u);
       }},
      {"conditional both ways",
       {{It + 4, {5, 2}}},
       [&](CodeProfileTest&) {
         EXPECT_EQ(Inst(It + 4).Stats[0].NumInstsPartial, 0u);
         EXPECT_EQ(Inst(It + 4).Stats[0].NumInstsCovered, 1u);
         EXPECT_EQ(Inst(It + 4).Stats[0].ExecCnt, 3u);
       }},
      {"non-conditional fetched, never executed",
       {{It, {3, 3}}},
       [&](CodeProfileTest&) {
         EXPECT_EQ(Inst(It).Stats[0].NumInstsPartial, 0u);
         EXPECT_EQ(Inst(It).Stats[0].NumInstsCovered, 0u);
         EXPECT_EQ(Inst(It).Stats[0].RunCnt, 0u);
       }},
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.sName);
    PROF_Reset();
    SetCounts(r.Counts);
    pModel->UpdateStatistics();
    r.Check(*this);
    // The root accounts for every fetch.
    EXPECT_EQ(pModel->Root.Stats[1].FetchCnt, PROF_GetTotalFetchCount());
  }
}

TEST_F(CodeProfileTest, StatisticsLoadFiltersAndReset) {
  pModel->SetOption(CPM_GROUP_BY_FILES, true);
  pModel->Rebuild(false, true);
  const U64 Sum = Start("prof_sum");
  // All fetches of trace.c are in prof_sum; 10 more fall outside every item.
  const U64 F[2] = {4, 6};
  const U64 N[2] = {0, 0};
  PROF_SetCounts(Sum, 2, 20, 0, F, N);
  pModel->UpdateStatistics();
  CCodeProfileItem* pSum = Func("prof_sum");
  ASSERT_TRUE(pSum && pSum->Parent);
  EXPECT_EQ(pSum->Stats[1].FetchCnt, 10u);
  EXPECT_FLOAT_EQ(pSum->Stats[1].Load, 50.0f);
  CCodeProfileItem* pUnacc = Find(pModel->Root, CPI_UNACCOUNTED, "[Unaccounted]");
  ASSERT_TRUE(pUnacc);
  EXPECT_EQ(pUnacc->Stats[1].FetchCnt, 10u);
  EXPECT_EQ(pModel->Root.Stats[1].FetchCnt, 20u);
  EXPECT_FLOAT_EQ(pModel->Root.Stats[1].Load, 100.0f);
  pModel->SetOption(CPM_PARENT_RELATIVE_LOAD, true);
  EXPECT_FLOAT_EQ(pSum->Stats[1].Load, 100.0f);
  pModel->SetOption(CPM_PARENT_RELATIVE_LOAD, false);
  // Excluded from load: the unfiltered block keeps its count, the parent loses it.
  const U64 FileFetches = pSum->Parent->Stats[1].FetchCnt;
  pModel->AddFilters({ELF_GetSymQualifiedName(pSum->hSym, false)}, 0, CP_FILTER_LOAD);
  pSum = Func("prof_sum");
  EXPECT_EQ(pSum->Stats[0].FetchCnt, 10u);
  EXPECT_EQ(pSum->Stats[1].FetchCnt, 0u);
  EXPECT_EQ(pSum->Stats[1].Load, 0.0f);
  EXPECT_EQ(pSum->Parent->Stats[1].FetchCnt, FileFetches - 10);
  const QModelIndex Load = pModel->IndexOf(pSum, 5), Fetch = pModel->IndexOf(pSum, 4);
  EXPECT_EQ(Load.data().toString(), QString());
  EXPECT_EQ(Fetch.data().toString(), QStringLiteral("10"));
  // After a reset nothing was fetched.
  pModel->RemoveAllFilters();
  PROF_Reset();
  pModel->UpdateStatistics();
  pSum = Func("prof_sum");
  EXPECT_EQ(pSum->Stats[0].RunCnt, 0u);
  EXPECT_EQ(pSum->Stats[1].Load, 0.0f);
  EXPECT_EQ(pModel->IndexOf(pSum, 5).data().toString().trimmed(), QStringLiteral("0.00%"));
  EXPECT_EQ(pModel->IndexOf(pSum, 3).data().toString(), QStringLiteral("0"));
}

// The model's hashes keep neighbouring instruction keys near each other, but never put many
// keys on one bucket: consecutive keys (the ELF symbol handles of functions without debug
// information) take buckets of their own in a table of 2^16, and instruction keys of 2- and
// 4-byte instructions nearly so (two keys a bucket would leave at most 10,000 of 20,000).
TEST(CodeProfileKeyHash, KeysOfEveryKindSpreadOverTheBuckets) {
  const size_t Mask = (1u << 16) - 1;
  auto Buckets = [&](const std::vector<U32>& aKeys) {
    std::set<size_t> Seen;
    for (U32 k : aKeys)
      Seen.insert(qHash(CP_ITEM_KEY(k), 0) & Mask);
    return Seen.size();
  };
  std::vector<U32> aDense, aInsts;
  for (U32 i = 0; i < 20000; i++)
    aDense.push_back(0x5918000u ^ (0x1000u + i));
  for (U64 a = 0x08000000, i = 0; i < 20000; i++, a += 2 + 2 * (i % 4 == 0))
    aInsts.push_back(CCodeProfileItem::InstKey(a, 2 + 2 * (i % 4 == 0)));
  EXPECT_GE(Buckets(aDense), 19000u);
  EXPECT_GE(Buckets(aInsts), 15000u);
}
