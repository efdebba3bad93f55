// The disassembly export dialog through its real widgets, offscreen, on basic_m3_O2 with the ARM
// core plug-in: the remembered format, the forced whole program and the renamed default path,
// the OK button against the inputs, the in-memory file, an address range without prefix against
// arm-none-eabi-objdump, the Cortex-M rule, the four entity texts, and the overwrite question.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "core/appsettings.h"
#include "core/codeimg.h"
#include "core/strconv.h"
#include "core/sysvar.h"
#include "core/yfile.h"
#include "device/CDevice_priv.h"
#include "device/coremod.h"
#include "device/instcache.h"
#include "elf/elfp.h"
#include "gui/windows/disassembly/CDisassemblyExportDialog.h"
#include "symbols/symdb.h"
#include "tests/device/code_image_util.h"
#include "tests/platform/probe/probe_test_util.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"
#include "tests/support/test_tool.h"
#include "values/CExpression.h"

namespace {

// The initialiser runs before main, so the call has finished by the time the first SetUp removes a
// key from AppSettings.
const std::string _sConfig = TEST_IsolateConfigHome("dasm_export_dialog");
const char _sElf[] = "basic_m3_O2.elf";
const QStringList _Group = {"AppData", "DisassemblyExportDialog"};

// Reads nm's output as triples of address, kind and name and stops at the first line whose name
// matches exactly. Bit 0 is masked off, so a Thumb-marked 0x101 compares equal to the instruction
// address 0x100.
U64 _NmAddr(const std::string& sSym) {
  std::istringstream Nm(TEST_RunTool("arm-none-eabi-nm " + TEST_FirmwarePath(_sElf)));
  std::string sAddr, sKind, sName;
  while (Nm >> sAddr >> sKind >> sName)
    if (sName == sSym) return std::stoull(sAddr, nullptr, 16) & ~1ULL;
  // All ones means not found, since 0 is a possible address; callers have to test for it before
  // they calculate with the result.
  return ~0ULL;
}

// Finds a descendant at any depth by its object name and type, so both have to follow the dialog's
// form. A miss is recorded with the name, but EXPECT_NE does not stop the test and the null
// pointer still goes back to the caller.
template <class T> T* _Child(QWidget* p, const char* sName) {
  T* pChild = p->findChild<T*>(QString::fromLatin1(sName));
  EXPECT_NE(pChild, nullptr) << sName;
  return pChild;
}

// The rows of a CSV text after the header: address and length of each.
std::vector<std::pair<U64, U32>> _Rows(const QByteArray& Csv) {
  std::vector<std::pair<U64, U32>> a;
  const QList<QByteArray> Lines = Csv.split('\n');
  // Starts at 1 to pass over the header line.
  for (qsizetype i = 1; i < Lines.size(); i++) {
    const QList<QByteArray> f = Lines[i].split(',');
    // The piece after a final newline is empty and has a single field; it is skipped here, before
    // f[3] is read.
    if (f.size() < 4) continue;
    // Field 1 is the address, read as hexadecimal with or without 0x, and field 3 the length in
    // decimal. The split knows no quoting, so these positions rely on the first three fields
    // holding no comma.
    a.push_back({f[1].toULongLong(nullptr, 16), f[3].toUInt()});
  }
  return a;
}

class DasmExportDialogTest : public ::testing::Test {
public: // the cases of a table reach the helpers
  // The order matters: the ELF file has to be open before its program file can supply the code
  // image. A failed ASSERT here makes gtest skip the test body but still run TearDown.
  void SetUp() override {
    TEST_App("gui_dasm_export_dialog_test");
    SYSVAR_Reset();
    ASSERT_EQ(ELF_Open(QString::fromStdString(TEST_FirmwarePath(_sElf))), 0);
    TEST_SetCodeImage(ELFP_GetProgramFile());
    TEST_InitArmCore(CORE_PLUGIN_PATH);
    // Family 3 is one of those for which the form cases expect Assembly Code to be enabled; the
    // tests that click radioButtonText depend on it.
    SetFamily(3);
    // A format stored by an earlier test would otherwise preselect the radio button of the next
    // dialog.
    AppSettings::Remove(AppSettings::MakeKey(_Group, "OutputFormat"));
    ASSERT_TRUE(Dir.isValid());
  }
  // Takes things down against the order of SetUp: the dialog goes first, while the program and the
  // core are still there, and the ELF file closes only after the instruction cache and the core
  // are gone.
  void TearDown() override {
    pDialog.reset();
    Core::ClearInstCache();
    Core::Deinit();
    ELF_Close();
    CODEIMG_Clear();
    SetFamily(0);
    SYSVAR_Reset();
  }
  // Writes the family straight into the one CDevice instance. That instance outlives a test, which
  // is why TearDown sets the value back to 0.
  static void SetFamily(int Family) {
    DEVICE_PEEK::CoreFamily(CDevice::GetInstance()).store(Family);
  }
  // A new dialog, shown (not modal) as the user meets it.
  CDisassemblyExportDialog* Show() {
    pDialog.reset(); // the one before stores its format first
    pDialog = std::make_unique<CDisassemblyExportDialog>(nullptr);
    pDialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pDialog.get(), 5000));
    return pDialog.get();
  }
  QPushButton* Ok() {
    return _Child<QDialogButtonBox>(pDialog.get(), "buttonBox")->button(QDialogButtonBox::Ok);
  }
  // OK's state follows the inputs within the validation timer's turn.
  bool OkBecomes(bool Enabled) {
    // qWaitFor keeps the event loop running, so the timer can fire while the test waits. It
    // returns as soon as the state matches, at once if it already does, and gives false after 5
    // seconds.
    return QTest::qWaitFor([&] { return Ok()->isEnabled() == Enabled; }, 5000);
  }
  // Clears the text the dialog filled in, then sends one key event per character, so the box sees
  // user edits (textEdited) that a plain setText would not produce.
  void Type(const char* sBox, const QString& Text) {
    QLineEdit* p = _Child<QLineEdit>(pDialog.get(), sBox);
    p->clear();
    QTest::keyClicks(p, Text);
  }
  QRadioButton* Radio(const char* sName) { return _Child<QRadioButton>(pDialog.get(), sName); }
  // A click on the button's indicator, which its hit area always holds.
  void Click(const char* sName) {
    QRadioButton* p = Radio(sName);
    QTest::mouseClick(p, Qt::LeftButton, Qt::NoModifier, QPoint(4, p->height() / 2));
  }
  // gtest builds a new fixture for each test, so every test starts with an empty folder of its
  // own, deleted along with the fixture.
  QTemporaryDir Dir;
  std::unique_ptr<CDisassemblyExportDialog> pDialog;
};

} // namespace

