/*
 * Carries a register model test from start to finish: the fixture starts the application, the log
 * capture and the core plug-in, builds the model on demand, and at the end fails the test if
 * console lines are left over. The tree walkers flatten a model into text lines, so that a test
 * can compare a whole tree as strings. The remaining helpers turn debugger output and shown values
 * into numbers, dock register windows and write a small SVD file.
 */
#include "tests/gui/windows/registers/regtest_util.h"

#include <cstdio>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "core/coreplugin.h"
#include "core/msg.h"
#include "device/coremod.h"
#include "gui/framework/CDockWindow.h"
#include "tests/support/test_app.h"

void CRegistersDataModelAccess::AddTopLevel(CRegistersDataModel& Model, REG_ITEM* pItem) {
  // The append and the relinking both sit inside the reset, so that views and the model tester
  // drop their old indexes and see the tree only once it is linked.
  Model.BeginResetModel();
  Model._Tree.TopLevel.append(pItem);
  Model._LinkAndIndex();
  Model.EndResetModel();
}

QStringList CRegistersDataModelAccess::ParseDimIndex(const QString& Text) {
  return CRegistersDataModel::_ParseDimIndex(Text);
}

QString RegFixture(const char* sName) {
  return QStringLiteral(REG_FIXTURE_DIR "/") + QLatin1String(sName);
}

void CRegTest::SetUp() {
  TEST_App("gui_windows_registers_tests");
  MSG_InitCatalogue(); // the model's base roles use fonts and widgets
  // The capture must exist before InitCore, which clears it.
  Log.emplace();
  InitCore(0x03000030); // Cortex-M3
}

void CRegTest::InitCore(I32 CoreId) {
  CORE_INIT_BLOCK b;
  memset(&b, 0, sizeof(b));
  b.CoreId = CoreId;
  b.Flags = CORE_INIT_FLAG_ALWAYS;
  snprintf(b.acPath, sizeof(b.acPath), "%s", CORE_PLUGIN_PATH);
  ASSERT_EQ(Core::Init(&b), 0);
  Log->Clear(); // the plug-in's loading line
}

void CRegTest::TearDown() {
  // The tester watches the model, so it goes first. The lines are read only after the model and
  // the core are gone, so whatever their shutdown prints counts too.
  pTester.reset();
  pModel.reset();
  Core::Deinit();
  const QStringList Lines = Log->All();
  Log.reset();
  EXPECT_EQ(RegJoin(Lines), "") << "console lines nobody expected";
}

std::string CRegTest::TakeLines() {
  const std::string Text = RegJoin(Log->All());
  Log->Clear();
  return Text;
}

CRegistersDataModel& CRegTest::Load(const QStringList& Files) {
  // Later calls initialise the same model again under the same tester. A test that wants a fresh
  // one resets pTester and then pModel first.
  if (pModel == nullptr) {
    pModel = std::make_unique<CRegistersDataModel>();
    pTester = std::make_unique<QAbstractItemModelTester>(
        pModel.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  }
  pModel->Init(Files);
  return *pModel;
}

QStringList RegTreeLines(const REG_ITEM* pItem, bool WithFields) {
  QStringList Lines;
  if (pItem->Kind == REG_ITEM_FIELD && !WithFields) return Lines;
  QString Line = CRegistersDataModel::GetQualifiedName(pItem);
  bool Ok = false;
  const U64 Addr = CRegistersDataModel::GetItemAddress(pItem, &Ok);
  // Only registers with a valid address get the suffix, in hex without a prefix: 0x8008 ends the
  // line in " @8008".
  if (Ok && pItem->Kind == REG_ITEM_REGISTER) {
    Line += QStringLiteral(" @") + QString::number(Addr, 16);
  }
  Lines.append(Line);
  for (const REG_ITEM* pChild : pItem->Children)
    Lines += RegTreeLines(pChild, WithFields);
  return Lines;
}

QStringList RegModelLines(const CRegistersDataModel& Model, bool WithFields) {
  QStringList Lines;
  for (const REG_ITEM* pItem : Model.GetTree().TopLevel)
    Lines += RegTreeLines(pItem, WithFields);
  return Lines;
}

std::string RegJoin(const QStringList& Lines) {
  return Lines.join(QLatin1Char('\n')).toStdString();
}

const REG_GDB_ROW aRegCoreRows[17] = {
    {"CPU.Core.R0", "r0"},   {"CPU.Core.R1", "r1"},        {"CPU.Core.R2", "r2"},
    {"CPU.Core.R3", "r3"},   {"CPU.Core.R4", "r4"},        {"CPU.Core.R5", "r5"},
    {"CPU.Core.R6", "r6"},   {"CPU.Core.R7", "r7"},        {"CPU.Core.R8", "r8"},
    {"CPU.Core.R9", "r9"},   {"CPU.Core.R10", "r10"},      {"CPU.Core.R11", "r11"},
    {"CPU.Core.R12", "r12"}, {"CPU.Core.SP", "sp"},        {"CPU.Core.LR", "lr"},
    {"CPU.Core.PC", "pc"},   {"CPU.Special.xPSR", "xpsr"},
};

QMap<QString, U64> RegParseInfoRegisters(const QString& Output) {
  QMap<QString, U64> Regs;
  // The multiline option lets "^" match at each line start. Lines whose second column is not a 0x
  // number are skipped, and a repeated name keeps its last value.
  static const QRegularExpression Re(QStringLiteral("^(\\w+)\\s+0x([0-9a-fA-F]+)"),
                                     QRegularExpression::MultilineOption);
  for (auto It = Re.globalMatch(Output); It.hasNext();) {
    const QRegularExpressionMatch m = It.next();
    Regs.insert(m.captured(1), m.captured(2).toULongLong(nullptr, 16));
  }
  return Regs;
}

bool RegShownNumber(const QString& Text, U64* pValue) {
  QString Number = Text.section(QLatin1Char(' '), 0, 0);
  Number.remove(QLatin1Char('_'));
  bool Ok = false;
  *pValue = Number.toULongLong(&Ok, 16);
  // Base 16 also accepts digits without a prefix, so "10" converts to 16 and is rejected only
  // here. *pValue is written even when the result is false.
  return Ok && Number.startsWith(QStringLiteral("0x"));
}

CRegisterWindow* RegAddDockedWindow(QMainWindow* pMain, QList<CRegisterWindow*>* pList) {
  CDockWindow* pDock = new CDockWindow(pMain);
  pDock->setObjectName(QStringLiteral("Registers %1").arg(pList->size() + 1));
  CRegisterWindow* pWin = new CRegisterWindow(pDock, 0);
  pDock->setWidget(pWin);
  pMain->addDockWidget(Qt::LeftDockWidgetArea, pDock);
  // The list holds plain pointers. The windows belong to their docks and these to pMain, so the
  // entries dangle once pMain is destroyed.
  pList->append(pWin);
  return pWin;
}

QString RegWriteNarrowSvd(const QString& Dir) {
  const QString Path = QDir(Dir).filePath(QStringLiteral("narrow.svd"));
  QFile File(Path);
  EXPECT_TRUE(File.open(QIODevice::WriteOnly));
  // NIB states its own size of 4, while W states none and takes the device's 32.
  File.write("<device><name>N</name><size>32</size><peripherals><peripheral><name>Q</name>"
             "<baseAddress>0x8000</baseAddress><registers><register><name>NIB</name>"
             "<addressOffset>0</addressOffset><size>4</size></register><register><name>W</name>"
             "<addressOffset>8</addressOffset></register></registers></peripheral>"
             "</peripherals></device>");
  return Path;
}
