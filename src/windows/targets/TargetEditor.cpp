// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/targets/TargetEditor.h"

#include "windows/common/DesignLayout.h"
#include "windows/common/Twips.h"
#include "run/Paths.h"
#include "platform/Drives.h"
#include "platform/FolderLister.h"
#include "platform/LosslessText.h"
#include "windows/targets/FolderTree.h"
#include "windows/targets/TargetItem.h"
#include "windows/targets/TargetListControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QValidator>

#include <algorithm>

namespace tf {

namespace {

// Turns whatever is typed or pasted into the spec list into upper case as it arrives. Only the
// specs are: a '/' typed there moves the split between folder and specs, and the folder part
// keeps the case it was typed in, since on this platform another case names another folder.
// The validator therefore remembers the text as typed beside the text it shows: each edit is
// the shown text with one stretch replaced, and that stretch arrives as typed. Letters are
// upper-cased one by one, so the two texts always have the same length.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Finds the edited stretch by matching the new input against m_shown from both ends, then
    // makes the same edit in m_typed. With "ab" typed and "AB" shown, adding a '/' gives the input
    // "AB/": head is 2, the stretch is "/", typed becomes "ab/", and as the split now lies behind
    // it the shown text turns back into "ab/".
    State validate(QString &input, int &pos) const override
    {
        qsizetype head = 0;
        const qsizetype most = std::min(input.size(), m_shown.size());
        while (head < most && input[head] == m_shown[head])
            ++head;
        // The tail may not reach into the head, or the same characters would count twice: with
        // "AA" shown and "AAA" entered, head takes 2, most - head leaves 0 for the tail, and the
        // stretch is one "A".
        qsizetype tail = 0;
        while (tail < most - head
               && input[input.size() - 1 - tail] == m_shown[m_shown.size() - 1 - tail])
            ++tail;
        const QString typed = m_typed.left(head) + input.mid(head, input.size() - head - tail)
                              + m_typed.right(tail);
        const qsizetype split = typed.lastIndexOf(Sep) + 1;
        QString shown = typed;
        // QChar::toUpper() gives one character for one, so 'ß' stays as it is, where
        // QString::toUpper() would make "SS" of it and put the two texts out of step.
        for (qsizetype i = split; i < shown.size(); ++i)
            shown[i] = shown[i].toUpper();
        m_typed = typed;
        m_shown = shown;
        input = shown;
        pos = qBound(0, pos, int(input.size()));
        return Acceptable;
    }

private:
    // Mutable, as QValidator declares validate() const while an edit is worked out from the one
    // before. Both texts start empty, so the first input counts as typed throughout.
    mutable QString m_typed; // the text as typed
    mutable QString m_shown; // the same text as shown: specs in upper case
};

QPushButton *button(QWidget *parent, const char *name, const QString &text, int left, int top, int width)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    // A focused auto-default button is clicked by Enter. Here Enter belongs to Done, which the
    // main window presses through doneButton().
    b->setAutoDefault(false);
    PlaceAtTwips(b, left, top, width, 375);
    return b;
}

// The buddy takes the focus when the '&' letter of the label is pressed with Alt: "S&earch Spec(s)
// :" makes Alt+E go to the spec field. "New Path :" has no such letter.
QLabel *label(QWidget *parent, const char *name, const QString &text, int left, int top, int width,
              Qt::Alignment align, QWidget *buddy)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(align | Qt::AlignVCenter);
    PlaceAtTwips(l, left, top, width, 255);
    l->setBuddy(buddy);
    return l;
}

// The open folder as the editor shows it when the folder list cannot open the line's own
// folder: the line's folder without its trailing '/', so that writing it back gives the line.
QString ownForm(const QString &folder)
{
    // The length check keeps the root "/" whole. "/mnt/disk/" becomes "/mnt/disk", and buildLine()
    // puts the '/' back.
    return folder.size() > 1 && folder.endsWith(Sep) ? folder.left(folder.size() - 1) : folder;
}

} // namespace