// The form's edge cases, each through the widgets of a new dialog.
TEST_F(DasmExportDialogTest, FormRulesThroughTheWidgets) {
  const QString Today = StrConv::DateToStr(QDate::currentDate());
  const U64 Main = _NmAddr("main");
  // Must stop here on a miss: ~0 + 0x10 would wrap round to 0xF in the range case.
  ASSERT_NE(Main, ~0ULL);
  const struct {
    const char* sCase;
    // A std::function rather than a plain function pointer, because the lambdas capture Today and
    // Main.
    std::function<void(DasmExportDialogTest*)> Check;
  } aCase[] = {
      {"a fresh installation opens with CSV and a dated .csv name",
       [&](DasmExportDialogTest* t) {
         t->Show();
         EXPECT_TRUE(t->Radio("radioButtonCSV")->isChecked());
         EXPECT_TRUE(t->Radio("radioButtonText")->isEnabled()) << "a Cortex-M core";
         const QString Path = _Child<QLineEdit>(t->pDialog.get(), "editBoxFile")->text();
         EXPECT_TRUE(Path.endsWith("/Tavio_Disassembly_" + Today + ".csv")) << Path.toStdString();
         EXPECT_TRUE(t->OkBecomes(true));
       }},
      {"assembly code forces the whole program and renames every csv of the path",
       [&](DasmExportDialogTest* t) {
         CDisassemblyExportDialog* p = t->Show();
         // The folder name holds "csv" as well as the extension, so the expected path differs in
         // two places: /csvout/dump.csv becomes /asmout/dump.asm. Renaming the extension alone
         // would fail below.
         t->Type("editBoxFile", t->Dir.path() + "/csvout/dump.csv");
         t->Click("radioButtonText");
         EXPECT_TRUE(t->Radio("radioButtonAllFunctions")->isChecked());
         EXPECT_FALSE(_Child<QGroupBox>(p, "groupBoxEntity")->isEnabled());
         EXPECT_FALSE(_Child<QGroupBox>(p, "groupBoxSetting")->isVisible());
         EXPECT_EQ(_Child<QLineEdit>(p, "editBoxFile")->text(), t->Dir.path() + "/asmout/dump.asm");
         t->Click("radioButtonCSV");
         EXPECT_EQ(_Child<QLineEdit>(p, "editBoxFile")->text(), t->Dir.path() + "/csvout/dump.csv");
         EXPECT_TRUE(_Child<QGroupBox>(p, "groupBoxEntity")->isEnabled());
       }},
      {"an accepted assembly export is remembered, a cancelled one is not",
       [&](DasmExportDialogTest* t) {
         t->Show();
         t->Click("radioButtonText");
         t->pDialog->reject();
         // Show destroys the rejected dialog before it builds the new one, so whatever the old one
         // stores on its way out is already in place when the new one reads the format.
         t->Show();
         EXPECT_TRUE(t->Radio("radioButtonCSV")->isChecked()) << "cancelled: nothing stored";
         t->Click("radioButtonText");
         // The name is new in the test's own folder, so no overwrite question comes between the
         // click on OK and the result.
         t->Type("editBoxFile", t->Dir.path() + "/new.asm");
         QTest::mouseClick(t->Ok(), Qt::LeftButton);
         EXPECT_EQ(t->pDialog->GetResult(), QDialog::Accepted);
         t->Show();
         EXPECT_TRUE(t->Radio("radioButtonText")->isChecked());
         EXPECT_TRUE(t->Radio("radioButtonAllFunctions")->isChecked());
         EXPECT_TRUE(_Child<QLineEdit>(t->pDialog.get(), "editBoxFile")->text().endsWith(".asm"));
       }},
      {"an empty output box exports to an in-memory file",
       [&](DasmExportDialogTest* t) {
         CDisassemblyExportDialog* p = t->Show();
         _Child<QLineEdit>(p, "editBoxFile")->clear();
         EXPECT_TRUE(t->OkBecomes(true));
         // The spy has to exist before the export, as it records only signals emitted after its
         // construction.
         QSignalSpy Exported(p, &CDialog::FileExported);
         ASSERT_EQ(p->ExportCSV(), 0);
         ASSERT_EQ(Exported.count(), 1);
         const QString Name = Exported[0][0].toString();
         EXPECT_TRUE(QRegularExpression("^File\\d+\\.txt$").match(Name).hasMatch())
             << Name.toStdString();
         // Looks the file up by the name the signal carried, which ties the announced name to the
         // stored bytes.
         const QByteArray* pBytes = YFile::FindVirtualFile(Name);
         ASSERT_NE(pBytes, nullptr);
         EXPECT_TRUE(pBytes->startsWith("Instruction,Address,Encoding,"));
       }},
      {"a range whose end equals its start disables OK",
       [&](DasmExportDialogTest* t) {
         t->Show();
         t->Click("radioButtonAddrRange");
         EXPECT_EQ(_Child<QGroupBox>(t->pDialog.get(), "groupBoxSetting")->title(),
                   "Address Range");
         // The end is exclusive, so 0x1000 to 0x1000 holds nothing. Moving the end to 0x1002
         // leaves room for one 16-bit Thumb instruction, and OK comes back.
         t->Type("editBoxStartAddr", "0x1000");
         t->Type("editBoxEndAddr", "0x1000");
         EXPECT_TRUE(t->OkBecomes(false));
         t->Type("editBoxEndAddr", "0x1002");
         EXPECT_TRUE(t->OkBecomes(true));
       }},
      {"a start that is not hexadecimal makes both addresses 0",
       [&](DasmExportDialogTest* t) {
         t->Show();
         t->Click("radioButtonAddrRange");
         // G is no hexadecimal digit. The end, 2000, would be valid alone, yet both addresses are
         // expected as 0, and the equal bounds then keep OK disabled.
         t->Type("editBoxStartAddr", "12G4");
         t->Type("editBoxEndAddr", "2000");
         EXPECT_TRUE(t->OkBecomes(false));
         const DASM_EXPORT_SETTINGS s = t->pDialog->GetSettings();
         EXPECT_EQ(s.StartAddr, 0u);
         EXPECT_EQ(s.EndAddr, 0u);
       }},
      {"a range typed without prefix exports the instructions objdump lists in it, end excluded",
       [&](DasmExportDialogTest* t) {
         CDisassemblyExportDialog* p = t->Show();
         t->Click("radioButtonAddrRange");
         t->Type("editBoxStartAddr", QString::number(Main, 16));
         t->Type("editBoxEndAddr", QString::number(Main + 0x10, 16));
         t->Type("editBoxFile", t->Dir.path() + "/range.csv");
         EXPECT_TRUE(t->OkBecomes(true));
         EXPECT_EQ(p->GetSettings().EntityText,
                   StrConv::HexToStr(Main, 8, true, false, false) + "-" +
                       StrConv::HexToStr(Main + 0x10, 8, true, false, false));
         ASSERT_EQ(p->ExportCSV(), 0);
         QFile f(t->Dir.path() + "/range.csv");
         ASSERT_TRUE(f.open(QIODevice::ReadOnly));
         const auto Rows = _Rows(f.readAll());
         const std::map<U64, TEST_OBJDUMP_INSN> Insns = TEST_ObjdumpInsns(TEST_FirmwarePath(_sElf));
         // Next is the address at which the following row has to start. With a 2-byte row at main
         // and a 4-byte row after it, the third must be at main + 6, so a gap, an overlap or a
         // wrong order shows up.
         U64 Next = Main;
         for (const auto& [Addr, Length] : Rows) {
           EXPECT_EQ(Addr, Next);
           // The ASSERT leaves the lambda on an unknown address, before at() could throw for it.
           ASSERT_TRUE(Insns.count(Addr)) << std::hex << Addr;
           EXPECT_EQ(Length, Insns.at(Addr).Size);
           Next = Addr + Length;
         }
         // Without rows the loop above would have checked nothing, and back() below needs at least
         // one element.
         ASSERT_FALSE(Rows.empty());
         // Greater is allowed because the last instruction may cross the end: a 4-byte one at main
         // + 0xE is listed and ends at main + 0x12.
         EXPECT_GE(Next, Main + 0x10);
         EXPECT_LT(Rows.back().first, Main + 0x10) << "the last row starts below the end";
       }},
      {"another core family disables Assembly Code",
       [&](DasmExportDialogTest* t) {
         SetFamily(2);
         t->Show();
         EXPECT_FALSE(t->Radio("radioButtonText")->isEnabled());
         for (int Family : {1, 3, 6, 14}) {
           SetFamily(Family);
           t->Show();
           EXPECT_TRUE(t->Radio("radioButtonText")->isEnabled()) << Family;
         }
       }},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sCase);
    // Makes the cases independent of their order. An accepted assembly export stays stored, and
    // the family case ends on 14. The removal comes after the previous round's dialog was
    // destroyed, so it also catches what that dialog stored last.
    AppSettings::Remove(AppSettings::MakeKey(_Group, "OutputFormat"));
    SetFamily(3);
    c.Check(this);
    pDialog.reset();
  }
}

