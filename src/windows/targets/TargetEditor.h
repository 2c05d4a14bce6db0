// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace tf {

class FolderTree;
class TargetListControl;

// The target editor panel (DriveSetup): edits the current line of the target list (its
// folder, spec list, sub-folder flag and reference flag), adds a line built from the same fields, or removes
// the line. A folder tree and a file list help pick the folder and take specs from the
// extensions of existing files. The main window shows the panel in place of its main screen;
// every button that ends the editing emits closed().
class TargetEditor : public QWidget
{
    Q_OBJECT
public:
    TargetEditor(TargetListControl &targets, QWidget *parent = nullptr);

    // Fills the fields from the current line of the target list (steps after the panel is
    // shown): specs, folder, sub-folder flag, and whether Remove is offered.
    void open();

    // The line the fields make: the specs trimmed ("*.*" when blank, written back), directly
    // behind the path as typed with a '/' appended when it has none.
    QString buildLine();

    QLineEdit *SpecList = nullptr;
    QPushButton *ResSpecBut = nullptr;
    QLineEdit *NewPath = nullptr;
    QPushButton *RemoveBut = nullptr;
    QCheckBox *SubDirChk = nullptr;
    QCheckBox *KeepChk = nullptr; // the line is a reference target: its files are never marked
    FolderTree *NewDirList = nullptr;
    QPushButton *ReplaceBut = nullptr;
    QListWidget *DirFiles = nullptr;
    QPushButton *AddSpecBut = nullptr;
    QPushButton *DoneBut = nullptr;
    QPushButton *AddDirBut = nullptr;
    QPushButton *CancelBut = nullptr;

signals:
    // Done, Add, Remove or Cancel ended the editing.
    void closed();

private:
    QListWidgetItem *currentLine() const;
    void showFiles(const QString &folder);
    void currentFileChanged(QListWidgetItem *item);
    void openFolderChanged(const QString &folder);
    void addSpec();
    void replacePath();
    void done();
    void addLine();
    void removeLine();

    TargetListControl &m_targets;
};

} // namespace tf
