// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Placement.h"

#include "app/NumberForms.h"
#include "app/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace tf {

namespace {

// The placement is computed in twips, the unit of window positions, and put back in pixels.
QPoint centred(const QRect &outer, const QRect &inner)
{
    const double tpp = TwipsPerPixel();
    const int top = CentredOffset(outer.height() * tpp, inner.height() * tpp);
    const int left = CentredOffset(outer.width() * tpp, inner.width() * tpp);
    return QPoint(outer.left() + int(std::lround(left / tpp)),
                  outer.top() + int(std::lround(top / tpp)));
}

} // namespace

int CentredOffset(double outer, double inner)
{
    const qint64 difference = RoundHalfEven(outer - inner);
    return int(difference / 2); // C++ division cuts toward zero
}

void CentreOnScreen(QWidget *window)
{
    if (!window)
        return;
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    window->move(centred(screen->geometry(), window->frameGeometry()));
}

void CentreOver(QWidget *window, QWidget *owner)
{
    if (!window || !owner)
        return;
    window->move(centred(owner->frameGeometry(), window->frameGeometry()));
}

} // namespace tf