// SetSettings takes the entity from its text; assembler source always exports the whole
// program.
TEST_F(DasmExportDialogTest, EntityTextsSelectTheEntity) {
  const ELF_SYM_HANDLE Main = CExpression::EvaluateText("main", CSrcLoc()).hSym;
  ASSERT_NE(Main, 0u);
  // "100,0x20" is a start and a size, both hexadecimal: 0x100 + 0x20 gives the end 0x120. In the
  // last two rows DASM_EXPORT_AS_CSV is not set, so the entity becomes the whole program, while
  // the range or function taken from the text is still reported.
  const struct {
    const char* sText;
    U32 Options;
    int Entity;
    U64 Start, End, Func;
  } aCase[] = {
      {"whole program", DASM_EXPORT_AS_CSV, DASM_ENTITY_PROGRAM, 0, 0, 0},
      {"", DASM_EXPORT_AS_CSV, DASM_ENTITY_PROGRAM, 0, 0, 0},
      {"0x100-0x120", DASM_EXPORT_AS_CSV, DASM_ENTITY_RANGE, 0x100, 0x120, 0},
      {"100,0x20", DASM_EXPORT_AS_CSV, DASM_ENTITY_RANGE, 0x100, 0x120, 0},
      {"main", DASM_EXPORT_AS_CSV, DASM_ENTITY_FUNCTION, 0, 0, Main},
      {"main", DASM_EXPORT_REMOVE_NOPS, DASM_ENTITY_PROGRAM, 0, 0, Main},
      {"0x100-0x120", 0, DASM_ENTITY_PROGRAM, 0x100, 0x120, 0},
  };
  for (const auto& c : aCase) {
    SCOPED_TRACE(std::string(c.sText) + " options " + std::to_string(c.Options));
    CDisassemblyExportDialog Dialog(nullptr);
    DASM_EXPORT_SETTINGS In;
    In.EntityText = c.sText;
    In.Options = c.Options;
    In.FilePath = "out.csv";
    Dialog.SetSettings(In);
    const DASM_EXPORT_SETTINGS s = Dialog.GetSettings();
    EXPECT_EQ(s.Entity, c.Entity);
    EXPECT_EQ(s.Options, c.Options);
    EXPECT_EQ(s.StartAddr, c.Start);
    EXPECT_EQ(s.EndAddr, c.End);
    EXPECT_EQ(s.Func, c.Func);
    if (c.Entity == DASM_ENTITY_FUNCTION) {
      EXPECT_EQ(s.EntityText, "main");
    }
    if (c.Entity == DASM_ENTITY_PROGRAM) {
      EXPECT_EQ(s.EntityText, "whole program");
    }
    // The function's range is what the export takes.
    if (c.Entity == DASM_ENTITY_FUNCTION) {
      const QAddrRanges r = Dialog.GetExportRanges();
      ASSERT_EQ(r.size(), 1);
      // The expected start comes from the symbol data of the same handle, not from the dialog.
      EXPECT_EQ(r[0].Start, ELF_GetFuncAddrRange(Main).Start);
    }
  }
}

