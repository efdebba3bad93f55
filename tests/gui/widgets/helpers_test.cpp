// Icons, drawing and window helpers: the icon caches and the recoloured arrows, the file-type
// icons, the drawing helpers painted into images, and the input, screen and session helpers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QMenu>
#include <QWheelEvent>
#include <QWidgetAction>
#include <QFontDatabase>

#include <vector>

#include "core/sysvar.h"
#include "gui/framework/CWindow.h"
#include "gui/widgets/CPopupMenu.h"
#include "gui/widgets/colors.h"
#include "gui/widgets/drawing.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/icons_priv.h"
#include "gui/widgets/winhelpers.h"
#include "gui/widgets/winhelpers_priv.h"
#include "tests/support/test_app.h"

namespace {

// The application and the default appearance are set up once for the whole suite, not before each
// test. The icon caches, the load counter and the current colours are therefore shared: tests
// compare the counter with a value taken beforehand, and a test that needs certain colours must
// set them itself, since the arrow test leaves its own in place.
class HelpersTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    TEST_App("helpers_test");
    ResetAppearance();
  }
};

// Every file name the windows and dialogs ask for is compiled in.
TEST_F(HelpersTest, EveryNamedIconIsCompiledIn) {
  const char* const apName[] = {"arrow-pc.png",
                                "arrow-pc-12.png",
                                "arrow-pc-yellow.png",
                                "arrow-pc-yellow-12.png",
                                "question-48.png",
                                "info-48.png",
                                "warning-48.png",
                                "exclamation-red.png",
                                "document-pencil-32.png",
                                "document-attribute-c.png",
                                "document-attribute-h.png",
                                "document-attribute-s.png",
                                "document-text.png",
                                "document-empty.png",
                                "document-copy.png",
                                "document--exclamation.png",
                                "clipboard-paste-document-text.png",
                                "control-power-red.png",
                                "broom.png",
                                "funnel-small.png",
                                "paint-can-medium.png",
                                "menu-indicator-small.png",
                                "menu-indicator-small-white.png",
                                "checkbox-hollow.png",
                                "cursor-rect-sel.png"};
  for (const char* sName : apName) {
    SCOPED_TRACE(sName);
    // The same bare name is tried through both entry points, because widgets ask for icons and
    // drawing code asks for pixmaps.
    EXPECT_FALSE(GetPixmap(sName, true).isNull());
    EXPECT_FALSE(GetIcon(sName).isNull());
  }
}

TEST_F(HelpersTest, AMissingNameIsNullAndLoadedOnce) {
  // The counter runs on through the whole process, so only its difference from this value says
  // anything about the calls below.
  const int Before = ICONS_GetLoadCount();
  EXPECT_TRUE(GetPixmap("no-such-icon.png", true).isNull());
  // A failed read counts as a load, and its null result is cached like an image. A missing name
  // asked for on each repaint therefore costs one read in total, and GetIcon shares that entry.
  EXPECT_EQ(Before + 1, ICONS_GetLoadCount());
  EXPECT_TRUE(GetPixmap("no-such-icon.png", true).isNull());
  EXPECT_TRUE(GetIcon("no-such-icon.png").isNull());
  EXPECT_EQ(Before + 1, ICONS_GetLoadCount());
  EXPECT_TRUE(GetPixmap("", true).isNull());
  EXPECT_EQ(Before + 1, ICONS_GetLoadCount()); // an empty name reads nothing
  // A name with a slash is a path, read unchanged.
  EXPECT_EQ(GetPixmap("broom.png").toImage(), GetPixmap(":/Resources/Icons/broom.png").toImage());
  EXPECT_TRUE(GetPixmap("Icons/broom.png").isNull());
}

