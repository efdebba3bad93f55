// The register item tree: lookups by name, qualified name, id and address, extending and
// rebuilding loads, linking, sharing and the model's index search.

#include "gui/windows/registers/CRegistersDataModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <iterator>
#include <vector>

#include "core/util.h"
#include "gui/windows/registers/CRegistersDataModel_priv.h"
#include "tests/gui/windows/registers/regtest_util.h"

namespace {

class RegTreeTest : public CRegTest {};

QString _Qualified(const REG_ITEM* p) {
  return p != nullptr ? CRegistersDataModel::GetQualifiedName(p) : QStringLiteral("<none>");
}

// Names looked up in the CPU edge file and the SVD edge file together.
TEST_F(RegTreeTest, FindsItemsByTheirNamesAndQualifiedNames) {
  CRegistersDataModel& Model = Load({RegFixture("cpu_edge.xml"), RegFixture("svd_edge.svd")});
  TakeLines(); // the refused array, checked by the SVD tests
  struct CASE {
    const char* sName; // name looked up
    int Cs;            // case flag
    const char* sWant; // qualified name of the item found, "<none>" for none
    bool RegOnly;      // FindRegister, else FindItem
  };
  const CASE aCase[] = {
      // Two peripherals with a CR1: only the path finds one.
      {"CR1", 1, "<none>", false},
      {"cr1", 0, "<none>", false},
      {"Peripherals.GPIO.GPIOA.CR1", 1, "Peripherals.GPIO.GPIOA.CR1", false},
      {"peripherals.gpio.gpiob.cr1", 0, "Peripherals.GPIO.GPIOB.CR1", false},
      // The lower-case key of the path holds one item: taken with either case flag.
      {"peripherals.gpio.gpiob.cr1", 1, "Peripherals.GPIO.GPIOB.CR1", false},
      {"Peripherals.GPIO.gpiob.CR1", 1, "<none>", false},
      {"Peripherals.GPIO.GPIOB.CR1", 1, "Peripherals.GPIO.GPIOB.CR1", true},
      // A name only one item has is found bare, in either case.
      {"CNT", 1, "Peripherals.TIM.TIMER.CNT", false},
      {"cnt", 1, "Peripherals.TIM.TIMER.CNT", false},
      {"cnt", 0, "Peripherals.TIM.TIMER.CNT", true},
      {"TIMER", 0, "Peripherals.TIM.TIMER", false},
      {"TIMER", 0, "<none>", true},
      // CPU registers by name, display name, alias and path.
      {"CPU.Core.R0", 1, "CPU.Core.R0", false},
      {"R0", 1, "CPU.Core.R0", true},
      {"DATA0", 1, "CPU.Core.DATA0", false},
      {"R9", 1, "CPU.Core.DATA0", false},
      {"data", 0, "CPU.Core.DATA0", false},
      {"MSTATUS", 1, "CPU.Core.BOTH", true},
      {"CPU.Core.Special.CTRL", 1, "CPU.Core.Special.CTRL", false},
      {"CTRL", 1, "CPU.Core.Special.CTRL", false}, // the cluster's CTRL_0 is another name
      {"Core", 1, "CPU.Core", false},
      {"nothing", 0, "<none>", false},
      {"", 0, "<none>", false},
  };
  for (const CASE& c : aCase) {
    const QString Name = QLatin1String(c.sName);
    const REG_ITEM* p = c.RegOnly ? Model.FindRegister(Name, c.Cs) : Model.FindItem(Name, c.Cs);
    EXPECT_EQ(_Qualified(p).toStdString(), c.sWant) << c.sName << " case " << c.Cs;
    const QModelIndex Index = Model.FindItemIndex(Name, c.Cs);
    if (!c.RegOnly) {
      EXPECT_EQ(Model.GetItem(Index), p) << c.sName;
    }
  }
}

// A lone register is found by its name and its name in lower case, whatever the case flag;
// other spellings only without regard to case.
TEST_F(RegTreeTest, LoneRegisterFoundInAnyCase) {
  CRegistersDataModel& Model = Load({RegFixture("svd_lone.svd")});
  struct CASE {
    const char* sName; // name looked up
    int Cs;            // case flag
    bool Found;        // the register is found
  };
  const CASE aCase[] = {
      {"CR1", 1, true}, {"cr1", 1, true}, {"CR1", 0, true},
      {"cr1", 0, true}, {"Cr1", 0, true}, {"Cr1", 1, false},
  };
  for (const CASE& c : aCase) {
    EXPECT_EQ(_Qualified(Model.FindItem(QLatin1String(c.sName), c.Cs)),
              c.Found ? "Peripherals.SOLO.CR1" : "<none>")
        << c.sName << " " << c.Cs;
  }
}

// A name of the same 32-bit hash as a lone register's finds nothing.
TEST_F(RegTreeTest, NameWithTheSameHashFindsNothing) {
  CRegistersDataModel& Model = Load({RegFixture("svd_lone.svd")});
  // djb2: raising one character by one and lowering the next by 33 keeps the hash.
  QByteArray Other = QByteArrayLiteral("CR1");
  Other[0] = (char)(Other[0] + 1);
  Other[1] = (char)(Other[1] - 33);
  ASSERT_EQ((U32)UTIL_HashStr(Other.constData()), (U32)UTIL_HashStr("CR1"));
  ASSERT_EQ(QString::fromLatin1(Other), QStringLiteral("D11"));
  for (int Cs : {0, 1}) {
    EXPECT_EQ(Model.FindItem(QString::fromLatin1(Other), Cs), nullptr) << Cs;
    EXPECT_EQ(Model.FindRegister(QString::fromLatin1(Other), Cs), nullptr) << Cs;
    EXPECT_FALSE(Model.FindItemIndex(QString::fromLatin1(Other), Cs).isValid()) << Cs;
  }
}

// Ids and addresses of CPU and peripheral registers, fields and peripherals.
TEST_F(RegTreeTest, RegisterIdsAndAddresses) {
  CRegistersDataModel& Model = Load({RegFixture("cpu_edge.xml"), RegFixture("svd_edge.svd")});
  TakeLines();
  struct CASE {
    const char* sPath; // qualified name
    U32 Id;            // register id
    bool HasAddr;      // GetItemAddress answers
    U64 Addr;          // the address
    bool Probe;        // IsProbeRegister
    bool Sys;          // IsSysRegister
  };
  const CASE aCase[] = {
      {"CPU.Core.R3", 3, false, 0, true, false},
      {"CPU.Core.UNMAPPED", 0x4000 + 100000, false, 0, true, false},
      {"CPU.Core.WIDE", 5 + 100000 + 6 + 200000, false, 0, true, false},
      {"CPU.Core.HIGH", 0, false, 0, true, false}, // slot 0 holds 0
      {"CPU.Core.NOINDEX", 0xFFFFFFFF, false, 0, true, false},
      {"CPU.Core.CSR", (U32)qHash(QStringLiteral("0x300"), 0), false, 0, false, true},
      {"CPU.Core.Special.CTRL", 7, false, 0, true, false},
      {"Peripherals.TIM.TIMER.CNT", 0x4018, true, 0x4018, false, false},
      {"Peripherals.TIM.TIMER.CNT.LOW", 0xFFFFFFFF, true, 0x4018, true, false},
      {"Peripherals.TIM.TIMER", 0xFFFFFFFF, true, 0x4000, true, false},
      {"Peripherals", 0xFFFFFFFF, false, 0, true, false},
  };
  for (const CASE& c : aCase) {
    const REG_ITEM* p = Model.FindItem(QLatin1String(c.sPath), 1);
    ASSERT_NE(p, nullptr) << c.sPath;
    EXPECT_EQ(CRegistersDataModel::GetRegisterId(p), c.Id) << c.sPath;
    bool Ok = !c.HasAddr;
    EXPECT_EQ(CRegistersDataModel::GetItemAddress(p, &Ok), c.Addr) << c.sPath;
    EXPECT_EQ(Ok, c.HasAddr) << c.sPath;
    EXPECT_EQ(CRegistersDataModel::IsProbeRegister(p), c.Probe) << c.sPath;
    EXPECT_EQ(CRegistersDataModel::IsSysRegister(p), c.Sys) << c.sPath;
  }
  EXPECT_TRUE(CRegistersDataModel::IsProbeRegister(nullptr));
  EXPECT_FALSE(CRegistersDataModel::IsSysRegister(nullptr));
  // The id index: the register entered last under an id, with its alias.
  EXPECT_EQ(Model.GetRegisterNames(9), (QStringList{"DATA", "R9"}));
  EXPECT_EQ(Model.GetRegisterNames(0), QStringList{"HIGH"}); // after R0
  EXPECT_EQ(Model.GetRegisterNames(7), QStringList{"CTRL"});
  EXPECT_EQ(Model.GetRegisterNames(20), QStringList{"N0"});
  EXPECT_EQ(Model.GetRegisterNames(0x4018), QStringList()); // peripheral registers are not in it
  EXPECT_EQ(Model.GetRegisterNames(12345), QStringList());
}

void _Write(const QString& Path, const QString& Text) {
  QFile File(Path);
  ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
  File.write(Text.toUtf8());
}

// A file with one peripheral NAME holding one register REG.
QString _OnePeripheral(const char* sName, const char* sReg) {
  return QStringLiteral("<device><name>D</name><size>32</size><peripherals><peripheral><name>%1"
                        "</name><baseAddress>0x100</baseAddress><registers><register><name>%2"
                        "</name><addressOffset>4</addressOffset></register></registers>"
                        "</peripheral></peripherals></device>")
      .arg(QLatin1String(sName), QLatin1String(sReg));
}

// The tree grows while every loaded file stays listed; otherwise it is built anew.
TEST_F(RegTreeTest, InitExtendsOrRebuilds) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString A = Dir.filePath(QStringLiteral("a.svd"));
  const QString B = Dir.filePath(QStringLiteral("b.svd"));
  const QString C = Dir.filePath(QStringLiteral("c.svd"));
  _Write(A, _OnePeripheral("PA", "RA"));
  _Write(B, _OnePeripheral("PB", "RB"));
  _Write(C, _OnePeripheral("PC", "RC"));
  struct STEP {
    QStringList Files;    // the list given to Init
    const char* sRewrite; // file rewritten before the step (its register becomes NEW)
    const char* sWant;    // the registers of the tree afterwards
  };
  const STEP aStep[] = {
      {{A, B}, nullptr, "Peripherals.PA.RA @104\nPeripherals.PB.RB @104"},
      // B changed on disk but stays loaded: only C is read.
      {{A, B, C}, "b", "Peripherals.PA.RA @104\nPeripherals.PB.RB @104\nPeripherals.PC.RC @104"},
      // B left the list: A and C are read again, A as it is now.
      {{A, C}, "a", "Peripherals.PA.NEW @104\nPeripherals.PC.RC @104"},
      {{}, nullptr, ""},
  };
  CRegistersDataModel* pLoaded = nullptr;
  for (const STEP& s : aStep) {
    if (s.sRewrite != nullptr) {
      _Write(Dir.filePath(QLatin1String(s.sRewrite) + QStringLiteral(".svd")),
             _OnePeripheral(s.sRewrite[0] == 'a' ? "PA" : "PB", "NEW"));
    }
    pLoaded = &Load(s.Files);
    QStringList Regs;
    for (const QString& Line : RegModelLines(*pLoaded, false)) {
      if (Line.contains(QLatin1Char('@'))) Regs.append(Line);
    }
    EXPECT_EQ(RegJoin(Regs), s.sWant) << RegJoin(s.Files);
    EXPECT_EQ(pLoaded->GetLoadedFiles(), s.Files);
  }
}

