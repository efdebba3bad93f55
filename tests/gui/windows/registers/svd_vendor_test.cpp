// Excerpts of vendors' SVD files (tests/fixtures/registers/vendor, see its README): every
// register's address, size, reset value and access, every field's bits and access and every
// enumerated value as an independent reading of the format's rules (svd_oracle.py) gives them.

#include "gui/windows/registers/CRegistersDataModel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>

#include "tests/gui/windows/registers/regtest_util.h"

namespace {

class RegVendorTest : public CRegTest {};

// The excerpts, or another folder of SVD files that TAVIO_SVD_VENDOR_DIR names (whole files of
// a collection, say; its known differences file is optional).
QString _VendorDir() {
  const QString Other = qEnvironmentVariable("TAVIO_SVD_VENDOR_DIR");
  return Other.isEmpty() ? RegFixture("vendor") : Other;
}

void _Lines(const REG_ITEM* pItem, const QString& Periph, QStringList* pLines) {
  for (const REG_ITEM* pChild : pItem->Children) {
    if (pChild->Kind == REG_ITEM_PERIPHERAL) {
      _Lines(pChild, pChild->sName, pLines);
      continue;
    }
    if (pChild->Kind != REG_ITEM_REGISTER) {
      _Lines(pChild, Periph, pLines);
      continue;
    }
    const QString Key = Periph + QLatin1Char('.') + pChild->sName;
    bool Ok = false;
    pLines->append(QStringLiteral("R %1 @%2 size=%3 reset=%4 access=%5")
                       .arg(Key)
                       .arg(CRegistersDataModel::GetItemAddress(pChild, &Ok), 0, 16)
                       .arg(pChild->Size)
                       .arg(pChild->ResetValue, 0, 16)
                       .arg(pChild->Access));
    for (const REG_ITEM* pField : pChild->Children) {
      const QString FieldKey = Key + QLatin1Char('.') + pField->sName;
      pLines->append(QStringLiteral("F %1 bits=%2+%3 access=%4")
                         .arg(FieldKey)
                         .arg(pField->BitOffset)
                         .arg(pField->BitWidth)
                         .arg(pField->Access));
      for (const auto* pMap : {&pField->Enums, &pField->WriteEnums}) {
        const char* sSide = pMap == &pField->Enums ? "r" : "w";
        for (auto It = pMap->constBegin(); It != pMap->constEnd(); ++It) {
          pLines->append(QStringLiteral("E %1 %2 %3 %4")
                             .arg(FieldKey, QLatin1String(sSide))
                             .arg(It.key())
                             .arg(It->sName));
        }
      }
    }
  }
}

QStringList _ModelLines(const CRegistersDataModel& Model) {
  QStringList Lines;
  for (const REG_ITEM* pTop : Model.GetTree().TopLevel)
    _Lines(pTop, QString(), &Lines);
  Lines.sort();
  return Lines;
}

QStringList _OracleLines(const QString& Path) {
  QProcess Oracle;
  Oracle.start(QStringLiteral(PYTHON3), {QStringLiteral(SVD_ORACLE), Path});
  if (!Oracle.waitForFinished(60000)) {
    ADD_FAILURE() << "the oracle did not finish";
    return QStringList();
  }
  EXPECT_EQ(Oracle.exitCode(), 0) << Oracle.readAllStandardError().toStdString();
  QStringList Lines = QString::fromUtf8(Oracle.readAllStandardOutput())
                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  Lines.sort();
  return Lines;
}

// "-" lines only the oracle gives, "+" lines only the model gives, of one file.
QStringList _Differences(const QStringList& Want, const QStringList& Got) {
  const QSet<QString> WantSet(Want.begin(), Want.end());
  const QSet<QString> GotSet(Got.begin(), Got.end());
  QStringList Out;
  for (const QString& s : Want) {
    if (!GotSet.contains(s)) Out.append(QStringLiteral("- ") + s);
  }
  for (const QString& s : Got) {
    if (!WantSet.contains(s)) Out.append(QStringLiteral("+ ") + s);
  }
  return Out;
}

// The accepted differences of a file, from known_differences.txt ("FILE: - line").
QStringList _KnownDifferences(const QString& File) {
  QFile f(_VendorDir() + QStringLiteral("/known_differences.txt"));
  QStringList Out;
  if (!f.open(QIODevice::ReadOnly)) return Out;
  for (const QString& Line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
    if (Line.startsWith(File + QStringLiteral(": "))) Out.append(Line.mid(File.size() + 2));
  }
  return Out;
}

// Every file as the oracle reads it, the accepted differences aside; the files cover at least
// ten vendors.
TEST_F(RegVendorTest, EveryFileAsTheFormatsRulesRead) {
  const QStringList Files =
      QDir(_VendorDir()).entryList({QStringLiteral("*.svd")}, QDir::Files, QDir::Name);
  ASSERT_GE(Files.size(), 10);
  for (const QString& File : Files) {
    const QString Path = _VendorDir() + QLatin1Char('/') + File;
    pTester.reset();
    pModel.reset();
    CRegistersDataModel& Model = Load({Path});
    EXPECT_EQ(TakeLines(), "") << File.toStdString();
    const QStringList Got = _ModelLines(Model);
    const QStringList Want = _OracleLines(Path);
    ASSERT_FALSE(Want.isEmpty()) << File.toStdString();
    EXPECT_EQ(RegJoin(_Differences(Want, Got)), RegJoin(_KnownDifferences(File)))
        << File.toStdString();
  }
}

// The readings the vendors' files need, one register or field of each.
TEST_F(RegVendorTest, FeaturesOfTheVendorsFiles) {
  struct CASE {
    const char* sFile; // excerpt
    const char* sLine; // a line of the model's reading
  };
  const CASE aCase[] = {
      // A register array derived from another: 8 bits, fields of its base, at odd addresses.
      {"ATSAMD21G18A.svd", "R PORT.PMUX1_1 @410044b1 size=8 reset=0 access=2"},
      {"ATSAMD21G18A.svd", "F PORT.PMUX1_1.PMUXO bits=4+4 access=2"},
      // Zero-padded decimal numbers.
      {"STM32F20x.svd", "R SPI1.I2SPR @40013020 size=32 reset=a access=2"},
      {"S6E2CC.svd", "F I2S0.CNTREG.BEXT bits=9+1 access=2"},
      // Both enumerated values lists.
      {"nrf52840.svd", "E AAR.INTENCLR.END r 1 Enabled"},
      {"nrf52840.svd", "E AAR.INTENCLR.END w 1 Clear"},
      // Don't-care values beside an explicit value 0.
      {"MKL26Z4.svd", "E MCG.C2.RANGE0 r 0 00"},
      {"MKL26Z4.svd", "E MCG.C2.RANGE0 r 3 1X"},
  };
  QString Loaded;
  QStringList Lines;
  for (const CASE& c : aCase) {
    if (Loaded != QLatin1String(c.sFile)) {
      pTester.reset();
      pModel.reset();
      Loaded = QLatin1String(c.sFile);
      Lines = _ModelLines(Load({_VendorDir() + QLatin1Char('/') + Loaded}));
    }
    EXPECT_TRUE(Lines.contains(QLatin1String(c.sLine))) << c.sFile << ": " << c.sLine;
  }
}

// Registers of nested cluster arrays are named apart: no name repeats inside a peripheral.
TEST_F(RegVendorTest, NestedClusterArraysNameEveryRegisterApart) {
  CRegistersDataModel& Model = Load({_VendorDir() + QStringLiteral("/nrf5340_application.svd")});
  int Registers = 0;
  const REG_ITEM* pBranch = Model.FindItem(QStringLiteral("Peripherals"), 1);
  ASSERT_NE(pBranch, nullptr);
  for (const REG_ITEM* pPeriph : pBranch->Children) {
    ASSERT_EQ(pPeriph->Kind, (U32)REG_ITEM_PERIPHERAL);
    QSet<QString> Names;
    for (const REG_ITEM* pReg : pPeriph->Children) {
      EXPECT_FALSE(Names.contains(pReg->sName)) << pReg->sName.toStdString();
      Names.insert(pReg->sName);
      Registers++;
      // Each is found by its qualified name.
      EXPECT_EQ(Model.FindItem(CRegistersDataModel::GetQualifiedName(pReg), 1), pReg);
    }
  }
  EXPECT_GT(Registers, 1000);
}

} // namespace
