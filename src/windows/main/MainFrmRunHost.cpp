// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the run's host: what the run sequence and its phases call (RunHost and
// ProgressHost: the yields, the progress label and bar, the caption, the pointer, the buttons
// and the target list locked and given back, the analyses with their windows) and what the
// results windows call (MainWindowApi: the run buttons).
#include "windows/main/MainFrm.h"

#include "cache/FingerprintCache.h"
#include "dups/FindDuplicates.h"
#include "run/EventPump.h"
#include "results/RunResults.h"
#include "run/RunState.h"
#include "windows/common/Placement.h"
#include "windows/dups/DupWindows.h"
#include "windows/main/LogoAnimation.h"
#include "windows/main/ProgressBox.h"
#include "windows/samename/SameWindows.h"
#include "windows/targets/TargetListControl.h"
#include "windows/zerolen/ZeroWindows.h"

#include <memory>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace tf {

QRect MainFrm::runButtonsArea() const
{
    if (!isVisible() || isMinimized() || !m_mainScreen->isVisible())
        return QRect();
    QRect area;
    for (const QPushButton *b : {m_refreshOrPauseButton, m_startButton})
        area |= QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
    return area;
}

void MainFrm::yield()
{
    ++m_yields;
    if (onYield)
        onYield(m_yields);
    PumpEvents();
    watchYield();
}

void MainFrm::watchYield()
{
    // The pass reads the state after each yield: a stop it sees there ends it.
    if (m_reopen && SearchState == StateCancelling)
        m_reopen->stopSeen = true;
    if (SearchState != StatePaused && m_refreshOrPauseButton->text() == QLatin1String("&Continue"))
        pauseEndedElsewhere();
}

void MainFrm::pauseEndedElsewhere()
{
    dropPausedPrefix();
    m_refreshOrPauseButton->setText(QStringLiteral("&Pause"));
    setPointer(m_pointerBeforePause);
    m_logo->stop();
}

void MainFrm::cannotRead(const QByteArray &path, int error)
{
    // A reopened list names them in its message; a search keeps them for the main screen's
    // notice (the counting walk and the loading walk both meet a folder: it is kept once).
    if (m_reopen) {
        m_reopen->unreadable.insert(path, error);
        return;
    }
    if (m_unreadSeen.contains(path))
        return;
    m_unreadSeen.insert(path);
    m_unread.append(UnreadPath{path, error});
}

void MainFrm::updateUnreadNotice()
{
    if (m_unread.isEmpty()) {
        m_unreadableButton->hide();
        return;
    }
    QString text = UnreadCountText(m_unread.size());
    text.chop(1); // the full stop
    m_unreadableButton->setText(text + QStringLiteral(": &View List..."));
    m_unreadableButton->show();
}

void MainFrm::showUnreadPaths()
{
    if (m_unreadWindow)
        m_unreadWindow->close();
    m_unreadWindow = new UnreadPathsWindow(m_unread, this);
    m_unreadWindow->show();
    m_unreadWindow->raise();
    m_unreadWindow->activateWindow();
}

void MainFrm::yieldWhilePaused()
{
    ++m_yields;
    if (onYield)
        onYield(m_yields);
    // While paused the logo timer ticks, so waiting for the next event never waits long.
    if (SearchState == StatePaused && m_logo->isRunning())
        PumpEventsWaiting();
    else
        PumpEventsNow();
    watchYield();
}

void MainFrm::setProgressText(const QString &text)
{
    // A pause stays visible whatever a phase writes while it holds: Continue and Stop take the
    // prefix off again.
    if (SearchState == StatePaused && !text.startsWith(PausedPrefix))
        m_progressText = PausedPrefix + text;
    else
        m_progressText = text;
    // A running phase writes its progress for every file: the label takes the latest text at
    // most every ProgressLabelMs, and once more when that time is up.
    constexpr int ProgressLabelMs = 8;
    if (SearchState == StateRunning && m_progressShown.isValid() && m_progressShown.elapsed() < ProgressLabelMs) {
        if (!m_progressTimer.isActive())
            m_progressTimer.start(ProgressLabelMs);
        return;
    }
    showProgressText();
}

void MainFrm::showProgressText()
{
    m_progressTimer.stop();
    m_progressLabel->setText(m_progressText);
    m_progressShown.start();
}

QString MainFrm::progressText() const
{
    return m_progressText;
}

void MainFrm::clearProgress()
{
    m_progressBar->clearBar();
}

void MainFrm::showProgress(qint64 done, qint64 total)
{
    m_progressBar->fillDone(done, total);
}

void MainFrm::showProgressComplete()
{
    m_progressBar->fillWhole();
}

bool MainFrm::isMinimised() const
{
    return isMinimized();
}

void MainFrm::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

TargetList MainFrm::targets() const
{
    return m_targetControl->targets();
}

