// The code profile tree against arm-none-eabi-objdump and nm, its edge cases, the filters,
// and the item model under QAbstractItemModelTester with the roles read back.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <set>

#include "core/hostif.h"
#include "gui/framework/viewstreams.h"
#include "script/action.h"
#include "script/action_table.h"
#include "symbols/code.h"
#include "tests/elf/elf_builder.h"
#include "tests/gui/windows/trace/codeprofile_fixture.h"

namespace {

// Source file of every function start (objdump's rows), "[NoSource]" without a row.
std::map<U64, std::string> _FileOfAddr(const std::vector<CP_LINE_ROW>& Rows) {
  std::map<U64, std::string> Out;
  for (const CP_LINE_ROW& r : Rows) {
    if (r.Line) Out[r.Addr] = r.sFile;
  }
  return Out;
}

// Deliberate differences with objdump's line rows.
const struct {
  const char* sWhat;   // the difference
  const char* sReason; // why
} _aLineRowDifferences[] = {
    {"rows without the statement flag are left out",
     "the symbol database starts source lines at statement rows only, as a debugger steps"},
};

// The line of each address of [Start, End) by objdump's statement rows: the last row at an
// address wins and holds until the next address.
std::map<U32, std::set<U64>> _LineAddrs(const std::vector<CP_LINE_ROW>& Rows, U64 Start, U64 End) {
  (void)_aLineRowDifferences;
  std::map<U64, U32> LineAt;
  for (const CP_LINE_ROW& r : Rows) {
    if (r.Stmt && r.Addr >= Start && r.Addr < End) LineAt[r.Addr] = r.Line;
  }
  std::map<U32, std::set<U64>> Out;
  for (auto it = LineAt.begin(); it != LineAt.end(); ++it) {
    const U64 Next = std::next(it) == LineAt.end() ? End : std::next(it)->first;
    for (U64 a = it->first; a < Next; a += 2)
      Out[it->second].insert(a);
  }
  return Out;
}

void _Walk(const CCodeProfileItem& Item, const std::function<void(const CCodeProfileItem&)>& f) {
  f(Item);
  for (const CCodeProfileItem& Child : Item.Children)
    _Walk(Child, f);
}

// Records the filter commands that a check box runs and applies them to the model.
class CFilterCommands : public QWidget {
public:
  explicit CFilterCommands(CCodeProfileDataModel* pModel) {
    const struct {
      const char* sName;
      int Id, Include, Kind;
    } aCmds[] = {
        {"actionProfileExclude", CP_ACTION_PROFILE_EXCLUDE, 0, CP_FILTER_LOAD},
        {"actionProfileInclude", CP_ACTION_PROFILE_INCLUDE, 1, CP_FILTER_LOAD},
        {"actionCoverageExclude", CP_ACTION_COVERAGE_EXCLUDE, 0, CP_FILTER_COVERAGE},
        {"actionCoverageInclude", CP_ACTION_COVERAGE_INCLUDE, 1, CP_FILTER_COVERAGE},
    };
    for (const auto& c : aCmds) {
      auto* pAction = new QAction(this);
      pAction->setObjectName(QString::fromLatin1(c.sName));
      addAction(pAction);
      const int Id = c.Id, Include = c.Include, Kind = c.Kind;
      QObject::connect(pAction, &QAction::triggered, this, [this, pModel, Id, Include, Kind]() {
        const QString Arg = ACTION_GetArg(Id);
        Calls << ACTION_GetCommandName(Id) + "(" + Arg + ")";
        pModel->AddFilters({Arg}, Include, Kind);
      });
    }
    ACTION_LinkWidgetActions(this);
  }
  QStringList Calls;
};

// A statistics block as text, every field exact.
QString _BlockText(const CODE_PROFILE_STATS& b) {
  return QString::asprintf(" {%u %u %llu %llu %u %u %u %u %llu %a %a %a %a %a}", b.NumInsts,
                           b.NumLines, (unsigned long long)b.FetchCnt,
                           (unsigned long long)b.ExecCnt, b.NumInstsCovered, b.NumInstsPartial,
                           b.NumLinesCovered, b.NumLinesPartial, (unsigned long long)b.RunCnt,
                           b.Load, b.SrcCoverage, b.SrcPartial, b.InstCoverage, b.InstPartial);
}

// Every row of a model, depth first: its place, the texts and check states of the six columns
// and both statistics blocks, one line each.
std::vector<std::string> _Rows(CCodeProfileDataModel& m, const QModelIndex& Parent = QModelIndex(),
                               int Depth = 0) {
  std::vector<std::string> Out;
  for (int r = 0; r < m.rowCount(Parent); r++) {
    const QModelIndex Index = m.index(r, 0, Parent);
    const CCodeProfileItem& Item = *m.GetItem(Index);
    QString s = QString::asprintf("%d/%d type %d key %x:", Depth, r, Item.Type, Item.GetKey());
    for (int c = 0; c < 6; c++) {
      const QModelIndex Cell = m.index(r, c, Parent);
      s += " [" + m.data(Cell, Qt::DisplayRole).toString() + "|" +
           m.data(Cell, Qt::CheckStateRole).toString() + "]";
    }
    for (const CODE_PROFILE_STATS& b : Item.Stats)
      s += _BlockText(b);
    Out.push_back(s.toStdString());
    const std::vector<std::string> Below = _Rows(m, Index, Depth + 1);
    Out.insert(Out.end(), Below.begin(), Below.end());
  }
  return Out;
}

// Fetches of the instructions of every function item, counting the instructions through all of
// them: those whose number k has k % Skip != 0 once, and those with k % Twice == 0 once more.
std::vector<U64> _SomeFetches(U32 Skip, U32 Twice) {
  std::vector<U64> aFetches;
  U32 k = 0;
  for (const CAddrRange& r : ELF_GetAllFuncAddrRanges()) {
    if (r.Size == 0 || r.Size > CP_MAX_ITEM_SIZE || r.Start == ~0ull) continue;
    std::vector<U64> aAddrs(r.Size / 2 + 1);
    U32 n = 0;
    CODE_GetInstAddrs(r.Start, r.End(), (U32)aAddrs.size(), aAddrs.data(), &n);
    for (U32 i = 0; i < n; i++, k++) {
      if (k % Skip) aFetches.push_back(aAddrs[i]);
      if (k % Twice == 0) aFetches.push_back(aAddrs[i]);
    }
  }
  return aFetches;
}

QStringList g_Console; // console lines while captured
void _OnConsole(const QString& Text, I32) {
  g_Console << Text;
}

} // namespace

// Grouped by files, built whole and sorted, against objdump's line rows and nm's functions.
TEST_F(CodeProfileTest, TreeAgainstTools) {
  pModel->SetOption(CPM_GROUP_BY_FILES, true);
  pModel->Rebuild(false, true);
  const CCodeProfileItem& Root = pModel->Root;
  std::set<std::string> Files, RowFiles;
  for (const CP_LINE_ROW& r : LineRows)
    RowFiles.insert(r.sFile);
  ASSERT_GE(Root.Children.size(), 3u);
  for (size_t i = 0; i + 2 < Root.Children.size(); i++) {
    EXPECT_EQ(Root.Children[i].Type, CPI_SRC_FILE);
    Files.insert(Root.Children[i].GetText().toStdString());
  }
  EXPECT_EQ(Files, RowFiles);
  EXPECT_EQ(Root.Children[Root.Children.size() - 2].Type, CPI_NO_SOURCE);
  EXPECT_EQ(Root.Children.back().Type, CPI_UNACCOUNTED);
  // Function items: nm's functions under the file of their first row.
  const std::map<U64, std::string> FileOf = _FileOfAddr(LineRows);
  std::map<U64, std::string> Expected, Built;
  for (const auto& [Name, f] : Funcs) {
    if (f.Size && f.Size <= CP_MAX_ITEM_SIZE && FileOf.count(f.Start))
      Expected[f.Start] = FileOf.at(f.Start);
  }
  for (const CCodeProfileItem& File : Root.Children) {
    for (const CCodeProfileItem& Func : File.Children) {
      if (Func.Type == CPI_FUNC && File.Type == CPI_SRC_FILE)
        Built[Func.Addr] = File.GetText().toStdString();
    }
  }
  EXPECT_EQ(Built, Expected);
  // Under prof_sum: lines and their addresses as objdump's rows, instructions at objdump's
  // boundaries with its mnemonics.
  const CP_NM_FUNC& Sum = Funcs.at("prof_sum");
  CCodeProfileItem* pSum = Func("prof_sum");
  ASSERT_TRUE(pSum);
  std::map<U32, std::set<U64>> Lines;
  std::map<U64, U64> Insts;
  for (const CCodeProfileItem& Line : pSum->Children) {
    EXPECT_EQ(Line.Type, CPI_SRC_LINE) << Line.GetText().toStdString();
    for (const CAddrRange& r : Line.Ranges) {
      for (U64 a = r.Start; a < r.End(); a += 2)
        Lines[Line.SrcLoc.Line].insert(a);
    }
    for (const CCodeProfileItem& Inst : Line.Children)
      Insts[Inst.Addr] = Inst.Size;
  }
  EXPECT_EQ(Lines, _LineAddrs(LineRows, Sum.Start, Sum.Start + Sum.Size));
  const std::map<U64, TEST_OBJDUMP_INSN> Dump = TEST_ObjdumpInsns(Elf);
  std::map<U64, U64> DumpInsts;
  for (const auto& [a, Insn] : Dump) {
    if (a >= Sum.Start && a < Sum.Start + Sum.Size) DumpInsts[a] = Insn.Size;
  }
  EXPECT_EQ(Insts, DumpInsts);
  for (const auto& [a, n] : Insts) {
    CCodeProfileItem* pInst = FindAt(pModel->Root, CPI_INST, a);
    ASSERT_TRUE(pInst);
    // The decoder leaves out objdump's width suffixes and comments; the mnemonic matches.
    const QString Text = pInst->GetText().mid(10);
    const QString Mnemonic = Text.section(QLatin1Char(' '), 0, 0).toLower();
    EXPECT_TRUE(!Mnemonic.isEmpty() &&
                QString::fromStdString(Dump.at(a).sMnemonic).startsWith(Mnemonic))
        << Text.toStdString();
    EXPECT_FALSE(Text.contains(QStringLiteral("  "))) << Text.toStdString();
  }
}

