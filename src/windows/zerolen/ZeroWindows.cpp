// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/zerolen/ZeroWindows.h"

#include "windows/main/MainWindowApi.h"
#include "run/ProgressHost.h"
#include "windows/zerolen/ZeroLenFrm.h"
#include "results/RunResults.h"
#include "zerolen/ZeroLengthWalk.h"
#include "zerolen/ZeroList.h"
#include "zerolen/ZeroRows.h"

#include "windows/common/Placement.h"
#include "windows/common/Twips.h"

#include <QPointer>

namespace tf::zerolen {

namespace {

// Offset of a results window from the window it is placed beside, in twips.
constexpr int BesideOffset = 330;

// Places the window 330 twips below and right of the other window's top-left corner, or in the
// middle of the screen when the other window is minimised; clear of the main window's run
// buttons either way.
void placeBeside(QWidget *w, QWidget *other, MainWindowApi &main)
{
    const int offset = TwipsToPixels(BesideOffset);
    PlaceBeside(
        w, other, [offset](QWidget *, const QRect &outer) { return outer.topLeft() + QPoint(offset, offset); },
        [&main] { return main.runButtonsArea(); });
}

// A new, empty window placed beside the duplicate window when the run's pass opened it and it
// is still open, else beside the main window.
QPointer<ZeroLenFrm> newWindow(MainWindowApi &main, const RunHandover &run)
{
    // The window exists at most once: each build starts from a fresh, empty one.
    CloseWindow();
    QPointer<ZeroLenFrm> w = new ZeroLenFrm;
    // The duplicate window may have been closed since the pass opened it; the main window
    // stands in for it then.
    QWidget *dup = run.dupWindowOpen ? main.duplicateWindow() : nullptr;
    if (dup)
        placeBeside(w, dup, main);
    else if (QWidget *m = main.window())
        placeBeside(w, m, main);
    else
        PlaceWhenFramed(w, {w}, [w = w.data()] { CentreOnScreen(w); });
    return w;
}

// The list is complete: the window's columns, caption and buttons, and the window shown.
void finishWindow(MainWindowApi &main, ZeroLenFrm *w, bool any)
{
    w->listComplete(any);
    main.setMainPointer(Pointer::Default);
}

} // namespace

qint64 RunZeroLengthOnlyWalk(MainWindowApi &main, FileTable &table)
{
    return FindZeroLengthFiles(main, main.lister(), main.targets(), table);
}

void BuildZeroListWindow(MainWindowApi &main, const FileTable &table, const RunHandover &run)
{
    main.showProgressComplete();
    main.setProgressText(QStringLiteral("Please Wait, Building List..."));
    main.setMainPointer(Pointer::Hourglass);

    QPointer<ZeroLenFrm> w = newWindow(main, run);
    w->setCaptionBase(QStringLiteral("Twinfold - Zero Length Files"));
    w->listBuilding();

    // The window shows the run's zero-length list as it is built.
    class WindowSink : public ZeroListSink
    {
    public:
        explicit WindowSink(QPointer<ZeroLenFrm> &w) : m_w(w) {}
        void fileAdded(const ZeroFile &file) override { m_w->addRow(file); }
        bool stillWanted() override { return m_w && ZeroLenFrm::current() == m_w; }

    private:
        QPointer<ZeroLenFrm> &m_w;
    } sink(w);
    w->bindResults(ResultsOfRun());
    const ZeroListOutcome outcome = BuildZeroList(main, table, run.emptyRecords, ResultsOfRun(), sink);
    if (outcome.stopped) {
        if (w)
            w->close();
        return;
    }
    finishWindow(main, w, outcome.visited > 0);
}

void ShowFiles(MainWindowApi &main, const RunHandover &run, const QList<ZeroFile> &files, bool stopped)
{
    QPointer<ZeroLenFrm> w = newWindow(main, run);
    w->setCaptionBase(QStringLiteral("Twinfold - Zero Length Files"));
    RunResults &data = ResultsOfRun();
    data.clearZeroLength();
    data.zeroLengthRan = true;
    data.zeroLengthStopped = stopped;
    w->bindResults(data);
    for (const ZeroFile &f : files) {
        data.addZeroFile(f);
        w->addRow(f);
    }
    finishWindow(main, w, !files.isEmpty());
}

void CloseWindow()
{
    if (ZeroLenFrm *w = ZeroLenFrm::current())
        w->close();
}

QWidget *Window() { return ZeroLenFrm::current(); }

} // namespace tf::zerolen
