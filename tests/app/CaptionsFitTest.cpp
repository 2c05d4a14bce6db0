// SPDX-License-Identifier: GPL-3.0-or-later
// Every caption of every window fits its control in this platform's font: the text of each
// button, check box, option button and one-line label, with its indicator, lies within the
// control, and each control within the window or frame that holds it.
#include "MainFrmFixture.h"

#include "windows/dups/DupFrm.h"
#include "windows/dups/SmartDelFrm.h"
#include "windows/samename/SameFrm.h"
#include "windows/zerolen/ZeroLenFrm.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace tf::test {
namespace {

QString shown(QString text)
{
    // "&&" shows one '&', a lone '&' marks the access key and is not drawn.
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The room a control leaves for its caption: the style's contents rectangle of a button, check
// box or option button (the control less its frame and margins, or its indicator and the space
// beside it), the whole width of a label.
int captionRoom(const QWidget *w)
{
    const QStyle *style = w->style();
    QStyleOptionButton option;
    option.initFrom(w);
    option.rect = w->rect();
    if (qobject_cast<const QCheckBox *>(w))
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, w).width();
    if (qobject_cast<const QRadioButton *>(w))
        return style->subElementRect(QStyle::SE_RadioButtonContents, &option, w).width();
    if (qobject_cast<const QPushButton *>(w))
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, w).width();
    return w->width();
}

// Checks every caption below `window`; `name` says which window in a failure.
void expectCaptionsFit(QWidget *window, const char *name)
{
    SCOPED_TRACE(name);
    window->ensurePolished();
    int checked = 0;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue; // not on show in the window's present state
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w); l && !l->wordWrap() && l->pixmap().isNull())
            text = l->text();
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            text = g->title();
        if (text.isEmpty())
            continue;
        ++checked;
        const QString what = w->objectName().isEmpty() ? shown(text) : w->objectName();
        EXPECT_LE(w->fontMetrics().horizontalAdvance(shown(text)), captionRoom(w))
            << qPrintable(what) << ": " << qPrintable(shown(text));
        EXPECT_LE(w->fontMetrics().height(), w->height()) << qPrintable(what);
        if (QWidget *p = w->parentWidget())
            EXPECT_TRUE(QRect(QPoint(0, 0), p->size()).contains(w->geometry()))
                << qPrintable(what) << " lies outside " << qPrintable(p->objectName());
    }
    EXPECT_GT(checked, 0);
}

class CaptionsFit : public MainFrmFixture
{
protected:
    FixtureTree tree{"a.txt=x\n"};
};

TEST_F(CaptionsFit, InTheMainWindowAndTheTargetEditor)
{
    start({tree.root()});
    expectCaptionsFit(frm.get(), "main window");
    expectCaptionsFit(targetEditor(), "target editor");
}

TEST_F(CaptionsFit, InTheResultsWindows)
{
    DupFrm dup(nullptr);
    expectCaptionsFit(&dup, "duplicate window");
    ZeroLenFrm zero;
    expectCaptionsFit(&zero, "zero-length window");
    SameFrm same;
    expectCaptionsFit(&same, "same-name window");
}

TEST_F(CaptionsFit, InTheSmartDeleteDialog)
{
    DupFrm dup(nullptr);
    SmartDelFrm dialog(&dup);
    expectCaptionsFit(&dialog, "Smart Delete");
    // the dialog holds its option frames and buttons
    for (QWidget *w : dialog.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w != Control<QWidget>(dialog, "waitPanel"))
            EXPECT_TRUE(dialog.rect().contains(w->geometry())) << qPrintable(w->objectName());
}

} // namespace
} // namespace tf::test
