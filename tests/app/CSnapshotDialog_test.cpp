// The snapshot dialog through its widgets: the check boxes and Select All, the settings word,
// the user-file lines, the default names, load mode's preview, the overwrite question and a
// show that runs no queued call.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/CSnapshotDialog.h"
#include "core/appsettings.h"
#include "core/hostif.h"
#include "core/snapshot.h"
#include "gui/framework/CUserFile.h"
#include "gui/windows/console/CConsoleWindow.h"
#include "gui/windows/memory/CMemMapConfigDialog.h"
#include "tests/app/mainwindow_test_util.h"
#include "tests/support/test_prompt.h"

namespace {

QStringList _Logged; // console lines while a test captures them
// Trims each text so a trailing line break does not end up in the captured line. The second
// argument is required by the callback's signature and is ignored.
void _Log(const QString& Text, I32) {
  _Logged << Text.trimmed();
}

class SnapshotDialogTest : public testing::Test {
protected:
  void SetUp() override {
    TEST_MainWindow("app_snapshot_dialog_test");
    // Read before a test writes its own flags, so TearDown can put the user's value back. It is an
    // invalid QVariant when the setting does not exist yet.
    Old = AppSettings::Value(Group, QStringLiteral("Flags"));
  }
  void TearDown() override {
    // The dialog must go first: its flags are in the setting once it is destroyed, so restoring
    // the old value before that could be undone. A setting that did not exist before is left as 0.
    pDialog.reset();
    AppSettings::SetValue(Group, QStringLiteral("Flags"), Old.isValid() ? Old : QVariant(0));
    CONSOLE_SetAddTextFunc(&CConsoleWindow::AddText); // back to the console
  }
  // Writes the flags before building the dialog, because a new dialog takes its check boxes from
  // the setting. The fixture keeps ownership; the returned pointer is valid until pDialog is reset
  // or replaced.
  CSnapshotDialog* Make(U32 Flags) {
    AppSettings::SetValue(Group, QStringLiteral("Flags"), Flags);
    pDialog = std::make_unique<CSnapshotDialog>(nullptr);
    return pDialog.get();
  }
  // Looks a box up by its Qt object name. An unknown name gives null, and the callers dereference
  // the result without a check.
  QCheckBox* Box(const char* sName) { return pDialog->findChild<QCheckBox*>(sName); }
  // Returns the names in the order of asBoxes, not in click order, so expected lists must follow
  // that order too.
  QStringList Checked() {
    QStringList l;
    for (const char* s : asBoxes)
      if (Box(s)->isChecked()) l << s;
    return l;
  }
  void ClickSelectAll() {
    QCheckBox* p = Box("checkBoxSelectAll");
    // Clicks 6 pixels from the left edge, on the indicator. The default click point is the
    // widget's centre, which can lie beyond the text of a wide check box, where a click does not
    // toggle it.
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(6, p->height() / 2));
  }

  const QStringList Group = {QStringLiteral("AppData"), QStringLiteral("SnapshotDialog")};
  // The seven content boxes, one for each of the low seven flag bits. Select All is left out
  // because its state is derived from these.
  const char* const asBoxes[7] = {"checkBoxTrace",    "checkBoxHSS",     "checkBoxPowerTrace",
                                  "checkBoxTerminal", "checkBoxConsole", "checkBoxRAM",
                                  "checkBoxRegs"};
  QVariant Old;
  std::unique_ptr<CSnapshotDialog> pDialog;
};

} // namespace

