// The file selection dialog through its real widgets, with the file dialog answered: the
// remembered path, the "..." button, OK and Cancel, and the host's question.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/appsettings.h"
#include "core/hostif.h"
#include "gui/windows/source/CFileSelectionDialog.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/support/test_prompt.h"

namespace {

QString _Remembered() {
  return AppSettings::Value({"AppData", "FileSelectionDialog"}, "LastInputFilePath").toString();
}

void _SetRemembered(const QString& Path) {
  AppSettings::SetValue({"AppData", "FileSelectionDialog"}, "LastInputFilePath", Path);
}

// A file dialog answer that also records the dialog's start folder and filters.
PROMPT_ANSWER _ChooseFile(const QString& Path, QString* pFolder, QStringList* pFilters) {
  PROMPT_ANSWER Answer = PROMPT_File(Path);
  const auto Type = Answer.Action;
  Answer.Action = [Type, pFolder, pFilters](QDialog* pDialog) {
    if (QFileDialog* pFiles = qobject_cast<QFileDialog*>(pDialog)) {
      *pFolder = pFiles->directory().absolutePath();
      *pFilters = pFiles->nameFilters();
    }
    Type(pDialog);
  };
  return Answer;
}

void _Click(CFileSelectionDialog& Dialog, QDialogButtonBox::StandardButton Button) {
  Dialog.m_Ui.buttonBox->button(Button)->click();
}

class FileSelectionDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    _SetRemembered(QString());
    ASSERT_TRUE(m_Dir.isValid());
    m_Lib = m_Dir.filePath("libcore.so");
    QFile File(m_Lib);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
  }
  // The application exists before the answerer installs itself on it.
  struct APP {
    APP() { SRCTEST_App(); }
  } m_App;
  QTemporaryDir m_Dir;
  QString m_Lib;
  CPromptAnswerer m_Answers;
};

} // namespace

TEST_F(FileSelectionDialogTest, FormAndFirstUse) {
  CFileSelectionDialog Dialog;
  EXPECT_EQ(Dialog.objectName(), "FileSelectionDialog");
  EXPECT_TRUE(Dialog.isModal());
  EXPECT_TRUE(Dialog.m_Ui.editBoxFile->isReadOnly());
  EXPECT_EQ(Dialog.m_Ui.buttonSelectFile->text(), "...");
  EXPECT_EQ(Dialog.m_Ui.buttonSelectFile->toolTip(), "Choose via Dialog");
  EXPECT_EQ(Dialog.m_Ui.buttonBox->standardButtons(),
            QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(Dialog.GetFilePath(), "");
  // "..." offers the library files; the chosen path lands in the box; OK remembers it.
  QString Folder;
  QStringList Filters;
  m_Answers.Push(_ChooseFile(m_Lib, &Folder, &Filters));
  QTest::mouseClick(Dialog.m_Ui.buttonSelectFile, Qt::LeftButton);
  EXPECT_EQ(m_Answers.Last().Title, "Open File");
  // The file dialog shows the filters without the leading blank of the library filter.
  EXPECT_EQ(Filters, QStringList({"Library Files (*.so)", "All Files (*)"}));
  EXPECT_EQ(Dialog.GetFilePath(), m_Lib);
  _Click(Dialog, QDialogButtonBox::Ok);
  EXPECT_EQ(Dialog.result(), QDialog::Accepted);
  EXPECT_EQ(_Remembered(), m_Lib);
  // The next dialog offers it and starts the file dialog in its folder.
  CFileSelectionDialog Next;
  EXPECT_EQ(Next.GetFilePath(), m_Lib);
  m_Answers.Push(_ChooseFile(m_Lib, &Folder, &Filters));
  QTest::mouseClick(Next.m_Ui.buttonSelectFile, Qt::LeftButton);
  EXPECT_EQ(Folder, m_Dir.path());
  EXPECT_EQ(m_Answers.Unexpected(), 0);
}

// Edge cases. Columns: remembered path, file dialog answer (empty: cancelled), button, path
// remembered afterwards.
TEST_F(FileSelectionDialogTest, CancelAndTyping) {
  const struct {
    bool Remembered;
    bool Choose;
    QDialogButtonBox::StandardButton Button;
    bool RememberedAfter;
    const char* sWhat;
  } aCases[] = {
      {true, false, QDialogButtonBox::Ok, false, "cancelled file dialog, then OK: empty"},
      {true, true, QDialogButtonBox::Cancel, true, "Cancel keeps the remembered path"},
      {true, false, QDialogButtonBox::Cancel, true, "Cancel after an emptied box"},
      {false, true, QDialogButtonBox::Ok, true, "first use, chosen, OK"},
  };
  for (const auto& Case : aCases) {
    _SetRemembered(Case.Remembered ? m_Lib : QString());
    CFileSelectionDialog Dialog;
    m_Answers.Push(Case.Choose ? PROMPT_File(m_Lib) : PROMPT_Escape());
    QTest::mouseClick(Dialog.m_Ui.buttonSelectFile, Qt::LeftButton);
    EXPECT_EQ(Dialog.GetFilePath(), Case.Choose ? m_Lib : QString()) << Case.sWhat;
    _Click(Dialog, Case.Button);
    EXPECT_EQ(_Remembered(), Case.RememberedAfter ? m_Lib : QString()) << Case.sWhat;
  }
  // Typing into the box changes nothing.
  _SetRemembered(m_Lib);
  CFileSelectionDialog Dialog;
  Dialog.show();
  Dialog.m_Ui.editBoxFile->setFocus();
  QTest::keyClicks(Dialog.m_Ui.editBoxFile, "typed");
  QTest::keyClick(Dialog.m_Ui.editBoxFile, Qt::Key_Backspace);
  EXPECT_EQ(Dialog.GetFilePath(), m_Lib);
  EXPECT_EQ(m_Answers.Unexpected(), 0);
}

// The host's question runs the dialog with its title and message: the path on OK, nothing on
// Cancel.
TEST_F(FileSelectionDialogTest, HostQuestion) {
  CFileSelectionDialog::InstallAsHostDialog();
  _SetRemembered(m_Lib);
  QString Path = "unchanged";
  m_Answers.Push(PROMPT_Click(QDialogButtonBox::Ok));
  EXPECT_TRUE(FILEDLG_Select("Plug-in", "Where is the library?", "", &Path));
  EXPECT_EQ(Path, m_Lib);
  EXPECT_EQ(m_Answers.Last().Title, "Plug-in");
  EXPECT_EQ(m_Answers.Last().Text, "Where is the library?");
  Path = "unchanged";
  m_Answers.Push(PROMPT_Click(QDialogButtonBox::Cancel));
  EXPECT_FALSE(FILEDLG_Select("Plug-in", "Where is the library?", "", &Path));
  EXPECT_EQ(Path, "unchanged");
  FILEDLG_SetSelectFunc(nullptr);
  EXPECT_EQ(m_Answers.Unexpected(), 0);
}
