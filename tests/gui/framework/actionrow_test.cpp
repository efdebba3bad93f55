// The form actions made from table rows: every field of a row reaches its action, and an
// unset field leaves Qt's default.
#include "gui/framework/actionrow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QObject>

#include "tests/support/test_app.h"

// Builds an action from each sample row with ACTIONROW_Make and compares its properties with the
// row. What a row does not state directly, such as the resulting icon text, whether an icon exists
// and the shortcut context, stands beside it in the case table. The trace names the row in a
// failure.
TEST(ActionRow, EveryFieldReachesTheAction) {
  TEST_App("gui_framework_test"); // actions need the application, also when run alone
  struct CASE {
    const char* sName;
    FORM_ACTION_ROW Row;
    const char* sIconText; // expected icon text
    bool HasIcon;
    Qt::ShortcutContext Context;
  };
  const CASE aCase[] = {
      {"full row with a resource icon",
       {"actionA", "&Move up", "Move up (Ctrl+Up)", "move up", "Move up", "Ctrl+Up",
        ":/Resources/Icons/arrow-up-blue.png", false, true, false},
       "Move up",
       true,
       Qt::WidgetWithChildrenShortcut},
      {"icon by file name, checkable",
       {"actionB", "&Clear", "Clear", "Clear", nullptr, "Alt+Del", "broom.png", true, false, false},
       "Clear",
       true,
       Qt::WidgetWithChildrenShortcut},
      {"name only, shortcut for the whole window",
       {"actionC", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
       "",
       false,
       Qt::WindowShortcut},
      {"empty shortcut and icon texts",
       {"actionD", "&Toolbar", "Show/hide", nullptr, nullptr, "", "", true, false, false},
       "Toolbar",
       false,
       Qt::WidgetWithChildrenShortcut},
  };
  // Parent of the actions; its destructor deletes them when the test ends.
  QObject Owner;
  for (const CASE& c : aCase) {
    SCOPED_TRACE(c.sName);
    const FORM_ACTION_ROW& r = c.Row;
    QAction* pAction = ACTIONROW_Make(&Owner, r);
    EXPECT_EQ(&Owner, pAction->parent());
    EXPECT_EQ(QString(r.sObjectName), pAction->objectName());
    // A null char pointer becomes a null QString, which equals an empty one, so unset fields need
    // no special case.
    EXPECT_EQ(QString(r.sText), pAction->text());
    EXPECT_EQ(QString(c.sIconText), pAction->iconText());
    // Without a tip Qt derives one from the text, dropping the mnemonic mark.
    EXPECT_EQ(r.sToolTip ? QString(r.sToolTip) : pAction->text().remove('&'), pAction->toolTip());
    EXPECT_EQ(QString(r.sStatusTip), pAction->statusTip());
    EXPECT_EQ(QKeySequence(QString(r.sShortcut)), pAction->shortcut());
    EXPECT_EQ(c.Context, pAction->shortcutContext());
    EXPECT_EQ(r.Checkable, pAction->isCheckable());
    EXPECT_EQ(c.HasIcon, !pAction->icon().isNull());
    // Checked only when set, since the default follows an application-wide attribute.
    if (r.NoIconInMenu) {
      EXPECT_FALSE(pAction->isIconVisibleInMenu());
    }
  }
}
