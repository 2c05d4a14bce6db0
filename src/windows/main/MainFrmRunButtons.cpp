// SPDX-License-Identifier: GPL-3.0-or-later
// The main screen's run buttons and what they start: Start Search (Stop during a run), which
// empties the run's table, closes the results windows and runs the run sequence;
// Reset/Refresh, which rebuilds the target list from the drives (or, at start-up, from the
// settings), and which reads Pause and Continue during a run; and Modify/Add, which shows the
// target editor panel in the main screen's place until the editing ends.
#include "windows/main/MainFrm.h"

#include "run/RunState.h"
#include "run/SavedTargets.h"
#include "platform/Dialogs.h"
#include "platform/Drives.h"
#include "windows/dups/DupWindows.h"
#include "windows/main/LogoAnimation.h"
#include "windows/samename/SameWindows.h"
#include "windows/targets/TargetEditor.h"
#include "windows/targets/TargetListControl.h"
#include "windows/zerolen/ZeroWindows.h"

#include <QListWidget>
#include <QSet>
#include <QPushButton>

namespace tf {

void MainFrm::closeResultsWindows()
{
    samename::CloseWindow();
    zerolen::CloseWindow();
    m_sequence.handover().zeroListWanted = false;
    dups::CloseWindow(); // the duplicate window may refuse and stay open
    m_sequence.handover().dupWindowOpen = false;
}

void MainFrm::startOrStop()
{
    // A Stop leaves the table and the results windows to the run: the phase in hand ends at
    // its next look at the state, what its window shows of it stays, and the run erases its
    // table as it ends (the duplicate pass's readers may be reading the table meanwhile).
    if (SearchState != StateIdle) {
        m_logo->stop();
        stop();
        return;
    }
    // A new search closes the duplicate window: its marks are not dropped without a question.
    if (!dups::MayDiscardMarks())
        return;
    // A Start empties the table and closes the results windows first.
    setPointer(Pointer::Hourglass);
    m_sequence.table().erase();
    setPointer(Pointer::Default);
    m_logo->stop();
    closeResultsWindows();
    m_stoppedLists = {};
    // A new search: what the last one could not read is no longer told.
    m_unread.clear();
    m_unreadSeen.clear();
    m_unreadableButton->hide();
    if (m_unreadWindow)
        m_unreadWindow->close();
    m_sequence.run(*this);
}

void MainFrm::stop()
{
    if (SearchState == StatePaused)
        dropPausedPrefix();
    // The whole run stops, in whichever phase it is; a results window's Stop ends its analysis
    // only.
    RequestRunStop();
}

void MainFrm::dropPausedPrefix()
{
    // Only the prefix itself is taken off: a text a phase wrote during the pause has it too.
    if (m_progressText.startsWith(PausedPrefix)) {
        m_progressText = m_progressText.mid(PausedPrefix.size());
        showProgressText();
    }
}

void MainFrm::refreshOrPause()
{
    switch (SearchState) {
    case StateRunning: pause(); break;
    case StatePaused: resume(); break;
    case StateIdle: refresh(); break;
    default: break;
    }
}

void MainFrm::pause()
{
    setProgressText(PausedPrefix + progressText());
    m_refreshOrPauseButton->setText(QStringLiteral("&Continue"));
    m_pointerBeforePause = m_pointer;
    setPointer(Pointer::Default);
    PauseRun();
    m_logo->start();
}

void MainFrm::resume()
{
    dropPausedPrefix();
    m_refreshOrPauseButton->setText(QStringLiteral("&Pause"));
    setPointer(m_pointerBeforePause);
    ContinueRun();
    m_logo->stop();
}

void MainFrm::refresh()
{
    // Refresh closes the results windows: the duplicate window's marks are asked about first.
    if (!dups::MayDiscardMarks())
        return;
    // The drives take the place of the user's lines and options, and the settings file is
    // written at once: asked first, unless the list already is what Refresh would make.
    if (!refreshLosesNothing()) {
        const Answer a = Dialogs().message(
            QStringLiteral("Replace the search targets with the drives?\n\nThe lines in the list and the "
                           "options give way to every drive, searched with all its folders."),
            QStringLiteral("Reset/Refresh"), Buttons::YesNoDefaultNo, Icon::Question);
        if (a != Answer::Yes)
            return;
    }
    rebuildTargets(nullptr);
}

bool MainFrm::refreshLosesNothing() const
{
    const RunOptions o = m_targetControl->options();
    if (!o.zeroLength || !o.duplicates || !o.sameName)
        return false;
    const TargetList lines = m_targetControl->targets();
    if (lines.isEmpty())
        return true;
    QSet<QString> drives;
    for (const QString &mount : Drives::list())
        if (Drives::probe(mount))
            drives.insert(DefaultTargetText(mount));
    if (lines.size() != drives.size())
        return false;
    for (const SearchTarget &line : lines)
        if (!drives.contains(line.text) || line.itemData != 1 || !line.selected || line.reference)
            return false;
    return true;
}

void MainFrm::rebuildTargets(const SavedTargets *saved)
{
    BeginRefresh();
    setPointer(Pointer::Hourglass);
    yield();
    closeResultsWindows();
    resetProgress();
    m_selectAllButton->setEnabled(false);
    m_deselectAllButton->setEnabled(false);
    m_modifyButton->setEnabled(false);
    if (saved)
        m_targetControl->setOptions(saved->options);
    else
        m_targetControl->checkAllOptions();
    m_targetControl->clear();
    if (saved) {
        // A line whose folder is gone stays: the walks pass over it and the editor opens the
        // nearest folder above it.
        for (const SearchTarget &line : saved->lines)
            m_targetControl->addLine(line.text, line.itemData, line.selected, line.reference);
    } else {
        const QStringList drives = Drives::list();
        yield();
        // A drive that is not ready is left out without a message.
        for (const QString &mount : drives) {
            if (Drives::probe(mount))
                m_targetControl->addLine(DefaultTargetText(mount), 1, true);
            yield();
        }
    }
    setPointer(Pointer::Default);
    m_refreshOrPauseButton->setEnabled(true);
    EndRefresh();
}

void MainFrm::openEditor()
{
    resetProgress();
    m_mainScreen->hide();
    m_mainScreen->setEnabled(false);
    m_targetEditor->show();
    m_targetEditor->setEnabled(true);
    setDefaultButton(m_targetEditor->doneButton());
    m_cancel = m_targetEditor->cancelButton();
    m_targetEditor->open();
}

void MainFrm::closeEditor()
{
    m_targetEditor->hide();
    m_targetEditor->setEnabled(false);
    m_mainScreen->show();
    m_mainScreen->setEnabled(true);
    m_cancel = nullptr;
    setDefaultButton(m_startButton);
    m_targetList->setFocus();
}

} // namespace tf
