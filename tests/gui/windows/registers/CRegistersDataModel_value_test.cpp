// Register values without a target: reads from the memory and register caches, write rules
// and constraints of edited values, composed probe registers, and the refresh states of the
// rows with the completions that end them.

#include "gui/windows/registers/CRegistersDataModel.h"

#include <QSignalSpy>

#include "core/memcache.h"
#include "core/regcache.h"
#include "core/strconv.h"
#include "gui/framework/CToolTip.h"
#include "gui/widgets/colors.h"
#include "gui/windows/registers/CRegisterProxyModel.h"
#include "device/CDeviceDataManager.h"
#include "gui/windows/registers/CRegistersDataModel_priv.h"
#include "tests/gui/windows/registers/regtest_util.h"

namespace {

class RegValueTest : public CRegTest {
protected:
  void SetUp() override {
    CRegTest::SetUp();
    MEMCACHE_Select(4, 0);
    REGCACHE_Init(64);
    pMgr = CDeviceDataManager::GetInstance();
  }
  void TearDown() override {
    pMgr->ClearPendingRequests();
    MEMCACHE_API.Exit();
    REGCACHE_Exit();
    CRegTest::TearDown();
  }
  CRegistersDataModel& LoadValues() {
    return Load({RegFixture("cpu_values.xml"), RegFixture("svd_values.svd")});
  }
  REG_ITEM* Item(const char* sName) {
    REG_ITEM* pItem = pModel->FindItem(QString::fromLatin1(sName), 1);
    EXPECT_NE(pItem, nullptr) << sName;
    return pItem;
  }
  QModelIndex Index(const char* sName) {
    const QModelIndex i = pModel->FindItemIndex(QString::fromLatin1(sName), 1);
    EXPECT_TRUE(i.isValid()) << sName;
    return i;
  }
  void PutMem(U64 Addr, U32 Value) {
    ASSERT_EQ(0, MEMCACHE_API.WriteData(nullptr, Addr, 4, &Value));
  }
  U64 GetMem(U64 Addr) {
    U32 Value = 0;
    EXPECT_EQ(0, MEMCACHE_API.ReadData(nullptr, Addr, 4, &Value));
    return Value;
  }
  void PutReg(U32 Index, U64 Value) { ASSERT_EQ(0, REGCACHE_PutRegs(1, &Index, &Value)); }
  U64 GetReg(U32 Index) {
    U64 Value = 0;
    EXPECT_EQ(MEMCACHE_VALID, REGCACHE_GetReg(Index, &Value));
    return Value;
  }
  // Every row below the root expanded.
  void ExpandAll(const QModelIndex& Parent = QModelIndex()) {
    for (int Row = 0; Row < pModel->rowCount(Parent); Row++) {
      const QModelIndex i = pModel->index(Row, 0, Parent);
      pModel->setData(i, 1, ROLE_EXPANDED);
      ExpandAll(i);
    }
  }
  int State(const char* sName) { return Index(sName).data(ROLE_UPDATE_STATE).toInt(); }
  void SetState(const char* sName, U32 Value) {
    pModel->SetUpdateState(Index(sName), ROLE_UPDATE_STATE, Value, false, true);
  }

