// SVD files: grouping, derivation, arrays, clusters and the device defaults of later files.

#include "gui/windows/registers/CRegistersDataModel.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <iterator>

#include "gui/windows/registers/CRegistersDataModel_priv.h"
#include "tests/gui/windows/registers/regtest_util.h"

namespace {

class RegSvdTest : public CRegTest {};

const char _sHugeWarning[] =
    "Register description file %1: the array HUGE%s has more than 65536 elements and is read "
    "once without expansion";

// Every item of the edge file in tree order, with the addresses of the registers.
TEST_F(RegSvdTest, GroupsDerivationArraysAndClusters) {
  CRegistersDataModel& Model = Load({RegFixture("svd_edge.svd")});
  EXPECT_EQ(TakeLines(),
            QString::fromLatin1(_sHugeWarning).arg(RegFixture("svd_edge.svd")).toStdString());
  const char* asWant[] = {
      "Peripherals",
      // GPIO keeps both ports and the one derived with registers of its own; GPIOE names a
      // derived peripheral defined later and GHOST no known one: both are left out.
      "Peripherals.GPIO",
      "Peripherals.GPIO.GPIOA",
      "Peripherals.GPIO.GPIOA.CR1 @40010000",
      "Peripherals.GPIO.GPIOA.ODR @4001000c",
      "Peripherals.GPIO.GPIOB",
      "Peripherals.GPIO.GPIOB.CR1 @40010400",
      "Peripherals.GPIO.GPIOB.ODR @4001040c",
      "Peripherals.GPIO.GPIOC",
      "Peripherals.GPIO.GPIOC.IDR @40010808",
      // EARLY, derived before its base, takes the base's group.
      "Peripherals.LATE",
      "Peripherals.LATE.LATE",
      "Peripherals.LATE.LATE.STAT @5010",
      "Peripherals.LATE.EARLY",
      "Peripherals.LATE.EARLY.STAT @7010",
      "Peripherals.TIM",
      "Peripherals.TIM.TIMER",
      "Peripherals.TIM.TIMER.CNT @4018",
      "Peripherals.TIM.ARRAYS",
      "Peripherals.TIM.ARRAYS.DATA0 @20000",
      "Peripherals.TIM.ARRAYS.DATA1 @20004",
      "Peripherals.TIM.ARRAYS.DATA2 @20008",
      "Peripherals.TIM.ARRAYS.DATA3 @2000c",
      "Peripherals.TIM.ARRAYS.DATAA @20010",
      "Peripherals.TIM.ARRAYS.DATAB @20014",
      "Peripherals.TIM.ARRAYS.DATAC @20018",
      "Peripherals.TIM.ARRAYS.DATAD @2001c",
      "Peripherals.TIM.ARRAYS.BUF1 @20020",
      "Peripherals.TIM.ARRAYS.BUF2 @20024",
      "Peripherals.TIM.ARRAYS.BUF3 @20028",
      "Peripherals.TIM.ARRAYS.BUF4 @2002c",
      // An empty index text gives the element's number.
      "Peripherals.TIM.ARRAYS.GAPX @20040",
      "Peripherals.TIM.ARRAYS.GAP1 @20048",
      "Peripherals.TIM.ARRAYS.GAPZ @20050",
      // A register array takes any step; dim 0 makes no register; a refused array is read
      // once as written.
      "Peripherals.TIM.ARRAYS.BIG0 @20080",
      "Peripherals.TIM.ARRAYS.BIG1 @20880",
      "Peripherals.TIM.ARRAYS.HUGE%s @200a0",
      "Peripherals.TIM.ARRAYS.PINS @200b0",
      "Peripherals.TIM.ARRAYS.CTRL_0 @20100",
      "Peripherals.TIM.ARRAYS.CTRL_1 @20120",
      "Peripherals.TIM.ARRAYS.MODE @20204",
      // Single-member and unnamed groups dissolve; their peripherals follow sorted by name.
      "Peripherals.RCC",
      "Peripherals.RCC.CR @40021000",
      "Peripherals.UART0",
      "Peripherals.UART0.SR @40013000",
      "Peripherals.UART1",
      "Peripherals.UART1.SR @40013800",
  };
  QStringList Want;
  for (const char* s : asWant)
    Want.append(QLatin1String(s));
  EXPECT_EQ(RegJoin(RegModelLines(Model, false)), RegJoin(Want));
  // Derived copies keep the base's register texts and sizes.
  EXPECT_EQ(Model.FindItem(QStringLiteral("Peripherals.GPIO.GPIOB.CR1"), 1)->Size, 16u);
  EXPECT_EQ(Model.FindItem(QStringLiteral("Peripherals.GPIO.GPIOB.ODR"), 1)->Size, 32u);
}

// A field array: elements of the field's width at the step's offsets.
TEST_F(RegSvdTest, FieldArrays) {
  CRegistersDataModel& Model = Load({RegFixture("svd_edge.svd")});
  TakeLines();
  const REG_ITEM* pPins = Model.FindItem(QStringLiteral("Peripherals.TIM.ARRAYS.PINS"), 1);
  ASSERT_NE(pPins, nullptr);
  ASSERT_EQ(pPins->Children.size(), 8);
  for (int i = 0; i < 8; i++) {
    const REG_ITEM* p = pPins->Children[i];
    EXPECT_EQ(p->sName, QStringLiteral("P%1").arg(i));
    EXPECT_EQ(p->BitOffset, 2 * i);
    EXPECT_EQ(p->BitWidth, 2);
    EXPECT_EQ(p->Mask, 3ULL << (2 * i));
  }
}

// Field positions stay within a byte and widths within 64 bits; bits beyond the 64 of a value
// make no mask.
TEST_F(RegSvdTest, FieldPositionsAtTheEdges) {
  CRegistersDataModel& Model = Load({RegFixture("svd_fields.svd")});
  struct CASE {
    const char* sName; // field
    U8 Offset;         // BitOffset
    U8 Width;          // BitWidth
    U64 Mask;          // Mask
  };
  const CASE aCase[] = {
      {"W0", 60, 4, 0xFULL << 60}, // the elements keep the field's width
      {"W1", 160, 4, 0},
      {"W2", 4, 4, 0xFULL << 4}, // 260 kept to 8 bits
      {"TOP", 64, 1, 0},
      {"PAST", 0, 0, 0}, // offset above 64: no position
      {"HIGH", 32, 64, ~0ULL << 32},
      {"TOOWIDE", 0, 0, 0},
  };
  const REG_ITEM* pWide = Model.FindRegister(QStringLiteral("WIDE"), 1);
  ASSERT_NE(pWide, nullptr);
  ASSERT_EQ(pWide->Children.size(), (int)std::size(aCase));
  for (int i = 0; i < pWide->Children.size(); i++) {
    const CASE& c = aCase[i];
    const REG_ITEM* p = pWide->Children[i];
    EXPECT_EQ(p->sName, QLatin1String(c.sName));
    EXPECT_EQ(p->BitOffset, c.Offset) << c.sName;
    EXPECT_EQ(p->BitWidth, c.Width) << c.sName;
    EXPECT_EQ(p->Mask, c.Mask) << c.sName;
  }
}

// The index texts of dimIndex.
TEST_F(RegSvdTest, DimIndexTexts) {
  struct CASE {
    const char* sText; // dimIndex
    const char* sWant; // the texts joined by "|"
  };
  const CASE aCase[] = {
      {"0-3", "0|1|2|3"},
      {"1-4", "1|2|3|4"},
      {" 0x8 - 0xA ", "8|9|10"},
      {"A,B,C,D", "A|B|C|D"},
      {"A,,C", "A||C"},
      {"a-b", ""},
      {"3-1", ""},
      {"7", "7"},
      {"", ""},
      {"0-65535", nullptr},
      {"0-65536", ""},
      {"2-5-9", "2|3|4|5"},
      {"A-D", "A|B|C|D"},
      {"D-A", ""},
      {"08-010", "8|9|10"}, // decimal, however padded
  };
  for (const CASE& c : aCase) {
    const QStringList List = CRegistersDataModelAccess::ParseDimIndex(QLatin1String(c.sText));
    if (c.sWant == nullptr) {
      EXPECT_EQ(List.size(), 65536) << c.sText;
      continue;
    }
    EXPECT_EQ(List.join(QLatin1Char('|')).toStdString(), c.sWant) << c.sText;
  }
}

// A second file takes the first file's device defaults and extends the branch.
TEST_F(RegSvdTest, SecondFileKeepsTheFirstDeviceDefaults) {
  CRegistersDataModel& Model = Load({RegFixture("svd_edge.svd"), RegFixture("svd_second.svd")});
  TakeLines();
  const REG_ITEM* pWord = Model.FindItem(QStringLiteral("Peripherals.EXTRA.WORD"), 1);
  ASSERT_NE(pWord, nullptr);
  EXPECT_EQ(pWord->Size, 32u);
  EXPECT_EQ(pWord->Access, (U32)REG_ACCESS_RW);
  QStringList Top;
  for (const REG_ITEM* p : Model.GetTree().TopLevel[0]->Children)
    Top.append(p->sName);
  EXPECT_EQ(Top.join(QLatin1Char(' ')), "GPIO LATE TIM EXTRA RCC UART0 UART1");
  // The device item stays out of the tree.
  EXPECT_EQ(Model.GetTree().aKind[REG_ITEM_DEVICE].size(), 1);
  EXPECT_EQ(Model.GetTree().TopLevel.size(), 1);
}

// Arrays and copies beyond the limits: one warning each, the element read once or left out,
// the rest of the file still read.
TEST_F(RegSvdTest, ArraysAndCopiesWithinTheFileLimits) {
  const U32 Saved = _RegFileRegLimit;
  _RegFileRegLimit = 50;
  const QString Path = RegFixture("svd_limits.svd");
  CRegistersDataModel& Model = Load({Path});
  _RegFileRegLimit = Saved;
  const QString File = QStringLiteral("Register description file ") + Path;
  EXPECT_EQ(TakeLines(),
            RegJoin({File + QStringLiteral(": the array W%s has more than 65536 elements and is "
                                           "read once without expansion"),
                     File + QStringLiteral(": more than 50 registers and fields at element S8; "
                                           "the rest of them is left out")}));
  QStringList Names;
  for (const REG_ITEM* pPeriph : Model.GetTree().TopLevel[0]->Children) {
    QStringList Regs;
    for (const REG_ITEM* pReg : pPeriph->Children)
      Regs.append(pReg->sName);
    Names.append(pPeriph->sName + QLatin1Char(':') + QString::number(Regs.size()) +
                 QLatin1Char(' ') + Regs.first() + QLatin1Char(' ') + Regs.last());
  }
  // P: W%s once, R0 to R39, PLAIN (42); Q: S0 to S7 (50 in all); D, a copy of 42, left out.
  EXPECT_EQ(Names, (QStringList{"P:42 W%s PLAIN", "Q:8 S0 S7"}));
}

// derivedFrom of registers and clusters (the base's elements, overridden by the element's
// own), numbers as vendors write them, both enumerated values lists with don't-care values,
// registers of nested cluster arrays named apart, and derivation cycles left out with a
// warning each.
TEST_F(RegSvdTest, DerivedElementsNumbersEnumsAndCycles) {
  const QString Path = RegFixture("svd_derived.svd");
  CRegistersDataModel& Model = Load({Path});
  const QString File = QStringLiteral("Register description file ") + Path;
  const QString Cycle = QStringLiteral(": derivedFrom cycle at element %1; the elements of the "
                                       "cycle are left out");
  EXPECT_EQ(TakeLines(), RegJoin({File + Cycle.arg(QStringLiteral("SELF")),
                                  File + Cycle.arg(QStringLiteral("LOOPA")),
                                  File + Cycle.arg(QStringLiteral("RING1"))}));
  struct CASE {
    const char* sName;   // register
    U64 Addr;            // address
    U64 Size;            // size
    U64 Reset;           // reset value
    U32 Access;          // access
    const char* sFields; // fields as name:offset+width
  };
  const CASE aCase[] = {
      {"PMUX0_0", 0x1030, 8, 5, REG_ACCESS_RO, "PMUXE:0+4 PMUXO:4+4"},
      {"PMUX0_1", 0x1031, 8, 5, REG_ACCESS_RO, "PMUXE:0+4 PMUXO:4+4"},
      {"PMUX1_0", 0x1033, 8, 5, REG_ACCESS_RW, "PMUXE:0+4 PMUXO:4+4"},
      {"PMUX1_1", 0x1034, 8, 5, REG_ACCESS_RW, "PMUXE:0+4 PMUXO:4+4"},
      {"CTRL", 0x1040, 16, 10, REG_ACCESS_RW, "MODE:2+2"},
      {"CTRL2", 0x1044, 16, 10, REG_ACCESS_RW, "ONLY:9+2 B0:0+1 B1:4+1"},
      // The access of their cluster array.
      {"DATA_0_0", 0x120c, 32, 0, REG_ACCESS_RO, ""},
      {"DATA_0_2", 0x122c, 32, 0, REG_ACCESS_RO, ""},
      {"DATA_1_0", 0x130c, 32, 0, REG_ACCESS_RO, ""},
      {"DATA_1_2", 0x132c, 32, 0, REG_ACCESS_RO, ""},
      // The size of their cluster, also in the cluster derived from it.
      {"STAT_0", 0x1280, 16, 0, REG_ACCESS_RW, ""},
      {"STAT_1", 0x1380, 16, 0, REG_ACCESS_RW, ""},
      {"STAT", 0x1600, 16, 0, REG_ACCESS_RW, ""},
  };
  const REG_ITEM* pPort = Model.FindItem(QStringLiteral("Peripherals.PORT"), 1);
  ASSERT_NE(pPort, nullptr);
  EXPECT_EQ(pPort->Children.size(), 15); // the cyclic registers and peripherals left out
  for (const CASE& c : aCase) {
    const REG_ITEM* p = Model.FindItem(QStringLiteral("Peripherals.PORT.") + c.sName, 1);
    ASSERT_NE(p, nullptr) << c.sName;
    bool Ok = false;
    EXPECT_EQ(CRegistersDataModel::GetItemAddress(p, &Ok), c.Addr) << c.sName;
    EXPECT_EQ(p->Size, c.Size) << c.sName;
    EXPECT_EQ(p->ResetValue, c.Reset) << c.sName;
    EXPECT_EQ(p->Access, c.Access) << c.sName;
    QStringList Fields;
    for (const REG_ITEM* f : p->Children) {
      Fields.append(QStringLiteral("%1:%2+%3").arg(f->sName).arg(f->BitOffset).arg(f->BitWidth));
      EXPECT_EQ(f->Access, c.Access) << c.sName; // the derived register's access
    }
    EXPECT_EQ(Fields.join(QLatin1Char(' ')).toStdString(), c.sFields) << c.sName;
  }
  EXPECT_EQ(Model.FindItem(QStringLiteral("Peripherals.RING1"), 1), nullptr);
  // The read list names every value, the don't-care value those no entry names exactly; the
  // write list gives the values offered and allowed.
  const REG_ITEM* pMode = Model.FindItem(QStringLiteral("Peripherals.PORT.CTRL.MODE"), 1);
  ASSERT_NE(pMode, nullptr);
  QStringList Read;
  for (auto It = pMode->Enums.constBegin(); It != pMode->Enums.constEnd(); ++It)
    Read.append(QString::number(It.key()) + QLatin1Char('=') + It->sName);
  EXPECT_EQ(Read, (QStringList{"0=OFF", "1=ON", "2=HIGH", "3=TOP"}));
  ASSERT_EQ(pMode->WriteEnums.keys(), (QList<U64>{1}));
  EXPECT_EQ(pMode->WriteEnums.value(1).sName, "CLEAR");
  EXPECT_EQ(pMode->EnumTexts, (QStringList{"1"}));
  EXPECT_TRUE(CRegistersDataModel::CheckWriteConstraint(pMode, 1, 0));
}

// The items of a file share what they read alike: one table per distinct set of enumerated
// values (both sides, copies, array elements and derived peripherals included), one list of
// the value editor's texts, one copy of a text; what differs is kept apart. Items without a
// group, display, alias or system register name carry none.
TEST_F(RegSvdTest, ItemsShareTheValuesAndTextsTheyReadAlike) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  auto Enums = [](const char* sUsage, const char* sName, const char* sDesc) {
    return QStringLiteral("<enumeratedValues>%1<enumeratedValue><name>%2</name><description>%3"
                          "</description><value>0</value></enumeratedValue><enumeratedValue>"
                          "<name>ON</name><value>1</value></enumeratedValue></enumeratedValues>")
        .arg(QLatin1String(sUsage), QLatin1String(sName), QLatin1String(sDesc));
  };
  auto Field = [](const char* sName, int Offset, const QString& Lists) {
    return QStringLiteral("<field><name>%1</name><description>Shared  text</description>"
                          "<bitOffset>%2</bitOffset><bitWidth>1</bitWidth>%3</field>")
        .arg(QLatin1String(sName))
        .arg(Offset)
        .arg(Lists);
  };
  const QString Plain = Enums("", "OFF", "Off");
  const QString Fields = Field("A", 0, Plain) + Field("B", 1, Plain) +
                         Field("C", 2,
                               Enums("<usage>read</usage>", "OFF", "Off") +
                                   Enums("<usage>write</usage>", "STOP", "Off")) +
                         Field("D", 3, Enums("", "OFF", "Other"));
  const QString Text =
      QStringLiteral("<device><name>D</name><size>32</size><peripherals><peripheral><name>P0"
                     "</name><groupName>G</groupName><baseAddress>0x100</"
                     "baseAddress><registers><register><name>R"
                     "</name><addressOffset>0</addressOffset><fields>%1</fields></register>"
                     "<register><dim>2</dim><dimIncrement>4</dimIncrement><name>ARR%s</name>"
                     "<addressOffset>8</addressOffset><fields>%1</fields></register></registers>"
                     "</peripheral><peripheral derivedFrom=\"P0\"><name>P1</name><baseAddress>"
                     "0x200</baseAddress></peripheral></peripherals></device>")
          .arg(Fields);
  const QString Path = Dir.filePath(QStringLiteral("shared.svd"));
  {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Text.toUtf8());
  }
  CRegistersDataModel& Model = Load({Path});
  auto Get = [&](const char* sPath) {
    const REG_ITEM* p = Model.FindItem(QStringLiteral("Peripherals.G.") + QLatin1String(sPath), 1);
    EXPECT_NE(p, nullptr) << sPath;
    return p;
  };
  const REG_ITEM* pA = Get("P0.R.A");
  ASSERT_NE(pA, nullptr);
  ASSERT_NE(pA->Enums.GetTable(), nullptr);
  EXPECT_EQ(pA->Enums.keys(), (QList<U64>{0, 1}));
  EXPECT_EQ(pA->Enums.value(0).sName, "OFF");
  EXPECT_EQ(pA->EnumTexts, (QStringList{"0 (Off)", "1"}));
  EXPECT_EQ(pA->sDesc, "Shared text");
  EXPECT_EQ(pA->WriteEnums.GetTable(), pA->Enums.GetTable());
  for (const char* sPath : {"P0.R.B", "P0.ARR0.A", "P0.ARR1.B", "P1.R.A", "P1.ARR1.B"}) {
    const REG_ITEM* p = Get(sPath);
    if (p == nullptr) continue;
    EXPECT_EQ(p->Enums.GetTable(), pA->Enums.GetTable()) << sPath;
    EXPECT_EQ(p->WriteEnums.GetTable(), pA->Enums.GetTable()) << sPath;
    EXPECT_EQ(p->EnumTexts.constData(), pA->EnumTexts.constData()) << sPath;
    EXPECT_EQ(p->sDesc.constData(), pA->sDesc.constData()) << sPath;
  }
  // Only the peripherals have names kept apart, the derived one its base's.
  const REG_ITEM* pP0 = Get("P0");
  const REG_ITEM* pP1 = Get("P1");
  ASSERT_TRUE(pP0 != nullptr && pP1 != nullptr);
  EXPECT_EQ(pP1->GroupName(), "G");
  EXPECT_EQ(pP1->pNames.constData(), pP0->pNames.constData());
  for (const char* sPath : {"P0.R", "P0.R.A", "P1.ARR1", "P1.ARR1.B"}) {
    const REG_ITEM* p = Get(sPath);
    EXPECT_TRUE(p != nullptr && p->pNames.constData() == nullptr) << sPath;
  }
  const REG_ITEM* pC = Get("P0.R.C");
  const REG_ITEM* pD = Get("P0.R.D");
  ASSERT_TRUE(pC != nullptr && pD != nullptr);
  EXPECT_EQ(pC->Enums.GetTable(), pA->Enums.GetTable()); // the same values as A's
  EXPECT_NE(pC->WriteEnums.GetTable(), pA->Enums.GetTable());
  EXPECT_EQ(pC->WriteEnums.value(0).sName, "STOP");
  EXPECT_NE(pD->Enums.GetTable(), pA->Enums.GetTable());
  EXPECT_EQ(pD->Enums.value(0).sDesc, "Other");
  EXPECT_EQ(pD->EnumTexts, (QStringList{"0 (Other)", "1"}));
}

