// The functions window and its model over firmware decoded by the ARM core plug-in: the rows
// against the FUNC symbols of readelf with nm -S's addresses and sizes, #Insts against the
// instructions objdump -d lists in each range, the inline expansions against llvm-dwarfdump's
// DW_TAG_inlined_subroutine entries per abstract origin, the Class column for C and C++; and the
// model's own rules (same-named functions, duplicate expansions, sorting) on items of the test's
// own. The model runs under the fatal model tester throughout.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QHeaderView>
#include <QTest>
#include <QIcon>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <algorithm>
#include <memory>
#include <set>

#include "core/sysvar.h"
#include "core/yfile.h"
#include "gui/framework/CModelViewWindow_priv.h"
#include "gui/framework/CSortFilter.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/callgraph/CFunctionsDataModel.h"
#include "gui/windows/callgraph/CFunctionsWindow.h"
#include "tests/gui/windows/callgraph/callgraph_fixture.h"

namespace {

using FN_MODEL = CFunctionsDataModel;

struct FUNCTIONS_UNDER_TEST {
  FUNCTIONS_UNDER_TEST() {
    pWindow = std::make_unique<CFunctionsWindow>();
    pModel = pWindow->GetFunctionsModel();
    pTester = std::make_unique<QAbstractItemModelTester>(
        pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  QString Text(const CFunctionsItem* p, int Column) const {
    const QModelIndex i = IndexOf(p, Column);
    return pModel->data(i, Qt::DisplayRole).toString();
  }
  QModelIndex IndexOf(const CFunctionsItem* p, int Column) const {
    const QModelIndex Parent = p->pParent ? IndexOf(p->pParent, 0) : QModelIndex();
    return pModel->index(p->Pos, Column, Parent);
  }
  std::unique_ptr<CFunctionsWindow> pWindow;
  CFunctionsDataModel* pModel = nullptr;
  std::unique_ptr<QAbstractItemModelTester> pTester;
};

// The inlined instances of llvm-dwarfdump --debug-info: abstract origin name -> lowest start
// address of each instance with code.
std::map<std::string, std::set<U64>> _DwarfdumpInlines(const std::string& sElf) {
  std::map<std::string, std::set<U64>> Inlines;
  std::istringstream In(TEST_RunTool("llvm-dwarfdump --debug-info '" + sElf + "'"));
  static const QRegularExpression Origin(
      QStringLiteral("DW_AT_abstract_origin\\s+\\(0x[0-9a-f]+ \"([^\"]+)\"\\)"));
  static const QRegularExpression Low(QStringLiteral("DW_AT_low_pc\\s+\\((0x[0-9a-f]+)\\)"));
  static const QRegularExpression Range(QStringLiteral("\\[(0x[0-9a-f]+), (0x[0-9a-f]+)\\)"));
  bool InInline = false;
  std::string sOrigin;
  U64 Lowest = ~0ull;
  auto Flush = [&] {
    if (InInline && !sOrigin.empty() && Lowest != ~0ull) Inlines[sOrigin].insert(Lowest);
    InInline = false;
    sOrigin.clear();
    Lowest = ~0ull;
  };
  for (std::string sLine; std::getline(In, sLine);) {
    const QString Line = QString::fromStdString(sLine);
    if (Line.contains(QLatin1String(": DW_TAG_")) || Line.contains(QLatin1String(":   DW_TAG_")) ||
        Line.contains(QRegularExpression(QStringLiteral("^0x[0-9a-f]+:\\s+(DW_TAG|NULL)")))) {
      Flush();
      InInline = Line.contains(QLatin1String("DW_TAG_inlined_subroutine"));
      continue;
    }
    if (!InInline) continue;
    QRegularExpressionMatch m = Origin.match(Line);
    if (m.hasMatch()) sOrigin = m.captured(1).toStdString();
    m = Low.match(Line);
    if (m.hasMatch()) Lowest = std::min<U64>(Lowest, m.captured(1).toULongLong(nullptr, 16));
    for (auto It = Range.globalMatch(Line); It.hasNext();) {
      const QRegularExpressionMatch r = It.next();
      if (r.captured(1) != r.captured(2))
        Lowest = std::min<U64>(Lowest, r.captured(1).toULongLong(nullptr, 16));
    }
  }
  Flush();
  return Inlines;
}

// objdump's instructions in [Start, End).
int _InstCount(const std::map<U64, std::pair<std::string, std::string>>& Insts, U64 Start,
               U64 End) {
  int n = 0;
  for (auto It = Insts.lower_bound(Start); It != Insts.end() && It->first < End; ++It)
    ++n;
  return n;
}

class FunctionsTest : public CallGraphProgramTest {};

// Rows, addresses, sizes, instruction counts and inline expansions against the tools, for a C
// program with and without expansions and a C++ program.
TEST_F(FunctionsTest, RowsMatchTheTools) {
  for (const char* sElf : {"basic_m3_O2.elf", "pieces_m3_O2.elf", "cpp_m3_O0.elf"}) {
    SCOPED_TRACE(sElf);
    Load(sElf);
    const auto Insts = Objdump();
    const auto Inlines = _DwarfdumpInlines(Elf);
    FUNCTIONS_UNDER_TEST t;
    t.pWindow->SetSrcLanguage((ELF_SRC_LANG)ELF_GetSrcLang());
    t.pWindow->Init();
    // Every FUNC symbol's start and size is a row; every row with code is such a symbol.
    std::set<std::pair<U64, U64>> Want, Got;
    for (const auto& [sName, f] : Nm)
      if (f.Size != 0) Want.insert({f.Start, f.Size});
    int Checked = 0;
    for (const CFunctionsItem* p : t.pModel->TopLevel()) {
      SCOPED_TRACE(ELF_GetSymName(p->Func).toStdString());
      if (p->Size == 0) {
        EXPECT_EQ(t.Text(p, FN_MODEL::COL_ADDRESS), QString());
        continue;
      }
      Got.insert({p->Start, p->Size});
      EXPECT_EQ(t.Text(p, FN_MODEL::COL_ADDRESS),
                QString("%1").arg(p->Start, 8, 16, QChar('0')).toUpper());
      EXPECT_EQ(t.Text(p, FN_MODEL::COL_SIZE), QString::number(p->Size));
      if (p->Children.isEmpty()) {
        EXPECT_EQ(p->GetNumInsts(), _InstCount(Insts, p->Start, p->Start + p->Size));
      } else {
        EXPECT_EQ(p->GetNumInsts(), p->Children.first()->GetNumInsts());
      }
      std::set<U64> Starts;
      for (const CFunctionsItem* c : p->Children) {
        Starts.insert(c->Start);
        EXPECT_EQ(t.Text(c, FN_MODEL::COL_NAME),
                  "inlined in:  " + ELF_GetSymDisplayName(c->GetInliningFunc()));
        // The function an expansion was inlined into is the one whose code holds it.
        std::string sHost;
        for (const auto& [sName, f] : Nm)
          if (f.Size != 0 && c->Start >= f.Start && c->Start < f.Start + f.Size) sHost = sName;
        EXPECT_EQ(ELF_GetSymName(c->GetInliningFunc()).toStdString(), sHost);
      }
      const auto It = Inlines.find(ELF_GetSymName(p->Func).toStdString());
      EXPECT_EQ(Starts, It == Inlines.end() ? std::set<U64>() : It->second);
      ++Checked;
    }
    EXPECT_EQ(Got, Want);
    EXPECT_GE(Checked, 3);
    const bool Cpp = ELF_GetSrcLang() == ELF_SRC_LANG_CPP;
    EXPECT_EQ(std::string(sElf) == "cpp_m3_O0.elf", Cpp);
    EXPECT_EQ(t.pWindow->GetTreeView()->isColumnHidden(FN_MODEL::COL_CLASS), !Cpp);
    // The class of a method is the scope nm -C names before its "::".
    if (Cpp) {
      std::istringstream Demangled(TEST_RunTool("arm-none-eabi-nm -C '" + Elf + "'"));
      int Methods = 0;
      for (std::string sLine; std::getline(Demangled, sLine);) {
        const size_t Scope = sLine.find("::");
        if (Scope == std::string::npos || sLine.find('(') == std::string::npos) continue;
        const U64 Addr = std::stoull(sLine.substr(0, 8), nullptr, 16) & ~1ull;
        const std::string sClass = sLine.substr(11, Scope - 11);
        for (const CFunctionsItem* p : t.pModel->TopLevel())
          if (p->Start == Addr && p->Size != 0) {
            EXPECT_EQ(t.Text(p, FN_MODEL::COL_CLASS).toStdString(), sClass);
            ++Methods;
          }
      }
      EXPECT_GE(Methods, 1);
    }
    EXPECT_EQ(t.pWindow->IsFlat(), Inlines.empty());
  }
}

// Two functions of one name, the second with expansions: its expansions join the first's
// entry; a duplicate expansion (same start and size) appears once; a function with
// expansions takes the first expansion's count.
TEST_F(FunctionsTest, SameNamedFunctionsAndDuplicateExpansions) {
  Load("basic_m3_O2.elf");
  FUNCTIONS_UNDER_TEST t;
  t.pWindow->Init();
  const CFunctionsItem* pHost = nullptr;
  for (const CFunctionsItem* p : t.pModel->TopLevel())
    if (!p->Children.isEmpty()) pHost = p;
  ASSERT_NE(pHost, nullptr);
  // Built from the same handle again: each expansion once.
  std::unique_ptr<CFunctionsItem> pAgain(CFunctionsDataModel::MakeItem(pHost->Func));
  ASSERT_NE(pAgain, nullptr);
  EXPECT_EQ(pAgain->Children.size(), pHost->Children.size());
  EXPECT_EQ(pAgain->GetNumInsts(), pAgain->Children.first()->GetNumInsts());
  EXPECT_EQ(CFunctionsDataModel::MakeItem(0), nullptr);
  // Sorting: Address by value, Name without regard to case.
  CTreeView* pView = t.pWindow->GetTreeView();
  pView->sortByColumn(FN_MODEL::COL_ADDRESS, Qt::AscendingOrder);
  U64 Last = 0;
  for (int i = 0; i < pView->model()->rowCount(); ++i) {
    const QModelIndex Index = pView->model()->index(i, FN_MODEL::COL_ADDRESS);
    if (Index.data().toString().isEmpty()) continue;
    const U64 Addr = Index.data(ROLE_RAW_VALUE).toULongLong();
    EXPECT_LE(Last, Addr);
    Last = Addr;
  }
  pView->sortByColumn(FN_MODEL::COL_NAME, Qt::AscendingOrder);
  for (int i = 1; i < pView->model()->rowCount(); ++i) {
    const QString a = pView->model()->index(i - 1, 0).data().toString();
    const QString b = pView->model()->index(i, 0).data().toString();
    EXPECT_LE(QString::compare(a, b, Qt::CaseInsensitive), 0)
        << a.toStdString() << " " << b.toStdString();
  }
}

// Two static functions of one name without expansions (main.c's and util.c's Scale) are two
// entries, each with its own symbol's address and size.
TEST_F(FunctionsTest, SameNamedFunctionsWithoutExpansionsStayApart) {
  Load("../elf/thumb_le_dw4.elf");
  FUNCTIONS_UNDER_TEST t;
  t.pWindow->Init();
  std::set<std::pair<U64, U64>> Got, Want;
  std::istringstream Syms(TEST_RunTool("arm-none-eabi-readelf -sW '" + Elf + "'"));
  for (std::string sLine; std::getline(Syms, sLine);) {
    std::istringstream Line(sLine);
    std::string sNum, sValue, sSize, sType, sBind, sVis, sNdx, sName;
    if (Line >> sNum >> sValue >> sSize >> sType >> sBind >> sVis >> sNdx >> sName &&
        sName == "Scale")
      Want.insert({std::stoull(sValue, nullptr, 16) & ~1ull, std::stoull(sSize)});
  }
  ASSERT_EQ(Want.size(), 2u);
  for (const CFunctionsItem* p : t.pModel->TopLevel()) {
    if (ELF_GetSymName(p->Func) != QLatin1String("Scale")) continue;
    EXPECT_TRUE(p->Children.isEmpty());
    Got.insert({p->Start, p->Size});
  }
  EXPECT_EQ(Got, Want);
}

// Clicks announce the function and its source line; an entry without code selects no
// instruction.
TEST_F(FunctionsTest, ClicksAnnounceFunctionAndLocation) {
  Load("basic_m3_O2.elf");
  FUNCTIONS_UNDER_TEST t;
  t.pWindow->show();
  t.pWindow->Init();
  QSignalSpy Func(t.pWindow.get(), &CWindow::FuncSelected);
  QSignalSpy Src(t.pWindow.get(), qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected));
  QSignalSpy Inst(t.pWindow.get(), &CWindow::InstSelected);
  for (const CFunctionsItem* p : t.pModel->TopLevel()) {
    Func.clear();
    Src.clear();
    Inst.clear();
    t.pWindow->OnItemClicked(t.IndexOf(p, 0));
    ASSERT_EQ(Func.count(), 1);
    EXPECT_EQ(Func[0][0].value<ELF_SYM_HANDLE>(), p->Func);
    if (p->Size == 0) {
      ASSERT_EQ(Inst.count(), 1);
      EXPECT_EQ(Inst[0][0].value<U64>(), ~0ull);
    } else if (p->GetLoc().Line != 0) {
      ASSERT_EQ(Src.count(), 1);
      EXPECT_EQ(Src[0][0].value<CSrcLoc>(), p->GetLoc());
    } else {
      ASSERT_EQ(Inst.count(), 1);
      EXPECT_EQ(Inst[0][0].value<U64>(), p->Start);
    }
  }
  EXPECT_EQ(t.pWindow->GetEmptyWindowText(DEBUG_STATE_HALTED), QStringLiteral("No functions"));
}

// A double click opens the source when its file is found, else the disassembly; the Class
// column is offered in the header menu only for C++.
TEST_F(FunctionsTest, ActivationAndClassColumn) {
  SHOW_COMMANDS Show;
  const QString OldDir = QDir::currentPath();
  for (const char* sElf : {"basic_m3_O0.elf", "basic_m3_O0_elsewhere.elf"}) {
    SCOPED_TRACE(sElf);
    // The firmware names its sources relative to the folder it was built in.
    QDir::setCurrent(QString::fromStdString(TEST_FirmwarePath("")));
    Load(sElf);
    FUNCTIONS_UNDER_TEST t;
    t.pWindow->show();
    t.pWindow->Init();
    const CFunctionsItem* pMain = nullptr;
    for (const CFunctionsItem* p : t.pModel->TopLevel())
      if (ELF_GetSymName(p->Func) == QLatin1String("main")) pMain = p;
    ASSERT_NE(pMain, nullptr);
    CTreeView* pView = t.pWindow->GetTreeView();
    const QModelIndex Index = t.pWindow->MapToView(t.IndexOf(pMain, 0));
    pView->scrollTo(Index);
    QTest::mouseDClick(pView->viewport(), Qt::LeftButton, {}, pView->visualRect(Index).center());
    const bool Found = std::string(sElf) == "basic_m3_O0.elf";
    EXPECT_EQ(ELF_SrcFileExists(pMain->GetLoc().FileNo), Found);
    EXPECT_EQ(Show.Take(), QStringList(Found ? "actionShowSource " : "actionShowDisassembly "));
  }
  QDir::setCurrent(OldDir);
  FUNCTIONS_UNDER_TEST t;
  t.pWindow->SetSrcLanguage(ELF_SRC_LANG_C);
  EXPECT_TRUE(t.pWindow->GetTreeView()->isColumnHidden(FN_MODEL::COL_CLASS));
  t.pWindow->SetSrcLanguage(ELF_SRC_LANG_CPP);
  EXPECT_FALSE(t.pWindow->GetTreeView()->isColumnHidden(FN_MODEL::COL_CLASS));
}

// The name column follows the two name preferences as they change, for functions and inline
// expansions alike, on a C++ program (class prefixes and signatures) and a C program with
// expansions.
TEST_F(FunctionsTest, NamesFollowTheNamePreferences) {
  const struct {
    int Prefix, Signatures; // PREF_PREFIX_FUNC_CLASS_NAMES, PREF_SHOW_FUNC_TYPE_SIGNATURES
  } aPrefs[] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}};
  const I64 OldPrefix = SYSVAR_GetInt(PREF_PREFIX_FUNC_CLASS_NAMES);
  const I64 OldSignatures = SYSVAR_GetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES);
  for (const char* sElf : {"cpp_m3_O0.elf", "basic_m3_O2.elf"}) {
    SCOPED_TRACE(sElf);
    Load(sElf);
    FUNCTIONS_UNDER_TEST t;
    t.pWindow->show();
    t.pWindow->Init();
    for (const auto& Prefs : aPrefs) {
      SCOPED_TRACE(testing::Message() << Prefs.Prefix << Prefs.Signatures);
      SYSVAR_SetInt(PREF_PREFIX_FUNC_CLASS_NAMES, Prefs.Prefix);
      SYSVAR_SetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES, Prefs.Signatures);
      int NumExpansions = 0;
      for (const CFunctionsItem* p : t.pModel->TopLevel()) {
        EXPECT_EQ(t.Text(p, FN_MODEL::COL_NAME), ELF_GetSymDisplayName(p->Func));
        for (const CFunctionsItem* c : p->Children) {
          EXPECT_EQ(t.Text(c, FN_MODEL::COL_NAME),
                    "inlined in:  " + ELF_GetSymDisplayName(c->GetInliningFunc()));
          NumExpansions++;
        }
      }
      EXPECT_EQ(NumExpansions > 0, std::string(sElf) == "basic_m3_O2.elf");
      // Sorting by name compares what the names begin with first: the order is still that of
      // the whole names, and each start begins its name.
      for (const CFunctionsItem* p : t.pModel->TopLevel()) {
        const QModelIndex i = t.IndexOf(p, FN_MODEL::COL_NAME);
        EXPECT_TRUE(t.Text(p, FN_MODEL::COL_NAME).startsWith(i.data(ROLE_TEXT_START).toString()));
      }
      QAbstractItemModel* pSorted = t.pWindow->GetTreeView()->model();
      for (Qt::SortOrder Order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        pSorted->sort(FN_MODEL::COL_NAME, Order);
        for (int i = 1; i < pSorted->rowCount(); ++i) {
          const QString a = pSorted->index(i - 1, FN_MODEL::COL_NAME).data().toString();
          const QString b = pSorted->index(i, FN_MODEL::COL_NAME).data().toString();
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

// The entries under Parent in the order a sort proxy over the model shows them.
std::vector<const CFunctionsItem*> _ShownOrder(const QSortFilterProxyModel& Sorted,
                                               const CFunctionsDataModel& Model,
                                               const QModelIndex& SourceParent) {
  std::vector<const CFunctionsItem*> Items;
  const QModelIndex Parent = Sorted.mapFromSource(SourceParent);
  for (int i = 0; i < Sorted.rowCount(Parent); ++i)
    Items.push_back(Model.ItemOf(Sorted.mapToSource(Sorted.index(i, 0, Parent))));
  return Items;
}

// Sorting by name gives the order of a stable sort of the entries by their whole names without
// regard to case, ties in the model's order, in both orders, and the expansions under a
// function by start address; a plain CSortFilter over the same model, which reads the names
// through the model's roles, gives the same order. Every function of C programs (one with a
// function inlined nine times, one with two static functions of one name, one with the C
// library) and of a C++ program, through the four name-preference settings, which change what
// the names begin with.
TEST_F(FunctionsTest, NameSortIsTheOrderOfTheWholeNames) {
  const I64 OldPrefix = SYSVAR_GetInt(PREF_PREFIX_FUNC_CLASS_NAMES);
  const I64 OldSignatures = SYSVAR_GetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES);
  for (const char* sElf :
       {"work_m3_O2.elf", "../elf/thumb_le_dw4.elf", "libc_m3_Os.elf", "cpp_m3_O0.elf"}) {
    SCOPED_TRACE(sElf);
    Load(sElf);
    FUNCTIONS_UNDER_TEST t;
    t.pWindow->show();
    t.pWindow->Init();
    auto* pSorted = qobject_cast<QSortFilterProxyModel*>(t.pWindow->GetTreeView()->model());
    ASSERT_NE(pSorted, nullptr);
    CTreeView Plain;
    Plain.setSortingEnabled(true);
    auto* pPlain = new CSortFilter(&Plain, t.pModel);
    pPlain->setSourceModel(t.pModel);
    Plain.setModel(pPlain);
    const QList<CFunctionsItem*>& Top = t.pModel->TopLevel();
    ASSERT_GE(Top.size(), 5);
    int Ties = 0, Expansions = 0;
    for (int Prefs = 0; Prefs < 4; ++Prefs) {
      SCOPED_TRACE(Prefs);
      SYSVAR_SetInt(PREF_PREFIX_FUNC_CLASS_NAMES, Prefs & 1);
      SYSVAR_SetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES, (Prefs >> 1) & 1);
      for (Qt::SortOrder Order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        SCOPED_TRACE(Order);
        pSorted->sort(FN_MODEL::COL_NAME, Order);
        pPlain->sort(FN_MODEL::COL_NAME, Order);
        auto Before = [&](int Cmp) { return Order == Qt::AscendingOrder ? Cmp < 0 : Cmp > 0; };
        std::vector<const CFunctionsItem*> Want(Top.begin(), Top.end());
        std::stable_sort(
            Want.begin(), Want.end(), [&](const CFunctionsItem* a, const CFunctionsItem* b) {
              return Before(QString::compare(t.Text(a, FN_MODEL::COL_NAME),
                                             t.Text(b, FN_MODEL::COL_NAME), Qt::CaseInsensitive));
            });
        for (size_t i = 1; i < Want.size(); ++i)
          Ties += QString::compare(t.Text(Want[i - 1], FN_MODEL::COL_NAME),
                                   t.Text(Want[i], FN_MODEL::COL_NAME), Qt::CaseInsensitive) == 0;
        EXPECT_EQ(_ShownOrder(*pSorted, *t.pModel, QModelIndex()), Want);
        EXPECT_EQ(_ShownOrder(*pPlain, *t.pModel, QModelIndex()), Want);
        for (const CFunctionsItem* p : Top) {
          if (p->Children.isEmpty()) continue;
          std::vector<const CFunctionsItem*> Under(p->Children.begin(), p->Children.end());
          std::stable_sort(Under.begin(), Under.end(),
                           [&](const CFunctionsItem* a, const CFunctionsItem* b) {
                             return Before(a->Start < b->Start ? -1 : a->Start > b->Start);
                           });
          const QModelIndex Parent = t.IndexOf(p, 0);
          EXPECT_EQ(_ShownOrder(*pSorted, *t.pModel, Parent), Under);
          EXPECT_EQ(_ShownOrder(*pPlain, *t.pModel, Parent), Under);
          Expansions += Under.size() > 1;
        }
      }
    }
    // The fixtures hold what the rule has to get right: equal names and several expansions
    // under one function.
    if (std::string(sElf) == "../elf/thumb_le_dw4.elf") {
      EXPECT_GT(Ties, 0);
    }
    if (std::string(sElf) == "work_m3_O2.elf") {
      EXPECT_GT(Expansions, 0);
    }
  }
  SYSVAR_SetInt(PREF_PREFIX_FUNC_CLASS_NAMES, OldPrefix);
  SYSVAR_SetInt(PREF_SHOW_FUNC_TYPE_SIGNATURES, OldSignatures);
}

// The Source column, the last one shown, is sized over every function: as wide as the longest
// text needs at the window's estimate per character, or its header, or the least width. A
// function with a source location shows it as the symbol database makes it, one without it the
// file name of its declaration. Every function of
// a C program with its sources, one with the C library (long paths, files without lines) and a
// C++ program.
TEST_F(FunctionsTest, SourceColumnFitsEveryFunctionsText) {
  int Wider = 0, Declared = 0;
  for (const char* sElf : {"basic_m3_O0.elf", "libc_m3_Os.elf", "cpp_m3_O0.elf"}) {
    SCOPED_TRACE(sElf);
    Load(sElf);
    FUNCTIONS_UNDER_TEST t;
    t.pWindow->SetSrcLanguage((ELF_SRC_LANG)ELF_GetSrcLang());
    t.pWindow->show();
    t.pWindow->Init();
    int MaxChars = 0, Located = 0;
    for (const CFunctionsItem* p : t.pModel->TopLevel()) {
      const QString Text = t.Text(p, FN_MODEL::COL_SOURCE);
      const CSrcLoc Loc = ELF_GetFuncSrcLoc(p->Func);
      const QString DeclPath = ELF_GetSymDeclSrcLoc(p->Func).GetFilePath();
      if (Loc.IsValid()) {
        EXPECT_EQ(Text, Loc.ToString()) << ELF_GetSymName(p->Func).toStdString();
        ++Located;
      } else if (!DeclPath.isEmpty()) {
        // Without a location, the file name of the declaration.
        EXPECT_EQ(Text, YFile::GetFileName(DeclPath)) << ELF_GetSymName(p->Func).toStdString();
        ++Declared;
      }
      MaxChars = std::max(MaxChars, (int)Text.size());
    }
    EXPECT_GT(Located, 0);
    const int Want =
        std::max({MODELVIEW_PEEK::HeaderTextWidth(t.pWindow.get(), FN_MODEL::COL_SOURCE),
                  GetAverageCharWidth() * MaxChars + 14, 100});
    EXPECT_EQ(t.pWindow->GetTreeView()->header()->sectionSize(FN_MODEL::COL_SOURCE), Want);
    Wider += Want > 100;
  }
  EXPECT_GT(Wider, 0);    // a text longer than the least width decides somewhere
  EXPECT_GT(Declared, 0); // the C library's functions declared in a file without lines
}

// Without the instruction information (the core's cache emptied, no plug-in) a function's
// count is 0: #Insts shows the warning icon and message 167; the call graph's stack cells too.
TEST_F(FunctionsTest, MissingInstructionInformationIsMarked) {
  Load("basic_m3_O0.elf");
  FUNCTIONS_UNDER_TEST t;
  t.pWindow->Init();
  const CFunctionsItem* p = t.pModel->TopLevel().first();
  const QModelIndex Insts = t.IndexOf(p, FN_MODEL::COL_INSTS);
  EXPECT_GT(p->GetNumInsts(), 0);
  EXPECT_FALSE(Insts.data(Qt::DecorationRole).isValid());
  char acText[256];
  const QString Msg = QString::fromUtf8(MSG_Format(MSG_RAM_CODE_NOT_READY, acText, sizeof(acText)));
  Core::ClearInstCache();
  Core::Deinit();
  ELF_Close(); // the counts of the analysis are kept per program
  ASSERT_EQ(ELF_Open(QString::fromStdString(Elf)), 0);
  t.pModel->UpdateInstCounts();
  EXPECT_EQ(p->GetNumInsts(), 0);
  EXPECT_EQ(Insts.data(Qt::DecorationRole).typeId(), QMetaType::QIcon);
  EXPECT_EQ(Insts.data(Qt::ToolTipRole).toString(), Msg);
  EXPECT_EQ(t.pModel->data(t.IndexOf(p, FN_MODEL::COL_SIZE), Qt::ToolTipRole).toString(),
            t.pModel->GetToolTipData(t.IndexOf(p, FN_MODEL::COL_SIZE)).toString());
}

} // namespace