// The name index against the hash of each name of every item in the tree, lower-cased and as
// it is (the index makes the hashes of ASCII names without the texts): every key once per item,
// nothing else, sorted by key.
std::string _IndexDifference(const CRegistersDataModel& Model) {
  std::vector<std::pair<U32, const REG_ITEM*>> Want;
  std::function<void(const REG_ITEM*)> Walk = [&](const REG_ITEM* pItem) {
    for (const REG_ITEM* pChild : pItem->Children)
      Walk(pChild);
    std::vector<U32> aKey;
    for (const QString& Name : _RegItemNames(pItem)) {
      for (U32 Key : {_RegHashName(Name.toLower()), _RegHashName(Name)}) {
        if (std::find(aKey.begin(), aKey.end(), Key) == aKey.end()) aKey.push_back(Key);
      }
    }
    for (U32 Key : aKey)
      Want.emplace_back(Key, pItem);
  };
  for (const REG_ITEM* pTop : Model.GetTree().TopLevel)
    Walk(pTop);
  std::vector<std::pair<U32, const REG_ITEM*>> Have;
  const QVector<REG_NAME_INDEX::ENTRY>& aEntry = Model.GetTree().NameHash.aEntry;
  for (int i = 0; i < aEntry.size(); i++) {
    if (i > 0 && aEntry[i - 1].Key > aEntry[i].Key)
      return "not sorted at entry " + std::to_string(i);
    Have.emplace_back(aEntry[i].Key, aEntry[i].pItem);
  }
  std::sort(Want.begin(), Want.end());
  std::sort(Have.begin(), Have.end());
  std::string Diff;
  std::vector<std::pair<U32, const REG_ITEM*>> Only;
  std::set_symmetric_difference(Want.begin(), Want.end(), Have.begin(), Have.end(),
                                std::back_inserter(Only));
  for (const auto& e : Only) {
    const bool Missing = std::binary_search(Want.begin(), Want.end(), e);
    Diff += (Missing ? "missing " : "extra ") + std::to_string(e.first) + " " +
            _Qualified(e.second).toStdString() + "\n";
  }
  if (Diff.empty() && Want.size() != Have.size()) Diff = "duplicate entries";
  return Diff;
}