// A compiled-in icon is read when first drawn or measured, once for all its copies, and then
// answers as the icon made from the file's pixmap: every size, mode and state, measured,
// listed, as a pixmap and painted. A path is read at once.
TEST_F(HelpersTest, IconsAreReadWhenFirstDrawnAndAnswerAsTheirPixmapsIcon) {
  // The counts below expect a first read, so these names must be ones that no other test in this
  // file loads. The same holds for the path near the end of the test.
  const char* const apName[] = {"clock-frame.png", "document-binary.png", "compile.png"};
  // The sizes include small, large and non-square ones, so scaling and the choice of the actual
  // size are compared as well as the unscaled image.
  const QSize aSize[] = {QSize(8, 8), QSize(16, 16), QSize(13, 20), QSize(48, 48)};
  const QIcon::Mode aMode[] = {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected};
  for (const char* sName : apName) {
    SCOPED_TRACE(sName);
    const int Before = ICONS_GetLoadCount();
    // Making the icon, taking a second one and handing it to an action must not read the file.
    // Menus and tool bars create many icons that may never be shown.
    const QIcon Icon = GetIcon(sName);
    const QIcon Copy = GetIcon(sName);
    QAction Action;
    Action.setIcon(Copy);
    EXPECT_EQ(ICONS_GetLoadCount(), Before) << "read before it is drawn";
    // GetPixmap does the one read. The lazy icon takes its image from the same cache afterwards,
    // which is why the count is still Before + 1 after all the drawing below.
    const QIcon Eager(GetPixmap(sName, true));
    EXPECT_EQ(ICONS_GetLoadCount(), Before + 1);
    EXPECT_FALSE(Icon.isNull());
    for (const QIcon::State State : {QIcon::Off, QIcon::On}) {
      for (const QIcon::Mode Mode : aMode) {
        EXPECT_EQ(Icon.availableSizes(Mode, State), Eager.availableSizes(Mode, State));
        for (const QSize& Size : aSize) {
          SCOPED_TRACE(QString("%1x%2 mode %3 state %4")
                           .arg(Size.width())
                           .arg(Size.height())
                           .arg(Mode)
                           .arg(State)
                           .toStdString());
          EXPECT_EQ(Icon.actualSize(Size, Mode, State), Eager.actualSize(Size, Mode, State));
          EXPECT_EQ(Icon.pixmap(Size, Mode, State).toImage(),
                    Eager.pixmap(Size, Mode, State).toImage());
          // 50 by 50 holds the largest case: 48 by 48 drawn at (1, 2) ends at column 48 and row
          // 49.
          QImage Painted(QSize(50, 50), QImage::Format_ARGB32);
          QImage Expected(QSize(50, 50), QImage::Format_ARGB32);
          for (auto [pImage, pIcon] : {std::pair<QImage*, const QIcon*>{&Painted, &Icon},
                                       std::pair<QImage*, const QIcon*>{&Expected, &Eager}}) {
            // A new QImage has undefined contents, so both images need the same background before
            // they can be compared. The painter made next ends with each pass of the loop, before
            // the comparison.
            pImage->fill(Qt::white);
            QPainter Painter(pImage);
            pIcon->paint(&Painter, QRect(QPoint(1, 2), Size), Qt::AlignCenter, Mode, State);
          }
          EXPECT_EQ(Painted, Expected);
        }
      }
    }
    EXPECT_EQ(ICONS_GetLoadCount(), Before + 1) << "read once";
  }
  // A path is read when the icon is made.
  const int Before = ICONS_GetLoadCount();
  EXPECT_FALSE(GetIcon(":/Resources/Icons/clock-select.png").isNull());
  EXPECT_EQ(ICONS_GetLoadCount(), Before + 1);
}

// The cache is keyed by the name itself: two names whose hashes would share a key under a
// hashed key (rotated hash exclusive-or the flag) still get their own images.
TEST_F(HelpersTest, NamesAndFlagsNeverShareAnEntry) {
  const QImage Broom = GetPixmap("broom.png", true).toImage();
  const QImage Funnel = GetPixmap("funnel-small.png", false).toImage();
  EXPECT_NE(Broom, Funnel);
  EXPECT_EQ(Broom, GetPixmap("broom.png", false).toImage()); // not recoloured: same image
}

// The hue of the most opaque pixel of a pixmap.
int _Hue(const QPixmap& Pixmap) {
  const QImage Image = Pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  // The search starts from alpha 0 and replaces its choice only on a higher alpha, so the first of
  // several equally opaque pixels wins. Grey pixels are passed over because they have no hue. If
  // no pixel qualifies the result is -1, which matches no expected hue.
  QColor Best(Qt::transparent);
  for (int y = 0; y < Image.height(); ++y) {
    for (int x = 0; x < Image.width(); ++x) {
      const QColor c = Image.pixelColor(x, y);
      if (c.alpha() > Best.alpha() && c.hsvSaturation() > 0) Best = c;
    }
  }
  return Best.hsvHue();
}

