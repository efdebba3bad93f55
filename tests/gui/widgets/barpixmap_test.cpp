// Marker pixmaps: the two triangles of CreateBarPixmap and the colour provider.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "gui/widgets/barpixmap.h"
#include "core/styleids.h"
#include "tests/support/test_app.h"

namespace {

const QColor RED(255, 0, 0), BLUE(0, 0, 255);

bool _Provide(I32 Id, U32* pArgb) {
  if (Id == COLOR_EXEC_PROFILE_GOOD_INSTR)
    *pArgb = 0xFF00C000;
  else if (Id == COLOR_EXEC_PROFILE_BAD_INSTR)
    *pArgb = 0xFFE00000;
  return Id == COLOR_EXEC_PROFILE_GOOD_INSTR || Id == COLOR_EXEC_PROFILE_BAD_INSTR;
}

} // namespace

// Every pixel strictly inside one triangle has its colour; the diagonal from (width, 0) to
// (0, height) separates them.
TEST(BarPixmap, FillsTheUpperLeftAndLowerRightTriangles) {
  TEST_App("barpixmap_test", TEST_APP_GUI);
  const int aSizes[][2] = {{8, 8}, {12, 5}, {3, 16}, {1, 1}};
  for (const auto& s : aSizes) {
    const int w = s[0], h = s[1];
    const QImage Img = CreateBarPixmap(RED, BLUE, w, h).toImage();
    ASSERT_EQ(Img.size(), QSize(w, h));
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        // Side of the pixel's centre relative to the diagonal, in units of w * h.
        const double d = (x + 0.5) * h + (y + 0.5) * w - (double)w * h;
        if (std::abs(d) <= 0.75 * (w + h)) continue; // on the diagonal: blended
        EXPECT_EQ(Img.pixelColor(x, y), d < 0 ? RED : BLUE)
            << w << "x" << h << " " << x << "," << y;
      }
    }
  }
  EXPECT_TRUE(CreateBarPixmap(RED, BLUE, 0, 8).isNull());
  EXPECT_TRUE(CreateBarPixmap(RED, BLUE, 8, -1).isNull());
  // The background outside the triangles stays transparent: half-transparent colours show it.
  const QImage Img = CreateBarPixmap(QColor(0, 0, 0, 0), QColor(0, 0, 0, 0), 4, 4).toImage();
  EXPECT_EQ(Img.pixelColor(0, 0).alpha(), 0);
}

TEST(BarPixmap, MarkersComeFromTheInstalledColours) {
  TEST_App("barpixmap_test", TEST_APP_GUI);
  QColor c;
  EXPECT_FALSE(BARPIXMAP_GetColor(COLOR_EXEC_PROFILE_GOOD_INSTR, &c));
  EXPECT_TRUE(BARPIXMAP_Marker(COLOR_EXEC_PROFILE_GOOD_INSTR, COLOR_EXEC_PROFILE_BAD_INSTR, 8, 8)
                  .isNull()); // no provider: nothing to draw with
  BARPIXMAP_SetColorFunc(_Provide);
  ASSERT_TRUE(BARPIXMAP_GetColor(COLOR_EXEC_PROFILE_BAD_INSTR, &c));
  EXPECT_EQ(c.rgba(), 0xFFE00000u);
  EXPECT_FALSE(BARPIXMAP_GetColor(COLOR_PC_ACTIVE, &c));
  const QImage Filled =
      BARPIXMAP_Marker(COLOR_EXEC_PROFILE_GOOD_INSTR, COLOR_EXEC_PROFILE_GOOD_INSTR, 6, 4)
          .toImage();
  ASSERT_EQ(Filled.size(), QSize(6, 4));
  EXPECT_EQ(Filled.pixelColor(5, 3).rgba(), 0xFF00C000u); // every corner
  EXPECT_EQ(Filled.pixelColor(0, 0).rgba(), 0xFF00C000u);
  const QImage Split =
      BARPIXMAP_Marker(COLOR_EXEC_PROFILE_BAD_INSTR, COLOR_EXEC_PROFILE_GOOD_INSTR, 6, 6).toImage();
  EXPECT_EQ(Split.pixelColor(0, 0).rgba(), 0xFFE00000u);
  EXPECT_EQ(Split.pixelColor(5, 5).rgba(), 0xFF00C000u);
  EXPECT_TRUE(BARPIXMAP_Marker(COLOR_PC_ACTIVE, COLOR_EXEC_PROFILE_GOOD_INSTR, 6, 6).isNull());
  BARPIXMAP_SetColorFunc(nullptr);
}
