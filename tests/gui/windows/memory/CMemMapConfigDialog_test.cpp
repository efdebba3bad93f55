// The memory-map configuration dialog as a real dialog (offscreen): typing into its cells,
// the list operations through its buttons, Cancel, the import and the default regions beside
// readelf.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/coreif.h"
#include "core/qutil.h"
#include "core/strconv.h"
#include "elf/elfp.h"
#include "gui/windows/memory/CMemMapConfigDialog.h"
#include "symbols/memmap.h"
#include "symbols/memmap_priv.h"
#include "tests/elf/elfp_test_util.h"
#include "tests/support/test_app.h"
#include "tests/support/test_prompt.h"

namespace {

struct ROW {
  std::string Name, Start, Size; // the three cells
  bool operator==(const ROW& o) const {
    return Name == o.Name && Start == o.Start && Size == o.Size;
  }
};
void PrintTo(const ROW& r, std::ostream* os) {
  *os << r.Name << " | " << r.Start << " | " << r.Size;
}

class MemMapConfigDialogTest : public testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_memory_memmap_dialog_test");
    // The address texts follow program-wide settings other tests may have changed: the digit
    // grouping and the core's address size (none known here).
    StrConv::SetHexBlockSeparator(0);
    SavedAddrSize = Core::Info.DefaultAddrSize;
    Core::Info.DefaultAddrSize = 0;
    CMemMapConfigDialog::SetHost(MEMMAPDLG_HOST());
    pDialog = new CMemMapConfigDialog();
  }
  void TearDown() override {
    delete pDialog;
    Core::Info.DefaultAddrSize = SavedAddrSize;
  }
  void Show() {
    pDialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pDialog));
  }
  std::vector<ROW> Rows() const {
    std::vector<ROW> Out;
    QTableWidget* p = pDialog->GetTable();
    for (int r = 0; r < p->rowCount(); r++) {
      auto Text = [&](int c) { return p->item(r, c)->text().toStdString(); };
      Out.push_back({Text(0), Text(1), Text(2)});
    }
    return Out;
  }
  void Click(const char* sButton) {
    QTest::mouseClick(pDialog->findChild<QToolButton*>(sButton), Qt::LeftButton);
  }
  QPushButton* BoxButton(QDialogButtonBox::StandardButton Which) const {
    return pDialog->findChild<QDialogButtonBox*>("buttonBox")->button(Which);
  }
  // Edits a cell as the user does: F2 on the current cell, the text, Enter; then waits for
  // the editor to close and the table to be refilled.
  void TypeInto(int Row, int Col, const QString& Text) {
    QTableWidget* p = pDialog->GetTable();
    pDialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pDialog));
    p->setFocus();
    p->setCurrentCell(Row, Col);
    QTest::keyClick(p, Qt::Key_F2);
    QLineEdit* pEditor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(pEditor, nullptr);
    pEditor->selectAll();
    QTest::keyClicks(pEditor, Text);
    QPointer<QLineEdit> Guard(pEditor);
    QTest::keyClick(pEditor, Qt::Key_Return);
    // The editor goes with the commit; the refill is queued behind it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Guard.isNull(); }));
    QCoreApplication::processEvents();
  }
  void WriteFile(const QString& Path, const char* sText) {
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sText);
  }
  CMemMapConfigDialog* pDialog = nullptr;
  decltype(Core::Info.DefaultAddrSize) SavedAddrSize = 0;
};

} // namespace

TEST_F(MemMapConfigDialogTest, FormAndActions) {
  EXPECT_EQ(pDialog->windowTitle(), "Edit Memory Regions");
  const struct {
    const char* sAction;
    const char* sShortcut;
  } aActions[] = {{"actionAdd", "+"},
                  {"actionRemove", "Del"},
                  {"actionRemoveAll", "Alt+Del"},
                  {"actionImport", ""},
                  {"actionLoadDefault", ""}};
  QList<QAction*> Actions = pDialog->actions();
  ASSERT_EQ(Actions.size(), 5);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(Actions[i]->objectName(), aActions[i].sAction);
    EXPECT_EQ(Actions[i]->shortcut().toString(), aActions[i].sShortcut);
    EXPECT_FALSE(Actions[i]->icon().isNull()) << aActions[i].sAction;
  }
  EXPECT_EQ(BoxButton(QDialogButtonBox::Save)->text(), "  Save to Project  ");
  EXPECT_TRUE(BoxButton(QDialogButtonBox::Ok)->isDefault());
  QStringList Headers;
  for (int c = 0; c < 3; c++)
    Headers.append(pDialog->GetTable()->horizontalHeaderItem(c)->text());
  EXPECT_EQ(Headers, QStringList({"Region Name", "Base Address", "Size"}));
}

