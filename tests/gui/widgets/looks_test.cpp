// The input row's colours and the splitter's handle colour drawn through the palette, pixel
// for pixel against Qt's style-sheet engine drawing the sheets they stand for, on real
// (offscreen) widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QSplitter>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "gui/widgets/drawing.h"
#include "gui/widgets/viewerform.h"
#include "tests/support/test_app.h"
#include "tests/support/test_screenshot.h"

namespace {

// The application palette of a case, put back at the end of the scope.
struct PALETTE_SCOPE {
  explicit PALETTE_SCOPE(bool Dark) : Saved(QApplication::palette()) {
    QPalette Palette = QApplication::style()->standardPalette();
    if (Dark) {
      Palette.setColor(QPalette::Window, QColor(53, 53, 53));
      Palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
      Palette.setColor(QPalette::Base, QColor(30, 30, 34));
      Palette.setColor(QPalette::Text, QColor(220, 220, 220));
      Palette.setColor(QPalette::Light, QColor(90, 90, 90));
      Palette.setColor(QPalette::Dark, QColor(20, 20, 20));
    }
    QApplication::setPalette(Palette);
  }
  ~PALETTE_SCOPE() { QApplication::setPalette(Saved); }
  QPalette Saved;
};

const char* _PaletteName(bool Dark) {
  return Dark ? "dark" : "light";
}

QString _BackgroundSheet(const QColor& Color) {
  return QStringLiteral("QWidget {background:") + Color.name() + QStringLiteral("}");
}

} // namespace

// The console's and terminal's input row (the arrow and the input line in a sunken frame) in
// the input colour: at rest, waiting for semihosting input (the line and the arrow in the wait
// colour), focused with a caret, under the mouse and disabled, in a light and a dark palette.
// Each is drawn once with the palette colours and once under the sheets the row had, by the
// engine: same size hints, same pixels.
TEST(InputRowLook, DrawsWhatTheStyleSheetEngineDraws) {
  TEST_App("gui_widgets_test");
  const int SavedFlash = QApplication::cursorFlashTime();
  QApplication::setCursorFlashTime(0); // a caret that does not blink
  const QColor Wait = QColor::fromRgba(0xff98fb98u);
  enum { AT_REST, FOCUSED, UNDER_MOUSE, DISABLED };
  const struct {
    const char* sWhat;
    bool Waiting;
    int State;
  } aCase[] = {
      {"at rest", false, AT_REST},
      {"focused", false, FOCUSED},
      {"under the mouse", false, UNDER_MOUSE},
      {"disabled", false, DISABLED},
      {"waiting", true, AT_REST},
      {"waiting, focused", true, FOCUSED},
  };
  for (bool Dark : {false, true}) {
    const PALETTE_SCOPE Palette(Dark);
    for (const auto& Case : aCase) {
      SCOPED_TRACE(std::string(_PaletteName(Dark)) + ", " + Case.sWhat);
      // One window each: each row may hold the keyboard focus.
      QWidget EngineWindow, LookWindow;
      const VIEWER_FORM Engine = VIEWERFORM_Build(&EngineWindow, "row", "arrow");
      const VIEWER_FORM Look = VIEWERFORM_Build(&LookWindow, "row", "arrow");
      for (const VIEWER_FORM* pForm : {&Engine, &Look}) {
        pForm->pLineEdit->setText("help");
        pForm->pCentralWidget->setGeometry(0, 0, 240, 80);
      }
      Engine.pLineEdit->setStyle(nullptr); // the application's style, under the sheets
      const QColor Base = Engine.pFrameLineEdit->palette().color(QPalette::Base);
      Engine.pFrameLineEdit->setStyleSheet(_BackgroundSheet(Base));
      VIEWERFORM_SetInputColor(Look.pFrameLineEdit, Base);
      if (Case.Waiting) {
        Engine.pLineEdit->setStyleSheet(_BackgroundSheet(Wait));
        Engine.pArrow->setStyleSheet(_BackgroundSheet(Wait));
        VIEWERFORM_SetInputColor(Look.pLineEdit, Wait);
        VIEWERFORM_SetInputColor(Look.pArrow, Wait);
      }
      EXPECT_TRUE(Look.pFrameLineEdit->styleSheet().isEmpty());
      for (QWidget* pWindow : {&EngineWindow, &LookWindow}) {
        pWindow->resize(240, 80);
        pWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pWindow));
      }
      ASSERT_EQ(Look.pLineEdit->sizeHint(), Engine.pLineEdit->sizeHint());
      ASSERT_EQ(Look.pFrameLineEdit->sizeHint(), Engine.pFrameLineEdit->sizeHint());
      // Each picture taken while its row has the state: one window is active at a time.
      QImage aPicture[2];
      for (int i = 0; i < 2; ++i) {
        const VIEWER_FORM* pForm = i == 0 ? &Engine : &Look;
        QFrame* pFrame = pForm->pFrameLineEdit;
        pFrame->setGeometry(QRect(QPoint(10, 10), QSize(200, pFrame->sizeHint().height())));
        if (Case.State == FOCUSED) {
          pForm->pLineEdit->window()->activateWindow();
          pForm->pLineEdit->setFocus();
          ASSERT_TRUE(QTest::qWaitFor([&] { return pForm->pLineEdit->hasFocus(); }));
        }
        if (Case.State == UNDER_MOUSE) pForm->pLineEdit->setAttribute(Qt::WA_UnderMouse, true);
        if (Case.State == DISABLED) pForm->pLineEdit->setEnabled(false);
        aPicture[i] = pFrame->grab().toImage().convertToFormat(QImage::Format_RGB32);
      }
      EXPECT_EQ(aPicture[1], aPicture[0]);
      EXPECT_EQ(Look.pLineEdit->geometry(), Engine.pLineEdit->geometry());
    }
  }
  QApplication::setCursorFlashTime(SavedFlash);
}

