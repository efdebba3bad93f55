// The semihosting service on the simulated board through the main window: requests served
// through HandleRequest with parameter blocks the test writes into target RAM (one table of
// cases with their answers and console lines), the request flow of the service (unsupported,
// unanswered, aborted, exit), set-up and tear-down with the halt breakpoint, and the landed
// sh_demo program run end to end with its input typed into the terminal, answered in the popup
// dialog or cancelled. Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <mutex>

#include "app/CMainWindow.h"
#include "core/styleids.h"
#include "core/sysvar.h"
#include "device/CDevice.h"
#include "device/probeif.h"
#include "gui/framework/CTimer.h"
#include "gui/widgets/colors.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/terminal/CSemiHost.h"
#include "gui/windows/terminal/CSemihostSettingsDialog.h"
#include "gui/windows/terminal/CTerminalWindow.h"
#include "script/action.h"
#include "tests/app/board_session_util.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/session_test_util.h"
#include "tests/device/probe_recorder.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_tool.h"

namespace {

constexpr U32 RAM_CODE = 0x20001000; // the branch to itself the session halts on
constexpr U32 BLOCK = 0x20002000;    // parameter blocks
constexpr U32 NAME = 0x20002100;     // file names
constexpr U32 DATA = 0x20004000;     // buffers
constexpr U32 RAM_END = 0x20010000;  // first address after the board's RAM
constexpr U32 UNMAPPED = 0x30000000; // no memory
constexpr U64 NONE = ~0ull;          // -1, and "no answer" in the table

CMainWindow* _Main() {
  CMainWindow* pMain = TEST_MainWindow("app_mainwindow_semihost_test");
  EXPECT_TRUE(TEST_ShowMainWindow(pMain));
  return pMain;
}

CSemiHost* _SH() {
  return CSemiHost::GetInstance();
}

void _WriteBytes(U32 Addr, const QByteArray& Bytes) {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  for (int i = 0; i < Bytes.size(); i++)
    ASSERT_EQ(YELKINARM_WriteU8(Addr + (U32)i, (U8)Bytes[i]), 0);
}

void _WriteWords(U32 Addr, const std::vector<U32>& Words) {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  for (size_t i = 0; i < Words.size(); i++)
    ASSERT_EQ(YELKINARM_WriteU32(Addr + 4 * (U32)i, Words[i]), 0);
}

QByteArray _ReadBytes(U32 Addr, U32 Count) {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  QByteArray Bytes(Count, '\0');
  std::vector<U8> Status(Count);
  YELKINARM_ReadMemU8(Addr, Count, (U8*)Bytes.data(), Status.data());
  return Bytes;
}

// The asynchronous writes of the service have reached the target.
bool _TargetHolds(U32 Addr, const QByteArray& Bytes) {
  return QTest::qWaitFor([&] { return _ReadBytes(Addr, (U32)Bytes.size()) == Bytes; }, 10000);
}

// One request; the answer, or NONE when none was given.
U64 _Serve(U64 Op, U64 Block) {
  const U32 Before = _SH()->GetAnswerCount();
  _SH()->HandleRequest(Op, Block);
  return _SH()->GetAnswerCount() != Before ? _SH()->GetLastResult() : NONE - 1;
}

QString _Console() {
  return CConsoleWindow::GetInstance() != nullptr ? CConsoleWindow::GetInstance()->GetText()
                                                  : QString();
}

QString _Terminal() {
  return CTerminalWindow::GetInstance()->GetText();
}

// The start-up's breakpoint jobs are done and their events heard, so that none of them sets
// semihosting up again behind a test's back.
bool _SessionQuiet() {
  CDevice* pDevice = CDevice::GetInstance();
  const bool Quiet = QTest::qWaitFor(
      [&] {
        for (I32 Type : {(I32)JT_CLEAR_ALL_BPS, (I32)JT_SET_CONFIG_PARAM}) {
          if (pDevice->IsJobScheduled(Type, 1) || pDevice->IsJobExecuting(Type)) return false;
        }
        return true;
      },
      20000);
  TargetToGUI_DrainEvents();
  QCoreApplication::processEvents();
  return Quiet;
}

QByteArray _FileBytes(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The board halted in RAM, the permissions to allow, the project folder a temporary one.
class SemihostBoard : public testing::Test {
protected:
  void SetUp() override {
    pMain = _Main();
    ASSERT_TRUE(TEST_PrepareSimBoard(pMain, "SIM-M3-256K"));
    ASSERT_TRUE(TEST_StartHaltedSession(pMain, RAM_CODE));
    ASSERT_TRUE(_SessionQuiet());
    ASSERT_TRUE(Dir.isValid());
    QDir::setCurrent(Dir.path());
    CSemihostSettingsDialog::ParseConfigText(
        "AllowOpenRead=1,AllowOpenWrite=1,AllowRemove=1,AllowRename=1,TargetCmdLine=abcdef");
  }
  void TearDown() override { CSemihostSettingsDialog::ParseConfigText(QString()); }

  // A file name in target RAM.
  void Name(const QByteArray& Text) { _WriteBytes(NAME, Text + QByteArray(1, '\0')); }
  // SYS_OPEN of the name written with Name(): the handle or -1.
  U64 Open(const QByteArray& Text, U32 Mode) {
    Name(Text);
    _WriteWords(BLOCK, {NAME, Mode, (U32)Text.size()});
    return _Serve(0x01, BLOCK);
  }

  CMainWindow* pMain = nullptr;
  QTemporaryDir Dir;
};

} // namespace

// The operations' answers and lines, each case from a fresh parameter block.
TEST_F(SemihostBoard, OperationsAnswerAsTheTableSays) {
  CPromptAnswerer Answerer; // no case asks
  const QByteArray Long256(256, 'w');
  struct CASE {
    const char* sName;
    U64 Op;
    std::function<U64()> Prepare; // writes the block, returns its address
    U64 Result;                   // expected answer, NONE - 1 for no answer
    const char* sConsole;         // a console line the case adds, or null
  };
  const CASE aCase[] = {
      {"unsupported 0x0B", 0x0B, [] { return (U64)BLOCK; }, NONE,
       "unsupported semihosting opcode 11"},
      {"0x17 unanswered", 0x17, [] { return (U64)BLOCK; }, NONE - 1, nullptr},
      {"is connected", 0x00, [] { return (U64)0; }, 1, nullptr},
      {"is error", 0x08, [] { return (U64)0; }, 0, nullptr},
      {"open :tt", 0x01,
       [this] {
         Name(":tt");
         _WriteWords(BLOCK, {NAME, 4, 3});
         return (U64)BLOCK;
       },
       0xFFFFFF00ull, nullptr},
      {"write to :tt", 0x05,
       [] {
         _WriteBytes(DATA, "tt line\n");
         _WriteWords(BLOCK, {0xFFFFFF00u, DATA, 8});
         return (U64)BLOCK;
       },
       0, nullptr},
      {"close :tt", 0x02,
       [] {
         _WriteWords(BLOCK, {0xFFFFFF00u});
         return (U64)BLOCK;
       },
       NONE, "Command SYS_CLOSE failed: invalid file handle."},
      {"errno after a bad handle", 0x13, [] { return (U64)0; }, 9, nullptr},
      {"istty :tt", 0x09, [] { return (U64)BLOCK; }, 1, nullptr},
      {"istty 2", 0x09,
       [] {
         _WriteWords(BLOCK, {2});
         return (U64)BLOCK;
       },
       0, nullptr},
      {"open missing mode 0", 0x01,
       [this] {
         Name("missing.txt");
         _WriteWords(BLOCK, {NAME, 0, 11});
         return (U64)BLOCK;
       },
       NONE, "Command SYS_OPEN failed: file could not be opened."},
      {"open name of 254", 0x01,
       [this] {
         Name(QByteArray(254, 'n'));
         _WriteWords(BLOCK, {NAME, 0, 254});
         return (U64)BLOCK;
       },
       NONE, "Command SYS_OPEN failed: file could not be opened."},
      {"open name of 255", 0x01,
       [this] {
         Name(QByteArray(255, 'n'));
         _WriteWords(BLOCK, {NAME, 0, 255});
         return (U64)BLOCK;
       },
       NONE, "Command SYS_OPEN failed: max. file name size exceeded."},
      {"open unreadable block", 0x01, [] { return (U64)UNMAPPED; }, NONE,
       "Command SYS_OPEN failed: target memory could not be read."},
      {"pseudo-file", 0x01,
       [this] {
         Name(":semihosting-features");
         _WriteWords(BLOCK, {NAME, 0, 21});
         return (U64)BLOCK;
       },
       NONE, "SYS_OPEN of \":semihosting-features\": no such pseudo-file, answered -1."},
      {"write top bit length", 0x05,
       [] {
         _WriteWords(BLOCK, {1, DATA, 0x80000000u});
         return (U64)BLOCK;
       },
       0, nullptr},
      {"write bad handle", 0x05,
       [] {
         _WriteWords(BLOCK, {77, DATA, 4});
         return (U64)BLOCK;
       },
       NONE, "Command SYS_WRITE failed: invalid file handle."},
      {"flen of the terminal", 0x0C,
       [] {
         _WriteWords(BLOCK, {1});
         return (U64)BLOCK;
       },
       0, nullptr},
      {"seek bad handle", 0x0A,
       [] {
         _WriteWords(BLOCK, {1, 0});
         return (U64)BLOCK;
       },
       NONE, "Command SYS_SEEK failed: invalid file handle."},
      {"write0 of 256", 0x04,
       [&] {
         _WriteBytes(DATA, Long256 + QByteArray(1, '\0'));
         return (U64)DATA;
       },
       0, nullptr},
      {"writec", 0x03,
       [] {
         _WriteBytes(DATA, "!");
         return (U64)DATA;
       },
       0, nullptr},
      {"writec unreadable", 0x03, [] { return (U64)UNMAPPED; }, 0,
       "Command SYS_WRITEC failed: target memory could not be read."},
      {"tmpnam", 0x0D, [] { return (U64)BLOCK; }, NONE,
       "Command SYS_TMPNAM failed: declined for security reasons."},
      {"system", 0x12, [] { return (U64)BLOCK; }, NONE,
       "Command SYS_SYSTEM failed: target tries to pass a command to host command interpreter. "
       "Declined for security reasons."},
      {"heapinfo", 0x16, [] { return (U64)BLOCK; }, 0, "Command SYS_HeapInfo not implemented."},
      {"elapsed", 0x30, [] { return (U64)BLOCK; }, NONE,
       "Command SYS_ELAPSED failed: command is not supported."},
      {"tickfreq", 0x31, [] { return (U64)BLOCK; }, NONE,
       "Command SYS_TICKFREQ failed: command not supported."},
      {"writef unreadable word 1", 0x40,
       [] {
         _WriteWords(BLOCK, {DATA, UNMAPPED});
         return (U64)BLOCK;
       },
       NONE,
       "Command SYS_WRITEF failed: argument block address could not be read from target memory "
       "@ 0x20002000"},
      {"exit code of 4-byte words", 0x18, [] { return (U64)0x20026; }, 0x20026,
       "Target application exited with exit code (0x20026)."},
  };
  CSemihostSettingsDialog::SetSettingValue("ExitMode", 1); // SYS_EXIT halts: already halted
  for (const CASE& c : aCase) {
    const U64 Block = c.Prepare();
    ASSERT_FALSE(testing::Test::HasFatalFailure()) << c.sName;
    const QString Before = _Console();
    EXPECT_EQ(_Serve(c.Op, Block), c.Result) << c.sName;
    const QString Added = _Console().mid(Before.size());
    if (c.sConsole != nullptr) {
      EXPECT_TRUE(Added.contains(QString::fromUtf8(c.sConsole)))
          << c.sName << ": " << Added.toStdString();
    }
    if (c.Result == NONE - 1) {
      EXPECT_EQ(_SH()->GetPendingOp(), (int)c.Op) << c.sName;
      EXPECT_FALSE(Added.contains("completed with result code")) << c.sName;
    } else {
      EXPECT_EQ(_SH()->GetPendingOp(), -1) << c.sName;
    }
  }
  const QString Terminal = _Terminal();
  EXPECT_TRUE(Terminal.contains("tt line\n"));
  EXPECT_TRUE(Terminal.contains(QString::fromLatin1(Long256) + "!"));
  EXPECT_EQ(Answerer.Unexpected(), 0);
  EXPECT_EQ(Answerer.Seen.size(), 0);
}

// Host files: open for writing, a 10,000-byte write, length, seek, read back, remove, rename.
TEST_F(SemihostBoard, HostFilesThroughTheOperations) {
  CPromptAnswerer Answerer;
  QByteArray Data(10000, '\0');
  for (int i = 0; i < Data.size(); i++)
    Data[i] = (char)('a' + i % 26);
  _WriteBytes(DATA, Data);
  const U64 Handle = Open("out.bin", 4);
  ASSERT_NE(Handle, NONE);
  ASSERT_NE(Handle, NONE - 1);
  EXPECT_EQ(_SH()->GetOpenFileCount(), 1u);
  _WriteWords(BLOCK, {(U32)Handle, DATA, 10000});
  EXPECT_EQ(_Serve(0x05, BLOCK), 0u);
  EXPECT_EQ(_FileBytes(Dir.filePath("out.bin")), Data);
  // Pieces of 4095, 4095 and 1810: with the last piece beyond the RAM, 1810 bytes stay unwritten.
  _WriteBytes(RAM_END - 8190, Data.left(8190));
  _WriteWords(BLOCK, {(U32)Handle, RAM_END - 8190, 10000});
  EXPECT_EQ(_Serve(0x05, BLOCK), 1810u);
  EXPECT_EQ(_FileBytes(Dir.filePath("out.bin")).size(), 10000 + 8190);
  _WriteWords(BLOCK, {(U32)Handle});
  EXPECT_EQ(_Serve(0x0C, BLOCK), 18190u);
  EXPECT_EQ(_Serve(0x02, BLOCK), 0u);
  EXPECT_EQ(_SH()->GetOpenFileCount(), 0u);
  // READ of 100 bytes from a 30-byte file leaves 70; the bytes reach the buffer.
  QFile Thirty(Dir.filePath("thirty.bin"));
  ASSERT_TRUE(Thirty.open(QIODevice::WriteOnly));
  Thirty.write(QByteArray("0123456789abcdefghijABCDEFGHIJ"));
  Thirty.close();
  const U64 Read = Open("thirty.bin", 1);
  ASSERT_NE(Read, NONE);
  _WriteWords(BLOCK, {(U32)Read});
  EXPECT_EQ(_Serve(0x0C, BLOCK), 30u);
  _WriteWords(BLOCK, {(U32)Read, DATA, 100});
  EXPECT_EQ(_Serve(0x06, BLOCK), 70u);
  EXPECT_TRUE(_TargetHolds(DATA, "0123456789abcdefghijABCDEFGHIJ"));
  _WriteWords(BLOCK, {(U32)Read, 20});
  EXPECT_EQ(_Serve(0x0A, BLOCK), 0u);
  _WriteWords(BLOCK, {(U32)Read, DATA + 200, 5});
  EXPECT_EQ(_Serve(0x06, BLOCK), 0u);
  EXPECT_TRUE(_TargetHolds(DATA + 200, "ABCDE"));
  _WriteWords(BLOCK, {(U32)Read});
  EXPECT_EQ(_Serve(0x02, BLOCK), 0u);
  // Rename onto an existing file asks; No keeps both.
  _WriteBytes(NAME, QByteArray("thirty.bin") + '\0' + "out.bin" + '\0');
  _WriteWords(BLOCK, {NAME, 10, NAME + 11, 7});
  Answerer.Push(PROMPT_Click(QDialogButtonBox::No));
  const QString Before = _Console();
  EXPECT_EQ(_Serve(0x0F, BLOCK), NONE);
  EXPECT_TRUE(_Console().mid(Before.size()).contains("Command SYS_RENAME rejected by user."));
  EXPECT_TRUE(QFile::exists(Dir.filePath("thirty.bin")));
  Answerer.Push(PROMPT_Click(QDialogButtonBox::Yes));
  EXPECT_EQ(_Serve(0x0F, BLOCK), 0u);
  EXPECT_FALSE(QFile::exists(Dir.filePath("thirty.bin")));
  EXPECT_EQ(_FileBytes(Dir.filePath("out.bin")).size(), 30);
  // Remove, then remove again.
  _WriteWords(BLOCK, {NAME + 11, 7});
  EXPECT_EQ(_Serve(0x0E, BLOCK), 0u);
  EXPECT_FALSE(QFile::exists(Dir.filePath("out.bin")));
  EXPECT_EQ(_Serve(0x0E, BLOCK), NONE);
  EXPECT_EQ(Answerer.Unexpected(), 0);
  EXPECT_EQ(Answerer.Seen.size(), 2);
}

// An absent permission asks: No refuses the open, a denial refuses without asking.
TEST_F(SemihostBoard, FileOperationsGoThroughThePolicy) {
  CPromptAnswerer Answerer;
  CSemihostSettingsDialog::ParseConfigText(QString());
  Answerer.Push(PROMPT_Click(QDialogButtonBox::No));
  EXPECT_EQ(Open("asked.txt", 4), NONE);
  ASSERT_EQ(Answerer.Seen.size(), 1);
  EXPECT_NE(Answerer.Last().Text.indexOf("asked.txt"), -1);
  EXPECT_FALSE(QFile::exists(Dir.filePath("asked.txt")));
  Answerer.Push(PROMPT_Click(QDialogButtonBox::Yes));
  const U64 Handle = Open("asked.txt", 4);
  EXPECT_NE(Handle, NONE);
  EXPECT_TRUE(QFile::exists(Dir.filePath("asked.txt")));
  CSemihostSettingsDialog::ParseConfigText("AllowRemove=0");
  _WriteWords(BLOCK, {NAME, 9});
  EXPECT_EQ(_Serve(0x0E, BLOCK), NONE);
  EXPECT_TRUE(QFile::exists(Dir.filePath("asked.txt")));
  EXPECT_EQ(Answerer.Seen.size(), 2);
  EXPECT_EQ(Answerer.Unexpected(), 0);
}

// Terminal output: handle 2 in the error colour, handle 1 in the default colour.
TEST_F(SemihostBoard, HandleTwoWritesInTheErrorColour) {
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  pTerminal->Clear();
  _WriteBytes(DATA, "plain\nerror\n");
  _WriteWords(BLOCK, {1, DATA, 6});
  EXPECT_EQ(_Serve(0x05, BLOCK), 0u);
  EXPECT_EQ(pTerminal->GetColorRuns()->NumItems, 0);
  _WriteWords(BLOCK, {2, DATA + 6, 6});
  EXPECT_EQ(_Serve(0x05, BLOCK), 0u);
  ASSERT_EQ(pTerminal->GetColorRuns()->NumItems, 1);
  const TERMINAL_COLOR_RUN* pRun =
      (const TERMINAL_COLOR_RUN*)CHUNKBUF_At(pTerminal->GetColorRuns(), 0);
  EXPECT_EQ(pRun->Start, 6u);
  EXPECT_EQ(pRun->Length, 6u);
  EXPECT_EQ(pRun->Rgb, (U32)(GetAppColor(COLOR_LOGGING_ERROR).rgb() & 0xFFFFFF));
  EXPECT_EQ(pTerminal->GetText(), "plain\nerror\n");
}

// The command line into 4 and 10 bytes; word 1 takes the length written.
TEST_F(SemihostBoard, CommandLineIntoShortAndLongBuffers) {
  _WriteBytes(DATA, QByteArray(16, '\xEE'));
  _WriteWords(BLOCK, {DATA, 4});
  EXPECT_EQ(_Serve(0x15, BLOCK), 0u);
  EXPECT_TRUE(_TargetHolds(DATA, "abcd\xEE"));
  EXPECT_TRUE(_TargetHolds(BLOCK + 4, QByteArray("\x04\0\0\0", 4)));
  _WriteWords(BLOCK, {DATA + 8, 10});
  EXPECT_EQ(_Serve(0x15, BLOCK), 0u);
  EXPECT_TRUE(_TargetHolds(DATA + 8, QByteArray("abcdef\0", 7)));
  EXPECT_TRUE(_TargetHolds(BLOCK + 4, QByteArray("\x06\0\0\0", 4)));
  CSemihostSettingsDialog::ParseConfigText(QString());
  const QString Before = _Console();
  EXPECT_EQ(_Serve(0x15, BLOCK), NONE);
  EXPECT_TRUE(_Console().mid(Before.size()).contains("command line was not specified."));
}

// Strings: 300 characters give 256; memory that cannot be read gives 0. Input longer than the
// buffer fills it without a zero byte and leaves 0.
TEST_F(SemihostBoard, TargetStringsAndInputLimits) {
  _WriteBytes(DATA, QByteArray(300, 's') + QByteArray(1, '\0'));
  char ac[256];
  EXPECT_EQ(_SH()->_ReadTargetString(DATA, ac), 256u);
  EXPECT_EQ(QByteArray(ac, 256), QByteArray(256, 's'));
  {
    // Four attempts: 128, 64, 32 and 16 bytes, each refused by the probe.
    CProbeRecorder Rec;
    EXPECT_EQ(_SH()->_ReadTargetString(UNMAPPED, ac), 0u);
    std::vector<std::string> Reads;
    for (const std::string& Call : Rec.Calls()) {
      if (Call.find("0x30000000") != std::string::npos) Reads.push_back(Call);
    }
    ASSERT_EQ(Reads.size(), 4u) << ::testing::PrintToString(Rec.Calls());
    for (size_t i = 0; i < Reads.size(); i++) {
      const std::string Count = "0x" + QString::number(128 >> i, 16).toStdString();
      EXPECT_NE(Reads[i].find(Count), std::string::npos) << Reads[i];
    }
  }
  _WriteBytes(RAM_END - 20, QByteArray("end of ram"));
  EXPECT_EQ(_SH()->_ReadTargetString(RAM_END - 20, ac), 10u);
  _WriteBytes(DATA, QByteArray(8, '\xEE'));
  EXPECT_EQ(_SH()->_WriteTargetString("hello world", DATA, 5), 0);
  EXPECT_TRUE(_TargetHolds(DATA, "hello\xEE"));
  EXPECT_EQ(_SH()->_WriteTargetString("hi", DATA, 5), 3);
  EXPECT_TRUE(_TargetHolds(DATA, QByteArray("hi\0lo", 5)));
  EXPECT_EQ(_SH()->_WriteTargetString(QString(), DATA, 5), -1);
  EXPECT_EQ(_SH()->_WriteTargetString("x", DATA, 0), -1);
}

// After the about-to-disconnect event requests are ignored until a reset.
TEST_F(SemihostBoard, RequestsAreIgnoredWhileAborted) {
  const U32 Before = _SH()->GetAnswerCount();
  _SH()->OnDeviceAboutToDisconnect();
  _SH()->OnDeviceSemihostingRequest(0x00, 0);
  EXPECT_EQ(_SH()->GetAnswerCount(), Before);
  _SH()->OnDeviceResetDone(0, 0);
  _SH()->OnDeviceSemihostingRequest(0x00, 0);
  EXPECT_EQ(_SH()->GetAnswerCount(), Before + 1);
  EXPECT_EQ(_SH()->GetLastResult(), 1u);
}

// Set-up hands the halt breakpoint to the device: BPAddress, or -1 with ModeBP 1; tear-down
// hands -1 and clears the active flag.
TEST_F(SemihostBoard, SetupHandsTheHaltBreakpointToTheDevice) {
  CDevice* pDevice = CDevice::GetInstance();
  const auto BPAddr = [pDevice] { return pDevice->GetConfig().SemihostBPAddr; };
  CSemihostSettingsDialog::ParseConfigText("BPAddress=0x20001000");
  EXPECT_EQ(_SH()->Setup(), 0);
  EXPECT_TRUE(CSemiHost::IsActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return BPAddr() == 0x20001000u; }, 10000));
  CSemihostSettingsDialog::ParseConfigText("BPAddress=0x20001000,ModeBP=1");
  EXPECT_EQ(_SH()->Setup(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return BPAddr() == ~0ull; }, 10000));
  CSemihostSettingsDialog::ParseConfigText("BPAddress=0x20001000");
  _SH()->Setup();
  EXPECT_TRUE(QTest::qWaitFor([&] { return BPAddr() == 0x20001000u; }, 10000));
  _SH()->Teardown();
  EXPECT_FALSE(CSemiHost::IsActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return BPAddr() == ~0ull; }, 10000));
}

