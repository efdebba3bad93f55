// The memory load, save and fill dialog through its real widgets (typed with key clicks,
// offscreen), its remembered inputs, and the editor's Load, Save and Fill commands through it
// with the prompt answerer standing in for the user.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "core/hostif.h"
#include "gui/windows/memory/CHexEditor.h"
#include "gui/windows/memory/CHexEditor_priv.h"
#include "gui/windows/memory/CMemDialog.h"
#include "tests/gui/windows/memory/hexedit_test_util.h"
#include "tests/support/test_prompt.h"

namespace {

// Offset 0 of the host's Memory stands for this address, so the bytes at BASE + 0x10 are
// Memory.mid(0x10).
const U64 BASE = 0x20000000;

// Replaces a box's text as the user does: select all, type (Delete for nothing).
void _Type(QLineEdit* p, const QString& Text) {
  p->setFocus();
  p->selectAll();
  // keyClicks with an empty text sends no key and would leave the selected text in place, so an
  // empty value needs the Delete key.
  if (Text.isEmpty()) {
    QTest::keyClick(p, Qt::Key_Delete);
  } else {
    QTest::keyClicks(p, Text);
  }
}

// Finds the button by its standard role, because its text changes with the mode ("Fill", "Load").
QPushButton* _Ok(CMemDialog& d) {
  return d.Form.buttonBox->button(QDialogButtonBox::Ok);
}

// A settings store behind the callbacks: group/key to value.
QMap<QString, QVariant> _Store;
// Values.value(i) gives an invalid QVariant when there are fewer values than keys, instead of
// reading past the end.
void _SaveSettings(const QString& Group, const QStringList& Keys, const QVariantList& Values) {
  for (int i = 0; i < Keys.size(); ++i)
    _Store[Group + QLatin1Char('/') + Keys[i]] = Values.value(i);
}
// Appends one value per key in key order. A key that was not stored still appends an invalid
// QVariant, so the later positions stay aligned with the keys.
void _LoadSettings(const QString& Group, const QStringList& Keys, QVariantList* pValues) {
  for (const QString& k : Keys)
    *pValues << _Store.value(Group + QLatin1Char('/') + k);
}
// Copies the test host's callbacks anew on each call and replaces only the two settings functions.
// The struct is static, so the returned pointer stays valid for the dialogs that receive it.
const HEX_EDITOR_CALLBACKS* _SettingsHost() {
  static HEX_EDITOR_CALLBACKS s_Host;
  s_Host = *HEXTEST_Callbacks();
  s_Host.pfSaveSettings = &_SaveSettings;
  s_Host.pfLoadSettings = &_LoadSettings;
  return &s_Host;
}

class MemDialogTest : public ::testing::Test {
protected:
  // Runs once before the first test, since Qt widgets need an application object to exist.
  static void SetUpTestSuite() {
    HEXTEST_App();
    APP_SetGuiThread();
  }
  void SetUp() override {
    // The fixture only points at the host that HEXTEST_Reset returns and does not own it.
    pHost = &HEXTEST_Reset();
    _Store.clear();
  }
  // The address width and limit are shared state that RangeRulesTypedIntoTheBoxes changes.
  // Restoring them here, not at the end of that test, also covers a test that leaves early through
  // an ASSERT.
  void TearDown() override {
    _HexShared().AddrWidth = 4;
    _HexShared().MaxAddr = 0xFFFFFFFF;
  }
  HEXTEST_HOST* pHost = nullptr;
};

// The end is inclusive, start + size - 1: 20000000 with size 100 ends at 200000FF. Editing the
// start keeps the size and moves the end, while editing the end recomputes the size.
TEST_F(MemDialogTest, RangeRulesTypedIntoTheBoxes) {
  CMemDialog d(nullptr, Qt::WindowFlags(), _SettingsHost());
  d.SetMode(CMemDialog::MODE_SAVE);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  // Rows run in order on the one dialog.
  const struct {
    QLineEdit* pBox;
    const char* sTyped;
    // Empty means that the box shows no end, either because the size is 0 or because the range
    // would pass the highest address.
    const char* sEnd;
    // Compared as text, not as a number: a typed size stays as typed ("0x10"), while one computed
    // from the end has eight digits ("00000100").
    const char* sSize;
  } aRows[] = {
      {d.Form.pEditBoxAddr, "20000000", "", "0"}, // size 0: no end
      {d.Form.pEditBoxSize, "100", "200000FF", "100"},
      {d.Form.editBoxEndAddr, "1FFFFFFF", "1FFFFFFF", ""}, // below the start
      {d.Form.editBoxEndAddr, "200000FF", "200000FF", "00000100"},
      {d.Form.pEditBoxSize, "0", "20000000", "0"},
      {d.Form.pEditBoxAddr, "20000010", "", "0"},
      {d.Form.pEditBoxAddr, "FFFFFF00", "", "0"},
      {d.Form.pEditBoxSize, "100", "FFFFFFFF", "100"}, // the last byte at the last address
      {d.Form.pEditBoxSize, "101", "", "101"},         // one past it
      {d.Form.pEditBoxSize, "0x10", "FFFFFF0F", "0x10"},
      {d.Form.pEditBoxAddr, "zz", "0000000F", "0x10"}, // no number reads as 0
  };
  // The state carries over, so moving a row changes what the later ones expect. A size typed as 0
  // shows the start as the end, but a start typed while the size is 0 empties the end box.
  for (const auto& r : aRows) {
    SCOPED_TRACE(r.sTyped);
    _Type(r.pBox, QString::fromLatin1(r.sTyped));
    EXPECT_EQ(QString::fromLatin1(r.sEnd), d.Form.editBoxEndAddr->text());
    EXPECT_EQ(QString::fromLatin1(r.sSize), d.Form.pEditBoxSize->text());
  }
  // The setters: the start in the address format, the size in lower case without zeros.
  d.SetStartAddr(0x1234);
  // The end follows the setters as well: 0x1234 + 0x2C - 1 = 0x125F.
  d.SetNumBytes(0x2C);
  EXPECT_EQ(QStringLiteral("00001234"), d.Form.pEditBoxAddr->text());
  EXPECT_EQ(QStringLiteral("2c"), d.Form.pEditBoxSize->text());
  EXPECT_EQ(QStringLiteral("0000125F"), d.Form.editBoxEndAddr->text());
  EXPECT_EQ(0x1234u, d.GetStartAddr());
  EXPECT_EQ(0x2Cu, d.GetNumBytes());
  // A 2-byte address width.
  _HexShared().AddrWidth = 2;
  // The width and the highest address are separate fields, so both are set to agree: 2 bytes reach
  // 0xFFFF.
  _HexShared().MaxAddr = 0xFFFF;
  // The value is wider than 2 bytes, and only its low 16 bits, FFF0, are shown.
  d.SetStartAddr(0x12FFF0);
  EXPECT_EQ(QStringLiteral("FFF0"), d.Form.pEditBoxAddr->text());
  d.SetNumBytes(0x10);
  EXPECT_EQ(QStringLiteral("FFFF"), d.Form.editBoxEndAddr->text());
}

// The value is read as hex even without a prefix: "100" is 0x100, which needs 9 bits and is
// refused for width 1, though decimal 100 would fit. Text that is no number passes the dialog; the
// editor's Fill command refuses it later.
TEST_F(MemDialogTest, FillValueAgainstTheWidth) {
  const struct {
    const char* sValue;
    const char* sWidth;
    const char* sMessage; // null: accepted
  } aRows[] = {
      {"100", "1", "Width not suitable for fill value:\nFill value is wider than width."},
      {"FF", "1", nullptr},
      {"10000", "2", "Width not suitable for fill value:\nFill value is wider than width."},
      {"0xFFFF", "2", nullptr},
      {"FFFFFF", "3", nullptr},
      {"100000000", "4", "Width not suitable for fill value:\nFill value is wider than width."},
      {"FFFFFFFFFFFFFFFF", "8", nullptr},
      {"1", "5", "Invalid width specified."},
      {"1", "16", "Invalid width specified."},
      {"no number", "1", nullptr},
  };
  for (const auto& r : aRows) {
    SCOPED_TRACE(testing::Message() << r.sValue << " width " << r.sWidth);
    // Each row gets its own dialog, because an accepted one is closed and would carry its result
    // into the next row.
    CMemDialog d(nullptr, Qt::WindowFlags(), _SettingsHost());
    d.SetMode(CMemDialog::MODE_FILL);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    CPromptAnswerer Answerer; // for the message boxes only, not the dialog itself
    // The answer must be queued before the click, because the message box opens inside mouseClick
    // and waits there for it.
    if (r.sMessage) Answerer.Push(PROMPT_Click(QDialogButtonBox::Ok));
    EXPECT_EQ(QStringLiteral("Fill Memory"), d.windowTitle());
    EXPECT_EQ(QStringLiteral("Fill"), _Ok(d)->text());
    // A child of a hidden window reports isVisible() as false, so these two checks mean something
    // only after show().
    EXPECT_FALSE(d.Form.pButtonSelectFile->isVisible());
    EXPECT_TRUE(d.Form.pComboBoxWidth->isVisible());
    _Type(d.Form.pEditBoxGenVal, QString::fromLatin1(r.sValue));
    // Typing goes to the combo box's line edit, which lets the test enter widths that the dialog
    // must refuse, such as 5.
    _Type(d.Form.pComboBoxWidth->lineEdit(), QString::fromLatin1(r.sWidth));
    QTest::mouseClick(_Ok(d), Qt::LeftButton);
    // A refused value leaves the dialog open and its result unaccepted, so the user can correct
    // the input.
    EXPECT_EQ(r.sMessage == nullptr, d.result() == QDialog::Accepted);
    EXPECT_EQ(r.sMessage == nullptr, !d.isVisible());
    if (r.sMessage) {
      ASSERT_EQ(1, Answerer.Seen.size());
      EXPECT_EQ(QString::fromLatin1(r.sMessage), Answerer.Last().Text);
      EXPECT_FALSE(Answerer.Last().Unexpected);
    } else {
      EXPECT_TRUE(Answerer.Seen.isEmpty());
      EXPECT_EQ(QString::fromLatin1(r.sWidth).toInt(), d.GetWidth());
    }
  }
  // SetWidth picks the item, else the first.
  CMemDialog d(nullptr, Qt::WindowFlags(), _SettingsHost());
  d.SetWidth(8);
  EXPECT_EQ(8, d.GetWidth());
  // No item holds 6, so the choice falls back to 1 and does not stay at the 8 set before.
  d.SetWidth(6);
  EXPECT_EQ(1, d.GetWidth());
}

TEST_F(MemDialogTest, LoadModeFollowsTheFile) {
  QTemporaryDir Dir;
  const QString File = Dir.filePath(QStringLiteral("in.bin"));
  {
    // The block closes the file, so all 300 bytes are on disk before the dialog looks at its size.
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300, 'x'));
  }
  CMemDialog d(nullptr, Qt::WindowFlags(), _SettingsHost());
  EXPECT_EQ(QString(), d.LastLoadPath); // nothing stored yet
  EXPECT_EQ(QString(), d.LastSavePath);
  d.SetStartAddr(BASE);
  d.SetMode(CMemDialog::MODE_LOAD);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  EXPECT_EQ(QStringLiteral("Load Memory Data"), d.windowTitle());
  EXPECT_EQ(QStringLiteral("Load"), _Ok(d)->text());
  EXPECT_FALSE(d.Form.pComboBoxWidth->isVisible());
  EXPECT_FALSE(d.Form.pEditBoxSize->isEnabled());
  // OK follows whether the typed path names an existing file.
  _Type(d.Form.pEditBoxGenVal, Dir.filePath(QStringLiteral("missing.bin")));
  EXPECT_FALSE(_Ok(d)->isEnabled());
  _Type(d.Form.pEditBoxGenVal, File);
  EXPECT_TRUE(_Ok(d)->isEnabled());
  EXPECT_EQ(QStringLiteral("0"), d.Form.pEditBoxSize->text()); // typing changes no size
  {
    CPromptAnswerer Answerer; // the open-file dialog of the select-file button
    Answerer.Push(PROMPT_File(File));
    QTest::mouseClick(d.Form.pButtonSelectFile, Qt::LeftButton);
    EXPECT_EQ(0, Answerer.Unexpected());
  }
  EXPECT_EQ(File, d.GetGenericValue());
  // Picking the file, unlike typing its path, takes over its size: 300 bytes are 0x12c, and
  // 0x20000000 + 0x12c - 1 is 2000012B.
  EXPECT_EQ(QStringLiteral("12c"), d.Form.pEditBoxSize->text());
  EXPECT_EQ(QStringLiteral("2000012B"), d.Form.editBoxEndAddr->text());
  QTest::mouseClick(_Ok(d), Qt::LeftButton);
  EXPECT_EQ(QDialog::Accepted, d.result());
  EXPECT_EQ(File, d.LastLoadPath);
}