TEST_F(CodeProfileTest, TreeEdgeCases) {
  // Flat: functions at the top, "[Unaccounted]" last; sorted by text.
  pModel->Rebuild(false, true);
  const CCodeProfileItem& Root = pModel->Root;
  ASSERT_GE(Root.Children.size(), 2u);
  EXPECT_EQ(Root.Children.back().Type, CPI_UNACCOUNTED);
  for (size_t i = 0; i + 1 < Root.Children.size(); i++) {
    EXPECT_TRUE(Root.Children[i].Type == CPI_FUNC || Root.Children[i].Type == CPI_NO_FUNCTION);
    if (i + 2 < Root.Children.size() && Root.Children[i + 1].Type == CPI_FUNC) {
      EXPECT_LE(Root.Children[i].GetText().toLower(), Root.Children[i + 1].GetText().toLower());
    }
  }
  // A function whose rows cover its code has no "[NoLine]".
  for (const CCodeProfileItem& Line : Func("prof_sum")->Children)
    EXPECT_NE(Line.Type, CPI_NO_LINE);
  // Lazy: a function reports its placeholder until populated.
  pModel->Rebuild(true, false);
  CCodeProfileItem* pSum = Func("prof_sum");
  ASSERT_TRUE(pSum);
  const QModelIndex Index = pModel->IndexOf(pSum);
  EXPECT_EQ(pModel->rowCount(Index), 1);
  EXPECT_FALSE(pModel->index(0, 0, Index).data().isValid());
  EXPECT_TRUE(pModel->Populate(Index, true));
  EXPECT_FALSE(pModel->Populate(Index, true));
  EXPECT_GT(pModel->rowCount(Index), 1);
  EXPECT_TRUE(pSum->Children[0].IsReal());
  // Grouped: "[NoSource]" present (also without children), then "[Unaccounted]".
  pModel->SetOption(CPM_GROUP_BY_FILES, true);
  pModel->Rebuild(false, true);
  ASSERT_GE(Root.Children.size(), 2u);
  EXPECT_EQ(Root.Children[Root.Children.size() - 2].GetText(), QStringLiteral("[NoSource]"));
  EXPECT_EQ(Root.Children[Root.Children.size() - 2].GetKey(), 22420u);
  // No program: no children, no "[Unaccounted]".
  TEST_CloseProgram();
  ELF_Close();
  pModel->Rebuild(false, true);
  EXPECT_TRUE(pModel->Root.Children.empty());
  EXPECT_TRUE(pModel->IsProfileTreeEmpty());
}

// One row per filter case; each starts from a fresh lazily built tree, grouped by files.
TEST_F(CodeProfileTest, FilterEdgeCases) {
  pModel->SetOption(CPM_GROUP_BY_FILES, true);
  const U64 Main = Start("main"), Sum = Start("prof_sum");
  const QString MainName = QStringLiteral("main"), SumName = QStringLiteral("prof_sum");
  struct ROW {
    const char* sName;
    std::function<void(CodeProfileTest&, CCodeProfileDataModel&)> Run;
  };
  auto Excl = [](CCodeProfileDataModel& m, CCodeProfileItem* p, int Kind) {
    return p && m.IsExcluded(*p, Kind);
  };
  const ROW aRows[] = {
      {"exclude * then include main",
       [&](CodeProfileTest& t, CCodeProfileDataModel& m) {
         const U64 F[1] = {7}, N[1] = {0};
         PROF_SetCounts(Main, 1, 7, 0, F, N);
         m.AddFilters({"*"}, 0, CP_FILTER_LOAD);
         m.AddFilters({MainName}, 1, CP_FILTER_LOAD);
         CCodeProfileItem* pMain = t.Func("main");
         ASSERT_TRUE(pMain);
         EXPECT_FALSE(Excl(m, pMain, CP_FILTER_LOAD));
         EXPECT_FALSE(Excl(m, pMain->Parent, CP_FILTER_LOAD));
         EXPECT_FALSE(Excl(m, &pMain->Children[0], CP_FILTER_LOAD));
         EXPECT_TRUE(Excl(m, &m.Root, CP_FILTER_LOAD));
         EXPECT_TRUE(Excl(m, t.Func("prof_sum"), CP_FILTER_LOAD));
         EXPECT_EQ(m.Root.Stats[1].FetchCnt, 0u);
         EXPECT_EQ(pMain->Stats[1].FetchCnt, 7u);
         EXPECT_EQ(pMain->Stats[1].Load, 0.0f);
         m.SetOption(CPM_PARENT_RELATIVE_LOAD, true);
         EXPECT_FLOAT_EQ(t.Func("main")->Stats[1].Load, 100.0f);
         m.SetOption(CPM_PARENT_RELATIVE_LOAD, false);
       }},
      {"coverage exclude * then include *",
       [&](CodeProfileTest&, CCodeProfileDataModel& m) {
         m.AddFilters({"*"}, 0, CP_FILTER_COVERAGE);
         EXPECT_FALSE(m.CoverageFilters.Excluded.isEmpty());
         m.AddFilters({"*"}, 1, CP_FILTER_COVERAGE);
         EXPECT_EQ(m.CoverageFilters.Filters.size(), 1);
         _Walk(m.Root, [&](const CCodeProfileItem& i) {
           EXPECT_FALSE(m.CoverageFilters.Excluded.contains(i.GetKey()));
         });
       }},
      {"no filtered items after exclude *",
       [&](CodeProfileTest&, CCodeProfileDataModel& m) {
         m.AddFilters({"*"}, 0, CP_FILTER_LOAD);
         EXPECT_TRUE(m.GetFilteredItems(CP_FILTER_LOAD).Children.empty());
       }},
      {"*prof_s* and prof_* forms",
       [&](CodeProfileTest& t, CCodeProfileDataModel& m) {
         m.AddFilters({"*prof_s*"}, 0, CP_FILTER_COVERAGE);
         m.AddFilters({"prof_*"}, 0, CP_FILTER_LOAD);
         CCodeProfileItem* pLine = FindAt(m.Root, CPI_SRC_LINE, 0x144);
         EXPECT_TRUE(Excl(m, pLine, CP_FILTER_COVERAGE));
         EXPECT_FALSE(Excl(m, pLine, CP_FILTER_LOAD) && !Excl(m, pLine->Parent, CP_FILTER_LOAD));
         EXPECT_TRUE(Excl(m, t.Func("prof_square"), CP_FILTER_LOAD));
         EXPECT_TRUE(Excl(m, t.Func("prof_sum"), CP_FILTER_COVERAGE));
         EXPECT_FALSE(Excl(m, t.Func("main"), CP_FILTER_LOAD));
         EXPECT_FALSE(Excl(m, t.Func("main"), CP_FILTER_COVERAGE));
         const CCodeProfileItem List = m.GetFilteredItems(CP_FILTER_LOAD);
         ASSERT_EQ(List.Children.size(), 2u);
         EXPECT_LT(List.Children[0].GetText(), List.Children[1].GetText());
       }},
      {"hexadecimal address with and without 0x",
       [&](CodeProfileTest&, CCodeProfileDataModel& m) {
         m.AddFilters({"146"}, 0, CP_FILTER_COVERAGE);
         m.AddFilters({"0x14A"}, 0, CP_FILTER_LOAD);
         m.AddFilters({"0000014c"}, 0, CP_FILTER_LOAD);
         EXPECT_TRUE(Excl(m, FindAt(m.Root, CPI_INST, 0x146), CP_FILTER_COVERAGE));
         EXPECT_FALSE(Excl(m, FindAt(m.Root, CPI_INST, 0x144), CP_FILTER_COVERAGE));
         EXPECT_TRUE(Excl(m, FindAt(m.Root, CPI_INST, 0x14a), CP_FILTER_LOAD));
         EXPECT_TRUE(Excl(m, FindAt(m.Root, CPI_INST, 0x14c), CP_FILTER_LOAD));
         EXPECT_TRUE(CCodeProfileDataModel::IsAddrExcludedFromCoverage(0x146));
         EXPECT_FALSE(CCodeProfileDataModel::IsAddrExcludedFromCoverage(0x144));
         EXPECT_TRUE(CCodeProfileDataModel::IsAddrExcludedFromLoad(0x14a));
         EXPECT_TRUE(PROF_ExcludeTest(0x146));
       }},
      {"line location text; the partly excluded state",
       [&](CodeProfileTest& t, CCodeProfileDataModel& m) {
         m.PopulateAll(QModelIndex());
         CCodeProfileItem* pLine = FindAt(m.Root, CPI_SRC_LINE, 0x144);
         ASSERT_TRUE(pLine);
         const QString Loc = pLine->SrcLoc.ToString();
         m.AddFilters({Loc}, 0, CP_FILTER_COVERAGE);
         pLine = FindAt(m.Root, CPI_SRC_LINE, 0x144);
         EXPECT_TRUE(Excl(m, pLine, CP_FILTER_COVERAGE));
         EXPECT_EQ(m.GetFilterState(*pLine, m.CoverageFilters), 0);
         EXPECT_EQ(m.GetFilterState(*t.Func("prof_sum"), m.CoverageFilters), 1);
         EXPECT_EQ(m.GetFilterState(*t.Func("main"), m.CoverageFilters), 2);
       }},
      {"exclude then include re-includes the file",
       [&](CodeProfileTest& t, CCodeProfileDataModel& m) {
         CCodeProfileItem* pSum = t.Func("prof_sum");
         ASSERT_TRUE(pSum);
         m.AddFilters({pSum->Parent->GetText()}, 0, CP_FILTER_LOAD);
         m.AddFilters({SumName}, 0, CP_FILTER_LOAD);
         pSum = t.Func("prof_sum");
         EXPECT_TRUE(Excl(m, pSum, CP_FILTER_LOAD));
         EXPECT_TRUE(Excl(m, pSum->Parent, CP_FILTER_LOAD));
         m.AddFilters({SumName}, 1, CP_FILTER_LOAD);
         pSum = t.Func("prof_sum");
         EXPECT_FALSE(Excl(m, pSum, CP_FILTER_LOAD));
         EXPECT_FALSE(Excl(m, pSum->Parent, CP_FILTER_LOAD));
         EXPECT_TRUE(Excl(m, t.Func("main"), CP_FILTER_LOAD));
       }},
      {"an address pattern searches only the function holding it",
       [&](CodeProfileTest& t, CCodeProfileDataModel& m) {
         // Flat: a file's population would build all of its functions.
         m.SetOption(CPM_GROUP_BY_FILES, false);
         m.Rebuild(true, false);
         const QString Hex = QString::number(Sum, 16);
         m.AddFilters({Hex}, 0, CP_FILTER_LOAD);
         EXPECT_EQ(m.LoadFilters.Filters[0].Addr, Sum);
         EXPECT_TRUE(Excl(m, FindAt(m.Root, CPI_INST, Sum), CP_FILTER_LOAD));
         // main was never searched, so stays unpopulated.
         EXPECT_FALSE(t.Func("main")->HasRealChildren());
       }},
      {"a pattern that names nothing stays and changes nothing",
       [&](CodeProfileTest&, CCodeProfileDataModel& m) {
         m.AddFilters({"no_such_function"}, 0, CP_FILTER_LOAD);
         EXPECT_EQ(m.LoadFilters.Filters.size(), 1);
         EXPECT_EQ(m.LoadFilters.Filters[0].Addr, ~0ull);
         EXPECT_TRUE(m.LoadFilters.Excluded.isEmpty());
       }},
      {"code windows repaint only while filters shape them",
       [&](CodeProfileTest&, CCodeProfileDataModel& m) {
         SYSVAR_SetInt(PREF_EXEC_PROFILE_RESPECTS_FILTERS, 0);
         m.AddFilters({MainName}, 0, CP_FILTER_COVERAGE);
         EXPECT_EQ(Repaints(), 0);
         SYSVAR_SetInt(PREF_EXEC_PROFILE_RESPECTS_FILTERS, 1);
         m.AddFilters({MainName}, 1, CP_FILTER_COVERAGE);
         EXPECT_EQ(Repaints(), 1);
       }},
  };
  for (const ROW& r : aRows) {
    SCOPED_TRACE(r.sName);
    pModel.reset();
    pModel = std::make_unique<CCodeProfileDataModel>();
    pModel->SetOption(CPM_GROUP_BY_FILES, true);
    pModel->Rebuild(true, false);
    PROF_Reset();
    Repaints() = 0;
    r.Run(*this, *pModel);
  }
}

