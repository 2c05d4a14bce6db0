// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tf {

// A path a run could not read (a folder it could not enter, a file it could not open or read)
// and the errno value that said why.
struct UnreadPath
{
    QByteArray path;
    int error = 0;
};

// The reason shown for an errno value: the system's text, "unknown error" for 0.
QString UnreadReasonText(int error);
// "1 path could not be read." / "1,234 paths could not be read."
QString UnreadCountText(qsizetype count);
// The saved list: a header that counts the paths, then a line each, the path as a list file
// writes it (ListPathField, which holds no control byte), a TAB and the reason, in the list
// files' frame (ListFileText).
QByteArray UnreadListText(const QList<UnreadPath> &paths);

// The window that lists what a run could not read: the count, a row each with its path and
// reason in the order the run met them, and the buttons "Save &List As..." (the list as
// UnreadListText, through SaveListAs) and "&Close" (Escape too). It deletes itself when closed.
// Object names: "unreadablePathsWindow", "unreadableCount", "pathList", "saveListButton",
// "closeButton".
class UnreadPathsWindow : public QWidget
{
    Q_OBJECT
public:
    UnreadPathsWindow(const QList<UnreadPath> &paths, QWidget *parent);

    int rowCount() const;
    // The display text of a cell: 0 the path, 1 the reason.
    QString cellText(int row, int column) const;
    void saveList();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<UnreadPath> m_paths;
    QLabel *m_count = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_saveButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QString m_lastSaveName;
};

} // namespace tf
