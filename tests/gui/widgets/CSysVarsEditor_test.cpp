// The system variables editor through its real widgets: values typed into cells and picked
// from the drop-down, the stored value, the command each edit performs (Edit.SysVar below id
// 42, Edit.Preference from 42 on) as echoed through the command registry, the reset buttons,
// and the drop-down arrow's colour on the highlight and the base colour.
#include "gui/widgets/CSysVarsEditor.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "core/hostif.h"
#include "core/msg.h"
#include "core/sysvar.h"
#include "gui/widgets/CComboBox.h"
#include "gui/widgets/colors.h"
#include "script/action.h"
#include "script/action_sysvar.h"
#include "script/action_table.h"
#include "script/cmdecho.h"
#include "tests/support/test_app.h"

namespace {

// Runs the editor in a shown, active window and checks each edit from three sides: the stored
// value, the cell's text and the command line echoed. The fixture sets up the tables, the
// variables and two linked actions before it builds the editor, because an edit is expected to
// come out as one of these actions. The lines collect in this list, which outlives the single
// test, so SetUp empties it and a test clears it again before a further edit whose lines it
// counts. The helpers find cells by variable id, type, click and pick as a user would, and the
// tests compare the results.
QStringList _Echo;
// Keeps the text only; the second argument plays no part in the checks. A free function has no
// fixture to write to, hence the list at namespace scope.
void _OnLine(const QString& Line, I32) {
  _Echo.append(Line);
}

class SysVarsEditorTest : public ::testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_widgets_sysvars_editor_test");
    APP_SetGuiThread();
    MSG_InitCatalogue();
    ACTION_InitTable();
    SYSVAR_Reset();
    _Echo.clear();
    CMDECHO_SetLineSink(&_OnLine);
    pOwner = std::make_unique<QWidget>();
    for (const char* sName : {"actionEditSysVar", "actionEditPreference"}) {
      // The action belongs to pOwner and is the sender of its own connection, so the raw pointer
      // captured below cannot outlive it.
      QAction* pAction = new QAction(pOwner.get());
      pAction->setObjectName(QLatin1String(sName));
      const bool SysVar = QLatin1String(sName) == QLatin1String("actionEditSysVar");
      QObject::connect(pAction, &QAction::triggered, [pAction, SysVar] {
        // The two CMDECHO calls bracket the action's work, the trigger before it and the
        // completion after it. The tests expect exactly one line from the whole sequence.
        CMDECHO_OnActionTriggered(pAction);
        if (SysVar)
          ACTION_EditSysVar();
        else
          ACTION_EditPreference();
        CMDECHO_OnActionPerformed(pAction);
      });
    }
    // Comes after the loop, when both actions have their object names and hang below pOwner.
    ACTION_LinkWidgetActions(pOwner.get());
    pEditor = std::make_unique<CSysVarsEditor>();
    pEditor->SetSysVars({VAR_ACCESS_WIDTH, VAR_DASM_FLAGS, PREF_ASK_MAX_SYM_MEMBERS,
                         PREF_BIN_BLOCK_SEPARATOR, PREF_MAX_STRUCT_DEPTH});
    pEditor->resize(900, 300);
    pEditor->show();
    // Type() finds the cell's editor through QApplication::focusWidget(), which is null unless a
    // window of the application is active, so the window must be both exposed and active.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pEditor.get()));
    pEditor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(pEditor.get()));
    // Drops whatever the setup echoed. DropDownChoices relies on this, since it counts its first
    // line without clearing the list itself.
    _Echo.clear();
  }
  void TearDown() override {
    // The editor goes while the actions and the table still exist; the sink is removed before the
    // actions are deleted. This also runs after a failed ASSERT in SetUp, when pEditor may still
    // be null, which reset() accepts.
    pEditor.reset();
    CMDECHO_SetLineSink(nullptr);
    pOwner.reset();
    ACTION_InstallTable(nullptr, 0);
    SYSVAR_Reset();
  }
  // The row is the id's place in the list given to SetSysVars. An id outside that list gives -1,
  // for which item() returns null, so the helpers take only the ids set up above.
  int RowOf(SYSVAR_ID Id) const { return (int)pEditor->GetSysVars().indexOf(Id); }
  // The text includes the leading blank the cell shows, as in " 3"; compare with it or trim first.
  QString Cell(SYSVAR_ID Id) const {
    return pEditor->item(RowOf(Id), CSysVarsEditor::COL_VALUE)->text();
  }
  // Types the text into the Value cell and confirms it with Return.
  void Type(SYSVAR_ID Id, const QString& Text) {
    QTableWidgetItem* pItem = pEditor->item(RowOf(Id), CSysVarsEditor::COL_VALUE);
    pEditor->setCurrentItem(pItem);
    pEditor->editItem(pItem);
    // A failed ASSERT here leaves only Type(), not the calling test, which goes on to its own
    // checks.
    auto* pEdit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(pEdit, nullptr);
    // With the old text selected, the first key replaces it; otherwise "7" would be added to the
    // old content.
    pEdit->selectAll();
    QTest::keyClicks(pEdit, Text);
    // The editor may be deleted while the wait below runs the event loop. The guarded pointer then
    // turns null, so a deleted editor ends the wait just as a hidden one does.
    QPointer<QLineEdit> Guard(pEdit);
    QTest::keyClick(pEdit, Qt::Key_Return);
    // The delegate commits the editor's text from the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Guard == nullptr || !Guard->isVisible(); }, 5000));
    QCoreApplication::processEvents();
  }
  void ClickValue(SYSVAR_ID Id) {
    // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to
    // the table widget.
    const QRect Rect = pEditor->visualItemRect(pEditor->item(RowOf(Id), CSysVarsEditor::COL_VALUE));
    QTest::mouseClick(pEditor->viewport(), Qt::LeftButton, {}, Rect.center());
  }
  // Picks a choice from the open drop-down list.
  void Pick(const QString& Choice) {
    CComboBox* pBox = pEditor->GetDropDown();
    // findText() matches the whole text and its case by default, so callers pass the choice
    // without the cell's leading blank.
    const int i = pBox->findText(Choice);
    ASSERT_GE(i, 0);
    QAbstractItemView* pView = pBox->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pView->isVisible(); }, 5000));
    // Chosen with the keyboard: the list ignores a click that follows its opening too soon.
    pView->setCurrentIndex(pView->model()->index(i, 0));
    QTest::keyClick(pView, Qt::Key_Return);
  }
  bool ResetEnabled(SYSVAR_ID Id) const { return pEditor->GetResetButton(RowOf(Id))->isEnabled(); }

  std::unique_ptr<QWidget> pOwner;
  std::unique_ptr<CSysVarsEditor> pEditor;
};