// An existing file is replaced only when the user says Yes: No rejects the dialog and leaves
// the file as it was.
TEST_F(DasmExportDialogTest, OverwriteQuestionAnsweredNoWritesNothing) {
  const QString Path = Dir.path() + "/existing.csv";
  {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  // No has to come first: its check needs the file still holding "old", and the Yes round needs
  // the file still there for the question to be asked.
  for (int Button : {(int)QDialogButtonBox::No, (int)QDialogButtonBox::Yes}) {
    SCOPED_TRACE(Button);
    CDisassemblyExportDialog* p = Show();
    Type("editBoxFile", Path);
    ASSERT_TRUE(OkBecomes(true));
    CPromptAnswerer Answerer; // after the export dialog is shown: it answers the question only
    Answerer.Push(PROMPT_Click(Button));
    QTest::mouseClick(Ok(), Qt::LeftButton);
    // Waits for both conditions, since the answer may be used up before the dialog has closed. The
    // pointer p stays valid after closing because the fixture owns the dialog.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Answerer.Pending() == 0 && !p->isVisible(); }, 5000));
    EXPECT_EQ(p->GetResult(),
              Button == QDialogButtonBox::Yes ? QDialog::Accepted : QDialog::Rejected);
    if (Button == QDialogButtonBox::No) {
      QFile f(Path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), "old");
    }
    // Counts prompts nobody had queued an answer for; a second question in either round would fail
    // here.
    EXPECT_EQ(Answerer.Unexpected(), 0);
    EXPECT_TRUE(Answerer.Last().Text.contains("existing.csv"))
        << Answerer.Last().Text.toStdString();
  }
}

