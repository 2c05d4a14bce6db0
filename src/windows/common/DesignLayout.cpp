// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/DesignLayout.h"

#include "windows/common/Twips.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace tf {

// Turns design places in twips into pixel geometry, then lets the font overrule the size where it
// needs more room. Height is settled first; GrowToCaption then measures the caption against the
// width just set, so it needs a control that already has its geometry. Separator lines take only
// the twips conversion.
void PlaceAtTwips(QWidget *w, int left, int top, int width, int height)
{
    QRect r = TwipsRect(left, top, width, height);
    const auto *label = qobject_cast<QLabel *>(w);
    const bool grows = (label && !label->wordWrap()) || qobject_cast<QCheckBox *>(w);
    const int needed = w->sizeHint().height();
    if (grows && needed > r.height()) {
        const int extra = needed - r.height();
        // The extra is split about the middle line: 5 missing pixels put 2 above (-5 / 2 cuts to
        // -2) and 3 below.
        r.adjust(0, -extra / 2, 0, extra - extra / 2);
    }
    w->setGeometry(r);
    GrowToCaption(w);
}

int GrowToCaption(QWidget *w)
{
    QString text;
    int room = w->width();
    Qt::Alignment align = Qt::AlignLeft;
    if (qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w)) {
        text = static_cast<QAbstractButton *>(w)->text();
        QStyleOptionButton option;
        option.initFrom(w);
        option.rect = w->rect();
        const auto element = qobject_cast<QCheckBox *>(w) ? QStyle::SE_CheckBoxContents
                                                          : QStyle::SE_RadioButtonContents;
        // The style keeps part of the width for the indicator, so only the contents rectangle
        // counts as room.
        room = w->style()->subElementRect(element, &option, w).width();
    } else if (auto *label = qobject_cast<QLabel *>(w); label && !label->wordWrap()) {
        text = label->text();
        align = label->alignment();
    } else {
        return 0;
    }
    // The access-key mark is not drawn; "&&" shows one '&'.
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    // Doubled marks wait as \x01 while single ones go: "A && &B" is measured as "A & B".
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    const int missing = w->fontMetrics().horizontalAdvance(text) - room;
    if (missing <= 0)
        return 0;
    // A centred label short by 5 pixels gains 2 on the left and 3 on the right.
    QRect r = w->geometry();
    if (align & Qt::AlignRight)
        r.setLeft(r.left() - missing);
    else if (align & Qt::AlignHCenter)
        r.adjust(-missing / 2, 0, missing - missing / 2, 0);
    else
        r.setRight(r.right() + missing);
    w->setGeometry(r);
    return missing;
}

QFrame *AddSeparatorLine(QWidget *parent, int top, int width, QPalette::ColorRole role)
{
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::NoFrame);
    f->setAutoFillBackground(true);
    QPalette pal = f->palette();
    // Auto fill paints with the Window colour, so the wanted role's colour is copied there.
    pal.setColor(QPalette::Window, pal.color(role));
    f->setPalette(pal);
    f->setGeometry(0, TwipsToPixels(top), TwipsToPixels(width), 1);
    return f;
}

} // namespace tf