TEST_F(HelpersTest, ArrowsTakeTheUsersColoursAndOnlyChangedOnesAreRebuilt) {
  // The three colours are pure green, blue and red, with hues 120, 240 and 0, so the hue alone
  // tells which setting an arrow was painted with.
  SetAppColor(COLOR_PC_ACTIVE, QColor(0, 200, 0), false);   // green
  SetAppColor(COLOR_PC_INACTIVE, QColor(0, 0, 200), false); // blue
  SetAppColor(COLOR_CALL_SITE_ACTIVE, QColor(200, 0, 0), false);
  struct CASE {
    const char* sName; // arrow
    bool Active;       // flag
    int Hue;           // hue of the chosen colour
  };
  // The plain arrows use the active or the inactive PC colour depending on the flag, and the
  // yellow ones use the call-site colour. The loop also fills the cache with all six images, on
  // which the count further down relies.
  const CASE aCase[] = {
      {"arrow-pc.png", true, 120},      {"arrow-pc.png", false, 240},
      {"arrow-pc-12.png", true, 120},   {"arrow-pc-12.png", false, 240},
      {"arrow-pc-yellow.png", true, 0}, {"arrow-pc-yellow-12.png", true, 0},
  };
  for (const CASE& c : aCase) {
    SCOPED_TRACE(std::string(c.sName) + (c.Active ? " active" : " inactive"));
    EXPECT_EQ(c.Hue, _Hue(GetPixmap(c.sName, c.Active)));
  }
  const int Before = ICONS_GetLoadCount();
  // A changed colour drops just the cached arrows painted with it. Both small and large inactive
  // arrows are rebuilt, which makes two loads; the active and the yellow arrows come from the
  // cache.
  SetAppColor(COLOR_PC_INACTIVE, QColor(200, 200, 0), false); // yellow: hue 60
  SetAppColor(COLOR_PC_ACTIVE, QColor(0, 200, 0), false);     // unchanged: nothing dropped
  EXPECT_EQ(60, _Hue(GetPixmap("arrow-pc.png", false)));
  EXPECT_EQ(60, _Hue(GetPixmap("arrow-pc-12.png", false)));
  EXPECT_EQ(120, _Hue(GetPixmap("arrow-pc.png", true)));
  EXPECT_EQ(120, _Hue(GetPixmap("arrow-pc-12.png", true)));
  EXPECT_EQ(0, _Hue(GetPixmap("arrow-pc-yellow.png", true)));
  EXPECT_EQ(Before + 2, ICONS_GetLoadCount()); // the two inactive arrows only
}

TEST_F(HelpersTest, RecolorKeepsValueAndAlpha) {
  // The hue comes from the given colour, while brightness and alpha come from each pixel: value
  // 100 becomes 100 * 1.15 = 115 whatever the given colour's own value of 50. That keeps the
  // shading of the original image.
  QImage Image(2, 1, QImage::Format_ARGB32);
  Image.setPixelColor(0, 0, QColor::fromHsv(30, 100, 100, 255));
  Image.setPixelColor(1, 0, QColor::fromHsv(30, 100, 240, 128));
  const QImage Out =
      RecolorPixmap(QPixmap::fromImage(Image), QColor::fromHsv(200, 100, 50)).toImage();
  const QColor a = Out.pixelColor(0, 0), b = Out.pixelColor(1, 0);
  EXPECT_EQ(200, a.hsvHue());
  // The tolerance of 2 covers the rounding of HSV values stored as 8-bit red, green and blue.
  EXPECT_NEAR(105, a.hsvSaturation(), 2);
  EXPECT_NEAR(115, a.value(), 2);
  EXPECT_EQ(255, b.value()); // 240 × 1.15 limited
  EXPECT_EQ(128, b.alpha());
}

TEST_F(HelpersTest, FileTypeIconsByLowerCaseExtension) {
  // Extensions come without their leading dot and in any case. One made of two parts, such as
  // ydebug.user, is matched as a whole. An extension not listed, or none at all, gets the empty
  // document.
  const struct {
    const char* sExt;
    const char* sIcon;
  } aCase[] = {{"CPP", "document-attribute-c.png"},  {"c", "document-attribute-c.png"},
               {"Hpp", "document-attribute-h.png"},  {"asm", "document-attribute-s.png"},
               {"ydebug.user", "document-text.png"}, {"svd", "document-text.png"},
               {"txt", "document-empty.png"},        {"", "document-empty.png"}};
  for (const auto& c : aCase) {
    SCOPED_TRACE(c.sExt);
    EXPECT_EQ(c.sIcon, ICONS_FileTypeIconName(c.sExt));
    // Equal cache keys mean that both calls return copies of one shared icon, not just two icons
    // that look alike.
    EXPECT_EQ(GetFileTypeIcon(c.sExt).cacheKey(), GetIcon(c.sIcon).cacheKey());
  }
}