TEST_F(SnapshotDialogTest, FlagsSettingAndSelectAll) {
  // A set bit means the box is not checked. 0x44 has bits 2 and 6 set, so two of the seven boxes,
  // trace and console, start clear and the other five start checked.
  CSnapshotDialog* p = Make(0x44);
  p->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
  EXPECT_EQ(Checked(), QStringList({"checkBoxHSS", "checkBoxPowerTrace", "checkBoxTerminal",
                                    "checkBoxRAM", "checkBoxRegs"}));
  EXPECT_EQ(Box("checkBoxSelectAll")->checkState(), Qt::PartiallyChecked);
  EXPECT_EQ(p->GetFlags(), 0x44u);
  // partly checked: a click clears every box
  ClickSelectAll();
  EXPECT_EQ(Checked(), QStringList());
  EXPECT_EQ(Box("checkBoxSelectAll")->checkState(), Qt::Unchecked);
  // With no box checked all seven bits are set, which gives 0x7F rather than 0.
  EXPECT_EQ(p->GetFlags(), 0x7Fu);
  // unchecked: a click checks every enabled box
  Box("checkBoxRegs")->setEnabled(false);
  ClickSelectAll();
  // Six of seven: the disabled box is skipped, and since it still counts as unchecked, Select All
  // stays partly checked.
  EXPECT_EQ(Checked().size(), 6);
  EXPECT_FALSE(Box("checkBoxRegs")->isChecked());
  EXPECT_EQ(Box("checkBoxSelectAll")->checkState(), Qt::PartiallyChecked);
  Box("checkBoxRegs")->setEnabled(true);
  // a single box updates Select All
  QTest::mouseClick(Box("checkBoxRegs"), Qt::LeftButton, {},
                    QPoint(6, Box("checkBoxRegs")->height() / 2));
  EXPECT_EQ(Box("checkBoxSelectAll")->checkState(), Qt::Checked);
  EXPECT_EQ(p->GetFlags(), 0u);
  // the flags are kept when the dialog goes; unknown bits are dropped
  p->SetFlags(0xFF01);
  EXPECT_EQ(p->GetFlags(), 0x01u);
  pDialog.reset();
  EXPECT_EQ(AppSettings::Value(Group, QStringLiteral("Flags")).toUInt(), 0x01u);
}

TEST_F(SnapshotDialogTest, UserFileLines) {
  CSnapshotDialog* p = Make(0);
  // From here the console messages of the user-file parser land in _Logged; TearDown restores the
  // console function.
  CONSOLE_SetAddTextFunc(_Log);
  _Logged.clear();
  const QString Text =
      QStringLiteral("Other=1\n"
                     "SnapshotMemoryRegion=\"RAM0\", Address=0x20000000, Size=0x8000\n"
                     "SnapshotMemoryRegion=\"Bad\", Address=0x20000000, Size=0x80G0\n"
                     "SnapshotMemoryRegion=\"Short\", Address=0x1\n"
                     "SnapshotRegister=\"R0\"\n"
                     "SnapshotRegister=\"R0\"\n"
                     "SnapshotRegister\n");
  CUserFile File = CUserFile::FromText(QStringLiteral("x.ydebug.user"), Text);
  // A region that exists before the load. It must be gone afterwards, since a file with region
  // lines replaces the list instead of adding to it.
  p->GetRegionDialog()->AddRegion(QStringLiteral("Old"), 0x100, 0x10);
  p->ConfigureUser(&File);
  ASSERT_EQ(p->GetRegionDialog()->GetRegionNames(), QStringList({"RAM0"}));
  EXPECT_EQ(p->GetRegionDialog()->GetRegions()[0].Start, 0x20000000u);
  EXPECT_EQ(p->GetRegionDialog()->GetRegions()[0].Size, 0x8000u);
  EXPECT_TRUE(
      _Logged.filter(QStringLiteral("Invalid argument 0x80G0 at user file line 2")).size() == 1)
      << _Logged.join('|').toStdString();
  EXPECT_EQ(_Logged.filter(QStringLiteral("Invalid format at user file line 6")).size(), 1);
  // A region line without a size adds no region and its name is not reported, yet the line is
  // still written back below.
  EXPECT_EQ(_Logged.filter(QStringLiteral("Short")).size(), 0);
  // written back unchanged: the region dialog was not closed with Save to Project
  p->GetRegionDialog()->AddRegion(QStringLiteral("Edited"), 0x200, 0x20);
  // Even the region lines that failed to parse are kept word for word. The repeated R0 line
  // appears once, and the line without a value is dropped.
  const QString Expected =
      QStringLiteral("SnapshotMemoryRegion=\"RAM0\", Address=0x20000000, Size=0x8000\n"
                     "SnapshotMemoryRegion=\"Bad\", Address=0x20000000, Size=0x80G0\n"
                     "SnapshotMemoryRegion=\"Short\", Address=0x1\n"
                     "SnapshotRegister=\"R0\"");
  EXPECT_EQ(p->GetUserConfigStr(&File).toStdString(), Expected.toStdString());
  // a second load does not double the register lines
  p->ConfigureUser(&File);
  EXPECT_EQ(p->GetUserConfigStr(&File).toStdString(), Expected.toStdString());
  EXPECT_EQ(p->GetRegionDialog()->GetRegionNames(), QStringList({"RAM0"}));
  // The second load removed "Edited" again, so it is added once more for the checks that follow.
  p->GetRegionDialog()->AddRegion(QStringLiteral("Edited"), 0x200, 0x20);
  // a user file without region lines leaves the regions as they are
  CUserFile None = CUserFile::FromText(QStringLiteral("y.ydebug.user"), QStringLiteral("A=1\n"));
  p->ConfigureUser(&None);
  EXPECT_EQ(p->GetRegionDialog()->GetRegionNames(), QStringList({"RAM0", "Edited"}));
  // The regions survive this load but the remembered lines do not, so nothing is written for a
  // file that had none.
  EXPECT_EQ(p->GetUserConfigStr(&None), QString());
  // closed with Save to Project: the dialog's regions are written
  CPromptAnswerer Answerer;
  // Queued before the call that opens the region dialog, so the answer is ready when that dialog
  // waits for one. The slot is invoked by name and must stay reachable through Qt's meta-object
  // system.
  Answerer.Push({[](QDialog* d) { QMetaObject::invokeMethod(d, "OnButtonSaveToProjectClicked"); },
                 false,
                 {},
                 {},
                 0,
                 0,
                 false});
  p->OnButtonSelectRegionsClicked();
  // The text is now built from the region list, so the "Bad" and "Short" lines, which never became
  // regions, are gone.
  EXPECT_EQ(p->GetUserConfigStr(&None).toStdString(),
            "SnapshotMemoryRegion=\"RAM0\", Address=0x20000000, Size=0x8000\n"
            "SnapshotMemoryRegion=\"Edited\", Address=0x200, Size=0x20");
}

