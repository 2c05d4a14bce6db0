// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "windows/main/MainWindowApi.h"
#include "windows/main/UnreadPathsWindow.h"
#include "platform/FolderLister.h"
#include "dups/CacheCloser.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tf {

class LogoAnimation;
class ProgressBox;
struct ReadList;
struct SavedTargets;
class TargetEditor;
class TargetListControl;

// The program's main window: the main screen with the target list, the analysis options,
// the run buttons, the progress display and the logo, and the target editor panel that takes
// the main screen's place. It runs the program's start-up and shut-down and drives a run: the
// Start button's handler carries the whole run, which yields to the event queue at its
// progress points so that Pause, Continue, Stop and close requests are handled meanwhile.
//
// One class in four files, one idea each: MainFrm.cpp (the window, its layout, start-up and
// shut-down), MainFrmRunButtons.cpp (Start/Stop, Pause/Continue, Refresh, the editor panel),
// MainFrmRunHost.cpp (what the run sequence and the results windows call) and
// MainFrmOpenList.cpp (opening saved lists, dropped or named on the command line).
//
// Every control carries an object name, the name it has here without "m_" ("startButton",
// "targetList", "progressLabel", ...; the editor panel's are TargetEditor's): tests and
// assistive tools find the controls by these names.
class MainFrm : public QWidget, public MainWindowApi
{
    Q_OBJECT
public:
    enum class CloseOrigin { User, Other };

    explicit MainFrm(QWidget *parent = nullptr);
    ~MainFrm() override;

    // The window's load: help file, centring, panels, showing, the targets and options (those
    // remembered from the last run, else the default ones), animation.
    void startUp();
    // Writes the target list and the options to the settings file now when they changed since
    // the last write (a change is otherwise written once the events of the moment are handled,
    // and at the latest when the window closes or is destroyed).
    void writeSettings();

    // Opens the results window of a saved duplicate, zero-length or same-name list
    // (ReadListFile) as a run would have opened it, its files looked at afresh, and says in a
    // message how many listed files were left out when any were, naming each with its reason in
    // the message's details. A duplicate list is compared again as a run of its own: its files
    // fill the file table (LoadListedFiles) and the duplicate pass compares them byte for byte,
    // with its progress here and its Stop in the duplicate window, so only the groups that are
    // duplicates now are shown; the duplicate window of what was shown before is closed first,
    // the other results windows keep theirs. A stop shows the groups found so far; closing the
    // program meanwhile ends it. A file that is no such list gives its message and opens
    // nothing; so does a request while a run (or a Refresh) is under way, and, silently, one
    // once the program is ending. Gives whether a window opened. Each of the command line's FILEs
    // and each file dropped on the window (several dropped together: in turn) come here.
    bool openList(const QString &fileName);

    // A request to close the window; true when the close may go ahead. A request from the
    // user's close box asks first whether the duplicate window's marks may go (when it holds
    // any), and during a run whether to stop and exit; a request of any other origin does not.
    bool closeRequest(CloseOrigin origin);

    // Test seams: called at every yield of a run with the number of yields so far, and in
    // place of leaving the event loop when a run ends the program.
    std::function<void(int)> onYield;
    std::function<void()> endProgramHook;
    bool programEnded() const { return m_programEnded; }

    // What the last search could not read (folders not entered, files not opened or read), each
    // path once, in the order met; a new search starts it afresh. Once a run has ended, the
    // main screen says how many ("unreadableButton": "3 paths could not be read: &View
    // List..."), and the button opens the window that lists them (UnreadPathsWindow).
    const QList<UnreadPath> &unreadPaths() const { return m_unread; }
    // The window that button opened, while it is open.
    UnreadPathsWindow *unreadPathsWindow() const { return m_unreadWindow; }
    void showUnreadPaths();

    // The help file named at start-up; this platform has no viewer for it.
    QString helpFile() const { return m_helpFile; }
    // The rules of the target list and the options, over the main screen's controls.
    TargetListControl &targetListControl() { return *m_targetControl; }
    LogoAnimation &logo() { return *m_logo; }
    // The button Enter presses when no button has the focus.
    QPushButton *defaultButton() const { return m_default; }
    Pointer pointer() const { return m_pointer; }

    // The run sequence the Start button runs, with the run's table and what its phases handed on.
    const RunSequence &runSequence() const { return m_sequence; }

    // ---- MainFrmRunHost.cpp: what the run sequence and the results windows call ----
    // MainWindowApi
    QWidget *window() override { return this; }
    QRect runButtonsArea() const override;

    // ProgressHost
    void yield() override;
    void yieldWhilePaused() override;
    void setProgressText(const QString &text) override;
    QString progressText() const override;
    void clearProgress() override;
    void showProgress(qint64 done, qint64 total) override;
    void showProgressComplete() override;
    bool isMinimised() const override;
    void setCaption(const QString &caption) override;
    void cannotRead(const QByteArray &path, int error) override;