  CDeviceDataManager* pMgr = nullptr;
};

const char _sP[] = "Peripherals.P.";

// An edited field or register: the value that reaches the (cached) target, or the refusal.
TEST_F(RegValueTest, WritesEditedValuesByTheirRulesAndConstraints) {
  LoadValues();
  struct CASE {
    const char* sReg;   // register below P
    const char* sField; // field edited, null for the register
    U32 Old;            // register value before
    U64 Edit;           // value typed
    bool Ok;            // written
    U32 Want;           // register value after
    const char* sWarn;  // the warning of a refusal
  };
  const CASE aCase[] = {
      {"PLAIN", "F", 0xFF, 1, true, 0xDF, ""},
      {"W1C", "F", 0xFF, 1, true, 0x10, ""},
      {"W0S", "F", 0xFF, 1, true, 0xFFFFFFDF, ""},
      {"FIXED", nullptr, 0x5, 0x6, false, 0x5,
       "Cannot write register \"FIXED\": value 0x6 does not fulfill write constraint."},
      {"FIXED", nullptr, 0x5, 0x5, true, 0x5, ""},
      {"ENUM", "MODE", 0xF0, 1, false, 0xF0,
       "Cannot write register \"MODE\": value 0x1 does not fulfill write constraint."},
      {"ENUM", "MODE", 0xF0, 2, true, 0xF2, ""},
      {"NEXT", nullptr, 0x1, 0xABCDEF12, true, 0xABCDEF12, ""},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sReg);
    const QByteArray Reg = QByteArray(_sP) + c.sReg;
    const REG_ITEM* pReg = Item(Reg.constData());
    bool Known = false;
    const U64 Addr = CRegistersDataModel::GetItemAddress(pReg, &Known);
    ASSERT_TRUE(Known);
    PutMem(Addr, c.Old);
    U64 Mask = ~0ULL;
    U32 Shift = 0;
    const REG_ITEM* pField = nullptr;
    if (c.sField != nullptr) {
      pField = Item((Reg + "." + c.sField).constData());
      Mask = pField->Mask, Shift = pField->BitOffset;
    }
    EXPECT_EQ(c.Ok,
              pModel->WriteEditedValue(Index(Reg.constData()), c.Edit, Mask, Shift, c.Old, pField));
    EXPECT_EQ(c.Want, GetMem(Addr));
    EXPECT_EQ(c.sWarn, TakeLines());
  }
}

// An edit marks its register's group and the group's expanded rows pending.
TEST_F(RegValueTest, AnEditMarksTheGroupsRowsPending) {
  LoadValues();
  ExpandAll();
  for (const char* s : {"Peripherals.P", "Peripherals.P.PLAIN", "Peripherals.P.PLAIN.F",
                        "Peripherals.P.NEXT", "CPU.Core"}) {
    SetState(s, 1);
  }
  ASSERT_TRUE(pModel->WriteEditedValue(Index("Peripherals.P.PLAIN"), 3, ~0ULL, 0, 0));
  EXPECT_EQ(2, State("Peripherals.P"));
  EXPECT_EQ(2, State("Peripherals.P.PLAIN"));
  EXPECT_EQ(2, State("Peripherals.P.PLAIN.F"));
  EXPECT_EQ(2, State("Peripherals.P.NEXT"));
  EXPECT_EQ(1, State("CPU.Core"));
}

// A register of two 16-bit parts: R4 the low part, R5 the high part.
TEST_F(RegValueTest, ComposesAndSplitsARegisterOfTwoProbeRegisters) {
  LoadValues();
  PutReg(4, 1);
  PutReg(5, 2);
  U64 Value = 0;
  EXPECT_EQ(1, pModel->ReadRegisterValue(Item("CPU.Core.PAIR"), &Value));
  EXPECT_EQ(0x20001u, Value);
  ASSERT_TRUE(pModel->WriteEditedValue(Index("CPU.Core.PAIR"), 0x30004, ~0ULL, 0, 0x20001));
  EXPECT_EQ(4u, GetReg(4));
  EXPECT_EQ(3u, GetReg(5));
  // A single register takes the value unchanged.
  ASSERT_EQ(1, pModel->WriteRegisterValue(Item("CPU.Core.SP"), 0x20001000));
  EXPECT_EQ(0x20001000u, GetReg(13));
}

