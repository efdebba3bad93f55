// The watch window against gdb-multiarch on QEMU over the rows firmware at -O0 and -O2: at the
// first, a middle and the last hit of two breakpoints in a loop, every local and argument of
// every frame gdb shows (its "info args" and "info locals") and a few globals and expressions
// are watched in that frame; after Window.ExpandAll (and every nested row opened) each row of
// the model and of the window's export equals gdb's "print/x" of the same object, member by
// member and element by element. A value gdb has optimized out shows no value and a reason.
// The deliberate differences are rows of a table, each with its reason.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMainWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "core/msg.h"
#include "gui/framework/CDockWindow.h"
#include "gui/widgets/CTreeView.h"
#include "gui/windows/symbols/CWatchWindow.h"
#include "script/action_table.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/gui/windows/symbols/gdb_values.h"
#include "tests/support/test_app.h"
#include "tests/support/test_tool.h"
#include "tests/values/expr_test_util.h"

namespace {

const char* const _sSource = "rows.c";
const int _aHits[] = {1, 60, 120}; // the loop runs 120 times

// Watched in every frame beside its locals and arguments.
const char* const _apGlobals[] = {"g_recs",      "g_word",          "g_table",
                                  "g_cmp",       "g_recs[4].arr",   "sizeof(enum mode)",
                                  "g_recs[3].m", "g_recs[1].nosuch"};

// A difference kept on purpose: the build, the frame's function, the row's C path (a prefix
// matches the row and every row below it) and the reason.
struct ACCEPTED_DIFF {
  const char* sElf;
  const char* sFunc;
  const char* sPath;
  const char* sReason;
};
// clang-format off
const ACCEPTED_DIFF _aAccepted[] = {
  {"", "", "", nullptr}, // none
};
// clang-format on

// The number a "print/x" scalar shows ("0x1c", "(cmp_fn) 0x149 <cmp_u64>"); false for none.
bool _GdbNumber(const QString& Text, U64* pValue) {
  static const QRegularExpression Hex("(?:^|\\s)(0x[0-9a-fA-F]+)");
  const QRegularExpressionMatch m = Hex.match(Text);
  bool Ok = false;
  if (m.hasMatch()) *pValue = m.captured(1).toULongLong(&Ok, 16);
  return Ok;
}

// The number a window text shows: "-7", "MODE_RUN (1)", "cmp_u64 (0x00000149)", "95 ('_')".
bool _ShownNumber(const QString& Text, U64* pValue) {
  static const QRegularExpression Number("(?<![\\w'])(-?0x[0-9a-fA-F]+|-?[0-9]+)(?![\\w'])");
  const QRegularExpressionMatch m = Number.match(Text);
  if (!m.hasMatch()) return false;
  QString n = m.captured(1);
  const bool Negative = n.startsWith('-');
  if (Negative) n = n.mid(1);
  bool Ok = false;
  const U64 v = n.startsWith("0x") ? n.mid(2).toULongLong(&Ok, 16) : n.toULongLong(&Ok, 10);
  *pValue = Negative ? (U64)(-(I64)v) : v;
  return Ok;
}

// Every part of gdb's value is "<optimized out>".
bool _AllGone(const GDB_NODE& Node) {
  if (!Node.Aggregate) return Node.Text.contains("<optimized out>");
  for (const GDB_NODE& Item : Node.Items)
    if (!_AllGone(Item)) return false;
  return true;
}

U64 _Mask(U64 v, U32 Bits) {
  return Bits >= 64 ? v : v & ((1ull << Bits) - 1);
}

// One frame at one hit: its function, the watched texts, gdb's replies to "print/x" of each.
struct FRAME_SEEN {
  QString Func;
  QStringList Names;
};

// The build and the marker of the breakpoint's line.
using ORACLE_PARAM = std::tuple<const char*, const char*>;

class WatchOracle : public SimBoardTest, public ::testing::WithParamInterface<ORACLE_PARAM> {
protected:
  static void SetUpTestSuite() {
    TEST_App("gui_symbols_oracle_test");
    ACTION_InitTable();
    MSG_InitCatalogue();
  }
  // Two windows: the first keeps the innermost frame's rows from hit to hit, the second is
  // filled anew for each caller's frame.
  void MakeWindows() {
    pMain = std::make_unique<QMainWindow>();
    for (int i = 0; i < 2; ++i) {
      CDockWindow* pDock = new CDockWindow(pMain.get());
      const QString Name = QString("Watched Data %1").arg(i + 1);
      pDock->setObjectName(Name);
      apWatch[i] = new CWatchWindow(pDock);
      apWatch[i]->SetName(Name);
      pDock->setWidget(apWatch[i]);
      pMain->addDockWidget(Qt::LeftDockWidgetArea, pDock);
    }
    pMain->resize(900, 4000); // every row in the viewport
    pMain->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pMain.get()));
    for (CWatchWindow* p : apWatch)
      p->SetActive(true);
  }
  // The update pass, then every row opened and read, until no row waits for its value.
  QString UpdateAndWait() {
    pWatch->SetActive(true);
    pWatch->OnUpdateTimerTimeout();
    auto Waiting = [&] {
      pWatch->GetTreeView()->expandAll();
      pWatch->UpdateVisibleItems();
      QStringList List;
      for (const QModelIndex& Row : GetVisibleRowIndexes(pWatch->GetTreeView(), 0)) {
        const QModelIndex Item = pWatch->MapToModel(Row);
        if (pWatch->GetSymbolsModel()->SymbolOf(Item) &&
            Item.data(ROLE_UPDATE_STATE).toInt() != SYMVAL_VALID)
          List << Item.data().toString();
      }
      return List.join(", ");
    };
    PumpUntil([&] { return Waiting().isEmpty(); }, 10000);
    return Waiting();
  }
  bool Unwind() { return UnwindCallStack(); }
  // The C text of a row: the root's text, then ".member" or "[index]" per level.
  QString PathOf(const QModelIndex& Item) const {
    CSymbol* pSym = pWatch->GetSymbolsModel()->SymbolOf(Item);
    if (!Item.parent().isValid()) return "(" + pModelText(Item) + ")";
    const QString Up = PathOf(Item.parent());
    if (!pSym->Name.startsWith('[')) return Up + "." + pSym->Name;
    return Up + pSym->Name.mid(pSym->Name.lastIndexOf('['));
  }
  QString pModelText(const QModelIndex& Item) const {
    return pWatch->GetWatchModel()->Expressions.value(Item.row()).GetText();
  }
  const char* Accepted(const QString& Func, const QString& Path) const {
    for (const ACCEPTED_DIFF& d : _aAccepted) {
      if (d.sReason != nullptr && QLatin1String(d.sElf) == QLatin1String(std::get<0>(GetParam())) &&
          Func == d.sFunc && Path.startsWith(QLatin1String(d.sPath)))
        return d.sReason;
    }
    return nullptr;
  }
  // A row and its rows below against gdb's tree; the export's value text of each row by its
  // path. Counts the rows compared.
  void Compare(const QString& Func, const QModelIndex& Item, const GDB_NODE& Gdb,
               const QHash<QString, QString>& Exported, int* pCompared) {
    CSymbolsDataModel* pModel = pWatch->GetSymbolsModel();
    CSymbol* pSym = pModel->SymbolOf(Item);
    ASSERT_NE(nullptr, pSym);
    const QString Path = PathOf(Item);
    if (Accepted(Func, Path)) return;
    SCOPED_TRACE(Func.toStdString() + ": " + Path.toStdString() + " gdb " + Gdb.Text.toStdString());
    const QString Shown = Item.siblingAtColumn(SYMCOL_VALUE).data().toString();
    const QString Export = Exported.value(Path);
    ASSERT_TRUE(Exported.contains(Path)) << "not exported";
    EXPECT_EQ(Item.siblingAtColumn(SYMCOL_VALUE).data(ROLE_EXPORT_TEXT).toString().toStdString(),
              Export.toStdString());
    ++*pCompared;
    if (Gdb.Aggregate && Shown == "<optimized out>") {
      // Gone as a whole: gdb names every part gone.
      EXPECT_TRUE(_AllGone(Gdb));
      EXPECT_EQ(Shown, Export);
      return;
    }
    if (Gdb.Aggregate) {
      // An aggregate shows its summary and a row per member or element.
      EXPECT_TRUE(Shown.startsWith('{') || Shown.startsWith('[') || Shown.startsWith('"'))
          << Shown.toStdString();
      const int n = pModel->rowCount(Item);
      ASSERT_EQ(Gdb.Items.size(), n);
      for (int i = 0; i < n; ++i) {
        const QModelIndex Child = pModel->index(i, 0, Item);
        if (!Gdb.Items[i].Name.isEmpty()) {
          EXPECT_EQ(Gdb.Items[i].Name.toStdString(), pModel->SymbolOf(Child)->Name.toStdString());
        }
        Compare(Func, Child, Gdb.Items[i], Exported, pCompared);
      }
      return;
    }
    if (Gdb.Text.contains("<optimized out>")) {
      EXPECT_FALSE(pSym->HasValue()) << Shown.toStdString();
      EXPECT_EQ("<optimized out>", Shown.toStdString()) << "a value that is gone says so";
      EXPECT_EQ("<optimized out>", Export.toStdString());
      return;
    }
    U64 Want = 0;
    ASSERT_TRUE(_GdbNumber(Gdb.Text, &Want));
    ASSERT_TRUE(pSym->HasValue()) << Shown.toStdString();
    const U32 Bits = pSym->BitSize ? (U32)pSym->BitSize : (U32)qMin<U64>(8, pSym->ByteSize) * 8;
    for (const QString& Text : {Shown, Export}) {
      U64 Got = 0;
      ASSERT_TRUE(_ShownNumber(Text, &Got)) << Text.toStdString();
      EXPECT_EQ(_Mask(Want, Bits), _Mask(Got, Bits)) << Text.toStdString();
    }
    // A function pointer keeps the address it holds, its Thumb bit included.
    if (pSym->hSym != 0 && ELF_IsFuncPointer(pSym->hSym)) {
      EXPECT_TRUE(Shown.contains(QString("%1").arg(Want, 8, 16, QChar('0')), Qt::CaseInsensitive))
          << Shown.toStdString();
    }
  }
  // The leaves of an export taken before the window's own update: gdb's number, or no value.
  void CompareEarly(const QModelIndex& Item, const GDB_NODE& Gdb,
                    const QHash<QString, QString>& Early) {
    CSymbolsDataModel* pModel = pWatch->GetSymbolsModel();
    if (Gdb.Aggregate) {
      for (int i = 0; i < Gdb.Items.size() && i < pModel->rowCount(Item); ++i)
        CompareEarly(pModel->index(i, 0, Item), Gdb.Items[i], Early);
      return;
    }
    const QString Path = PathOf(Item);
    if (!Early.contains(Path)) return; // a row the view had not opened yet
    const QString Text = Early.value(Path);
    SCOPED_TRACE("at once: " + Path.toStdString() + " " + Text.toStdString());
    U64 Want = 0, Got = 0;
    CSymbol* pSym = pModel->SymbolOf(Item);
    if (!_GdbNumber(Gdb.Text, &Want) || Text.startsWith('<') || pSym == nullptr) return;
    const U32 Bits = pSym->BitSize ? (U32)pSym->BitSize : (U32)qMin<U64>(8, pSym->ByteSize) * 8;
    ASSERT_TRUE(_ShownNumber(Text, &Got));
    EXPECT_EQ(_Mask(Want, Bits), _Mask(Got, Bits));
  }
  // The export: the value text of every row by its C path.
  QHash<QString, QString> ExportByPath() {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("watch.csv");
    QString Error;
    EXPECT_TRUE(pWatch->Export(Path, Error)) << Error.toStdString();
    QString Why;
    const QList<QStringList> Rows = TEST_ReadCsv(Path, &Why);
    EXPECT_FALSE(Rows.isEmpty()) << Why.toStdString();
    QHash<QString, QString> ByPath;
    if (Rows.isEmpty()) return ByPath;
    const int NameCol = (int)Rows[0].indexOf("Expression");
    const int ValueCol = (int)Rows[0].indexOf("Value");
    EXPECT_TRUE(NameCol > 0 && ValueCol > 0) << Rows[0].join("|").toStdString();
    // The rows in the view's order, as the export writes them.
    QList<QModelIndex> Items;
    CTreeView* pView = pWatch->GetTreeView();
    for (QModelIndex Row = pView->model()->index(0, 0); Row.isValid(); Row = pView->indexBelow(Row))
      if (!pWatch->MapToModel(Row).data(ROLE_ENTRY_ROW).toBool()) Items << pWatch->MapToModel(Row);
    EXPECT_EQ(Items.size(), Rows.size() - 1);
    for (int i = 0; i < Items.size() && i + 1 < Rows.size(); ++i) {
      EXPECT_EQ(Items[i].data().toString(), Rows[i + 1].value(NameCol));
      ByPath.insert(PathOf(Items[i]), Rows[i + 1].value(ValueCol));
    }
    return ByPath;
  }

  CWatchWindow* apWatch[2] = {};
  CWatchWindow* pWatch = nullptr; // the window being read
};