// A lazily built tree that PopulateAll fills (as a column filter of the table asks) and that
// filters populate in part has the rows, statistics and item index of the tree built whole.
TEST_F(CodeProfileTest, PopulatedLazyTreeEqualsTheWholeBuild) {
  // Every other instruction fetched, every third once more.
  std::vector<U64> aFetches = _SomeFetches(2, 3);
  ASSERT_FALSE(aFetches.empty());
  PROF_AddFetches((U32)aFetches.size(), aFetches.data());
  const struct {
    const char* sWhat;
    bool ByFiles;
    std::function<void(CCodeProfileDataModel&)> Filter;
  } aRows[] = {
      {"flat", false, [](CCodeProfileDataModel&) {}},
      {"by files", true, [](CCodeProfileDataModel&) {}},
      {"flat, coverage of prof_sum excluded", false,
       [](CCodeProfileDataModel& m) { m.AddFilters({"prof_sum"}, 0, CP_FILTER_COVERAGE); }},
      {"by files, load of everything but main excluded", true,
       [](CCodeProfileDataModel& m) {
         m.AddFilters({"*"}, 0, CP_FILTER_LOAD);
         m.AddFilters({"main"}, 1, CP_FILTER_LOAD);
       }},
      {"by files, coverage of *prof_s* excluded, load of prof_* excluded", true,
       [](CCodeProfileDataModel& m) {
         m.AddFilters({"*prof_s*"}, 0, CP_FILTER_COVERAGE);
         m.AddFilters({"prof_*"}, 0, CP_FILTER_LOAD);
       }},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sWhat);
    pModel->RemoveAllFilters();
    pModel->SetOption(CPM_GROUP_BY_FILES, Row.ByFiles);
    pModel->Rebuild(true, false);
    Row.Filter(*pModel);
    pModel->PopulateAll(QModelIndex());
    CCodeProfileDataModel Whole;
    Whole.SetOption(CPM_GROUP_BY_FILES, Row.ByFiles);
    Whole.Rebuild(false, false);
    Row.Filter(Whole);
    const std::vector<std::string> Got = _Rows(*pModel), Want = _Rows(Whole);
    ASSERT_GT(Want.size(), 100u);
    ASSERT_EQ(Got.size(), Want.size());
    for (size_t i = 0; i < Want.size(); i++)
      ASSERT_EQ(Got[i], Want[i]) << "row " << i;
    EXPECT_EQ(pModel->MaxLoad, Whole.MaxLoad);
    EXPECT_EQ(pModel->MaxInstCoverage, Whole.MaxInstCoverage);
    EXPECT_EQ(pModel->MaxSrcCoverage, Whole.MaxSrcCoverage);
    // The profile model's index finds an item of every key of the tree.
    size_t Missing = 0;
    _Walk(pModel->Root, [&](const CCodeProfileItem& i) {
      Missing += CCodeProfileDataModel::FindItemByKey(i.GetKey())->GetKey() != i.GetKey();
    });
    EXPECT_EQ(Missing, 0u);
  }
}