// Values from the caches while no target is connected, by cache state.
TEST_F(RegValueTest, ReadsValuesFromTheCachesByState) {
  LoadValues();
  struct CASE {
    const char* sItem; // item read
    void (*pfSetUp)(); // cache contents
    int ReadOk;        // ReadRegisterValue's result
    bool ItemOk;       // ReadItemValue's availability
    U64 Want;          // the value when available
  };
  const CASE aCase[] = {
      {"Peripherals.P.NEXT",
       [] {
         U32 v = 0x1234;
         MEMCACHE_API.WriteData(nullptr, 0x4018, 4, &v);
       },
       1, true, 0x1234},
      // Pending bytes: no value for the read, the last one for the row.
      {"Peripherals.P.NEXT",
       [] {
         U32 v = 0x55;
         MEMCACHE_API.WriteData(nullptr, 0x4018, 4, &v);
         MEMCACHE_API.FillState(nullptr, 0x4018, 4, MEMCACHE_READ_PENDING);
       },
       0, true, 0x55},
      {"Peripherals.P.NEXT", [] {}, 0, false, 0},
      {"Peripherals.P.NEXT", [] { MEMCACHE_API.FillState(nullptr, 0x4018, 4, MEMCACHE_FAILED); }, 0,
       false, 0},
      {"CPU.Special.CTRL", [] { REGCACHE_PutSysReg("CONTROL", 2); }, 1, true, 2},
      {"CPU.Special.CTRL", [] {}, 0, false, 0},
      {"CPU.Core.PAIR",
       [] {
         const U32 a[2] = {4, 5};
         const U64 v[2] = {0x11, 0x22};
         REGCACHE_PutRegs(2, a, v);
         REGCACHE_SetState(5, MEMCACHE_READ_PENDING);
       },
       1, true, 0x220011},
      {"CPU.Core.PAIR",
       [] {
         const U32 a = 4;
         const U64 v = 0x11;
         REGCACHE_PutRegs(1, &a, &v);
       },
       0, false, 0},
      {"CPU.Core", [] {}, 0, false, 0},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sItem);
    MEMCACHE_API.InvalidateAll();
    REGCACHE_Invalidate();
    c.pfSetUp();
    U64 Value = 99;
    EXPECT_EQ(c.ReadOk, pModel->ReadRegisterValue(Item(c.sItem), &Value));
    if (c.ReadOk) {
      EXPECT_EQ(c.Want, Value);
    }
    bool Ok = !c.ItemOk;
    Value = pModel->ReadItemValue(Item(c.sItem), &Ok);
    EXPECT_EQ(c.ItemOk, Ok);
    EXPECT_EQ(c.ItemOk ? c.Want : 0, Value);
  }
}

// System registers: written into the cache without a target; a name the core lacks never.
TEST_F(RegValueTest, WritesSystemRegistersTheCoreKnows) {
  LoadValues();
  ASSERT_EQ(1, pModel->WriteRegisterValue(Item("CPU.Special.CTRL"), 3));
  U64 Value = 0;
  EXPECT_EQ(MEMCACHE_VALID, REGCACHE_GetSysReg("CONTROL", &Value));
  EXPECT_EQ(3u, Value);
  EXPECT_EQ(0, pModel->WriteRegisterValue(Item("CPU.Special.UNKNOWN"), 3));
  EXPECT_EQ(MEMCACHE_NOT_CACHED, REGCACHE_GetSysReg("NOSUCH", &Value));
  EXPECT_EQ(0, pModel->WriteRegisterValue(Item("CPU.Core"), 3));
}

TEST_F(RegValueTest, GivesTheCoreWidthAsTheConstraintOfOtherItems) {
  LoadValues();
  EXPECT_EQ(0xFFFFFFFFu, CRegistersDataModel::GetWriteConstraint(nullptr).Maximum);
  EXPECT_EQ(0xFFFFFFFFu, CRegistersDataModel::GetWriteConstraint(Item("CPU.Core")).Maximum);
  EXPECT_EQ(1, CRegistersDataModel::GetWriteConstraint(Item("Peripherals.P.FIXED")).WriteAsRead);
  EXPECT_FALSE(CRegistersDataModel::CheckWriteConstraint(nullptr, 0, 0));
}

// Without a target every row the update pass reaches is up to date at once.
TEST_F(RegValueTest, DisconnectedRowsTurnUpToDateAtOnce) {
  LoadValues();
  ExpandAll();
  QStringList Pending;
  std::function<void(const QModelIndex&)> Walk = [&](const QModelIndex& Parent) {
    for (int Row = 0; Row < pModel->rowCount(Parent); Row++) {
      const QModelIndex i = pModel->index(Row, 0, Parent);
      pModel->UpdateItem(i);
      if (i.data(ROLE_UPDATE_STATE).toInt() != 1) {
        Pending.append(CRegistersDataModel::GetQualifiedName(pModel->GetItem(i)));
      }
      Walk(i);
    }
  };
  Walk(QModelIndex());
  EXPECT_EQ("", RegJoin(Pending));
}