TEST_F(SysVarsEditorTest, TypedValues) {
  struct ROW {
    SYSVAR_ID Id;
    const char* sTyped;
    I64 Stored;           // the value afterwards
    const char* sShown;   // the cell afterwards
    const char* sCommand; // the command echoed
    bool Reset;           // the reset button enabled afterwards
  };
  // The rows share one editor and depend on their order: "0" leaves 3 in place, "7" then enables
  // the reset button, and "3" brings the default back and disables it. A rejected value still
  // echoes one line, holding the value kept.
  const ROW aRow[] = {
      {PREF_MAX_STRUCT_DEPTH, "0", 3, " 3", "Edit.Preference", false}, // rejected: the old value
      {PREF_MAX_STRUCT_DEPTH, "7", 7, " 7", "Edit.Preference", true},
      {PREF_MAX_STRUCT_DEPTH, "3", 3, " 3", "Edit.Preference", false}, // the default
      {VAR_DASM_FLAGS, "11", 11, " 11", "Edit.SysVar", true},
      {VAR_DASM_FLAGS, "10", 10, " 10", "Edit.SysVar", false},
  };
  for (const ROW& Row : aRow) {
    SCOPED_TRACE(std::string(SYSVAR_GetEntry(Row.Id)->sName) + " " + Row.sTyped);
    _Echo.clear();
    Type(Row.Id, QString::fromLatin1(Row.sTyped));
    EXPECT_EQ(SYSVAR_GetInt(Row.Id), Row.Stored);
    EXPECT_EQ(Cell(Row.Id), QString::fromLatin1(Row.sShown));
    // Fatal on purpose: the checks below index the first line, which must exist.
    ASSERT_EQ(_Echo.size(), 1) << _Echo.join('|').toStdString();
    EXPECT_TRUE(_Echo[0].startsWith(QLatin1String(Row.sCommand))) << _Echo[0].toStdString();
    EXPECT_TRUE(_Echo[0].contains(QLatin1String(SYSVAR_GetEntry(Row.Id)->sName)));
    EXPECT_TRUE(_Echo[0].contains(QString::fromLatin1(Row.sShown).trimmed()));
    EXPECT_EQ(ResetEnabled(Row.Id), Row.Reset);
  }
}

