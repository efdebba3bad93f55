// The disassembly export through the main window, offscreen, with the ARM core plug-in and a
// program opened by File.Open: File > Export > Disassembly... opens the dialog, a command typed
// into the console and a project script's call write the same bytes as the dialog; the command's
// refusals and stored-back arguments; and the CSV's Source column of a whole program against
// arm-none-eabi-objdump -dl, row by row.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <mutex>
#include <sstream>

#include "app/CMainWindow.h"
#include "core/yfile.h"
#include "core/yfile_priv.h"
#include "device/CDevice_priv.h"
#include "device/corehost.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "script/action.h"
#include "script/projscript.h"
#include "symbols/symdb.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/app/session_test_util.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_tool.h"

namespace {
struct CThisFile; // gives this file its own access classes
} // namespace

template <> class CMainWindowTest<CThisFile> {
public:
  static CMainWindow* Main() { return TEST_MainWindow("app_mainwindow_dasmexport_test"); }
  static CMainWindow* Shown() {
    CMainWindow* p = Main();
    EXPECT_TRUE(TEST_ShowMainWindow(p));
    return p;
  }
};

namespace {

using T = CMainWindowTest<CThisFile>;

const QString _SimDir = QStringLiteral(FIRMWARE_SIM_DIR);
const QString _Elf = _SimDir + "/basic_m3_O2.elf";

QByteArray _ReadFile(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Splits a CSV line: quoted fields with doubled quotes inside.
QStringList _Fields(const QString& Line) {
  QStringList a;
  QString Field;
  bool Quoted = false;
  for (qsizetype i = 0; i < Line.size(); i++) {
    const QChar c = Line[i];
    if (Quoted && c == '"' && i + 1 < Line.size() && Line[i + 1] == '"') {
      Field += '"';
      i++;
    } else if (c == '"') {
      Quoted = !Quoted;
    } else if (c == ',' && !Quoted) {
      a << Field;
      Field.clear();
    } else {
      Field += c;
    }
  }
  a << Field;
  return a;
}

// The main window with the simulated Cortex-M3's core plug-in and basic_m3_O2 opened; the
// source files are found relative to the fixture folder, as the program names them.
class DasmExportMainWindow : public ::testing::Test {
protected:
  void SetUp() override {
    // The program names its sources relative to the fixture folder. The source window loads
    // them again as the board is prepared, so the folder is current before that.
    QDir::setCurrent(_SimDir);
    pMain = T::Shown();
    ASSERT_TRUE(TEST_PrepareSimBoard(pMain, "SIM-M3-256K"));
    // The chosen device's information, its core family among it, as a device change reads it.
    {
      std::lock_guard<std::recursive_mutex> Lock(CDevice::GetLock());
      DEVICE_PEEK::Config(CDevice::GetInstance()).DeviceIndex = -1;
      ASSERT_EQ(CDevice::GetInstance()->UpdateDeviceInfo(), 0);
    }
    ASSERT_EQ(CDevice::GetInstance()->GetCoreFamily(), 3);
    ASSERT_EQ(TEST_RunCommandSlot(pMain, "File.Open", {_Elf}), QString());
    ASSERT_TRUE(QTest::qWaitFor([] { return ELF_IsOpen(); }, 30000));
    ASSERT_TRUE(Dir.isValid());
  }
  // Types a command into the console's command line and presses Return.
  void TypeInConsole(const QString& Line) {
    CConsoleWindow* pConsole = CConsoleWindow::GetInstance();
    ASSERT_NE(pConsole, nullptr);
    pMain->ShowDebugWindow(pConsole, true);
    QLineEdit* pEdit = pConsole->GetForm().pLineEdit;
    pEdit->clear();
    QTest::keyClicks(pEdit, Line);
    QTest::keyClick(pEdit, Qt::Key_Return);
  }
  // Runs File > Export > Disassembly...; the answer fills the dialog and clicks OK.
  void ExportThroughTheMenu(const std::function<void(QDialog*)>& Fill) {
    QMenu* pMenu = pMain->findChild<QMenu*>("menuExport");
    ASSERT_NE(pMenu, nullptr);
    QAction* pAction = nullptr;
    for (QAction* p : pMenu->actions())
      if (p->objectName() == "actionExportDasmDlg") pAction = p;
    ASSERT_NE(pAction, nullptr);
    CPromptAnswerer Answerer;
    PROMPT_ANSWER Answer;
    // OK once the dialog has validated the inputs; Cancel, so nothing blocks, when it never does.
    Answer.Action = [&](QDialog* p) {
      Seen = p->objectName();
      Fill(p);
      QDialogButtonBox* pBox = p->findChild<QDialogButtonBox*>("buttonBox");
      QPushButton* pOk = pBox->button(QDialogButtonBox::Ok);
      const bool Ready = QTest::qWaitFor([&] { return pOk->isEnabled(); }, 5000);
      EXPECT_TRUE(Ready);
      QTest::mouseClick(Ready ? pOk : pBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    };
    Answerer.Push(Answer);
    pAction->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Answerer.Pending() == 0; }, 20000));
    EXPECT_EQ(Answerer.Unexpected(), 0);
  }
  CMainWindow* pMain = nullptr;
  QTemporaryDir Dir;
  QString Seen; // object name of the dialog the menu opened
};

