// A plug-in script's TargetInterface in a debug session of the main window on the simulated
// board stopped in fib of basic_m3_O0.elf, against gdb-multiarch on QEMU stopped at the same
// breakpoint: peekWord, peekBytes, findByte, findNotByte and getRegister of the PC and SP.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "app/CMainWindow.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/corehost.h"
#include "device/targettogui.h"
#include "gui/windows/breakpoints/CBreakpointWindow.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "plugins/CJavaScriptManager.h"
#include "symbols/symdb.h"
#include "tests/app/board_session_util.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/session_test_util.h"
#include "tests/device/code_image_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/values/values_oracle.h"

namespace {
struct CThisFile;
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_pluginscript_test"); }
  static CConsoleWindow* Console() {
    return qobject_cast<CConsoleWindow*>(Main()->m_ConsoleWindow);
  }
};

namespace {

using T = CMainWindowTest<CThisFile>;

CDevice* _Device() {
  return CDevice::GetInstance();
}

QString _Run(const char* sCommand, const QStringList& Args = {}) {
  return TEST_RunCommandSlot(T::Main(), sCommand, Args);
}

// The session on the board: attached, the firmware programmed, stopped at Addr.
bool _StartAndRunTo(const char* sElf, U64 Addr) {
  return TEST_StartAndRunTo(T::Main(), sElf, Addr,
                            TEST_SOURCE_DIR "/platform/cores/arm/cpu_armv7m.xml");
}

// The number after "= " of a print/x answer, or of the first hexadecimal number.
U64 _GdbNumber(const QString& Output) {
  static const QRegularExpression Hex(QStringLiteral("0x([0-9a-fA-F]+)"));
  const QRegularExpressionMatch m = Hex.match(ORACLE_PrintValue(Output));
  return m.hasMatch() ? m.captured(1).toULongLong(nullptr, 16) : ~0ULL;
}

// The bytes of an "x/16xb" answer, in order.
QList<U64> _GdbBytes(const QString& Output) {
  QList<U64> Bytes;
  for (const QString& Line : Output.split('\n')) {
    const QString Values = Line.section(':', 1);
    for (const QString& Word : Values.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
      Bytes << Word.toULongLong(nullptr, 16);
  }
  return Bytes;
}

} // namespace

TEST(PluginScriptSession, TargetInterfaceAgreesWithGdb) {
  T::Main();
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString OldDir = QDir::currentPath();
  const char* sElf = "basic_m3_O0.elf";
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(sElf), QStringLiteral("fib"),
                            {"print/x &g_counter", "print/x g_counter", "print/x &g_table",
                             "x/16xb &g_table", "print/x $pc", "print/x $sp"},
                            &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Replies.size(), 6);
  const U64 CounterAt = _GdbNumber(Replies[0].Output);
  const U64 Counter = _GdbNumber(Replies[1].Output);
  const U64 TableAt = _GdbNumber(Replies[2].Output);
  const QList<U64> Bytes = _GdbBytes(Replies[3].Output);
  const U64 Pc = _GdbNumber(Replies[4].Output);
  const U64 Sp = _GdbNumber(Replies[5].Output);
  ASSERT_EQ(Bytes.size(), 16);
  // Our session stops where gdb's breakpoint in fib stopped.
  ASSERT_TRUE(_StartAndRunTo(sElf, Pc));