TEST_F(MemDialogTest, CancelKeepsTheRangeButNotThePaths) {
  const QString Group = QStringLiteral("Editor_MemDialog/");
  QWidget Parent;
  // The dialog derives its object name from the parent's, and that name is also its settings
  // group. The parent must therefore be named before the dialog is built.
  Parent.setObjectName(QStringLiteral("Editor"));
  _Store[Group + QStringLiteral("DefaultDirSave")] = QStringLiteral("/old/save.bin");
  // Cancel has to come first: it leaves the old path stored, which the second pass expects to find
  // again. After an accepted pass the dialog would start with the new path.
  for (bool Accept : {false, true}) {
    SCOPED_TRACE(Accept);
    {
      // The inner block destroys the dialog before the store is checked, so values saved as late
      // as its destructor count too.
      CMemDialog d(&Parent, Qt::WindowFlags(), _SettingsHost());
      EXPECT_EQ(QStringLiteral("Editor_MemDialog"), d.objectName());
      d.SetMode(CMemDialog::MODE_SAVE);
      EXPECT_EQ(QStringLiteral("/old/save.bin"), d.GetGenericValue());
      d.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
      _Type(d.Form.pEditBoxGenVal, QStringLiteral("/new/save.bin"));
      _Type(d.Form.pEditBoxAddr, QStringLiteral("20000100"));
      _Type(d.Form.pEditBoxSize, QStringLiteral("40"));
      QTest::mouseClick(
          d.Form.buttonBox->button(Accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
          Qt::LeftButton);
      EXPECT_EQ(Accept ? QDialog::Accepted : QDialog::Rejected, d.result());
    }
    // The range is stored under both buttons, but the path only on OK.
    EXPECT_EQ(0x20000100u, _Store.value(Group + QStringLiteral("Base Address")).toULongLong());
    EXPECT_EQ(0x40u, _Store.value(Group + QStringLiteral("Size")).toULongLong());
    EXPECT_EQ(Accept ? QStringLiteral("/new/save.bin") : QStringLiteral("/old/save.bin"),
              _Store.value(Group + QStringLiteral("DefaultDirSave")).toString());
  }
  // The next dialog starts with the remembered range.
  CMemDialog d(&Parent, Qt::WindowFlags(), _SettingsHost());
  EXPECT_EQ(QStringLiteral("20000100"), d.Form.pEditBoxAddr->text());
  EXPECT_EQ(QStringLiteral("2000013F"), d.Form.editBoxEndAddr->text());
}

//
// The editor's commands through the dialog
//

std::unique_ptr<CHexEditor> _Editor() {
  auto p = std::make_unique<CHexEditor>(nullptr, Qt::WindowFlags(), QStringLiteral("MemCmd"),
                                        HEXTEST_Callbacks());
  p->SetToolbarVisible(false);
  p->resize(700, 240);
  p->show();
  // EXPECT is used because ASSERT macros return without a value and do not compile in a function
  // that returns one.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(p.get()));
  p->MoveView(BASE, false);
  return p;
}

// An answer that runs Fn on the shown memory dialog, then clicks its button.
PROMPT_ANSWER _OnDialog(std::function<void(CMemDialog&)> Fn, int Button = QDialogButtonBox::Ok) {
  PROMPT_ANSWER a;
  // Fn is copied into the action, but what it captures by reference is not. Those locals must live
  // until the command is triggered and the dialog is shown.
  a.Action = [Fn](QDialog* p) {
    auto* d = qobject_cast<CMemDialog*>(p);
    // On failure this leaves only the lambda, so Fn is not run on a null dialog.
    ASSERT_NE(nullptr, d);
    Fn(*d);
  };
  a.Button = Button;
  return a;
}

TEST_F(MemDialogTest, EditorFillSaveAndLoadThroughTheDialog) {
  auto p = _Editor();
  QTemporaryDir Dir;
  const QString File = Dir.filePath(QStringLiteral("mem.bin"));
  CPromptAnswerer Answerer;
  // Fill of the 5 selected bytes with width 2.
  p->SetBytesPerItem(2);
  p->Form.apAction[HEXEDIT_ACT_VIEW2]->setChecked(true);
  p->SelectRange(BASE, 5);
  QString Width;
  // The command takes the dialog's width from the editor's bytes per item, and its range from the
  // selection.
  Answerer.Push(_OnDialog([&](CMemDialog& d) {
    Width = d.Form.pComboBoxWidth->currentText();
    EXPECT_EQ(QStringLiteral("20000000"), d.Form.pEditBoxAddr->text());
    EXPECT_EQ(QStringLiteral("5"), d.Form.pEditBoxSize->text());
    _Type(d.Form.pEditBoxGenVal, QStringLiteral("1234"));
  }));
  p->Form.apAction[HEXEDIT_ACT_FILL]->trigger();
  EXPECT_EQ(QStringLiteral("2"), Width);
  ASSERT_EQ(1u, pHost->aWrites.size());
  // 0x1234 is written low byte first as 34 12 and repeated. The fifth byte cuts the last item in
  // half, so the pattern ends with 34.
  EXPECT_EQ(QByteArray::fromHex("3412341234"), pHost->aWrites[0].Data);
  EXPECT_EQ(QStringLiteral("1: Target.FillMemoryEx (0x20000000, 0x5, 2, 0x1234);"),
            pHost->Logs.last());
  // Save of a selection to a new path.
  p->SelectRange(BASE + 0x10, 0x20);
  Answerer.Push(_OnDialog([&](CMemDialog& d) {
    EXPECT_EQ(QStringLiteral("Save Memory Data"), d.windowTitle());
    _Type(d.Form.pEditBoxGenVal, File);
  }));
  p->Form.apAction[HEXEDIT_ACT_SAVE]->trigger();
  QFile f(File);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(pHost->Memory.mid(0x10, 0x20), f.readAll());
  EXPECT_EQ(QStringLiteral("1: Target.SaveMemory (\"%1\", 0x20000010, 0x20);").arg(File),
            pHost->Logs.last());
  // Load at the cursor's item; the dialog proposes the saved file's size after a pick.
  pHost->aWrites.clear();
  p->ClearSelection();
  // With 2 bytes per item, 0x20000041 lies in the item that starts at 0x20000040, and that start
  // is proposed.
  p->SetCursor(BASE + 0x41, 0);
  p->AsciiActive = 0;
  Answerer.Push(_OnDialog([&](CMemDialog& d) {
    EXPECT_EQ(QStringLiteral("20000040"), d.Form.pEditBoxAddr->text());
    // SetGenericValue acts as the pick and brings in the file's size. Typing the path would leave
    // the size at 0, and nothing would be loaded.
    d.SetGenericValue(File);
  }));
  p->Form.apAction[HEXEDIT_ACT_LOAD]->trigger();
  ASSERT_EQ(1u, pHost->aWrites.size());
  EXPECT_EQ(BASE + 0x40, pHost->aWrites[0].Addr);
  // The fill touched offsets 0 to 4 and the load starts at 0x40, so the saved range at 0x10 still
  // holds the bytes in the file.
  EXPECT_EQ(pHost->Memory.mid(0x10, 0x20), pHost->aWrites[0].Data);
  EXPECT_EQ(QStringLiteral("1: Target.LoadMemory (\"%1\", 0x20000040);").arg(File),
            pHost->Logs.last());
  // Cancelled: nothing written, nothing logged.
  const int Logs = pHost->Logs.size();
  Answerer.Push(_OnDialog([](CMemDialog&) {}, QDialogButtonBox::Cancel));
  p->Form.apAction[HEXEDIT_ACT_FILL]->trigger();
  // The one write left is the load's.
  EXPECT_EQ(1u, pHost->aWrites.size());
  EXPECT_EQ(Logs, pHost->Logs.size());
  EXPECT_EQ(0, Answerer.Unexpected());
}

// What the dialog accepts but cannot be done is said and not logged as done: a fill value that
// is no number writes nothing (it once filled zeroes), and a load of a typed path, whose size the
// dialog leaves at 0, writes nothing and says so.
TEST_F(MemDialogTest, FillWithNoNumberAndLoadOfNothingAreRefusedAndSaid) {
  auto p = _Editor();
  QTemporaryDir Dir;
  const QString File = Dir.filePath(QStringLiteral("in.bin"));
  {
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(16, 'x'));
  }
  CPromptAnswerer Answerer;
  // A real selection makes sure that the fill is refused for its value and not for an empty range.
  p->SelectRange(BASE, 0x15A);
  Answerer.Push(_OnDialog([](CMemDialog& d) { _Type(d.Form.pEditBoxGenVal, "zz"); }));
  p->Form.apAction[HEXEDIT_ACT_FILL]->trigger();
  EXPECT_TRUE(pHost->aWrites.empty());
  EXPECT_EQ(QStringLiteral("2: memory not filled: the fill value \"zz\" is no number"),
            pHost->Logs.last());
  p->ClearSelection();
  p->SetCursor(BASE, 0);
  Answerer.Push(_OnDialog([&](CMemDialog& d) { _Type(d.Form.pEditBoxGenVal, File); }));
  p->Form.apAction[HEXEDIT_ACT_LOAD]->trigger();
  EXPECT_TRUE(pHost->aWrites.empty());
  // The file holds 16 bytes, yet both counts are 0 because the size comes from the dialog and not
  // from the file.
  EXPECT_EQ(QStringLiteral("2: failed to load memory data: 0x0 of 0x0 bytes written"),
            pHost->Logs.last());
  EXPECT_EQ(0, Answerer.Unexpected());
}

