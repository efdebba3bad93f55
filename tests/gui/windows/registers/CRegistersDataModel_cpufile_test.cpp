// CPU register description files: roots, groups, register and field elements, values and
// write rules.

#include "gui/windows/registers/CRegistersDataModel.h"

#include "core/msg.h"
#include "tests/gui/windows/registers/regtest_util.h"

namespace {

class RegCpuFileTest : public CRegTest {};

const REG_ITEM* _Item(const CRegistersDataModel& Model, const char* sPath) {
  const REG_ITEM* p = Model.FindItem(QLatin1String(sPath), 1);
  EXPECT_NE(p, nullptr) << sPath;
  return p;
}

TEST_F(RegCpuFileTest, GroupsAndRegistersInFileOrder) {
  CRegistersDataModel& Model = Load({RegFixture("cpu_edge.xml")});
  // The top-level group with a name attribute is skipped, the nested one is read; a register
  // with a group name goes into a register group made after the registers before it.
  const char sWant[] = "CPU\nCPU.Core\nCPU.Core.R0\nCPU.Core.R3\nCPU.Core.WIDE\nCPU.Core.HIGH\n"
                       "CPU.Core.UNMAPPED\nCPU.Core.NOINDEX\nCPU.Core.CSR\nCPU.Core.BOTH\n"
                       "CPU.Core.DATA0\nCPU.Core.SIZE1K\nCPU.Core.SIZEBIN\nCPU.Core.SIZEHEX\n"
                       "CPU.Core.SIZEPLUS\nCPU.Core.SIZEX\nCPU.Core.ONCE\nCPU.Core.RO\n"
                       "CPU.Core.LIMITED\nCPU.Core.FREE\nCPU.Core.Special\n"
                       "CPU.Core.Special.CTRL\nCPU.Core.Nested\nCPU.Core.Nested.N0";
  EXPECT_EQ(RegJoin(RegModelLines(Model, false)), sWant);
  const REG_ITEM* pCore = _Item(Model, "CPU.Core");
  ASSERT_NE(pCore, nullptr);
  EXPECT_EQ(pCore->Kind, (U32)REG_ITEM_CPU_GROUP);
  EXPECT_EQ(pCore->sDesc, "Core registers of the test core");
  EXPECT_EQ(_Item(Model, "CPU.Core.Special")->Kind, (U32)REG_ITEM_REG_GROUP);
  EXPECT_EQ(Model.GetTree().aKind[REG_ITEM_CPU_GROUP].count(), 2);
  EXPECT_EQ(Model.GetTree().aKind[REG_ITEM_REGISTER].count(QStringLiteral("CTRL")), 1);
}

// Values, indices, system register names and write rules of registers.
TEST_F(RegCpuFileTest, RegisterElements) {
  CRegistersDataModel& Model = Load({RegFixture("cpu_edge.xml")});
  struct CASE {
    const char* sPath;   // register
    U64 Size;            // Size
    U32 Access;          // Access
    U32 NumIndices;      // NumIndices
    I32 aIndex[2];       // first two slots
    const char* sSysReg; // sSysRegName
    const char* sDesc;   // sDesc
    U32 ReadAction;      // ReadAction
    U32 Modified;        // ModifiedWriteValues
    U8 WriteAsRead;      // WriteConstraint.WriteAsRead
    U8 UseEnums;         // WriteConstraint.UseEnumeratedValues
    U64 Min;             // WriteConstraint.Minimum
    U64 Max;             // WriteConstraint.Maximum
  };
  const char* sCore = "Core registers of the test core"; // inherited from the group
  const CASE aCase[] = {
      {"CPU.Core.R0", 32, 2, 1, {0, 0}, "", sCore, 0, 0, 0, 0, 0, 0xFFFFFFFF},
      {"CPU.Core.WIDE", 32, 2, 2, {5, 6}, "", sCore, 0, 0, 0, 0, 0, 0xFFFFFFFF},
      {"CPU.Core.HIGH", 32, 2, 1, {0, 6}, "", sCore, 0, 0, 0, 0, 0, 0xFFFFFFFF},
      {"CPU.Core.NOINDEX", 32, 2, 0, {0, 0}, "", sCore, 0, 0, 0, 0, 0, 0xFFFFFFFF},
      {"CPU.Core.CSR", 32, 2, 0, {0, 0}, "0x300", sCore, 0, 0, 0, 0, 0, 0xFFFFFFFF},
      {"CPU.Core.BOTH", 32, 2, 0, {0, 0}, "MSTATUS", sCore, 0, 0, 0, 0, 0, 0xFFFFFFFF},
      {"CPU.Core.SIZE1K", 1000, 2, 0, {0, 0}, "", sCore, 0, 0, 0, 0, 0, ~0ULL},
      {"CPU.Core.SIZEBIN", 10, 2, 0, {0, 0}, "", sCore, 0, 0, 0, 0, 0, ~0ULL},
      {"CPU.Core.SIZEHEX", 32, 2, 0, {0, 0}, "", sCore, 0, 0, 0, 0, 0, 0xFFFFFFFF},
      {"CPU.Core.SIZEPLUS", 8, 2, 0, {0, 0}, "", sCore, 0, 0, 0, 0, 0, 0xFF},
      {"CPU.Core.SIZEX", 0, 2, 0, {0, 0}, "", sCore, 0, 0, 0, 0, 0, 0xFFFFFFFF},
      {"CPU.Core.ONCE", 32, 2, 0, {0, 0}, "", sCore, 0, 0, 0, 0, 0, 0xFFFFFFFF},
      {"CPU.Core.RO", 32, 0, 0, {0, 0}, "", sCore, 2, 1, 0, 0, 0, 0xFFFFFFFF},
      {"CPU.Core.LIMITED", 32, 2, 0, {0, 0}, "", sCore, 0, 0, 0, 0, 1, 3},
      {"CPU.Core.FREE", 32, 2, 0, {0, 0}, "", sCore, 0, 0, 1, 0, 0, 0xFFFFFFFF},
      {"CPU.Core.Special.CTRL", 32, 2, 1, {7, 0}, "", "Control", 0, 2, 0, 0, 0, 0xFFFFFFFF},
  };
  for (const CASE& c : aCase) {
    const REG_ITEM* p = _Item(Model, c.sPath);
    if (p == nullptr) continue;
    EXPECT_EQ(p->Kind, (U32)REG_ITEM_REGISTER) << c.sPath;
    EXPECT_EQ(p->Size, c.Size) << c.sPath;
    EXPECT_EQ(p->Access, c.Access) << c.sPath;
    EXPECT_EQ(p->NumIndices, c.NumIndices) << c.sPath;
    EXPECT_EQ(p->aIndex[0], c.aIndex[0]) << c.sPath;
    EXPECT_EQ(p->aIndex[1], c.aIndex[1]) << c.sPath;
    EXPECT_EQ(p->SysRegName(), QLatin1String(c.sSysReg)) << c.sPath;
    EXPECT_EQ(p->sDesc, QLatin1String(c.sDesc)) << c.sPath;
    EXPECT_EQ(p->ReadAction, c.ReadAction) << c.sPath;
    EXPECT_EQ(p->ModifiedWriteValues, c.Modified) << c.sPath;
    EXPECT_EQ(p->WriteConstraint.WriteAsRead, c.WriteAsRead) << c.sPath;
    EXPECT_EQ(p->WriteConstraint.UseEnumeratedValues, c.UseEnums) << c.sPath;
    EXPECT_EQ(p->WriteConstraint.Minimum, c.Min) << c.sPath;
    EXPECT_EQ(p->WriteConstraint.Maximum, c.Max) << c.sPath;
  }
  const REG_ITEM* pData = _Item(Model, "CPU.Core.DATA0");
  EXPECT_EQ(pData->sName, "DATA");
  EXPECT_EQ(pData->DisplayName(), "DATA0");
  EXPECT_EQ(pData->AliasName(), "R9");
}

// Bit positions, enumerated values and the rules fields take from their register.
TEST_F(RegCpuFileTest, FieldElements) {
  CRegistersDataModel& Model = Load({RegFixture("cpu_edge.xml")});
  struct CASE {
    const char* sPath; // field
    U8 Offset;         // BitOffset
    U8 Width;          // BitWidth
    U64 Mask;          // Mask
    U32 Access;        // Access
    U32 Modified;      // ModifiedWriteValues
    U64 Max;           // WriteConstraint.Maximum (by the field's width)
  };
  const CASE aCase[] = {
      {"CPU.Core.Special.CTRL.HI", 4, 4, 0xF0, 2, 2, ~0ULL},
      // HI gave the register its write rule: the fields made after it start with it.
      {"CPU.Core.Special.CTRL.B3", 3, 1, 0x8, 2, 2, ~0ULL},
      {"CPU.Core.Special.CTRL.BAD", 0, 0, 0, 2, 2, 0xFFFFFFFF},
      {"CPU.Core.Special.CTRL.LOW", 0, 2, 0x3, 0, 2, ~0ULL},
      {"CPU.Core.Special.CTRL.ALL", 0, 64, ~0ULL, 2, 2, ~0ULL},
      {"CPU.Core.Special.CTRL.MODE", 8, 2, 0x300, 2, 2, ~0ULL},
  };
  for (const CASE& c : aCase) {
    const REG_ITEM* p = _Item(Model, c.sPath);
    if (p == nullptr) continue;
    EXPECT_EQ(p->Kind, (U32)REG_ITEM_FIELD) << c.sPath;
    EXPECT_EQ(p->Type, 10u) << c.sPath;
    EXPECT_EQ(p->BitOffset, c.Offset) << c.sPath;
    EXPECT_EQ(p->BitWidth, c.Width) << c.sPath;
    EXPECT_EQ(p->Mask, c.Mask) << c.sPath;
    EXPECT_EQ(p->Access, c.Access) << c.sPath;
    EXPECT_EQ(p->ModifiedWriteValues, c.Modified) << c.sPath;
    EXPECT_EQ(p->WriteConstraint.Maximum, c.Max) << c.sPath;
  }
  // The later of two equal values wins in the map; both are offered; the entry without a
  // value is left out.
  const REG_ITEM* pMode = _Item(Model, "CPU.Core.Special.CTRL.MODE");
  ASSERT_EQ(pMode->Enums.size(), 2);
  EXPECT_EQ(pMode->Enums.value(0).sName, "OFF");
  EXPECT_EQ(pMode->Enums.value(0).sDesc, "Switched off");
  EXPECT_EQ(pMode->Enums.value(1).sName, "ALSO_ON");
  EXPECT_EQ(pMode->Enums.value(1).sDesc, "Same as on");
  EXPECT_EQ(pMode->EnumTexts, (QStringList{"0 (Switched off)", "1", "1 (Same as on)"}));
}

QString _RootTagWarning(const QString& Path) {
  char ac[4096];
  return QString::fromUtf8(MSG_Format(MSG_SVD_ROOT_TAG, ac, sizeof(ac), Path.toUtf8().data()));
}

// Roots: cpu in any case; a device with a cpu child; any other root reported by both readers.
TEST_F(RegCpuFileTest, RootElements) {
  CRegistersDataModel& Model = Load({RegFixture("device_cpu.svd")});
  EXPECT_EQ(RegJoin(RegModelLines(Model, false)),
            "CPU\nPeripherals\nPeripherals.ONLY\nPeripherals.ONLY.CR1 @1004");
  Load({RegFixture("upper_device.xml")});
  const QString Warning = _RootTagWarning(RegFixture("upper_device.xml"));
  EXPECT_EQ(TakeLines(), RegJoin({Warning, Warning}));
  EXPECT_EQ(Model.rowCount(), 0);
}

// A CPU group named Peripherals reads peripherals into itself; its own registers and groups
// follow the regrouped peripheral groups and peripherals, in file order.
TEST_F(RegCpuFileTest, PeripheralsBelowACpuGroup) {
  CRegistersDataModel& Model = Load({RegFixture("cpu_peripherals.xml")});
  EXPECT_EQ(RegJoin(RegModelLines(Model, false)),
            "CPU\nCPU.Peripherals\nCPU.Peripherals.G\nCPU.Peripherals.G.A\n"
            "CPU.Peripherals.G.A.R @14\nCPU.Peripherals.G.B\nCPU.Peripherals.C\n"
            "CPU.Peripherals.Peripherals\nCPU.Peripherals.Peripherals.X\nCPU.Peripherals.Sub");
  // Peripherals read without a device item start from the group defaults.
  const REG_ITEM* pR = Model.FindRegister(QStringLiteral("CPU.Peripherals.G.A.R"), 1);
  ASSERT_NE(pR, nullptr);
  EXPECT_EQ(pR->Size, 32u);
  EXPECT_EQ(CRegistersDataModel::GetRegisterId(pR), 0x14u);
  EXPECT_EQ(Model.GetRegisterNames(1), QStringList{"X"});
}

} // namespace
