// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "results/CheckedTrash.h"
#include "zerolen/ZeroRows.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QWidget>
#include <functional>

class QPushButton;

namespace tf {

class FlatListView;
class RunResults;
class ZeroListModel;

// The zero-length results window: one row per file of 0 bytes with its name, folder, type and
// date (its creation time where known, else its last write; a row holds its entry; the view
// keeps nothing per row and asks for a cell's text when it draws it), and the buttons that delete selected or all listed files, save the list and close
// the window. It exists at most once; it deletes itself when closed. Its rows show the zero-length
// list of a result set (the run's, ResultsOfRun) and follow it: a file trashed from any window
// loses its row, a renamed file shows its new name and folder; files deleted here leave the
// result set, and the list file is made from it. Its controls carry object names: "fileList"
// (its right-click menu "fileMenu"), "deleteAllButton", "deleteSelectedButton", "saveListButton"
// and "closeButton".
class ZeroLenFrm : public QWidget
{
    Q_OBJECT
public:
    explicit ZeroLenFrm(QWidget *parent = nullptr);
    ~ZeroLenFrm() override;

    // The window while it is open (hidden while its list is built, or shown), else nullptr.
    static ZeroLenFrm *current();

    // The result set the window shows.
    RunResults &results() const { return *m_results; }
    void bindResults(RunResults &results);

    // Adds a row for an entry; it names its file by the entry's exact path bytes.
    void addRow(const ZeroFile &file);
    // Hands the list every row added so far (rows added while it is built reach it in batches).
    void showAllRows();
    int rowCount() const;
    // The display text of a cell: 0 name, 1 folder, 2 type, 3 date.
    QString cellText(int row, int column) const;
    QString headerText(int column) const;
    bool isRowSelected(int row) const;
    void setRowSelected(int row, bool selected);
    // Where row i is drawn, in the list's viewport.
    QRect rowRect(int row) const;
    // The exact path of the file of row i (0-based).
    QByteArray rowPath(int i) const;
    QList<QByteArray> rowPaths() const;

    // How Delete Selected and Delete ALL move each checked file into the trash (MoveToTrashAt
    // when empty); tests may put another here.
    TrashMove trashMove;

    // While the list is built: the list and the buttons but Close disabled.
    void listBuilding();
    // The list is complete (`any`: the analysis looked at any file): every row shown, the
    // date column ("Created", or "Modified" where no file has a creation time) wide enough for
    // its dates, the caption (" (empty)" when `any` is false) and the buttons; the window
    // shown and raised.
    void listComplete(bool any);

    // Delete Selected follows the selection and Save follows the number of rows.
    void updateButtons();
    // The caption: `base` (the analysis's text), then the files listed once there are any
    // ("Twinfold - Zero Length Files - 12 files"); kept current as rows go.
    void setCaptionBase(const QString &base);
    void updateCaption();
    // Lays the controls out for the current client size.
    void layoutControls();

    // The buttons' handlers: Delete Selected and Delete ALL (the files to the trash) and Save
    // List As.
    void deleteSelected();
    void deleteAll();
    void saveList();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void filesRemoved(const QSet<QByteArray> &paths);
    QString m_captionBase = QStringLiteral("Twinfold - Zero Length Files");
    void fileRenamed(const QByteArray &from, const QByteArray &to);
    // Takes out the rows for which `gone` holds, keeping the selection of the others.
    void removeRowsIf(const std::function<bool(int row)> &gone);

    FlatListView *m_fileList = nullptr;
    QPushButton *m_deleteAllButton = nullptr;
    QPushButton *m_deleteSelectedButton = nullptr;
    QPushButton *m_saveListButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    ZeroListModel *m_model = nullptr;
    RunResults *m_results = nullptr;
    QString m_lastSaveName; // the name last chosen in the Save dialog
    bool m_deleting = false;
};

} // namespace tf