// Every item's statistics follow from its children's as the whole definition gives them, in
// both blocks, for every item of lazy and populated trees, flat and by files, with and
// without exclusions: the sums of the fetch, execution and covered counts, a line's covered
// and partial line from its instructions, a file's and the root's run count, and the
// "[Unaccounted]" fetches outside the other top-level items.
TEST_F(CodeProfileTest, EveryItemsStatisticsFollowFromItsChildren) {
  std::vector<U64> aFetches = _SomeFetches(3, 5);
  aFetches.push_back(0x1); // outside every item: "[Unaccounted]"
  PROF_AddFetches((U32)aFetches.size(), aFetches.data());
  const U64 Total = PROF_GetTotalFetchCount();
  const struct {
    const char* sWhat;
    bool ByFiles;
    bool Populated;
    std::function<void(CCodeProfileDataModel&)> Filter;
  } aRows[] = {
      {"flat, lazy", false, false, [](CCodeProfileDataModel&) {}},
      {"flat", false, true, [](CCodeProfileDataModel&) {}},
      {"by files, lazy", true, false, [](CCodeProfileDataModel&) {}},
      {"by files", true, true, [](CCodeProfileDataModel&) {}},
      {"by files, coverage of prof_* excluded", true, true,
       [](CCodeProfileDataModel& m) { m.AddFilters({"prof_*"}, 0, CP_FILTER_COVERAGE); }},
      {"flat, load of everything but main excluded", false, true,
       [](CCodeProfileDataModel& m) {
         m.AddFilters({"*"}, 0, CP_FILTER_LOAD);
         m.AddFilters({"main"}, 1, CP_FILTER_LOAD);
       }},
      {"by files, lazy, coverage of *s* excluded", true, false,
       [](CCodeProfileDataModel& m) { m.AddFilters({"*s*"}, 0, CP_FILTER_COVERAGE); }},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sWhat);
    pModel->RemoveAllFilters();
    pModel->SetOption(CPM_GROUP_BY_FILES, Row.ByFiles);
    pModel->Rebuild(true, false);
    Row.Filter(*pModel);
    if (Row.Populated) pModel->PopulateAll(QModelIndex());
    pModel->UpdateStatistics();
    const CCodeProfileDataModel& m = *pModel;
    ASSERT_EQ(m.Root.Children.back().Type, CPI_UNACCOUNTED);
    size_t Checked = 0, Lines = 0;
    _Walk(m.Root, [&](const CCodeProfileItem& Item) {
      const std::string Name = Item.GetText().toStdString();
      for (int b : {CP_STATS_UNFILTERED, CP_STATS_FILTERED}) {
        const bool Filtered = b == CP_STATS_FILTERED;
        const bool NoLoad = Filtered && m.IsExcluded(Item, CP_FILTER_LOAD);
        const bool NoCov = Filtered && m.IsExcluded(Item, CP_FILTER_COVERAGE);
        const CODE_PROFILE_STATS& s = Item.Stats[b];
        CODE_PROFILE_STATS Sum;
        U64 RunSum = 0, Others = 0;
        bool Fetched = false, Uncovered = false;
        for (const CCodeProfileItem& Child : Item.Children) {
          const CODE_PROFILE_STATS &c = Child.Stats[b], &u = Child.Stats[CP_STATS_UNFILTERED];
          Sum.FetchCnt += c.FetchCnt, Sum.ExecCnt += c.ExecCnt;
          Sum.NumInstsCovered += c.NumInstsCovered, Sum.NumInstsPartial += c.NumInstsPartial;
          Sum.NumLinesCovered += c.NumLinesCovered, Sum.NumLinesPartial += c.NumLinesPartial;
          RunSum += u.RunCnt;
          Others += Child.Type == CPI_UNACCOUNTED ? 0 : u.FetchCnt;
          if (Filtered && m.IsExcluded(Child, CP_FILTER_COVERAGE)) continue;
          Fetched |= u.FetchCnt != 0;
          Uncovered |= u.NumInstsCovered == 0;
        }
        const bool Line = Item.Type == CPI_SRC_LINE || Item.Type == CPI_NO_LINE;
        const bool Sums = Item.Type == CPI_SRC_FILE || Item.Type == CPI_NO_SOURCE ||
                          Item.Type == CPI_ROOT || Line ||
                          (Item.Type == CPI_FUNC && Item.HasRealChildren());
        if (Sums) {
          Checked++;
          EXPECT_EQ(s.FetchCnt, NoLoad ? 0 : Sum.FetchCnt) << Name << " block " << b;
          EXPECT_EQ(s.ExecCnt, NoLoad ? 0 : Sum.ExecCnt) << Name << " block " << b;
          const bool Limits = Item.Type == CPI_FUNC && !Item.DataRanges.isEmpty();
          const U32 Insts =
              Limits ? std::min(Sum.NumInstsCovered, s.NumInsts) : Sum.NumInstsCovered;
          EXPECT_EQ(s.NumInstsCovered, NoCov ? 0 : Insts) << Name << " block " << b;
          EXPECT_EQ(s.NumInstsPartial, NoCov ? 0 : Sum.NumInstsPartial) << Name << " block " << b;
          if (Line) {
            const bool Counted = !NoCov && s.NumLines != 0;
            Lines += Counted && Fetched;
            EXPECT_EQ(s.NumLinesCovered, Counted && Fetched && !Uncovered)
                << Name << " block " << b;
            EXPECT_EQ(s.NumLinesPartial, Counted && Fetched && Uncovered) << Name << " block " << b;
          } else {
            const U32 Covered =
                Limits ? std::min(Sum.NumLinesCovered, s.NumLines) : Sum.NumLinesCovered;
            EXPECT_EQ(s.NumLinesCovered, NoCov ? 0 : Covered) << Name << " block " << b;
            EXPECT_EQ(s.NumLinesPartial, NoCov ? 0 : Sum.NumLinesPartial) << Name << " block " << b;
          }
        }
        if (Item.Type == CPI_SRC_FILE || Item.Type == CPI_NO_SOURCE || Item.Type == CPI_ROOT) {
          EXPECT_EQ(s.RunCnt, RunSum) << Name << " block " << b;
        }
        if (&Item == &m.Root) {
          const U64 Outside = Total > Others ? Total - Others : 0;
          const CCodeProfileItem& Unaccounted = Item.Children.back();
          EXPECT_NE(Outside, 0u);
          EXPECT_EQ(Unaccounted.Stats[b].FetchCnt,
                    Filtered && m.IsExcluded(Unaccounted, CP_FILTER_LOAD) ? 0 : Outside);
        }
      }
    });
    EXPECT_GE(Checked, Row.Populated ? 40u : 2u);
    if (Row.Populated) {
      EXPECT_GT(Lines, 10u);
    }
  }
}

// The run count of an item as the counts give it: a function's is the fetch count of its
// address, a line's and a "[NoFunction]" item's that of the first address of its code, an
// instruction's its execution count, a file's, "[NoSource]"'s and the root's the sum of their
// children's.
U64 _RunCountFromCounts(const CCodeProfileItem& Item) {
  auto FetchAt = [](U64 a) { return a == ~0ull ? 0 : PROF_GetCount(PROF_FETCH, a); };
  if (!PROF_GetTotalFetchCount()) return 0;
  U64 Sum = 0;
  switch (Item.Type) {
  case CPI_FUNC:
  case CPI_INLINED_FUNC:
    return FetchAt(Item.Addr);
  case CPI_NO_FUNCTION:
  case CPI_SRC_LINE:
    return Item.Ranges.isEmpty() ? 0 : FetchAt(Item.Ranges.front().Start);
  case CPI_INST:
    return PROF_GetExecCount(Item.Addr);
  case CPI_SRC_FILE:
  case CPI_NO_SOURCE:
  case CPI_ROOT:
    for (const CCodeProfileItem& Child : Item.Children)
      Sum += Child.Stats[CP_STATS_UNFILTERED].RunCnt;
    return Sum;
  default:
    return 0;
  }
}

// Checks every item's run counts, loads (the fetch count in percent of the root's, or of the
// parent's with CPM_PARENT_RELATIVE_LOAD, in single precision), the filtered block against the
// unfiltered one without exclusions, and the model's maxima over the items not excluded; the
// number of items that differ, the first of them in sFirst.
size_t _CheckLoadsAndRunCounts(const CCodeProfileDataModel& m, std::string* psFirst) {
  const bool Relative = m.HasOption(CPM_PARENT_RELATIVE_LOAD);
  const bool AnyExcluded =
      !m.LoadFilters.Excluded.isEmpty() || !m.CoverageFilters.Excluded.isEmpty();
  float MaxLoad = 0, MaxInst = 0, MaxSrc = 0;
  size_t Bad = 0;
  auto Differs = [&](const CCodeProfileItem& Item, const char* sWhat) {
    if (Bad++ == 0) *psFirst = Item.GetText().toStdString() + ": " + sWhat;
  };
  _Walk(m.Root, [&](const CCodeProfileItem& Item) {
    const U64 Run = _RunCountFromCounts(Item);
    const CCodeProfileItem& Ref = (Relative && Item.Parent) ? *Item.Parent : m.Root;
    for (int b : {CP_STATS_UNFILTERED, CP_STATS_FILTERED}) {
      const CODE_PROFILE_STATS& s = Item.Stats[b];
      const U64 RefFetch = Ref.Stats[b].FetchCnt;
      const float Load = RefFetch ? (float)s.FetchCnt / (float)RefFetch * 100.0f : 0.0f;
      if (s.RunCnt != Run) Differs(Item, "run count");
      if (s.Load != Load) Differs(Item, "load");
    }
    const CODE_PROFILE_STATS& f = Item.Stats[CP_STATS_FILTERED];
    if (!AnyExcluded && _BlockText(f) != _BlockText(Item.Stats[CP_STATS_UNFILTERED]))
      Differs(Item, "filtered block");
    if (!m.IsExcluded(Item, CP_FILTER_LOAD)) MaxLoad = std::max(MaxLoad, f.Load);
    if (!m.IsExcluded(Item, CP_FILTER_COVERAGE)) {
      MaxInst = std::max({MaxInst, f.InstCoverage, f.InstPartial});
      MaxSrc = std::max({MaxSrc, f.SrcCoverage, f.SrcPartial});
    }
  });
  if (m.MaxLoad != MaxLoad) Differs(m.Root, "largest load");
  if (m.MaxInstCoverage != MaxInst) Differs(m.Root, "largest instruction coverage");
  if (m.MaxSrcCoverage != MaxSrc) Differs(m.Root, "largest source coverage");
  return Bad;
}