    // RunHost
    TargetList targets() const override;
    RunOptions options() const override;
    FolderLister &lister() override { return m_lister; }
    void setPointer(Pointer p) override;
    void resetProgress() override;
    void runButtonsForRun() override;
    void lockTargets() override;
    void restoreWindow() override;
    void runEnded(bool giveListFocus) override;
    QString doneText() const override;
    void endProgramNow() override;
    void runIdle() override;
    qint64 findZeroLengthFiles(FileTable &table) override;
    bool findDuplicates(FileTable &table) override;
    void buildZeroList(const FileTable &table, const RunHandover &handover) override;
    qint64 findSameNames(const FileTable &table, const RunHandover &handover) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // ---- MainFrm.cpp: the window and its layout, start-up and shut-down ----
    void buildMainScreen();
    void buildEditorPanel();
    void setDefaultButton(QPushButton *button);
    void settingsChanged();
    void unload();

    // ---- MainFrmRunButtons.cpp: the run buttons, Refresh and the editor panel ----
    // Start Search, which reads Stop during a run.
    void startOrStop();
    // Reset/Refresh when idle, Pause and Continue during a run.
    void refreshOrPause();
    void stop();
    void dropPausedPrefix();
    void pause();
    void resume();
    // Reset/Refresh: asks before the drives replace lines or options the user made.
    void refresh();
    // Whether a Refresh would replace nothing the user made: every option is ticked, and the
    // list is empty or holds exactly the ready drives' lines as Refresh adds them (selected,
    // with sub-folders, not kept).
    bool refreshLosesNothing() const;
    // Refresh with the lines and options given instead of the drives and all options ticked.
    void rebuildTargets(const SavedTargets *saved);
    void closeResultsWindows();
    // Modify/Add: the editor panel takes the main screen's place.
    void openEditor();
    void closeEditor();

    // ---- MainFrmRunHost.cpp ----
    // Put before the progress text while a run is paused.
    static inline const QString PausedPrefix = QStringLiteral("(paused) ");
    // The progress text as the phases wrote it last; while a run goes on the label shows it
    // at most every ProgressLabelMs (a phase writes it for every file it looks at).
    void showProgressText();
    void watchYield();
    // The pause is over without Continue (a results window's Stop, the close question): the
    // label, the button, the pointer and the logo are those of a running run again.
    void pauseEndedElsewhere();
    // At the end of a run: the results window that opened last takes the focus, when the user
    // stayed with the main window during the run.
    void focusResultsAtEnd();

    // ---- MainFrmOpenList.cpp ----
    bool reopenDuplicates(const ReadList &list);

    // The unread paths' button: shown with their count while there are any, else hidden.
    void updateUnreadNotice();

    // The panels and their controls.
    QWidget *m_mainScreen = nullptr;
    TargetEditor *m_targetEditor = nullptr;
    QLabel *m_programLogo = nullptr;   // the static logo
    QLabel *m_animatedLogo = nullptr;  // the idle animation, in the static logo's place
    QLabel *m_vantorLogo = nullptr;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_descriptionLabel = nullptr;
    QCheckBox *m_zeroLengthCheckBox = nullptr;
    QCheckBox *m_duplicatesCheckBox = nullptr;
    QCheckBox *m_sameNameCheckBox = nullptr;
    QLabel *m_targetListLabel = nullptr; // "Select D&rive(s) to search.", the list's buddy
    QListWidget *m_targetList = nullptr;
    QPushButton *m_selectAllButton = nullptr;
    QPushButton *m_deselectAllButton = nullptr;
    QPushButton *m_modifyButton = nullptr;
    QPushButton *m_refreshOrPauseButton = nullptr; // Reset/Refresh, Pause, Continue
    QPushButton *m_startButton = nullptr;          // Start Search, Stop
    QLabel *m_progressHeading = nullptr;           // "Progress : "
    ProgressBox *m_progressBar = nullptr;
    QLabel *m_progressLabel = nullptr;             // the progress text, on the bar
    QPushButton *m_unreadableButton = nullptr;     // "N paths could not be read: View List..."

    RunSequence m_sequence; // the run's table and what its phases hand on, kept between runs
    FolderLister m_lister; // the hidden drive, folder and file lists
    TargetListControl *m_targetControl = nullptr;
    LogoAnimation *m_logo = nullptr;
    QPushButton *m_default = nullptr;
    QPushButton *m_cancel = nullptr;
    Pointer m_pointer = Pointer::Default;
    Pointer m_pointerBeforePause = Pointer::Default;
    QString m_helpFile;
    int m_yields = 0;
    QString m_progressText = QStringLiteral("Not Started");
    QElapsedTimer m_progressShown;
    QTimer m_progressTimer;
    bool m_programEnded = false;
    bool m_settingsChanged = false; // the targets or options changed since the last write
    QTimer m_settingsTimer;         // runs while such a change waits to be written
    CacheCloser m_cacheCloser;      // closes the duplicate pass's fingerprint cache aside
    // While a reopened duplicate list is compared: whether a stop was seen at a yield, and the
    // files the pass could not read (path to errno).
    struct ReopenWatch
    {
        bool stopSeen = false;
        QHash<QByteArray, int> unreadable;
    };
    ReopenWatch *m_reopen = nullptr;
    // The analyses of the run under way (or the last one) that were stopped from their results
    // windows, the run going on: the label at its end says their lists are incomplete.
    struct StoppedLists
    {
        bool duplicates = false;
        bool sameNames = false;
    };
    StoppedLists m_stoppedLists;
    QList<UnreadPath> m_unread;   // what the last search could not read
    QSet<QByteArray> m_unreadSeen; // their paths
    QPointer<UnreadPathsWindow> m_unreadWindow;
};

} // namespace tf