TEST_F(HelpersTest, RectSelectCursorHasItsHotSpot) {
  const QCursor Cursor = CreateRectSelectCursor();
  EXPECT_EQ(QPoint(4, 11), Cursor.hotSpot());
  EXPECT_FALSE(Cursor.pixmap().isNull());
}

// The format has no alpha channel and pixel() reports the top byte as FF, so the tests mask it off
// when they compare colours.
QImage _Canvas(int w, int h) {
  QImage Image(w, h, QImage::Format_RGB32);
  Image.fill(0xFF00FF); // magenta: no helper paints it
  return Image;
}

TEST_F(HelpersTest, ExpandBoxPixels) {
  for (bool Expanded : {false, true}) {
    SCOPED_TRACE(Expanded ? "expanded" : "collapsed");
    QImage Image = _Canvas(16, 16);
    {
      // The inner block ends the painter, so the drawing is finished before the pixels are read.
      QPainter Painter(&Image);
      DrawExpandBox(QRect(2, 2, 9, 9), &Painter, Expanded); // left 2, top 2, right 10, bottom 10
    }
    EXPECT_EQ(0x999999u, Image.pixel(2, 2) & 0xFFFFFF); // frame corner
    // A stroked rectangle covers its size plus the pen: the frame's far sides lie at 11.
    EXPECT_EQ(0x999999u, Image.pixel(11, 6) & 0xFFFFFF);
    EXPECT_EQ(0x999999u, Image.pixel(6, 11) & 0xFFFFFF);
    EXPECT_EQ(0xFFFFFFu, Image.pixel(10, 10) & 0xFFFFFF);
    EXPECT_EQ(0xFFFFFFu, Image.pixel(3, 3) & 0xFFFFFF); // white inside
    // The bars cross one pixel right of and below the middle of the box: (2 + 10) / 2 + 1 = 7.
    // Each runs from 4 to 9, which leaves pixel 3 white between the frame and the bar.
    const int y = (2 + 10) / 2 + 1;                     // 7: top > 0
    for (int x = 4; x <= 9; ++x)
      EXPECT_EQ(0x222222u, Image.pixel(x, y) & 0xFFFFFF) << x;
    EXPECT_EQ(0xFFFFFFu, Image.pixel(3, y) & 0xFFFFFF);
    const int x = (2 + 10) / 2 + 1; // 7
    // An expanded box shows a minus, so the column of the vertical bar stays white. A collapsed
    // box shows a plus.
    const QRgb Bar = Expanded ? 0xFFFFFF : 0x222222;
    for (int yy = 4; yy <= 9; ++yy) {
      // The crossing row belongs to the horizontal bar and is dark in both states.
      if (yy != y) {
        EXPECT_EQ(Bar, Image.pixel(x, yy) & 0xFFFFFF) << yy;
      }
    }
  }
}

TEST_F(HelpersTest, SelectionRectDrawsNothingWhenEmpty) {
  // Zero width, zero height and a negative width all count as empty. The comparison covers the
  // whole image, so not even a stray outline pixel would pass.
  for (const QRectF& r : {QRectF(2, 2, 0, 5), QRectF(2, 2, 5, 0), QRectF(2, 2, -3, 5)}) {
    QImage Image = _Canvas(10, 10);
    // The copy has to be taken before the painter starts. Implicit sharing then gives Image its
    // own pixels when it is painted, and Before keeps the untouched canvas.
    const QImage Before = Image;
    QPainter Painter(&Image);
    DrawSelectionRect(&Painter, r, true);
    Painter.end();
    EXPECT_EQ(Before, Image);
  }
  QImage Image = _Canvas(10, 10);
  QPainter Painter(&Image);
  DrawSelectionRect(&Painter, QRectF(2, 2, 5, 5), false);
  Painter.end();
  EXPECT_NE(0xFF00FFu, Image.pixel(4, 4) & 0xFFFFFF); // grey over magenta
  EXPECT_EQ(Image.pixel(4, 4), Image.pixel(2, 2));    // no visible outline
}

// Columns with any dark ink, as runs [first, last].
std::vector<std::pair<int, int>> _InkRuns(const QImage& Image, int Gap) {
  // A column counts as inked when one of its pixels is darker than middle grey, which ignores the
  // faint edges of smoothed text. Columns at most Gap apart join one run, so the spaces between
  // digits of a group don't split it. With Gap 3, ink at columns 10 and 13 is one run and ink at
  // 10 and 14 is two.
  std::vector<std::pair<int, int>> Runs;
  for (int x = 0; x < Image.width(); ++x) {
    bool Ink = false;
    for (int y = 0; y < Image.height() && !Ink; ++y)
      Ink = qGray(Image.pixel(x, y)) < 128;
    if (!Ink) continue;
    if (!Runs.empty() && x - Runs.back().second <= Gap) {
      Runs.back().second = x;
    } else {
      Runs.push_back({x, x});
    }
  }
  return Runs;
}