// Every item's run counts and loads follow from the counts, and the maxima from the items, at
// every statistics update of a tree: the one of its build, one with the counts unchanged, one
// after new fetches (the root's fetch count grows), one unchanged again, those of a rebuild and
// one after the cached figures were dropped. Flat and by files, lazy and populated, loads
// relative to the parent, load and coverage exclusions, and fetches inside a function's data
// pieces (its covered counts limited and its filtered block computed again).
TEST_F(CodeProfileTest, LoadsRunCountsAndMaximaFollowAtEveryUpdate) {
  const struct {
    const char* sWhat;
    bool ByFiles;
    bool Populated;
    bool Relative;
    std::function<void(CCodeProfileDataModel&)> Filter;
  } aRows[] = {
      {"flat, lazy", false, false, false, [](CCodeProfileDataModel&) {}},
      {"flat", false, true, false, [](CCodeProfileDataModel&) {}},
      {"by files, lazy", true, false, false, [](CCodeProfileDataModel&) {}},
      {"by files", true, true, false, [](CCodeProfileDataModel&) {}},
      {"by files, relative to the parent", true, true, true, [](CCodeProfileDataModel&) {}},
      {"flat, lazy, relative to the parent", false, false, true, [](CCodeProfileDataModel&) {}},
      {"by files, load of prof_* excluded", true, true, false,
       [](CCodeProfileDataModel& m) { m.AddFilters({"prof_*"}, 0, CP_FILTER_LOAD); }},
      {"flat, lazy, coverage of *s* excluded", false, false, false,
       [](CCodeProfileDataModel& m) { m.AddFilters({"*s*"}, 0, CP_FILTER_COVERAGE); }},
  };
  for (const auto& Row : aRows) {
    for (bool DataFetch : {false, true}) {
      SCOPED_TRACE(std::string(Row.sWhat) + (DataFetch ? ", a data piece fetched" : ""));
      PROF_Reset();
      std::vector<U64> aFetches = _SomeFetches(3, 5);
      aFetches.push_back(0x1); // outside every item: "[Unaccounted]"
      PROF_AddFetches((U32)aFetches.size(), aFetches.data());
      pModel->RemoveAllFilters();
      pModel->SetOption(CPM_GROUP_BY_FILES, Row.ByFiles);
      pModel->SetOption(CPM_PARENT_RELATIVE_LOAD, Row.Relative);
      pModel->Rebuild(true, false);
      if (DataFetch) {
        const CCodeProfileItem* pWithData = nullptr;
        _Walk(pModel->Root, [&](const CCodeProfileItem& i) {
          if (!pWithData && i.Type == CPI_FUNC && !i.DataRanges.isEmpty()) pWithData = &i;
        });
        ASSERT_NE(pWithData, nullptr);
        // Every instruction of the function and every halfword of its data pieces: more
        // covered instructions than it has.
        std::vector<U64> aAddrs(pWithData->Size / 2 + 1);
        U32 n = 0;
        CODE_GetInstAddrs(pWithData->Addr, pWithData->End(), (U32)aAddrs.size(), aAddrs.data(), &n);
        aAddrs.resize(n);
        for (const CAddrRange& d : pWithData->DataRanges) {
          for (U64 a = d.Start; a < d.End(); a += 2)
            aAddrs.push_back(a);
        }
        PROF_AddFetches((U32)aAddrs.size(), aAddrs.data());
        pModel->UpdateStatistics();
      }
      Row.Filter(*pModel);
      if (Row.Populated) pModel->PopulateAll(QModelIndex());
      const std::vector<U64> aMore = _SomeFetches(2, 3);
      const struct {
        const char* sStep;
        std::function<void()> Change;
      } aSteps[] = {
          {"as built", [] {}},
          {"counts unchanged", [&] { pModel->UpdateStatistics(); }},
          {"new fetches",
           [&] {
             PROF_AddFetches((U32)aMore.size(), aMore.data());
             pModel->UpdateStatistics();
           }},
          {"counts unchanged again", [&] { pModel->UpdateStatistics(); }},
          {"rebuilt",
           [&] {
             pModel->Rebuild(true, false);
             if (Row.Populated) pModel->PopulateAll(QModelIndex());
           }},
          {"figures dropped",
           [&] {
             PROF_ClearCaches();
             pModel->UpdateStatistics();
           }},
      };
      for (const auto& Step : aSteps) {
        Step.Change();
        std::string sFirst;
        EXPECT_EQ(_CheckLoadsAndRunCounts(*pModel, &sFirst), 0u) << Step.sStep << ": " << sFirst;
      }
      EXPECT_GT(pModel->MaxLoad, 0.0f);
      if (!DataFetch) continue;
      // The warnings of an update, of both blocks, are the same whatever the loads refer to.
      auto Warnings = [&]() {
        g_Console.clear();
        CONSOLE_SetAddTextFunc(&_OnConsole);
        pModel->UpdateStatistics();
        CONSOLE_SetAddTextFunc(nullptr);
        QStringList Out = g_Console.filter(QStringLiteral("incorrectly determined data address"));
        Out.sort();
        return Out;
      };
      const QStringList Mine = Warnings();
      pModel->SetOption(CPM_PARENT_RELATIVE_LOAD, !Row.Relative);
      EXPECT_EQ(Warnings(), Mine);
      pModel->SetOption(CPM_PARENT_RELATIVE_LOAD, Row.Relative);
      EXPECT_GE(Mine.size(), 2);
    }
  }
  pModel->SetOption(CPM_PARENT_RELATIVE_LOAD, false);
}

// Fetches inside a function's data pieces warn at every statistics update: the one that
// computes the figures and those that find them cached; a fetch added inside a piece after the
// figures were cached warns from the next update on. The warned functions are those whose data
// pieces hold a fetched address by the single query.
TEST_F(CodeProfileTest, DataPieceFetchesWarnAtEveryUpdate) {
  pModel->Rebuild(true, false);
  std::vector<const CCodeProfileItem*> WithData;
  _Walk(pModel->Root, [&](const CCodeProfileItem& i) {
    if (i.Type == CPI_FUNC && !i.DataRanges.isEmpty() && !i.HasRealChildren())
      WithData.push_back(&i);
  });
  ASSERT_GE(WithData.size(), 2u);
  // The code of every function fetched once, but for the data pieces, and one data piece.
  std::vector<U64> aFetches;
  for (const CAddrRange& r : ELF_GetAllFuncAddrRanges()) {
    if (r.Size == 0 || r.Size > CP_MAX_ITEM_SIZE || r.Start == ~0ull) continue;
    std::vector<U64> aAddrs(r.Size / 2 + 1);
    U32 n = 0;
    CODE_GetInstAddrs(r.Start, r.End(), (U32)aAddrs.size(), aAddrs.data(), &n);
    for (U32 i = 0; i < n; i++) {
      const U64 a = aAddrs[i];
      const bool InData = std::any_of(WithData.begin(), WithData.end(), [a](auto* p) {
        return std::any_of(p->DataRanges.begin(), p->DataRanges.end(),
                           [a](const CAddrRange& d) { return a >= d.Start && a < d.End(); });
      });
      if (!InData) aFetches.push_back(a);
    }
  }
  aFetches.push_back(WithData[0]->DataRanges.front().Start);
  PROF_AddFetches((U32)aFetches.size(), aFetches.data());
  const QString Prefix =
      QStringLiteral("Detected fetches from incorrectly determined data address: ");
  // The functions named by the warnings of one update, once per warning.
  auto Warned = [&]() {
    g_Console.clear();
    CONSOLE_SetAddTextFunc(&_OnConsole);
    pModel->UpdateStatistics(pModel->Root);
    CONSOLE_SetAddTextFunc(nullptr);
    std::multiset<std::string> Out;
    for (const QString& Line : g_Console) {
      const int At = Line.indexOf(Prefix);
      if (At >= 0) Out.insert(Line.mid(At + Prefix.size()).trimmed().toStdString());
    }
    return Out;
  };
  auto Expected = [&]() {
    std::set<std::string> Out;
    for (const CCodeProfileItem* p : WithData) {
      if (PROF_GetRangesFetchedInstCount(p->DataRanges)) Out.insert(p->GetText().toStdString());
    }
    return Out;
  };
  const std::multiset<std::string> First = Warned();
  const std::set<std::string> Before = Expected();
  EXPECT_EQ(std::set<std::string>(First.begin(), First.end()), Before);
  EXPECT_TRUE(Before.count(WithData[0]->GetText().toStdString()));
  EXPECT_EQ(Warned(), First) << "with the figures cached";
  // A function whose data pieces were not fetched yet.
  auto Unfetched = std::find_if(WithData.begin(), WithData.end(), [](const CCodeProfileItem* p) {
    return PROF_GetRangesFetchedInstCount(p->DataRanges) == 0;
  });
  ASSERT_NE(Unfetched, WithData.end());
  const U64 Added = (*Unfetched)->DataRanges.front().Start;
  PROF_AddFetches(1, &Added);
  const std::multiset<std::string> Third = Warned();
  const std::set<std::string> After = Expected();
  EXPECT_EQ(std::set<std::string>(Third.begin(), Third.end()), After);
  EXPECT_EQ(After.size(), Before.size() + 1);
  EXPECT_EQ(Warned(), Third) << "with the figures cached";
}