void _TypeInto(QDialog* p, const char* sName, const QString& Text) {
  QLineEdit* pEdit = p->findChild<QLineEdit*>(sName);
  ASSERT_NE(pEdit, nullptr) << sName;
  pEdit->clear();
  QTest::keyClicks(pEdit, Text);
}

void _ClickRadio(QDialog* p, const char* sName) {
  QRadioButton* pRadio = p->findChild<QRadioButton*>(sName);
  ASSERT_NE(pRadio, nullptr) << sName;
  QTest::mouseClick(pRadio, Qt::LeftButton, Qt::NoModifier, QPoint(4, pRadio->height() / 2));
}

} // namespace

// The same range and options through the dialog, the console and a project script give files
// of the same bytes: a CSV table of one function and the assembler source of the program.
TEST_F(DasmExportMainWindow, DialogConsoleAndScriptWriteTheSameBytes) {
  const struct {
    const char* sCase;
    const char* sEntity;                  // the entity as the command names it
    unsigned Options;                     // of the command
    std::function<void(QDialog*)> Choose; // the same choice in the dialog
  } aCase[] = {
      {"CSV of main", "main", 2,
       [](QDialog* p) {
         QComboBox* pCombo = p->findChild<QComboBox*>("comboBoxFunction");
         ASSERT_NE(pCombo, nullptr);
         pCombo->setFocus();
         pCombo->lineEdit()->clear();
         QTest::keyClicks(pCombo->lineEdit(), "main");
         pCombo->setCurrentIndex(pCombo->findText("main()")); // the display name
       }},
      {"assembler source without trailing NOPs", "whole program", 1,
       [](QDialog* p) {
         _ClickRadio(p, "radioButtonText");
         QCheckBox* pNops = p->findChild<QCheckBox*>("checkBoxFilterTrailingNOPs");
         ASSERT_NE(pNops, nullptr);
         QTest::mouseClick(pNops, Qt::LeftButton, Qt::NoModifier, QPoint(4, pNops->height() / 2));
       }},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sCase);
    const QString Ext = (c.Options & 2) ? ".csv" : ".asm";
    // One file name in three folders: the assembler source's header names the file.
    for (const char* sSub : {"dialog", "console", "script"})
      ASSERT_TRUE(QDir().mkpath(Dir.path() + "/" + sSub));
    const QString ByDialog = Dir.path() + "/dialog/out" + Ext;
    const QString ByConsole = Dir.path() + "/console/out" + Ext;
    const QString ByScript = Dir.path() + "/script/out" + Ext;
    ExportThroughTheMenu([&](QDialog* p) {
      _ClickRadio(p, "radioButtonCSV");
      _ClickRadio(p, "radioButtonFunction");
      c.Choose(p);
      _TypeInto(p, "editBoxFile", ByDialog);
    });
    EXPECT_EQ(Seen, "DisassemblyExportDialog");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ByDialog); }, 20000));
    TypeInConsole(
        QString("Export.Disassembly(\"%1\", \"%2\", %3)").arg(ByConsole, c.sEntity).arg(c.Options));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ByConsole); }, 20000));
    ASSERT_EQ(PROJSCRIPT_Load(QString("void Export(void) {\n"
                                      "  Export.Disassembly(\"%1\", \"%2\", %3);\n"
                                      "}\n")
                                  .arg(ByScript, c.sEntity)
                                  .arg(c.Options)),
              0)
        << PROJSCRIPT_GetErrorText().toStdString();
    EXPECT_EQ(PROJSCRIPT_CallFunc("Export", 1000), 0);
    PROJSCRIPT_Load(QString());
    const QByteArray Dialog = _ReadFile(ByDialog);
    EXPECT_GT(Dialog.size(), 100);
    for (const QString& Other : {ByConsole, ByScript}) {
      const QList<QByteArray> a = Dialog.split('\n');
      const QList<QByteArray> b = _ReadFile(Other).split('\n');
      qsizetype i = 0;
      while (i < a.size() && i < b.size() && a[i] == b[i])
        i++;
      EXPECT_TRUE(i == a.size() && a.size() == b.size())
          << Other.toStdString() << " line " << i << ":\n"
          << a.value(i).toStdString() << "\n"
          << b.value(i).toStdString();
    }
  }
}