// Builds the controls as children of the panel, which deletes them, and connects them. The texts
// and ticks set here are just starting values; open() fills in those of a line.
TargetEditor::TargetEditor(TargetListControl &targets, QWidget *parent)
    : QWidget(parent), m_targets(targets)
{
    setObjectName(QStringLiteral("targetEditor"));
    m_specsEdit = new QLineEdit(QStringLiteral("*.*"), this);
    m_specsEdit->setObjectName(QStringLiteral("specsEdit"));
    m_specsEdit->setValidator(new UpperCaseValidator(m_specsEdit));
    m_specsEdit->setGeometry(TwipsRect(1560, 240, 4575, 285));
    label(this, "specsLabel", QStringLiteral("S&earch Spec(s) :"), 120, 285, 1335, Qt::AlignRight, m_specsEdit);
    m_resetSpecsButton = button(this, "resetSpecsButton", QStringLiteral("Reset S&pecs"), 6480, 195, 1695);

    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setObjectName(QStringLiteral("pathEdit"));
    m_pathEdit->setGeometry(TwipsRect(1560, 600, 4575, 285));
    label(this, "pathLabel", QStringLiteral("New Path :"), 120, 645, 1335, Qt::AlignRight, m_pathEdit);
    m_removeButton = button(this, "removeButton", QStringLiteral("Remove &From List"), 6480, 585, 1695);

    m_subfoldersCheckBox = new QCheckBox(QStringLiteral("Search S&ub-Directories"), this);
    m_subfoldersCheckBox->setObjectName(QStringLiteral("subfoldersCheckBox"));
    m_subfoldersCheckBox->setChecked(true);
    PlaceAtTwips(m_subfoldersCheckBox, 1560, 960, 2655, 255);
    // Beside it, in the room the design leaves under Remove.
    m_keepCheckBox = new QCheckBox(QStringLiteral("&Keep: never mark files here"), this);
    m_keepCheckBox->setObjectName(QStringLiteral("keepCheckBox"));
    m_keepCheckBox->setToolTip(QStringLiteral("A reference folder: its files are always kept, and Smart "
                                              "Delete and marking never choose them"));
    PlaceAtTwips(m_keepCheckBox, 4320, 960, 3855, 255);

    AddSeparatorLine(this, 1305, 8475, QPalette::Base);
    AddSeparatorLine(this, 1320, 8475, QPalette::WindowText);

    m_folderTree = new FolderTree(this);
    m_folderTree->setObjectName(QStringLiteral("folderTree"));
    m_folderTree->setGeometry(TwipsRect(240, 1800, 3015, 2280));
    label(this, "folderTreeLabel", QStringLiteral("&New search Path."), 360, 1560, 2775, Qt::AlignLeft, m_folderTree);
    m_replacePathButton = button(this, "replacePathButton", QStringLiteral("&Replace Path"), 240, 4200, 3015);

    m_folderContents = new QListWidget(this);
    m_folderContents->setObjectName(QStringLiteral("folderContents"));
    m_folderContents->setGeometry(TwipsRect(3600, 1800, 3015, 2205));
    label(this, "folderContentsLabel", QStringLiteral("Directory c&ontent:"), 3720, 1560, 2775, Qt::AlignLeft,
          m_folderContents);
    m_addSpecButton = button(this, "addSpecButton", QStringLiteral("Add *.* to &Specs"), 3600, 4200, 3015);

    m_doneButton = button(this, "doneButton", QStringLiteral("&Done"), 6960, 1800, 1215);
    m_addLineButton = button(this, "addLineButton", QStringLiteral("&Add"), 6960, 2400, 1215);
    m_cancelButton = button(this, "cancelButton", QStringLiteral("&Cancel"), 6960, 3600, 1215);

    connect(m_resetSpecsButton, &QPushButton::clicked, this, [this] { m_specsEdit->setText(QStringLiteral("*.*")); });
    connect(m_folderTree, &FolderTree::folderHighlighted, this, &TargetEditor::showFiles);
    connect(m_folderTree, &FolderTree::openFolderChanged, this, &TargetEditor::openFolderChanged);
    connect(m_folderContents, &QListWidget::currentItemChanged, this, &TargetEditor::currentFileChanged);
    connect(m_folderContents, &QListWidget::itemDoubleClicked, this, &TargetEditor::addSpec);
    connect(m_addSpecButton, &QPushButton::clicked, this, &TargetEditor::addSpec);
    connect(m_replacePathButton, &QPushButton::clicked, this, &TargetEditor::replacePath);
    connect(m_doneButton, &QPushButton::clicked, this, &TargetEditor::done);
    connect(m_addLineButton, &QPushButton::clicked, this, &TargetEditor::addLine);
    connect(m_removeButton, &QPushButton::clicked, this, &TargetEditor::removeLine);
    // Cancel goes straight to the closed() signal, so the list keeps the line as it was.
    connect(m_cancelButton, &QPushButton::clicked, this, &TargetEditor::closed);
}

// The line the panel works on: the list's current item, selected or not, else the one selected
// item. With no current item and none or several selected it is nullptr, which callers must
// handle.
QListWidgetItem *TargetEditor::currentLine() const
{
    QListWidget *list = m_targets.controls().list;
    if (QListWidgetItem *item = list->currentItem())
        return item;
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.size() == 1 ? selected.constFirst() : nullptr;
}