// Files built to cost much: each ends early with a warning that names the file and the element,
// within the file's limit of registers and fields.
TEST_F(RegSvdTest, HostileFilesEndEarlyWithAWarning) {
  QTemporaryDir Dir;
  auto Write = [&](const char* sName, const QByteArray& Text) {
    QFile f(Dir.filePath(QLatin1String(sName)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Text);
    return f.fileName();
  };
  // A cluster array of 1,000 holding a register array of 1,000 with four fields each.
  QByteArray Fields;
  for (int i = 0; i < 4; i++) {
    Fields += QStringLiteral("<field><name>F%1</name><bitOffset>%2</bitOffset><bitWidth>8"
                             "</bitWidth></field>")
                  .arg(i)
                  .arg(8 * i)
                  .toLatin1();
  }
  const QString Arrays = Write(
      "arrays.svd",
      "<device><name>D</name><peripherals><peripheral><name>P</name><baseAddress>0"
      "</baseAddress><registers><cluster><dim>1000</dim><dimIncrement>1024</dimIncrement>"
      "<name>C%s</name><addressOffset>0</addressOffset><register><dim>1000</dim>"
      "<dimIncrement>1</dimIncrement><name>R%s</name><addressOffset>0</addressOffset><fields>" +
          Fields +
          "</fields></register></cluster></registers></peripheral></peripherals></device>");
  CRegistersDataModel& Model = Load({Arrays});
  // The element: a register of the cluster element the limit is reached in.
  const QRegularExpression Warning(
      QStringLiteral("^Register description file %1: more than %2 registers and fields at "
                     "element R[0-9]+_[0-9]+; the rest of them is left out$")
          .arg(QRegularExpression::escape(Arrays))
          .arg(REG_MAX_FILE_REGS));
  const std::string Lines = TakeLines();
  EXPECT_TRUE(Warning.match(QString::fromStdString(Lines)).hasMatch()) << Lines;
  U64 Items = 0;
  for (const REG_ITEM* p : Model.GetTree().TopLevel)
    Items += _RegCountItems(p);
  EXPECT_LE(Items, (U64)REG_MAX_FILE_REGS + 10);
  EXPECT_GT(Items, (U64)REG_MAX_FILE_REGS / 2);
  // Elements nested deeper than the reader takes.
  QByteArray Deep;
  for (int i = 0; i < 100; i++)
    Deep += "<cluster>";
  Deep += "<name>X</name>";
  for (int i = 0; i < 100; i++)
    Deep += "</cluster>";
  const QString Nested = Write(
      "nested.svd", "<device><name>D</name><peripherals><peripheral><name>P</name><registers>" +
                        Deep + "</registers></peripheral></peripherals></device>");
  pTester.reset();
  pModel.reset();
  CRegistersDataModel& Second = Load({Nested});
  const std::string Deeper = TakeLines();
  EXPECT_NE(Deeper.find((QStringLiteral("Register description file ") + Nested +
                         QStringLiteral(": elements nested deeper than 64 levels at element "
                                        "cluster; the file is not read"))
                            .toStdString()),
            std::string::npos)
      << Deeper;
  EXPECT_TRUE(Second.GetTree().TopLevel.isEmpty());
}

} // namespace
