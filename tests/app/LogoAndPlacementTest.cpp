// SPDX-License-Identifier: GPL-3.0-or-later
// The logo animation's frame sequence and the placement helpers.
#include "windows/main/LogoAnimation.h"
#include "windows/main/LogoPictures.h"
#include "windows/common/Placement.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

namespace tf {
namespace {

// Checks the logo animation by calling its tick directly instead of waiting for the timer, then
// the logo pictures and the helpers that centre windows. While the animation runs, the image label
// stands in for the logo label, and stopping swaps them back. The placement tests use differences
// that are odd, negative or fractional, where rounding and cutting show.
TEST(LogoAnimation, PlaysTheFramesBackAndForthWithoutRepeatingAnEndFrame)
{
    QLabel logo, image;
    logo.resize(133, 64);
    image.resize(133, 64);
    LogoAnimation anim(&logo, &image);
    anim.start();
    EXPECT_TRUE(anim.isRunning());
    EXPECT_EQ(anim.timer().interval(), 100);
    EXPECT_TRUE(logo.isHidden());
    EXPECT_FALSE(image.isHidden());
    EXPECT_EQ(anim.nextFrame(), 1);
    EXPECT_EQ(anim.step(), 1);

    // 66 ticks cover 33 frames up, 32 back down to 1, and one more that shows the turn at the
    // lower end goes straight to 2.
    QList<int> shown;
    for (int i = 0; i < 66; ++i) {
        anim.tick();
        shown.append(anim.shownFrame());
    }
    QList<int> expected;
    for (int k = 1; k <= 33; ++k)
        expected.append(k);
    for (int k = 32; k >= 1; --k)
        expected.append(k);
    expected.append(2);
    EXPECT_EQ(shown, expected);

    anim.stop();
    EXPECT_FALSE(anim.isRunning());
    EXPECT_FALSE(logo.isHidden());
    EXPECT_TRUE(image.isHidden());

    anim.start(); // every start begins again at frame 1 with a cleared picture
    EXPECT_EQ(anim.nextFrame(), 1);
    EXPECT_EQ(anim.shownFrame(), 0);
    EXPECT_TRUE(image.pixmap().isNull());
}

TEST(LogoPictures, AreDrawnAtTheSizeAsked)
{
    EXPECT_EQ(ProgramLogoPicture(QSize(133, 64)).size(), QSize(133, 64));
    EXPECT_EQ(VantorLogoPicture(QSize(116, 64)).size(), QSize(116, 64));
    // the frames differ from one another: the page moves
    EXPECT_NE(LogoFramePicture(1, QSize(133, 64)).toImage(),
              LogoFramePicture(33, QSize(133, 64)).toImage());
}

TEST(Placement, HalvesTheRoundedDifferenceCuttingTowardZero)
{
    struct Case { double outer, inner; int expected; };
    // 3 - 10 is -7 and halves to -3, where flooring would give -4; 11.5 becomes 12 before it is
    // halved, since 5.75 cut directly would give 5.
    const Case cases[] = {
        {10, 3, 3}, {3, 10, -3}, {10.5, 0, 5}, {11.5, 0, 6}, {0, 7, -3}, {600, 600, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CentredOffset(c.outer, c.inner), c.expected) << c.outer << " " << c.inner;
}

TEST(Placement, AWindowLargerThanTheScreenGetsANegativeTopAndLeft)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget w;
    w.resize(screen.width() + 200, screen.height() + 100);
    CentreOnScreen(&w);
    // The differences of -200 and -100 halve to -100 and -50, counted from the screen's own
    // corner, which need not be at 0, 0.
    EXPECT_EQ(w.pos(), QPoint(screen.left() - 100, screen.top() - 50));
}

TEST(Placement, CentresOverTheOwner)
{
    QWidget owner, w;
    owner.setGeometry(100, 100, 400, 300);
    w.resize(201, 101);
    CentreOver(&w, &owner);
    // 400 - 201 and 300 - 101 both leave 199, which halves to 99 with the odd pixel dropped; the
    // owner's position of 100 is then added.
    EXPECT_EQ(w.pos(), QPoint(100 + 99, 100 + 99));
}

} // namespace
} // namespace tf