// Project.SetSemihosting: 1 sets up, 0 tears down, another word gives message 35.
TEST_F(SemihostBoard, SetSemihostingCommand) {
  CDevice* pDevice = CDevice::GetInstance();
  CSemihostSettingsDialog::ParseConfigText("BPAddress=0x20001234");
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Project.SetSemihosting", {"1"}), "");
  EXPECT_TRUE(CSemiHost::IsActive());
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return pDevice->GetConfig().SemihostBPAddr == 0x20001234u; }, 10000));
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Project.SetSemihosting", {"0"}), "");
  EXPECT_FALSE(CSemiHost::IsActive());
  EXPECT_TRUE(QTest::qWaitFor([&] { return pDevice->GetConfig().SemihostBPAddr == ~0ull; }, 10000));
  const QString Error = TEST_RunCommandSlot(pMain, "Project.SetSemihosting", {"maybe"});
  EXPECT_TRUE(Error.contains("Invalid parameter")) << Error.toStdString();
  EXPECT_FALSE(CSemiHost::IsActive());
}

// Terminal input: a waiting read takes the typed line; Escape cancels with -1 for a character;
// a new request ends a wait unanswered.
TEST_F(SemihostBoard, TerminalInputAnswersAWaitingRead) {
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  CSemihostSettingsDialog::ParseConfigText("InputViaTerminal=1");
  _WriteWords(BLOCK, {0, DATA, 8});
  _WriteBytes(DATA, QByteArray(8, '\xEE'));
  EXPECT_EQ(_Serve(0x06, BLOCK), NONE - 1);
  EXPECT_TRUE(pTerminal->IsWaitingForInput());
  QLineEdit* pEdit = pTerminal->GetForm().pLineEdit;
  EXPECT_EQ(pEdit->palette().color(pEdit->backgroundRole()).rgba(), 0xff98fb98u);
  const U32 Before = _SH()->GetAnswerCount();
  QTest::keyClicks(pEdit, "abc");
  QTest::keyClick(pEdit, Qt::Key_Return);
  EXPECT_EQ(_SH()->GetAnswerCount(), Before + 1);
  EXPECT_EQ(_SH()->GetLastResult(), 5u);
  EXPECT_TRUE(_TargetHolds(DATA, QByteArray("abc\0\xEE", 5)));
  EXPECT_FALSE(pTerminal->IsWaitingForInput());
  EXPECT_NE(pEdit->palette().color(pEdit->backgroundRole()).rgba(), 0xff98fb98u);
  EXPECT_EQ(pTerminal->GetInputHistory(), QStringList({"abc"}));
  // Escape cancels a character read with -1.
  EXPECT_EQ(_Serve(0x07, 0), NONE - 1);
  const QString Console = _Console();
  QTest::keyClick(pEdit, Qt::Key_Escape);
  EXPECT_FALSE(pTerminal->IsWaitingForInput());
  EXPECT_EQ(_SH()->GetLastResult(), NONE);
  EXPECT_TRUE(_Console().mid(Console.size()).contains("Semihosting input request canceled"));
  // A request while waiting ends the wait without an answer to the old one.
  EXPECT_EQ(_Serve(0x07, 0), NONE - 1);
  EXPECT_EQ(_Serve(0x00, 0), 1u);
  EXPECT_FALSE(pTerminal->IsWaitingForInput());
  EXPECT_EQ(_SH()->GetPendingOp(), -1);
}