// A completed memory read marks the register at exactly its address in the default zone.
TEST_F(RegValueTest, MemoryReadsMarkTheRegisterAtTheirAddress) {
  LoadValues();
  ExpandAll();
  struct CASE {
    U64 Addr;          // read address
    U32 NumBytes;      // bytes read
    const char* sZone; // zone read
    int WantNext;      // state of NEXT (0x4018) after the completion
    int WantField;     // state of PLAIN.F (0x4000)
  };
  const CASE aCase[] = {
      {0x4018, 4, nullptr, 1, 2}, {0x4018, 4, "Default", 1, 2}, {0x4014, 8, nullptr, 2, 2},
      {0x4018, 4, "OTHER", 2, 2}, {0x4018, 3, nullptr, 2, 2},   {0x4000, 4, nullptr, 2, 1},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.Addr + c.NumBytes);
    SetState("Peripherals.P.NEXT", 2);
    SetState("Peripherals.P.PLAIN", 2);
    SetState("Peripherals.P.PLAIN.F", 2);
    U8 abData[8] = {}, abStatus[8] = {};
    pModel->OnDeviceReadMemDone(c.Addr, c.NumBytes, c.sZone, abData, abStatus);
    EXPECT_EQ(c.WantNext, State("Peripherals.P.NEXT"));
    EXPECT_EQ(c.WantField, State("Peripherals.P.PLAIN.F"));
  }
  // State 1 is told again even when the row was up to date.
  QSignalSpy Spy(pModel.get(), &QAbstractItemModel::dataChanged);
  U8 abData[4] = {}, abStatus[4] = {};
  pModel->OnDeviceReadMemDone(0x4018, 4, nullptr, abData, abStatus);
  pModel->OnDeviceReadMemDone(0x4018, 4, nullptr, abData, abStatus);
  EXPECT_EQ(2, Spy.count());
}

// A group's rows turn up to date together when the completion lists exactly its indices.
TEST_F(RegValueTest, RegisterReadsMarkTheGroupWithExactlyThoseIndices) {
  LoadValues();
  ExpandAll();
  struct CASE {
    std::vector<U32> aIdx; // indices read
    int Want;              // state of the Core rows after
  };
  const CASE aCase[] = {
      {{4, 5, 4, 5, 13, 6, 6, 7, 8}, 1},
      {{4, 5, 4, 5, 13, 6, 6, 7}, 2},
      {{4, 5, 4, 5, 13, 6, 6, 7, 8, 0}, 2},
      {{5, 4, 4, 5, 13, 6, 6, 7, 8}, 2},
  };
  const char* const asRow[] = {"CPU.Core.R4", "CPU.Core.R5", "CPU.Core.PAIR", "CPU.Core.SP"};
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.aIdx.size());
    for (const char* s : asRow)
      SetState(s, 2);
    std::vector<U32> aIdx = c.aIdx;
    std::vector<U64> aValue(aIdx.size());
    std::vector<U8> aStatus(aIdx.size());
    pModel->OnDeviceReadRegsDone((U32)aIdx.size(), aIdx.data(), aValue.data(), aStatus.data());
    for (const char* s : asRow)
      EXPECT_EQ(c.Want, State(s)) << s;
  }
}

// One request for a group's probe registers, answered from the cache without a target;
// a group of more indices than the shared list holds makes none.
TEST_F(RegValueTest, RequestsAGroupsProbeRegistersInOneReadUpToTheListSize) {
  for (const U32 NumRegs : {999u, 1000u}) {
    SCOPED_TRACE(NumRegs);
    pTester.reset();
    pModel = std::make_unique<CRegistersDataModel>();
    REG_ITEM* pCpu = _RegNewItem(REG_ITEM_CPU);
    pCpu->sName = QStringLiteral("CPU");
    REG_ITEM* pGroup = _RegNewItem(REG_ITEM_CPU_GROUP);
    pGroup->sName = QStringLiteral("Big");
    pCpu->Children.append(pGroup);
    for (U32 i = 0; i < NumRegs; i++) {
      REG_ITEM* pReg = _RegNewItem(REG_ITEM_REGISTER);
      pReg->sName = QStringLiteral("X%1").arg(i);
      pReg->NumIndices = 1;
      pReg->aIndex[0] = (I32)(i % 16);
      pGroup->Children.append(pReg);
    }
    CRegistersDataModelAccess::AddTopLevel(*pModel, pCpu);
    ExpandAll();
    const QModelIndex First = Index("CPU.Big.X0");
    const QModelIndex Last =
        Index(QStringLiteral("CPU.Big.X%1").arg(NumRegs - 1).toLatin1().constData());
    pModel->SetUpdateState(First.parent(), ROLE_UPDATE_STATE, 2, true, false);
    pModel->RequestValue(pModel->GetItem(First));
    const int Want = NumRegs < CDeviceDataManager::REG_INDEX_LIST_SIZE ? 1 : 2;
    EXPECT_EQ(Want, First.data(ROLE_UPDATE_STATE).toInt());
    EXPECT_EQ(Want, Last.data(ROLE_UPDATE_STATE).toInt());
  }
}

