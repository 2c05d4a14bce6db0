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

// The target editor panel: edits the current line of the target list (its folder, spec list,
// sub-folder flag and reference flag), adds a line built from the same fields, or removes the
// line. A folder tree and a file list help pick the folder and take specs from the
// extensions of existing files. The main window shows the panel in place of its main screen;
// every button that ends the editing emits closed(). Its controls carry object names, their
// names here without "m_" ("specsEdit", "pathEdit", "folderTree", "doneButton", ...).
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

    // The buttons the main window presses for Enter and Escape while the panel is shown.
    QPushButton *doneButton() const { return m_doneButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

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
    QLineEdit *m_specsEdit = nullptr;
    QPushButton *m_resetSpecsButton = nullptr;
    QLineEdit *m_pathEdit = nullptr;
    QPushButton *m_removeButton = nullptr;
    QCheckBox *m_subfoldersCheckBox = nullptr;
    QCheckBox *m_keepCheckBox = nullptr; // the line is a reference target: its files are never marked
    FolderTree *m_folderTree = nullptr;
    QPushButton *m_replacePathButton = nullptr;
    QListWidget *m_folderContents = nullptr; // the files of the highlighted folder
    QPushButton *m_addSpecButton = nullptr;
    QPushButton *m_doneButton = nullptr;
    QPushButton *m_addLineButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};

} // namespace tf