// The popup dialog answers SYS_READC with the typed character and SYS_READ with the text.
TEST_F(SemihostBoard, PopupDialogAnswersReads) {
  CPromptAnswerer Answerer;
  Answerer.Push(PROMPT_Type("q", Qt::Key_Return, "lineEdit"));
  EXPECT_EQ(_Serve(0x07, 0), (U64)'q');
  ASSERT_EQ(Answerer.Seen.size(), 1);
  EXPECT_EQ(Answerer.Last().Title.trimmed(), "Target application is waiting for input");
  Answerer.Push(PROMPT_Click(QDialogButtonBox::Cancel));
  EXPECT_EQ(_Serve(0x07, 0), NONE);
  EXPECT_EQ(Answerer.Unexpected(), 0);
}

// A trap the core plug-in cannot read as a request: the user's "Continue" resumes the target,
// "Disable Semihosting" keeps it halted and switches the three modes off.
TEST_F(SemihostBoard, UnknownTrapAsksTheUser) {
  CDevice* pDevice = CDevice::GetInstance();
  constexpr U32 TRAP = 0x20001100;
  {
    std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
    ASSERT_EQ(YELKINARM_WriteU16(TRAP, TEST_ThumbMovs(0, 0x99)), 0);
    ASSERT_EQ(YELKINARM_WriteU16(TRAP + 2, TEST_ThumbBkpt(0xAB)), 0);
    ASSERT_EQ(YELKINARM_WriteU16(TRAP + 4, TEST_ThumbBranchToSelf()), 0);
  }
  ASSERT_EQ(_SH()->Setup(), 0);
  // The dialog holds the fixture's settings; a command replaces them before the trap. The
  // disabling changes the three modes only: neither the dialog's older permissions nor its
  // lists' reading of the input mode come back.
  ASSERT_EQ(_SH()->GetSettingsDialog()->GetForm().pComboBoxAllowFileWrite->currentIndex(), 1);
  const QString Config = "AllowOpenRead=1,InputViaTerminal=1,TargetCmdLine=xyz";
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Project.ConfigSemihosting", {Config}), "");
  ASSERT_EQ(CSemihostSettingsDialog::GetConfigText(), Config);
  ASSERT_TRUE(_SessionQuiet());
  QStringList Written; // the project line the disabling writes
  CSemihostSettingsDialog::SetProjectWriter([&](const QStringList& Lines, bool) {
    Written << Lines;
    return 0;
  });
  for (const int Button : {(int)QDialogButtonBox::No, (int)QDialogButtonBox::Yes}) {
    CPromptAnswerer Answerer;
    Answerer.Push(PROMPT_Click(Button));
    ASSERT_EQ(TEST_RunCommandSlot(pMain, "Debug.SetNextPC", {QString::number(TRAP, 16)}), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->GetCurrentPC() == TRAP; }, 20000));
    ASSERT_EQ(TEST_RunCommandSlot(pMain, "Debug.Continue", {}), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Answerer.Seen.isEmpty(); }, 20000));
    EXPECT_EQ(Answerer.Last().Title.trimmed(), "Application halt on semihosting trap");
    EXPECT_NE(Answerer.Last().Text.indexOf("R0 = 0x00000099"), -1)
        << Answerer.Last().Text.toStdString();
    if (Button == QDialogButtonBox::No) {
      // Continue: the target runs on past the trap to the branch to itself.
      ASSERT_TRUE(QTest::qWaitFor([&] { return !pDevice->IsHalted(); }, 20000));
      ASSERT_EQ(TEST_RunCommandSlot(pMain, "Debug.Halt", {}), "");
      ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->IsHalted(); }, 20000));
      EXPECT_EQ(pDevice->GetCurrentPC(), TRAP + 4);
    } else {
      QTest::qWait(0);
      EXPECT_TRUE(pDevice->IsHalted());
      EXPECT_EQ(pDevice->GetCurrentPC(), TRAP + 2);
      EXPECT_EQ(CSemihostSettingsDialog::GetSettingValue("ModeBKPT"), 2u);
      EXPECT_EQ(CSemihostSettingsDialog::GetSettingValue("ModeBP"), 1u);
      EXPECT_EQ(CSemihostSettingsDialog::GetSettingValue("ModeSVC"), 2u);
      EXPECT_EQ(CSemihostSettingsDialog::GetConfigText(),
                Config + ",ModeSVC=2,ModeBKPT=2,ModeBP=1");
      ASSERT_EQ(Written.size(), 1);
      for (const char* sPair : {"ModeBKPT=2", "ModeBP=1", "ModeSVC=2"})
        EXPECT_TRUE(Written[0].contains(sPair)) << Written[0].toStdString();
      EXPECT_TRUE(Written[0].startsWith("Project.ConfigSemihosting")) << Written[0].toStdString();
    }
    EXPECT_EQ(Answerer.Unexpected(), 0);
  }
  CSemihostSettingsDialog::SetProjectWriter(nullptr);
}

