// The font-size popup on its real widgets: the slider's bounds, the wheel, Save echoed through
// the command registry, Reset, and the position written on destruction.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/appsettings.h"
#include "core/hostif.h"
#include "gui/widgets/CColorBox.h"
#include "gui/widgets/CFontSizeWidget.h"
#include "gui/widgets/colors.h"
#include "script/action.h"
#include "script/action_table.h"
#include "script/cmdecho.h"
#include "tests/support/test_app.h"

namespace {

// Each test process gets its own HOME and XDG_CONFIG_HOME before any settings are read.
std::string _ConfigHome = TEST_IsolateConfigHome("fontsize_test");

std::vector<std::string> _aLine; // console lines

void _OnLine(const QString& Line, I32) {
  _aLine.push_back(Line.toStdString());
}

// An editor with long text under the popup; Edit.Font only echoes. The popup's size changes
// reach the current source code font as the source window's handler sets it.
class FontSizeTest : public ::testing::Test {
protected:
  void SetUp() override {
    TEST_App("gui_widgets_fontsize_test");
    APP_SetGuiThread();
    ResetAppearance();
    ACTION_InitTable();
    CMDECHO_SetLineSink(&_OnLine);
    pEditor = std::make_unique<QPlainTextEdit>();
    pEditor->setGeometry(100, 100, 500, 300);
    QStringList Lines;
    for (int i = 0; i < 500; ++i)
      Lines << QString("line %1").arg(i);
    pEditor->setPlainText(Lines.join('\n'));
    QAction* pAction = new QAction(pEditor.get());
    pAction->setObjectName(QStringLiteral("actionEditFont"));
    QObject::connect(pAction, &QAction::triggered, [pAction] {
      CMDECHO_OnActionTriggered(pAction);
      CMDECHO_OnActionPerformed(pAction);
    });
    ACTION_LinkWidgetActions(pEditor.get());
    pEditor->show();
    pPopup = new CFontSizeWidget(pEditor.get());
    QObject::connect(pPopup, &CFontSizeWidget::FontSizeChanged, [](int Size) {
      QFont Font = GetAppFont(FONT_SRC_CODE);
      Font.setPointSize(Size);
      SetAppFont(FONT_SRC_CODE, Font, false);
    });
    pPopup->show();
    pSlider = pPopup->findChild<QSlider*>("slider");
    _aLine.clear();
  }
  void TearDown() override {
    pEditor.reset(); // deletes the popup
    CMDECHO_SetLineSink(nullptr);
    ACTION_InstallTable(nullptr, 0);
    ResetAppearance();
  }
  // The buttons act on the press; the release follows.
  void Press(const char* sButton) {
    QToolButton* pButton = pPopup->findChild<QToolButton*>(QLatin1String(sButton));
    QTest::mousePress(pButton, Qt::LeftButton);
    QTest::mouseRelease(pButton, Qt::LeftButton);
  }
  void Wheel(QWidget* pTarget, int Delta, Qt::KeyboardModifiers Mods) {
    const QPointF Pos(10, 10);
    QWheelEvent Event(Pos, pTarget->mapToGlobal(Pos), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(pTarget, &Event);
  }

  std::unique_ptr<QPlainTextEdit> pEditor;
  CFontSizeWidget* pPopup = nullptr; // child of the editor
  QSlider* pSlider = nullptr;
};

} // namespace

TEST_F(FontSizeTest, ScaleButtonsStopAtTheSliderBounds) {
  QSignalSpy Changed(pPopup, &CFontSizeWidget::FontSizeChanged);
  struct BOUND_CASE {
    int Start;
    const char* sButton;
    int Expected;
  };
  const BOUND_CASE aCase[] = {{1, "buttonScaleDown", 1},
                              {48, "buttonScaleUp", 48},
                              {9, "buttonScaleUp", 10},
                              {9, "buttonScaleDown", 8}};
  for (const BOUND_CASE& C : aCase) {
    pSlider->setValue(C.Start);
    Changed.clear();
    Press(C.sButton);
    EXPECT_EQ(pSlider->value(), C.Expected) << C.sButton;
    ASSERT_EQ(Changed.count(), 1) << C.sButton;
    EXPECT_EQ(Changed.at(0).at(0).toInt(), C.Expected) << C.sButton;
  }
}

TEST_F(FontSizeTest, CtrlWheelChangesTheSizeAndAPlainWheelScrollsNothing) {
  pSlider->setValue(10);
  Wheel(pEditor->viewport(), 240, Qt::ControlModifier);
  EXPECT_EQ(pPopup->GetSize(), 12);
  EXPECT_EQ(GetAppFont(FONT_SRC_CODE).pointSize(), 12);
  const int Scroll = pEditor->verticalScrollBar()->value();
  Wheel(pEditor->viewport(), -240, Qt::NoModifier);
  EXPECT_EQ(pEditor->verticalScrollBar()->value(), Scroll);
  EXPECT_EQ(pPopup->GetSize(), 12);
  // Hidden, the popup lets the wheel through.
  pPopup->hide();
  Wheel(pEditor->viewport(), -240, Qt::NoModifier);
  EXPECT_GT(pEditor->verticalScrollBar()->value(), Scroll);
}

TEST_F(FontSizeTest, SaveRunsEditFontAndResetReturnsToTheSavedSize) {
  const int Default = GetDefaultAppFont(FONT_SRC_CODE).pointSize();
  pSlider->setValue(Default + 5);
  Press("buttonSave");
  ASSERT_FALSE(_aLine.empty());
  EXPECT_EQ(_aLine.back(), "Edit.Font (FONT_SRC_CODE, " +
                               COLORBOX_QuotedFontDescription(FONT_SRC_CODE).toStdString() +
                               ", 1);");
  EXPECT_FALSE(pPopup->isVisible());
  // Nothing saved: Reset returns to the default size.
  pPopup->show();
  pSlider->setValue(Default + 3);
  Press("buttonReset");
  EXPECT_EQ(pSlider->value(), Default);
  EXPECT_EQ(GetAppFont(FONT_SRC_CODE).pointSize(), Default);
  // A saved size: Reset returns to it.
  QFont Saved = GetAppFont(FONT_SRC_CODE);
  Saved.setPointSize(Default + 2);
  SetAppFont(FONT_SRC_CODE, Saved, true);
  pSlider->setValue(Default + 7);
  Press("buttonReset");
  EXPECT_EQ(pSlider->value(), Default + 2);
  EXPECT_EQ(GetAppFont(FONT_SRC_CODE).pointSize(), Default + 2);
}

TEST_F(FontSizeTest, ShowsCentredAndWritesItsPositionOnDestruction) {
  const QPoint Centre =
      pEditor->rect().center() - QPoint(pPopup->width() / 2, pPopup->height() / 2);
  EXPECT_EQ(pPopup->pos(), pEditor->mapToGlobal(Centre));
  pPopup->move(pEditor->mapToGlobal(QPoint(30, 40)));
  delete pPopup;
  EXPECT_EQ(AppSettings::Value({"AppData", "FontSizeWidget"}, "Position").toPoint(),
            QPoint(30, 40));
  // A stored position far off the screen is read back inside it.
  AppSettings::SetValue({"AppData", "FontSizeWidget"}, "Position", QPoint(-100000, 100000));
  CFontSizeWidget Again(pEditor.get());
  const QPoint Global = pEditor->mapToGlobal(Again.GetRememberedPos());
  EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(Global));
}