// A region that would wrap keeps size 0 and an empty row; the rows show the start in hex
// without prefix and the size with "0x".
TEST_F(MemMapConfigDialogTest, AddRegionWrapRule) {
  pDialog->AddRegion("RAM", 0x20000000, 0x8000);
  pDialog->AddRegion("Top", 0xFFFFFFFFFFFFF000ull, 0x2000);
  pDialog->AddRegion("End", 0xFFFFFFFFFFFFF000ull, 0x1000);
  EXPECT_EQ(
      pDialog->GetRegions(),
      QAddrRanges({{0x20000000, 0x8000}, {0xFFFFFFFFFFFFF000ull, 0}, {0xFFFFFFFFFFFFF000ull, 0}}));
  EXPECT_EQ(Rows(), (std::vector<ROW>{{"RAM", "20000000", "0x8000"}, {"", "", ""}, {"", "", ""}}));
}

// Typed cells: the name as typed, the start read as hex, the size with automatic base; a text
// that does not read leaves the old value shown.
TEST_F(MemMapConfigDialogTest, TypingIntoCells) {
  pDialog->AddRegion("RAM", 0x20000000, 0x8000);
  Show();
  const struct {
    int Col;
    const char* sTyped;
    ROW Expected;
  } aCases[] = {
      {0, "SRAM", {"SRAM", "20000000", "0x8000"}}, {1, "2001c000", {"SRAM", "2001C000", "0x8000"}},
      {1, "xyz", {"SRAM", "2001C000", "0x8000"}},  {2, "16384", {"SRAM", "2001C000", "0x4000"}},
      {2, "0x100", {"SRAM", "2001C000", "0x100"}}, {2, "many", {"SRAM", "2001C000", "0x100"}},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.sTyped);
    TypeInto(0, c.Col, QString::fromLatin1(c.sTyped));
    EXPECT_EQ(Rows(), std::vector<ROW>{c.Expected});
  }
  EXPECT_EQ(pDialog->GetRegionNames(), QStringList{"SRAM"});
  EXPECT_EQ(pDialog->GetRegions(), QAddrRanges({{0x2001C000, 0x100}}));
}

TEST_F(MemMapConfigDialogTest, CancelAfterRemoveAllRestores) {
  pDialog->AddRegion("A", 0x0, 0x100);
  pDialog->AddRegion("B", 0x100, 0x100);
  Show();
  Click("buttonRemove"); // the current row, the first
  EXPECT_EQ(pDialog->GetRegionNames(), QStringList{"B"});
  Click("buttonRemoveAll");
  EXPECT_TRUE(pDialog->GetRegions().isEmpty());
  EXPECT_EQ(pDialog->GetTable()->rowCount(), 0);
  QTest::mouseClick(BoxButton(QDialogButtonBox::Cancel), Qt::LeftButton);
  EXPECT_FALSE(pDialog->isVisible());
  EXPECT_EQ(pDialog->GetResult(), CMemMapConfigDialog::RESULT_CANCEL);
  EXPECT_EQ(pDialog->GetRegionNames(), QStringList({"A", "B"}));
  EXPECT_EQ(pDialog->GetRegions(), QAddrRanges({{0x0, 0x100}, {0x100, 0x100}}));
}

TEST_F(MemMapConfigDialogTest, OkAndSaveKeepTheEdits) {
  for (auto [Button, Result] :
       {std::pair{QDialogButtonBox::Ok, (int)CMemMapConfigDialog::RESULT_OK},
        std::pair{QDialogButtonBox::Save, (int)CMemMapConfigDialog::RESULT_SAVE}}) {
    pDialog->RemoveAllRegions();
    pDialog->AddRegion("A", 0x0, 0x100);
    Show();
    Click("buttonRemoveAll");
    QTest::mouseClick(BoxButton(Button), Qt::LeftButton);
    EXPECT_EQ(pDialog->GetResult(), Result);
    EXPECT_TRUE(pDialog->GetRegions().isEmpty());
  }
  // Without a project to write to, the save reports a failure.
  EXPECT_EQ(pDialog->SaveToProject(), -1);
}

