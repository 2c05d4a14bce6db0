// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a saved list: a duplicate, zero-length or same-name list named on the command line
// or dropped on the window is read back (ReadListFile) and shown in its results window as a
// run would have shown it; a duplicate list is compared again byte for byte as a run of its
// own. The messages say which listed files were left out and why.
#include "windows/main/MainFrm.h"

#include "dups/FindDuplicates.h"
#include "dups/ListedDuplicates.h"
#include "platform/Dialogs.h"
#include "platform/ListFileWriter.h"
#include "results/ListFileReader.h"
#include "results/RunResults.h"
#include "run/FileTable.h"
#include "run/NumberForms.h"
#include "run/RunState.h"
#include "windows/dups/DupWindows.h"
#include "windows/main/LogoAnimation.h"
#include "windows/samename/SameWindows.h"
#include "windows/zerolen/ZeroWindows.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>

namespace tf {

namespace {

const QString OpenListTitle = QStringLiteral("Twinfold - Open List");
const QString LookedAtText = QStringLiteral("gone, no longer a regular file, or changed in size since the list was saved.");

// Why a list's files were left out when they were looked at again, as its kind checks them
// (the details name each file with its own reason).
QString lookedAtText(ListKind kind)
{
    switch (kind) {
    case ListKind::ZeroLength:
        return QStringLiteral("gone, no longer a regular file, or no longer empty since the list was saved.");
    case ListKind::SameNames:
        return QStringLiteral("gone, no longer a regular file, or named twice in one group.");
    default: return LookedAtText;
    }
}

// "N of the M listed files was left out: " and why.
QString filesLeftOutText(qint64 n, qint64 listed, const QString &why)
{
    return GroupedForm0(n) + QStringLiteral(" of the ") + GroupedForm0(listed) + QStringLiteral(" listed files ")
           + (n == 1 ? QStringLiteral("was") : QStringLiteral("were")) + QStringLiteral(" left out: ") + why;
}

QString groupsLeftOutText(qint64 groups)
{
    return GroupedForm0(groups) + (groups == 1 ? QStringLiteral(" group was") : QStringLiteral(" groups were"))
           + QStringLiteral(" left out with fewer than two files.");
}

// What a list read back left out when its files were looked at again.
QString readBackText(const ReadList &list)
{
    QString text = filesLeftOutText(list.leftOut, list.listed, lookedAtText(list.kind));
    if (list.groupsLeftOut > 0)
        text += QLatin1Char(' ') + groupsLeftOutText(list.groupsLeftOut);
    return text;
}

// The details of such a message: "PATH: reason", a line each, the path as a list writes it;
// beyond DetailLines files a last line counts the rest (a box shows no more in good time).
constexpr qsizetype DetailLines = 10000;
QString leftOutDetails(const QList<LeftOutFile> &files)
{
    QStringList lines;
    lines.reserve(std::min(files.size(), DetailLines) + 1);
    for (const LeftOutFile &f : files) {
        if (lines.size() == DetailLines) {
            lines.append(QStringLiteral("... and ") + GroupedForm0(files.size() - DetailLines) + QStringLiteral(" more."));
            break;
        }
        lines.append(QFile::decodeName(ListPathField(f.path)) + QStringLiteral(": ") + f.reason);
    }
    return lines.join(QLatin1Char('\n'));
}

// The local files among the dropped URLs, in the order dropped.
QStringList droppedFiles(const QMimeData *data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    return files;
}

} // namespace

bool MainFrm::openList(const QString &fileName)
{
    // The lists of the command line after one whose comparison was ended by closing the
    // program open nothing, without a word.
    if (m_programEnded || SearchState == StateExiting)
        return false;
    if (SearchState != StateIdle) {
        Dialogs().message(QStringLiteral("A list cannot be opened while a run is under way."), OpenListTitle,
                          Buttons::Ok, Icon::Information);
        return false;
    }
    setPointer(Pointer::Hourglass);
    const ReadList list = ReadListFile(fileName);
    setPointer(Pointer::Default);
    switch (list.kind) {
    case ListKind::None:
        Dialogs().message(list.error, OpenListTitle, Buttons::Ok, Icon::Warning);
        return false;
    case ListKind::Duplicates: return reopenDuplicates(list);
    case ListKind::ZeroLength: zerolen::ShowFiles(*this, m_sequence.handover(), list.zeroFiles, list.stopped); break;
    case ListKind::SameNames:
        samename::ShowGroups(*this, m_sequence.handover(), list.sameGroups, list.stopped);
        break;
    }
    if (list.leftOut > 0 || list.groupsLeftOut > 0)
        Dialogs().detailedMessage(readBackText(list), OpenListTitle, leftOutDetails(list.leftOutFiles), Buttons::Ok,
                                  Icon::Information);
    return true;
}

bool MainFrm::reopenDuplicates(const ReadList &list)
{
    // A run of its own, as far as the run state, the buttons and the target list go: Pause,
    // Continue and Stop work here as during a search's duplicate pass, and so does the
    // duplicate window's Stop. The Start button's own handler, which empties the table and
    // closes every results window, is reached only while idle.
    // The window this list replaces keeps its marks unless the user lets them go.
    if (!dups::MayDiscardMarks())
        return false;
    FileTable &table = m_sequence.table();
    RunHandover &handover = m_sequence.handover();
    m_logo->stop();
    dups::CloseWindow(); // the other results windows keep what they show
    handover.dupWindowOpen = false;
    setPointer(Pointer::Hourglass);
    resetProgress();
    BeginRun();
    runButtonsForRun();
    lockTargets();
    std::vector<DupGroup> groups = list.dupGroups;
    MarkReferencesUnder(groups, targets());
    LoadListedFiles(table, groups);
    ReopenWatch watch;
    m_reopen = &watch;
    setPointer(Pointer::ArrowHourglass);
    handover.dupWindowOpen = findDuplicates(table);
    m_reopen = nullptr;
    const bool stopped = watch.stopSeen;
    QList<LeftOutFile> leftOut = list.leftOutFiles;
    if (SearchState != StateExiting)
        leftOut += FilesLeftOutByComparison(list.dupGroups, ResultsOfRun(), watch.unreadable, stopped);
    // The records were the list's files: the groups keep their paths, and no other analysis
    // reads them.
    table.erase();

    setCaption(QStringLiteral("Twinfold"));
    restoreWindow();
    if (SearchState != StateExiting) {
        // A list saved from a stopped search is incomplete however it compares now.
        if (list.stopped)
            dups::MarkListStopped();
        if (stopped) {
            setProgressText(QStringLiteral("(canceled) ") + progressText());
        } else {
            clearProgress();
            setProgressText(QStringLiteral("Done & Ready"));
        }
    }
    runEnded(SearchState != StateExiting && !handover.dupWindowOpen); // the duplicate window takes the focus
    setPointer(Pointer::Default);
    yield();
    if (SearchState == StateExiting) {
        endProgramNow();
        return false;
    }
    EndRun();
    runIdle();

    const qint64 compared = leftOut.size() - list.leftOutFiles.size();
    QString text;
    if (stopped) {
        text = QStringLiteral("The comparison was stopped: only the groups found equal so far are shown. ")
               + GroupedForm0(leftOut.size()) + QStringLiteral(" of the ") + GroupedForm0(list.listed)
               + (leftOut.size() == 1 ? QStringLiteral(" listed files is not shown.") : QStringLiteral(" listed files are not shown."));
    } else if (compared == 0) {
        if (list.leftOut > 0 || list.groupsLeftOut > 0)
            text = readBackText(list);
    } else {
        const QString noLonger = compared == 1 ? QStringLiteral("it is no longer a duplicate of any other listed file.")
                                               : QStringLiteral("they are no longer duplicates of any other listed file.");
        if (list.leftOut == 0) {
            text = filesLeftOutText(compared, list.listed, QStringLiteral("compared again byte for byte, ") + noLonger);
        } else {
            text = filesLeftOutText(list.leftOut, list.listed, LookedAtText) + QStringLiteral(" Compared again byte for byte, ")
                   + GroupedForm0(compared) + QStringLiteral(" more ")
                   + (compared == 1 ? QStringLiteral("was") : QStringLiteral("were")) + QStringLiteral(" left out: ") + noLonger;
        }
        if (list.groupsLeftOut > 0)
            text += QLatin1Char(' ') + groupsLeftOutText(list.groupsLeftOut);
    }
    if (!text.isEmpty())
        Dialogs().detailedMessage(text, OpenListTitle, leftOutDetails(leftOut), Buttons::Ok, Icon::Information);
    return true;
}

void MainFrm::dragEnterEvent(QDragEnterEvent *event)
{
    if (SearchState == StateIdle && !droppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainFrm::dropEvent(QDropEvent *event)
{
    const QStringList files = droppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    // Each list in turn, as the command line's lists are opened.
    for (const QString &file : files)
        openList(file);
}

} // namespace tf
