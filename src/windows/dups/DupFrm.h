// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dups/DeleteMarked.h"
#include "dups/KeepRules.h"
#include "windows/dups/DupResults.h"

#include <QWidget>
#include <array>
#include <memory>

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
// tree's right-click menu "fileMenu" with its "markAction" and "replaceWithLinksAction",
// "smartDeleteButton", "deleteMarkedButton", "saveListButton" and "closeButton".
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

    MainWindowApi *m_main;
    std::array<TreeControl *, DupResults::MaxParts> m_partTrees{};
    std::array<QRadioButton *, DupResults::MaxParts> m_partButtons{};
    QPushButton *m_smartDeleteButton = nullptr;
    QPushButton *m_deleteMarkedButton = nullptr; // "&Delete Selected"
    QPushButton *m_saveListButton = nullptr;
    QPushButton *m_closeButton = nullptr;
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
};

} // namespace tf
