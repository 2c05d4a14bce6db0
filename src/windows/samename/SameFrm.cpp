// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/samename/SameFrm.h"

#include "windows/common/Placement.h"

#include "run/RunState.h"
#include "windows/samename/SameTree.h"
#include "windows/tree/ResultTree.h"
#include "windows/tree/TreeControl.h"
#include "windows/common/WindowSize.h"
#include "run/NumberForms.h"
#include "windows/common/FileMenu.h"
#include "results/MarkRules.h"
#include "platform/Dialogs.h"
#include "platform/ListFileWriter.h"
#include "platform/Rename.h"
#include "results/FileChecks.h"
#include "results/ResultTexts.h"
#include "samename/SameNames.h"
#include "results/RunResults.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QLineEdit>
#include <QAction>
#include <QPushButton>
#include <QShortcut>
#include <QScreen>

#include <cmath>

namespace tf {

namespace {

const QString StopText = QStringLiteral("&Stop");
const QString CloseText = QStringLiteral("&Close");

// Design sizes in twips.
constexpr int DesignWidth = 8520;
constexpr int DesignHeight = 3165;
constexpr int ButtonWidth = 1335;
constexpr int ButtonHeight = 375;

QScreen *screenOf(const QWidget *w)
{
    QScreen *s = w ? w->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}

// Twips per pixel: 1440 / the screen's logical dpi (15 at 96 dpi).
double twipsPerPixelX(const QWidget *w)
{
    const QScreen *s = screenOf(w);
    return s && s->logicalDotsPerInchX() > 0 ? 1440.0 / s->logicalDotsPerInchX() : 15.0;
}

double twipsPerPixelY(const QWidget *w)
{
    const QScreen *s = screenOf(w);
    return s && s->logicalDotsPerInchY() > 0 ? 1440.0 / s->logicalDotsPerInchY() : 15.0;
}

} // namespace

QString SameFrm::NameRefusal(const QString &typed)
{
    if (typed.isEmpty())
        return QStringLiteral("no name was given");
    if (typed.contains(QLatin1Char('/')))
        return QStringLiteral("a name cannot hold a \"/\"; Rename changes the name only, and the file stays in its folder");
    if (typed.contains(QChar(0)))
        return QStringLiteral("a name cannot hold a NUL character");
    if (typed == QLatin1String(".") || typed == QLatin1String(".."))
        return QStringLiteral("\"%1\" names a folder, not a file").arg(typed);
    return QString();
}

QByteArray SameFrm::NewNameBytes(const QByteArray &oldName, const QString &typed)
{
    // Where the old name's bytes split its display form cleanly, and the text before and after.
    const QString shown = QFile::decodeName(oldName);
    struct Cut
    {
        qsizetype at;
        QString before, after;
    };
    QList<Cut> cuts;
    for (qsizetype b = 0; b <= oldName.size(); ++b) {
        Cut c{b, QFile::decodeName(oldName.left(b)), QFile::decodeName(oldName.mid(b))};
        if (c.before + c.after == shown)
            cuts.append(std::move(c));
    }
    // The longest beginning left as shown, then the longest end after it left as shown.
    qsizetype first = 0;
    for (qsizetype k = 0; k < cuts.size(); ++k)
        if (typed.startsWith(cuts[k].before))
            first = k;
    const Cut &head = cuts[first];
    for (qsizetype k = first; k < cuts.size(); ++k) {
        const Cut &tail = cuts[k];
        if (head.before.size() + tail.after.size() <= typed.size() && typed.endsWith(tail.after)) {
            const QString middle = typed.mid(head.before.size(), typed.size() - head.before.size() - tail.after.size());
            return oldName.left(head.at) + QFile::encodeName(middle) + oldName.mid(tail.at);
        }
    }
    return QFile::encodeName(typed); // not reached: the last cut's end is empty
}

SameFrm::SameFrm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("sameNameWindow"));
    setWindowTitle(QStringLiteral("Twinfold - Same Name Files"));

    m_groupTree = new TreeControl(this);
    m_groupTree->setObjectName(QStringLiteral("groupTree"));
    m_groupTree->setPictures(TreePictures({Picture::Closed, Picture::Open, Picture::Leaf, Picture::Dup}));
    m_groupTree->nodes().setEditable(true);
    m_groupTree->beforeLabelEdit = [this] { return beforeLabelEdit(); };
    m_groupTree->afterLabelEdit = [this](const QString &text) { return afterLabelEdit(text); };
    // The edit holds the file's name: a rename keeps the file in its folder.
    m_groupTree->labelEditText = [this](int pos) {
        if (!isFileNode(pos))
            return m_groupTree->nodes().text(pos);
        const QByteArray path = m_groupTree->nodes().path(pos);
        return QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    };

    m_renameButton = new QPushButton(QStringLiteral("&Rename"), this);
    m_saveListButton = new QPushButton(QStringLiteral("Save &List As..."), this);
    m_closeButton = new QPushButton(CloseText, this);
    m_renameButton->setObjectName(QStringLiteral("renameButton"));
    m_saveListButton->setObjectName(QStringLiteral("saveListButton"));
    m_closeButton->setObjectName(QStringLiteral("closeButton"));

    const double tx = twipsPerPixelX(this), ty = twipsPerPixelY(this);
    const QSize button(int(std::lround(ButtonWidth / tx)), int(std::lround(ButtonHeight / ty)));
    for (QPushButton *b : {m_renameButton, m_saveListButton, m_closeButton})
        b->resize(button);
    resize(int(std::lround(DesignWidth / tx)), int(std::lround(DesignHeight / ty)));
    RememberWindowSize(this, QStringLiteral("SameNameFiles"));
    layoutControls();

    connect(m_renameButton, &QPushButton::clicked, this, &SameFrm::startRename);
    connect(m_saveListButton, &QPushButton::clicked, this, &SameFrm::saveList);
    connect(m_closeButton, &QPushButton::clicked, this, &SameFrm::closeOrStop);
    connect(m_groupTree, &TreeControl::nodeClicked, this, [this](int pos) { updateRenameButton(pos); });
    connect(m_groupTree, &TreeControl::mouseMoved, this, [this] {
        if (const int pos = m_groupTree->nodes().selected(); pos > 0)
            updateRenameButton(pos);
    });
    // The right-click menu on a file (a child of the view).
    auto *menu = new FileMenu(m_groupTree, [this]() -> FileMenu::File {
        const TreeModel &t = m_groupTree->nodes();
        const int pos = t.selected();
        if (pos <= 0 || t.parentPosition(pos) == 0)
            return {};
        return {t.path(pos), t.text(pos)};
    });
    menu->addSeparator();
    QAction *filterAction = menu->addAction(QStringLiteral("Filte&r..."));
    filterAction->setObjectName(QStringLiteral("filterAction"));
    connect(filterAction, &QAction::triggered, this, &SameFrm::showFilterBox);
    // A long path keeps its file name in sight; the whole path is its tooltip.
    m_groupTree->setTextElideMode(Qt::ElideMiddle);
    m_groupTree->setGroupFilter([this](int row) { return groupRowShown(row); });
    // The filter box, over the tree while it is shown (hidden until asked for).
    m_filterBox = new QLineEdit(this);
    m_filterBox->setObjectName(QStringLiteral("filterBox"));
    m_filterBox->setPlaceholderText(QStringLiteral("Show only groups with a path containing (or matching * ? [ ])"));
    m_filterBox->setClearButtonEnabled(true);
    m_filterBox->setVisible(false);
    connect(m_filterBox, &QLineEdit::textChanged, this, &SameFrm::setFilter);
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, &SameFrm::showFilterBox);
    bindResults(ResultsOfRun());
}