// Names outside ASCII, a NUL in a name, names whose lower case differs in length, display
// names of both kinds: hashed from their texts.
const char _sUnicodeNames[] =
    "<device><name>D</name><size>32</size><peripherals>"
    "<peripheral><name>\xc3\x9cnit</name><groupName>GR\xc3\x9cN</groupName>"
    "<baseAddress>0x40000000</baseAddress><registers>"
    "<register><name>R\xc3\x89G</name><displayName>D\xc4\xb0SP</displayName>"
    "<addressOffset>0</addressOffset><fields><field><name>F\xce\xa3LD</name><bitOffset>0"
    "</bitOffset><bitWidth>2</bitWidth></field><field><name>Plain</name><bitOffset>2</bitOffset>"
    "<bitWidth>2</bitWidth></field></fields></register>"
    "<register><name>AsciiReg</name><addressOffset>4</addressOffset><fields><field><name>"
    "\xc3\x87"
    "F</name><bitOffset>0</bitOffset><bitWidth>2</bitWidth></field></fields></register>"
    "</registers></peripheral>"
    "<peripheral><name>PLAIN</name><baseAddress>0x40001000</baseAddress><registers>"
    "<register><name>R&#0;X</name><addressOffset>0</addressOffset></register>"
    "<register><name>\xc4\xb0X</name><addressOffset>4</addressOffset></register>"
    "<register><name>CamelCase</name><displayName>\xc3\x84"
    "Disp</displayName>"
    "<addressOffset>8</addressOffset></register>"
    "</registers></peripheral></peripherals></device>";

