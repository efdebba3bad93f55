// Saving screenshots and reading their pixels.
#include "tests/support/test_screenshot.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <cstdlib>

// Grabs widgets into images, saves images as PNG files and measures them pixel by pixel. Functions
// that take an area first clip it to the image, so an area wholly outside has no pixels to look at
// and yields 0 or -1. The colour set taken from an icon can be passed on to the counting function:
// both force alpha to 255, so the same red, green and blue match.
void TEST_PinLook() {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // Read from the style set just before, so the two calls must stay in this order.
  QApplication::setPalette(QApplication::style()->standardPalette());
}

QString TEST_SaveScreenshot(const QImage& Image, const QString& Name) {
  const char* sDir = getenv("TAVIO_SCREENSHOT_DIR");
  const QString Dir =
      sDir != nullptr ? QString::fromLocal8Bit(sDir) : QStringLiteral("screenshots");
  // An existing folder counts as success, so the empty result means that the folder could not be
  // made.
  if (!QDir().mkpath(Dir)) return QString();
  const QString Path = Dir + QLatin1Char('/') + Name + QStringLiteral(".png");
  return Image.save(Path) ? Path : QString();
}

namespace {

bool _IsInk(QRgb Pixel, const QColor& Background, int Tolerance) {
  // One channel is enough, and the distance must exceed the tolerance: with 40 and a background
  // red of 255, a red of 215 is still background and 214 is ink.
  return qAbs(qRed(Pixel) - Background.red()) > Tolerance ||
         qAbs(qGreen(Pixel) - Background.green()) > Tolerance ||
         qAbs(qBlue(Pixel) - Background.blue()) > Tolerance;
}

} // namespace

int TEST_CountInkRuns(const QImage& Image, const QRect& Area, const QColor& Background,
                      int Tolerance) {
  const QRect R = Area.intersected(Image.rect());
  int Runs = 0;
  bool InRun = false;
  for (int y = R.top(); y <= R.bottom(); y++) {
    bool Ink = false;
    for (int x = R.left(); x <= R.right() && !Ink; x++) {
      Ink = _IsInk(Image.pixel(x, y), Background, Tolerance);
    }
    // Counted on entering a run: rows of blank, ink, ink, blank, ink give 2. Ink in the very first
    // row starts a run as well, because InRun begins as false.
    if (Ink && !InRun) Runs++;
    InRun = Ink;
  }
  return Runs;
}

int TEST_FirstColumnOf(const QImage& Image, const QRect& Area, const QColor& Color) {
  const QRect R = Area.intersected(Image.rect());
  // Columns form the outer loop, so the first match is the leftmost one, whatever its row.
  for (int x = R.left(); x <= R.right(); x++) {
    for (int y = R.top(); y <= R.bottom(); y++) {
      if ((Image.pixel(x, y) & 0xFFFFFF) == (Color.rgb() & 0xFFFFFF)) return x;
    }
  }
  return -1;
}

QSet<QRgb> TEST_OpaqueColors(const QPixmap& Icon, int* pCount) {
  const QImage Image = Icon.toImage().convertToFormat(QImage::Format_ARGB32);
  QSet<QRgb> Colors;
  *pCount = 0;
  for (int y = 0; y < Image.height(); y++)
    for (int x = 0; x < Image.width(); x++)
      if (qAlpha(Image.pixel(x, y)) == 255) {
        Colors.insert(Image.pixel(x, y) | 0xFF000000u);
        ++*pCount;
      }
  return Colors;
}

int TEST_CountColors(const QImage& Image, const QRect& Area, const QSet<QRgb>& Colors) {
  int n = 0;
  const QRect r = Area.intersected(Image.rect());
  for (int y = r.top(); y <= r.bottom(); y++)
    for (int x = r.left(); x <= r.right(); x++)
      n += Colors.contains(Image.pixel(x, y) | 0xFF000000u) ? 1 : 0;
  return n;
}

int TEST_PixelsDiffering(QWidget* pA, QWidget* pB) {
  const QImage A = pA->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage B = pB->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // Checked first because the loops below use A's size to index both images.
  if (A.size() != B.size()) return -1;
  int n = 0;
  for (int y = 0; y < A.height(); y++)
    for (int x = 0; x < A.width(); x++)
      n += A.pixel(x, y) != B.pixel(x, y) ? 1 : 0;
  return n;
}

QImage TEST_WidgetOnScreen(QWidget* pWidget) {
  // grabWindow is given the top-level window, so the widget's corner is needed in that window's
  // coordinates.
  const QPoint At = pWidget->mapTo(pWidget->window(), QPoint(0, 0));
  return pWidget->screen()
      ->grabWindow(pWidget->window()->winId(), At.x(), At.y(), pWidget->width(), pWidget->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

QImage TEST_WidgetPaintedWhole(QWidget* pWidget) {
  return pWidget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}
