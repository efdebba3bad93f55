// The call graph window and its model over firmware decoded by the ARM core plug-in: every
// function's callees, call sites, stack figures and call instructions against the compiler's
// own call graph (-fcallgraph-info=su) and arm-none-eabi-objdump; the path of largest stack
// usage and Show.CallGraph's slot; the model's edge cases over a call table of the test's own;
// and the window's view state, column and menu through the real widget. The model runs under
// the fatal model tester throughout.
#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "core/coreif.h"
#include "core/strconv.h"
#include "gui/framework/CSortFilter.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/callgraph/CCallGraphDataModel.h"
#include "gui/windows/callgraph/CCallGraphWindow.h"
#include "gui/windows/callgraph/CFunctionsDataModel.h"
#include "gui/windows/callgraph/CFunctionsWindow.h"
#include "tests/gui/windows/callgraph/callgraph_fixture.h"
#include "tests/support/test_screenshot.h"

namespace {

using CG_MODEL = CCallGraphDataModel;

// The window with its model under the fatal tester.
struct CALLGRAPH_UNDER_TEST {
  CALLGRAPH_UNDER_TEST() {
    pWindow = std::make_unique<CCallGraphWindow>();
    pModel = pWindow->GetCallGraphModel();
    pTester = std::make_unique<QAbstractItemModelTester>(
        pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  // The top-level item of a function, or null.
  CCallGraphItem* Top(const char* sName) const {
    for (CCallGraphItem* p : pModel->TopLevel()) {
      if (ELF_GetSymName(p->Func) == QLatin1String(sName)) return p;
    }
    return nullptr;
  }
  QString Text(const CCallGraphItem* p, int Column) const {
    return pModel->data(pModel->IndexOf(p, Column), Qt::DisplayRole).toString();
  }
  QStringList Texts(const CCallGraphItem* p) const {
    QStringList List;
    for (int c = 0; c < CG_MODEL::NUM_COLUMNS; ++c)
      List.append(Text(p, c));
    return List;
  }
  std::unique_ptr<CCallGraphWindow> pWindow;
  CCallGraphDataModel* pModel = nullptr;
  std::unique_ptr<QAbstractItemModelTester> pTester;
};

QString _Name(const CCallGraphItem* p) {
  return p->Kind == CG_ITEM_FP_CALL ? QStringLiteral("<fp-call>") : ELF_GetSymName(p->Func);
}

// "file:line" of a location.
std::string _FileLine(const CSrcLoc& Loc) {
  return QFileInfo(Loc.GetFilePath()).fileName().toStdString() + ":" + std::to_string(Loc.Line);
}

// The largest chain sum from a node over the compiler's graph, and whether a chain below
// meets a call through a pointer or a recursion (self calls left out: the analysis records
// none).
struct CI_TOTAL {
  int Bytes = 0;
  bool Unresolved = false;
};
CI_TOTAL _CiTotal(const std::map<std::string, CG_CI_NODE>& Nodes, const std::string& sName,
                  std::set<std::string>* pPath) {
  CI_TOTAL t;
  auto It = Nodes.find(sName);
  if (It == Nodes.end()) return t;
  pPath->insert(sName);
  int Best = 0;
  for (const CG_CI_EDGE& e : It->second.Edges) {
    if (e.sTarget == sName) continue;
    if (e.sTarget == "__indirect_call" || pPath->count(e.sTarget)) {
      t.Unresolved = true;
      continue;
    }
    const CI_TOTAL Below = _CiTotal(Nodes, e.sTarget, pPath);
    Best = std::max(Best, Below.Bytes);
    t.Unresolved |= Below.Unresolved;
  }
  pPath->erase(sName);
  t.Bytes = std::max(It->second.Bytes, 0) + Best;
  return t;
}

// The chain of the largest sum from a node (calls through pointers and recursions left out;
// the first of equal sums).
std::vector<std::string> _CiMaxChain(const std::map<std::string, CG_CI_NODE>& Nodes,
                                     const std::string& sName, std::set<std::string>* pPath,
                                     int* pSum) {
  std::vector<std::string> Best;
  int BestSum = -1;
  pPath->insert(sName);
  const CG_CI_NODE& n = Nodes.at(sName);
  for (const CG_CI_EDGE& e : n.Edges) {
    if (e.sTarget == sName || Nodes.count(e.sTarget) == 0 || pPath->count(e.sTarget)) continue;
    int Sum = 0;
    std::vector<std::string> Chain = _CiMaxChain(Nodes, e.sTarget, pPath, &Sum);
    if (Sum > BestSum) {
      BestSum = Sum;
      Best = Chain;
    }
  }
  pPath->erase(sName);
  Best.insert(Best.begin(), sName);
  *pSum = std::max(n.Bytes, 0) + std::max(BestSum, 0);
  return Best;
}

// A fixture with its compiler call graph files.
struct CI_FIXTURE {
  const char* sElf;
  std::vector<std::string> CiFiles;
};
const CI_FIXTURE _aCiFixtures[] = {
    {"basic_m3_O0.elf", {"basic_m3_O0-basic.ci", "basic_m3_O0-sim_startup.ci"}},
    {"basic_m3_O2.elf", {"basic_m3_O2-basic.ci", "basic_m3_O2-sim_startup.ci"}},
    {"ptrs_m3_O0.elf", {"ptrs_m3_O0-ptrs.ci", "ptrs_m3_O0-sim_startup.ci"}},
    {"ptrs_m3_O2.elf", {"ptrs_m3_O2-ptrs.ci", "ptrs_m3_O2-sim_startup.ci"}},
    {"pieces_m3_O2.elf", {"pieces_m3_O2-pieces.ci", "pieces_m3_O2-sim_startup.ci"}},
};

// Where the line table and the compiler's graph differ on purpose: the optimiser moved a call's
// instruction into the rows of another line, and the window shows the line table's.
const struct {
  const char* sElf;
  const char* sCaller;
  const char* sCallee;
  U32 CiLine;    // the compiler's line of the call
  U32 TableLine; // the line the line table gives the call instruction
} _aMovedCalls[] = {
    {"basic_m3_O2.elf", "main", "checksum", 190, 189},
};

U32 _ShownLine(const char* sElf, const std::string& sCaller, const std::string& sCallee, U32 Line) {
  for (const auto& m : _aMovedCalls) {
    if (std::string(sElf) == m.sElf && sCaller == m.sCaller && sCallee == m.sCallee &&
        Line == m.CiLine)
      return m.TableLine;
  }
  return Line;
}

class CallGraphTest : public CallGraphProgramTest {};

// Every function of each fixture: its children (grouping on) are the compiler's edges from it
// with their file and line, calls through pointers as "<fp-call>"; Stack Local is the
// compiler's figure, Stack Total its largest chain sum ("+" with a pointer call or recursion
// below); each call site is a bl/blx at the callee's start as objdump shows it.
TEST_F(CallGraphTest, EveryFunctionMatchesTheCompilersCallGraph) {
  for (const CI_FIXTURE& f : _aCiFixtures) {
    SCOPED_TRACE(f.sElf);
    Load(f.sElf);
    const std::map<std::string, CG_CI_NODE> Nodes = ReadCallGraphInfo(f.CiFiles);
    const auto Insts = Objdump();
    SYSVAR_SetInt(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
    CALLGRAPH_UNDER_TEST t;
    t.pWindow->Init();
    ASSERT_EQ((U32)t.pModel->rowCount(), ELFP_CallGraph.NumRows);
    int Matched = 0, Sites = 0;
    for (CCallGraphItem* p : t.pModel->TopLevel()) {
      const std::string sName = ELF_GetSymName(p->Func).toStdString();
      auto It = Nodes.find(sName);
      if (It == Nodes.end()) continue; // libgcc's helpers and the like
      SCOPED_TRACE(sName);
      ++Matched;
      std::map<std::string, std::multiset<std::string>> Want, Got;
      for (const CG_CI_EDGE& e : It->second.Edges) {
        if (e.sTarget == sName) continue;
        const std::string sKey = e.sTarget == "__indirect_call" ? "<fp-call>" : e.sTarget;
        const U32 Line = _ShownLine(f.sElf, sName, sKey, e.Line);
        Want[sKey].insert(e.sFile + ":" + std::to_string(Line));
      }
      for (const CCallGraphItem* c : p->Children) {
        ASSERT_EQ(c->CallSites.size(), c->CallSiteLocs.size());
        for (int k = 0; k < c->CallSites.size(); ++k) {
          Got[_Name(c).toStdString()].insert(_FileLine(c->CallSiteLocs[k]));
          const auto Inst = Insts.find(c->CallSites[k]);
          ASSERT_NE(Inst, Insts.end()) << std::hex << c->CallSites[k];
          ++Sites;
          const std::string& m = Inst->second.first;
          EXPECT_TRUE(m == "bl" || m == "blx") << m << " at " << std::hex << c->CallSites[k];
          if (c->Kind == CG_ITEM_FP_CALL) continue;
          EXPECT_EQ(std::stoull(Inst->second.second, nullptr, 16),
                    Nm.at(_Name(c).toStdString()).Start);
        }
      }
      EXPECT_EQ(Got, Want);
      EXPECT_EQ(t.Text(p, CG_MODEL::COL_STACK_LOCAL), QString::number(It->second.Bytes));
      std::set<std::string> Path;
      const CI_TOTAL Total = _CiTotal(Nodes, sName, &Path);
      QString WantTotal = QString::number(Total.Bytes);
      if (Total.Unresolved) WantTotal = Total.Bytes > 0 ? WantTotal + "+" : QString("N/A");
      EXPECT_EQ(t.Text(p, CG_MODEL::COL_STACK_TOTAL), WantTotal);
      EXPECT_EQ(t.Text(p, CG_MODEL::COL_CODE_LOCAL), QString::number(Nm.at(sName).Size));
    }
    EXPECT_GE(Matched, 4);
    EXPECT_GE(Sites, 2);
  }
}

// From main of basic_m3_O0 the path of largest stack usage is the compiler graph's chain of the
// largest sum; Show.CallGraph's slot with fib selects fib below its caller.
TEST_F(CallGraphTest, MaxStackPathAndShowFunction) {
  Load("basic_m3_O0.elf");
  const auto Nodes = ReadCallGraphInfo({"basic_m3_O0-basic.ci", "basic_m3_O0-sim_startup.ci"});
  SYSVAR_SetInt(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  CALLGRAPH_UNDER_TEST t;
  t.pWindow->show();
  t.pWindow->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  t.pWindow->Init();
  CCallGraphItem* pMain = t.Top("main");
  ASSERT_NE(pMain, nullptr);
  t.pWindow->SetCurrentIndex(t.pWindow->MapToView(t.pModel->IndexOf(pMain)));
  t.pWindow->pActionShowMaxPath->trigger();
  std::set<std::string> Path;
  int Sum = 0;
  const std::vector<std::string> Want = _CiMaxChain(Nodes, "main", &Path, &Sum);
  std::vector<std::string> Got;
  for (const CCallGraphItem* p = t.pWindow->GetCurrentItem(); p != nullptr; p = p->pParent)
    Got.insert(Got.begin(), _Name(p).toStdString());
  EXPECT_EQ(Got, Want);
  EXPECT_EQ(t.Text(pMain, CG_MODEL::COL_STACK_TOTAL), QString::number(Sum) + "+");

  // Grouped by root functions, fib lies below Reset_Handler and main.
  SYSVAR_SetInt(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
  t.pWindow->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
  t.pWindow->ShowFunction(QStringLiteral("fib"));
  const CCallGraphItem* pFib = t.pWindow->GetCurrentItem();
  ASSERT_NE(pFib, nullptr);
  EXPECT_EQ(_Name(pFib), QStringLiteral("fib"));
  ASSERT_NE(pFib->pParent, nullptr);
  EXPECT_EQ(_Name(pFib->pParent), QStringLiteral("main"));
  ASSERT_NE(pFib->pParent->pParent, nullptr);
  EXPECT_EQ(_Name(pFib->pParent->pParent), QStringLiteral("Reset_Handler"));
  for (const CCallGraphItem* p = pFib->pParent; p != nullptr; p = p->pParent)
    EXPECT_TRUE(t.pWindow->GetTreeView()->isExpanded(t.pWindow->MapToView(t.pModel->IndexOf(p))));
  EXPECT_EQ(t.pModel->data(t.pModel->IndexOf(pFib), ROLE_EXPANDED).toInt(), 1);
  // A name that leads nowhere changes nothing.
  t.pWindow->ShowFunction(QStringLiteral("no_such_function"));
  EXPECT_EQ(t.pWindow->GetCurrentItem(), pFib);
}

// ---- Edge cases over a call table of the test's own ---------------------------------------------

// Calls placed into basic_m3_O0's functions: at a function's start + offset, a call of a
// function (by name) or, for "", a call through a pointer.
struct FAKE_CALL {
  const char* sCaller;
  U32 Offset;
  const char* sCallee;
};
const FAKE_CALL _aFakeCalls[] = {
    {"add", 2, "add"},          // self call
    {"sort", 2, "fill_matrix"}, // mutual
    {"fill_matrix", 2, "sort"},
    {"fill_matrix", 4, "sort"}, // recursion x2
    {"fill_matrix", 6, "copy_text"},
    {"fill_matrix", 8, ""}, // and a pointer
    {"spin", 2, "mul"},
    {"spin", 4, "mul"},
    {"spin", 6, "mul"}, // three calls
    {"build_list", 2, ""},
    {"build_list", 4, ""}, // two pointers
    {"main", 2, "build_list"},
    {"main", 4, "spin"},
    {"main", 6, "sort"},
};

std::map<U64, const FAKE_CALL*> s_FakeAt;
std::map<std::string, CG_NM_FUNC> s_FakeNm;

bool _FakeIsCode(U64 Addr) {
  return s_FakeAt.count(Addr) != 0;
}
I32 _FakeTarget(U64 Addr, U64* pTarget) {
  auto It = s_FakeAt.find(Addr);
  if (It == s_FakeAt.end() || *It->second->sCallee == 0) return -1;
  *pTarget = s_FakeNm.at(It->second->sCallee).Start;
  return 0;
}
bool _FakeIsCall(U64 Addr) {
  return s_FakeAt.count(Addr) != 0;
}
const CALLGRAPH_OPS _FakeOps = {_FakeIsCode, _FakeTarget, _FakeIsCall, nullptr, nullptr};

class CallGraphEdgeTest : public CallGraphProgramTest {
public:
  void SetUp() override {
    CallGraphProgramTest::SetUp();
    Load("basic_m3_O0.elf");
    s_FakeNm = Nm;
    s_FakeAt.clear();
    for (const FAKE_CALL& c : _aFakeCalls)
      s_FakeAt[Nm.at(c.sCaller).Start + c.Offset] = &c;
  }
  // The graph of the table, the model filled from it.
  void Build(CALLGRAPH_UNDER_TEST* t, bool Roots, bool Group) {
    SYSVAR_SetInt(PREF_CG_GROUP_BY_ROOT_FUNCS, Roots ? 1 : 0);
    ASSERT_EQ(ELFP_BuildCallGraph(ELFP_GetProgramFile(), &_FakeOps), 0);
    t->pModel->GroupCallees = Group;
    t->pModel->Fill();
  }
  CCallGraphItem* Child(CCallGraphItem* p, const char* sName, int Nth = 0) {
    for (CCallGraphItem* c : p->Children) {
      if (_Name(c) == QLatin1String(sName) && Nth-- == 0) return c;
    }
    return nullptr;
  }
  QString Site(const char* sCaller, U32 Offset, bool Export) {
    return StrConv::HexToStr(Nm.at(sCaller).Start + Offset, 8, Export, false, false);
  }
};

TEST_F(CallGraphEdgeTest, SelfCallsRecursionAndGrouping) {
  CALLGRAPH_UNDER_TEST t;
  Build(&t, true, true);
  // A function that only calls itself has no children and nobody calls it: a root.
  CCallGraphItem* pAdd = t.Top("add");
  ASSERT_NE(pAdd, nullptr);
  EXPECT_TRUE(pAdd->Children.isEmpty());
  EXPECT_FALSE(t.pModel->hasChildren(t.pModel->IndexOf(pAdd)));

  // Grouping on: one child per callee, its call sites joined; the recursion entry and the
  // pointer entry each keep their own calls.
  CCallGraphItem* pMain = t.Top("main");
  ASSERT_NE(pMain, nullptr);
  t.pModel->AddGrandChildren(pMain); // as expanding main does
  CCallGraphItem* pSort = Child(pMain, "sort");
  ASSERT_NE(pSort, nullptr);
  t.pModel->AddGrandChildren(pSort);
  CCallGraphItem* pFill = Child(pSort, "fill_matrix");
  ASSERT_NE(pFill, nullptr);
  t.pModel->AddGrandChildren(pFill);
  ASSERT_EQ(pFill->Children.size(), 3);
  CCallGraphItem* pRec = pFill->Children[0];
  EXPECT_EQ(pRec->Kind, CG_ITEM_RECURSION);
  EXPECT_EQ(t.Text(pRec, CG_MODEL::COL_NAME), ELF_GetSymDisplayName(pSort->Func) + " <recursion>");
  EXPECT_EQ(t.Text(pRec, CG_MODEL::COL_STACK_TOTAL), QStringLiteral("N/A"));
  EXPECT_EQ(pRec->CallSites.size(), 2);
  EXPECT_TRUE(pRec->Children.isEmpty());
  const QString Depth = t.Text(pRec, CG_MODEL::COL_DEPTH);
  EXPECT_TRUE(Depth == "0" || Depth.endsWith(" + R")) << Depth.toStdString();
  CCallGraphItem* pFp = Child(pFill, "<fp-call>");
  ASSERT_NE(pFp, nullptr);
  EXPECT_EQ(pFp->CallSites.size(), 1);

  CCallGraphItem* pSpin = Child(pMain, "spin");
  ASSERT_NE(pSpin, nullptr);
  ASSERT_EQ(pSpin->Children.size(), 1);
  const CCallGraphItem* pMul = pSpin->Children[0];
  EXPECT_EQ(pMul->CallSites.size(), 3);
  EXPECT_EQ(t.Text(pMul, CG_MODEL::COL_CALLED_FROM).split(", ").size(), 3);
  EXPECT_EQ(t.Text(pMul, CG_MODEL::COL_CALL_SITE_PC),
            QStringList({Site("spin", 2, false), Site("spin", 4, false), Site("spin", 6, false)})
                .join(", "));
  // Export text: "0x" before each address; the display has none.
  EXPECT_EQ(t.pModel->data(t.pModel->IndexOf(pMul, CG_MODEL::COL_CALL_SITE_PC), ROLE_EXPORT_TEXT)
                .toString(),
            QStringList({Site("spin", 2, true), Site("spin", 4, true), Site("spin", 6, true)})
                .join(", "));

  // Two calls through pointers share one "<fp-call>" child.
  CCallGraphItem* pList = Child(pMain, "build_list");
  ASSERT_NE(pList, nullptr);
  ASSERT_EQ(pList->Children.size(), 1);
  const CCallGraphItem* pPtr = pList->Children[0];
  QStringList Want = {"<fp-call>",
                      "N/A",
                      "N/A",
                      "0",
                      "0",
                      "0",
                      t.Text(pPtr, 6),
                      Site("build_list", 2, false) + ", " + Site("build_list", 4, false)};
  EXPECT_EQ(t.Texts(pPtr), Want);
  EXPECT_FALSE(t.pModel->hasChildren(t.pModel->IndexOf(pPtr)));

  // A caller with a pointer call below: its totals end in "+", and so would the total row.
  EXPECT_TRUE(t.Text(pMain, CG_MODEL::COL_STACK_TOTAL).endsWith("+"));
  EXPECT_TRUE(t.Text(pMain, CG_MODEL::COL_CODE_TOTAL).endsWith("+"));
  EXPECT_TRUE(t.pModel->data(t.pModel->IndexOf(pMain, 1), ROLE_TOTAL_INCOMPLETE).toBool());
  EXPECT_TRUE(t.pModel->data(t.pModel->IndexOf(pMain, 3), ROLE_TOTAL_INCOMPLETE).toBool());

  // Grouping off: one child per call instruction.
  Build(&t, true, false);
  t.pModel->AddGrandChildren(t.Top("main"));
  pSpin = Child(t.Top("main"), "spin");
  ASSERT_NE(pSpin, nullptr);
  ASSERT_EQ(pSpin->Children.size(), 3);
  for (const CCallGraphItem* c : pSpin->Children) {
    EXPECT_EQ(_Name(c), QStringLiteral("mul"));
    EXPECT_EQ(c->CallSites.size(), 1);
  }
}

TEST_F(CallGraphEdgeTest, RootsLeavesAndSorting) {
  CALLGRAPH_UNDER_TEST t;
  // Grouped by root functions: only functions nobody calls; else every function by address.
  Build(&t, true, true);
  QStringList Roots;
  for (const CCallGraphItem* p : t.pModel->TopLevel()) {
    EXPECT_TRUE(p->Row.bIsRoot) << _Name(p).toStdString();
    Roots.append(_Name(p));
  }
  for (const char* sCallee : {"sort", "fill_matrix", "copy_text", "mul", "spin", "build_list"})
    EXPECT_FALSE(Roots.contains(QLatin1String(sCallee))) << sCallee;
  for (const char* sRoot : {"main", "add", "fib"})
    EXPECT_TRUE(Roots.contains(QLatin1String(sRoot))) << sRoot;
  Build(&t, false, true);
  ASSERT_EQ((U32)t.pModel->TopLevel().size(), ELFP_CallGraph.NumRows);
  for (int i = 1; i < t.pModel->TopLevel().size(); ++i)
    EXPECT_LE(t.pModel->TopLevel()[i - 1]->Row.FuncStart, t.pModel->TopLevel()[i]->Row.FuncStart);

  // fib, a leaf with 24 bytes of its own.
  const CCallGraphItem* pFib = t.Top("fib");
  ASSERT_NE(pFib, nullptr);
  const QStringList Fib = t.Texts(pFib);
  EXPECT_EQ(Fib[1], QStringLiteral("24"));
  EXPECT_EQ(Fib[2], QStringLiteral("24"));
  EXPECT_EQ(Fib[3], Fib[4]);
  EXPECT_EQ(Fib[4], QString::number(Nm.at("fib").Size));
  EXPECT_EQ(Fib[5], QStringLiteral("0"));

  // Sorting by Stack Total, ascending, puts the recursion entry ("N/A", -1) before every known
  // value.
  CCallGraphItem* pSort = t.Top("sort");
  ASSERT_NE(pSort, nullptr);
  t.pModel->AddGrandChildren(pSort);
  CCallGraphItem* pFill = Child(pSort, "fill_matrix");
  ASSERT_NE(pFill, nullptr);
  const QModelIndex Fill = t.pModel->IndexOf(pFill);
  EXPECT_EQ(t.pModel->data(t.pModel->index(0, 1, Fill), ROLE_RAW_VALUE).toInt(), -1);
  CTreeView* pView = t.pWindow->GetTreeView();
  pView->sortByColumn(CG_MODEL::COL_STACK_TOTAL, Qt::DescendingOrder);
  pView->sortByColumn(CG_MODEL::COL_STACK_TOTAL, Qt::AscendingOrder);
  const QModelIndex ViewFill = t.pWindow->MapToView(Fill);
  ASSERT_EQ(pView->model()->rowCount(ViewFill), 3);
  QStringList Order;
  int Last = -2;
  for (int i = 0; i < 3; ++i) {
    const QModelIndex c = pView->model()->index(i, 1, ViewFill);
    EXPECT_LE(Last, c.data(ROLE_RAW_VALUE).toInt());
    Last = c.data(ROLE_RAW_VALUE).toInt();
    Order.append(c.data().toString());
  }
  EXPECT_EQ(Order.mid(0, 2), QStringList({"N/A", "N/A"})); // the recursion and the pointer call
  EXPECT_NE(Order[2], QStringLiteral("N/A"));
}

// The name column follows the two name preferences on every row, and the rows sorted by name
// are in the order of the names shown, after each change (the model keeps each row's formatted
// name until a preference changes).
TEST_F(CallGraphTest, NamesFollowTheNamePreferences) {
  const struct {
    int Prefix, Signatures; // PREF_PREFIX_FUNC_CLASS_NAMES, PREF_SHOW_FUNC_TYPE_SIGNATURES
  } aPrefs[] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}};
  const I64 OldPrefix = SYSVAR_GetInt(PREF_PREFIX_FUNC_CLASS_NAMES);
  const I64 OldSignatures = SYSVAR_GetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES);
  for (const char* sElf : {"cpp_m3_O0.elf", "basic_m3_O0.elf"}) {
    SCOPED_TRACE(sElf);
    Load(sElf);
    SYSVAR_SetInt(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
    CALLGRAPH_UNDER_TEST t;
    t.pWindow->show();
    t.pWindow->Init();
    CTreeView* pView = t.pWindow->GetTreeView();
    for (const auto& Prefs : aPrefs) {
      SCOPED_TRACE(testing::Message() << Prefs.Prefix << Prefs.Signatures);
      SYSVAR_SetInt(PREF_PREFIX_FUNC_CLASS_NAMES, Prefs.Prefix);
      SYSVAR_SetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES, Prefs.Signatures);
      for (const CCallGraphItem* p : t.pModel->TopLevel()) {
        EXPECT_EQ(t.Text(p, CG_MODEL::COL_NAME), ELF_GetSymDisplayName(p->Func));
        for (const CCallGraphItem* c : p->Children) {
          if (c->Kind == CG_ITEM_FP_CALL) continue;
          const QString Name = ELF_GetSymDisplayName(c->Func);
          EXPECT_EQ(t.Text(c, CG_MODEL::COL_NAME),
                    c->Suffix.isEmpty() ? Name : Name + QLatin1Char(' ') + c->Suffix);
        }
      }
      QAbstractItemModel* pSorted = pView->model();
      for (Qt::SortOrder Order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        pView->sortByColumn(CG_MODEL::COL_NAME, Order);
        for (int i = 1; i < pSorted->rowCount(); ++i) {
          const QString a = pSorted->index(i - 1, CG_MODEL::COL_NAME).data().toString();
          const QString b = pSorted->index(i, CG_MODEL::COL_NAME).data().toString();
          const int Cmp = QString::compare(a, b, Qt::CaseInsensitive);
          EXPECT_TRUE(Order == Qt::AscendingOrder ? Cmp <= 0 : Cmp >= 0)
              << a.toStdString() << " " << b.toStdString();
        }
      }
    }
  }
  SYSVAR_SetInt(PREF_PREFIX_FUNC_CLASS_NAMES, OldPrefix);
  SYSVAR_SetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES, OldSignatures);
}

// ---- The window
// -----------------------------------------------------------------------------------

TEST_F(CallGraphTest, EmptyWithoutProgramThenFilledWhenLoadedWhileVisible) {
  CALLGRAPH_UNDER_TEST t;
  t.pWindow->show();
  EXPECT_TRUE(t.pWindow->IsEmpty());
  EXPECT_EQ(t.pWindow->GetEmptyWindowText(DEBUG_STATE_DISCONNECTED), QStringLiteral("no symbols"));
  t.pWindow->Init();
  EXPECT_EQ(t.pModel->rowCount(), 0);
  Load("basic_m3_O0.elf");
  t.pWindow->OnProgramFileOpened(QString::fromStdString(Elf));
  EXPECT_GT(t.pModel->rowCount(), 0);
  EXPECT_FALSE(t.pWindow->IsEmpty());
  // Call Site PC is hidden until chosen.
  EXPECT_TRUE(t.pWindow->GetTreeView()->isColumnHidden(CG_MODEL::COL_CALL_SITE_PC));
  EXPECT_FALSE(t.pWindow->GetTreeView()->isColumnHidden(CG_MODEL::COL_CALLED_FROM));
}

TEST_F(CallGraphTest, TogglesKeepOrDropExpansion) {
  Load("basic_m3_O0.elf");
  SYSVAR_SetInt(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
  CALLGRAPH_UNDER_TEST t;
  t.pWindow->show();
  t.pWindow->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
  t.pWindow->Init();
  // Three levels: main, its first child with children, and that child's first such child.
  CTreeView* pView = t.pWindow->GetTreeView();
  auto Expanded = [&] {
    QList<QList<int>> Paths;
    t.pWindow->CollectExpandedPaths(QModelIndex(), 0, &Paths);
    return Paths;
  };
  ASSERT_NE(t.Top("Reset_Handler"), nullptr);
  const int MainRow = t.pModel->FindTopLevelItem(t.Top("Reset_Handler")->GraphRow());
  ASSERT_GE(MainRow, 0);
  QModelIndex Parent = t.pWindow->MapToView(t.pModel->index(MainRow, 0));
  for (int Level = 0; Level < 3 && Parent.isValid(); ++Level) {
    pView->expand(Parent);
    QModelIndex Next;
    for (int i = 0; i < pView->model()->rowCount(Parent) && !Next.isValid(); ++i) {
      const QModelIndex c = pView->model()->index(i, 0, Parent);
      if (pView->model()->hasChildren(c)) Next = c;
    }
    Parent = Next;
  }
  const QList<QList<int>> Before = Expanded();
  ASSERT_GE(Before.size(), 2);
  t.pWindow->pActionGroupCallees->trigger(); // off: rebuilt, the same rows expanded again
  EXPECT_FALSE(t.pModel->GroupCallees);
  EXPECT_EQ(Expanded(), Before);
  t.pWindow->pActionGroupCallees->trigger();
  EXPECT_EQ(Expanded(), Before);
  // The root-function grouping rebuilds without restoring the expansion.
  SYSVAR_SetInt(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  t.pWindow->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  EXPECT_TRUE(Expanded().isEmpty());
  EXPECT_EQ((U32)t.pModel->rowCount(), ELFP_CallGraph.NumRows);
}

TEST_F(CallGraphTest, ClicksAndContextMenu) {
  Load("basic_m3_O0.elf");
  SYSVAR_SetInt(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
  CALLGRAPH_UNDER_TEST t;
  t.pWindow->show();
  SYSVAR_SetInt(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  t.pWindow->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  t.pWindow->Init();
  QSignalSpy Src(t.pWindow.get(), qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected));
  QSignalSpy Inst(t.pWindow.get(), &CWindow::InstSelected);
  const CCallGraphItem* pMain = t.Top("main");
  ASSERT_NE(pMain, nullptr);
  const QModelIndex ViewMain = t.pWindow->MapToView(t.pModel->IndexOf(pMain));
  t.pWindow->OnItemClicked(t.pModel->IndexOf(pMain));
  ASSERT_EQ(Src.count(), 1);
  EXPECT_EQ(Src[0][0].value<CSrcLoc>(), ELF_GetSrcLoc(Nm.at("main").Start));
  EXPECT_EQ(Inst.count(), 0);
  // Show Call Site is enabled only for an item with call sites.
  t.pWindow->SetCurrentIndex(ViewMain);
  t.pWindow->UpdateActions();
  EXPECT_FALSE(t.pWindow->pActionShowCallSite->isEnabled());
  EXPECT_TRUE(t.pWindow->pActionShowImpl->isEnabled());
  t.pWindow->SetCurrentIndex(t.pWindow->MapToView(t.pModel->IndexOf(pMain->Children[0])));
  t.pWindow->UpdateActions();
  EXPECT_TRUE(t.pWindow->pActionShowCallSite->isEnabled());
  QMenu Menu;
  t.pWindow->BuildContextMenu(&Menu);
  QStringList Texts;
  for (QAction* a : Menu.actions())
    if (!a->isSeparator()) Texts.append(a->text());
  for (const char* sText :
       {"Show &Call Site", "Show &Implementation", "&Show path with max stack usage",
        "Group By &Root Functions", "&Group Callees"})
    EXPECT_TRUE(Texts.contains(QLatin1String(sText))) << sText;
  EXPECT_LT(Texts.indexOf("Show &Call Site"), Texts.indexOf("Group By &Root Functions"));
}

// A double click shows the function's source; Show Call Site the place of the call; an entry
// without a location of its own (a call through a pointer) shows the disassembly.
TEST_F(CallGraphTest, ActivationAndCallSiteRunTheShowCommands) {
  Load("basic_m3_O0.elf");
  SHOW_COMMANDS Show;
  CALLGRAPH_UNDER_TEST t;
  t.pWindow->show();
  SYSVAR_SetInt(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  t.pWindow->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  t.pWindow->Init();
  CCallGraphItem* pMain = t.Top("main");
  ASSERT_NE(pMain, nullptr);
  CTreeView* pView = t.pWindow->GetTreeView();
  const QModelIndex ViewMain = t.pWindow->MapToView(t.pModel->IndexOf(pMain));
  pView->scrollTo(ViewMain);
  QTest::mouseDClick(pView->viewport(), Qt::LeftButton, {}, pView->visualRect(ViewMain).center());
  EXPECT_EQ(Show.Take(), QStringList("actionShowSource " + pMain->Loc.ToNumString()));
  const CCallGraphItem* pPtr = nullptr;
  for (const CCallGraphItem* c : pMain->Children)
    if (c->Kind == CG_ITEM_FP_CALL) pPtr = c;
  ASSERT_NE(pPtr, nullptr);
  t.pWindow->SetCurrentIndex(t.pWindow->MapToView(t.pModel->IndexOf(pPtr)));
  t.pWindow->pActionShowCallSite->trigger();
  EXPECT_EQ(Show.Take(), QStringList("actionShowSource " + pPtr->CallSiteLocs[0].ToNumString()));
  t.pWindow->pActionShowImpl->trigger();
  EXPECT_EQ(Show.Take(), QStringList("actionShowDisassembly "));
  // A top-level item has no call site: nothing runs.
  t.pWindow->SetCurrentIndex(ViewMain);
  t.pWindow->pActionShowCallSite->trigger();
  EXPECT_TRUE(Show.Take().isEmpty());
}

// Code the instruction information does not hold: the stack cells carry the warning icon and
// message 167; with it they carry none.
TEST_F(CallGraphTest, UnanalysedCodeIsMarkedInTheStackCells) {
  Load("basic_m3_O0.elf");
  SYSVAR_SetInt(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  CALLGRAPH_UNDER_TEST t;
  char acText[256];
  const QString Msg = QString::fromUtf8(MSG_Format(MSG_RAM_CODE_NOT_READY, acText, sizeof(acText)));
  for (bool Analysed : {true, false}) {
    SCOPED_TRACE(Analysed);
    if (!Analysed) Core::ClearInstCache();
    t.pWindow->Init();
    const CCallGraphItem* pMain = t.Top("main");
    ASSERT_NE(pMain, nullptr);
    for (int c : {CG_MODEL::COL_STACK_TOTAL, CG_MODEL::COL_STACK_LOCAL}) {
      const QModelIndex i = t.pModel->IndexOf(pMain, c);
      EXPECT_EQ(i.data(Qt::DecorationRole).isValid(), !Analysed);
      EXPECT_EQ(i.data(Qt::ToolTipRole).toString(), Analysed ? QString() : Msg);
    }
    EXPECT_FALSE(
        t.pModel->IndexOf(pMain, CG_MODEL::COL_CODE_TOTAL).data(Qt::ToolTipRole).isValid());
  }
}

// Both windows on screen (on a real X server with the pinned look when run there): one line of
// text drawn in every visible name cell, the call graph's main expanded and its Call Site PC
// column hidden; pictures kept.
TEST_F(CallGraphTest, ScreenShowsOneLinePerRow) {
  TEST_PinLook();
  Load("basic_m3_O0.elf");
  SYSVAR_SetInt(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  CALLGRAPH_UNDER_TEST t;
  t.pWindow->resize(700, 420);
  t.pWindow->show();
  t.pWindow->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
  t.pWindow->Init();
  CTreeView* pView = t.pWindow->GetTreeView();
  pView->expand(t.pWindow->MapToView(t.pModel->IndexOf(t.Top("main"))));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(t.pWindow.get()));
  auto CheckRows = [](CModelViewWindow* pWindow, const char* sName) {
    QCoreApplication::processEvents();
    EXPECT_FALSE(TEST_SaveScreenshot(pWindow->grab().toImage(), sName).isEmpty());
    CTreeView* pTree = pWindow->GetTreeView();
    // Every shown column was sized to its contents (never below 100 pixels), not left at a new
    // section's width, whatever the widest glyph of the header's font.
    const QHeaderView* pHeader = pTree->header();
    for (int c = 0; c < pHeader->count(); c++) {
      if (pHeader->isSectionHidden(c)) continue;
      EXPECT_GE(pHeader->sectionSize(c), 100) << sName << " column " << c;
    }
    const QImage Viewport = pTree->viewport()->grab().toImage();
    const QList<QModelIndex> Rows = GetVisibleRowIndexes(pTree, 0);
    ASSERT_GE(Rows.size(), 5);
    // Each row's name cell, inside the grid lines, holds one line of text.
    const QColor Base = pTree->palette().color(QPalette::Base);
    for (const QModelIndex& i : Rows) {
      const QRect Cell = pTree->visualRect(i).adjusted(2, 2, -2, -2);
      if (Cell.bottom() >= Viewport.height()) continue; // cut off at the bottom
      EXPECT_EQ(TEST_CountInkRuns(Viewport, Cell, Base), 1) << i.data().toString().toStdString();
    }
  };
  CheckRows(t.pWindow.get(), "CallGraph_basic_m3_O0");
  EXPECT_TRUE(pView->isColumnHidden(CG_MODEL::COL_CALL_SITE_PC));

  CFunctionsWindow Functions;
  QAbstractItemModelTester Tester(Functions.GetFunctionsModel(),
                                  QAbstractItemModelTester::FailureReportingMode::Fatal);
  Functions.resize(700, 420);
  Functions.show();
  Functions.SetSrcLanguage((ELF_SRC_LANG)ELF_GetSrcLang());
  Functions.Init();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Functions));
  CheckRows(&Functions, "Functions_basic_m3_O0");
  EXPECT_TRUE(Functions.GetTreeView()->isColumnHidden(CFunctionsDataModel::COL_CLASS));
}

} // namespace