// A thin splitter's handles in a colour: those made before and after the colour is given, in
// either orientation and palette, with the panes as the engine laid them out.
TEST(SplitterHandleColor, FillsWhatTheStyleSheetEngineFilled) {
  TEST_App("gui_widgets_test");
  const QString Sheet =
      QStringLiteral("QSplitter::handle\n{\n    background-color: rgb(100, 100, 100);\n}");
  for (bool Dark : {false, true}) {
    const PALETTE_SCOPE Palette(Dark);
    for (Qt::Orientation Orientation : {Qt::Vertical, Qt::Horizontal}) {
      SCOPED_TRACE(std::string(_PaletteName(Dark)) +
                   (Orientation == Qt::Vertical ? ", vertical" : ", horizontal"));
      QWidget Top;
      const auto Make = [&](int Left) {
        QSplitter* pSplitter = new QSplitter(&Top);
        pSplitter->setLineWidth(0);
        pSplitter->setOrientation(Orientation);
        pSplitter->setHandleWidth(1);
        pSplitter->setChildrenCollapsible(false);
        pSplitter->setGeometry(Left, 10, 120, 120);
        return pSplitter;
      };
      QSplitter* pEngine = Make(10);
      QSplitter* pLook = Make(140);
      pEngine->addWidget(new QLabel("data"));
      pLook->addWidget(new QLabel("data"));
      pEngine->setStyleSheet(Sheet);
      SetSplitterHandleColor(pLook, QColor(100, 100, 100));
      for (QSplitter* pSplitter : {pEngine, pLook}) {
        pSplitter->addWidget(new QLabel("power"));
        pSplitter->addWidget(new QLabel("code"));
      }
      Top.resize(270, 140);
      Top.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&Top));
      // A pane added once shown, as a window may add one.
      for (QSplitter* pSplitter : {pEngine, pLook})
        pSplitter->addWidget(new QLabel("more"));
      ASSERT_TRUE(QTest::qWaitFor([&] { return pLook->handle(3)->isVisible(); }));
      ASSERT_TRUE(QTest::qWaitFor([&] { return pEngine->handle(3)->isVisible(); }));
      EXPECT_EQ(pLook->sizes(), pEngine->sizes());
      for (int i = 1; i < pLook->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pLook->handle(i)->geometry(), pEngine->handle(i)->geometry());
        const QImage Handle = pLook->handle(i)->grab().toImage();
        EXPECT_EQ(Handle.pixel(0, 0) | 0xFF000000u, qRgb(100, 100, 100));
      }
      EXPECT_EQ(TEST_PixelsDiffering(pLook, pEngine), 0);
      // The panes keep the application's style: nothing under the engine.
      for (QWidget* pChild : pLook->findChildren<QWidget*>())
        EXPECT_EQ(pChild->style(), QApplication::style()) << pChild->metaObject()->className();
    }
  }
}

