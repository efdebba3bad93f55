// The disassembly script on the simulated board with rtos_m3_O1.elf: its override of WFI
// reaches the disassembly window's lines exactly where arm-none-eabi-objdump shows wfi, and
// every other line stays as it was; the instruction analysis with the script loaded also runs
// on another thread.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <set>
#include <thread>

#include "device/instcache.h"
#include "gui/windows/disassembly/CDisassemblyWindow.h"
#include "plugins/CJavaScript.h"
#include "plugins/CJavaScriptManager.h"
#include "script/action.h"
#include "script/action_table.h"
#include "tests/gui/windows/source/simboard_fixture.h"
#include "tests/support/test_app.h"

namespace {

// The addresses of objdump's instruction lines, and of those that are wfi.
void _ObjdumpInsts(const std::string& sElf, std::vector<U64>* pAll, std::set<U64>* pWfi) {
  QProcess Dump;
  Dump.start(QStringLiteral(ARM_OBJDUMP), {"-d", QString::fromStdString(sElf)});
  ASSERT_TRUE(Dump.waitForFinished(60000));
  static const QRegularExpression Line(
      QStringLiteral("^\\s*([0-9a-f]+):\\s+[0-9a-f]{4}( [0-9a-f]{4})?\\s+(\\S+)"));
  for (const QString& Text : QString::fromLatin1(Dump.readAllStandardOutput()).split('\n')) {
    const QRegularExpressionMatch m = Line.match(Text);
    if (!m.hasMatch()) continue;
    const U64 Addr = m.captured(1).toULongLong(nullptr, 16);
    pAll->push_back(Addr);
    if (m.captured(3) == "wfi") pWfi->insert(Addr);
  }
}

class DasmScriptBoardTest : public SimBoardTest {
protected:
  static void SetUpTestSuite() {
    TEST_App("plugins_dasm_test");
    ACTION_InitTable();
  }
  void SetUp() override {
    SimBoardTest::SetUp();
    pMain = std::make_unique<QMainWindow>();
    pWin = CDisassemblyWindow::GetInstance(pMain.get());
    pMain->setCentralWidget(pWin);
  }
  void TearDown() override {
    CJavaScriptManager::GetInstance()->UnloadAll();
    SimBoardTest::TearDown();
  }
  // The instruction texts of the arranged range, by address.
  std::map<U64, QString> Texts(const std::vector<U64>& aAddrs) {
    std::map<U64, QString> Out;
    EXPECT_TRUE(pWin->ArrangeRange(aAddrs.front(), aAddrs.back() + 4));
    for (U64 Addr : aAddrs)
      Out[Addr] = CDisassemblyWindow::GetInstLineText(Addr, false, false, false).mid(11);
    return Out;
  }
  CDisassemblyWindow* pWin = nullptr;
};

TEST_F(DasmScriptBoardTest, WfiOverrideReachesTheLines) {
  const std::string sElf = TEST_FirmwarePath("rtos_m3_O1.elf");
  std::vector<U64> aAll;
  std::set<U64> Wfi;
  _ObjdumpInsts(sElf, &aAll, &Wfi);
  ASSERT_GT(aAll.size(), 50u);
  ASSERT_FALSE(Wfi.empty());
  ASSERT_TRUE(RunToSym("rtos_m3_O1.elf", "main"));
  const std::map<U64, QString> Before = Texts(aAll);
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  ASSERT_EQ(pManager->LoadScript(JS_TYPE_DASM, PLUGIN_FIXTURE_DIR "/dasm_wfi.js"), 0);
  CJavaScript* pScript = pManager->GetScript(JS_TYPE_DASM);
  ASSERT_NE(pScript, nullptr);
  ASSERT_EQ(pScript->CallInit(), 0);
  Core::ClearInstCache();
  const std::map<U64, QString> After = Texts(aAll);
  for (U64 Addr : aAll) {
    SCOPED_TRACE(QString::number(Addr, 16).toStdString());
    if (Wfi.count(Addr))
      EXPECT_EQ(After.at(Addr).toStdString(), "wfi.script");
    else
      EXPECT_EQ(After.at(Addr).toStdString(), Before.at(Addr).toStdString());
  }
  // Unloaded, the lines are the plug-in's again.
  pManager->UnloadScript(pScript);
  EXPECT_EQ(Texts(aAll), Before);
}

// The program's code analysed on another thread while the script is loaded: the hooks there
// take the engine lock or answer -1, and the sanitizers stay silent.
TEST_F(DasmScriptBoardTest, AnalysisOnAnotherThread) {
  ASSERT_TRUE(RunToSym("rtos_m3_O1.elf", "main"));
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  ASSERT_EQ(pManager->LoadScript(JS_TYPE_DASM, PLUGIN_FIXTURE_DIR "/dasm_wfi.js"), 0);
  ASSERT_EQ(pManager->GetScript(JS_TYPE_DASM)->CallInit(), 0);
  Core::ClearInstCache();
  std::atomic<bool> Done{false};
  I32 Analysed = -1;
  std::thread Worker([&] {
    Analysed = Core::AnalyzeProgramCode();
    Done = true;
  });
  // The GUI thread keeps calling the script meanwhile.
  while (!Done.load()) {
    QString Text;
    static_cast<CJavaScriptDasm*>(pManager->GetScript(JS_TYPE_DASM))
        ->PrintInstAsm(0, QByteArray::fromHex("30bf"), 1, &Text);
    QCoreApplication::processEvents();
  }
  Worker.join();
  EXPECT_GE(Analysed, 0);
}

} // namespace