TEST_F(RegTreeTest, NameIndexHoldsTheHashOfEveryName) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Unicode = Dir.filePath(QStringLiteral("unicode.svd"));
  {
    QFile File(Unicode);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(_sUnicodeNames);
  }
  QStringList Files{Unicode};
  for (const char* sDir : {"", "vendor/"}) {
    const QDir Fixtures(RegFixture(sDir));
    for (const QString& Name : Fixtures.entryList({"*.svd", "*.xml"}, QDir::Files, QDir::Name))
      Files.append(Fixtures.filePath(Name));
  }
  for (const QString& Path : std::as_const(Files)) {
    CRegistersDataModel& Model = Load({Path});
    TakeLines();
    EXPECT_EQ(_IndexDifference(Model), "") << Path.toStdString();
  }
  // Loads that extend the tree enter the new items after the old ones' entries.
  const QStringList Steps[] = {{RegFixture("cpu_edge.xml")},
                               {RegFixture("cpu_edge.xml"), RegFixture("svd_edge.svd")},
                               {RegFixture("cpu_edge.xml"), RegFixture("svd_edge.svd"), Unicode}};
  for (const QStringList& Step : Steps) {
    const CRegistersDataModel& Extended = Load(Step);
    TakeLines();
    EXPECT_EQ(_IndexDifference(Extended), "") << RegJoin(Step);
  }
  // Names outside ASCII are found in either case, by name and by path.
  CRegistersDataModel& Model = Load({Unicode});
  struct CASE {
    const char* sName; // name looked up (UTF-8)
    int Cs;            // case flag
    const char* sWant; // qualified name of the item found (UTF-8)
  };
  const CASE aCase[] = {
      {"R\xc3\x89G", 1, "Peripherals.\xc3\x9cnit.D\xc4\xb0SP"},
      {"r\xc3\xa9g", 0, "Peripherals.\xc3\x9cnit.D\xc4\xb0SP"},
      {"F\xce\xa3LD", 1, "Peripherals.\xc3\x9cnit.D\xc4\xb0SP.F\xce\xa3LD"},
      {"f\xcf\x83ld", 0, "Peripherals.\xc3\x9cnit.D\xc4\xb0SP.F\xce\xa3LD"},
      {"Peripherals.\xc3\x9cnit.AsciiReg.\xc3\x87"
       "F",
       1,
       "Peripherals.\xc3\x9cnit.AsciiReg.\xc3\x87"
       "F"},
      {"peripherals.\xc3\xbcnit.asciireg", 0, "Peripherals.\xc3\x9cnit.AsciiReg"},
      {"\xc3\x84"
       "Disp",
       1,
       "Peripherals.PLAIN.\xc3\x84"
       "Disp"},
      {"camelcase", 0,
       "Peripherals.PLAIN.\xc3\x84"
       "Disp"},
      {"Plain", 1, "Peripherals.\xc3\x9cnit.D\xc4\xb0SP.Plain"},
  };
  for (const CASE& c : aCase) {
    const REG_ITEM* p = Model.FindItem(QString::fromUtf8(c.sName), c.Cs);
    EXPECT_EQ(_Qualified(p).toStdString(), c.sWant) << c.sName << " case " << c.Cs;
  }
}