TEST_F(HelpersTest, GroupedNumberDrawsGroupsFromTheRightEdge) {
  QFont Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Font.setPixelSize(14);
  const int W = QFontMetrics(Font).horizontalAdvance(QLatin1Char('0'));
  // The gap between groups is W / 2. With narrower digits it would be too close to the normal
  // space between two digits for _InkRuns to tell them apart.
  ASSERT_GE(W, 6);
  const QRect Rect(0, 0, 120, 20);
  // The image is one column wider than the rectangle, so the last check can see whether the text
  // runs over the right edge.
  QImage Image(Rect.width() + 1, Rect.height(), QImage::Format_RGB32);
  Image.fill(Qt::white);
  {
    QPainter Painter(&Image);
    Painter.setFont(Font);
    Painter.setPen(Qt::black);
    DrawDigitGroups(1234567, &Painter, Rect, W, false);
    // The digits are drawn with a font set by the caller, and the painter has to come back without
    // bold switched on.
    EXPECT_FALSE(Painter.font().bold());
  }
  // Each group's ink lies inside its cells; groups are apart by half a digit at least.
  const auto Runs = _InkRuns(Image, W / 2 - 1);
  ASSERT_EQ(3u, Runs.size());
  const int Right = Rect.right() + 1; // the text ends where the rectangle ends
  // The cells are counted leftwards from the right edge, W for each digit and W / 2 between
  // groups. With W = 8 and Right = 120, the group 1 covers columns 56 to 63, 234 covers 68 to 91
  // and 567 covers 96 to 119.
  const int aCellLeft[] = {Right - 7 * W - 2 * (W / 2), Right - 6 * W - (W / 2), Right - 3 * W};
  const int aCellRight[] = {Right - 6 * W - 2 * (W / 2), Right - 3 * W - (W / 2), Right};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(Runs[i].first, aCellLeft[i]);
    EXPECT_LT(Runs[i].second, aCellRight[i]);
  }
  EXPECT_GE(Runs[2].second, Right - W); // the last digit ends at the right edge
  EXPECT_EQ(0xFFFFFFu, Image.pixel(Right, 10) & 0xFFFFFF);
}

