// The vector catch table on the simulated board under the fatal model tester: rows from the
// Cortex-M plug-in, check boxes from the mask, clicks running Break.SetVectorCatch, a plug-in
// with more than 32 catches and none at all, the current row's colours, and the hard-fault
// catch halting a faulting program at the handler's first instruction (arm-none-eabi-nm).
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QProcess>
#include <QSignalSpy>
#include <memory>

#include "bpwin_fixture.h"
#include "core/coreif.h"
#include "core/coreplugin.h"
#include "gui/widgets/CTreeView.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/icons.h"
#include "platform/probe/yelkin_probe.h"
#include "script/cmdecho.h"
#include "tests/values/values_oracle.h"

namespace {

class BpVectorCatch : public BpCmd {
protected:
  void SetUp() override {
    BpCmd::SetUp();
    pModel = &pWin->GetVectorCatchModel();
    BindModel(pModel);
    pModel->Update();
  }
  int Check(int Row) const { return pModel->index(Row, 0).data(Qt::CheckStateRole).toInt(); }

  CVectorCatchDataModel* pModel = nullptr;
};

// A plug-in table whose vector-catch entry reports g_nFakeCatches entries.
int g_nFakeCatches = 0;
int _FakeGetVectorCatch(int Index, CORE_VECTOR_CATCH* pCatch) {
  if (Index == -1) return g_nFakeCatches;
  if (Index < 0 || Index >= g_nFakeCatches || pCatch == nullptr) return -1;
  *pCatch = {};
  pCatch->Index = (U32)Index;
  snprintf(pCatch->acName, sizeof(pCatch->acName), "Catch%d", Index);
  return g_nFakeCatches;
}

// The rows of mask 5, then clicks: each takes its requested state from the value, so two clicks
// before any write is performed both count, and checking a checked row keeps it.
TEST_F(BpVectorCatch, MaskRowsAndClicks) {
  const int n = pModel->rowCount();
  ASSERT_GE(n, 5);
  EXPECT_EQ(QStringLiteral("Vector Catch"),
            pModel->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString());
  EXPECT_EQ(QStringLiteral("Description"),
            pModel->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString());
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetVectorCatch(5)")));
  for (int r = 0; r < n; r++) {
    const bool On = r == 0 || r == 2;
    EXPECT_EQ(On ? Qt::Checked : Qt::Unchecked, Check(r)) << r;
    EXPECT_FALSE(pModel->index(r, 1).data().toString().isEmpty()) << r;
    const QIcon Icon = pModel->index(r, 1).data(Qt::DecorationRole).value<QIcon>();
    const QIcon Expected =
        GetIcon(QString::fromLatin1(On ? "breakpoint-small.png" : "breakpoint-small-clear.png"));
    ASSERT_FALSE(Icon.isNull()) << r;
    EXPECT_EQ(Icon.pixmap(16).toImage(), Expected.pixmap(16).toImage()) << r;
  }
  struct CLICK {
    U32 Before;       // mask before the clicks
    int Row1, State1; // first click: row and requested check state
    int Row2, State2; // second click; Row2 -1: none
    U32 After;        // mask written last
  };
  const CLICK aClicks[] = {
      {5, 3, Qt::Checked, -1, 0, 13},          {5, 0, Qt::Unchecked, -1, 0, 4},
      {5, 0, Qt::Checked, -1, 0, 5},   // already checked: stays
      {5, 1, Qt::Unchecked, -1, 0, 5}, // already clear: stays
      {0, 1, Qt::Checked, 3, Qt::Checked, 10}, {0xA, 1, Qt::Unchecked, 3, Qt::Unchecked, 0},
  };
  for (const CLICK& c : aClicks) {
    SCOPED_TRACE(c.After);
    EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetVectorCatch(%1)").arg(c.Before)));
    EchoLines.clear();
    EXPECT_TRUE(pModel->setData(pModel->index(c.Row1, 0), c.State1, Qt::CheckStateRole));
    if (c.Row2 >= 0) {
      EXPECT_TRUE(pModel->setData(pModel->index(c.Row2, 0), c.State2, Qt::CheckStateRole));
    }
    EXPECT_EQ(c.After, pModel->GetMask());
    EXPECT_TRUE(
        EchoLines.join('\n').contains(QStringLiteral("Break.SetVectorCatch (%1);").arg(c.After)))
        << EchoLines.join('\n').toStdString();
  }
  EXPECT_EQ(QString(), Run(QStringLiteral("Break.SetVectorCatch(0x10)")));
  for (int r = 0; r < n; r++)
    EXPECT_EQ(r == 4 ? Qt::Checked : Qt::Unchecked, Check(r)) << r;
}

// The row count follows the plug-in only at Update, as a reset; rows from 32 on have no check
// box; without the entry the table is empty but keeps its headers.
TEST_F(BpVectorCatch, RowCountFollowsThePlugIn) {
  const CORE_PLUGIN_API* pReal = Core::GetPluginAPI();
  ASSERT_NE(nullptr, pReal);
  CORE_PLUGIN_API Fake = *pReal;
  Fake.pfGetVectorCatch = _FakeGetVectorCatch;
  struct CASE {
    int nCatches; // the plug-in's count; -1: no entry
    int Rows;     // rows after Update
    int Resets;   // resets Update announced
  };
  const CASE aCases[] = {{40, 40, 1}, {40, 40, 0}, {3, 3, 1}, {-1, 0, 1}, {0, 0, 0}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.nCatches);
    g_nFakeCatches = c.nCatches;
    Fake.pfGetVectorCatch = c.nCatches < 0 ? nullptr : _FakeGetVectorCatch;
    Core::SetPluginAPI(&Fake);
    QSignalSpy Reset(pModel, &QAbstractItemModel::modelReset);
    pModel->Update();
    EXPECT_EQ(c.Rows, pModel->rowCount());
    EXPECT_EQ(c.Resets, Reset.count());
    EXPECT_EQ(QStringLiteral("Vector Catch"),
              pModel->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString());
    if (c.Rows > 33) {
      EXPECT_FALSE(pModel->index(33, 0).data(Qt::CheckStateRole).isValid());
      EXPECT_FALSE(pModel->flags(pModel->index(33, 0)) & Qt::ItemIsUserCheckable);
      EXPECT_FALSE(pModel->setData(pModel->index(33, 0), Qt::Checked, Qt::CheckStateRole));
      EXPECT_EQ(QStringLiteral("Catch33"), pModel->index(33, 1).data().toString());
      EXPECT_TRUE(pModel->index(31, 0).data(Qt::CheckStateRole).isValid());
    }
  }
  Core::SetPluginAPI(pReal);
  pModel->Update();
}

