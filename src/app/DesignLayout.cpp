// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DesignLayout.h"

#include "app/Twips.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>

namespace tf {

// Converts design measures in twips to pixel geometry, for controls that may outgrow their design
// height and for separator lines.
void PlaceAtTwips(QWidget *w, int left, int top, int width, int height)
{
    QRect r = TwipsRect(left, top, width, height);
    const auto *label = qobject_cast<QLabel *>(w);
    const bool grows = (label && !label->wordWrap()) || qobject_cast<QCheckBox *>(w);
    const int needed = w->sizeHint().height();
    if (grows && needed > r.height()) {
        const int extra = needed - r.height();
        // The odd pixel goes below: 5 extra moves the top up 2 and the bottom down 3.
        r.adjust(0, -extra / 2, 0, extra - extra / 2);
    }
    w->setGeometry(r);
}

QFrame *AddSeparatorLine(QWidget *parent, int top, int width, QPalette::ColorRole role)
{
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::NoFrame);
    f->setAutoFillBackground(true);
    QPalette pal = f->palette();
    // The frame draws no border, so its filled background is the line.
    pal.setColor(QPalette::Window, pal.color(role));
    f->setPalette(pal);
    f->setGeometry(0, TwipsToPixels(top), TwipsToPixels(width), 1);
    return f;
}

} // namespace tf
