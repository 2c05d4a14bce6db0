// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QRect>
#include <functional>
#include <initializer_list>
#include <optional>

class QWidget;

namespace tf {

// Places a window (by its frame) in the middle of its whole screen. A window larger than the
// screen gets a negative top or left.
void CentreOnScreen(QWidget *window);
// Places a window (by its frame) in the middle of another window's frame.
void CentreOver(QWidget *window, QWidget *owner);

// (outer - inner) \ 2: the difference rounded to a whole number, halves to the even
// neighbour, then halved with the quotient cut toward zero.
int CentredOffset(double outer, double inner);

// The margins of the frame that the window manager has put round a top-level window, or none
// while it has not framed it: before the window is shown and framed, and always where there is
// no window manager (or no frames, as on the offscreen platform).
std::optional<QMargins> FrameMargins(const QWidget *window);
// The window's outer rectangle on the screen: its frame's once the frame is known, else the
// window's own.
QRect OuterRect(const QWidget *window);

// Puts the window's outer top-left corner at `topLeft`: by its frame once the frame is known,
// else by the window itself (the window manager then frames it from that corner).
void MoveFrameTo(QWidget *window, QPoint topLeft);

// Test seam: where the frame margins come from. Tests set a function that stands for the
// window manager; an empty function puts back the window system's own answer.
using FrameMarginsSource = std::function<std::optional<QMargins>(const QWidget *)>;
void SetFrameMarginsSource(FrameMarginsSource source);

// Calls place() now and, for the window itself and each of the measured windows while it has no
// frame yet, once more when the window manager has framed it: a window's frame is set some time
// after it is shown, and the window then moves (its client area goes down by the caption). Until
// then its outer rectangle is its client area, so a placement measured from it is off by the
// frame, and a window moved before it has its own frame is framed round the place asked for its
// client area. The watch belongs to `window`: a later call for the same window replaces it, and
// it ends with the window or when every window it follows has its frame.
void PlaceWhenFramed(QWidget *window, std::initializer_list<QWidget *> measured,
                     std::function<void()> place);

// Where a window whose outer rectangle at its own place is `outer` goes so that it leaves the
// rectangle `keepClear` (on the screen: the main window's run buttons) uncovered, `offset`
// being its own offset from the window it is placed beside. A window that does not cover it
// stays where it is. Otherwise, at the same height, its left edge goes `offset.x()` to the right
// of `keepClear` (less, down to none, where the screen's right edge comes first); where the
// screen has no room for it there, at the same left, its top goes `offset.y()` below
// `keepClear` (or less); where it has room for neither, the window goes to the right all the
// same and runs over the screen's edge rather than cover the buttons. An empty `screen` has
// room for anything; an empty `keepClear` asks for nothing.
QPoint ClearOf(const QRect &outer, const QRect &keepClear, const QRect &screen, QPoint offset);

// Places a results window beside the window opened before it: its frame's top-left corner goes
// where `corner` says from the reference's outer rectangle (each window has its own offset
// rule), measured from the reference's real frame once it has one. Without a reference, or
// when it is minimised, the window is centred on the screen instead. Either way it is then
// moved off `keepClear` (when given: the rectangle on the screen that it must not cover, the
// main window's run buttons; empty while they are not on show) as ClearOf says, on the screen's
// part that windows may take (its available geometry).
void PlaceBeside(QWidget *window, QWidget *reference,
                 std::function<QPoint(QWidget *reference, const QRect &outer)> corner,
                 std::function<QRect()> keepClear = {});

// Shows a results window. During a run (the run state is not idle) it opens without taking the
// focus: the window and the control the user is in keep it, so that the main window's Pause,
// Continue and Stop (Alt+P, Alt+C, Alt+S) stay at hand; where the platform activates a window
// it shows all the same (the offscreen platform, some window managers), the activation it gives
// the window within a second of the showing is given back. Between runs (a list opened) the
// window is shown, raised and activated.
void ShowResultsWindow(QWidget *window);
// Raises and activates a results window (the run has ended and it takes the focus): an
// activation ShowResultsWindow was to give back is no longer given back.
void ActivateResultsWindow(QWidget *window);
// The run has ended: no activation of a results window is given back any more (the user's own
// click on one right after the end keeps it).
void EndActivationReturns();
// The results window ShowResultsWindow showed last, while it exists; else nullptr.
QWidget *LastResultsWindowShown();

} // namespace tf