// The command's refusals, each leaving no file, and the arguments it stores back.
TEST_F(DasmExportMainWindow, CommandResultsAndStoredArguments) {
  CDevice* pDevice = CDevice::GetInstance();
  const int Id = ACTION_FindByCommandName("Export.Disassembly");
  const I32 Family = pDevice->GetCoreFamily();
  const QString Out = Dir.path() + "/out.asm";
  const struct {
    const char* sCase;
    I32 Family;
    QStringList Args;
    const char* sResult;
    bool Written;
  } aCase[] = {
      {"assembler source on another core",
       2,
       {Out, "whole program", "0"},
       "disassembly export as assembly code is only available on Cortex-M",
       false},
      // The path is taken as given, though it ends in ".asm".
      {"CSV on another core", 2, {Out, "main", "2"}, "", true},
      {"a folder that cannot be written",
       Family,
       {"/proc/no/such/out.asm", "main", "2"},
       "Failed to export window contents",
       false},
      {"a function without code",
       Family,
       {Out, "no_such_function", "2"},
       "Failed to export window contents",
       false},
      {"assembler source", Family, {Out, "whole program", "REMOVE_TRAILING_NOPS"}, "", true},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sCase);
    QFile::remove(Out);
    DEVICE_PEEK::CoreFamily(pDevice).store(c.Family);
    EXPECT_EQ(TEST_RunCommandSlot(pMain, "Export.Disassembly", c.Args), c.sResult);
    DEVICE_PEEK::CoreFamily(pDevice).store(Family);
    EXPECT_EQ(QFile::exists(Out), c.Written) << ACTION_GetArgs(Id).join("|").toStdString();
    if (c.Written) {
      EXPECT_EQ(ACTION_GetArgs(Id).value(0), c.Args[0]);
      EXPECT_EQ(ACTION_GetArgs(Id).value(1), c.Args[1]);
    }
  }
  // The options are stored back as a number.
  EXPECT_EQ(ACTION_GetArgs(Id).value(2), "1");
}

// Export.Disassembly on a full disk keeps the old file byte for byte with nothing beside it,
// and the log names the file and the reason.
TEST_F(DasmExportMainWindow, FullDiskKeepsTheOldFile) {
  const QString Csv = Dir.path() + "/keep.csv";
  const QByteArray Old("an earlier export\n");
  {
    QFile File(Csv);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    File.write(Old);
  }
  const qsizetype Before = CConsoleWindow::GetInstance()->GetText().size();
  YFile::SetReplaceFault(4096);
  const QString Result =
      TEST_RunCommandSlot(pMain, "Export.Disassembly", {Csv, "whole program", "2"});
  YFile::SetReplaceFault(-1);
  EXPECT_EQ(Result, "Failed to export window contents");
  EXPECT_EQ(_ReadFile(Csv), Old);
  EXPECT_EQ(QDir(Dir.path()).entryList({"keep.csv*"}, QDir::Files | QDir::Hidden),
            QStringList({"keep.csv"}));
  const QString Said = CConsoleWindow::GetInstance()->GetText().mid(Before);
  EXPECT_TRUE(Said.contains(QDir::toNativeSeparators(Csv) + ": No space left on device"))
      << Said.toStdString();
}

