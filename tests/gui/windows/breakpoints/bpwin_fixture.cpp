// The breakpoint window fixture.
#include "bpwin_fixture.h"

#include <QAction>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>

#include "core/coreif.h"
#include "core/memcache.h"
#include "core/msg.h"
#include "core/regcache.h"
#include "core/sysvar.h"
#include "device/CDeviceDataManager.h"
#include "device/devsession.h"
#include "gui/windows/breakpoints/CBreakpointWindow_priv.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "script/cmdecho.h"
#include "symbols/symdb.h"
#include "tests/support/test_app.h"
#include "tests/values/values_oracle.h"
#include "values/CExpression.h"

void BpWinTest::SetUpTestSuite() {
  TEST_App("gui_breakpoints_test", TEST_APP_WIDGETS);
  MSG_InitCatalogue();
}

void BpWinTest::SetUp() {
  CoreDeviceTest::SetUp();
  MEMCACHE_Select(4, 0);
  // The argument is a count and the field an index: a highest index of 20 asks for 21 entries.
  REGCACHE_Init(Core::Info.MaxProbeRegIdx + 1);
  Core::PluginLoaded = true;
  SYSVAR_SetInt(VAR_INITIAL_PROGRAM_OP_COMPLETE, 1);
  DEVSESSION_SetDataManager(CDeviceDataManager::GetInstance());
  // This list is reached without a window, so jobs left by an earlier test would outlast that
  // test's window.
  BPWIN_PendingJobs().clear();
  // The command table is installed anew for every window, whose actions it binds.
  ACTION_InitTable();
  pWin = CBreakpointWindow::GetInstance();
}

void BpWinTest::TearDown() {
  delete pWin;
  pWin = nullptr;
  CDeviceDataManager::GetInstance()->ClearPendingRequests();
  DEVSESSION_SetDataManager(nullptr);
  ELF_Close();
  SYSVAR_Reset();
  MEMCACHE_API.Exit();
  REGCACHE_Exit();
  Core::PluginLoaded = false;
  CoreDeviceTest::TearDown();
}

// False means the symbols did not open; ElfPath is already set by then. A second call in one test
// replaces the first file's symbols.
bool BpWinTest::Load(const char* sElf) {
  LoadFirmware(sElf);
  ElfPath = ORACLE_Firmware(sElf);
  ELF_Close();
  if (ELF_Open(ElfPath) != 0) return false;
  CExpression::InstallSrcLocServices();
  // The source window finds basic.c beside the firmware.
  ELF_SetSrcFileAlias(ELF_GetSrcFilePath(ELF_GetSrcFileNo("basic.c")),
                      QStringLiteral(TAVIO_FIRMWARE_DIR "/basic.c"));
  return true;
}

bool BpWinTest::Settle() {
  return PumpUntil([&] { return !pWin->IsUpdating(); });
}

// Both caches are dropped before the target resumes, since it may change memory and registers
// while running. A refused resume gives all ones at once, without waiting.
U64 BpWinTest::RunToHalt() {
  // Only records from here on count, so an earlier halt is not taken for the new one.
  const size_t Pos = aRecCalls.size();
  MEMCACHE_API.InvalidateAll();
  REGCACHE_Invalidate();
  if (pDevice->ContinueAsync(0) < 0) return ~0ULL;
  U64 Pc = ~0ULL;
  PumpUntil([&] {
    for (size_t i = Pos; i < aRecCalls.size(); i++) {
      if (aRecCalls[i].rfind("R:HaltDone ", 0) == 0) {
        // The prefix is 11 characters long, so the decimal PC starts at offset 11.
        Pc = std::stoull(aRecCalls[i].substr(11));
        return true;
      }
    }
    return false;
  });
  return Pc;
}

int BpWinTest::CountJobs(const char* sType, size_t Pos) const {
  // The closing space keeps a type from also counting longer types that begin with the same
  // letters.
  const std::string Prefix = std::string("R:") + sType + " ";
  int n = 0;
  for (size_t i = Pos; i < aRecCalls.size(); i++) {
    n += aRecCalls[i].rfind(Prefix, 0) == 0 ? 1 : 0;
  }
  return n;
}

QList<U64> BpWinTest::GdbBreakAddrs(const QString& Elf, U32 Line, QString* pWhy) {
  return ORACLE_GdbBreakAddrs(Elf, QStringLiteral("basic.c:%1").arg(Line), pWhy);
}

