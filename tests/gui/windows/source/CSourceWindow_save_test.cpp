// Source documents written back and closed: real files in a temporary folder saved and read
// back byte for byte (line endings, byte-order mark, the locale's codec, the question for mixed
// endings), Save As and Save Copy As, a failed write, the questions before closing answered
// through the prompt answerer, the tab's close button and the File.Close command.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <unistd.h>

#include "core/strconv.h"
#include "core/yfile.h"
#include "gui/windows/source/CSourceWindow.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdbody.h"
#include "tests/gui/windows/source/srctest_util.h"
#include "tests/support/test_prompt.h"

namespace {

const int CMD_FILE_CLOSE = ACTION_ID("File.Close");

QByteArray _Read(const QString& Path) {
  return YFile::ReadData(Path, 0);
}

bool _Write(const QString& Path, const QByteArray& Bytes) {
  QFile f(Path);
  return f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size();
}

// Lines "line 1" to "line N", each ended by the ending.
QByteArray _Lines(int N, const char* sEnding) {
  QByteArray b;
  for (int i = 1; i <= N; i++)
    b += "line " + QByteArray::number(i) + sEnding;
  return b;
}

// Picks the line-ending choice of that index and accepts.
PROMPT_ANSWER _ChooseEol(int Index) {
  PROMPT_ANSWER a;
  a.Action = [Index](QDialog* pDialog) {
    pDialog->findChild<QComboBox*>(QStringLiteral("comboBox"))->setCurrentIndex(Index);
  };
  a.Button = QDialogButtonBox::Ok;
  return a;
}

class SourceSaveTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    SRCTEST_App();
    ACTION_InitTable();
  }
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    pMain = std::make_unique<QMainWindow>();
    W = CSourceWindow::GetInstance(pMain.get());
    pMain->setCentralWidget(W);
    pMain->resize(800, 600);
    pMain->show();
  }
  void TearDown() override {
    delete W;
    pMain.reset();
    CMDBODY_Clear();
  }
  // A file of the folder with those bytes, opened as the current document.
  QString OpenFile(const QString& Name, const QByteArray& Bytes) {
    const QString Path = Dir.filePath(Name);
    EXPECT_TRUE(_Write(Path, Bytes));
    W->Open(Path);
    return Path;
  }
  // Types into the current document at its start: it becomes modified.
  void Edit(const QString& Text) {
    pMain->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pMain.get()));
    W->GetEditor()->GetCanvas()->setFocus();
    W->GetEditor()->SetCursor(QPoint(0, 0));
    QTest::keyClicks(W->GetEditor()->GetCanvas(), Text);
  }
  bool Modified(const QString& Path) const { return W->GetFile(Path).Modified; }

  QTemporaryDir Dir;
  std::unique_ptr<QMainWindow> pMain;
  CSourceWindow* W = nullptr;
};

// Every file saved unchanged is written back with its own bytes, mixed endings as the chosen
// format says; the edit of a document is written with the document's endings.
TEST_F(SourceSaveTest, SavedFilesKeepTheirBytes) {
  QStringEncoder Locale(QStringConverter::System);
  const QByteArray LocaleText = Locale.encode(QStringLiteral("int x; // \u00e4\u00f6\n"));
  const QByteArray Mixed = "a\r\nb\nc\r\nd\ne\r\n";
  struct CASE {
    const char* sName;
    QByteArray Bytes;
    int Choice;        // the answer of the line-ending question; -1 none asked
    QByteArray Expect; // the bytes written
  };
  const CASE aCase[] = {
      {"lf.c", _Lines(12, "\n"), -1, _Lines(12, "\n")},
      {"crlf12.c", _Lines(12, "\r\n"), -1, _Lines(12, "\r\n")},
      {"crlf9.c", _Lines(9, "\r\n"), -1, _Lines(9, "\r\n")},
      {"crlf1.c", _Lines(1, "\r\n"), -1, _Lines(1, "\r\n")},
      {"mixed_crlf.c", Mixed, 0, "a\r\nb\r\nc\r\nd\r\ne\r\n"},
      {"mixed_lf.c", Mixed, 1, "a\nb\nc\nd\ne\n"},
      {"mixed_cr.c", Mixed, 2, "a\rb\rc\rd\re\r"},
      {"mixed_none.c", Mixed, 3, "a\nb\nc\nd\ne\n"},
      {"bom.c", "\xEF\xBB\xBFint y; // \xC3\xA4\n", -1, "\xEF\xBB\xBFint y; // \xC3\xA4\n"},
      {"locale.c", LocaleText, -1, LocaleText},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    CPromptAnswerer Prompts;
    if (c.Choice >= 0) Prompts.Push(_ChooseEol(c.Choice));
    const QString Path = OpenFile(c.sName, c.Bytes);
    QSignalSpy Saved(W, &CSourceWindow::DocumentSaved);
    EXPECT_EQ(0, W->Save(Path));
    EXPECT_EQ(c.Expect, _Read(Path));
    EXPECT_EQ(1, Saved.count());
    EXPECT_EQ(c.Choice >= 0 ? 1 : 0, Prompts.Seen.size());
    EXPECT_EQ(0, Prompts.Unexpected());
    EXPECT_TRUE(W->IsDocumentModified(W->GetFileNo(Path))); // saved since the reset
  }
  // An edit written with CR+LF; the document is no longer modified, but saved.
  const QString Path = Dir.filePath("crlf12.c");
  W->Open(Path);
  Edit("xy");
  ASSERT_TRUE(Modified(Path));
  EXPECT_EQ(0, W->Save(Path));
  EXPECT_EQ("xy" + _Lines(12, "\r\n"), _Read(Path));
  EXPECT_FALSE(Modified(Path));
  EXPECT_TRUE(W->HasModifiedDocument(true));
  W->ResetFileSaveStates();
  EXPECT_FALSE(W->IsDocumentModified(W->GetFileNo(Path)));
  EXPECT_FALSE(W->HasModifiedDocument());
  EXPECT_EQ(-1, W->Save(QStringLiteral("no_such_document.c")));
}