// The reset preference set by command puts the four permissions back to "Ask" and saves: the
// other settings stay as the last command left them, though the dialog was loaded before it.
TEST(SemihostSettings, ResetPermissionsKeepsSettingsSetByCommand) {
  CMainWindow* pMain = _Main();
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Project.ConfigSemihosting",
                                {"AllowOpenRead=1,AllowRemove=0,ModeBP=1"}),
            "");
  CSemihostSettingsDialog* pDialog = _SH()->GetSettingsDialog();
  pDialog->LoadSettings();
  ASSERT_EQ(pDialog->GetForm().pComboBoxModeBP->currentIndex(), 1);
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Project.ConfigSemihosting",
                                {"AllowOpenWrite=1,InputViaTerminal=1,ModeBKPT=2,BKPTNumber=0x12,"
                                 "TargetCmdLine=abc"}),
            "");
  QStringList Written;
  CSemihostSettingsDialog::SetProjectWriter([&](const QStringList& Lines, bool) {
    Written << Lines;
    return 0;
  });
  // "no" asks for no reset.
  const int RemoveBefore = pDialog->GetForm().pComboBoxAllowFileRemove->currentIndex();
  ASSERT_NE(RemoveBefore, 0);
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Edit.Preference", {"PREF_RESET_DIALOG_DNSA", "no"}), "");
  EXPECT_TRUE(Written.isEmpty());
  EXPECT_EQ(pDialog->GetForm().pComboBoxAllowFileRemove->currentIndex(), RemoveBefore);
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Edit.Preference", {"PREF_RESET_DIALOG_DNSA", "yes"}), "");
  CSemihostSettingsDialog::SetProjectWriter(nullptr);
  const QString Kept = "InputViaTerminal=1,ModeBKPT=2,BKPTNumber=0x12,TargetCmdLine=abc";
  EXPECT_EQ(CSemihostSettingsDialog::GetConfigText(), Kept);
  ASSERT_EQ(Written.size(), 1);
  EXPECT_TRUE(Written[0].startsWith("Project.ConfigSemihosting")) << Written[0].toStdString();
  EXPECT_TRUE(Written[0].contains('"' + Kept + '"')) << Written[0].toStdString();
  // The dialog's lists show the reset permissions.
  EXPECT_EQ(pDialog->GetForm().pComboBoxAllowFileRead->currentIndex(), 0);
  EXPECT_EQ(pDialog->GetForm().pComboBoxAllowFileRemove->currentIndex(), 0);
  SYSVAR_SetInt(PREF_RESET_DIALOG_DNSA, 0);
  CSemihostSettingsDialog::ParseConfigText(QString());
}

