// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dups/DeleteMarked.h"
#include "dups/KeepRules.h"
#include "windows/dups/DupResults.h"

#include <QWidget>
#include <array>
#include <memory>

class QAction;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tf {

class FileMenu;
class MainWindowApi;
class TreeControl;

// The duplicate results window: the groups of files with equal contents in up to four tree
// parts, the option buttons that switch parts, marking by double click, and the buttons for
// Smart Delete, Delete Selected, Save List As and Close (Stop while the pass fills it). It is
// the window side of the duplicate pass. Its controls carry object names: "partTree0" to
// "partTree3" and "partButton0" to "partButton3" (the option buttons "Part 1" to "Part 4"), each
// tree's right-click menu "fileMenu" with its "markAction" and "replaceWithLinksAction", the
// review tools "markAllAction", "unmarkAllAction", "invertMarksAction", "markFolderAction",
// "unmarkFolderAction", "markPatternAction", "unmarkPatternAction", "removeFromListAction",
// "removeGroupAction", "hideLoneFilesAction", "filterAction" and "selectGroupAction", the filter
// box "filterBox" (hidden until asked for), "smartDeleteButton", "deleteMarkedButton",
// "saveListButton" and "closeButton".
class DupFrm : public QWidget, public DupWindowSide
{
    Q_OBJECT

public:
    // Loads the window: placed beside the main window (or centred on the screen while the main
    // window is minimised), nothing marked. `main` may be null (tests): then it is centred.
    explicit DupFrm(MainWindowApi *main, QWidget *parent = nullptr);
    ~DupFrm() override;

    DupResults &results() { return *m_results; }

    // What the last Smart Delete dialog chose; `marked` while the marks are those it chose (its
    // OK was pressed; false from the time it opens until then, and after Cancel).
    struct SmartDeleteChoice
    {
        bool skipClosedFolders = true;
        KeepPolicy keep = KeepPolicy::Newest;
        bool marked = false;
    };
    const SmartDeleteChoice &smartDeleteChoice() const { return m_smartDelete; }
    // The marked members, which the trees show (the marks of the window's result set).
    const MarkSet &marks() const { return m_results->data().marks(); }

    // Delete Selected enabled exactly while any member is marked; the caption's counts follow.
    void updateDeleteButton();
    // The caption: the pass's text, then (once anything is listed) the groups, the bytes that
    // keeping one file of each would free and what is marked:
    // "Twinfold - Duplicate Files - 2,445 groups, 1.2 GB reclaimable, 12 marked (300 MB)".
    void updateCaption();
    // Marks or unmarks the member of the file node at `pos` of the part on show (in the mark
    // set); a file of a reference target (and anything while marks may not change) beeps.
    // Gives whether the mark changed.
    bool toggleMark(int pos);
    // Marks every selected file node of the part on show, or unmarks them all when every one of
    // them that can be marked is marked (Space and the menu's Mark/Unmark); with one file, as
    // toggleMark. Gives whether a mark changed.
    bool toggleSelectedMarks();

    // The review tools. Each is refused with a beep while marks may not change (a run, a
    // deletion); none marks a file of a reference target. The rules work on the groups shown
    // (shownGroups): Mark All marks every file of each but one (its reference file where it has
    // one, else its first), Unmark All and Invert Marks, the files in the current file's folder
    // (not its subfolders), and the files whose path contains a text or matches a glob, asked
    // for through the dialog interface.
    void markAll();
    void unmarkAll();
    void invertMarks();
    void markFolder(bool mark);
    void markByPattern(bool mark);
    // The selected files (or the current one) leave the duplicate list, the files untouched
    // (RunResults::ignoreDupFiles); the Delete key does this too. And the groups of the selected
    // rows, whole.
    void removeFromList();
    void removeGroupsFromList();
    // Whether groups left with one file are hidden from the view (they are still saved);
    // remembered in the settings file.
    void setHideLoneFiles(bool hide);
    bool hidesLoneFiles() const { return m_hideLoneFiles; }
    // Only groups with a path that contains `text` or matches it as a glob (PathMatches, on the
    // path's bytes) are shown; an empty text shows every group. The caption then says "N of M
    // groups shown".
    void setFilter(const QString &text);
    QString filter() const { return m_filter; }
    // Shows the filter box and gives it the focus (Ctrl+F, the menu's Filter...).
    void showFilterBox();
    // The groups listed and shown (neither filtered out nor hidden as left with one file), part
    // by part: what the rules work on.
    std::vector<int> shownGroups() const;
    // Whether group `group` of the results is shown.
    bool groupShown(int group) const;
    // The positions of the file nodes selected in the part on show, in order; the current node
    // alone when nothing is selected.
    QList<int> selectedFiles() const;
    // The current node of the part on show, 0 when there is none or its group is hidden.
    int shownCurrent() const;

