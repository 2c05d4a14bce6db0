// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/Placement.h"

#include "run/NumberForms.h"
#include "run/RunState.h"
#include "windows/common/Twips.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace tf {

namespace {

FrameMarginsSource &marginsSource()
{
    static FrameMarginsSource source;
    return source;
}

// Qt's own account of the frame, the one that QWidget::move() places by.
QMargins qtFrame(const QWidget *w)
{
    const QRect outer = w->frameGeometry(), inner = w->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

std::optional<QMargins> windowSystemMargins(const QWidget *w)
{
    if (!w || !w->isWindow() || !w->testAttribute(Qt::WA_WState_Created) || !w->isVisible())
        return std::nullopt;
    const QMargins m = qtFrame(w);
    if (m.isNull())
        return std::nullopt;
    return m;
}

// The placement is computed in twips, the unit of window positions, and put back in pixels.
QPoint centred(const QRect &outer, const QRect &inner)
{
    const double tpp = TwipsPerPixel();
    const int top = CentredOffset(outer.height() * tpp, inner.height() * tpp);
    const int left = CentredOffset(outer.width() * tpp, inner.width() * tpp);
    return QPoint(outer.left() + int(std::lround(left / tpp)),
                  outer.top() + int(std::lround(top / tpp)));
}

// Sent to a window when its placement is final: the windows placed beside it measure it then.
QEvent::Type placedEvent()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void tellPlaced(QWidget *window)
{
    QEvent placed(placedEvent());
    QCoreApplication::sendEvent(window, &placed);
}

bool placementPending(const QWidget *window);

// Follows the windows that a placement measures until each has its frame and its own place,
// placing the window again each time one is ready.
// - The placed window itself is ready at a move, resize or repaint with its frame known: moving
//   it needs only its frame (a window that was moved before its frame was set is framed where
//   it stands and gets no move).
// - A measured window is ready at a move or resize with its frame known, once its own placement
//   is final (it may move again when it gets its own frame): the window manager tells a frame a
//   moment before the window's new place, and the place read in between would be the old one.
class FrameWatch : public QObject
{
public:
    FrameWatch(QWidget *window, std::initializer_list<QWidget *> measured,
               std::function<void()> place)
        : QObject(window), m_window(window), m_place(std::move(place))
    {
        setObjectName(QStringLiteral("FrameWatch"));
        follow(window);
        for (QWidget *m : measured)
            follow(m);
    }

    bool done() const { return m_pending.empty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = static_cast<QWidget *>(watched);
        const bool self = w == m_window;
        const QEvent::Type type = event->type();
        const bool moved = type == QEvent::Move || type == QEvent::Resize;
        const bool ready = self ? moved || type == QEvent::Show || type == QEvent::Paint
                                : moved || type == placedEvent();
        if (!ready || !FrameMargins(w) || (!self && placementPending(w)))
            return false;
        w->removeEventFilter(this);
        std::erase_if(m_pending, [w](const QPointer<QWidget> &p) { return !p || p == w; });
        if (m_place)
            m_place();
        if (m_pending.empty()) {
            deleteLater();
            tellPlaced(m_window);
        }
        return false;
    }

private:
    void follow(QWidget *w)
    {
        if (!w || std::find(m_pending.begin(), m_pending.end(), w) != m_pending.end())
            return;
        if (FrameMargins(w) && (w == m_window || !placementPending(w)))
            return;
        w->installEventFilter(this);
        m_pending.emplace_back(w);
    }

    QWidget *m_window;
    std::function<void()> m_place;
    std::vector<QPointer<QWidget>> m_pending;
};

bool placementPending(const QWidget *window)
{
    for (const QObject *child : window->children())
        if (child->objectName() == QLatin1String("FrameWatch")
            && !static_cast<const FrameWatch *>(child)->done())
            return true;
    return false;
}

} // namespace

int CentredOffset(double outer, double inner)
{
    const qint64 difference = RoundHalfEven(outer - inner);
    return int(difference / 2); // C++ division cuts toward zero
}

std::optional<QMargins> FrameMargins(const QWidget *window)
{
    if (const FrameMarginsSource &source = marginsSource())
        return source(window);
    return windowSystemMargins(window);
}

QRect OuterRect(const QWidget *window)
{
    if (!window)
        return QRect();
    const QRect client = window->geometry();
    if (const std::optional<QMargins> m = FrameMargins(window))
        return client.marginsAdded(*m);
    return client;
}

void MoveFrameTo(QWidget *window, QPoint topLeft)
{
    if (!window)
        return;
    // QWidget::move() places by the frame that Qt knows; the corner is that of the frame known
    // here (they are the same but where a test stands for the window manager).
    const QMargins known = FrameMargins(window).value_or(QMargins());
    const QMargins moved = window->testAttribute(Qt::WA_WState_Created) ? qtFrame(window) : QMargins();
    window->move(topLeft + QPoint(known.left() - moved.left(), known.top() - moved.top()));
}

void SetFrameMarginsSource(FrameMarginsSource source)
{
    marginsSource() = std::move(source);
}

QPoint ClearOf(const QRect &outer, const QRect &keepClear, const QRect &screen, QPoint offset)
{
    if (keepClear.isEmpty() || !outer.intersects(keepClear))
        return outer.topLeft();
    const auto fits = [&screen](int from, int length, int screenFrom, int screenTo) {
        return screen.isEmpty() || (from >= screenFrom && from + length - 1 <= screenTo);
    };
    // To the right of the buttons, as near the offset as the screen's right edge allows.
    const int minLeft = keepClear.right() + 1;
    int left = minLeft + std::max(0, offset.x());
    if (!screen.isEmpty() && left + outer.width() - 1 > screen.right())
        left = std::max(minLeft, screen.right() - outer.width() + 1);
    if (fits(left, outer.width(), screen.left(), screen.right()))
        return QPoint(left, outer.top());
    // Below them.
    const int minTop = keepClear.bottom() + 1;
    int top = minTop + std::max(0, offset.y());
    if (!screen.isEmpty() && top + outer.height() - 1 > screen.bottom())
        top = std::max(minTop, screen.bottom() - outer.height() + 1);
    if (fits(top, outer.height(), screen.top(), screen.bottom()))
        return QPoint(outer.left(), top);
    return QPoint(minLeft + std::max(0, offset.x()), outer.top());
}

void PlaceBeside(QWidget *window, QWidget *reference,
                 std::function<QPoint(QWidget *reference, const QRect &outer)> corner,
                 std::function<QRect()> keepClear)
{
    // The place found, moved off the rectangle to keep clear.
    const auto clear = [window, keepClear](QPoint at, QPoint offset) {
        const QRect avoid = keepClear ? keepClear() : QRect();
        if (avoid.isEmpty())
            return at;
        const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        return ClearOf(QRect(at, OuterRect(window).size()), avoid,
                       screen ? screen->availableGeometry() : QRect(), offset);
    };
    if (!reference || reference->isMinimized()) {
        PlaceWhenFramed(window, {window}, [window, clear] {
            CentreOnScreen(window);
            MoveFrameTo(window, clear(OuterRect(window).topLeft(), QPoint()));
        });
        return;
    }
    QPointer<QWidget> r = reference;
    PlaceWhenFramed(window, {reference}, [window, r, corner = std::move(corner), clear] {
        if (!r)
            return;
        const QRect outer = OuterRect(r);
        const QPoint at = corner(r, outer);
        MoveFrameTo(window, clear(at, at - outer.topLeft()));
    });
}

namespace {

// Gives the activation that the platform gave a results window shown during a run back to the
// window that had it, with its focus, once (within a second of the showing).
class ActivationReturn : public QObject
{
public:
    ActivationReturn(QWidget *shown, QWidget *active, QWidget *focus)
        : QObject(shown), m_shown(shown), m_active(active), m_focus(focus)
    {
        setObjectName(QStringLiteral("ActivationReturn"));
        m_since.start();
        shown->installEventFilter(this);
        pending().append(this);
    }