  QTemporaryDir Dir;
  const QString Path = Dir.filePath("target.js");
  {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("function init() {}\n");
  }
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  ASSERT_EQ(pManager->LoadScript(JS_TYPE_RTOS, Path), 0);
  CJavaScript* pScript = pManager->GetScript(Path);
  ASSERT_NE(pScript, nullptr);
  const auto Eval = [&](const QString& Text) {
    ESCompletion C{};
    if (pScript->EvalText(Text + "\n", &C) != 0) return QStringLiteral("<error>");
    return pScript->GetContext()->toString(C.value);
  };
  EXPECT_EQ(Eval(QString("TargetInterface.peekWord(%1)").arg(CounterAt)), QString::number(Counter));
  QStringList Want;
  for (U64 b : Bytes)
    Want << QString::number(b);
  EXPECT_EQ(Eval(QString("TargetInterface.peekBytes(%1, 16).join(',')").arg(TableAt)),
            Want.join(','));
  // One shared array: a second, shorter read returns the same object with the shorter length.
  EXPECT_EQ(Eval(QString("var a = TargetInterface.peekBytes(%1, 16); "
                         "var b = TargetInterface.peekBytes(%1, 4); (a == b) + ',' + a.length")
                     .arg(TableAt)),
            "true,4");
  // The searches: the first byte equal to the sixth, the first differing from the first.
  const int FirstEqual = (int)Bytes.indexOf(Bytes[5]);
  int FirstOther = -1;
  for (int i = 0; i < Bytes.size() && FirstOther < 0; i++) {
    if (Bytes[i] != Bytes[0]) FirstOther = i;
  }
  EXPECT_EQ(Eval(QString("TargetInterface.findByte(%1, 16, %2)").arg(TableAt).arg(Bytes[5])),
            QString::number(FirstEqual));
  EXPECT_EQ(Eval(QString("TargetInterface.findByte(%1, 16, %2)").arg(TableAt).arg(Bytes[5] + 256)),
            QString::number(FirstEqual));
  EXPECT_EQ(Eval(QString("TargetInterface.findNotByte(%1, 16, %2)").arg(TableAt).arg(Bytes[0])),
            QString::number(FirstOther));
  // The registers' probe indices arrive from the device thread after the file was added.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Eval("TargetInterface.getRegister('PC')") == QString::number(Pc); }, 20000))
      << Eval("TargetInterface.getRegister('PC')").toStdString() << " " << Pc;
  EXPECT_EQ(Eval("TargetInterface.getRegister('SP')"), QString::number(Sp));
  // Writes: a word cut to the address size and read back, a register written and read back,
  // each call giving the value as the script passed it.
  EXPECT_EQ(Eval(QString("TargetInterface.pokeWord(%1, 4294967296 + 5)").arg(CounterAt)),
            "4294967301");
  EXPECT_EQ(Eval(QString("TargetInterface.peekWord(%1)").arg(CounterAt)), "5");
  EXPECT_EQ(Eval(QString("TargetInterface.pokeWord(%1, %2)").arg(CounterAt).arg(Counter)),
            QString::number(Counter));
  EXPECT_EQ(Eval("TargetInterface.setRegister('R4', 0x1234)"), "4660");
  EXPECT_EQ(Eval("TargetInterface.getRegister('R4')"), "4660");
  // A log line through Util.Log reaches the console.
  EXPECT_EQ(Eval("TargetInterface.message('plug-in says hello')"), "plug-in says hello");
  EXPECT_TRUE(QTest::qWaitFor([] { return T::Console()->GetText().contains("plug-in says hello"); },
                              20000));
  pManager->UnloadScript(pScript);
  _Run("Debug.Stop");
  EXPECT_TRUE(QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000));
  ELF_Close();
  TEST_CloseProgram();
  QDir::setCurrent(OldDir);
}

// The RTOS fixture script's registers of a task that is not running, from its saved frames,
// against gdb's words of the same frames at the first task switch of rtos_m3_O1.elf.
TEST(PluginScriptSession, RtosScriptRegistersFromTheSavedFrames) {
  T::Main();
  ORACLE_SKIP_WITHOUT_TOOLS();
  const QString OldDir = QDir::currentPath();
  const char* sElf = "rtos_m3_O1.elf";
  QList<ORACLE_REPLY> Replies;
  QString Why;
  ASSERT_TRUE(ORACLE_RunGdb(ORACLE_Firmware(sElf), QStringLiteral("rtos_switch"),
                            {"print/x $pc", "print/x rtos_tasks[1].sp", "x/16xw rtos_tasks[1].sp"},
                            &Replies, &Why))
      << Why.toStdString();
  ASSERT_EQ(Replies.size(), 3);
  const U64 Pc = _GdbNumber(Replies[0].Output);
  const U64 Sp = _GdbNumber(Replies[1].Output);
  QList<U64> Words;
  for (const QString& Line : Replies[2].Output.split('\n')) {
    for (const QString& Word :
         Line.section(':', 1).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
      Words << Word.toULongLong(nullptr, 16);
  }
  ASSERT_EQ(Words.size(), 16) << Replies[2].Output.toStdString();
  ASSERT_TRUE(_StartAndRunTo(sElf, Pc));
  CJavaScriptManager* pManager = CJavaScriptManager::GetInstance();
  ASSERT_EQ(
      pManager->LoadScript(JS_TYPE_RTOS, TEST_SOURCE_DIR "/tests/fixtures/plugins/rtos_m3.js"), 0);
  auto* pRtos = dynamic_cast<CJavaScriptRTOS*>(pManager->GetScript(JS_TYPE_RTOS));
  ASSERT_NE(pRtos, nullptr);
  QList<U32> Regs;
  ASSERT_EQ(pRtos->GetRegs(1, &Regs), 0);
  ASSERT_EQ(Regs.size(), 17);
  // r4-r11 below the hardware frame r0-r3, r12, lr, pc, xpsr; sp above both frames.
  QList<U64> Want;
  for (int i = 8; i < 12; i++)
    Want << Words[i];
  for (int i = 0; i < 8; i++)
    Want << Words[i];
  Want << Words[12] << Sp + 64 << Words[13] << Words[14] << Words[15];
  QList<U64> Got;
  for (U32 r : Regs)
    Got << r;
  EXPECT_EQ(Got, Want);
  pManager->UnloadScript(pRtos);
  _Run("Debug.Stop");
  EXPECT_TRUE(QTest::qWaitFor([] { return !_Device()->IsConnected(); }, 20000));
  ELF_Close();
  TEST_CloseProgram();
  QDir::setCurrent(OldDir);
}