// A peripheral a later file defines again replaces the earlier one in the tree and in every
// index, so that no lookup reaches the item that left.
TEST_F(RegTreeTest, RedefinedPeripheralLeavesTheIndexes) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString A = Dir.filePath(QStringLiteral("a.svd"));
  const QString B = Dir.filePath(QStringLiteral("b.svd"));
  _Write(A, _OnePeripheral("SOLO", "CR1"));
  _Write(B,
         _OnePeripheral("SOLO", "CR1").replace(QStringLiteral("0x100"), QStringLiteral("0x200")));
  CRegistersDataModel& Model = Load({A});
  Load({A, B}); // extends: the first SOLO was indexed by the first load
  EXPECT_EQ(RegJoin(RegModelLines(Model, false)), "Peripherals\nPeripherals.SOLO\n"
                                                  "Peripherals.SOLO.CR1 @204");
  const char* const aasName[][2] = {
      {"CR1", "Peripherals.SOLO.CR1"},
      {"Peripherals.SOLO.CR1", "Peripherals.SOLO.CR1"},
      {"SOLO", "Peripherals.SOLO"},
  };
  for (const auto& Name : aasName) {
    EXPECT_EQ(_Qualified(Model.FindItem(QLatin1String(Name[0]), 1)), Name[1]) << Name[0];
  }
  EXPECT_EQ(Model.GetTree().aKind[REG_ITEM_PERIPHERAL].count(QStringLiteral("SOLO")), 1);
  EXPECT_EQ(Model.GetTree().aKind[REG_ITEM_REGISTER].count(QStringLiteral("CR1")), 1);
}

// A file that does not parse leaves the tree as the other files made it.
TEST_F(RegTreeTest, FileThatFailsLeavesTheOthers) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString Bad = Dir.filePath(QStringLiteral("bad.svd"));
  _Write(Bad, QStringLiteral("<device><name>BAD</name><peripherals>"));
  CRegistersDataModel& Model = Load({RegFixture("svd_lone.svd"), Bad});
  const QString Line = QStringLiteral("Error parsing xml document ") + Bad +
                       QStringLiteral(": unexpected end of data at position 37");
  EXPECT_EQ(TakeLines(), RegJoin({Line, Line})); // each reader reads the file
  EXPECT_EQ(RegJoin(RegModelLines(Model, false)),
            "Peripherals\nPeripherals.SOLO\nPeripherals.SOLO.CR1 @3008");
}

