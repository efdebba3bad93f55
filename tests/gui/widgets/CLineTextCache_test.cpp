// CLineTextCache against QPainter::drawText itself: a table of texts, rectangles, alignments,
// fonts, pens and painter transforms, each drawn once to fill the cache and once from the kept
// layout, must give the very pixels drawText gives. The oracle is Qt's own drawing, so the test
// holds for whatever fonts the machine has.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "gui/widgets/CLineTextCache.h"
#include "tests/support/test_app.h"

namespace {

// Draws each text case into two kinds of image, one by drawText and one through the cache, and
// compares them whole; a second test checks the entry limit and the text widths. The fixture
// starts the GUI application before each test body, because fonts can't be looked up without it.
// Both tests get their fonts from one table of maker functions. Each test keeps a single cache
// while the fonts change, so an entry made under one font and wrongly served under another shows
// up as a mismatch.
class LineTextCacheTest : public ::testing::Test {
protected:
  void SetUp() override { TEST_App("gui_linetextcache_test", TEST_APP_GUI); }
};

enum XFORM { XF_NONE, XF_TRANSLATE, XF_SCALE };

struct FONT_CASE {
  const char* sName;
  // A function rather than a ready QFont: the table is initialized before SetUp has started the
  // application, and the system fonts need the application.
  QFont (*pfMake)();
};

QFont _Fixed() {
  return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}
QFont _FixedNoAntialias() {
  QFont f = _Fixed();
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}
QFont _FixedFractional() { // an advance that is no whole number of pixels
  QFont f = _Fixed();
  f.setPointSizeF(9.3);
  return f;
}
QFont _Proportional() {
  return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
}

const FONT_CASE _aFont[] = {{"fixed", _Fixed},
                            {"fixed no antialias", _FixedNoAntialias},
                            {"fixed 9.3 pt", _FixedFractional},
                            {"proportional", _Proportional}};

struct TEXT_CASE {
  const char* sName;
  QString Text;
  QRect Rect;
  XFORM Xform;
  QColor Pen;
  // The default lets the left-aligned rows leave this out. Only the horizontal part belongs here;
  // _Draw adds the vertical one for drawText.
  Qt::Alignment Align = Qt::AlignLeft;
};

// The image of one draw, by the cache or by drawText.
QImage _Draw(const TEXT_CASE& c, const QFont& Font, CLineTextCache* pCache) {
  QImage Image(160, 48, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so without the fill two equal drawings could compare
  // unequal. The opaque ground also gives the half-transparent pen something to blend with.
  Image.fill(QColor(250, 250, 240));
  QPainter p(&Image);
  if (c.Xform == XF_TRANSLATE) p.translate(3, 7);
  // The 100 x 15 rectangle of the scaled case covers 150 x 22.5 pixels, which still fits the 160 x
  // 48 image.
  if (c.Xform == XF_SCALE) p.scale(1.5, 1.5);
  p.setFont(Font);
  p.setPen(c.Pen);
  // A null pCache selects the reference drawing. drawText is told to centre vertically, while Draw
  // gets c.Align alone and must centre by itself to match.
  if (pCache)
    pCache->Draw(p, c.Rect, c.Text, c.Align);
  else
    p.drawText(c.Rect, (int)(c.Align | Qt::AlignVCenter), c.Text);
  return Image;
}

TEST_F(LineTextCacheTest, DrawsTheVeryPixelsOfDrawText) {
  const QColor Ink(20, 30, 40), Alpha(200, 0, 0, 128);
  // Heights 20 and 21 are a pair: whatever whole line height a font has, one of them leaves an odd
  // remainder to halve, so the rounding of the centring is tested.
  const TEXT_CASE aCase[] = {
      {"operands", QStringLiteral("MOV R0, #1"), QRect(2, 4, 150, 16), XF_NONE, Ink},
      {"leading blanks", QStringLiteral("   LDR r3, [sp, #4]"), QRect(0, 0, 150, 17), XF_NONE, Ink},
      {"trailing blanks", QStringLiteral("ADD   "), QRect(5, 5, 60, 15), XF_NONE, Ink},
      {"tab and carriage return", QStringLiteral("a\tb\rc"), QRect(0, 0, 150, 16), XF_NONE, Ink},
      {"clipped at the right", QStringLiteral("0123456789ABCDEF0123"), QRect(1, 2, 30, 16), XF_NONE,
       Ink},
      {"clipped top and bottom", QStringLiteral("Wgjpq|"), QRect(1, 10, 100, 6), XF_NONE, Ink},
      {"even height", QStringLiteral("08001234"), QRect(0, 3, 100, 20), XF_NONE, Ink},
      {"odd height", QStringLiteral("08001234"), QRect(0, 3, 100, 21), XF_NONE, Ink},
      {"left of the image", QStringLiteral("scrolled off"), QRect(-25, 0, 150, 16), XF_NONE, Ink},
      {"very wide", QStringLiteral("x = y + 1;  // source"), QRect(4, 0, 100000, 16), XF_NONE, Ink},
      {"translated", QStringLiteral("BL fib"), QRect(0, 0, 100, 15), XF_TRANSLATE, Ink},
      {"scaled", QStringLiteral("BL fib"), QRect(0, 0, 100, 15), XF_SCALE, Ink},
      {"pen with alpha", QStringLiteral("#0x20"), QRect(0, 0, 100, 16), XF_NONE, Alpha},
      {"beyond Latin-1", QStringLiteral("\u00b5s \u2192 ok"), QRect(0, 0, 100, 16), XF_NONE, Ink},
      {"descenders in a rectangle just too low", QStringLiteral("gjpqy_"), QRect(2, 9, 100, 15),
       XF_NONE, Ink},
      {"descenders in a rectangle just high enough", QStringLiteral("gjpqy_"), QRect(2, 9, 100, 19),
       XF_NONE, Ink},
      {"capitals in a rectangle lower than the line", QStringLiteral("ACE"), QRect(2, 9, 100, 13),
       XF_NONE, Ink},
      {"right", QStringLiteral("1,234"), QRect(10, 4, 120, 17), XF_NONE, Ink, Qt::AlignRight},
      {"right with blanks", QStringLiteral(" 12 "), QRect(10, 4, 120, 16), XF_NONE, Ink,
       Qt::AlignRight},
      {"right, clipped", QStringLiteral("too long for it"), QRect(10, 4, 30, 16), XF_NONE, Ink,
       Qt::AlignRight},
      {"right, translated", QStringLiteral("98,765"), QRect(0, 0, 97, 15), XF_TRANSLATE, Ink,
       Qt::AlignRight},
      {"line end", QStringLiteral("one\ntwo"), QRect(0, 0, 100, 40), XF_NONE, Ink},
      {"empty", QString(), QRect(0, 0, 100, 16), XF_NONE, Ink},
  };
  CLineTextCache Cache;
  for (const FONT_CASE& f : _aFont) {
    const QFont Font = f.pfMake();
    for (const TEXT_CASE& c : aCase) {
      SCOPED_TRACE(std::string(f.sName) + ": " + c.sName);
      const QImage Want = _Draw(c, Font, nullptr);
      // The order matters: the first draw may have to lay the text out, the second can find what
      // the first kept. Both are held against the same reference image.
      EXPECT_TRUE(_Draw(c, Font, &Cache) == Want) << "laid out";
      EXPECT_TRUE(_Draw(c, Font, &Cache) == Want) << "kept";
    }
  }
  // The fonts' texts were kept side by side, and a text with a line end was not kept.
  EXPECT_GT(Cache.GetCount(), 0);
  // With 4 fonts and 23 cases the limit is 4 * 21 = 84. It is an upper bound, not an exact count,
  // since some texts occur in two rows.
  EXPECT_LE(Cache.GetCount(), (int)(std::size(_aFont) * (std::size(aCase) - 2)));
}

// The texts kept stay bounded, and a font used again is measured as the painter measures it.
TEST_F(LineTextCacheTest, KeepsABoundedNumberOfTexts) {
  CLineTextCache Cache;
  QImage Image(64, 16, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&Image);
  p.setFont(_Fixed());
  // Every number is a different text, so the loop offers 100 more than the cache may hold.
  for (int k = 0; k < CLineTextCache::MAX_ENTRIES + 100; k++)
    Cache.Draw(p, Image.rect(), QString::number(k));
  // Without this check a cache that keeps nothing would pass the upper limit below.
  EXPECT_GT(Cache.GetCount(), 0);
  EXPECT_LE(Cache.GetCount(), CLineTextCache::MAX_ENTRIES);
  for (const FONT_CASE& f : _aFont) {
    p.setFont(f.pfMake());
    EXPECT_EQ(Cache.GetCharWidth(p), p.fontMetrics().horizontalAdvance(QLatin1Char('0')))
        << f.sName;
    // The trailing blank, the non-ASCII letter and the tab must count in the width just as the
    // font metrics count them. Each text is asked for twice, so a repeated answer is checked too.
    for (const char* s : {"main ", "prof_sum", "\u00b5s", "a\tb"})
      for (int Twice = 0; Twice < 2; Twice++)
        EXPECT_EQ(Cache.GetAdvance(p, QString::fromUtf8(s)),
                  p.fontMetrics().horizontalAdvance(QString::fromUtf8(s)))
            << f.sName << " " << s;
  }
  // The loop ended with the proportional font; a character width still held from it would fail
  // here.
  p.setFont(_Fixed());
  EXPECT_EQ(Cache.GetCharWidth(p), p.fontMetrics().horizontalAdvance(QLatin1Char('0')));
}

} // namespace