// Save As writes the new file and shows it in the first tab instead of the old document; Save
// Copy As writes the copy and leaves the document modified; a failed write returns -1 and
// changes nothing.
TEST_F(SourceSaveTest, SaveAsCopyAsAndAFailedWrite) {
  const QString Other = OpenFile("other.c", "int o;\n");
  const QString Old = OpenFile("old.c", "int a;\n");
  Edit("z");
  const QString Copy = Dir.filePath("copy.c");
  EXPECT_EQ(0, W->SaveCopyAs(Old, Copy));
  EXPECT_EQ("zint a;\n", _Read(Copy));
  EXPECT_TRUE(Modified(Old));
  EXPECT_EQ("int a;\n", _Read(Old));
  const QString New = Dir.filePath("new.c");
  EXPECT_EQ(0, W->SaveAs(Old, New));
  EXPECT_EQ("zint a;\n", _Read(New));
  EXPECT_FALSE(W->IsOpen(Old));
  EXPECT_EQ(New, W->GetTabFilePath(0));
  EXPECT_TRUE(W->IsOpen(Other));
  // The folder gone under the document: nothing is written and nothing changes.
  QTemporaryDir Gone;
  const QString Lost = Gone.filePath("lost.c");
  ASSERT_TRUE(_Write(Lost, "int l;\n"));
  W->Open(Lost);
  Edit("q");
  std::vector<QString> Targets = {Lost};
  QDir RO(Dir.filePath("ro"));
  if (geteuid() != 0) { // root writes into read-only folders
    ASSERT_TRUE(QDir(Dir.path()).mkdir("ro"));
    const QString InRO = RO.filePath("r.c");
    ASSERT_TRUE(_Write(InRO, "int r;\n"));
    QFile::setPermissions(RO.path(), QFile::ReadOwner | QFile::ExeOwner);
    W->Open(InRO);
    Edit("q");
    Targets.push_back(InRO);
  }
  ASSERT_TRUE(QDir(Gone.path()).removeRecursively());
  for (const QString& Path : Targets) {
    SCOPED_TRACE(Path.toStdString());
    const QByteArray Before = _Read(Path);
    QSignalSpy Saved(W, &CSourceWindow::DocumentSaved);
    EXPECT_EQ(-1, W->Save(Path));
    EXPECT_EQ(Before, _Read(Path));
    EXPECT_EQ(0, Saved.count());
    EXPECT_TRUE(Modified(Path));
    EXPECT_FALSE(W->HasModifiedDocument());
    if (RO.exists()) {
      EXPECT_EQ(QStringList{"r.c"}, RO.entryList(QDir::Files | QDir::Hidden));
    }
  }
  if (RO.exists())
    QFile::setPermissions(RO.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Closing a modified document asks: Yes saves and closes, No closes without saving, Cancel
// keeps it; Close All asks once for all three; a save that fails closes nothing and answers 2.
TEST_F(SourceSaveTest, QuestionsBeforeClosing) {
  struct CASE {
    const char* sName;
    int Button;
    int Answer;
    bool Closed;
    QByteArray Written;
  };
  const CASE aCase[] = {
      {"yes.c", QMessageBox::Yes, 1, true, "eint e;\n"},
      {"no.c", QMessageBox::No, 0, true, "int e;\n"},
      {"cancel.c", QMessageBox::Cancel, 2, false, "int e;\n"},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    CPromptAnswerer Prompts;
    Prompts.Push(PROMPT_Click(c.Button));
    const QString Path = OpenFile(c.sName, "int e;\n");
    Edit("e");
    EXPECT_EQ(c.Answer, W->NotifyUserClose(Path));
    EXPECT_EQ(!c.Closed, W->IsOpen(Path));
    EXPECT_EQ(c.Written, _Read(Path));
    ASSERT_EQ(1, Prompts.Seen.size());
    EXPECT_EQ("Save Document Changes?", Prompts.Seen[0].Title.trimmed().toStdString());
    EXPECT_TRUE(Prompts.Seen[0].Text.contains(QStringLiteral("%1 is modified").arg(c.sName)));
  }
  W->CloseAll();
  // Close All: three modified documents, one question naming them.
  QStringList Paths;
  for (const char* sName : {"a.c", "b.c", "c.c"}) {
    Paths << OpenFile(sName, "int v;\n");
    Edit("w");
  }
  {
    CPromptAnswerer Prompts;
    Prompts.Push(PROMPT_Click(QMessageBox::Cancel));
    EXPECT_EQ(2, W->NotifyUserCloseAll());
    EXPECT_EQ(3, W->GetDocumentCount());
    ASSERT_EQ(1, Prompts.Seen.size());
    for (const char* sName : {"a.c", "b.c", "c.c"})
      EXPECT_TRUE(Prompts.Seen[0].Text.contains(sName));
  }
  // A save that fails: nothing closed, the answer is 2.
  const QString Failing = Paths[1];
  ASSERT_TRUE(QFile::remove(Failing));
  ASSERT_TRUE(QDir(Dir.path()).mkdir("b.c")); // a folder where the file was
  {
    CPromptAnswerer Prompts;
    Prompts.Push(PROMPT_Click(QMessageBox::Yes));
    EXPECT_EQ(2, W->NotifyUserCloseAll());
    EXPECT_EQ(3, W->GetDocumentCount());
    EXPECT_TRUE(Modified(Failing));
    Prompts.Push(PROMPT_Click(QMessageBox::Yes));
    EXPECT_EQ(2, W->NotifyUserClose(Failing));
    EXPECT_TRUE(W->IsOpen(Failing));
  }
  ASSERT_TRUE(QDir(Dir.path()).rmdir("b.c"));
  {
    CPromptAnswerer Prompts;
    Prompts.Push(PROMPT_Click(QMessageBox::Yes));
    EXPECT_EQ(1, W->NotifyUserCloseAll());
    EXPECT_EQ(0, W->GetDocumentCount());
    for (const QString& p : Paths)
      EXPECT_EQ("wint v;\n", _Read(p)) << p.toStdString();
  }
  EXPECT_EQ(1, W->NotifyUserClose(QStringLiteral("not_open.c")));
}

// A file deleted on disk before its document is reloaded: unmodified, the document comes back
// empty in its tab; modified, the question says the file changed outside too, No keeps the
// edits and Yes gives the empty document. An update of the instruction cache reloads every
// document the same way, the current tab staying current.
TEST_F(SourceSaveTest, ReloadAfterTheFileWasDeleted) {
  const QString Kept = OpenFile("kept.c", _Lines(3, "\n"));
  const QString Gone = OpenFile("gone.c", _Lines(40, "\n"));
  const QString Edited = OpenFile("edited.c", _Lines(5, "\n"));
  Edit("e");
  W->Open(Gone);
  W->GetEditor()->SetCursor(QPoint(2, 30)); // beyond the empty document to come
  const int GoneTab = W->GetFile(Gone).TabIdx;
  const int EditedTab = W->GetFile(Edited).TabIdx;
  ASSERT_TRUE(QFile::remove(Gone));
  ASSERT_TRUE(QFile::remove(Edited));
  CPromptAnswerer Prompts;
  W->ReopenDocument(Gone, true);
  EXPECT_TRUE(Prompts.Seen.isEmpty());
  EXPECT_TRUE(W->IsOpen(Gone));
  EXPECT_EQ(GoneTab, W->GetFile(Gone).TabIdx);
  EXPECT_FALSE(W->GetFile(Gone).Exists);
  EXPECT_TRUE(W->GetDocText(Gone).isEmpty());
  EXPECT_FALSE(Modified(Gone));
  Prompts.Push(PROMPT_Click(QMessageBox::No));
  W->ReopenDocument(Edited, true);
  ASSERT_EQ(1, Prompts.Seen.size());
  EXPECT_EQ("Confirm Overwrite", Prompts.Seen[0].Title.trimmed().toStdString());
  EXPECT_TRUE(Prompts.Seen[0].Text.contains(QStringLiteral("has also been modified externally")));
  EXPECT_TRUE(Modified(Edited));
  EXPECT_EQ("e" + QString::fromLatin1(_Lines(5, "\n")), W->GetDocText(Edited));
  // The instruction cache updated: every tab reloaded, in order, the modified one asking.
  W->Open(Kept);
  const int Current = W->GetFile(Kept).TabIdx;
  Prompts.Push(PROMPT_Click(QMessageBox::Yes));
  ASSERT_TRUE(QMetaObject::invokeMethod(W, "OnInstCacheUpdated"));
  EXPECT_EQ(2, Prompts.Seen.size());
  EXPECT_EQ(0, Prompts.Unexpected());
  EXPECT_EQ(3, W->GetDocumentCount());
  EXPECT_EQ(Current, W->GetFile(Kept).TabIdx);
  ASSERT_NE(nullptr, W->GetActiveFile());
  EXPECT_EQ(Kept, W->GetActiveFile()->FilePath);
  EXPECT_EQ(EditedTab, W->GetFile(Edited).TabIdx);
  EXPECT_FALSE(Modified(Edited));
  EXPECT_TRUE(W->GetDocText(Edited).isEmpty());
  EXPECT_EQ(QString::fromLatin1(_Lines(3, "\n")), W->GetDocText(Kept));
}

// The tab's close button on a modified document asks once per press: Yes saves and closes,
// No closes, Cancel keeps it. File.Close from the console: a file not open is an error;
// without argument and documents the arguments are reset and nothing fails.
TEST_F(SourceSaveTest, TabCloseButtonAndFileClose) {
  QAction* pClose = new QAction(pMain.get());
  pClose->setObjectName(ACTION_Get(CMD_FILE_CLOSE).sObjectName);
  pMain->addAction(pClose);
  QObject::connect(pClose, &QAction::triggered, [] { CMDBODY_Run(CMD_FILE_CLOSE); });
  ACTION_LinkWidgetActions(pMain.get());
  struct CASE {
    int Button;
    bool Closed;
    QByteArray Written;
  };
  const CASE aCase[] = {
      {QMessageBox::Cancel, false, "int t;\n"},
      {QMessageBox::No, true, "int t;\n"},
      {QMessageBox::Yes, true, "kint t;\n"},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.Button);
    CPromptAnswerer Prompts;
    Prompts.Push(PROMPT_Click(c.Button));
    const QString Path = OpenFile(QStringLiteral("tab%1.c").arg(c.Button), "int t;\n");
    Edit("k");
    QTabBar* pBar = W->GetTabBar();
    const int Index = W->GetFile(Path).TabIdx;
    QWidget* pButton = pBar->tabButton(Index, QTabBar::RightSide);
    if (pButton == nullptr) pButton = pBar->tabButton(Index, QTabBar::LeftSide);
    ASSERT_NE(nullptr, pButton);
    QTest::mouseClick(pButton, Qt::LeftButton);
    EXPECT_EQ(1, Prompts.Seen.size());
    EXPECT_EQ(0, Prompts.Unexpected());
    EXPECT_EQ(!c.Closed, W->IsOpen(Path));
    EXPECT_EQ(c.Written, _Read(Path));
    if (c.Closed) {
      EXPECT_EQ(QStringList{Path}, ACTION_GetArgs(CMD_FILE_CLOSE));
    }
  }
  EXPECT_EQ(-1, ACTION_Execute(CMD_FILE_CLOSE, StrConv::AddQuotes(Dir.filePath("none.c"))));
  EXPECT_EQ("File is not open", ACTION_GetResultText(CMD_FILE_CLOSE).toStdString());
  W->CloseAll();
  ACTION_ClearArgsAndResult(CMD_FILE_CLOSE); // as the console gives a command without argument
  EXPECT_EQ(0, ACTION_Execute(CMD_FILE_CLOSE));
  EXPECT_TRUE(ACTION_AreArgsReset(CMD_FILE_CLOSE));
  EXPECT_TRUE(ACTION_GetResultText(CMD_FILE_CLOSE).isEmpty());
}

} // namespace