// The view's current row takes the highlight colours, focused or not; other rows the palette's.
TEST_F(BpVectorCatch, CurrentRowColours) {
  ASSERT_GE(pModel->rowCount(), 2);
  pView->setCurrentIndex(pModel->index(1, 1));
  const QModelIndex Cur = pModel->index(1, 2), Other = pModel->index(0, 2);
  EXPECT_EQ(GetHighlightColor(pView->hasFocus()), Cur.data(Qt::BackgroundRole).value<QColor>());
  EXPECT_EQ(GetHighlightedTextColor(pView->hasFocus()),
            Cur.data(Qt::ForegroundRole).value<QColor>());
  EXPECT_EQ(pView->palette().color(QPalette::Base), Other.data(Qt::BackgroundRole).value<QColor>());
  EXPECT_EQ(pView->palette().color(QPalette::Text), Other.data(Qt::ForegroundRole).value<QColor>());
}

class BpVectorCatchFaults : public BpVectorCatch {
protected:
  const char* Firmware() const override { return "faults_m3_O0.elf"; }
};

// arm-none-eabi-nm's address of a symbol; all ones when not listed.
U64 _NmAddr(const QString& Elf, const QString& Name) {
  QProcess Nm;
  Nm.start(QStringLiteral("arm-none-eabi-nm"), {Elf});
  if (!Nm.waitForFinished(30000)) return ~0ULL;
  for (const QString& Line : QString::fromLatin1(Nm.readAllStandardOutput()).split('\n')) {
    const QStringList Parts = Line.split(' ', Qt::SkipEmptyParts);
    if (Parts.size() == 3 && Parts[2] == Name) return Parts[0].toULongLong(nullptr, 16) & ~1ULL;
  }
  return ~0ULL;
}

// With the hard-fault catch's check box on, an undefined instruction halts at the handler's
// first instruction with the vector-catch cause; with it off the handler runs.
TEST_F(BpVectorCatchFaults, HardFaultCatchEndToEnd) {
  ORACLE_SKIP_WITHOUT_TOOLS();
  const U64 Handler = _NmAddr(ElfPath, QStringLiteral("HardFault_Handler"));
  const U64 Select = _NmAddr(ElfPath, QStringLiteral("fault_select"));
  const U64 Count = _NmAddr(ElfPath, QStringLiteral("fault_count"));
  ASSERT_NE(~0ULL, Handler);
  const int HardFault = pModel->rowCount() - 1;
  ASSERT_GT(HardFault, 0);
  EXPECT_TRUE(pModel->index(HardFault, 1).data().toString().contains(QStringLiteral("Hard")));
  struct CASE {
    bool Catch;   // the check box
    U32 Cause;    // the probe's halt cause
    bool AtEntry; // halted at the handler's first instruction
    U32 Faults;   // handler entries counted
  };
  const CASE aCases[] = {{true, YELKINSIM_HALT_VECTOR_CATCH, true, 0},
                         {false, YELKINSIM_HALT_BKPT, false, 1}};
  for (const CASE& c : aCases) {
    SCOPED_TRACE(c.Catch);
    LoadFirmware("faults_m3_O0.elf");
    const size_t Pos = aRecCalls.size();
    EXPECT_TRUE(pModel->setData(pModel->index(HardFault, 0), c.Catch ? Qt::Checked : Qt::Unchecked,
                                Qt::CheckStateRole));
    EXPECT_TRUE(PumpUntil([&] { return CountJobs("JT_WRITE_VECTOR_CATCH", Pos) == 1; }));
    EXPECT_EQ(c.Catch ? 1u << HardFault : 0u, pModel->GetMask());
    ASSERT_EQ(0, YELKINARM_WriteU32((U32)Select, 3)); // UDF
    const U64 Pc = RunToHalt();
    EXPECT_EQ(c.Cause, TEST_HaltInfo().Cause);
    EXPECT_EQ(c.AtEntry, Pc == Handler) << std::hex << Pc;
    EXPECT_EQ(c.Faults, TEST_Read32((U32)Count));
  }
}

} // namespace