TEST_F(SnapshotDialogTest, DefaultNames) {
  const QString Date = QDate::currentDate().toString(QStringLiteral("yyMMdd"));
  // Only a trailing ".ydebug" is cut off: "my.app.ydebug" keeps its inner dot, and "appfile" is
  // used whole. An empty project path leaves just the underscore and the date.
  const struct {
    const char* sProject;
    QString Name;
  } aCase[] = {
      {"/work/app.ydebug", "app_" + Date + ".ysnap"},
      {"/work/my.app.ydebug", "my.app_" + Date + ".ysnap"},
      {"/work/appfile", "appfile_" + Date + ".ysnap"},
      {"", "_" + Date + ".ysnap"},
  };
  for (const auto& c : aCase)
    EXPECT_EQ(CSnapshotDialog::GetDefaultName(QString::fromLatin1(c.sProject)), c.Name)
        << c.sProject;
  CSnapshotDialog* p = Make(0);
  EXPECT_TRUE(p->GetFilePath().endsWith(".ysnap"));
  EXPECT_EQ(p->GetFilePath(), p->GetDefaultPath());
}

TEST_F(SnapshotDialogTest, LoadModeShowsTheProducerText) {
  QTemporaryDir Dir;
  const QString Snap = Dir.filePath("a.ysnap");
  SNAPSHOT_SetHostAPI(nullptr, SNAPSHOT_VERSION);
  // 0x7F is the word the dialog gives with every box clear. The call returns 0 on success;
  // otherwise the error text is added to the failure.
  ASSERT_EQ(SNAPSHOT_Save(Snap.toUtf8().constData(), 0x7F), 0) << SNAPSHOT_ErrorText;
  const QString Other = Dir.filePath("b.txt");
  QFile f(Other);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a snapshot at all");
  // Closed before the dialog reads the file, so that the buffered text is on disk.
  f.close();
  CSnapshotDialog* p = Make(0);
  p->SetSaveMode(false);
  p->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
  EXPECT_EQ(p->windowTitle(), "Load Debug Snapshot");
  // isVisible is also false for children of a hidden window, so the dialog has to be shown before
  // these two checks mean anything.
  EXPECT_FALSE(p->findChild<QWidget*>("frameSaveSnapshot")->isVisible());
  EXPECT_TRUE(p->findChild<QWidget*>("groupBoxSnapshotInfo")->isVisible());
  QLineEdit* pEdit = p->findChild<QLineEdit*>("editBoxFile");
  QLabel* pKeys = p->findChild<QLabel*>("labelProperty");
  QLabel* pValues = p->findChild<QLabel*>("labelValue");
  QPushButton* pOk = p->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
  // Setting the text is enough to refresh the preview; no Enter or loss of focus is needed.
  pEdit->setText(Snap);
  EXPECT_EQ(
      pKeys->text().split('\n'),
      QStringList({"Producer:", "Created:", "Target device:", "CPU model:", "Emulator model:",
                   "Program file:", "Project file:", "Byte order:", "Data size:", "File size:"}));
  const QStringList Values = pValues->text().split('\n');
  // Keys and values are two labels matched line by line, so a field without a value still needs
  // its own line. An assert, because the indexes below would otherwise run past the list.
  ASSERT_EQ(Values.size(), 10);
  EXPECT_EQ(Values[0], "Tavio V3.30b");
  EXPECT_EQ(Values[8], "1 KB");
  EXPECT_EQ(Values[9], "1 KB");
  EXPECT_TRUE(pOk->isEnabled());
  pEdit->setText(Other);
  // The error takes the place of the keys and the values are emptied, so nothing from the previous
  // snapshot stays on screen.
  EXPECT_EQ(pKeys->text(), "not a valid snapshot file");
  EXPECT_EQ(pValues->text(), "");
  EXPECT_FALSE(pOk->isEnabled());
  // save mode needs no readable file
  p->SetSaveMode(true);
  EXPECT_EQ(p->windowTitle(), "Save Debug Snapshot");
  EXPECT_TRUE(pOk->isEnabled());
  p->reject();
}

