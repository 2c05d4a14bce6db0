// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

namespace tf {

class RunResults;
struct FileRef;
class TreeControl;
class TreeModel;

// The same-name results window: the tree of groups of files that share a name, in-place
// renaming of a listed file (the edit holds its name only), the list file, and Close (which reads "&Stop" and stops the
// analysis while the analysis fills the tree). Deleted when it closes. Its tree shows the
// same-name groups of a result set (by default the run's, ResultsOfRun) and follows it: a file
// trashed or renamed from any window leaves this tree or shows its new path, a renaming here
// renames the file in every window, and the list file is made from the result set. Its
// controls carry object names: "groupTree" (its right-click menu "fileMenu", with "filterAction"),
// the filter box "filterBox" (hidden until asked for), "renameButton", "saveListButton" and
// "closeButton".
class SameFrm : public QWidget
{
    Q_OBJECT

public:
    explicit SameFrm(QWidget *parent = nullptr);
    // A window taken down without being closed first (its owner went) renames nothing: an
    // edit still open is dropped.
    ~SameFrm() override;

    // The result set the window shows (the run's unless a test gives another).
    RunResults &results() const { return *m_results; }
    void bindResults(RunResults &results);
    // Group `group` of the result set was added to the tree under `key`.
    void groupListed(const QString &key, int group);
    // Adds group `group` of the result set to the tree (as the analysis does).
    void listGroup(int group);

    // The tree's nodes, which the analysis fills.
    TreeModel &nodes();
    // The caption: `base` (the analysis's text), then the groups and files listed once there
    // are any ("Twinfold - Same Name Files - 3 groups, 7 files"); kept current as files go.
    void setCaptionBase(const QString &base);
    void updateCaption();
    // Placement when the window is loaded: centred on the screen when the main window is
    // minimised (or there is no reference window), else offset down and right from R; either
    // way clear of the rectangle `keepClear` gives (the main window's run buttons; none when
    // empty).
    void place(QWidget *reference, bool mainMinimised, std::function<QRect()> keepClear = {});

    // The state while the analysis fills the tree, and after it.
    void beginFilling();
    void endFilling(bool saveEnabled);
    // Close reads "&Stop": the analysis is filling the tree.
    bool isFilling() const;

    // Closes the window; while the analysis fills it, once the analysis has ended.
    void closeWhenFree();
    // Closes the window whatever it shows (the analysis has ended).
    void closeNow();

    // The buttons' handlers: Rename (the label of the file chosen opened for editing), Save
    // List As, and Close, which reads Stop while the analysis fills the tree.
    void startRename();
    void saveList();
    void closeOrStop();

    // Why a name typed for a file is refused ("a name cannot hold a \"/\"..."), or an empty
    // text: a name is not empty, holds no '/' and no NUL, and is not "." or "..". Rename
    // changes a file's name only; the file stays in its folder.
    static QString NameRefusal(const QString &typed);
    // The name bytes a name edited to `typed` stands for, for the file named `oldName` (its
    // exact bytes): the beginning and the end the user left as the label showed them keep
    // their exact bytes (a name that is not UTF-8 stays so there); what was typed between them
    // is encoded (QFile::encodeName).
    static QByteArray NewNameBytes(const QByteArray &oldName, const QString &typed);

    // Only groups with a path that contains `text` or matches it as a glob (PathMatches, on the
    // path's bytes) are shown; an empty text shows every group. The caption then says "N of M
    // groups shown". The list saved holds every group.
    void setFilter(const QString &text);
    QString filter() const { return m_filter; }
    // Shows the filter box and gives it the focus (Ctrl+F, the menu's Filter...).
    void showFilterBox();

    // The list file's last name, offered again by the Save dialog.
    QString lastSaveName() const { return m_lastSaveName; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Escape presses Close (Stop while the analysis fills the tree), as in the other results
    // windows; an open label edit takes its Escape first.
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool isFileNode(int pos) const;
    // The file a file node names, as the result set holds it; null when it holds none.
    const FileRef *fileOfNode(int pos) const;
    // Rename is enabled exactly on a file node.
    void updateRenameButton(int pos);
    bool beforeLabelEdit();
    bool afterLabelEdit(const QString &newText);
    // Says why the file was not renamed: "The file was not renamed: REASON."
    static void refused(const QString &reason);
    void layoutControls();
    void filesRemoved(const QSet<QByteArray> &paths);
    // Whether the group at top-level row `row` of the tree is shown under the filter.
    bool groupRowShown(int row) const;
    QString m_captionBase = QStringLiteral("Twinfold - Same Name Files");
    void fileRenamed(const QByteArray &from, const QByteArray &to);

    TreeControl *m_groupTree = nullptr;
    QPushButton *m_renameButton = nullptr;
    QPushButton *m_saveListButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QLineEdit *m_filterBox = nullptr;
    QString m_filter;
    QByteArray m_filterBytes;
    RunResults *m_results = nullptr;
    int m_editPos = 0; // the node whose label is being edited
    QString m_lastSaveName;
    bool m_closeWanted = false;
    bool m_closing = false;
};

} // namespace tf
