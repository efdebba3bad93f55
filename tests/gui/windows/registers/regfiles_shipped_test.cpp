// The description files shipped with the program: well-formed and within the reader's
// element subset by xmllint, loaded without a message, every plain register at the address
// an XPath reading of the same file gives, and the CPU registers' ids and names as the ARM
// core plug-in and the files say.

#include "gui/windows/registers/CRegistersDataModel.h"

#include <QProcess>

#include <cstdlib>

#include "device/coremod.h"
#include "tests/gui/windows/registers/regtest_util.h"

namespace {

class RegShippedTest : public CRegTest {};

const char* const _asSvd[] = {"SIM-M0-64K.svd", "SIM-M3-256K.svd", "SIM-M4-1M.svd"};

QString _SvdPath(const char* sName) {
  return QStringLiteral(TAVIO_SOURCE_DIR "/platform/probe/svd/") + QLatin1String(sName);
}

QString _CpuPath(const char* sName) {
  return QStringLiteral(TAVIO_SOURCE_DIR "/platform/cores/arm/") + QLatin1String(sName);
}

// xmllint's output lines for the arguments; fails the test when it does not succeed.
QStringList _Xmllint(const QStringList& Args) {
  QProcess Lint;
  Lint.start(QStringLiteral("xmllint"), Args);
  if (!Lint.waitForFinished(30000)) {
    ADD_FAILURE() << "xmllint did not finish";
    return QStringList();
  }
  EXPECT_EQ(Lint.exitCode(), 0) << Lint.readAllStandardError().toStdString();
  return QString::fromUtf8(Lint.readAllStandardOutput())
      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString _XPath(const QString& Path, const QString& Expr) {
  return _Xmllint({QStringLiteral("--xpath"), Expr, Path}).value(0);
}

U64 _Number(const QString& Text) {
  return strtoull(Text.trimmed().toLatin1().constData(), nullptr, 0);
}

const REG_ITEM* _FindPeripheral(const REG_ITEM* pItem, const QString& Name) {
  if (pItem->Kind == REG_ITEM_PERIPHERAL && pItem->sName == Name) return pItem;
  for (const REG_ITEM* pChild : pItem->Children) {
    if (const REG_ITEM* p = _FindPeripheral(pChild, Name)) return p;
  }
  return nullptr;
}

const REG_ITEM* _FindChild(const REG_ITEM* pItem, const QString& Name) {
  for (const REG_ITEM* pChild : pItem->Children) {
    if (pChild->sName == Name) return pChild;
  }
  return nullptr;
}

TEST_F(RegShippedTest, FilesAreWellFormedAndWithinTheSubset) {
  QStringList Args{QStringLiteral("--noout")};
  for (const char* s : {"cpu_armv6m.xml", "cpu_armv7m.xml"})
    Args.append(_CpuPath(s));
  for (const char* s : _asSvd)
    Args.append(_SvdPath(s));
  _Xmllint(Args);
  QStringList SchemaArgs{QStringLiteral("--noout"), QStringLiteral("--schema"),
                         RegFixture("svd_subset.xsd")};
  for (const char* s : _asSvd)
    SchemaArgs.append(_SvdPath(s));
  _Xmllint(SchemaArgs);
}

// Every plain register where base address plus offset put it, and as many registers per
// peripheral as the file describes.
TEST_F(RegShippedTest, SvdRegistersAtTheAddressesOfTheFile) {
  for (const char* sFile : _asSvd) {
    const QString Path = _SvdPath(sFile);
    CRegistersDataModel& Model = Load({Path});
    ASSERT_EQ(Model.GetTree().TopLevel.size(), 1) << sFile;
    const REG_ITEM* pBranch = Model.GetTree().TopLevel[0];
    const QStringList Peripherals =
        _Xmllint({QStringLiteral("--xpath"), QStringLiteral("//peripheral/name/text()"), Path});
    ASSERT_FALSE(Peripherals.isEmpty()) << sFile;
    for (int i = 1; i <= Peripherals.size(); i++) {
      const QString Name = Peripherals[i - 1];
      const QString P = QStringLiteral("(//peripheral)[%1]").arg(i);
      const REG_ITEM* pPeriph = _FindPeripheral(pBranch, Name);
      ASSERT_NE(pPeriph, nullptr) << sFile << " " << Name.toStdString();
      const U64 Base = _Number(_XPath(Path, QStringLiteral("string(%1/baseAddress)").arg(P)));
      const QString Plain = P + QStringLiteral("/registers/register[not(dim)]");
      const QStringList Regs = _Xmllint({QStringLiteral("--xpath"), Plain + "/name/text()", Path});
      const QStringList Offsets =
          _Xmllint({QStringLiteral("--xpath"), Plain + "/addressOffset/text()", Path});
      ASSERT_EQ(Regs.size(), Offsets.size()) << sFile << " " << Name.toStdString();
      for (int r = 0; r < Regs.size(); r++) {
        const REG_ITEM* pReg = _FindChild(pPeriph, Regs[r]);
        ASSERT_NE(pReg, nullptr) << sFile << " " << Regs[r].toStdString();
        bool Ok = false;
        EXPECT_EQ(CRegistersDataModel::GetItemAddress(pReg, &Ok), Base + _Number(Offsets[r]))
            << sFile << " " << Name.toStdString() << "." << Regs[r].toStdString();
        EXPECT_TRUE(Ok);
      }
      // Plain registers, register arrays and (at most one) cluster array of registers.
      const QString Count =
          QStringLiteral("count(%1/registers/register[not(dim)]) + "
                         "sum(%1/registers/register/dim) + "
                         "sum(%1/registers/cluster/dim) * count(%1/registers/cluster/register)")
              .arg(P);
      ASSERT_LE(_Number(_XPath(Path, QStringLiteral("count(%1/registers/cluster)").arg(P))), 1u);
      EXPECT_EQ(pPeriph->NumRegs, (U32)_Number(_XPath(Path, Count)))
          << sFile << " " << Name.toStdString();
    }
  }
}

// Arrays and clusters of the shipped files, by name and address.
TEST_F(RegShippedTest, SvdArraysAndClusters) {
  CRegistersDataModel& Model = Load({_SvdPath("SIM-M3-256K.svd")});
  struct CASE {
    const char* sPath; // qualified name
    U64 Addr;          // address
  };
  const CASE aCase[] = {
      {"Peripherals.SCS.NVIC.IPR0", 0xE000E400},      {"Peripherals.SCS.NVIC.IPR7", 0xE000E41C},
      {"Peripherals.SCS.ITM.STIM0", 0xE0000000},      {"Peripherals.SCS.ITM.STIM31", 0xE000007C},
      {"Peripherals.SCS.DWT.COMP_0", 0xE0001020},     {"Peripherals.SCS.DWT.MASK_1", 0xE0001034},
      {"Peripherals.SCS.DWT.FUNCTION_2", 0xE0001048}, {"Peripherals.SIMBLK.SCRATCH", 0x4000000C},
  };
  for (const CASE& c : aCase) {
    const REG_ITEM* p = Model.FindRegister(QLatin1String(c.sPath), 1);
    ASSERT_NE(p, nullptr) << c.sPath;
    bool Ok = false;
    EXPECT_EQ(CRegistersDataModel::GetItemAddress(p, &Ok), c.Addr) << c.sPath;
  }
  EXPECT_EQ(Model.FindItem(QStringLiteral("Peripherals.SCS.NVIC.IPR8"), 1), nullptr);
}

// The ids of the CPU registers are the plug-in's core register numbers of their indices, and
// each id names the register and alias of the file.
TEST_F(RegShippedTest, CpuRegisterIdsAndNames) {
  struct CASE {
    const char* sFile; // CPU register description file
    I32 CoreId;        // core of the plug-in
    int NumRegs;       // registers of the file
  };
  const CASE aCase[] = {
      {"cpu_armv7m.xml", 0x03000030, 23}, // Cortex-M3
      {"cpu_armv7m.xml", 0x03000040, 23}, // Cortex-M4
      {"cpu_armv6m.xml", 0x06000010, 21}, // Cortex-M0
  };
  for (const CASE& c : aCase) {
    ASSERT_NO_FATAL_FAILURE(InitCore(c.CoreId));
    const QString Path = _CpuPath(c.sFile);
    pTester.reset();
    pModel.reset(); // the widths follow the plug-in
    CRegistersDataModel& Model = Load({Path});
    const QStringList Names =
        _Xmllint({QStringLiteral("--xpath"), QStringLiteral("//register/name/text()"), Path});
    ASSERT_EQ(Names.size(), c.NumRegs) << c.sFile;
    for (int i = 1; i <= Names.size(); i++) {
      const QString R = QStringLiteral("(//register)[%1]").arg(i);
      const U32 Index = (U32)_Number(_XPath(Path, QStringLiteral("string(%1/index)").arg(R)));
      const QString Alias = _XPath(Path, QStringLiteral("string(%1/aliasName)").arg(R));
      const REG_ITEM* p = Model.FindRegister(Names[i - 1], 1);
      ASSERT_NE(p, nullptr) << c.sFile << " " << Names[i - 1].toStdString();
      EXPECT_EQ(p->Size, 32u);
      const U32 Id = CRegistersDataModel::GetRegisterId(p);
      ASSERT_GE(Core::GetCoreRegNum(Index), 0) << c.sFile << " " << Index;
      EXPECT_EQ(Id, (U32)Core::GetCoreRegNum(Index)) << c.sFile << " " << Index;
      QStringList Want{Names[i - 1]};
      if (!Alias.isEmpty()) Want.append(Alias);
      EXPECT_EQ(Model.GetRegisterNames(Id), Want) << c.sFile << " " << Index;
    }
  }
}

// All files of a project at once: one CPU item, one branch, no message.
TEST_F(RegShippedTest, CpuAndSvdFilesTogether) {
  CRegistersDataModel& Model = Load({_CpuPath("cpu_armv7m.xml"), _SvdPath("SIM-M3-256K.svd")});
  QStringList Top;
  for (const REG_ITEM* p : Model.GetTree().TopLevel)
    Top.append(p->sName);
  EXPECT_EQ(Top, (QStringList{"CPU", "Peripherals"}));
  EXPECT_EQ(CRegistersDataModel::GetQualifiedName(Model.FindRegister(QStringLiteral("PC"), 1)),
            "CPU.Core.PC");
  EXPECT_EQ(Model.FindRegister(QStringLiteral("R15"), 1),
            Model.FindRegister(QStringLiteral("PC"), 1));
}

} // namespace
