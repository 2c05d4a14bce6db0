// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "zerolen/ZeroRows.h"

#include <QWidget>

class QPushButton;
class QTreeWidget;

namespace tf {

// The zero-length results window: one row per file of 0 bytes with its name, folder, type and
// date, and the buttons that delete selected or all listed files, save the list and close the
// window. It exists at most once; it deletes itself when closed.
class ZeroLenFrm : public QWidget
{
    Q_OBJECT
public:
    explicit ZeroLenFrm(QWidget *parent = nullptr);
    ~ZeroLenFrm() override;

    // The window while it is open (hidden while its list is built, or shown), else nullptr.
    static ZeroLenFrm *current();

    QTreeWidget *zeroList() const { return m_zeroList; }
    QPushButton *delAllBut() const { return m_delAllBut; }
    QPushButton *delSelBut() const { return m_delSelBut; }
    QPushButton *saveAsBut() const { return m_saveAsBut; }
    QPushButton *closeBut() const { return m_closeBut; }

    void addRow(const ZeroRow &row);
    int rowCount() const;
    // The full path of row i (0-based): its folder, a '/' where needed, and its name.
    QString rowPath(int i) const;
    QStringList rowPaths() const;

    // Delete Selected follows the selection and Save follows the number of rows.
    void updateZeroButtons();
    // Lays the controls out for the current client size.
    void layoutControls();

    void delSelButClick();
    void delAllButClick();
    void saveAsButClick();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidget *m_zeroList;
    QPushButton *m_delAllBut;
    QPushButton *m_delSelBut;
    QPushButton *m_saveAsBut;
    QPushButton *m_closeBut;
    QString m_lastSaveName; // the name last chosen in the Save dialog
    bool m_deleting = false;
};

} // namespace tf