// Import: names in any case; the read stops at the first element without an attribute.
TEST_F(MemMapConfigDialogTest, Import) {
  static QStringList s_Warnings;
  s_Warnings.clear();
  _MEMMAP_SetMsgFunc([](const char* sMsg, U32) -> I32 {
    s_Warnings.append(QString::fromUtf8(sMsg));
    return 0;
  });
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("map.xml");
  WriteFile(Path, R"(<Map><MemorySegment Start="0x08000000" SIZE="100000" Name="FLASH"/>)"
                  R"(<MemorySegment start="20000000" name="RAM"/>)"
                  R"(<MemorySegment start="0" size="10" name="late"/></Map>)");
  pDialog->AddRegion("Kept", 0x10, 0x10);
  pDialog->ImportFile(Path);
  EXPECT_EQ(pDialog->GetRegionNames(), QStringList({"Kept", "FLASH"}));
  EXPECT_EQ(pDialog->GetRegions(), QAddrRanges({{0x10, 0x10}, {0x08000000, 0x100000}}));
  EXPECT_EQ(Rows().back(), (ROW{"FLASH", "8000000", "0x100000"}));
  _MEMMAP_SetMsgFunc(nullptr);
  EXPECT_EQ(
      s_Warnings,
      QStringList{"Cannot parse segment description. 'size' attribute expected but missing."});
}

// The Import button asks for the file in a file dialog; cancelled, nothing changes.
TEST_F(MemMapConfigDialogTest, ImportThroughTheFileDialog) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("map.xml");
  WriteFile(Path, R"(<Map><MemorySegment start="0x100" size="0x10" name="A"/></Map>)");
  Show();
  CPromptAnswerer Prompt;
  Prompt.Push(PROMPT_Escape());
  Click("buttonImport");
  EXPECT_TRUE(pDialog->GetRegions().isEmpty());
  Prompt.Push(PROMPT_File(Path));
  Click("buttonImport");
  EXPECT_EQ(Prompt.Unexpected(), 0);
  ASSERT_EQ(Prompt.Seen.size(), 2);
  EXPECT_EQ(Prompt.Seen[1].Title, "Import Lumbrix Memory Map");
  EXPECT_EQ(pDialog->GetRegionNames(), QStringList{"A"});
  EXPECT_EQ(pDialog->GetRegions(), QAddrRanges({{0x100, 0x10}}));
}

// With the main window as parent the defaults are the memory map's regions; with another
// parent the merged allocated sections of the program file (no device is selected here).
TEST_F(MemMapConfigDialogTest, LoadDefaultRegions) {
  QMainWindow Main;
  MEMMAPDLG_HOST Host;
  Host.pfMainWindow = [&Main]() -> QWidget* { return &Main; };
  CMemMapConfigDialog::SetHost(Host);
  MEMMAP_Init();
  MEMORY_SEGMENT Seg = {};
  Seg.Addr = 0x20000000;
  Seg.Size = 0x8000;
  MEMMAP_AddSegment(&Seg, "RAM");
  Seg.Addr = 0;
  MEMMAP_AddSegment(&Seg, nullptr);
  MEMMAP_SortSegments(MEMMAP_REGION);
  MEMMAP_UpdateLayout();
  {
    CMemMapConfigDialog Dialog(&Main);
    Dialog.AddRegion("old", 1, 1);
    QTest::mouseClick(Dialog.findChild<QToolButton*>("buttonLoadDefault"), Qt::LeftButton);
    EXPECT_EQ(Dialog.GetRegionNames(), QStringList({"", "RAM"}));
    EXPECT_EQ(Dialog.GetRegions(), QAddrRanges({{0, 0x8000}, {0x20000000, 0x8000}}));
  }
  MEMMAP_Exit();

  const std::string Path =
      std::string(TAVIO_SOURCE_DIR) + "/tests/fixtures/firmware/sim/basic_m3_O0.elf";
  static ELF_FILE* s_pFile = nullptr;
  s_pFile = ELFP_Open(Path.c_str(), true);
  ASSERT_NE(s_pFile, nullptr);
  ELFP_PROGRAM_FILE_FUNC* pfPrev = ELFP_SetProgramFileFunc([]() { return s_pFile; });
  QAddrRanges Expected;
  for (const RE_SECTION& s : ReadelfSections(Path)) {
    if ((s.Type == "PROGBITS" || s.Type == "NOBITS") && s.Flags.find('A') != std::string::npos &&
        s.Size)
      Expected.append({s.Addr, s.Size});
  }
  Util::MergeRanges(Expected, 0);
  ASSERT_FALSE(Expected.isEmpty());
  QStringList Names;
  for (int i = 0; i < Expected.size(); i++)
    Names.append(QStringLiteral("Region%1 (ELF)").arg(i));
  pDialog->LoadDefaultRegions();
  EXPECT_EQ(pDialog->GetRegionNames(), Names);
  EXPECT_EQ(pDialog->GetRegions(), Expected);
  ELFP_SetProgramFileFunc(pfPrev);
  ELFP_Close(s_pFile);
}