// Two static functions named init (one per source of the assembled program): the combo holds
// an entry for each, next to each other, and each entry selects its own function.
TEST_F(DasmExportDialogTest, FunctionsOfOneNameKeepTheirOwnEntries) {
  const std::string sDir = Dir.path().toStdString();
  const std::string sSrc = std::string(TEST_SOURCE_DIR) + "/tests/device/";
  int Status = 0;
  // The commands are chained with &&, so a failure of any step gives a non-zero Status. The
  // program is linked at 0x100, and the linker's error output goes into sBuild for the message
  // below.
  const std::string sBuild = TEST_RunTool(
      "cd " + sDir + " && arm-none-eabi-as -march=armv7-m -o a.o " + sSrc +
          "dasm_edge.s && arm-none-eabi-as -march=armv7-m -o b.o " + sSrc +
          "dasm_edge_b.s && arm-none-eabi-ld -e f_nops -Ttext=0x100 -o edge.elf a.o b.o 2>&1",
      &Status);
  ASSERT_EQ(Status, 0) << sBuild;
  std::vector<U64> aInit; // the two init functions by arm-none-eabi-nm, in address order
  std::istringstream Nm(TEST_RunTool("arm-none-eabi-nm -n " + sDir + "/edge.elf"));
  std::string sAddr, sKind, sName;
  while (Nm >> sAddr >> sKind >> sName)
    if (sName == "init") aInit.push_back(std::stoull(sAddr, nullptr, 16) & ~1ULL);
  ASSERT_EQ(aInit.size(), 2u);
  // Exchanges the program SetUp opened for edge.elf: first the steps of TearDown, then those of
  // SetUp, in the same order. TearDown later closes whichever program is open, so nothing has to
  // be put back.
  Core::ClearInstCache();
  Core::Deinit();
  ELF_Close();
  CODEIMG_Clear();
  ASSERT_EQ(ELF_Open(QString::fromStdString(sDir + "/edge.elf")), 0);
  TEST_SetCodeImage(ELFP_GetProgramFile());
  TEST_InitArmCore(CORE_PLUGIN_PATH);
  CDisassemblyExportDialog* p = Show();
  QComboBox* pCombo = _Child<QComboBox>(p, "comboBoxFunction");
  const int First = pCombo->findText("init");
  ASSERT_GE(First, 0);
  ASSERT_EQ(pCombo->itemText(First + 1), "init");
  // Past the last entry itemText gives an empty string, so this also holds when the two are the
  // last entries.
  EXPECT_NE(pCombo->itemText(First + 2), "init");
  // The names in case-insensitive order.
  QStringList Names;
  for (int i = 0; i < pCombo->count(); i++)
    Names << pCombo->itemText(i);
  QStringList Sorted = Names;
  // The sort has to be stable: names that differ only in case compare equal and must keep the
  // combo's own order, or the comparison could fail on a correct list.
  std::stable_sort(Sorted.begin(), Sorted.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  EXPECT_EQ(Names, Sorted);
  // A set, because nothing fixes which init comes first in the combo. If both entries chose the
  // same function it would hold one address and differ from the two found by nm.
  std::set<U64> Starts;
  pCombo->setFocus();
  pCombo->setCurrentIndex(First); // the second entry is one Down key away
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    // On the second pass this shows that the Down key moved exactly one entry, from First to First
    // + 1.
    ASSERT_EQ(pCombo->currentIndex(), First + i);
    const DASM_EXPORT_SETTINGS s = p->GetSettings();
    EXPECT_EQ(s.Entity, DASM_ENTITY_FUNCTION);
    ASSERT_NE(s.Func, 0u);
    const QAddrRanges r = p->GetExportRanges();
    ASSERT_EQ(r.size(), 1);
    Starts.insert(r[0].Start);
    QTest::keyClick(pCombo, Qt::Key_Down);
  }
  EXPECT_EQ(Starts, std::set<U64>(aInit.begin(), aInit.end()));
}