    // The layout for a client area of w by h pixels.
    void layoutControls(int w, int h);
    // Gives the tree of the part on show the focus.
    void focusShownPart();

    // How Delete Selected moves each checked file into the trash (MoveToTrashAt when empty);
    // tests may put another here.
    TrashMove trashMove;

    // The buttons' handlers: Smart Delete (the dialog, then its message), Delete Selected (the
    // marked files of the part on show to the trash) and Save List As.
    void smartDelete();
    void deleteMarked();
    void saveList();
    // Replace Marked with Links (the right-click menu's, offered while Delete Selected is): the
    // marked files of the part on show come to share the storage of an unmarked copy of their
    // group (copy-on-write where their file systems can, hard links otherwise), after the
    // question, under the lock of actions; they stay listed, unmarked, shown as sharing. The
    // files skipped are named with the reason.
    void replaceMarkedWithLinks();

    // Whether the window was unloaded (closed); its results are gone with it.
    bool isUnloaded() const { return m_unloaded; }
    // Unloads the window without asking: hidden now, destroyed once no pass uses it.
    void unloadWindow();

    // Whether the marks may be discarded: true when nothing is marked, else the user's answer
    // to "Discard the N marks?" (Yes and No, No the default; N in the grouped form). Every close
    // the user asks for here (Close, Escape, the close box) asks it first and stays open on No;
    // what closes the window from elsewhere (a new search, a list opened in its place, the
    // main window closing) asks it before and then closes it with closeAsked().
    bool mayDiscardMarks();
    // Closes the window as close() does, the marks question asked already (or not to be asked:
    // the program is ending for a reason of its own).
    void closeAsked();

    // DupWindowSide
    void passStarted() override;
    void setPointers(Pointer main, Pointer results) override;
    void partAdded(int index) override;
    // Shows tree part `index` (0 to 3) and selects its option button.
    void showPart(int index) override;
    void setCaption(const QString &caption) override;
    void passEnded(bool anyListed) override;
    void unload() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Close, which reads Stop while the pass fills the window.
    void closeOrStop();
    void partDoubleClicked(int index);
    void mouseMovedOverPart(int x, int y);
    void place(MainWindowApi *main);
    void setButtonsEnabled(bool enabled);
    // The part to show when part `from` has been emptied, or -1 when no part holds nodes.
    int nextPartWithGroups(int from) const;
    // Destroys an unloaded window once nothing uses it any more.
    void release();
    // Marks may change now; else a beep.
    bool marksMayChange();
    // The groups or their files changed: the trees show again what the filters let through,
    // and the caption counts.
    void refilter();
    void removedFromList();

    MainWindowApi *m_main;
    std::array<TreeControl *, DupResults::MaxParts> m_partTrees{};
    std::array<QRadioButton *, DupResults::MaxParts> m_partButtons{};
    QPushButton *m_smartDeleteButton = nullptr;
    QPushButton *m_deleteMarkedButton = nullptr; // "&Delete Selected"
    QPushButton *m_saveListButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QLineEdit *m_filterBox = nullptr;
    std::array<QAction *, DupResults::MaxParts> m_hideActions{};
    std::unique_ptr<DupResults> m_results;
    SmartDeleteChoice m_smartDelete;
    bool m_nodeClicked = false;
    int m_lastMouseX = 0;
    int m_lastMouseY = 0;
    int m_busy = 0; // a pass, a deletion or Smart Delete is using the trees
    bool m_deleting = false; // Delete Selected (or Replace Marked with Links) is at work
    QString m_lastListName;
    QString m_caption = QStringLiteral("Twinfold - Duplicate Files"); // the pass's text
    bool m_unloaded = false;
    bool m_closeAsked = false; // the marks question was asked before this close
    bool m_hideLoneFiles = false;
    QString m_filter;
    QByteArray m_filterBytes;
    qint64 m_shownCount = 0; // groups of two files or more shown under the filter
    QString m_lastPattern;
};

} // namespace tf