void TargetEditor::open()
{
    const QListWidgetItem *line = currentLine();
    const QString text = line ? line->text() : QString();
    m_specsEdit->setText(NamePart(text));
    m_specsEdit->setFocus();

    const QString folder = FolderPart(text);
    // Opening a folder makes the tree signal openFolderChanged, which fills the file list. On
    // false the tree stands at a folder further up, but the field keeps the line's own folder, so
    // that Done without an edit does not redirect the line.
    if (m_folderTree->openFolder(folder))
        m_pathEdit->setText(m_folderTree->openPath());
    else
        m_pathEdit->setText(ownForm(folder)); // the nearest folder above it is open in the lists
    m_subfoldersCheckBox->setChecked(line && TargetItem::itemData(line) != 0);
    m_keepCheckBox->setChecked(TargetItem::isReference(line));

    // Another line on the same file system keeps it searched when this one goes.
    m_removeButton->setEnabled(false);
    const QString mount = Drives::mountPointOf(folder);
    QListWidget *list = m_targets.controls().list;
    for (int i = 0; line && !mount.isEmpty() && i < list->count(); ++i) {
        const QListWidgetItem *other = list->item(i);
        if (other != line && Drives::mountPointOf(FolderPart(other->text())) == mount) {
            m_removeButton->setEnabled(true);
            break;
        }
    }
}

// Override cursors stack, so the set needs its restore: do not return between the two.
void TargetEditor::openFolderChanged(const QString &folder)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showFiles(folder);
    QApplication::restoreOverrideCursor();
}

void TargetEditor::showFiles(const QString &folder)
{
    QStringList files;
    ReadFolder(folder, &files, nullptr, true);
    m_folderContents->clear();
    for (const QString &name : files)
        m_folderContents->addItem(ShownText(name));
    // Setting the first row runs currentFileChanged(), which enables and names the Add button.
    // With no files that does not happen, so the button is turned off here; its old text stays.
    if (m_folderContents->count() > 0)
        m_folderContents->setCurrentRow(0);
    else
        m_addSpecButton->setEnabled(false);
}

void TargetEditor::currentFileChanged(QListWidgetItem *item)
{
    if (!item)
        return;
    m_addSpecButton->setEnabled(true);
    m_addSpecButton->setText(QStringLiteral("Add *.") + ExtensionPart(item->text()).toUpper()
                        + QStringLiteral(" to &Specs"));
}

void TargetEditor::addSpec()
{
    const QListWidgetItem *file = m_folderContents->currentItem();
    if (!file)
        return;
    // Upper case on both sides lets the case-sensitive search below find a spec, as the validator
    // keeps the field's specs in upper case.
    const QString spec = QStringLiteral("*.") + ExtensionPart(file->text()).toUpper();
    const QString specs = m_specsEdit->text();
    if (specs.contains(spec, Qt::CaseSensitive))
        return;
    // A first spec replaces the default and later ones are appended: "*.*" becomes "*.JPG", then
    // "*.JPG;*.PNG".
    m_specsEdit->setText(specs == QLatin1String("*.*") ? spec : specs + QLatin1Char(';') + spec);
}

void TargetEditor::replacePath()
{
    QString path = DisplayPath(m_folderTree->highlightedPath());
    // A path that already ends in '/', as the root does, gets no second one. Only the field
    // changes here; the list is written by done() or addLine().
    if (!path.endsWith(Sep))
        path += Sep;
    m_pathEdit->setText(path);
}

QString TargetEditor::buildLine()
{
    QString specs = m_specsEdit->text().trimmed();
    if (specs.isEmpty())
        specs = QStringLiteral("*.*");
    m_specsEdit->setText(specs);
    QString path = m_pathEdit->text();
    if (!path.endsWith(Sep))
        path += Sep;
    return path + specs;
}

void TargetEditor::done()
{
    const QString line = buildLine();
    // With no line to change nothing is written, but the panel still closes.
    if (QListWidgetItem *item = currentLine()) {
        // The list keeps itself sorted: the changed line moves to its place with its mark.
        TargetItem::setItemData(item, m_subfoldersCheckBox->isChecked() ? 1 : 0);
        TargetItem::setReference(item, m_keepCheckBox->isChecked());
        item->setText(line);
    }
    emit closed();
}

void TargetEditor::addLine()
{
    const QString line = buildLine();
    QListWidget *list = m_targets.controls().list;
    QListWidgetItem *item = m_targets.addLine(line, m_subfoldersCheckBox->isChecked() ? 1 : 0, true,
                                                m_keepCheckBox->isChecked());
    // NoUpdate makes the new line current without touching the selection. Otherwise a list with
    // extended selection would drop the marks of the other lines.
    list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    emit closed();
}

void TargetEditor::removeLine()
{
    if (QListWidgetItem *item = currentLine())
        delete item;
    emit closed();
    // Signals sent during the removal may still count the deleted line, so the rule runs once
    // more. With 3 lines and 2 selected, removing the unselected one leaves 2 of 2, and Select All
    // must go off.
    m_targets.selectionRule();
}

} // namespace tf