// A register whose read has a side effect: never requested, up to date at once.
TEST_F(RegValueTest, NeverRequestsARegisterWithAReadAction) {
  LoadValues();
  ExpandAll();
  SetState("Peripherals.P.FIFO", 0);
  QSignalSpy Spy(pModel.get(), &QAbstractItemModel::dataChanged);
  pModel->RequestValue(Item("Peripherals.P.FIFO"));
  pModel->ReadValueNow(Item("Peripherals.P.FIFO"));
  EXPECT_EQ(0, Spy.count()); // no completion came
  EXPECT_EQ(MEMCACHE_NOT_CACHED, MEMCACHE_API.GetState(nullptr, 0x4014, 4));
  pModel->UpdateItem(Index("Peripherals.P.FIFO"));
  EXPECT_EQ(1, State("Peripherals.P.FIFO"));
}

// The columns' texts for the value, address and export roles, from cached values.
TEST_F(RegValueTest, ShowsValueAndAddressTextsInTheRowsFormats) {
  LoadValues();
  PutMem(0x4018, 0x1234); // NEXT
  PutMem(0x401C, 0xB8);   // RO: HI 0xB, B3 set
  PutMem(0x4024, 0x1);    // PIN: MODE OUTPUT
  PutReg(6, 0x3FC00000);  // FLT, FLTF: 1.5
  PutReg(7, 0xA0000000);  // APSR: N and C set
  PutReg(8, 0x1);         // MANY
  struct CASE {
    const char* sItem; // row
    int Column;        // column
    int Role;          // 0 display, 51 export
    const char* sWant; // text
  };
  const CASE aCase[] = {
      {"Peripherals.P", 2, ROLE_EXPORT_TEXT, "10 Registers"},
      {"CPU.Core", 2, Qt::DisplayRole, "8 Registers"},
      {"Peripherals.P.NEXT", 2, ROLE_EXPORT_TEXT, "0x00001234"},
      {"CPU.Core.FLT", 2, ROLE_EXPORT_TEXT, "1.5"},
      {"CPU.Core.FLTF", 2, ROLE_EXPORT_TEXT, "0x3FC00000 (s)"},
      {"CPU.Core.APSR", 2, ROLE_EXPORT_TEXT, "0xA0000000 (NzCv)"},
      {"CPU.Core.MANY", 2, ROLE_EXPORT_TEXT, "0x00000001"},
      {"Peripherals.P.PIN.MODE", 2, ROLE_EXPORT_TEXT, "OUTPUT(b'01)"},
      {"Peripherals.P.RO.HI", 3, Qt::DisplayRole, "[7:4]"},
      {"Peripherals.P.RO.B3", 3, Qt::DisplayRole, "[3]"},
      {"Peripherals.P.NEXT", 3, ROLE_EXPORT_TEXT, "0x00004018"},
      {"Peripherals.P", 3, ROLE_EXPORT_TEXT, "0x00004000"},
      {"CPU.Core.R4", 3, ROLE_EXPORT_TEXT, ""},
      // Without a target a value not cached and a register never read show nothing.
      {"Peripherals.P.WO", 2, ROLE_EXPORT_TEXT, ""},
      {"Peripherals.P.FIFO", 2, ROLE_EXPORT_TEXT, ""},
      {"Peripherals.P.NEXT", 0, ROLE_EXPORT_TEXT, "NEXT"},
      {"Peripherals.P.NEXT", 0, ROLE_KEY, "Peripherals.P.NEXT"},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sItem);
    const QModelIndex i = Index(c.sItem);
    EXPECT_EQ(c.sWant, i.sibling(i.row(), c.Column).data(c.Role).toString().toStdString());
  }
  // Grouped display texts differ from the export texts only by separators.
  for (const char* s : {"Peripherals.P.NEXT", "CPU.Core.APSR"}) {
    const QModelIndex i = Index(s);
    for (int Column : {2, 3}) {
      const QModelIndex Cell = i.sibling(i.row(), Column);
      QString Shown = Cell.data(Qt::DisplayRole).toString();
      Shown.remove(StrConv::HexBlockSeparator()).remove(QChar(0x2008)).remove(QChar(' '));
      QString Export = Cell.data(ROLE_EXPORT_TEXT).toString();
      Export.remove(QChar(' '));
      if (Column == 3) Export.remove(QStringLiteral("0x"));
      EXPECT_EQ(Export.toStdString(), Shown.toStdString()) << s << " column " << Column;
    }
  }
  const QModelIndex Group = Index("Peripherals.P");
  EXPECT_EQ(GetAppFont(FONT_ITEM_NAME),
            Group.sibling(Group.row(), 2).data(Qt::FontRole).value<QFont>());
  EXPECT_EQ(0xBu, Index("Peripherals.P.RO.HI").data(ROLE_RAW_VALUE).toULongLong());
  EXPECT_EQ(0x401Cu, Index("Peripherals.P.RO.HI").data(ROLE_PROFILE_BAR).toULongLong());
  EXPECT_FALSE(Index("CPU.Core.R4").data(ROLE_PROFILE_BAR).isValid());
}