// The callback gets only the path, so the test passes its answer in, and reads the asked paths
// back, through these two variables.
int _OverwriteAnswer = 1;
QStringList _AskedPaths;
int _ConfirmOverwrite(const QString& Path) {
  _AskedPaths << Path;
  return _OverwriteAnswer;
}
QString _ResolveHome(const QString& Path) {
  // Works on a copy, since replace changes the string in place. A path without the macro comes
  // back unchanged.
  return QString(Path).replace(QStringLiteral("$(HOME)"), QDir::homePath());
}

// Save asks before it writes: only a yes (1) writes; the question and the log see the path
// with its macros expanded.
TEST_F(MemDialogTest, SaveAsksBeforeOverwriting) {
  // Static because the editor is given a pointer to it, so the struct must outlive the editor.
  static HEX_EDITOR_CALLBACKS s_Host;
  s_Host = *HEXTEST_Callbacks();
  s_Host.pfConfirmOverwrite = &_ConfirmOverwrite;
  s_Host.pfResolveFilePath = &_ResolveHome;
  auto p = std::make_unique<CHexEditor>(nullptr, Qt::WindowFlags(), QStringLiteral("Ask"), &s_Host);
  p->resize(700, 240);
  p->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p.get()));
  p->MoveView(BASE, false);
  const QString Resolved = QDir::homePath() + QStringLiteral("/asked.bin");
  // Removes a leftover of an earlier run, which would make the exists check fail for the answers
  // that must not write.
  QFile::remove(Resolved);
  // The yes comes last, because the file it creates would still exist when the refusing answers
  // are checked.
  for (int Answer : {-1, 0, 1}) {
    SCOPED_TRACE(Answer);
    _OverwriteAnswer = Answer;
    _AskedPaths.clear();
    p->SelectRange(BASE, 4);
    CPromptAnswerer Answerer;
    Answerer.Push(_OnDialog(
        [](CMemDialog& d) { _Type(d.Form.pEditBoxGenVal, QStringLiteral("$(HOME)/asked.bin")); }));
    p->Form.apAction[HEXEDIT_ACT_SAVE]->trigger();
    // The callback is asked exactly once per save, even while no file exists at that path.
    EXPECT_EQ(QStringList({Resolved}), _AskedPaths);
    EXPECT_EQ(Answer == 1, QFile::exists(Resolved));
  }
  QFile Saved(Resolved);
  ASSERT_TRUE(Saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(pHost->Memory.left(4), Saved.readAll());
  // Closed before the removal, since Windows does not delete a file that is still open this way.
  // The file lies in the real home directory, not in a temporary one, so the test has to remove it
  // itself.
  Saved.close();
  QFile::remove(Resolved);
}

} // namespace