TreeModel &SameFrm::nodes()
{
    return m_groupTree->nodes();
}

void SameFrm::bindResults(RunResults &results)
{
    if (m_results)
        disconnect(m_results, nullptr, this, nullptr);
    m_results = &results;
    connect(m_results, &RunResults::filesRemoved, this, &SameFrm::filesRemoved);
    connect(m_results, &RunResults::fileRenamed, this, &SameFrm::fileRenamed);
}

void SameFrm::listGroup(int group)
{
    const QString key = QStringLiteral("P") + QString::number(group + 1);
    AddSameGroupNodes(m_groupTree->nodes(), key, m_results->sameGroup(group));
    groupListed(key, group);
}

void SameFrm::groupListed(const QString &key, int group)
{
    // The group node keeps the place of its group in the result set.
    m_groupTree->nodes().setTagOfKey(key, group);
}

void SameFrm::filesRemoved(const QSet<QByteArray> &paths)
{
    RemovePathNodes(m_groupTree->nodes(), paths, [this](const QString &key) {
        const int group = m_groupTree->nodes().tagOfKey(key);
        return group < 0 || size_t(group) >= m_results->sameGroups().size()
                   ? QString()
                   : SameGroupText(m_results->sameGroup(group));
    });
    m_groupTree->refilter();
    updateRenameButton(m_groupTree->nodes().selected());
    updateCaption();
}