// Column 1: "Auto" in the window's model, "Selected" in a selection dialog's model.
TEST_F(RegValueTest, ChecksRegistersBelowACheckedRowInEitherMode) {
  LoadValues();
  auto Cell = [&](CRegistersDataModel& m, const char* s) {
    const QModelIndex i = m.FindItemIndex(QString::fromLatin1(s), 1);
    return i.sibling(i.row(), 1);
  };
  EXPECT_FALSE(Cell(*pModel, "CPU.Core").data(Qt::CheckStateRole).isValid());
  EXPECT_FALSE(Cell(*pModel, "CPU.Core.R4").data(Qt::CheckStateRole).isValid());
  ASSERT_TRUE(pModel->setData(Cell(*pModel, "Peripherals"), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(1, Item("Peripherals.P.NEXT")->AutoUpdate);
  EXPECT_EQ(0, Item("Peripherals.P.NEXT")->Selected);
  EXPECT_EQ(2, Cell(*pModel, "Peripherals").data(Qt::CheckStateRole).toInt());
  EXPECT_EQ(2, Cell(*pModel, "Peripherals.P.RO.HI").data(Qt::CheckStateRole).toInt());
  pModel->setData(Cell(*pModel, "Peripherals.P.NEXT"), Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_EQ(1, Cell(*pModel, "Peripherals.P").data(Qt::CheckStateRole).toInt());
  EXPECT_EQ(1, Cell(*pModel, "Peripherals").data(Qt::CheckStateRole).toInt());
  EXPECT_EQ("Auto", pModel->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString());

  CRegistersDataModel Dialog(nullptr, pModel.get());
  Dialog.SelectionMode = 1;
  QAbstractItemModelTester Tester(&Dialog, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_TRUE(Cell(Dialog, "CPU.Core").data(Qt::CheckStateRole).isValid());
  EXPECT_FALSE(Cell(Dialog, "Peripherals.P.RO.HI").data(Qt::CheckStateRole).isValid());
  Dialog.setData(Cell(Dialog, "Peripherals"), Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(1, Item("Peripherals.P.WO")->Selected);
  EXPECT_EQ(0, Item("Peripherals.P.NEXT")->AutoUpdate);
  EXPECT_EQ(2, Cell(Dialog, "Peripherals").data(Qt::CheckStateRole).toInt());
  EXPECT_EQ(0, Cell(Dialog, "CPU").data(Qt::CheckStateRole).toInt());
  EXPECT_EQ("", Dialog.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString());
}

// Value cells: editable by access and value state; typed texts parsed in the row's format.
TEST_F(RegValueTest, EditsValueCellsThroughTheirTexts) {
  LoadValues();
  PutMem(0x401C, 0x0);  // RO
  PutMem(0x4020, 0x0);  // WO
  PutMem(0x4024, 0x1);  // PIN
  PutMem(0x4018, 0x10); // NEXT
  auto ValueCell = [&](const char* s) {
    const QModelIndex i = Index(s);
    return i.sibling(i.row(), 2);
  };
  EXPECT_FALSE(pModel->flags(ValueCell("Peripherals.P.RO")).testFlag(Qt::ItemIsEditable));
  EXPECT_TRUE(pModel->flags(ValueCell("Peripherals.P.WO")).testFlag(Qt::ItemIsEditable));
  EXPECT_FALSE(pModel->flags(ValueCell("Peripherals.P")).testFlag(Qt::ItemIsEditable));
  // Not cached: value state 1, not editable.
  EXPECT_EQ(1, ValueCell("Peripherals.P.FIXED").data(ROLE_EDIT_BLOCKED).toInt());
  EXPECT_FALSE(pModel->flags(ValueCell("Peripherals.P.FIXED")).testFlag(Qt::ItemIsEditable));
  struct CASE {
    const char* sItem; // row edited
    const char* sText; // text typed
    U64 Addr;          // where the register lives (0: probe index 6)
    U64 Want;          // register value after
  };
  const CASE aCase[] = {
      {"CPU.Core.FLT", "1.5", 0, 0x3FC00000},
      {"CPU.Core.FLT", " -2 ", 0, 0xC0000000},
      {"CPU.Core.FLT", "x1", 0, 0xC0000000},
      {"Peripherals.P.NEXT", "0x12345678", 0x4018, 0x12345678},
      {"Peripherals.P.NEXT", "0x1234 5679", 0x4018, 0x12345679},
      {"Peripherals.P.NEXT", "zz", 0x4018, 0x12345679},
      {"Peripherals.P.NEXT", "0x1FFFFFFFFFFFFFFFF", 0x4018, 0x12345679},
      {"Peripherals.P.PIN.MODE", "10", 0x4024, 0x2},
      {"Peripherals.P.PIN.MODE", "1[0.]1", 0x4024, 0x3},
      // A field shows in binary; a radix the text names wins.
      {"Peripherals.P.PIN.MODE", "0x2", 0x4024, 0x2},
      {"Peripherals.P.PIN.MODE", "b'01", 0x4024, 0x1},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(std::string(c.sItem) + " " + c.sText);
    pModel->setData(ValueCell(c.sItem), QString::fromLatin1(c.sText), Qt::EditRole);
    EXPECT_EQ(c.Want, c.Addr == 0 ? GetReg(6) : GetMem(c.Addr));
  }
}

// Without a target a group is unavailable until one of its registers has a cached value.
TEST_F(RegValueTest, DisconnectedGroupsFollowTheirRegistersValueStates) {
  LoadValues();
  const QModelIndex Core = Index("CPU.Core");
  EXPECT_EQ(1, Core.data(ROLE_EDIT_BLOCKED).toInt());
  EXPECT_EQ(1, Index("CPU").data(ROLE_EDIT_BLOCKED).toInt());
  PutReg(13, 0x20000000);
  EXPECT_EQ(0, Core.data(ROLE_EDIT_BLOCKED).toInt());
  EXPECT_EQ(0, Index("CPU").data(ROLE_EDIT_BLOCKED).toInt());
  EXPECT_EQ(0, Index("CPU.Core.SP").data(ROLE_EDIT_BLOCKED).toInt());
  EXPECT_EQ(12, pModel->headerData(2, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt());
  EXPECT_EQ(1, pModel->headerData(4, Qt::Horizontal, ROLE_COLUMN_FLAGS).toInt());
}

// Keys of the proxy's rows, depth first, with the Value column's text of each.
QStringList _ProxyLines(const QAbstractItemModel& Proxy, const QModelIndex& Parent = {}) {
  QStringList Lines;
  for (int Row = 0; Row < Proxy.rowCount(Parent); Row++) {
    const QModelIndex i = Proxy.index(Row, 0, Parent);
    QString Value = i.sibling(Row, 2).data(Qt::DisplayRole).toString();
    Value.remove(StrConv::HexBlockSeparator()).remove(QChar(0x2008));
    Lines.append(i.data(ROLE_KEY).toString() + QStringLiteral(" = ") + Value);
    Lines += _ProxyLines(Proxy, i);
  }
  return Lines;
}

// Filter mode hides listed rows with their subtrees; selection mode shows only listed
// registers, their fields and the groups above them, in key-list order.
TEST_F(RegValueTest, ProxyHidesListedRowsOrShowsOnlyThemInListOrder) {
  LoadValues();
  PutMem(0x4020, 0x7); // WO
  CRegisterProxyModel Proxy(nullptr, pModel.get());
  QAbstractItemModelTester Tester(&Proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Proxy.SetItems({"Peripherals.P", "CPU.Core", "Peripherals.P"}, false);
  EXPECT_EQ(QStringList({"Peripherals.P", "CPU.Core"}), Proxy.GetItems());
  EXPECT_EQ("CPU = 10 Registers\n"
            "CPU.Special = 2 Registers\n"
            "CPU.Special.CTRL = \n"
            "CPU.Special.UNKNOWN = \n"
            "Peripherals = 10 Registers",
            RegJoin(_ProxyLines(Proxy)));

  Proxy.SetItems({"Peripherals.P.WO", "Peripherals.P.PIN", "Peripherals.P.WO"}, true);
  EXPECT_EQ(QStringList({"Peripherals.P.WO", "Peripherals.P.PIN", "Peripherals", "Peripherals.P"}),
            Proxy.GetItems());
  Proxy.sort(0);
  EXPECT_EQ("Peripherals = \n"
            "Peripherals.P = \n"
            "Peripherals.P.WO = 0x00000007\n"
            "Peripherals.P.PIN = \n"
            "Peripherals.P.PIN.MODE = ",
            RegJoin(_ProxyLines(Proxy)));
  const QModelIndex Wo = Proxy.index(0, 2, Proxy.index(0, 0, Proxy.index(0, 0)));
  EXPECT_FALSE(Proxy.data(Wo, ROLE_EDIT_BLOCKED).toBool());
  EXPECT_FALSE(Proxy.setData(Wo, QStringLiteral("1"), Qt::EditRole));
  EXPECT_EQ(0x7u, GetMem(0x4020));
}

// Rich tool tips: register and field values, and never a read of a register with a read
// side effect.
TEST_F(RegValueTest, FillsTheToolTipOfRegistersFieldsAndPeripherals) {
  LoadValues();
  PutMem(0x401C, 0x41); // RO: HI 4, B3 0
  struct CASE {
    const char* sItem; // row
    const char* sWant; // key=value rows, blanks and digit separators removed
  };
  const CASE aCase[] = {
      {"Peripherals.P.RO", "Dec=65|Hex=00000041|Text=A|Address=0000401C"},
      {"Peripherals.P.RO.HI", "hex=4|dec=4|bin=0100"},
      {"Peripherals.P.RO.B3", "value=0"},
      {"Peripherals.P.FIFO", "readsideeffect=clear|Address=00004014"},
      {"Peripherals.P", "Address=00004000"},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sItem);
    EXPECT_EQ("", Index(c.sItem).data(Qt::ToolTipRole).toString().toStdString());
    const CToolTip* pTip = CToolTip::GetInstance();
    QStringList Rows;
    for (int i = 0; i < pTip->GetKeys().size(); i++)
      Rows.append(pTip->GetKeys()[i] + QLatin1Char('=') + pTip->GetValues().value(i));
    QString Got = Rows.join(QLatin1Char('|'));
    Got.remove(QChar(0x2008)).remove(StrConv::HexBlockSeparator()).remove(QChar(' '));
    EXPECT_EQ(c.sWant, Got.toStdString());
  }
  EXPECT_EQ(MEMCACHE_NOT_CACHED, MEMCACHE_API.GetState(nullptr, 0x4014, 4));
}

} // namespace