// A reset while the terminal waits for semihosting input ends the wait without an answer.
TEST_F(SemihostBoard, ResetEndsATerminalWaitUnanswered) {
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  CSemihostSettingsDialog::ParseConfigText("InputViaTerminal=1");
  _WriteWords(BLOCK, {0, DATA, 8});
  EXPECT_EQ(_Serve(0x06, BLOCK), NONE - 1);
  ASSERT_TRUE(pTerminal->IsWaitingForInput());
  const U32 Before = _SH()->GetAnswerCount();
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Debug.Reset", {}), "");
  EXPECT_FALSE(pTerminal->IsWaitingForInput());
  QLineEdit* pEdit = pTerminal->GetForm().pLineEdit;
  EXPECT_NE(pEdit->palette().color(pEdit->backgroundRole()).rgba(), 0xff98fb98u);
  EXPECT_EQ(_SH()->GetAnswerCount(), Before);
  // Without a wait the reset is unchanged.
  ASSERT_TRUE(QTest::qWaitFor([] { return CDevice::GetInstance()->IsHalted(); }, 20000));
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Debug.Reset", {}), "");
  EXPECT_EQ(_SH()->GetAnswerCount(), Before);
}

namespace {

// The bytes of every QBX write the device failed (no QBX channel is started on the board).
class CQbxWrites : public CDeviceEventListener {
public:
  void OnDeviceWriteQBXFailed(U32, U32 NumBytes, U64, U8* paData) override {
    Writes << QByteArray((const char*)paData, (qsizetype)NumBytes);
  }
  QList<QByteArray> Writes;
};

} // namespace

// Lines typed into the field go to QBX buffer 0 with the end of line and the zero byte the
// preferences ask; a failed write logs the bytes not written, echoed as far as written.
TEST_F(SemihostBoard, TypedLinesGoToTheQbxChannel) {
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  QLineEdit* pEdit = pTerminal->GetForm().pLineEdit;
  CQbxWrites Recorder;
  const struct {
    int Eol;
    int Zero;
    const char* sTyped;
    QByteArray Bytes;
  } aCase[] = {
      {3, 0, "plain", QByteArray("plain")},
      {0, 1, "crlf", QByteArray("crlf\r\n\0", 7)},
      {1, 0, "", QByteArray("\n")},
      {2, 1, "", QByteArray("\r\0", 2)},
  };
  for (const auto& c : aCase) {
    SYSVAR_SetInt(PREF_TERMINAL_EOL_FORMAT, c.Eol);
    SYSVAR_SetInt(PREF_TERMINAL_ZERO_TERM_INPUT, c.Zero);
    const int n = Recorder.Writes.size();
    QTest::keyClicks(pEdit, c.sTyped);
    QTest::keyClick(pEdit, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Recorder.Writes.size() == n + 1; }, 10000))
        << c.sTyped;
    EXPECT_EQ(Recorder.Writes.last(), c.Bytes) << c.sTyped;
    EXPECT_TRUE(pEdit->text().isEmpty());
  }
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return _Console().contains("7 trailing bytes of \"crlf\" could not be written"); }));
  // 5 of 12 bytes written, echo on: the 5 bytes and a line feed, 7 trailing bytes logged.
  SYSVAR_SetInt(PREF_TERMINAL_ECHO_INPUT, 1);
  pTerminal->Clear();
  QByteArray Line("hello  world\0", 13);
  const QString Before = _Console();
  pTerminal->OnDeviceWriteQBXFailed(0, 12, 5, (U8*)Line.data());
  EXPECT_EQ(pTerminal->GetText(), "hello\n");
  EXPECT_TRUE(
      _Console()
          .mid(Before.size())
          .contains(
              "7 trailing bytes of \"hello world\" could not be written to target's QBX buffer"));
  // Echo of a done write stops at the zero byte.
  pTerminal->OnDeviceWriteQBXDone(0, 13, (U8*)Line.data());
  EXPECT_EQ(pTerminal->GetText(), "hello\nhello  world");
  SYSVAR_SetInt(PREF_TERMINAL_ECHO_INPUT, 0);
  SYSVAR_SetInt(PREF_TERMINAL_ZERO_TERM_INPUT, 0);
  SYSVAR_SetInt(PREF_TERMINAL_EOL_FORMAT, 1);
  // The history: newest first, a line entered again moves to the front, Up browses it.
  for (const char* s : {"one", "two", "one"}) {
    QTest::keyClicks(pEdit, s);
    QTest::keyClick(pEdit, Qt::Key_Return);
  }
  EXPECT_EQ(pTerminal->GetInputHistory(), QStringList({"one", "two", "crlf", "plain"}));
  QTest::keyClick(pEdit, Qt::Key_Up);
  EXPECT_EQ(pEdit->text(), "plain");
  QTest::keyClick(pEdit, Qt::Key_Down);
  EXPECT_EQ(pEdit->text(), "one");
}