TEST_F(SysVarsEditorTest, DropDownChoices) {
  // A click opens the list on the current value; a second click closes it.
  ClickValue(VAR_ACCESS_WIDTH);
  EXPECT_TRUE(pEditor->IsDropDownOpen());
  EXPECT_EQ(pEditor->GetDropDown()->currentText(), QStringLiteral("Automatic"));
  Pick(QStringLiteral("4 Bytes"));
  EXPECT_EQ(SYSVAR_GetInt(VAR_ACCESS_WIDTH), 4);
  EXPECT_EQ(Cell(VAR_ACCESS_WIDTH), QStringLiteral(" 4 Bytes"));
  ASSERT_EQ(_Echo.size(), 1);
  // The echo names the value "4 Bytes" by its constant.
  EXPECT_EQ(_Echo[0], QStringLiteral("Edit.SysVar (VAR_ACCESS_WIDTH, AW_WORD);"));
  EXPECT_TRUE(ResetEnabled(VAR_ACCESS_WIDTH));
  EXPECT_FALSE(pEditor->IsDropDownOpen());
  ClickValue(VAR_ACCESS_WIDTH);
  EXPECT_TRUE(pEditor->IsDropDownOpen());
  EXPECT_EQ(pEditor->GetDropDown()->currentText(), QStringLiteral("4 Bytes"));
  // The popup is closed by hand first, so the next click on the same cell tests that it does not
  // open the list again.
  pEditor->GetDropDown()->hidePopup();
  ClickValue(VAR_ACCESS_WIDTH);
  EXPECT_FALSE(pEditor->IsDropDownOpen());
  pEditor->GetDropDown()->hidePopup();

  // Ids 41 and 42 on either side of the boundary.
  struct ROW {
    SYSVAR_ID Id;
    const char* sCommand;
  };
  for (const ROW& Row : {ROW{PREF_ASK_MAX_SYM_MEMBERS, "Edit.SysVar"},
                         ROW{PREF_BIN_BLOCK_SEPARATOR, "Edit.Preference"}}) {
    SCOPED_TRACE(SYSVAR_GetEntry(Row.Id)->sName);
    _Echo.clear();
    ClickValue(PREF_MAX_STRUCT_DEPTH); // another row first: the next click opens
    ClickValue(Row.Id);
    ASSERT_TRUE(pEditor->IsDropDownOpen());
    const QStringList aChoice = SYSVAR_GetChoiceNames(SYSVAR_GetEntry(Row.Id));
    // Takes a choice other than the current one: index 1 when the current one is at 0, otherwise
    // index 0.
    const QString Other = aChoice.value(aChoice.indexOf(Cell(Row.Id).trimmed()) == 0 ? 1 : 0);
    Pick(Other.trimmed());
    ASSERT_EQ(_Echo.size(), 1);
    EXPECT_TRUE(_Echo[0].startsWith(QLatin1String(Row.sCommand))) << _Echo[0].toStdString();
    EXPECT_EQ(Cell(Row.Id).trimmed(), Other.trimmed());
  }
}

TEST_F(SysVarsEditorTest, ResetButtons) {
  EXPECT_FALSE(ResetEnabled(PREF_MAX_STRUCT_DEPTH));
  Type(PREF_MAX_STRUCT_DEPTH, QStringLiteral("9"));
  ASSERT_TRUE(ResetEnabled(PREF_MAX_STRUCT_DEPTH));
  // Removes the line echoed for typing "9", so the count below covers the reset alone.
  _Echo.clear();
  QTest::mousePress(pEditor->GetResetButton(RowOf(PREF_MAX_STRUCT_DEPTH)), Qt::LeftButton);
  QTest::mouseRelease(pEditor->GetResetButton(RowOf(PREF_MAX_STRUCT_DEPTH)), Qt::LeftButton);
  EXPECT_EQ(SYSVAR_GetInt(PREF_MAX_STRUCT_DEPTH), 3);
  EXPECT_EQ(Cell(PREF_MAX_STRUCT_DEPTH), QStringLiteral(" 3"));
  ASSERT_EQ(_Echo.size(), 1);
  EXPECT_TRUE(_Echo[0].startsWith(QLatin1String("Edit.Preference"))) << _Echo[0].toStdString();
  EXPECT_FALSE(ResetEnabled(PREF_MAX_STRUCT_DEPTH));
}

// The lightness of the arrow's most opaque pixel.
int _ArrowLightness(const QIcon& Icon) {
  // ARGB32 holds colours not multiplied by alpha. The loops use the image's own size, which can
  // differ from 16 by 16.
  const QImage Image = Icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
  // Starting at -1 lets even a fully transparent first pixel count; an empty image returns -1.
  int BestAlpha = -1, Lightness = -1;
  for (int y = 0; y < Image.height(); y++)
    for (int x = 0; x < Image.width(); x++) {
      const QColor c = Image.pixelColor(x, y);
      // Among equally opaque pixels the first one wins. Faint edge pixels lose to the solid body
      // of the arrow.
      if (c.alpha() > BestAlpha) {
        BestAlpha = c.alpha();
        Lightness = c.lightness();
      }
    }
  return Lightness;
}

TEST_F(SysVarsEditorTest, ArrowIsWhiteOnTheHighlightAndDarkOnTheBase) {
  QTableWidgetItem* pItem = pEditor->item(RowOf(VAR_ACCESS_WIDTH), CSysVarsEditor::COL_VALUE);
  pEditor->setCurrentCell(RowOf(VAR_ACCESS_WIDTH), CSysVarsEditor::COL_VALUE);
  const bool DarkHighlight = GetHighlightColor(true).lightness() < 101;
  EXPECT_EQ(_ArrowLightness(pItem->icon()) > 200, DarkHighlight);
  // Moves the current cell to another row, so the arrow's cell is drawn on the base colour again.
  pEditor->setCurrentCell(RowOf(VAR_DASM_FLAGS), CSysVarsEditor::COL_NAME);
  const bool DarkBase = GetBaseColor().lightness() < 101;
  EXPECT_EQ(_ArrowLightness(pItem->icon()) > 200, DarkBase);
  // Together with the check above this needs a light base colour: an arrow below 100 is not above
  // 200, so DarkBase has to be false.
  EXPECT_LT(_ArrowLightness(pItem->icon()), 100);
}

} // namespace
