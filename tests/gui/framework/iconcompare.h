// Whether an icon shows what another shows: the same sizes and the same pixels at each, in every
// mode and state, as a pixmap and painted.
#pragma once

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <vector>

// Compares two icons for every pairing of state and mode, first by their available sizes, then at
// each size by pixmap and by painting into an image. Failures are recorded and the loops go on,
// except that a null expected icon ends the function at once.
inline void ICONTEST_ExpectSame(const QIcon& Shown, const QIcon& Expected) {
  ASSERT_FALSE(Expected.isNull());
  EXPECT_FALSE(Shown.isNull());
  for (const QIcon::State State : {QIcon::Off, QIcon::On}) {
    for (const QIcon::Mode Mode :
         {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
      const QList<QSize> aAvailable = Expected.availableSizes(Mode, State);
      EXPECT_EQ(Shown.availableSizes(Mode, State), aAvailable);
      std::vector<QSize> aSize(aAvailable.begin(), aAvailable.end());
      // These also keep the loop from being empty when the icon reports no sizes.
      aSize.insert(aSize.end(), {QSize(10, 10), QSize(16, 16)}); // the docks' and bars' sizes
      for (const QSize& Size : aSize) {
        SCOPED_TRACE(QString("%1x%2 mode %3 state %4")
                         .arg(Size.width())
                         .arg(Size.height())
                         .arg(Mode)
                         .arg(State)
                         .toStdString());
        EXPECT_EQ(Shown.actualSize(Size, Mode, State), Expected.actualSize(Size, Mode, State));
        EXPECT_EQ(Shown.pixmap(Size, Mode, State).toImage(),
                  Expected.pixmap(Size, Mode, State).toImage());
        // Two spare pixels on each side, so 16x16 is painted inside 20x20 and drawing outside the
        // rectangle shows up.
        QImage Painted(Size + QSize(4, 4), QImage::Format_ARGB32);
        QImage Wanted(Size + QSize(4, 4), QImage::Format_ARGB32);
        for (auto [pImage, pIcon] : {std::pair<QImage*, const QIcon*>{&Painted, &Shown},
                                     std::pair<QImage*, const QIcon*>{&Wanted, &Expected}}) {
          // A new QImage holds uninitialised pixels, which would make the comparison random.
          pImage->fill(Qt::white);
          QPainter Painter(pImage);
          pIcon->paint(&Painter, QRect(QPoint(2, 2), Size), Qt::AlignCenter, Mode, State);
        }
        EXPECT_EQ(Painted, Wanted);
      }
    }
  }
}
