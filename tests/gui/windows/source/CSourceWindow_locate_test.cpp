// Source files that the program names where they are not: the bar above the text that offers
// to locate them, the question it asks, and what the answer makes of the other files.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/yfile.h"
#include "gui/windows/source/CFileFinder.h"
#include "gui/windows/source/CSourceWindow.h"
#include "symbols/symdb.h"
#include "tests/gui/windows/source/srctest_program.h"
#include "tests/support/test_prompt.h"

namespace {

// The folder the fixture's debug information names, which is not on this machine.
const QString WRITTEN = QStringLiteral("/home/builder/elsewhere/firmware");
const QString SIM_DIR = QStringLiteral(TAVIO_FIRMWARE_DIR);

QString _Text(const QString& Path) {
  return QString::fromUtf8(YFile::ReadData(Path, 0));
}

// The bar's text while it shows, else empty.
QString _Bar(const CSourceWindow* pWindow) {
  const QWidget* pBar = pWindow->findChild<QWidget*>(QStringLiteral("frameMissingFile"));
  if (pBar == nullptr || !pBar->isVisible()) return QString();
  return pBar->findChild<QLabel*>(QStringLiteral("labelMissingFile"))->text();
}

// Clicks "Locate File..." and answers the file selection dialog through its file dialog with
// Path; an empty path cancels the selection dialog.
void _Locate(CSourceWindow* pWindow, CPromptAnswerer* pPrompts, const QString& Path) {
  if (Path.isEmpty()) {
    pPrompts->Push(PROMPT_Click(QDialogButtonBox::Cancel));
  } else {
    PROMPT_ANSWER Choose;
    Choose.Action = [](QDialog* pDialog) {
      QTest::mouseClick(pDialog->findChild<QToolButton*>(QStringLiteral("buttonSelectFile")),
                        Qt::LeftButton);
    };
    Choose.Button = QDialogButtonBox::Ok;
    pPrompts->Push(Choose);
    pPrompts->Push(PROMPT_File(Path));
  }
  auto* pButton = pWindow->findChild<QPushButton*>(QStringLiteral("buttonLocateFile"));
  ASSERT_NE(pButton, nullptr);
  QTest::mouseClick(pButton, Qt::LeftButton);
}

class SourceLocateTest : public SRCTEST_PROGRAM<::testing::Test> {
protected:
  void SetUp() override {
    SRCTEST_PROGRAM::SetUp();
    CFileFinder::GetInstance()->Reset();
    Open("basic_m3_O0_elsewhere.elf");
    if (HasFatalFailure()) return;
    m_pWindow = CSourceWindow::GetInstance();
    m_pWindow->resize(800, 600);
    m_pWindow->show();
    m_BasicNo = ELF_GetSrcFileNo(WRITTEN + "/basic.c");
    m_StartupNo = ELF_GetSrcFileNo(WRITTEN + "/sim_startup.c");
  }
  void TearDown() override {
    delete m_pWindow;
    CFileFinder::GetInstance()->Reset();
    SRCTEST_PROGRAM::TearDown();
  }
  CSourceWindow* m_pWindow = nullptr;
  U32 m_BasicNo = 0;   // basic.c's file number
  U32 m_StartupNo = 0; // sim_startup.c's
};

// The bar follows the shown document and the PC: the PC in a missing file shows it, also when
// the missing file's blank document is the one shown; another file shown hides it. Nothing is
// asked until the user clicks, and a cancelled question changes nothing.
TEST_F(SourceLocateTest, TheBarNamesTheMissingFileOfThePcAndOfTheShownDocument) {
  ASSERT_EQ(ELF_GetSrcFilePath(m_BasicNo), WRITTEN + "/basic.c");
  ASSERT_FALSE(QFile::exists(WRITTEN + "/basic.c"));
  CPromptAnswerer Prompts;
  m_pWindow->ShowPcLoc(CSrcLoc(m_StartupNo, 15));
  EXPECT_EQ(_Bar(m_pWindow), "Source file not found: " + WRITTEN + "/sim_startup.c");
  // The blank document of the missing file, opened by its path, is shown with the bar.
  m_pWindow->Open(WRITTEN + "/basic.c");
  EXPECT_EQ(m_pWindow->GetActiveFileNo(), m_BasicNo);
  EXPECT_EQ(_Bar(m_pWindow), "Source file not found: " + WRITTEN + "/basic.c");
  m_pWindow->ShowPcLoc(CSrcLoc(m_BasicNo, 184));
  EXPECT_EQ(_Bar(m_pWindow), "Source file not found: " + WRITTEN + "/basic.c");
  // A file that exists, shown: no bar; back on the missing one: the bar again.
  m_pWindow->Open(SIM_DIR + "/build.sh");
  EXPECT_EQ(_Bar(m_pWindow), QString());
  m_pWindow->Open(WRITTEN + "/basic.c");
  EXPECT_EQ(_Bar(m_pWindow), "Source file not found: " + WRITTEN + "/basic.c");
  EXPECT_TRUE(Prompts.Seen.isEmpty());
  _Locate(m_pWindow, &Prompts, QString());
  ASSERT_EQ(Prompts.Seen.size(), 1);
  EXPECT_EQ(Prompts.Seen[0].sClass, "CFileSelectionDialog");
  EXPECT_TRUE(Prompts.Seen[0].Text.contains(WRITTEN + "/basic.c"));
  EXPECT_EQ(_Bar(m_pWindow), "Source file not found: " + WRITTEN + "/basic.c");
  // The document still says that its file was not found.
  EXPECT_EQ(m_pWindow->GetEditor()->GetDocText(),
            "File not found:\n\n" + WRITTEN +
                "/basic.c\n\nPlease use the source files window to locate the file manually");
  EXPECT_FALSE(ELF_SrcFileExists(m_BasicNo));
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// The answer shows the file at the PC line, and its folder stands for the folder the program
// names: the other file of that tree is found without a question, at the next PC in it.
TEST_F(SourceLocateTest, TheAnswerShowsTheFileAndFindsTheOthersOfItsTree) {
  CPromptAnswerer Prompts;
  m_pWindow->ShowPcLoc(CSrcLoc(m_BasicNo, 184));
  ASSERT_EQ(_Bar(m_pWindow), "Source file not found: " + WRITTEN + "/basic.c");
  _Locate(m_pWindow, &Prompts, SIM_DIR + "/basic.c");
  ASSERT_EQ(Prompts.Seen.size(), 2);
  EXPECT_EQ(_Bar(m_pWindow), QString());
  EXPECT_EQ(m_pWindow->GetActiveFileNo(), m_BasicNo);
  EXPECT_EQ(m_pWindow->GetEditor()->GetDocText(), _Text(SIM_DIR + "/basic.c"));
  EXPECT_EQ(m_pWindow->GetPcTextPos().y(), 183);
  EXPECT_TRUE(ELF_SrcFileExists(m_BasicNo));
  EXPECT_EQ(CFileFinder::GetInstance()->FindFile(WRITTEN + "/basic.c", false),
            SIM_DIR + "/basic.c");
  // The next stop, in the other file of the tree.
  m_pWindow->ShowPcLoc(CSrcLoc(m_StartupNo, 15));
  EXPECT_EQ(_Bar(m_pWindow), QString());
  EXPECT_EQ(m_pWindow->GetActiveFileNo(), m_StartupNo);
  EXPECT_EQ(m_pWindow->GetEditor()->GetDocText(), _Text(SIM_DIR + "/sim_startup.c"));
  EXPECT_EQ(m_pWindow->GetPcTextPos().y(), 14);
  EXPECT_EQ(Prompts.Seen.size(), 2);
  EXPECT_EQ(Prompts.Unexpected(), 0);
}

// A file chosen under another name stands for the missing one alone: no folder is substituted,
// so the other files of the tree stay missing.
TEST_F(SourceLocateTest, AFileOfAnotherNameStandsForTheMissingOneAlone) {
  QTemporaryDir Dir;
  const QString Copy = Dir.filePath(QStringLiteral("renamed.c"));
  ASSERT_TRUE(QFile::copy(SIM_DIR + "/basic.c", Copy));
  QFile::copy(SIM_DIR + "/sim_startup.c", Dir.filePath(QStringLiteral("sim_startup.c")));
  m_pWindow->UseFileFor(WRITTEN + "/basic.c", Copy);
  EXPECT_EQ(m_pWindow->LocateFile(WRITTEN + "/basic.c"), Copy);
  EXPECT_EQ(m_pWindow->LocateFile(WRITTEN + "/sim_startup.c"), QString());
  m_pWindow->ShowPcLoc(CSrcLoc(m_StartupNo, 15));
  EXPECT_EQ(_Bar(m_pWindow), "Source file not found: " + WRITTEN + "/sim_startup.c");
  m_pWindow->ShowPcLoc(CSrcLoc(m_BasicNo, 184));
  EXPECT_EQ(_Bar(m_pWindow), QString());
  EXPECT_EQ(m_pWindow->GetEditor()->GetDocText(), _Text(Copy));
}

} // namespace
