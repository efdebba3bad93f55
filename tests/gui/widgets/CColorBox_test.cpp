// The colour and font boxes on their real widgets, with Qt's own colour dialog, settings of
// their own and the commands Edit.Color and Edit.Font echoed through the command registry.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/appsettings.h"
#include "core/hostif.h"
#include "gui/widgets/CColorBox.h"
#include "gui/widgets/colors.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdecho.h"
#include "tests/support/test_app.h"

namespace {

// Each test process gets its own HOME and XDG_CONFIG_HOME before any settings are read.
std::string _ConfigHome = TEST_IsolateConfigHome("colorbox_test");

// The sink is a plain function without a context, so its lines land in this global. SetUp clears
// it last, which keeps lines written during the set-up out of a test.
std::vector<std::string> _aLine; // console lines

void _OnLine(const QString& Line, I32) {
  _aLine.push_back(Line.toStdString());
}

// The real action table with Edit.Color and Edit.Font bound to actions that only echo.
class ColorBoxTest : public ::testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_widgets_colorbox_test");
    APP_SetGuiThread();
    // Colours and fonts are shared by the whole process, so they go back to their defaults here
    // and in TearDown. The colour test relies on this when it expects a disabled reset button at
    // the start.
    ResetAppearance();
    pOwner = std::make_unique<QWidget>();
    ACTION_InitTable();
    CMDECHO_SetLineSink(&_OnLine);
    // The actions get their parent and object names before ACTION_LinkWidgetActions, which is
    // handed only the owner to find them by. A trigger runs both halves of the echo and changes
    // nothing itself.
    for (const char* sName : {"actionEditColor", "actionEditFont"}) {
      QAction* pAction = new QAction(pOwner.get());
      pAction->setObjectName(QLatin1String(sName));
      QObject::connect(pAction, &QAction::triggered, [pAction] {
        CMDECHO_OnActionTriggered(pAction);
        CMDECHO_OnActionPerformed(pAction);
      });
    }
    ACTION_LinkWidgetActions(pOwner.get());
    _aLine.clear();
  }
  void TearDown() override {
    // The sink goes first, so nothing is logged during the rest. The actions are destroyed with
    // their owner before the table they were linked to is taken out.
    CMDECHO_SetLineSink(nullptr);
    pOwner.reset();
    ACTION_InstallTable(nullptr, 0);
    ResetAppearance();
  }
  std::unique_ptr<QWidget> pOwner; // holds the two actions
};

// Whether a file of the isolated settings folder holds the text.
bool _SettingsHold(const QString& Text) {
  // No settings file name is assumed: the files in all subfolders are searched for the UTF-8 bytes
  // of the text, and one that can't be opened counts as not holding it.
  QDirIterator It(QString::fromStdString(_ConfigHome), QDir::Files, QDirIterator::Subdirectories);
  while (It.hasNext()) {
    QFile File(It.next());
    if (File.open(QIODevice::ReadOnly) && File.readAll().contains(Text.toUtf8())) return true;
  }
  return false;
}

QStringList _Items(const QComboBox* pCombo) {
  QStringList a;
  for (int i = 0; i < pCombo->count(); i++)
    a << pCombo->itemText(i);
  return a;
}

