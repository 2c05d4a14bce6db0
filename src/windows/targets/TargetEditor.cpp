// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/targets/TargetEditor.h"

#include "windows/common/DesignLayout.h"
#include "windows/common/Twips.h"
#include "run/Paths.h"
#include "platform/Drives.h"
#include "platform/FolderLister.h"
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
    State validate(QString &input, int &pos) const override
    {
        qsizetype head = 0;
        const qsizetype most = std::min(input.size(), m_shown.size());
        while (head < most && input[head] == m_shown[head])
            ++head;
        qsizetype tail = 0;
        while (tail < most - head
               && input[input.size() - 1 - tail] == m_shown[m_shown.size() - 1 - tail])
            ++tail;
        const QString typed = m_typed.left(head) + input.mid(head, input.size() - head - tail)
                              + m_typed.right(tail);
        const qsizetype split = typed.lastIndexOf(Sep) + 1;
        QString shown = typed;
        for (qsizetype i = split; i < shown.size(); ++i)
            shown[i] = shown[i].toUpper();
        m_typed = typed;
        m_shown = shown;
        input = shown;
        pos = qBound(0, pos, int(input.size()));
        return Acceptable;
    }

private:
    mutable QString m_typed; // the text as typed
    mutable QString m_shown; // the same text as shown: specs in upper case
};

QPushButton *button(QWidget *parent, const QString &text, int left, int top, int width)
{
    auto *b = new QPushButton(text, parent);
    b->setAutoDefault(false);
    PlaceAtTwips(b, left, top, width, 375);
    return b;
}

QLabel *label(QWidget *parent, const QString &text, int left, int top, int width,
              Qt::Alignment align, QWidget *buddy)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(align | Qt::AlignVCenter);
    PlaceAtTwips(l, left, top, width, 255);
    l->setBuddy(buddy);
    return l;
}

// The open folder as the editor shows it when the folder list cannot open the line's own
// folder: the line's folder without its trailing '/', so that writing it back gives the line.
QString ownForm(const QString &folder)
{
    return folder.size() > 1 && folder.endsWith(Sep) ? folder.left(folder.size() - 1) : folder;
}

} // namespace

TargetEditor::TargetEditor(TargetListControl &targets, QWidget *parent)
    : QWidget(parent), m_targets(targets)
{
    SpecList = new QLineEdit(QStringLiteral("*.*"), this);
    SpecList->setValidator(new UpperCaseValidator(SpecList));
    SpecList->setGeometry(TwipsRect(1560, 240, 4575, 285));
    label(this, QStringLiteral("S&earch Spec(s) :"), 120, 285, 1335, Qt::AlignRight, SpecList);
    ResSpecBut = button(this, QStringLiteral("Reset S&pecs"), 6480, 195, 1695);

    NewPath = new QLineEdit(this);
    NewPath->setGeometry(TwipsRect(1560, 600, 4575, 285));
    label(this, QStringLiteral("New Path :"), 120, 645, 1335, Qt::AlignRight, NewPath);
    RemoveBut = button(this, QStringLiteral("Remove &From List"), 6480, 585, 1695);

    SubDirChk = new QCheckBox(QStringLiteral("Search S&ub-Directories"), this);
    SubDirChk->setChecked(true);
    PlaceAtTwips(SubDirChk, 1560, 960, 2655, 255);
    // Beside it, in the room the design leaves under Remove.
    KeepChk = new QCheckBox(QStringLiteral("&Keep: never mark files here"), this);
    KeepChk->setObjectName(QStringLiteral("KeepChk"));
    KeepChk->setToolTip(QStringLiteral("A reference folder: its files are always kept, and Smart "
                                       "Delete and marking never choose them"));
    PlaceAtTwips(KeepChk, 4320, 960, 3855, 255);

    AddSeparatorLine(this, 1305, 8475, QPalette::Base);
    AddSeparatorLine(this, 1320, 8475, QPalette::WindowText);

    NewDirList = new FolderTree(this);
    NewDirList->setGeometry(TwipsRect(240, 1800, 3015, 2280));
    label(this, QStringLiteral("&New search Path."), 360, 1560, 2775, Qt::AlignLeft, NewDirList);
    ReplaceBut = button(this, QStringLiteral("&Replace Path"), 240, 4200, 3015);

    DirFiles = new QListWidget(this);
    DirFiles->setGeometry(TwipsRect(3600, 1800, 3015, 2205));
    label(this, QStringLiteral("Directory c&ontent:"), 3720, 1560, 2775, Qt::AlignLeft, DirFiles);
    AddSpecBut = button(this, QStringLiteral("Add *.* to &Specs"), 3600, 4200, 3015);

    DoneBut = button(this, QStringLiteral("&Done"), 6960, 1800, 1215);
    AddDirBut = button(this, QStringLiteral("&Add"), 6960, 2400, 1215);
    CancelBut = button(this, QStringLiteral("&Cancel"), 6960, 3600, 1215);

    connect(ResSpecBut, &QPushButton::clicked, this, [this] { SpecList->setText(QStringLiteral("*.*")); });
    connect(NewDirList, &FolderTree::folderHighlighted, this, &TargetEditor::showFiles);
    connect(NewDirList, &FolderTree::openFolderChanged, this, &TargetEditor::openFolderChanged);
    connect(DirFiles, &QListWidget::currentItemChanged, this, &TargetEditor::currentFileChanged);
    connect(DirFiles, &QListWidget::itemDoubleClicked, this, &TargetEditor::addSpec);
    connect(AddSpecBut, &QPushButton::clicked, this, &TargetEditor::addSpec);
    connect(ReplaceBut, &QPushButton::clicked, this, &TargetEditor::replacePath);
    connect(DoneBut, &QPushButton::clicked, this, &TargetEditor::done);
    connect(AddDirBut, &QPushButton::clicked, this, &TargetEditor::addLine);
    connect(RemoveBut, &QPushButton::clicked, this, &TargetEditor::removeLine);
    connect(CancelBut, &QPushButton::clicked, this, &TargetEditor::closed);
}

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
    SpecList->setText(NamePart(text));
    SpecList->setFocus();

    const QString folder = FolderPart(text);
    if (NewDirList->openFolder(folder))
        NewPath->setText(NewDirList->openPath());
    else
        NewPath->setText(ownForm(folder)); // the nearest folder above it is open in the lists
    SubDirChk->setChecked(line && TargetItem::itemData(line) != 0);
    KeepChk->setChecked(TargetItem::isReference(line));

    // Another line on the same file system keeps it searched when this one goes.
    RemoveBut->setEnabled(false);
    const QString mount = Drives::mountPointOf(folder);
    QListWidget *list = m_targets.controls().list;
    for (int i = 0; line && !mount.isEmpty() && i < list->count(); ++i) {
        const QListWidgetItem *other = list->item(i);
        if (other != line && Drives::mountPointOf(FolderPart(other->text())) == mount) {
            RemoveBut->setEnabled(true);
            break;
        }
    }
}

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
    DirFiles->clear();
    DirFiles->addItems(files);
    if (DirFiles->count() > 0)
        DirFiles->setCurrentRow(0);
    else
        AddSpecBut->setEnabled(false);
}