void SameFrm::setCaptionBase(const QString &base)
{
    m_captionBase = base;
    updateCaption();
}

void SameFrm::updateCaption()
{
    qint64 groups = 0, files = 0;
    if (m_results) {
        for (const SameGroup &g : m_results->sameGroups()) {
            if (g.members.size() < 2)
                continue; // a file left alone no longer shares its name
            ++groups;
            files += g.members.size();
        }
    }
    QString caption = m_captionBase;
    if (groups > 0 && !m_filter.isEmpty()) {
        qint64 shown = 0;
        const TreeModel &t = m_groupTree->nodes();
        for (int row = 0; row < t.rowCount(); ++row) {
            const int group = t.tagOfKey(t.key(t.positionOfIndex(t.index(row, 0))));
            if (group >= 0 && size_t(group) < m_results->sameGroups().size()
                && m_results->sameGroup(group).members.size() >= 2 && !m_groupTree->isGroupHidden(row))
                ++shown;
        }
        caption += QStringLiteral(" - ") + GroupedForm0(shown) + QStringLiteral(" of ") + GroupedForm0(groups)
                   + QStringLiteral(" groups shown, ") + GroupedForm0(files) + QStringLiteral(" files");
    } else if (groups > 0) {
        caption += QStringLiteral(" - ") + GroupedForm0(groups)
                   + (groups == 1 ? QStringLiteral(" group, ") : QStringLiteral(" groups, "))
                   + GroupedForm0(files) + QStringLiteral(" files");
    }
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

bool SameFrm::groupRowShown(int row) const
{
    if (m_filterBytes.isEmpty() || !m_results)
        return true;
    const TreeModel &t = m_groupTree->nodes();
    const int group = t.tagOfKey(t.key(t.positionOfIndex(t.index(row, 0))));
    if (group < 0 || size_t(group) >= m_results->sameGroups().size())
        return true;
    for (const FileRef &f : m_results->sameGroup(group).members)
        if (PathMatches(f.path.bytes(), m_filterBytes))
            return true;
    return false;
}

void SameFrm::setFilter(const QString &text)
{
    if (text == m_filter)
        return;
    m_filter = text;
    m_filterBytes = QFile::encodeName(text);
    if (m_filterBox->text() != text)
        m_filterBox->setText(text);
    if (!text.isEmpty() && m_filterBox->isHidden())
        showFilterBox();
    m_groupTree->refilter();
    updateCaption();
}

void SameFrm::showFilterBox()
{
    if (m_filterBox->isHidden()) {
        m_filterBox->setVisible(true);
        layoutControls();
    }
    m_filterBox->setFocus();
}

void SameFrm::fileRenamed(const QByteArray &from, const QByteArray &to)
{
    RenamePathNodes(m_groupTree->nodes(), from, to, QFile::decodeName(to));
}

SameFrm::~SameFrm()
{
    // QWidget's destructor, which runs after this one, hides the window, and the focus leaving
    // an open label edit would end it through afterLabelEdit: nothing of SameFrm may run then.
    m_groupTree->beforeLabelEdit = nullptr;
    m_groupTree->afterLabelEdit = nullptr;
    m_groupTree->labelEditText = nullptr;
    m_groupTree->disconnect(this);
}

void SameFrm::place(QWidget *reference, bool mainMinimised, std::function<QRect()> keepClear)
{
    // The offset is two thirds of R's frame height above its client area, taken to whole
    // twips as the window positions are. R's frame is measured once the window manager has
    // set it: R may have been shown a moment ago.
    PlaceBeside(this, mainMinimised ? nullptr : reference, [](QWidget *r, const QRect &outer) {
        const double d = double(outer.height() - r->height()) / 1.5;
        const double ty = twipsPerPixelY(r);
        const long twips = std::lround(d * ty);
        const int px = int(std::lround(double(twips) / ty));
        return outer.topLeft() + QPoint(px, px);
    }, std::move(keepClear));
}

void SameFrm::beginFilling()
{
    m_renameButton->setEnabled(false);
    m_saveListButton->setEnabled(false);
    m_closeButton->setText(StopText);
    m_groupTree->nodes().setBatching(true);
    setCursor(Qt::BusyCursor);
}

void SameFrm::endFilling(bool saveEnabled)
{
    m_groupTree->nodes().setBatching(false);
    m_saveListButton->setEnabled(saveEnabled);
    m_closeButton->setText(CloseText);
    unsetCursor();
    if (m_closeWanted) {
        closeNow();
        return;
    }
    // A list opened between runs takes the focus; at the end of an analysis the run's end
    // decides where it goes (the focus stays where the user has it during the run).
    if (SearchState == StateIdle)
        activateWindow();
}

bool SameFrm::isFilling() const
{
    return m_closeButton->text() == StopText;
}

void SameFrm::closeWhenFree()
{
    if (isFilling())
        m_closeWanted = true;
    else
        closeNow();
}

void SameFrm::closeNow()
{
    m_closing = true;
    close();
}

void SameFrm::closeEvent(QCloseEvent *event)
{
    // The analysis needs the tree until it ends: a close while it fills the tree stops it,
    // and the window stays.
    if (isFilling() && !m_closing) {
        event->ignore();
        closeOrStop();
        return;
    }
    event->accept();
}

void SameFrm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_closeButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SameFrm::closeOrStop()
{
    if (m_closeButton->text() == StopText) {
        // A close of the program asked for already is not turned into a mere stop.
        RequestStop();
        return;
    }
    closeNow();
}

void SameFrm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void SameFrm::layoutControls()
{
    const int w = width();
    const int h = height();
    if (w <= 404 || h <= 90)
        return;
    // The filter box, while shown, takes a line above the tree.
    const int top = m_filterBox && !m_filterBox->isHidden() ? m_filterBox->sizeHint().height() : 0;
    if (top > 0)
        m_filterBox->setGeometry(0, 0, w, top);
    m_groupTree->setGeometry(0, top, w, h - 41 - top);
    for (QPushButton *b : {m_renameButton, m_saveListButton, m_closeButton})
        b->move(b->x(), h - b->height() - 8);
    const double gap = double(w - m_renameButton->width() - m_saveListButton->width() - m_closeButton->width()) / 4.0;
    const double renLeft = gap;
    const double saveLeft = renLeft + m_renameButton->width() + gap;
    const double closeLeft = saveLeft + m_saveListButton->width() + gap;
    m_renameButton->move(int(std::lround(renLeft)), m_renameButton->y());
    m_saveListButton->move(int(std::lround(saveLeft)), m_saveListButton->y());
    m_closeButton->move(int(std::lround(closeLeft)), m_closeButton->y());
}

const FileRef *SameFrm::fileOfNode(int pos) const
{
    const TreeModel &t = m_groupTree->nodes();
    if (!isFileNode(pos))
        return nullptr;
    const int group = t.tagOfKey(t.key(t.parentPosition(pos)));
    if (group < 0 || size_t(group) >= m_results->sameGroups().size())
        return nullptr;
    const QByteArray path = t.path(pos);
    for (const FileRef &f : m_results->sameGroup(group).members)
        if (f.path == path)
            return &f;
    return nullptr;
}

bool SameFrm::isFileNode(int pos) const
{
    const TreeModel &t = m_groupTree->nodes();
    if (pos < 1 || pos > t.nodeCount())
        return false;
    const QString p = t.picture(pos);
    return p != Picture::Closed && p != Picture::Open;
}

void SameFrm::updateRenameButton(int pos)
{
    m_renameButton->setEnabled(isFileNode(pos));
}

void SameFrm::startRename()
{
    // The tree's own ways of starting an edit ask beforeLabelEdit; this one asks it here.
    if (beforeLabelEdit())
        m_groupTree->beginLabelEdit();
}

bool SameFrm::beforeLabelEdit()
{
    const int pos = m_groupTree->nodes().selected();
    if (!isFileNode(pos))
        return false;
    m_editPos = pos;
    return true;
}

void SameFrm::refused(const QString &reason)
{
    // The reasons come as sentences ("A file of that name exists already.", "Permission
    // denied") or as parts of one: the message makes one sentence of them.
    QString why = reason.trimmed();
    while (why.endsWith(QLatin1Char('.')))
        why.chop(1);
    if (!why.isEmpty() && why[0].isUpper() && !(why.size() > 1 && why[1].isUpper())) // not "NFS ..."
        why[0] = why[0].toLower();
    if (why.isEmpty())
        why = QStringLiteral("the reason is not known");
    Dialogs().message(QStringLiteral("The file was not renamed: %1.").arg(why), QStringLiteral("Error"), Buttons::Ok,
                      Icon::Critical);
}

bool SameFrm::afterLabelEdit(const QString &newText)
{
    // The node whose edit began, even when the selection has moved since. The edit held the
    // file's name; the label shows the whole path, which this sets itself.
    const int pos = m_editPos;
    m_editPos = 0;
    if (!isFileNode(pos))
        return false;
    TreeModel &t = m_groupTree->nodes();
    const QByteArray old = t.path(pos);
    const qsizetype slash = old.lastIndexOf('/');
    const QByteArray oldName = old.mid(slash + 1);
    if (newText == QFile::decodeName(oldName))
        return false;
    if (const QString why = NameRefusal(newText); !why.isEmpty()) {
        refused(why);
        return false;
    }
    const QByteArray newName = NewNameBytes(oldName, newText);
    // The file as the result set holds it, reached through the folder the search saw and
    // still as compared right before it moves; the new name is taken in that same folder.
    const FileRef *file = fileOfNode(pos);
    ReachedFile reached;
    const QString why = file ? ReachAsCompared(*file, reached) : QStringLiteral("it is no longer in the results");
    if (!why.isEmpty()) {
        refused(why);
        return false;
    }
    const Rename::Result r = Rename::fileAt(reached.folder(), reached.name(), old, newName,
                                            [&] { return StillAsCompared(reached, *file); });
    if (!r.ok) {
        refused(r.reason);
        return false;
    }
    // The new path keeps the identity of the folder the file is in now, and the file its
    // status change time after the rename's own change (when it is still the same file).
    const bool same = r.moved.id.device == file->device && r.moved.id.inode == file->inode
                      && r.moved.size == file->size && r.moved.time == file->time;
    const PathRef renamed(r.targetPath, FolderIdentity{r.folderDevice, r.folderInode});
    // The node names the file by the bytes it has now, so that the list file and a later rename
    // name it; its text is their display form. Every window that lists the file follows (the
    // result set tells them).
    t.setPath(pos, r.targetPath);
    m_results->renameFile(old, renamed, same ? r.moved.changedNs : 0);
    t.setText(pos, QFile::decodeName(r.targetPath));
    return false;
}

void SameFrm::saveList()
{
    SaveListAs(QStringLiteral("Save List of Same Name Files"), QStringLiteral("Same-Name Files.txt"),
               m_lastSaveName, [this] { return SameListText(*m_results); },
               [this](bool busy) { busy ? setCursor(Qt::WaitCursor) : unsetCursor(); });
}

} // namespace tf