    // Those still waiting for an activation to give back.
    static QList<QPointer<ActivationReturn>> &pending()
    {
        static QList<QPointer<ActivationReturn>> all;
        return all;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_shown || event->type() != QEvent::WindowActivate)
            return false;
        m_shown->removeEventFilter(this);
        if (m_since.elapsed() < 1000 && m_active && m_active->isVisible() && !m_active->isMinimized()) {
            m_active->activateWindow();
            if (m_focus && m_focus->window() == m_active)
                m_focus->setFocus(Qt::ActiveWindowFocusReason);
        }
        deleteLater();
        return false;
    }

private:
    QWidget *m_shown;
    QPointer<QWidget> m_active, m_focus;
    QElapsedTimer m_since;
};

} // namespace

void EndActivationReturns()
{
    const QList<QPointer<ActivationReturn>> all = std::exchange(ActivationReturn::pending(), {});
    for (const QPointer<ActivationReturn> &r : all)
        delete r.data();
}

void ActivateResultsWindow(QWidget *window)
{
    if (!window)
        return;
    const QObjectList children = window->children();
    for (QObject *child : children)
        if (child->objectName() == QLatin1String("ActivationReturn"))
            delete child;
    window->raise();
    window->activateWindow();
}

namespace {
QPointer<QWidget> &lastShown()
{
    static QPointer<QWidget> w;
    return w;
}
} // namespace

QWidget *LastResultsWindowShown()
{
    return lastShown();
}

void ShowResultsWindow(QWidget *window)
{
    if (!window)
        return;
    lastShown() = window;
    if (SearchState == StateIdle) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    QWidget *active = QApplication::activeWindow();
    QWidget *focus = QApplication::focusWidget();
    const bool wasVisible = window->isVisible();
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->show();
    window->setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (!wasVisible && active && active != window)
        new ActivationReturn(window, active, focus);
}

void PlaceWhenFramed(QWidget *window, std::initializer_list<QWidget *> measured,
                     std::function<void()> place)
{
    if (!window)
        return;
    const QObjectList children = window->children();
    for (QObject *old : children)
        if (old->objectName() == QLatin1String("FrameWatch"))
            delete old;
    place();
    auto *watch = new FrameWatch(window, measured, std::move(place));
    if (watch->done()) {
        delete watch;
        tellPlaced(window);
    }
}

void CentreOnScreen(QWidget *window)
{
    if (!window)
        return;
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    MoveFrameTo(window, centred(screen->geometry(), OuterRect(window)));
}

void CentreOver(QWidget *window, QWidget *owner)
{
    if (!window || !owner)
        return;
    MoveFrameTo(window, centred(OuterRect(owner), OuterRect(window)));
}

} // namespace tf