namespace {

enum INPUT_WAY { INPUT_TERMINAL, INPUT_POPUP, INPUT_ESCAPE };

U32 _Global(const TEST_ELF& Elf, const char* sName) {
  std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
  return TEST_Read32(TEST_Sym(Elf, sName));
}

// sh_demo from main to its exit, served by the service: the host file it writes and reads
// back, its character from the way given, its clock, and the exit line.
void _RunShDemo(INPUT_WAY Way) {
  CMainWindow* pMain = _Main();
  const TEST_ELF Elf = TEST_ReadElf(TEST_FirmwarePath("sh_demo_m3_O0.elf"));
  ASSERT_TRUE(TEST_StartAndRunTo(pMain, "sh_demo_m3_O0.elf", TEST_Sym(Elf, "main"),
                                 TEST_SOURCE_DIR "/platform/cores/arm/cpu_armv7m.xml"));
  QTemporaryDir Dir;
  QDir::setCurrent(Dir.path());
  CSemihostSettingsDialog::ParseConfigText(
      QString("AllowOpenRead=1,AllowOpenWrite=1,ExitMode=1,InputViaTerminal=%1")
          .arg(Way == INPUT_POPUP ? 0 : 1));
  ASSERT_EQ(CSemiHost::GetInstance()->Setup(), 0);
  CPromptAnswerer Answerer;
  if (Way == INPUT_POPUP) Answerer.Push(PROMPT_Type("y", Qt::Key_Return, "lineEdit"));
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  CDevice* pDevice = CDevice::GetInstance();
  const qint64 ClockBefore = QDateTime::currentMSecsSinceEpoch() / 10;
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Debug.Continue", {}), "");
  if (Way != INPUT_POPUP) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return pTerminal->IsWaitingForInput(); }, 30000));
    QLineEdit* pEdit = pTerminal->GetForm().pLineEdit;
    if (Way == INPUT_TERMINAL) {
      QTest::keyClicks(pEdit, "x");
      QTest::keyClick(pEdit, Qt::Key_Return);
    } else {
      QTest::keyClick(pEdit, Qt::Key_Escape);
    }
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return CConsoleWindow::GetInstance()->GetText().contains("exited with exit code"); },
      30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->IsHalted(); }, 30000));
  const qint64 ClockAfter = QDateTime::currentMSecsSinceEpoch() / 10;
  EXPECT_TRUE(CConsoleWindow::GetInstance()->GetText().contains(
      "Target application exited with exit code (0x20026)."));
  EXPECT_TRUE(pTerminal->GetText().contains("sh_demo: hello from the target\n"));
  EXPECT_EQ(_FileBytes(Dir.filePath("sh_demo.txt")), QByteArray("semihosting file line\n"));
  EXPECT_EQ(_Global(Elf, "sh_ok"), 1u);
  EXPECT_EQ(_Global(Elf, "sh_write_left"), 0u);
  EXPECT_EQ(_Global(Elf, "sh_read_left"), 0u);
  if (Way == INPUT_ESCAPE) {
    EXPECT_TRUE(
        CConsoleWindow::GetInstance()->GetText().contains("Semihosting input request canceled"));
  }
  const U32 Char = _Global(Elf, "sh_char");
  EXPECT_EQ(Char, Way == INPUT_TERMINAL ? (U32)'x' : Way == INPUT_POPUP ? (U32)'y' : ~0u);
  const U32 Clock = _Global(Elf, "sh_clock_cs");
  EXPECT_LE((U32)ClockBefore, Clock); // the 32 bits of centiseconds since 1970
  EXPECT_LE(Clock, (U32)ClockAfter);
  EXPECT_EQ(CSemiHost::GetInstance()->GetOpenFileCount(), 0u);
  EXPECT_EQ(Answerer.Unexpected(), 0);
  CSemihostSettingsDialog::ParseConfigText(QString());
}

} // namespace

TEST(SemihostShDemo, CharacterTypedIntoTheTerminal) {
  _RunShDemo(INPUT_TERMINAL);
}

TEST(SemihostShDemo, CharacterFromThePopupDialog) {
  _RunShDemo(INPUT_POPUP);
}

TEST(SemihostShDemo, EscapeCancelsTheCharacterRead) {
  _RunShDemo(INPUT_ESCAPE);
}

namespace {

// Reads of the QBX channel that came back.
class CQbxReads : public CDeviceEventListener {
public:
  void OnDeviceReadQBXDone(U32, U32, I32, U8*) override { nDone++; }
  void OnDeviceReadQBXFailed(U32, U32) override { nDone++; }
  int nDone = 0;
};

QString _Lines(CTerminalWindow* pTerminal) {
  return pTerminal->GetText();
}

} // namespace

// qbx_echo on the board: the control block found switches capture on, tick lines arrive while
// the target runs, a typed line comes back upper-cased (echoed when echo is on), and with the
// channel stopped a line fails with its trailing bytes logged.
TEST(TerminalCapture, QbxEchoThroughTheMainWindow) {
  CMainWindow* pMain = _Main();
  const std::string Path = TEST_FirmwarePath("qbx_echo_m3_O1.elf");
  const TEST_ELF Elf = TEST_ReadElf(Path);
  ASSERT_TRUE(TEST_StartAndRunTo(pMain, "qbx_echo_m3_O1.elf", TEST_Sym(Elf, "main"),
                                 TEST_SOURCE_DIR "/platform/cores/arm/cpu_armv7m.xml"));
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Window.Show", {"Terminal"}), "");
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  ASSERT_TRUE(pTerminal->IsOpen());
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_EQ(pDevice->GetBMACapability(), 1);
  // The program opened again on a connected board: its _KORVAN_QBX switches capture on.
  pTerminal->OnProgramFileOpened(QString::fromStdString(Path));
  EXPECT_EQ(SYSVAR_GetInt(VAR_QBX_ENABLED), 1);
  EXPECT_TRUE(pTerminal->GetForm().pActionEnableQBX->isChecked());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return pDevice->GetStreamState().IsQBXStarted.load(); }, 20000));
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Debug.Continue", {}), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Lines(pTerminal).contains("tick 2\n"); }, 30000))
      << _Lines(pTerminal).toStdString();
  EXPECT_TRUE(_Lines(pTerminal).startsWith("tick 0\ntick 1\n"));
  QLineEdit* pEdit = pTerminal->GetForm().pLineEdit;
  SYSVAR_SetInt(PREF_TERMINAL_EOL_FORMAT, 1);
  SYSVAR_SetInt(PREF_TERMINAL_ECHO_INPUT, 1);
  QTest::keyClicks(pEdit, "echo me");
  QTest::keyClick(pEdit, Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return _Lines(pTerminal).contains("ECHO ME\n"); }, 30000))
      << _Lines(pTerminal).toStdString();
  EXPECT_TRUE(_Lines(pTerminal).contains("echo me\n")); // the echo of the sent bytes
  SYSVAR_SetInt(PREF_TERMINAL_ECHO_INPUT, 0);
  // The channel stopped: the line is not taken.
  pTerminal->SetCaptureQBX(false);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !pDevice->GetStreamState().IsQBXStarted.load(); }, 20000));
  QTest::keyClicks(pEdit, "lost");
  QTest::keyClick(pEdit, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return _Console().contains("5 trailing bytes of \"lost\" could not be written"); },
      20000))
      << _Console().toStdString();
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Debug.Halt", {}), "");
}