CSrcLoc BpWinTest::Loc(const QString& Text, QString* pError) {
  QString Error;
  const CSrcLoc l = pWin->GetSrcLocFromText(Text, Error);
  if (pError != nullptr) *pError = Error;
  return l;
}

// Static because the line sink is a plain function; set-up empties it for each test.
QStringList BpCmd::EchoLines;

void BpCmd::EchoSink(const QString& Line, I32) {
  BpCmd::EchoLines << Line;
}

void BpCmd::SetUpTestSuite() {
  BpWinTest::SetUpTestSuite();
  ACTION_InitTable();
}

// The actions live as long as the process: the registry keeps them bound.
void BpCmd::SetUp() {
  BpWinTest::SetUp();
  EchoLines.clear();
  CMDECHO_SetLineSink(EchoSink);
  ASSERT_TRUE(Load(Firmware()));
  // Null only in the first set-up of the process; later ones keep the host and its actions.
  static QWidget* pHost = nullptr;
  for (const QString& Name : CBreakpointWindow::GetBreakCommandNames()) {
    const int Id = ACTION_FindByCommandName(Name);
    ASSERT_GE(Id, 0) << Name.toStdString();
    // Repeated in every set-up, because TearDown clears the registered bodies.
    CMDBODY_Register(Id, CBreakpointWindow::RunBreakCommand);
  }
  // A suite's set-up installs the table anew, which forgets the bindings.
  if (pHost != nullptr) return ACTION_LinkWidgetActions(pHost);
  pHost = new QWidget();
  for (const QString& Name : CBreakpointWindow::GetBreakCommandNames()) {
    const int Id = ACTION_FindByCommandName(Name);
    QAction* p = new QAction(pHost);
    p->setObjectName(ACTION_Get(Id).sObjectName);
    // Id and p are captured by value, as both are gone from the loop when the action fires.
    QObject::connect(p, &QAction::triggered, [Id, p] {
      CMDECHO_OnActionTriggered(p);
      CMDBODY_Run(Id);
    });
  }
  ACTION_LinkWidgetActions(pHost);
}

void BpCmd::BindModel(CTableModel* pModel) {
  pBound = pModel;
  pView = std::make_unique<CTreeView>();
  pModel->SetView(pView.get());
  pView->setModel(pModel);
  pTester = std::make_unique<QAbstractItemModelTester>(
      pModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
}

// Undone in reverse: the tester goes before the view, the model lets go of the view before it is
// freed, and the window is deleted last, in the base class. A test that bound no model leaves
// pBound null.
void BpCmd::TearDown() {
  pTester.reset();
  if (pBound != nullptr) pBound->SetView(nullptr);
  pView.reset();
  CMDECHO_SetLineSink(nullptr);
  CMDBODY_Clear();
  BpWinTest::TearDown();
}

// The old result is cleared first, so a command that sets none returns an empty text and not the
// previous one. An unknown command fails the test and returns "?". The result is read only after
// Settle, when the jobs the command started are done.
QString BpCmd::Run(const QString& Line) {
  const int Id = ACTION_FindByCommandName(ACTION_ParseCommandName(Line));
  EXPECT_GE(Id, 0) << Line.toStdString();
  if (Id < 0) return QStringLiteral("?");
  ACTION_SetResult(Id, QString());
  QString Error;
  bool Ok = false;
  ACTION_ParseCommandLine(Line, Error, Ok);
  EXPECT_TRUE(Ok) << Line.toStdString() << ": " << Error.toStdString();
  EXPECT_EQ(1, CMDECHO_ExecuteCommand(Line)) << Line.toStdString();
  EXPECT_TRUE(Settle());
  return ACTION_GetResultText(Id);
}

QString BpCmd::Hex(const char* sSymbol) {
  return QStringLiteral("0x%1").arg(ELF_ResolveLocationAddr(QLatin1String(sSymbol)), 0, 16);
}

QMap<QString, U64> BpWinTest::NmAddrs(const QString& Elf) {
  QProcess Nm;
  Nm.start(QStringLiteral("arm-none-eabi-nm"), {Elf});
  QMap<QString, U64> Map;
  if (!Nm.waitForFinished(30000) || Nm.exitCode() != 0) return Map;
  for (const QString& Line : QString::fromUtf8(Nm.readAllStandardOutput()).split('\n')) {
    const QStringList f = Line.split(' ', Qt::SkipEmptyParts);
    // Undefined symbols have no address and so only two fields, which drops them. Of several
    // symbols with one name, the last listed stays.
    if (f.size() == 3) Map.insert(f[2], f[0].toULongLong(nullptr, 16));
  }
  return Map;
}