TEST_F(HelpersTest, GroupedNumberPadsLowerGroupsOnly) {
  // 1007 and 1700 differ only in the lower group; 1 007 must show leading zeros, the upper
  // group never; the whole 64-bit range draws seven groups.
  QFont Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Font.setPixelSize(14);
  const int W = QFontMetrics(Font).horizontalAdvance(QLatin1Char('0'));
  // The width of 239 holds the longest number, 20 digits and 6 gaps, while W is at most 10: 20 *
  // 10 + 6 * 5 = 230.
  auto Draw = [&](U64 Count, bool Bold) {
    QImage Image(240, 20, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter Painter(&Image);
    Painter.setFont(Font);
    DrawDigitGroups(Count, &Painter, QRect(0, 0, 239, 20), W, Bold);
    // The painter must let go of the image before the image is returned, as it may not go on
    // holding a device that is moved or destroyed.
    Painter.end();
    return Image;
  };
  // This builds the expected picture group by group from the right, so the comparison checks
  // positions and digits together. With W = 8, "007" starts at 239 - 24 = 215 and "1" at 215 - 4 -
  // 8 = 203.
  auto Reference = [&](const QStringList& Groups) {
    QImage Image(240, 20, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter Painter(&Image);
    Painter.setFont(Font);
    int Right = 239;
    for (int i = (int)Groups.size() - 1; i >= 0; --i) {
      Right -= (int)Groups[i].size() * W;
      Painter.drawText(QRect(Right, 0, 239, 20), Qt::AlignLeft | Qt::AlignVCenter, Groups[i]);
      Right -= W / 2;
    }
    Painter.end();
    return Image;
  };
  EXPECT_EQ(Reference({"1", "007"}), Draw(1007, false));
  EXPECT_EQ(Reference({"7"}), Draw(7, false));
  // The largest 64-bit value has 20 digits. Its group 073 also shows that zeros are filled in
  // within the middle of a number.
  EXPECT_EQ(Reference({"18", "446", "744", "073", "709", "551", "615"}), Draw(~0ULL, false));
  EXPECT_NE(Draw(1007, true), Draw(1007, false));
}

TEST_F(HelpersTest, GeneratedPixmapsAndPadding) {
  const QImage Swatch = CreateColorSwatchPixmap(Qt::red).toImage();
  EXPECT_EQ(QSize(16, 16), Swatch.size());
  EXPECT_EQ(0, qAlpha(Swatch.pixel(0, 0)));
  EXPECT_EQ(QColor(Qt::red).rgba(), Swatch.pixel(7, 7));
  EXPECT_EQ(0xFF777777u, Swatch.pixel(7, 2));
  const QImage Triangle = CreateTrianglePixmap(Qt::blue).toImage();
  EXPECT_EQ(QColor(Qt::blue).rgba(), Triangle.pixel(5, 8));
  EXPECT_EQ(0, qAlpha(Triangle.pixel(13, 2)));

  QImage Image = _Canvas(4, 3);
  // The image is changed in place and grows by ten columns on the left, from 4 to 14. Column 9 is
  // the last new one and column 10 holds the former column 0.
  PadImageLeft(Image, Qt::green);
  EXPECT_EQ(QSize(14, 3), Image.size());
  EXPECT_EQ(QColor(Qt::green).rgb(), Image.pixel(9, 1));
  EXPECT_EQ(0xFFFF00FFu, Image.pixel(10, 1));
}

TEST_F(HelpersTest, InvertScaleTransform) {
  // The transform maps x to 2x + 10 and y to 4y + 20, so (3, 5) becomes (16, 40). The inverse
  // gives (16 - 10) / 2 = 3 and (40 - 20) / 4 = 5.
  const QTransform t(2, 0, 0, 4, 10, 20);
  const QTransform i = InvertScaleTransform(t);
  EXPECT_EQ(QPointF(3, 5), i.map(t.map(QPointF(3, 5))));
  // A scale this close to zero can't be divided by, so the answer is the identity. The second case
  // shows that the size of the scale decides and not its sign.
  EXPECT_TRUE(InvertScaleTransform(QTransform(1e-20, 0, 0, 1, 0, 0)).isIdentity());
  EXPECT_TRUE(InvertScaleTransform(QTransform(1, 0, 0, -1e-20, 0, 0)).isIdentity());
}

TEST_F(HelpersTest, KeyEventToText) {
  // The prefixes have a fixed order: Ctrl, Shift, Alt. Meta has no prefix, so Meta with Delete
  // reads as Del alone.
  const struct {
    int Key;
    Qt::KeyboardModifiers Mods;
    const char* sText;
  } aCase[] = {
      {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+A"},
      {Qt::Key_F5, Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier, "Ctrl+Shift+Alt+F5"},
      {Qt::Key_Delete, Qt::MetaModifier, "Del"},
      {Qt::Key_Z, Qt::NoModifier, "Z"},
  };
  for (const auto& c : aCase)
    EXPECT_EQ(c.sText, KeyEventToText(c.Key, c.Mods));
}

// Records the deltas of the wheel events it receives.
class CWheelSink : public QObject {
public:
  bool event(QEvent* pEvent) override {
    // Events of other types keep their normal handling, so the sink records wheel events and
    // nothing else.
    if (pEvent->type() != QEvent::Wheel) return QObject::event(pEvent);
    auto* pWheel = static_cast<QWheelEvent*>(pEvent);
    Deltas.push_back(pWheel->angleDelta().y());
    Modifiers = pWheel->modifiers();
    return true;
  }
  std::vector<int> Deltas;
  Qt::KeyboardModifiers Modifiers;
};

TEST_F(HelpersTest, WheelDeltasAddUpToWholeNotches) {
  // Small deltas are summed until they make a notch of 120: three of 40 give a single event with
  // delta 1, and two of -60 give one with -1. A single 120 or 240 arrives with its own value, a
  // single -120 as -1. Deltas that cancel out send nothing, and the 30 after the 240 stays below a
  // notch.
  const struct {
    std::vector<int> In;  // incoming deltas
    std::vector<int> Out; // deltas the target receives
  } aCase[] = {{{40, 40, 40}, {1}}, {{-60, -60}, {-1}},  {{120}, {120}},
               {{-120}, {-1}},      {{60, -60, 60}, {}}, {{240, 30}, {240}}};
  for (const auto& c : aCase) {
    // The running sum outlives a call, so it is cleared for each row. Otherwise the 60 left by the
    // row with 60, -60, 60 would count towards the next one.
    WINHELPERS_SetWheelSum(0);
    CWheelSink Sink;
    for (int Delta : c.In) {
      QWheelEvent Event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, Delta), Qt::NoButton,
                        Qt::ShiftModifier, Qt::NoScrollPhase, false);
      AccumulateWheelEvent(&Event, &Sink);
    }
    EXPECT_EQ(c.Out, Sink.Deltas);
    if (!c.Out.empty()) {
      EXPECT_EQ(Qt::ShiftModifier, Sink.Modifiers);
    }
  }
  AccumulateWheelEvent(nullptr, nullptr); // nothing happens
}

TEST_F(HelpersTest, SessionSaveDisabled) {
  // Without a stored value saving is disabled for the flags asked about. With one, a set bit
  // disables its kind of information: 1 | 8 asked for 8 is disabled, 4 asked for 2 is not. A
  // stored 0 disables nothing.
  const struct {
    bool HasValue;
    U32 Value;
    U32 Flags;
    bool Disabled;
  } aCase[] = {{false, 0, 1, true},    {true, 0xFFFFFFFF, 1, true}, {true, 0xFFFFFFFF, 32, true},
               {true, 0, 4, false},    {true, 4, 4, true},          {true, 4, 2, false},
               {true, 1 | 8, 8, true}, {true, 32, 16, false}};
  for (const auto& c : aCase) {
    EXPECT_EQ(c.Disabled, WINHELPERS_SessionSaveDisabled(c.HasValue, c.Value, c.Flags))
        << c.HasValue << " " << c.Value << " " << c.Flags;
  }
  const SYSVAR* pVar = SYSVAR_GetEntry(PREF_SESSION_SAVE_FLAGS);
  ASSERT_NE(nullptr, pVar);
  SYSVAR_SetValue(pVar, 0xFFFFFFFF, false);
  for (U32 Bit = 1; Bit <= 32; Bit <<= 1)
    EXPECT_TRUE(IsSessionInfoSaveDisabled(Bit));
  SYSVAR_SetValue(pVar, 2, false);
  EXPECT_TRUE(IsSessionInfoSaveDisabled(2));
  EXPECT_FALSE(IsSessionInfoSaveDisabled(4));
  // The variable is shared by the whole process, so it goes back to its default, which leaves
  // saving for bit 1 enabled.
  SYSVAR_ResetToDefault(PREF_SESSION_SAVE_FLAGS);
  EXPECT_FALSE(IsSessionInfoSaveDisabled(1));
}

TEST_F(HelpersTest, ScreenTextsAndWindowHelpers) {
  // The text holds the two corners, not a size: this rectangle is 19 high, yet the last number is
  // its bottom edge, 20.
  EXPECT_EQ("1,2,10,20", RectToText(QRect(QPoint(1, 2), QPoint(10, 20))));
  const QString Info = LogDesktopScreenInfo();
  const QStringList Lines = Info.split('\n');
  // There are six fixed lines, at least one for a screen, and the empty string that split() adds
  // after the final line break.
  ASSERT_GE(Lines.size(), 8);
  EXPECT_EQ("Desktop Screen Info:", Lines[0]);
  EXPECT_EQ("PrimaryScreen:\t\t0", Lines[1]);
  EXPECT_TRUE(Lines[2].startsWith("VirtualDesktop:\t\t"));
  const QScreen* pScreen = QGuiApplication::primaryScreen();
  EXPECT_EQ("AvailableGeometry:\t" + RectToText(pScreen->availableGeometry()), Lines[3]);
  EXPECT_EQ("ScreenGeometry:\t\t" + RectToText(pScreen->geometry()), Lines[4]);
  EXPECT_EQ("Screens:", Lines[5]);
  EXPECT_TRUE(Info.endsWith('\n'));

  QDialog Dialog;
  // The inner widget is a grandchild, so the search has to climb more than one level. A dialog
  // passed in is its own answer, and a widget without a dialog above it gives null. The dialog
  // owns and deletes both widgets.
  QWidget* pInner = new QWidget(new QWidget(&Dialog));
  EXPECT_EQ(&Dialog, FindParentDialog(pInner));
  EXPECT_EQ(&Dialog, FindParentDialog(&Dialog));
  QWidget Lone;
  EXPECT_EQ(nullptr, FindParentDialog(&Lone));

  QWidget Big, Small;
  Big.setGeometry(100, 100, 200, 100);
  Small.resize(50, 30);
  CenterWidgetOnWidget(&Small, &Big);
  // QRect::center() rounds down, so the centre of the big widget is (199, 149) and not (200, 150).
  // Taking off half of 50 by 30 gives (174, 134).
  EXPECT_EQ(QPoint(199 - 25, 149 - 15), Small.pos());
  EXPECT_EQ(QSize(50, 30), Small.size());
  CenterWidgetOnWidget(&Small, nullptr);

  QToolBar Bar;
  QMenu Menu;
  QAction* pPlain = Bar.addAction("plain");
  QAction* pWithMenu = Bar.addAction("menu");
  pWithMenu->setMenu(&Menu);
  SetupToolBar(&Bar);
  EXPECT_EQ(26, Bar.minimumHeight());
  EXPECT_EQ(26, Bar.maximumHeight());
  auto* pButton = qobject_cast<QToolButton*>(Bar.widgetForAction(pWithMenu));
  ASSERT_NE(nullptr, pButton);
  // A button whose action has a menu opens it on a simple click, while the plain button keeps its
  // own mode.
  EXPECT_EQ(QToolButton::InstantPopup, pButton->popupMode());
  EXPECT_NE(QToolButton::InstantPopup,
            qobject_cast<QToolButton*>(Bar.widgetForAction(pPlain))->popupMode());
}

TEST_F(HelpersTest, BackgroundStyleSheets) {
  QWidget Widget;
  SetWidgetBackgroundColor(&Widget, QColor(0x12, 0x34, 0x56));
  EXPECT_EQ("QWidget {background:#123456}", Widget.styleSheet());
  // The role is looked up in the widget's own palette, so the palette must be set before the call.
  // The new sheet replaces the earlier one and isn't added to it.
  QPalette Palette = Widget.palette();
  Palette.setColor(QPalette::Window, QColor(0xAB, 0xCD, 0xEF));
  Widget.setPalette(Palette);
  SetWidgetBackgroundRole(&Widget, QPalette::Window);
  EXPECT_EQ("QWidget {background:#abcdef}", Widget.styleSheet());
  SetWidgetBackgroundColor(nullptr, Qt::red);
}

// Titled separators are widgets; an empty title gives a plain separator; a window's own form
// adds nothing to a menu that is still empty.
TEST_F(HelpersTest, MenuSeparatorsTitledPlainAndInserted) {
  AddMenuSeparator(nullptr, QStringLiteral("Ignored")); // no menu: nothing

  QMenu Menu;
  // The window's form skips a separator that would be the first entry of a menu. The same call at
  // the end of the list below does add one, because the menu has entries by then.
  CWindow::AddMenuSeparator(&Menu, QStringLiteral("Skipped"));
  EXPECT_TRUE(Menu.isEmpty());
  QAction* pFirst = Menu.addAction(QStringLiteral("First"));
  QAction* pLast = Menu.addAction(QStringLiteral("Last"));
  AddMenuSeparator(&Menu, QString());
  AddMenuSeparator(&Menu, QStringLiteral("Group"));
  // The insertions go before an existing action, so the final order differs from the order of the
  // calls: Top, First, a plain separator, Last, a plain separator, Group, Tail.
  InsertMenuSeparator(&Menu, pLast, QString());
  InsertMenuSeparator(&Menu, pFirst, QStringLiteral("Top"));
  CWindow::AddMenuSeparator(&Menu, QStringLiteral("Tail"));

  const QList<QAction*> Actions = Menu.actions();
  ASSERT_EQ(Actions.size(), 7);
  const struct {
    const char* sTitle; // null: a plain action; "": a plain separator; else a titled one
  } aRows[] = {{"Top"}, {nullptr}, {""}, {nullptr}, {""}, {"Group"}, {"Tail"}};
  for (int i = 0; i < Actions.size(); ++i) {
    // A titled separator is a QWidgetAction that carries its own widget, so this cast gives null
    // for the plain actions and plain separators, and isSeparator() tells those two apart.
    QWidgetAction* pWidgetAction = qobject_cast<QWidgetAction*>(Actions[i]);
    const char* sTitle = aRows[i].sTitle;
    if (sTitle == nullptr || sTitle[0] == 0) {
      EXPECT_EQ(pWidgetAction, nullptr) << i;
      EXPECT_EQ(Actions[i]->isSeparator(), sTitle != nullptr) << i;
      continue;
    }
    ASSERT_NE(pWidgetAction, nullptr) << i;
    CMenuSeparator* pSeparator = qobject_cast<CMenuSeparator*>(pWidgetAction->defaultWidget());
    ASSERT_NE(pSeparator, nullptr) << i;
    EXPECT_EQ(pSeparator->GetTitle(), QString::fromLatin1(sTitle)) << i;
  }
}

} // namespace