// The capture timer: after a halt it polls until the fifth tick in a row without data; with
// the window closed no read is asked; data at the reset point is dropped with clear on reset.
TEST_F(SemihostBoard, CaptureTimerAndReadRules) {
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  CDevice* pDevice = CDevice::GetInstance();
  ASSERT_TRUE(pDevice->IsHalted());
  pTerminal->OnDeviceHaltDone(RAM_CODE, 0); // polling starts, one tick owed
  QTimer* pTimer = pTerminal->_CaptureTimer();
  EXPECT_TRUE(pTimer->isActive());
  for (int Tick = 1; Tick <= 6; Tick++) {
    pTerminal->OnUpdateTimerTimeout();
    EXPECT_EQ(pTimer->isActive(), Tick < 6) << "tick " << Tick;
  }
  // Reads only while the window is open.
  SYSVAR_SetInt(VAR_QBX_ENABLED, 1);
  pTerminal->UpdateActions();
  CQbxReads Reads;
  pTerminal->OnDeviceHaltDone(RAM_CODE, 0);
  ASSERT_FALSE(pTerminal->IsOpen());
  pTerminal->OnUpdateTimerTimeout();
  EXPECT_FALSE(pDevice->IsJobScheduled(JT_READ_QBX, 1));
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Window.Show", {"Terminal"}), "");
  ASSERT_TRUE(pTerminal->IsOpen());
  pTerminal->OnUpdateTimerTimeout();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Reads.nDone > 0; }, 20000));
  pTimer->stop();
  SYSVAR_SetInt(VAR_QBX_ENABLED, 0);
  pTerminal->UpdateActions();
  // Data at the reset point with clear on reset: dropped; elsewhere shown, bell escaped.
  pTerminal->Clear();
  U8 ac[] = "rang\a\nhidden";
  ac[6] = 0;
  SYSVAR_SetInt(PREF_TERMINAL_CLEAR_ON_RESET, 1);
  pTerminal->UpdateActions();
  pTerminal->OnRunToSymbolDone(pDevice->GetCurrentPC());
  pTerminal->OnDeviceReadQBXDone(0, 12, 12, ac);
  pTerminal->OnDeviceReadSWOTraceDone(0, 4, 4, ac);
  EXPECT_EQ(pTerminal->GetText(), "");
  SYSVAR_SetInt(PREF_TERMINAL_CLEAR_ON_RESET, 0);
  pTerminal->UpdateActions();
  pTerminal->OnDeviceReadQBXDone(0, 12, 12, ac);
  EXPECT_EQ(pTerminal->GetText(), "rang\\007\n");
}

// A failed QBX start (the probe's QBX control refused through a probe table double) leaves
// VAR_QBX_ENABLED 0 and the action unchecked.
TEST_F(SemihostBoard, FailedQbxStartSwitchesCaptureOff) {
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  PROBE_API Table = *PROBE_GetLibraryAPI();
  Table.YELKIN_QBXTERMINAL_Control = [](U32, void*) { return -1; };
  PROBE_SetAPI(&Table);
  const QString Before = _Console();
  pTerminal->SetCaptureQBX(true);
  EXPECT_TRUE(QTest::qWaitFor([] { return SYSVAR_GetInt(VAR_QBX_ENABLED) == 0; }, 20000));
  PROBE_SetAPI(nullptr);
  EXPECT_FALSE(pTerminal->GetForm().pActionEnableQBX->isChecked());
  const QString Added = _Console().mid(Before.size());
  EXPECT_TRUE(Added.contains("Failed to activate QBX")) << Added.toStdString();
  EXPECT_TRUE(Added.contains("QBX inactive"));
}

// Project.SetQBX switches capture; another word changes nothing.
TEST_F(SemihostBoard, SetQbxCommand) {
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Project.SetQBX", {"1"}), "");
  EXPECT_EQ(SYSVAR_GetInt(VAR_QBX_ENABLED), 1);
  EXPECT_TRUE(QTest::qWaitFor(
      [] { return CDevice::GetInstance()->GetStreamState().IsQBXStarted.load() != 0; }, 20000));
  const QString Error = TEST_RunCommandSlot(pMain, "Project.SetQBX", {"maybe"});
  EXPECT_TRUE(Error.contains("Invalid parameter")) << Error.toStdString();
  EXPECT_EQ(SYSVAR_GetInt(VAR_QBX_ENABLED), 1);
  EXPECT_EQ(TEST_RunCommandSlot(pMain, "Project.SetQBX", {"0"}), "");
  EXPECT_EQ(SYSVAR_GetInt(VAR_QBX_ENABLED), 0);
}

// itm on the board with SWO switched on: port 0's text arrives as readelf prints it in
// its section, and nothing of what the program wrote with the port or the ITM off.
TEST(TerminalCapture, SwoShowsThePortZeroText) {
  CMainWindow* pMain = _Main();
  const std::string Path = TEST_FirmwarePath("itm_m3_O1.elf");
  const TEST_ELF Elf = TEST_ReadElf(Path);
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Project.SetTargetIF", {"SWD"}), "");
  ASSERT_TRUE(TEST_StartAndRunTo(pMain, "itm_m3_O1.elf", TEST_Sym(Elf, "main"),
                                 TEST_SOURCE_DIR "/platform/cores/arm/cpu_armv7m.xml"));
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Window.Show", {"Terminal"}), "");
  CTerminalWindow* pTerminal = CTerminalWindow::GetInstance();
  CDevice* pDevice = CDevice::GetInstance();
  pTerminal->SetCaptureSWO(true);
  EXPECT_TRUE(pTerminal->GetForm().pActionEnableSWO->isChecked());
  ASSERT_TRUE(QTest::qWaitFor([&] { return pDevice->GetTraceState().IsSWOStarted.load(); }, 20000))
      << _Console().toStdString();
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Debug.Continue", {}), "");
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return pTerminal->GetText().contains("port 0 again\n"); }, 30000))
      << pTerminal->GetText().toStdString();
  const std::string Rodata = TEST_RunTool("arm-none-eabi-readelf -p .text " + Path);
  ASSERT_NE(Rodata.find("ITM port 0: hello, SWO\\n"), std::string::npos) << Rodata;
  EXPECT_TRUE(pTerminal->GetText().startsWith("ITM port 0: hello, SWO\n"))
      << pTerminal->GetText().toStdString();
  EXPECT_FALSE(pTerminal->GetText().contains("must not"));
  pTerminal->SetCaptureSWO(false);
  EXPECT_EQ(SYSVAR_GetInt(VAR_TRACE_SOURCE), 0);
}

