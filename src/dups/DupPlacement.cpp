// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/DupPlacement.h"

#include "app/NumberForms.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tf::dups {

namespace {

// Centres windows by working in twips: pixel sizes from Qt are scaled by the twips per pixel of
// the window's screen, halved as whole numbers by TwipDiv, and scaled back by moveTwips. A widget
// without a screen, or a null one, is measured by the primary screen. The two axes are scaled
// separately because their dpi can differ.
const QScreen *screenOf(const QWidget *w)
{
    const QScreen *s = w ? w->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}

// Moves the window's frame to a place given in twips.
void moveTwips(QWidget *window, double left, double top)
{
    window->move(int(RoundHalfEven(left / TwipsPerPixelX(window))),
                 int(RoundHalfEven(top / TwipsPerPixelY(window))));
}

} // namespace

double TwipsPerPixelX(const QWidget *w)
{
    const QScreen *s = screenOf(w);
    // Without a screen, or with a dpi of zero or less, 96 stands in, which gives 1440 / 96 = 15
    // twips per pixel and keeps the division defined.
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

double TwipsPerPixelY(const QWidget *w)
{
    const QScreen *s = screenOf(w);
    const double dpi = s ? s->logicalDotsPerInchY() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

long long TwipDiv(double a, double b)
{
    const long long d = RoundHalfEven(b);
    // The divisor is tested after rounding, so 0.4 counts as zero and gives 0.
    return d == 0 ? 0 : RoundHalfEven(a) / d;
}

void CentreOnScreen(QWidget *window)
{
    const QScreen *s = screenOf(window);
    if (!s)
        return;
    const double tx = TwipsPerPixelX(window), ty = TwipsPerPixelY(window);
    const QRect screen = s->geometry();
    const QRect frame = window->frameGeometry();
    // A 600 pixel high frame on a 1080 pixel screen at 15 twips gives 480 * 15 / 2 = 3600 twips,
    // or 240 pixels; a frame taller than the screen gives a negative offset.
    const double top = double(TwipDiv((screen.height() - frame.height()) * ty, 2));
    const double left = double(TwipDiv((screen.width() - frame.width()) * tx, 2));
    moveTwips(window, left + screen.left() * tx, top + screen.top() * ty);
}

void CentreOver(QWidget *window, const QWidget *owner)
{
    const double tx = TwipsPerPixelX(window), ty = TwipsPerPixelY(window);
    const QRect o = owner->frameGeometry();
    const QRect frame = window->frameGeometry();
    const double top = o.top() * ty + double(TwipDiv((o.height() - frame.height()) * ty, 2));
    const double left = o.left() * tx + double(TwipDiv((o.width() - frame.width()) * tx, 2));
    moveTwips(window, left, top);
}

} // namespace tf::dups