// A whole-program CSV: every row's Source against the statement line objdump's decoded line
// table gives for its address, written only where file or line changes; the text is the source
// line's.
TEST_F(DasmExportMainWindow, SourceColumnFollowsObjdumpLines) {
  const QString Csv = Dir.path() + "/program.csv";
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Export.Disassembly", {Csv, "whole program", "2"}), "");
  // The line of each address as the line table's statement rows give it (objdump's decoded
  // line table): the last statement row at or below the address; an end of sequence ends it.
  // objdump -dl also names rows that are no statements; the symbol database, and so the
  // export, goes by statements.
  std::map<U64, std::pair<QString, int>> Where;
  std::istringstream Dump(
      TEST_RunTool("arm-none-eabi-objdump --dwarf=decodedline " + _Elf.toStdString()));
  static const QRegularExpression Row(R"(^(\S+)\s+(\d+|-)\s+(0x[0-9a-f]+)(\s+\d+)?(\s+x)?\s*$)");
  for (std::string s; std::getline(Dump, s);) {
    const auto m = Row.match(QString::fromStdString(s));
    if (!m.hasMatch()) continue;
    const U64 Addr = m.captured(3).toULongLong(nullptr, 16);
    if (m.captured(2) == "-") {
      Where[Addr] = {};
    } else if (!m.captured(5).isEmpty()) {
      Where[Addr] = {QDir::cleanPath(_SimDir + "/" + m.captured(1)), m.captured(2).toInt()};
    }
  }
  const auto At = [&](U64 Addr) {
    auto It = Where.upper_bound(Addr);
    return It == Where.begin() ? std::pair<QString, int>() : std::prev(It)->second;
  };
  ASSERT_GT(Where.size(), 50u);
  std::map<QString, QStringList> Files;
  const auto LineText = [&](const std::pair<QString, int>& w) {
    if (!Files.count(w.first)) Files[w.first] = QString::fromUtf8(_ReadFile(w.first)).split('\n');
    return Files[w.first].value(w.second - 1).trimmed();
  };
  const QStringList Lines = QString::fromUtf8(_ReadFile(Csv)).split('\n');
  ASSERT_GT(Lines.size(), 100);
  std::pair<QString, int> Before;
  size_t NumChecked = 0, NumSources = 0;
  for (qsizetype i = 1; i < Lines.size(); i++) {
    const QStringList f = _Fields(Lines[i]);
    if (f.size() != 9) continue;
    const U64 Addr = f[1].toULongLong(nullptr, 16);
    SCOPED_TRACE(f[1].toStdString());
    const std::pair<QString, int> w = At(Addr);
    NumChecked++;
    if (w != Before && !w.first.isEmpty()) {
      EXPECT_EQ(f[8], LineText(w)) << w.first.toStdString() << ":" << w.second;
      NumSources++;
    } else {
      EXPECT_EQ(f[8], "") << "no change of line";
    }
    Before = w;
  }
  EXPECT_GT(NumChecked, 300u);
  EXPECT_GT(NumSources, 50u);
}

// CSV quoting of the Source column: a source line holding double quotes is written in quotes
// with each of its quotes doubled, and the next line's row carries only its own text. The
// program is assembled here with line information, so that its source lines are the
// assembler's.
TEST_F(DasmExportMainWindow, SourceLinesWithQuotesAreQuoted) {
  const QString Src = Dir.path() + "/quoted.s";
  {
    QFile f(Src);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("    .syntax unified\n"
            "    .cpu cortex-m3\n"
            "    .thumb\n"
            "    .text\n"
            "    .global main\n"
            "    .thumb_func\n"
            "    .type main, %function\n"
            "main:\n"
            "    movs r0, #1 @ say \"hi\"\n"
            "    bx lr\n"
            "    .size main, . - main\n");
  }
  const QString Elf = Dir.path() + "/quoted.elf";
  int Status = 0;
  const std::string sBuild =
      TEST_RunTool("arm-none-eabi-as -g -o " + Dir.path().toStdString() + "/quoted.o " +
                       Src.toStdString() + " && arm-none-eabi-ld -e main -Ttext=0x100 -o " +
                       Elf.toStdString() + " " + Dir.path().toStdString() + "/quoted.o 2>&1",
                   &Status);
  ASSERT_EQ(Status, 0) << sBuild;
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "File.Open", {Elf}), QString());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return ELF_IsOpen() && ELF_GetSrcFileNo(Src) != SRCLOC_NO_FILE; }, 30000));
  const QString Csv = Dir.path() + "/quoted.csv";
  ASSERT_EQ(TEST_RunCommandSlot(pMain, "Export.Disassembly", {Csv, "main", "2"}), "");
  const QList<QByteArray> Lines = _ReadFile(Csv).split('\n');
  ASSERT_GE(Lines.size(), 3);
  EXPECT_TRUE(Lines[1].endsWith(",\"main()\",\"movs r0, #1 @ say \"\"hi\"\"\"")) << Lines[1].data();
  EXPECT_TRUE(Lines[2].endsWith(",,\"bx lr\"")) << Lines[2].data();
  const QStringList Row = _Fields(QString::fromUtf8(Lines[1]));
  ASSERT_EQ(Row.size(), 9);
  EXPECT_EQ(Row[8], "movs r0, #1 @ say \"hi\"");
}

// A range longer than 30000 items, typed into the console: its table ends after the 30000th
// row (past the program's code every two bytes make a row), the export still succeeds.
TEST_F(DasmExportMainWindow, ALongRangeIsCutAfterItsMaximumRows) {
  const QString Csv = Dir.path() + "/long.csv";
  TypeInConsole(QString("Export.Disassembly(\"%1\", \"0x0-0x30D40\", 2)").arg(Csv));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(Csv); }, 60000));
  EXPECT_EQ(ACTION_GetResultText(ACTION_FindByCommandName("Export.Disassembly")), QString());
  QList<QByteArray> Rows = _ReadFile(Csv).split('\n');
  ASSERT_FALSE(Rows.isEmpty());
  Rows.removeFirst(); // the header
  Rows.removeAll(QByteArray());
  ASSERT_EQ(Rows.size(), 30000);
  EXPECT_EQ(Rows.last().left(6), QByteArray("30000,"));
}