TEST_F(ColorBoxTest, ColourChosenInTheDialogIsAppliedSavedAndEchoed) {
  CColorBox Box;
  const QList<I32> aId = {COLOR_PC_ACTIVE, COLOR_ASM_BACKG, COLOR_PC_INACTIVE, COLOR_SYNTAX_TEXT};
  Box.SetColorIds(aId);
  QComboBox* pCombo = Box.findChild<QComboBox*>("comboBoxColor");
  QStringList Sorted;
  for (I32 Id : aId)
    Sorted << GetAppColorItem(Id).sDisplayName;
  // The box lists the ids by display name, not in the order given, so a combo index is no index
  // into aId. That is why the id is read back from the box below.
  Sorted.sort();
  EXPECT_EQ(_Items(pCombo), Sorted);
  pCombo->setCurrentIndex(1);
  const I32 Id = Box.GetCurrentId();
  ASSERT_GE(Id, 0);
  EXPECT_EQ(GetAppColorItem(Id).sDisplayName, Sorted[1]);
  QToolButton* pReset = Box.findChild<QToolButton*>("buttonResetColor");
  EXPECT_FALSE(pReset->isEnabled());

  const QColor Chosen(0x12, 0x9a, 0x56);
  bool Answered = false;
  // The click below doesn't return until the modal dialog closes, so the answer is queued
  // beforehand and runs in the dialog's own event loop. Answered stays false if the active modal
  // widget is no colour dialog.
  QTimer::singleShot(0, [&] {
    QColorDialog* pDialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    if (pDialog == nullptr) return;
    pDialog->setCurrentColor(Chosen);
    pDialog->accept();
    Answered = true;
  });
  Box.show();
  Box.findChild<QToolButton*>("buttonSelectColor")->click();
  ASSERT_TRUE(Answered);
  // The colour is followed through three stages: the one in use, the saved one and, after both
  // save calls, the text "#129a56" in a settings file.
  EXPECT_EQ(GetAppColor(Id), Chosen);
  EXPECT_EQ(GetSavedAppColor(Id), Chosen);
  SaveAppearancePreferences();
  AppSettings::Save();
  EXPECT_TRUE(_SettingsHold(Chosen.name())) << _ConfigHome;
  QLineEdit* pSwatch = Box.findChild<QLineEdit*>("editBoxColor");
  const QImage Image = pSwatch->grab().toImage();
  EXPECT_EQ(Image.pixelColor(Image.width() / 2, Image.height() / 2), Chosen);
  // Bold marks a colour changed from its default; entry 0 was left alone and serves as the
  // counter-check.
  EXPECT_TRUE(pCombo->itemData(1, Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(pCombo->itemData(0, Qt::FontRole).value<QFont>().bold());
  EXPECT_TRUE(pReset->isEnabled());
  ASSERT_FALSE(_aLine.empty());
  EXPECT_EQ(_aLine.back(),
            "Edit.Color (" + GetAppColorItem(Id).sName.toStdString() + ", \"#129a56\");");

  pReset->click();
  EXPECT_FALSE(pReset->isEnabled());
  // fromRgba keeps the alpha value, which QColor's constructor from a QRgb ignores and the
  // comparison includes.
  const QColor Default = QColor::fromRgba(GetDefaultAppColor(Id));
  EXPECT_EQ(GetAppColor(Id), Default);
  EXPECT_FALSE(pCombo->itemData(1, Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(_aLine.back(), "Edit.Color (" + GetAppColorItem(Id).sName.toStdString() + ", \"" +
                               Default.name().toStdString() + "\");");
}

TEST_F(ColorBoxTest, EmptyListDisablesTheBox) {
  CColorBox Box;
  Box.SetColorIds({});
  EXPECT_EQ(Box.GetCurrentId(), -1);
  EXPECT_FALSE(Box.findChild<QComboBox*>("comboBoxColor")->isEnabled());
  EXPECT_FALSE(Box.findChild<QFrame*>("frameColorChooser")->isEnabled());
}

TEST_F(ColorBoxTest, FontBoxKeepsOrderAndShowsADefaultFontPlain) {
  CFontBox Box;
  const QList<I32> aId = {FONT_SRC_CODE, FONT_APP, FONT_CONSOLE};
  Box.SetFontIds(aId);
  QComboBox* pCombo = Box.findChild<QComboBox*>("comboBoxFont");
  QStringList Expected;
  for (I32 Id : aId)
    Expected << " " + GetFontItem(Id).sRoleText;
  EXPECT_EQ(_Items(pCombo), Expected);
  EXPECT_EQ(Box.GetCurrentId(), FONT_SRC_CODE);
  QToolButton* pReset = Box.findChild<QToolButton*>("buttonResetFont");

  QFont Bigger = GetAppFont(FONT_SRC_CODE);
  // Three points more make the font differ from its default, which enables the reset button and
  // gives the entry weight 80 instead of 50 on the scale that StyleScaleToWeight converts.
  Bigger.setPointSize(Bigger.pointSize() + 3);
  Box.ApplyFont(FONT_SRC_CODE, Bigger);
  EXPECT_TRUE(pReset->isEnabled());
  EXPECT_EQ(pCombo->itemData(0, Qt::FontRole).value<QFont>().weight(), StyleScaleToWeight(80));
  EXPECT_EQ(Box.findChild<QLineEdit*>("editBoxFont")->text(),
            " " + GetAppFontDescription(FONT_SRC_CODE));
  EXPECT_EQ(_aLine.back(), "Edit.Font (FONT_SRC_CODE, " +
                               COLORBOX_QuotedFontDescription(FONT_SRC_CODE).toStdString() + ");");

  // The default font is applied like any other, not through the reset button, so the box has to
  // notice by itself that nothing differs any more.
  Box.ApplyFont(FONT_SRC_CODE, GetDefaultAppFont(FONT_SRC_CODE));
  EXPECT_FALSE(pReset->isEnabled());
  EXPECT_EQ(pCombo->itemData(0, Qt::FontRole).value<QFont>().weight(), StyleScaleToWeight(50));
  const std::string Quoted = COLORBOX_QuotedFontDescription(FONT_SRC_CODE).toStdString();
  EXPECT_EQ(Quoted.front(), '"');
  EXPECT_EQ(Quoted.find("  "), std::string::npos);
  EXPECT_EQ(_aLine.back(), "Edit.Font (FONT_SRC_CODE, " + Quoted + ");");
}

} // namespace