TEST_F(SnapshotDialogTest, SavingOverAnExistingFileAsksFirst) {
  QTemporaryDir Dir;
  const QString Path = Dir.filePath("old.ysnap");
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("old");
  f.close();
  CSnapshotDialog* p = Make(0);
  p->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p));
  p->findChild<QLineEdit*>("editBoxFile")->setText(Path);
  QPushButton* pOk = p->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
  CPromptAnswerer Answerer;
  // The answer goes in before the click, because the click does not return until the overwrite
  // question has been answered.
  Answerer.Push(PROMPT_Click(QMessageBox::No));
  QTest::mouseClick(pOk, Qt::LeftButton);
  // No leaves the dialog open, so the user can choose another name. The second click below asks
  // again, and Yes then accepts the dialog.
  EXPECT_TRUE(p->isVisible());
  EXPECT_EQ(Answerer.Seen.size(), 1);
  Answerer.Push(PROMPT_Click(QMessageBox::Yes));
  QTest::mouseClick(pOk, Qt::LeftButton);
  EXPECT_FALSE(p->isVisible());
  EXPECT_EQ(p->result(), QDialog::Accepted);
  EXPECT_EQ(Answerer.Unexpected(), 0);
}

// Showing the dialog runs no queued call, so a close queued by whoever shows it (an answerer,
// a script) comes once exec's loop runs, and exec returns. Before the mend the show processed
// events: the close came first and exec then waited for ever. The dialog still takes its size.
TEST_F(SnapshotDialogTest, ShowingRunsNoQueuedCall) {
  CSnapshotDialog* p = Make(0);
  p->SetSaveMode(true);
  bool Ran = false;
  // A queued call runs only when events are processed, so Ran tells whether show did that. The
  // lambda holds a reference to a local, so it has to run before the test ends.
  QMetaObject::invokeMethod(
      qApp, [&] { Ran = true; }, Qt::QueuedConnection);
  p->show();
  ASSERT_FALSE(Ran); // else the exec below would never return
  const QFontMetrics Fm(QApplication::font());
  // The width is 70 digits of the application font, or the minimum width if that is larger; the
  // height is the minimum height.
  EXPECT_EQ(p->width(), qMax(70 * Fm.horizontalAdvance(QLatin1Char('0')), p->minimumWidth()));
  EXPECT_EQ(p->height(), p->minimumHeight());
  EXPECT_GT(p->minimumHeight(), 0);
  p->hide();
  // Processes events until the queued call has run, so it is no longer pending when exec starts.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Ran; }, 5000));
  CPromptAnswerer Answerer;
  // Here the answerer presses Cancel on the snapshot dialog itself, which is why the one dialog it
  // has seen carries the save title.
  Answerer.Push(PROMPT_Click(QDialogButtonBox::Cancel));
  EXPECT_EQ(p->exec(), QDialog::Rejected);
  EXPECT_EQ(Answerer.Seen.size(), 1);
  EXPECT_EQ(Answerer.Last().Title, "Save Debug Snapshot");
  EXPECT_EQ(Answerer.Unexpected(), 0);
}
