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
// the window side of the duplicate pass.
class DupFrm : public QWidget, public DupWindowSide
{
    Q_OBJECT

public:
    // Loads the window: placed beside the main window (or centred on the screen while the main
    // window is minimised), nothing marked. `main` may be null (tests): then it is centred.
    explicit DupFrm(MainWindowApi *main, QWidget *parent = nullptr);
    ~DupFrm() override;

    DupResults &results() { return *m_results; }
    TreeControl *DupList(int index) const { return m_trees[size_t(index)]; }
    QRadioButton *ListSel(int index) const { return m_listSel[size_t(index)]; }
    // The right-click menu of tree part `index`: Open, Open Containing Folder, Copy Path and
    // Mark/Unmark ("MarkAct") for the current file node.
    FileMenu *DupMenu(int index) const { return m_menus[size_t(index)]; }
    QPushButton *SmartDelBut = nullptr;
    QPushButton *DelSelBut = nullptr;
    QPushButton *SaveAsBut = nullptr;
    QPushButton *CloseBut = nullptr;

    bool SkipClosedFolders = true;
    bool KeepOnlyNewestFile = true;
    KeepPolicy SmartKeep = KeepPolicy::Newest; // the last choice of Smart Delete
    bool StartDeletion = false;
    // The marked members, which the trees show (the marks of the window's result set).
    const MarkSet &marks() const { return m_results->data().marks(); }

    // Shows tree part `index` (0 to 3) and selects its option button.
    void ListSel_Click(int index);
    // DelSelBut enabled exactly while any member is marked; the caption's counts follow.
    void UpdateDeleteButton();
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

    // How Delete Selected moves each checked file into the trash (MoveToTrashAt when empty);
    // tests may put another here.
    TrashMove trashMove;

    void SmartDelBut_Click();
    void DelSelBut_Click();
    void SaveAsBut_Click();

    // Whether the window was unloaded (closed); its results are gone with it.
    bool isUnloaded() const { return m_unloaded; }
    // Unloads the window without asking: hidden now, destroyed once no pass uses it.
    void unloadWindow();

    // DupWindowSide
    void passStarted() override;
    void setRunButtonsEnabled(bool enabled) override;
    void setPointers(Pointer main, Pointer results) override;
    void partAdded(int index) override;
    void showPart(int index) override { ListSel_Click(index); }
    void setCaption(const QString &caption) override;
    void passEnded(bool anyListed) override;
    void unload() override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CloseBut_Click();
    void DupList_DblClick(int index);
    void DupList_MouseMove(int x, int y);
    void place(MainWindowApi *main);
    void setButtonsEnabled(bool enabled);
    // The part to show when part `from` has been emptied, or -1 when no part holds nodes.
    int nextPartWithGroups(int from) const;
    // Destroys an unloaded window once nothing uses it any more.
    void release();

    MainWindowApi *m_main;
    std::array<TreeControl *, DupResults::MaxParts> m_trees{};
    std::array<QRadioButton *, DupResults::MaxParts> m_listSel{};
    std::array<FileMenu *, DupResults::MaxParts> m_menus{};
    std::unique_ptr<DupResults> m_results;
    bool m_nodeClicked = false;
    int m_lastMouseX = 0;
    int m_lastMouseY = 0;
    int m_busy = 0; // a pass, a deletion or Smart Delete is using the trees
    bool m_deleting = false; // Delete Selected is at work
    QString m_lastListName;
    QString m_caption = QStringLiteral("Twinfold - Duplicate Files"); // the pass's text
    bool m_unloaded = false;
};

} // namespace tf