void TargetEditor::currentFileChanged(QListWidgetItem *item)
{
    if (!item)
        return;
    AddSpecBut->setEnabled(true);
    AddSpecBut->setText(QStringLiteral("Add *.") + ExtensionPart(item->text()).toUpper()
                        + QStringLiteral(" to &Specs"));
}

void TargetEditor::addSpec()
{
    const QListWidgetItem *file = DirFiles->currentItem();
    if (!file)
        return;
    const QString spec = QStringLiteral("*.") + ExtensionPart(file->text()).toUpper();
    const QString specs = SpecList->text();
    if (specs.contains(spec, Qt::CaseSensitive))
        return;
    SpecList->setText(specs == QLatin1String("*.*") ? spec : specs + QLatin1Char(';') + spec);
}

void TargetEditor::replacePath()
{
    QString path = DisplayPath(NewDirList->highlightedPath());
    if (!path.endsWith(Sep))
        path += Sep;
    NewPath->setText(path);
}

QString TargetEditor::buildLine()
{
    QString specs = SpecList->text().trimmed();
    if (specs.isEmpty())
        specs = QStringLiteral("*.*");
    SpecList->setText(specs);
    QString path = NewPath->text();
    if (!path.endsWith(Sep))
        path += Sep;
    return path + specs;
}

void TargetEditor::done()
{
    const QString line = buildLine();
    if (QListWidgetItem *item = currentLine()) {
        // The list keeps itself sorted: the changed line moves to its place with its mark.
        TargetItem::setItemData(item, SubDirChk->isChecked() ? 1 : 0);
        TargetItem::setReference(item, KeepChk->isChecked());
        item->setText(line);
    }
    emit closed();
}

void TargetEditor::addLine()
{
    const QString line = buildLine();
    QListWidget *list = m_targets.controls().list;
    QListWidgetItem *item = m_targets.addLine(line, SubDirChk->isChecked() ? 1 : 0, true,
                                                KeepChk->isChecked());
    list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
    emit closed();
}

void TargetEditor::removeLine()
{
    if (QListWidgetItem *item = currentLine())
        delete item;
    emit closed();
    m_targets.selectionRule();
}

} // namespace tf