// Rows, parents and register counts after a load; a sharing model shows the same tree and a
// cleared owner leaves its index search empty.
TEST_F(RegTreeTest, LinksRowsParentsAndCounts) {
  CRegistersDataModel& Model = Load({RegFixture("cpu_edge.xml"), RegFixture("svd_edge.svd")});
  TakeLines();
  const REG_TREE& Tree = Model.GetTree();
  ASSERT_EQ(Tree.TopLevel.size(), 2);
  EXPECT_EQ(Tree.TopLevel[0]->sName, "CPU");
  EXPECT_EQ(Tree.TopLevel[0]->sDesc, "CPU Registers");
  EXPECT_EQ(Tree.TopLevel[1]->sName, "Peripherals");
  EXPECT_EQ(Tree.TopLevel[1]->sDesc, "Memory-Mapped Registers");
  // Every item's row and parent, and register counts as sums.
  std::function<U32(const REG_ITEM*, const REG_ITEM*, int)> Check =
      [&](const REG_ITEM* p, const REG_ITEM* pParent, int Row) -> U32 {
    EXPECT_EQ(p->pParent, pParent) << _Qualified(p).toStdString();
    EXPECT_EQ(p->Row, (U32)Row) << _Qualified(p).toStdString();
    U32 Sum = 0;
    for (int i = 0; i < p->Children.size(); i++)
      Sum += Check(p->Children[i], p, i);
    const U32 Want = p->Kind == REG_ITEM_REGISTER ? 1 : Sum;
    EXPECT_EQ(p->NumRegs, Want) << _Qualified(p).toStdString();
    return p->Kind == REG_ITEM_REGISTER ? 1 : Sum;
  };
  U32 Total = 0;
  for (int i = 0; i < Tree.TopLevel.size(); i++)
    Total += Check(Tree.TopLevel[i], nullptr, i);
  QStringList Registers;
  for (const QString& Line : RegModelLines(Model, false)) {
    const REG_ITEM* p = Model.FindItem(Line.section(QLatin1Char(' '), 0, 0), 1);
    if (p != nullptr && p->Kind == REG_ITEM_REGISTER) Registers.append(Line);
  }
  EXPECT_EQ(Total, (U32)Registers.size());

  CRegistersDataModel Shared(nullptr, &Model);
  QAbstractItemModelTester Tester(&Shared, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(RegJoin(RegModelLines(Shared, true)), RegJoin(RegModelLines(Model, true)));
  EXPECT_EQ(Shared.FindItem(QStringLiteral("CNT"), 1), Model.FindItem(QStringLiteral("CNT"), 1));
  CRegistersDataModel Later;
  QAbstractItemModelTester LaterTester(&Later,
                                       QAbstractItemModelTester::FailureReportingMode::Fatal);
  Model.ShareTree(&Later);
  EXPECT_EQ(Later.rowCount(), 2);
  EXPECT_TRUE(Later.FindItemIndex(QStringLiteral("CPU.Core.R0"), 1).isValid());
  Shared.Clear(); // a sharing model deletes nothing
  EXPECT_EQ(Shared.rowCount(), 0);
  EXPECT_EQ(Model.FindItem(QStringLiteral("CNT"), 1)->sName, "CNT");
  Later.Clear();
  Model.Clear();
  EXPECT_EQ(Model.rowCount(), 0);
  EXPECT_EQ(Model.FindItem(QStringLiteral("CNT"), 1), nullptr);
  EXPECT_TRUE(Model.GetLoadedFiles().isEmpty());
}

// The index search looks 100 levels down and no further.
TEST_F(RegTreeTest, IndexSearchStopsBelowOneHundredLevels) {
  CRegistersDataModel& Model = Load({});
  REG_ITEM* pTop = _RegNewItem(REG_ITEM_CPU_GROUP);
  pTop->sName = QStringLiteral("L1");
  REG_ITEM* p = pTop;
  for (int Level = 2; Level <= 101; Level++) {
    REG_ITEM* pChild = _RegNewItem(REG_ITEM_CPU_GROUP);
    pChild->sName = QStringLiteral("L%1").arg(Level);
    p->Children.append(pChild);
    p = pChild;
  }
  CRegistersDataModelAccess::AddTopLevel(Model, pTop);
  for (int Level : {1, 2, 99, 100, 101}) {
    const QString Name = QStringLiteral("L%1").arg(Level);
    ASSERT_NE(Model.FindItem(Name, 1), nullptr) << Level;
    const QModelIndex Index = Model.FindItemIndex(Name, 1);
    EXPECT_EQ(Index.isValid(), Level <= 100) << Level;
    if (Index.isValid()) {
      EXPECT_EQ(Model.GetItem(Index)->sName, Name);
    }
  }
}

} // namespace