RunOptions MainFrm::options() const
{
    return m_targetControl->options();
}

void MainFrm::setPointer(Pointer p)
{
    m_pointer = p;
    switch (p) {
    case Pointer::Default: unsetCursor(); break;
    case Pointer::Hourglass: setCursor(Qt::WaitCursor); break;
    case Pointer::ArrowHourglass: setCursor(Qt::BusyCursor); break;
    }
}

void MainFrm::resetProgress()
{
    clearProgress();
    setProgressText(QStringLiteral("Not Started"));
    m_progressBar->setEnabled(false);
    m_progressLabel->setEnabled(false);
}

void MainFrm::runButtonsForRun()
{
    m_startButton->setText(QStringLiteral("&Stop"));
    m_refreshOrPauseButton->setText(QStringLiteral("&Pause"));
    setDefaultButton(m_refreshOrPauseButton);
    m_refreshOrPauseButton->setFocus();
}

void MainFrm::lockTargets()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_selectAllButton, m_deselectAllButton, m_modifyButton,
                                                       m_targetList, m_zeroLengthCheckBox, m_duplicatesCheckBox,
                                                       m_sameNameCheckBox})
        w->setEnabled(false);
    m_progressBar->setEnabled(true);
    m_progressLabel->setEnabled(true);
}

void MainFrm::restoreWindow()
{
    if (isMinimized())
        showNormal();
}

void MainFrm::runEnded(bool giveListFocus)
{
    showProgressText(); // the run's last text, at once
    for (QWidget *w : std::initializer_list<QWidget *>{m_targetList, m_zeroLengthCheckBox, m_duplicatesCheckBox,
                                                       m_sameNameCheckBox})
        w->setEnabled(true);
    m_refreshOrPauseButton->setText(QStringLiteral("R&eset/Refresh"));
    m_startButton->setText(QStringLiteral("&Start Search"));
    setDefaultButton(m_startButton);
    updateUnreadNotice();
    EndActivationReturns(); // from now on a results window the user activates keeps it
    if (giveListFocus)
        m_targetList->setFocus();
    else
        focusResultsAtEnd();
    m_targetControl->selectionRule();
}

void MainFrm::focusResultsAtEnd()
{
    // The user who went to another window during the run keeps the focus there.
    if (!isActiveWindow())
        return;
    QWidget *last = LastResultsWindowShown();
    if (!last || !last->isVisible())
        return;
    if (last == dups::Window())
        dups::FocusWindow(); // its tree of the part on show takes the focus
    else
        ActivateResultsWindow(last);
}

QString MainFrm::doneText() const
{
    if (m_stoppedLists.duplicates && m_stoppedLists.sameNames)
        return QStringLiteral("Stopped: two lists are incomplete");
    if (m_stoppedLists.duplicates)
        return QStringLiteral("Stopped: the duplicate list is incomplete");
    if (m_stoppedLists.sameNames)
        return QStringLiteral("Stopped: the same-name list is incomplete");
    return QStringLiteral("Done & Ready");
}

void MainFrm::endProgramNow()
{
    m_programEnded = true;
    if (endProgramHook) {
        endProgramHook();
        return;
    }
    // Leaves the event loop; the windows' close handlers do not run.
    QCoreApplication::exit(0);
}

void MainFrm::runIdle()
{
    m_logo->start();
    setPointer(Pointer::Default);
}

qint64 MainFrm::findZeroLengthFiles(FileTable &table) { return zerolen::RunZeroLengthOnlyWalk(*this, table); }
bool MainFrm::findDuplicates(FileTable &table)
{
    // The fingerprint cache is used silently; a fault with it is shown once in the progress
    // label, and the pass goes on without it.
    // The cache of the pass before is closed first (its last rows are written on a thread of
    // their own while the analyses after that pass go on).
    m_cacheCloser.await();
    std::unique_ptr<FingerprintCache> cache;
    if (FingerprintCache::enabled())
        cache = std::make_unique<FingerprintCache>(
            FingerprintCache::defaultPath(),
            m_cacheCloser.hook([this](const QString &text) { setProgressText(text); }),
            DuplicatePassCacheOptions());
    SetDuplicateCache(cache.get());
    dups::RunDuplicatePass(*this, table);
    SetDuplicateCache(nullptr);
    m_cacheCloser.closeAside(std::move(cache));
    m_stoppedLists.duplicates = ResultsOfRun().duplicatesStopped;
    return true; // the pass shows its window from its start
}
void MainFrm::buildZeroList(const FileTable &table, const RunHandover &handover)
{
    zerolen::BuildZeroListWindow(*this, table, handover);
}
qint64 MainFrm::findSameNames(const FileTable &table, const RunHandover &handover)
{
    const qint64 total = samename::RunSameNamePass(*this, table, handover);
    m_stoppedLists.sameNames = ResultsOfRun().sameNamesStopped;
    return total;
}

} // namespace tf