// The source window's header line is sunken: its colours are the palette's dark and light
// shades, which a text colour (the sheet it had, "color:palette(light)") does not reach.
TEST(SunkenLineLook, DrawsWhatTheStyleSheetEngineDraws) {
  TEST_App("gui_widgets_test");
  for (bool Dark : {false, true}) {
    SCOPED_TRACE(_PaletteName(Dark));
    const PALETTE_SCOPE Palette(Dark);
    QWidget Top;
    QFrame* apLine[2];
    for (int i = 0; i < 2; ++i) {
      apLine[i] = new QFrame(&Top);
      apLine[i]->setFrameShape(QFrame::HLine);
      apLine[i]->setFrameShadow(QFrame::Sunken);
    }
    apLine[0]->setStyleSheet("color:palette(light)");
    Top.resize(140, 40);
    Top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Top));
    ASSERT_EQ(apLine[1]->sizeHint(), apLine[0]->sizeHint());
    for (int i = 0; i < 2; ++i)
      apLine[i]->setGeometry(10, 10 + 10 * i, 120, apLine[0]->sizeHint().height());
    EXPECT_EQ(TEST_PixelsDiffering(apLine[1], apLine[0]), 0);
    const QImage Line = apLine[1]->grab().toImage();
    EXPECT_EQ(Line.pixel(5, 0) | 0xFF000000u, apLine[1]->palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(Line.pixel(5, 1) | 0xFF000000u, apLine[1]->palette().color(QPalette::Light).rgb());
  }
}

// A sheet given for the first show: none while hidden (also when the parent is shown), the
// sheet from the show on, and the same pictures as a widget with the sheet from the start:
// a progress bar in a frame of another colour, at three values; a widget already shown takes
// the sheet at once.
TEST(SheetWhenShown, DrawsWhatTheSheetFromTheStartDraws) {
  TEST_App("gui_widgets_test");
  const QString Sheet = QStringLiteral("border:0px;background-color:transparent");
  QWidget Top;
  QFrame* pBack = new QFrame(&Top);
  pBack->setAutoFillBackground(true);
  QPalette Palette = pBack->palette();
  Palette.setColor(QPalette::Window, QColor(200, 120, 40));
  pBack->setPalette(Palette);
  pBack->setGeometry(0, 0, 160, 80);
  QProgressBar* pFromStart = new QProgressBar(pBack);
  QProgressBar* pWhenShown = new QProgressBar(pBack);
  for (QProgressBar* pBar : {pFromStart, pWhenShown}) {
    pBar->setTextVisible(false);
    pBar->hide();
  }
  pFromStart->setStyleSheet(Sheet);
  SetStyleSheetWhenShown(pWhenShown, Sheet);
  Top.resize(160, 80);
  Top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Top));
  EXPECT_TRUE(pWhenShown->styleSheet().isEmpty());
  for (int Value : {0, 37, 100}) {
    SCOPED_TRACE(Value);
    for (QProgressBar* pBar : {pFromStart, pWhenShown}) {
      pBar->setValue(Value);
      pBar->show();
    }
    EXPECT_EQ(pWhenShown->styleSheet(), Sheet);
    pFromStart->setGeometry(10, 10, 120, 14);
    pWhenShown->setGeometry(10, 40, 120, 14);
    EXPECT_EQ(pWhenShown->sizeHint(), pFromStart->sizeHint());
    EXPECT_EQ(TEST_PixelsDiffering(pWhenShown, pFromStart), 0);
    // Hidden and shown again, it keeps the sheet.
    pWhenShown->hide();
    pFromStart->hide();
  }
  QWidget* pShown = new QWidget(&Top);
  pShown->show();
  SetStyleSheetWhenShown(pShown, Sheet);
  EXPECT_EQ(pShown->styleSheet(), Sheet);
}