// newlib's own semihosting library (rdimon) served end to end: printf lines, a host file written
// and read back, remove and rename, time(), system(), getchar() from the popup dialog, then
// SYS_CLOCK, SYS_TMPNAM and SYS_WRITEF, and exit(3) ending the session with Debug.Stop.
TEST(SemihostNewlib, RdimonProgramRunsToItsExit) {
  CMainWindow* pMain = _Main();
  const char* sElf = "newlib/sh_newlib_m3_O0.elf";
  const std::string Path = TEST_FirmwarePath(sElf);
  const TEST_ELF Elf = TEST_ReadElf(Path);
  ASSERT_TRUE(TEST_StartAndRunTo(pMain, sElf, TEST_Sym(Elf, "main"),
                                 TEST_SOURCE_DIR "/platform/cores/arm/cpu_armv7m.xml"));
  QTemporaryDir Dir;
  QDir::setCurrent(Dir.path());
  CSemihostSettingsDialog::ParseConfigText(
      "AllowOpenRead=1,AllowOpenWrite=1,AllowRemove=1,AllowRename=1");
  ASSERT_EQ(CSemiHost::GetInstance()->Setup(), 0);
  CPromptAnswerer Answerer;
  PROMPT_ANSWER Char = PROMPT_Type("z", Qt::Key_Return, "textEdit");
  Char.Button = QDialogButtonBox::Ok;
  Answerer.Push(Char);
  CDevice* pDevice = CDevice::GetInstance();
  CBreakpointWindow* pBPs = CBreakpointWindow::GetInstance();
  const U32 Exit = TEST_Sym(Elf, "exit");
  pBPs->SetBPOnAddrAsync(Exit, BP_STATE_ON, BP_TYPE_ANY);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pBPs->GetBPByAddr(Exit).State == BP_STATE_ON; }, 20000));
  const qint64 MsBefore = QDateTime::currentMSecsSinceEpoch();
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Debug.Continue", {}), "");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return pDevice->IsHalted() && (pDevice->GetCurrentPC() & ~1ull) == (Exit & ~1ull); },
      60000))
      << _Console().toStdString();
  const qint64 MsAfter = QDateTime::currentMSecsSinceEpoch();
  pBPs->ClearAllBPs();
  // The file's bytes equal the text the program holds, as objcopy reads it from the image.
  const U32 Text = TEST_Sym(Elf, "nl_text");
  const std::string Image =
      TEST_RunTool("arm-none-eabi-objcopy -O binary -j .text " + Path + " /dev/stdout");
  const QByteArray Expected = QByteArray::fromStdString(Image.substr(Text, 23));
  EXPECT_EQ(Expected, QByteArray("newlib wrote this line\n"));
  EXPECT_EQ(_FileBytes(Dir.filePath("sh_newlib_renamed.txt")), Expected);
  EXPECT_FALSE(QFile::exists(Dir.filePath("sh_newlib.txt")));
  EXPECT_FALSE(QFile::exists(Dir.filePath("sh_newlib_gone.txt")));
  EXPECT_EQ(_Global(Elf, "nl_written"), 23u);
  EXPECT_EQ(_Global(Elf, "nl_read"), 23u);
  EXPECT_EQ(_Global(Elf, "nl_tell"), 23u);
  EXPECT_EQ(_Global(Elf, "nl_same"), 1u);
  EXPECT_EQ(_Global(Elf, "nl_remove"), 0u);
  EXPECT_EQ(_Global(Elf, "nl_rename"), ~0u); // newlib links and unlinks: no host call
  EXPECT_EQ(_Global(Elf, "nl_rename_sh"), 0u);
  EXPECT_EQ(_Global(Elf, "nl_system"), ~0u);    // newlib answers ENOSYS itself
  EXPECT_EQ(_Global(Elf, "nl_system_sh"), ~0u); // refused by the service
  EXPECT_EQ(_Global(Elf, "nl_char"), (U32)'z');
  EXPECT_EQ(_Global(Elf, "nl_tmpnam"), ~0u);
  EXPECT_EQ(_Global(Elf, "nl_writef"), 14u); // "writef 7 args\n"
  const U32 Seconds = _Global(Elf, "nl_time");
  EXPECT_LE((U32)(MsBefore / 1000), Seconds);
  EXPECT_LE(Seconds, (U32)(MsAfter / 1000));
  const U32 Clock = _Global(Elf, "nl_clock");
  EXPECT_LE((U32)(MsBefore / 10), Clock);
  EXPECT_LE(Clock, (U32)(MsAfter / 10));
  // The log gives the clock as the program's register got it.
  const QString ClockLine =
      QStringLiteral("Semihosting operation SysClock completed with result code %1")
          .arg((I32)Clock);
  const QRegularExpression ClockLogged(QRegularExpression::escape(ClockLine) + "(?!\\d)");
  EXPECT_TRUE(ClockLogged.match(_Console()).hasMatch()) << ClockLine.toStdString() << "\n"
                                                        << _Console().toStdString();
  const QString Terminal = CTerminalWindow::GetInstance()->GetText();
  EXPECT_TRUE(Terminal.contains("sh_newlib: hello 42\n")) << Terminal.toStdString();
  EXPECT_TRUE(Terminal.contains("writef 7 args\n")) << Terminal.toStdString();
  // exit(3): newlib's reason code, then Debug.Stop ends the session.
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Debug.Continue", {}), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !pDevice->IsConnected(); }, 30000))
      << _Console().toStdString();
  const QString Console = _Console();
  EXPECT_TRUE(Console.contains("Target application exited with exit code (0x20026)."));
  EXPECT_TRUE(Console.contains("Command SYS_SYSTEM failed"));
  EXPECT_TRUE(Console.contains("Command SYS_TMPNAM failed"));
  EXPECT_TRUE(Console.contains("no such pseudo-file")) << Console.toStdString();
  EXPECT_TRUE(CTerminalWindow::GetInstance()->GetText().contains("sh_newlib: done\n"));
  EXPECT_EQ(Answerer.Unexpected(), 0);
  EXPECT_EQ(Answerer.Seen.size(), 1);
  CSemihostSettingsDialog::ParseConfigText(QString());
}

// Project.SetQBX from a function of the project script: capture switched on and the value
// written into the project file, where a second read finds it.
TEST(SemihostProject, SetQbxFromTheProjectScriptIsKeptInTheFile) {
  CMainWindow* pMain = _Main();
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("qbx.ydebug");
  {
    QFile File(Path);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write("void OnProjectLoad (void) {\n}\n"
               "int EnableQbx (int u) {\n  Project.SetQBX (1);\n  return 0;\n}\n");
  }
  // The load diagnostics of a project without device and program, ignored (Cancel would start
  // a new project).
  CPromptAnswerer Answerer;
  Answerer.Push(PROMPT_Click(QDialogButtonBox::Ignore));
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "File.Open", {Path}), "");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return Answerer.Pending() == 0 && CProject::GetInstance()->GetOpenQueue().empty() &&
               CProject::GetInstance()->GetFilePath() == Path &&
               PROJSCRIPT_GetCurrentFuncId() == -1;
      },
      60000))
      << "answers left " << Answerer.Pending() << ", queue "
      << CProject::GetInstance()->GetOpenQueue().size() << ", project "
      << CProject::GetInstance()->GetFilePath().toStdString() << ", function "
      << PROJSCRIPT_GetCurrentFuncId();
  SYSVAR_SetInt(VAR_QBX_ENABLED, 0);
  ASSERT_EQ(PROJSCRIPT_CallFunc("EnableQbx", -1, {0}), 0)
      << PROJSCRIPT_GetErrorText().toStdString();
  EXPECT_EQ(SYSVAR_GetInt(VAR_QBX_ENABLED), 1);
  EXPECT_TRUE(CTerminalWindow::GetInstance()->GetForm().pActionEnableQBX->isChecked());
  const QString Text = QString::fromUtf8(_FileBytes(Path));
  EXPECT_TRUE(Text.contains("VAR_QBX_ENABLED")) << Text.toStdString();
  EXPECT_TRUE(Text.contains("EnableQbx")) << Text.toStdString();
  EXPECT_EQ(Answerer.Unexpected(), 0);
}