TEST_F(CodeProfileTest, ModelUnderTesterAndRoles) {
  QTreeView View;
  pModel.reset();
  pModel = std::make_unique<CCodeProfileDataModel>(&View);
  QAbstractItemModelTester Tester(pModel.get(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  View.setModel(pModel.get());
  EXPECT_EQ(pModel->objectName(), QStringLiteral("CodeProfileDataModel"));
  EXPECT_EQ(CCodeProfileDataModel::GetProfileModel(), pModel.get());
  pModel->Rebuild(true, false);
  CCodeProfileItem* pSum = Func("prof_sum");
  ASSERT_TRUE(pSum);
  EXPECT_TRUE(pModel->Populate(pModel->IndexOf(pSum), true));
  pModel->PopulateAll(QModelIndex());
  const U64 F[1] = {3}, N[1] = {0};
  PROF_SetCounts(Start("main"), 1, 3, 0, F, N);
  pModel->AddFilters({"prof_sum"}, 0, CP_FILTER_COVERAGE);
  for (U32 Flag : {CPM_GROUP_BY_FILES, CPM_SORT_RESPECTS_FILTERS, CPM_PARENT_RELATIVE_LOAD}) {
    pModel->SetOption(Flag, true);
    pModel->SetOption(Flag, false);
  }
  pModel->SetOption(CPM_GROUP_BY_FILES, true);
  pModel->Rebuild(false, true);
  // Headers and sort modes.
  const char* const asHeaders[] = {"Function",  "Source Coverage", "Inst. Coverage",
                                   "Run Count", "Fetch Count",     "Load"};
  const int aModes[] = {1, 68, 68, 20, 20, 68};
  for (int c = 0; c < 6; c++) {
    EXPECT_EQ(pModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), asHeaders[c]);
    EXPECT_EQ(pModel->headerData(c, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt(), aModes[c]);
  }
  // Roles of chosen items.
  pSum = Func("prof_sum");
  CCodeProfileItem* pUnacc = Find(pModel->Root, CPI_UNACCOUNTED, "[Unaccounted]");
  CCodeProfileItem* pLine = FindAt(pModel->Root, CPI_SRC_LINE, 0x144);
  CCodeProfileItem* pInst = FindAt(pModel->Root, CPI_INST, 0x146);
  ASSERT_TRUE(pSum && pUnacc && pLine && pInst);
  auto Data = [&](CCodeProfileItem* p, int Column, int Role) {
    return pModel->IndexOf(p, Column).data(Role);
  };
  EXPECT_EQ(Data(pUnacc, 1, Qt::DisplayRole).toString(), QStringLiteral("  N/A"));
  EXPECT_EQ(Data(pUnacc, 2, Qt::DisplayRole).toString(), QStringLiteral("N/A"));
  EXPECT_EQ(Data(pUnacc, 3, Qt::DisplayRole).toString(), QStringLiteral("N/A"));
  EXPECT_EQ(Data(pUnacc, 1, ROLE_SORT_KEY2).toDouble(), -4.0);
  EXPECT_EQ(Data(pUnacc, 0, ROLE_SORT_GROUP).toInt(), 0);
  // Excluded from coverage: empty cells, unchecked box; the load box stays checked.
  EXPECT_EQ(Data(pSum, 1, Qt::DisplayRole).toString(), QString());
  EXPECT_EQ(Data(pSum, 2, Qt::DisplayRole).toString(), QString());
  EXPECT_EQ(Data(pSum, 2, Qt::CheckStateRole).toInt(), 0);
  EXPECT_EQ(Data(pSum, 5, Qt::CheckStateRole).toInt(), 2);
  EXPECT_TRUE(pModel->flags(pModel->IndexOf(pSum, 5)) & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(pModel->flags(pModel->IndexOf(pSum, 4)) & Qt::ItemIsUserCheckable);
  EXPECT_EQ(Data(pSum, 3, Qt::TextAlignmentRole).toInt(), 130);
  EXPECT_EQ(Data(pSum, 0, Qt::TextAlignmentRole).toInt(), 129);
  EXPECT_EQ(Data(pLine, 0, Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 1, 255));
  EXPECT_EQ(Data(pInst, 0, ROLE_PROFILE_BAR).toULongLong(), 0x146u);
  // Sort keys keep line and address order in both directions.
  View.header()->setSortIndicator(0, Qt::AscendingOrder);
  EXPECT_EQ(Data(pLine, 0, ROLE_RAW_VALUE).toInt(), (int)pLine->SrcLoc.Line);
  EXPECT_EQ(Data(pInst, 0, ROLE_RAW_VALUE).toULongLong(), 0x146u);
  View.header()->setSortIndicator(0, Qt::DescendingOrder);
  EXPECT_EQ(Data(pLine, 0, ROLE_RAW_VALUE).toInt(), 0x7FFFFFFF - (int)pLine->SrcLoc.Line);
  EXPECT_EQ(Data(pInst, 0, ROLE_RAW_VALUE).toULongLong(), ~0x146ull);
  // Bars: main fraction in the upper half; the current row has none.
  const U64 Bar = Data(pSum, 5, ROLE_PROFILE_DELEGATE).toULongLong();
  EXPECT_EQ(Bar & 0xFFFFFFFF, 0u);
  // A check-box click runs Profile.Exclude, the next one Profile.Include.
  ACTION_InitTable();
  CFilterCommands Commands(pModel.get());
  pSum = Func("prof_sum");
  const QString Name = pSum->GetFilterName();
  EXPECT_TRUE(pModel->setData(pModel->IndexOf(pSum, 5), Qt::Unchecked, Qt::CheckStateRole));
  pSum = Func("prof_sum");
  EXPECT_TRUE(pModel->IsExcluded(*pSum, CP_FILTER_LOAD));
  EXPECT_TRUE(pModel->setData(pModel->IndexOf(pSum, 5), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(Commands.Calls,
            QStringList({"Profile.Exclude(" + Name + ")", "Profile.Include(" + Name + ")"}));
  // Before start-up completes, code without instructions (RAM) warns in column 2.
  const I64 OldStartup = SYSVAR_GetInt(VAR_STARTUP_COMPLETE);
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, 0);
  CCodeProfileItem Tree;
  Tree.Type = CPI_ROOT;
  CCodeProfileItem Ram;
  Ram.Type = CPI_FUNC;
  Ram.Addr = 0x20000000;
  Ram.Size = 8;
  Ram.hSym = 0x1234;
  Tree.Children.push_back(Ram);
  pModel->SetRoot(Tree);
  const QModelIndex RamIndex = pModel->index(0, 2);
  EXPECT_TRUE(pModel->IsCodeUninitialized(pModel->Root.Children[0]))
      << pModel->Root.Children[0].Stats[0].NumInsts << " " << SYSVAR_GetInt(VAR_STARTUP_COMPLETE);
  EXPECT_TRUE(RamIndex.data(Qt::ToolTipRole)
                  .toString()
                  .contains(QStringLiteral(
                      "Value may be incorrect: runtime code areas (RAM) not yet initialized")))
      << RamIndex.data(Qt::ToolTipRole).toString().toStdString();
  EXPECT_FALSE(RamIndex.data(Qt::DecorationRole).value<QIcon>().isNull());
  SYSVAR_SetInt(VAR_STARTUP_COMPLETE, OldStartup);
  pModel->Clear();
  EXPECT_EQ(pModel->rowCount(), 0);
  EXPECT_EQ(pModel->MaxLoad, 0.0f);
}

TEST_F(CodeProfileTest, TopLevelNotificationsAreThrottled) {
  static I64 s_Now = 1000;
  CCodeProfileDataModel::SetClock([]() { return s_Now; });
  pModel->Rebuild(true, false);
  int Changes = 0;
  QObject::connect(pModel.get(), &QAbstractItemModel::dataChanged, [&]() { Changes++; });
  const struct {
    I64 Now;
    int Changes;
  } aSteps[] = {{1000, 1}, {1100, 1}, {1199, 1}, {1200, 2}, {1300, 2}, {1500, 3}};
  for (const auto& s : aSteps) {
    s_Now = s.Now;
    pModel->NotifyTopLevelChanged();
    EXPECT_EQ(Changes, s.Changes) << s.Now;
  }
  CCodeProfileDataModel::SetClock(nullptr);
}

// A function whose name reads as a hexadecimal number ("add" of basic_m3_O2.elf) is found by
// its name; with the "0x" prefix, or without such a function, the text stays an address.
TEST_F(CodeProfileTest, HexadecimalFunctionNamesResolveToTheFunction) {
  pModel.reset();
  TEST_CloseProgram();
  ELF_Close();
  Elf = TEST_FirmwarePath("basic_m3_O2.elf");
  ASSERT_EQ(ELF_Open(QString::fromStdString(Elf)), 0);
  ASSERT_NE(TEST_OpenProgram(Elf, true), nullptr);
  Core::UpdateInstCache(false);
  Funcs.clear();
  ReadNm();
  ASSERT_TRUE(Funcs.count("add") && Funcs.count("mul"));
  const U64 Add = Start("add");
  const struct {
    const char* sPattern;
    U64 Addr;         // the filter's resolved address
    bool AddExcluded; // add's item excluded
  } aRows[] = {
      {"add", Add, true},
      {"0xadd", 0xadd, false},
      {"0ADD", 0xadd, false},
      {"beef", 0xbeef, false},
  };
  for (const auto& r : aRows) {
    SCOPED_TRACE(r.sPattern);
    pModel.reset();
    pModel = std::make_unique<CCodeProfileDataModel>();
    pModel->Rebuild(true, false);
    pModel->AddFilters({QString::fromLatin1(r.sPattern)}, 0, CP_FILTER_LOAD);
    ASSERT_EQ(pModel->LoadFilters.Filters.size(), 1);
    EXPECT_EQ(pModel->LoadFilters.Filters[0].Addr, r.Addr);
    CCodeProfileItem* pAdd = Func("add");
    ASSERT_TRUE(pAdd);
    EXPECT_EQ(pModel->IsExcluded(*pAdd, CP_FILTER_LOAD), r.AddExcluded);
    EXPECT_FALSE(pModel->IsExcluded(*Func("mul"), CP_FILTER_LOAD));
  }
}

// Over every function of two firmware builds: inlined subprograms without a range are built
// as "(always inlined)" items without children, every other function item has a usable range,
// and the items of the same kind and range are those of nm's functions.
TEST_F(CodeProfileTest, FunctionItemsOfTwoBuilds) {
  for (const char* sElf : {"trace_m3_O1.elf", "basic_m3_O2.elf"}) {
    SCOPED_TRACE(sElf);
    pModel.reset();
    TEST_CloseProgram();
    ELF_Close();
    Elf = TEST_FirmwarePath(sElf);
    ASSERT_EQ(ELF_Open(QString::fromStdString(Elf)), 0);
    ASSERT_NE(TEST_OpenProgram(Elf, true), nullptr);
    Core::UpdateInstCache(false);
    Funcs.clear();
    ReadNm();
    pModel = std::make_unique<CCodeProfileDataModel>();
    pModel->Rebuild(false, true);
    std::set<U64> Built, Expected;
    for (const CCodeProfileItem& Item : pModel->Root.Children) {
      if (Item.Type == CPI_INLINED_FUNC) {
        EXPECT_TRUE(Item.GetText().endsWith(QStringLiteral(" (always inlined)")));
        EXPECT_TRUE(Item.Children.empty());
      } else if (Item.Type == CPI_FUNC) {
        EXPECT_TRUE(Item.Size > 0 && Item.Size <= CP_MAX_ITEM_SIZE && Item.Addr != ~0ull);
        EXPECT_TRUE(Item.HasRealChildren()) << Item.GetText().toStdString();
        Built.insert(Item.Addr);
      }
    }
    for (const auto& [Name, f] : Funcs) {
      if (f.Size && ELF_GetSrcLoc(f.Start).Line) Expected.insert(f.Start);
    }
    for (U64 a : Expected)
      EXPECT_TRUE(Built.count(a)) << std::hex << a;
  }
}

namespace {

// rtos_m3_O1.elf: task_init is a function of its own, called from main's lines.
class CodeProfileRtosTest : public CodeProfileTest {
public:
  const char* ElfName() const override { return "rtos_m3_O1.elf"; }
};

// The topmost load-excluded items of a subtree: "func NAME" or "line N".
void _TopmostExcluded(const CCodeProfileDataModel& Model, const CCodeProfileItem& Item,
                      std::set<std::string>* pOut) {
  if (Model.IsExcluded(Item, CP_FILTER_LOAD)) {
    pOut->insert(Item.Type == CPI_SRC_LINE
                     ? "line " + std::to_string(Item.SrcLoc.Line)
                     : "func " + Item.GetText().section(QLatin1Char('('), 0, 0).toStdString());
    return;
  }
  for (const CCodeProfileItem& Child : Item.Children)
    _TopmostExcluded(Model, Child, pOut);
}

} // namespace

// Wildcard patterns as literal text: "*init*" excludes the function task_init (with its
// lines) and each line of main whose source text contains init; "init*" only texts that begin
// with it, of which there are none (functions and lines read as nm and the source file give
// them, line numbers off).
TEST_F(CodeProfileRtosTest, InitPatternsMatchTheTextsThatHoldIt) {
  SYSVAR_SetInt(PREF_CP_SHOW_LINE_NUMBERS, 0);
  const std::string Source = TEST_FirmwarePath("rtos.c");
  QFile File(QString::fromStdString(Source));
  ASSERT_TRUE(File.open(QIODevice::ReadOnly));
  const QStringList SourceLines = QString::fromUtf8(File.readAll()).split('\n');
  const CP_NM_FUNC Init = Funcs.at("task_init");
  const auto Expected = [&](const std::function<bool(const QString&)>& Matches) {
    std::set<std::string> Out;
    for (const auto& [Name, f] : Funcs) {
      if (Matches(QString::fromStdString(Name))) Out.insert("func " + Name);
    }
    for (const CP_LINE_ROW& r : LineRows) {
      const bool InMatchedFunc =
          r.Addr >= Init.Start && r.Addr < Init.Start + Init.Size && Out.count("func task_init");
      if (!r.Stmt || r.sFile != "rtos.c" || r.Line == 0 || InMatchedFunc) continue;
      if (Matches(SourceLines.value((int)r.Line - 1).trimmed()))
        Out.insert("line " + std::to_string(r.Line));
    }
    return Out;
  };
  const struct {
    const char* sPattern;
    std::function<bool(const QString&)> Matches;
  } aRows[] = {
      {"*init*", [](const QString& s) { return s.contains(QLatin1String("init")); }},
      {"init*", [](const QString& s) { return s.startsWith(QLatin1String("init")); }},
  };
  pModel->SetOption(CPM_GROUP_BY_FILES, true);
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sPattern);
    pModel->RemoveAllFilters();
    pModel->Rebuild(false, true);
    pModel->AddFilters({QString::fromLatin1(Row.sPattern)}, 0, CP_FILTER_LOAD);
    std::set<std::string> Got;
    _TopmostExcluded(*pModel, pModel->Root, &Got);
    const std::set<std::string> Want = Expected(Row.Matches);
    EXPECT_EQ(Got, Want);
    if (std::string(Row.sPattern) == "*init*") {
      EXPECT_TRUE(Want.count("func task_init"));
      EXPECT_GE(Want.size(), 4u) << "task_init and the three calls of main";
    }
  }
}

// Two source rows of one location give one line item holding the blocks of both: in every
// function of trace_m3_O1.elf each location has one item, and the lines' addresses are
// objdump's; some line comes back after other lines, so its item holds several blocks.
TEST_F(CodeProfileTest, RowsOfOneLocationGiveOneLineItem) {
  pModel->Rebuild(false, true);
  int Repeated = 0; // line items of more than one contiguous block
  for (const auto& [Name, f] : Funcs) {
    SCOPED_TRACE(Name);
    const CCodeProfileItem* pFunc = FindAt(pModel->Root, CPI_FUNC, f.Start);
    if (pFunc == nullptr) continue;
    std::map<U32, std::set<U64>> Lines;
    std::map<std::pair<U32, U32>, int> Items; // {line, column} -> items
    for (const CCodeProfileItem& Line : pFunc->Children) {
      if (Line.Type != CPI_SRC_LINE || Line.SrcLoc.Line == 0) continue;
      Items[{Line.SrcLoc.Line, Line.SrcLoc.Column}]++;
      for (const CAddrRange& r : Line.Ranges) {
        for (U64 a = r.Start; a < r.End(); a += 2)
          Lines[Line.SrcLoc.Line].insert(a);
      }
      Repeated += Line.Ranges.size() > 1;
    }
    // A literal pool is no line's code; objdump's rows run over it.
    if (pFunc->DataRanges.isEmpty()) {
      EXPECT_EQ(Lines, _LineAddrs(LineRows, f.Start, f.Start + f.Size));
    }
    for (const auto& [Loc, n] : Items)
      EXPECT_EQ(n, 1) << "line " << Loc.first << " column " << Loc.second;
  }
  EXPECT_GT(Repeated, 0) << "no line of the firmware comes back after other lines";
}

// A firmware of ELF symbols only, built in code over 16 bytes of NOPs: a function over
// 1,000,000 bytes gets no item, nor does a line row of size 0, of start all ones or over the
// limit (the symbol database gives every ELF function symbol a size of at least one
// instruction, so those cases arise from line rows); a function without line rows gets a
// single "[NoLine]" item over its whole range, one instruction item per NOP.
TEST(CodeProfileTreeLimits, UnusableRangesAndFunctionsWithoutLines) {
  CElfBuilder Builder(false, false);
  Builder.Entry = 0x101;
  TB_SECTION Text;
  Text.Name = ".text";
  Text.Flags = SHF_ALLOC | SHF_EXECINSTR;
  Text.Addr = 0x100;
  for (int i = 0; i < 8; i++)
    Text.Data.insert(Text.Data.end(), {0x00, 0xBF}); // nop
  const U32 TextIndex = Builder.AddSection(Text);
  TB_SEGMENT Segment;
  Segment.Flags = PF_R | PF_X;
  Segment.Section = (I32)TextIndex;
  Segment.VAddr = Segment.PAddr = 0x100;
  Segment.FileSz = Segment.MemSz = Text.Data.size();
  Builder.AddSegment(Segment);
  const U16 Shndx = (U16)TextIndex;
  Builder.AddSymbols(".symtab", SHT_SYMTAB, ".strtab",
                     {{"with_code", 0x101, 8, STT_FUNC, STB_GLOBAL, Shndx},
                      {"too_large", 0x10B, CP_MAX_ITEM_SIZE + 1, STT_FUNC, STB_GLOBAL, Shndx}});
  const std::string Path = TB_WriteTemp(Builder.Build(), "codeprofile_limits.elf");
  CP_PROGRAM Program(Path);
  ASSERT_TRUE(Program.Open);
  CCodeProfileDataModel Model;
  std::map<QString, ELF_SYM_HANDLE> Handles;
  for (ELF_SYM_HANDLE h : ELF_GetFuncs())
    Handles[ELF_GetSymDisplayName(h)] = h;
  ASSERT_TRUE(Handles.count("too_large"));
  EXPECT_EQ(ELF_GetFuncAddrRange(Handles.at("too_large")).Size, CP_MAX_ITEM_SIZE + 1);
  EXPECT_FALSE(CODEPROFILE_PEEK::BuildFuncItem(&Model, Handles.at("too_large")).IsReal());
  const struct {
    const char* sWhat;
    CAddrRange Row;
    bool Item;
  } aRows[] = {
      {"the function's code", {0x100, 8}, true},
      {"size 0", {0x100, 0}, false},
      {"start all ones", {~0ull, 2}, false},
      {"over 1,000,000 bytes", {0x100, CP_MAX_ITEM_SIZE + 2}, false},
  };
  for (const auto& Row : aRows) {
    SCOPED_TRACE(Row.sWhat);
    EXPECT_EQ(CODEPROFILE_PEEK::BuildLineItem(&Model, Row.Row).IsReal(), Row.Item);
  }
  Model.Rebuild(false, true);
  std::vector<const CCodeProfileItem*> Funcs;
  for (const CCodeProfileItem& Top : Model.Root.Children) {
    if (Top.Type == CPI_FUNC) Funcs.push_back(&Top);
  }
  ASSERT_EQ(Funcs.size(), 1u);
  const CCodeProfileItem& Func = *Funcs[0];
  EXPECT_EQ(Func.GetText(), QStringLiteral("with_code"));
  ASSERT_EQ(Func.Children.size(), 1u);
  const CCodeProfileItem& NoLine = Func.Children[0];
  EXPECT_EQ(NoLine.Type, CPI_NO_LINE);
  EXPECT_EQ(NoLine.GetText(), QStringLiteral("[NoLine]"));
  ASSERT_EQ(NoLine.Ranges.size(), 1);
  EXPECT_EQ(NoLine.Ranges[0].Start, 0x100u);
  EXPECT_EQ(NoLine.Ranges[0].Size, 8u);
  std::vector<U64> Insts;
  for (const CCodeProfileItem& Inst : NoLine.Children) {
    EXPECT_EQ(Inst.Type, CPI_INST);
    Insts.push_back(Inst.Addr);
  }
  EXPECT_EQ(Insts, (std::vector<U64>{0x100, 0x102, 0x104, 0x106}));
}

// The statistics ranges the view polls: sorted and more than 512 bytes apart, covering every
// function of nm -S (up to the item size limit) and every statement row of objdump's line
// table; a source document's ranges join them and leave with it. The model's UpdateStatRanges
// computes the view's, which need no model.
TEST_F(CodeProfileTest, StatisticsRangesCoverTheProgramAndItsOpenDocuments) {
  const std::set<std::string> NotCode = {
      "sim_vectors", // the vector table: data that nm lists in the code section
  };
  CViewStreams* pStreams = CViewStreams::GetInstance();
  pModel->UpdateStatRanges();
  const QAddrRanges Program = pStreams->GetStatRanges();
  ASSERT_FALSE(Program.isEmpty());
  const auto Covered = [](const QAddrRanges& Ranges, U64 Start, U64 End) {
    return std::any_of(Ranges.begin(), Ranges.end(), [&](const CAddrRange& r) {
      return Start >= r.Start && End <= r.Start + r.Size;
    });
  };
  for (int i = 1; i < Program.size(); i++)
    EXPECT_GT(Program[i].Start, Program[i - 1].Start + Program[i - 1].Size + 512) << i;
  for (const auto& [Name, f] : Funcs) {
    if (f.Size == 0 || f.Size > CP_MAX_ITEM_SIZE || NotCode.count(Name)) continue;
    EXPECT_TRUE(Covered(Program, f.Start, f.Start + f.Size)) << Name;
  }
  ReadLineRows();
  for (const CP_LINE_ROW& r : LineRows) {
    if (!r.Stmt || r.Line == 0) continue;
    EXPECT_TRUE(Covered(Program, r.Addr, r.Addr + 2)) << r.Addr;
  }
  const CAddrRange Doc = {0x30000000, 0x100};
  pStreams->SetStatDocRanges(77, {Doc});
  EXPECT_TRUE(Covered(pStreams->GetStatRanges(), Doc.Start, Doc.Start + Doc.Size));
  EXPECT_EQ(pStreams->GetStatRanges().size(), Program.size() + 1);
  pStreams->SetStatDocRanges(77, {});
  EXPECT_EQ(pStreams->GetStatRanges(), Program);
}

// The sort by text: children ordered by their lower-case texts, equal texts in the reverse of
// their previous order, the placeholders "[NoSource]" and "[Unaccounted]" last; every child and
// grandchild linked to its new parent and row. Each case's order is checked against a stable
// sort of the reversed children (the rule as stated).
TEST(CodeProfileItemSort, ChildrenInTextOrderWithEqualTextsReversedAndLinked) {
  const std::vector<std::vector<const char*>> aCases = {
      {},
      {"z"},
      {"a", "b", "c"},                // already in order: nothing moves
      {"x", "x", "x"},                // all equal: reversed
      {"b", "a"},                     // swapped
      {"b", "a", "B", "a", "c", "A"}, // ties across case
      {"[NoSource]", "b", "[Unaccounted]", "a"},
  };
  for (const std::vector<const char*>& Texts : aCases) {
    CCodeProfileItem Root;
    Root.Type = CPI_ROOT;
    for (size_t i = 0; i < Texts.size(); i++) {
      const QString Text = QString::fromLatin1(Texts[i]);
      CCodeProfileItem Child =
          Text == "[NoSource]"      ? CCodeProfileItem::MakePlaceholder(CPI_NO_SOURCE)
          : Text == "[Unaccounted]" ? CCodeProfileItem::MakePlaceholder(CPI_UNACCOUNTED)
                                    : CCodeProfileItem();
      if (Child.Type == CPI_NONE) {
        Child.Type = CPI_SRC_FILE;
        Child.Text = Text;
      }
      Child.FileNo = (I32)i; // the child's identity
      CCodeProfileItem& Inst = Child.Children.emplace_back();
      Inst.Type = CPI_INST;
      Inst.Text = QStringLiteral("x");
      Root.Children.push_back(std::move(Child));
    }
    std::vector<I32> Want;
    for (size_t i = Texts.size(); i-- > 0;)
      Want.push_back((I32)i);
    const auto Rank = [&](I32 i) {
      const QString t = QString::fromLatin1(Texts[(size_t)i]);
      return t == "[NoSource]" ? 1 : t == "[Unaccounted]" ? 2 : 0;
    };
    std::stable_sort(Want.begin(), Want.end(), [&](I32 a, I32 b) {
      if (Rank(a) != Rank(b)) return Rank(a) < Rank(b);
      return QString::fromLatin1(Texts[(size_t)a]).toLower() <
             QString::fromLatin1(Texts[(size_t)b]).toLower();
    });
    Root.SortChildren();
    const std::string Case = Texts.empty() ? "(none)" : Texts.front();
    ASSERT_EQ(Root.Children.size(), Want.size()) << Case;
    for (size_t k = 0; k < Want.size(); k++) {
      const CCodeProfileItem& Child = Root.Children[k];
      EXPECT_EQ(Child.FileNo, Want[k]) << Case << " row " << k;
      EXPECT_EQ(Child.Row, (I32)k) << Case;
      EXPECT_EQ(Child.Parent, &Root) << Case;
      ASSERT_EQ(Child.Children.size(), 1u) << Case;
      EXPECT_EQ(Child.Children[0].Parent, &Child) << Case;
      EXPECT_EQ(Child.Children[0].Row, 0) << Case;
    }
  }
}