// The bare icon button (the source window's tab drop-down arrow) against a button of the same
// form under the sheet it had, on a parent of a colour of its own: at rest, under the mouse
// (the icon's active picture), pressed, disabled and focused, in a light and a dark palette.
// The buttons are laid out at their largest size, 17x10, as in the window.
TEST(BareIconButtonLook, DrawsWhatTheStyleSheetEngineDraws) {
  TEST_App("gui_widgets_test");
  const QString Sheet =
      QStringLiteral("border:-1px; margin-right:-1px; margin-top:0px;background:transparent");
  // Two pictures of marks at different places, so that a shift or a scale shows.
  const auto Picture = [](const QColor& Bar, const QColor& Dot) {
    QPixmap Pixmap(16, 16);
    Pixmap.fill(Qt::transparent);
    QPainter Painter(&Pixmap);
    Painter.fillRect(4, 5, 8, 4, Bar);
    Painter.fillRect(2, 2, 3, 3, Dot);
    return Pixmap;
  };
  QIcon Icon;
  Icon.addPixmap(Picture(Qt::darkBlue, Qt::red), QIcon::Active, QIcon::Off);
  Icon.addPixmap(Picture(Qt::gray, Qt::green), QIcon::Normal, QIcon::Off);
  enum { AT_REST, UNDER_MOUSE, PRESSED, DISABLED, FOCUSED };
  const struct {
    const char* sWhat;
    int State;
  } aCase[] = {{"at rest", AT_REST},
               {"under the mouse", UNDER_MOUSE},
               {"pressed", PRESSED},
               {"disabled", DISABLED},
               {"focused", FOCUSED}};
  for (bool Dark : {false, true}) {
    const PALETTE_SCOPE Palette(Dark);
    for (const auto& Case : aCase) {
      SCOPED_TRACE(std::string(_PaletteName(Dark)) + ", " + Case.sWhat);
      QWidget Top;
      QFrame* pBack = new QFrame(&Top);
      pBack->setAutoFillBackground(true);
      QPalette Back = pBack->palette();
      Back.setColor(QPalette::Window, QColor(200, 120, 40));
      pBack->setPalette(Back);
      pBack->setGeometry(0, 0, 80, 40);
      QToolButton* apButton[2];
      for (QToolButton*& pButton : apButton) {
        pButton = new QToolButton(pBack);
        pButton->setMaximumSize(17, 10);
        pButton->setIcon(Icon);
        pButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
        pButton->setAutoFillBackground(true);
        pButton->setAutoRaise(true);
      }
      QToolButton* pEngine = apButton[0];
      QToolButton* pLook = apButton[1];
      pEngine->setStyleSheet(Sheet);
      SetBareIconButtonLook(pLook);
      EXPECT_TRUE(HasBareIconButtonLook(pLook));
      EXPECT_FALSE(HasBareIconButtonLook(pEngine));
      EXPECT_TRUE(pLook->styleSheet().isEmpty());
      Top.resize(80, 40);
      Top.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&Top));
      QImage aPicture[2];
      for (int i = 0; i < 2; ++i) {
        QToolButton* pButton = apButton[i];
        // The size a layout gives: the hint within the largest size.
        const QSize Size = pButton->sizeHint().boundedTo(pButton->maximumSize());
        EXPECT_EQ(Size, QSize(17, 10));
        pButton->setGeometry(QRect(QPoint(10 + 30 * i, 10), Size));
        pButton->setDown(Case.State == PRESSED);
        pButton->setAttribute(Qt::WA_UnderMouse, Case.State == UNDER_MOUSE);
        pButton->setEnabled(Case.State != DISABLED);
        if (Case.State == FOCUSED) {
          Top.activateWindow();
          pButton->setFocus(Qt::TabFocusReason);
          ASSERT_TRUE(QTest::qWaitFor([&] { return pButton->hasFocus(); }));
        }
        // What shows: the button over its parent.
        aPicture[i] =
            pBack->grab(pButton->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
      }
      EXPECT_EQ(aPicture[1], aPicture[0]);
    }
  }
}