// gdb's commands that move from one hit to the next: the first stop is the first hit.
QStringList _GoToHit(const QString& Location, int From, int To) {
  if (From == To) return {};
  return {"tbreak " + Location, QString("ignore $bpnum %1").arg(To - From - 1), "continue"};
}

const int _MAX_FRAMES = 3;

} // namespace

TEST_P(WatchOracle, EveryLocalOfEveryFrameAtManyHitsEqualsGdb) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const char* sElf = std::get<0>(GetParam());
  const char* sMarker = std::get<1>(GetParam());
  {
    const QString Location = EXPRTEST_MarkedLine(_sSource, sMarker);
    ASSERT_FALSE(Location.isEmpty());
    const QString Elf = ORACLE_Firmware(sElf);
    // 1. gdb's frames, PCs and the names of the locals and arguments of each frame per hit.
    QStringList Commands = {"set print repeats unlimited", "set print elements unlimited"};
    int At = 1;
    for (int Hit : _aHits) {
      Commands << _GoToHit(Location, At, Hit) << "print/x $pc";
      At = Hit;
      for (int f = 0; f < _MAX_FRAMES; ++f)
        Commands << QString("frame %1").arg(f) << "info symbol $pc"
                 << "info args"
                 << "info locals";
    }
    QList<ORACLE_REPLY> Replies;
    QString Why;
    ASSERT_TRUE(ORACLE_RunGdb(Elf, Location, Commands, &Replies, &Why)) << Why.toStdString();
    ASSERT_EQ(Commands.size(), Replies.size());
    QList<U64> GdbPc;
    QList<QList<FRAME_SEEN>> Frames; // per hit
    for (int i = 0; i < Replies.size(); ++i) {
      const ORACLE_REPLY& r = Replies[i];
      if (r.Command == "print/x $pc") {
        U64 Pc = 0;
        ASSERT_TRUE(_GdbNumber(r.Output, &Pc)) << r.Output.toStdString();
        GdbPc << Pc;
        Frames.append(QList<FRAME_SEEN>());
      }
      // "main + 24 in section .text": the frame's function.
      if (r.Command == "info symbol $pc" && !Replies[i - 1].Failed)
        Frames.last().append({r.Output.section(' ', 0, 0), {}});
      if ((r.Command == "info args" || r.Command == "info locals") && !r.Failed &&
          !Replies[i - (r.Command == "info args" ? 2 : 3)].Failed) {
        for (const QString& Line : r.Output.split('\n', Qt::SkipEmptyParts)) {
          const int Eq = (int)Line.indexOf(" = ");
          if (Eq > 0 && !Line.startsWith(' ')) Frames.last().last().Names << Line.left(Eq);
        }
      }
    }
    ASSERT_EQ((int)(sizeof(_aHits) / sizeof(_aHits[0])), Frames.size());
    // 2. gdb's print/x of every watched text in each frame.
    Commands = {"set print repeats unlimited", "set print elements unlimited"};
    At = 1;
    for (int h = 0; h < Frames.size(); ++h) {
      Commands << _GoToHit(Location, At, _aHits[h]);
      At = _aHits[h];
      for (int f = 0; f < Frames[h].size(); ++f) {
        Commands << QString("frame %1").arg(f);
        for (const QString& Name : Frames[h][f].Names)
          Commands << "print/x " + Name;
        for (const char* s : _apGlobals)
          Commands << QString("print/x %1").arg(s);
      }
    }
    ASSERT_TRUE(ORACLE_RunGdb(Elf, Location, Commands, &Replies, &Why)) << Why.toStdString();
    ASSERT_EQ(Commands.size(), Replies.size());

    // 3. The board at the same hits, the window watching the same texts in each frame.
    ASSERT_TRUE(RunToSym(sElf, "main"));
    const U64 Addr = ELF_ResolveLocationAddr(Location);
    ASSERT_NE(~0ull, Addr);
    MakeWindows();
    QAbstractItemModelTester Tester0(apWatch[0]->GetWatchModel(),
                                     QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester Tester1(apWatch[1]->GetWatchModel(),
                                     QAbstractItemModelTester::FailureReportingMode::Fatal);
    int Reply = 2, Compared = 0;
    At = 0;
    for (int h = 0; h < Frames.size(); ++h) {
      SCOPED_TRACE("hit " + std::to_string(_aHits[h]));
      for (; At < _aHits[h]; ++At)
        ASSERT_TRUE(ContinueTo(Addr));
      Reply += (int)_GoToHit(Location, h == 0 ? 1 : _aHits[h - 1], _aHits[h]).size();
      EXPECT_EQ(GdbPc[h] & ~1ull, TEST_Reg(YELKINSIM_REG_PC) & ~1ull);
      ASSERT_TRUE(Unwind());
      CCallStack* pStack = CCallStack::GetInstance();
      ASSERT_GE(pStack->GetNumFrames(), Frames[h].size());
      for (int f = 0; f < Frames[h].size(); ++f) {
        const FRAME_SEEN& Frame = Frames[h][f];
        SCOPED_TRACE("frame " + std::to_string(f) + " " + Frame.Func.toStdString());
        ++Reply; // "frame f"
        pStack->SelectFrame(f);
        pStack->EvalFrame(f);
        Pump(20);
        pWatch = apWatch[f == 0 ? 0 : 1];
        CWatchDataModel* pModel = pWatch->GetWatchModel();
        QStringList Texts = Frame.Names;
        for (const char* s : _apGlobals)
          Texts << s;
        QStringList Have;
        for (const CExpression& e : pModel->Expressions)
          Have << e.GetText();
        if (Have != Texts) {
          pWatch->Clear();
          for (const QString& s : Texts)
            pWatch->AddItem(s);
        }
        // Exported at once after the halt: every row read at this halt, or says it was not.
        QHash<QString, QString> Early;
        if (Have == Texts) Early = ExportByPath();
        ASSERT_EQ("", UpdateAndWait().toStdString());
        pWatch->ExpandAll();
        ASSERT_EQ("", UpdateAndWait().toStdString());
        const QHash<QString, QString> Exported = ExportByPath();
        for (int Row = 0; Row < Texts.size(); ++Row, ++Reply) {
          const ORACLE_REPLY& r = Replies[Reply];
          ASSERT_EQ(("print/x " + Texts[Row]).toStdString(), r.Command.toStdString());
          if (r.Failed) {
            // Both refuse the text: the row says why, as the expression's error.
            const QModelIndex Item = pModel->index(Row, 0);
            const QString Shown = Item.siblingAtColumn(SYMCOL_VALUE).data().toString();
            SCOPED_TRACE(r.Command.toStdString() + ": " + r.Output.toStdString());
            EXPECT_FALSE(pModel->SymbolOf(Item)->HasValue());
            EXPECT_FALSE(Shown.isEmpty() || Shown.startsWith('<')) << Shown.toStdString();
            EXPECT_EQ(Shown, Exported.value(PathOf(Item)));
            continue;
          }
          int Pos = 0;
          const QString Value = ORACLE_PrintValue(r.Output);
          const GDB_NODE Gdb = GDB_ParseValue(Value, &Pos);
          Compare(Frame.Func, pModel->index(Row, 0), Gdb, Exported, &Compared);
          if (!Early.isEmpty()) CompareEarly(pModel->index(Row, 0), Gdb, Early);
        }
      }
    }
    EXPECT_GT(Compared, 100);
  }
}

// The loop's callee, and the loop in main after the call returned.
INSTANTIATE_TEST_SUITE_P(Rows, WatchOracle,
                         ::testing::Combine(::testing::Values("rows_m3_O0.elf", "rows_m3_O2.elf"),
                                            ::testing::Values("step here", "loop here")));
