// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/dups/DupFrm.h"

#include "windows/main/MainWindowApi.h"
#include "run/NumberForms.h"
#include "run/RunState.h"
#include "windows/dups/DupListFile.h"
#include "run/EventPump.h"
#include "windows/common/Placement.h"
#include "platform/ListFileWriter.h"
#include "windows/common/Twips.h"
#include "windows/dups/SmartDelFrm.h"
#include "windows/tree/TreeControl.h"
#include "windows/common/WindowSize.h"
#include "platform/Dialogs.h"
#include "results/RunResults.h"
#include "windows/common/FileMenu.h"
#include "windows/common/LockPicture.h"
#include "platform/Settings.h"
#include "results/MarkRules.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace tf {

namespace {

// Design places and sizes, in twips.
constexpr int DesignWidth = 8520, DesignHeight = 3630;

const QString SettingsKey = QStringLiteral("DuplicateFiles");

// The folder part of a path's bytes ("/" for a file at the root).
QByteArray FolderOfPath(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// What Smart Delete says of `groups` groups whose every file is marked.
QString LostCopiesText(int groups)
{
    return groups == 1 ? QStringLiteral("Every copy of 1 group is marked.")
                       : QStringLiteral("Every copy of ") + GroupedForm0(groups)
                             + QStringLiteral(" groups is marked.");
}

void applyPointer(QWidget *w, Pointer p)
{
    switch (p) {
    case Pointer::Default: w->unsetCursor(); break;
    case Pointer::Hourglass: w->setCursor(Qt::WaitCursor); break;
    case Pointer::ArrowHourglass: w->setCursor(Qt::BusyCursor); break;
    }
}

} // namespace

DupFrm::DupFrm(MainWindowApi *main, QWidget *parent) : QWidget(parent, Qt::Window), m_main(main)
{
    setObjectName(QStringLiteral("duplicateWindow"));
    setWindowTitle(QStringLiteral("Twinfold - Duplicate Files"));
    QHash<QString, QIcon> pictures =
        TreePictures({Picture::Closed, Picture::Open, Picture::Leaf, Picture::Marked, Picture::Shared});
    pictures.insert(Picture::Locked, LockPicture());
    std::array<TreeModel *, DupResults::MaxParts> models{};
    for (int i = 0; i < DupResults::MaxParts; ++i) {
        auto *tree = new TreeControl(this);
        tree->setObjectName(QStringLiteral("partTree%1").arg(i));
        tree->setPictures(pictures);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree->setGeometry(i == 0 ? TwipsRect(0, 0, 8535, 3000) : TwipsRect(0, 0, 7575, 3000));
        tree->setVisible(i == 0);
        m_partTrees[size_t(i)] = tree;
        models[size_t(i)] = &tree->nodes();
        connect(tree, &TreeControl::nodeClicked, this, [this](int) { m_nodeClicked = true; });
        connect(tree, &TreeControl::lostFocus, this, [this] { m_nodeClicked = false; });
        connect(tree, &TreeControl::mouseMoved, this,
                [this](Qt::MouseButtons, Qt::KeyboardModifiers, int x, int y) { mouseMovedOverPart(x, y); });
        connect(tree, &TreeControl::nodeDoubleClicked, this, [this, i] { partDoubleClicked(i); });
        // Shift and Ctrl take in more rows; what acts on files acts on every one selected.
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A long path keeps its file name in sight; the whole path is its tooltip.
        tree->setTextElideMode(Qt::ElideMiddle);
        // Space marks or unmarks the selected files, as a double click does the current one.
        auto *space = new QShortcut(QKeySequence(Qt::Key_Space), tree);
        space->setContext(Qt::WidgetShortcut);
        connect(space, &QShortcut::activated, this, [this] { toggleSelectedMarks(); });
        // Delete takes the selected files out of the list (never off the disk).
        auto *remove = new QShortcut(QKeySequence(QKeySequence::Delete), tree);
        remove->setContext(Qt::WidgetShortcut);
        connect(remove, &QShortcut::activated, this, [this] { removeFromList(); });

        auto *menu = new FileMenu(tree, [tree]() -> FileMenu::File {
            const TreeModel &t = tree->nodes();
            const int pos = t.selected();
            if (pos <= 0 || t.parentPosition(pos) == 0)
                return {};
            return {t.path(pos), t.text(pos)};
        });
        menu->addSeparator();
        QAction *mark = menu->addAction(QStringLiteral("&Mark"));
        mark->setObjectName(QStringLiteral("markAction"));
        connect(mark, &QAction::triggered, this, [this] { toggleSelectedMarks(); });
        // The marked files of the part on show made to share their group's storage: offered
        // while Delete Selected is.
        QAction *links = menu->addAction(QStringLiteral("Replace Marked with &Links..."));
        links->setObjectName(QStringLiteral("replaceWithLinksAction"));
        connect(links, &QAction::triggered, this, [this] { replaceMarkedWithLinks(); });
        menu->addSeparator();
        const auto tool = [this, menu](const QString &text, const char *name, auto handler) {
            QAction *a = menu->addAction(text);
            a->setObjectName(QLatin1String(name));
            connect(a, &QAction::triggered, this, handler);
            return a;
        };
        QAction *markAllAction = tool(QStringLiteral("Mark &All"), "markAllAction", [this] { markAll(); });
        QAction *unmarkAllAction = tool(QStringLiteral("&Unmark All"), "unmarkAllAction", [this] { unmarkAll(); });
        QAction *invertAction = tool(QStringLiteral("&Invert Marks"), "invertMarksAction", [this] { invertMarks(); });
        QAction *folderMark = tool(QStringLiteral("Mark All Files in This &Folder"), "markFolderAction",
                                   [this] { markFolder(true); });
        QAction *folderUnmark = tool(QStringLiteral("Unmark All Files in This F&older"), "unmarkFolderAction",
                                     [this] { markFolder(false); });
        QAction *patternMark = tool(QStringLiteral("Mark by &Pattern..."), "markPatternAction",
                                    [this] { markByPattern(true); });
        QAction *patternUnmark = tool(QStringLiteral("Unmark by Pa&ttern..."), "unmarkPatternAction",
                                      [this] { markByPattern(false); });
        menu->addSeparator();
        QAction *removeFile = tool(QStringLiteral("&Remove from List"), "removeFromListAction",
                                   [this] { removeFromList(); });
        QAction *removeGroup = tool(QStringLiteral("Remove &Group from List"), "removeGroupAction",
                                    [this] { removeGroupsFromList(); });
        QAction *hide = menu->addAction(QStringLiteral("&Hide Groups Left With One File"));
        hide->setObjectName(QStringLiteral("hideLoneFilesAction"));
        hide->setCheckable(true);
        connect(hide, &QAction::triggered, this, [this](bool on) { setHideLoneFiles(on); });
        m_hideActions[size_t(i)] = hide;
        QAction *filterAction = tool(QStringLiteral("Filte&r..."), "filterAction", [this] { showFilterBox(); });
        // The keys that do the same, shown beside the entries (the window's shortcuts act;
        // Space is left to the open menu, which takes it for the entry highlighted).
        for (auto [a, key] : {std::pair{removeFile, QKeySequence(QKeySequence::Delete)},
                              std::pair{filterAction, QKeySequence(QKeySequence::Find)}}) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetShortcut);
            a->setShortcutVisibleInContextMenu(true);
        }
        QAction *selectGroup = tool(QStringLiteral("&Select the Files of This Group"), "selectGroupAction", [this, tree] {
            const int pos = shownCurrent();
            if (pos <= 0)
                return;
            const QModelIndex v = tree->nodes().indexOfPosition(pos);
            tree->selectFilesOfGroup(v.parent().isValid() ? v.parent().row() : v.row());
        });
        menu->onPrepare = [=, this] {
            links->setEnabled(m_deleteMarkedButton->isEnabled());
            const int current = i == m_results->shownPart ? shownCurrent() : 0;
            const FileRef *file = m_results->fileOfNode(i, current);
            const QList<int> chosen = selectedFiles();
            bool anyMarkable = false, allMarked = true;
            for (const int pos : chosen)
                if (const FileRef *f = m_results->fileOfNode(i, pos); f && !f->reference) {
                    anyMarkable = true;
                    allMarked = allMarked && marks().contains(f->path);
                }
            mark->setText(anyMarkable && allMarked ? QStringLiteral("Un&mark") : QStringLiteral("&Mark"));
            // a file of a reference target is never marked
            mark->setEnabled(anyMarkable);
            const bool idle = SearchState == StateIdle && !m_deleting;
            const bool any = idle && !m_results->listedGroups().empty();
            for (QAction *a : {markAllAction, unmarkAllAction, invertAction, patternMark, patternUnmark})
                a->setEnabled(any);
            folderMark->setEnabled(idle && file);
            folderUnmark->setEnabled(idle && file);
            removeFile->setEnabled(idle && !chosen.isEmpty() && file);
            removeGroup->setEnabled(idle && m_results->groupNumberOfNode(i, current) >= 0);
            hide->setChecked(m_hideLoneFiles);
            selectGroup->setEnabled(current > 0);
        };

        auto *sel = new QRadioButton(QStringLiteral("Part %1").arg(i + 1), this);
        sel->setObjectName(QStringLiteral("partButton%1").arg(i));
        sel->setGeometry(TwipsRect(7680, 240 + 360 * i, 735, 255));
        sel->setLayoutDirection(Qt::RightToLeft); // the caption left of the button
        sel->setChecked(i == 0);
        sel->setVisible(false);
        m_partButtons[size_t(i)] = sel;
        connect(sel, &QRadioButton::clicked, this, [this, i] { showPart(i); });
    }
    m_results = std::make_unique<DupResults>(models, ResultsOfRun());
    m_hideLoneFiles = Settings::windowFlag(SettingsKey, QStringLiteral("HideLoneFiles"), false);
    for (int i = 0; i < DupResults::MaxParts; ++i)
        m_partTrees[size_t(i)]->setGroupFilter(
            [this, i](int row) {
                // nothing to look up while no filter is on (the common case, and a pass adds
                // groups by the thousand)
                return (!m_hideLoneFiles && m_filterBytes.isEmpty()) || groupShown(m_results->groupAtRow(i, row));
            });
    // Files another window took out change the counts (and may leave a group with one file),
    // and so do files that came to share their group's storage.
    connect(&ResultsOfRun(), &RunResults::filesRemoved, this, [this] { refilter(); });
    connect(&ResultsOfRun(), &RunResults::dupFilesIgnored, this, [this] { removedFromList(); });
    // A renamed file may come to match the filter, or no longer.
    connect(&ResultsOfRun(), &RunResults::fileRenamed, this, [this] {
        if (!m_filterBytes.isEmpty())
            refilter();
    });
    connect(&ResultsOfRun().sharing(), &MarkSet::changed, this, [this] { updateCaption(); });
    // So do the marks, which Delete Selected needs (but while it works its button stays off).
    connect(&ResultsOfRun().marks(), &MarkSet::changed, this, [this] {
        if (m_deleting)
            updateCaption();
        else
            updateDeleteButton();
    });

    auto button = [this](const QString &text, const char *name, int left) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(TwipsRect(left, 3150, 1515, 375));
        b->setAutoDefault(false);
        return b;
    };
    m_smartDeleteButton = button(QStringLiteral("&Smart Delete..."), "smartDeleteButton", 495);
    m_deleteMarkedButton = button(QStringLiteral("&Delete Selected"), "deleteMarkedButton", 2505);
    m_saveListButton = button(QStringLiteral("Save &List As..."), "saveListButton", 4515);
    m_closeButton = button(QStringLiteral("&Close"), "closeButton", 6525);
    connect(m_closeButton, &QPushButton::clicked, this, [this] { closeOrStop(); });
    connect(m_smartDeleteButton, &QPushButton::clicked, this, [this] { smartDelete(); });
    connect(m_deleteMarkedButton, &QPushButton::clicked, this, [this] { deleteMarked(); });
    connect(m_saveListButton, &QPushButton::clicked, this, [this] { saveList(); });
    // The filter box, over the trees while it is shown (hidden until asked for: the window
    // opens as it always has).
    m_filterBox = new QLineEdit(this);
    m_filterBox->setObjectName(QStringLiteral("filterBox"));
    m_filterBox->setPlaceholderText(QStringLiteral("Show only groups with a path containing (or matching * ? [ ])"));
    m_filterBox->setClearButtonEnabled(true);
    m_filterBox->setVisible(false);
    connect(m_filterBox, &QLineEdit::textChanged, this, [this](const QString &text) { setFilter(text); });
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { showFilterBox(); });
    // Escape presses the Close button; in the filter box it empties the box first, then puts
    // it away.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_filterBox->hasFocus()) {
            if (!m_filterBox->text().isEmpty()) {
                m_filterBox->clear();
            } else {
                m_filterBox->setVisible(false);
                layoutControls(width(), height());
                focusShownPart();
            }
            return;
        }
        m_closeButton->click();
    });

    const QRect design = TwipsRect(0, 0, DesignWidth, DesignHeight);
    resize(design.size());
    RememberWindowSize(this, QStringLiteral("DuplicateFiles"));
    place(main);
    m_nodeClicked = false;
}

DupFrm::~DupFrm()
{
    // QWidget's destructor, which runs after this one, hides the window and so takes the focus
    // from its tree: the trees' signals must not reach the window once it is no DupFrm any more.
    for (TreeControl *tree : m_partTrees)
        tree->disconnect(this);
}

void DupFrm::place(MainWindowApi *main)
{
    // Two thirds of the height of the main window's caption and frame, down and to the right,
    // measured once the main window has its frame.
    // Clear of the main window's run buttons, so that Pause and Stop stay in sight.
    PlaceBeside(
        this, main ? main->window() : nullptr,
        [](QWidget *m, const QRect &outer) {
            const double t = TwipsPerPixel();
            const double h = outer.height() * t;
            const double s = m->geometry().height();
            const double d = double(RoundHalfEven((h / t - s) * t / 1.5));
            const QPoint o = outer.topLeft();
            const double top = o.y() * t + d;
            const double left = o.x() * t + d;
            return QPoint(int(RoundHalfEven(left / t)), int(RoundHalfEven(top / t)));
        },
        [main] { return main ? main->runButtonsArea() : QRect(); });
}

void DupFrm::showPart(int index)
{
    for (int k = 0; k < DupResults::MaxParts; ++k) {
        m_partTrees[size_t(k)]->setVisible(k == index);
        m_partButtons[size_t(k)]->setChecked(k == index);
    }
    m_results->shownPart = index;
}

void DupFrm::focusShownPart()
{
    m_partTrees[size_t(m_results->shownPart)]->setFocus();
}

void DupFrm::updateDeleteButton()
{
    const bool on = !marks().isEmpty();
    if (m_deleteMarkedButton->isEnabled() != on)
        m_deleteMarkedButton->setEnabled(on);
    updateCaption();
}

void DupFrm::updateCaption()
{
    const DupCounts c = m_results->counts();
    QString caption = m_caption;
    if (c.groups > 0) {
        QString groups = GroupedForm0(c.groups) + (c.groups == 1 ? QStringLiteral(" group, ") : QStringLiteral(" groups, "));
        if (!m_filter.isEmpty()) {
            // the groups of two files or more that the filter lets through, counted when it
            // last looked (the marks do not change them)
            const qint64 shown = m_shownCount;
            groups = GroupedForm0(shown) + QStringLiteral(" of ") + GroupedForm0(c.groups)
                     + QStringLiteral(" groups shown, ");
        }
        caption += QStringLiteral(" - ") + groups
                   + ByteSizeForm(c.reclaimable) + QStringLiteral(" reclaimable, ")
                   + GroupedForm0(c.marked) + QStringLiteral(" marked");
        if (c.marked > 0)
            caption += QStringLiteral(" (") + ByteSizeForm(c.markedBytes) + QLatin1Char(')');
    }
    if (windowTitle() != caption)
        setWindowTitle(caption);
}

bool DupFrm::toggleMark(int pos)
{
    // Marks change only between runs, and not while a deletion works on them.
    if (SearchState != StateIdle || m_deleting) {
        Dialogs().beep();
        return false;
    }
    const FileRef *file = m_results->fileOfNode(m_results->shownPart, pos);
    bool changed = false;
    if (file && file->reference) {
        Dialogs().beep(); // a file of a reference target is always kept
    } else if (file) {
        MarkSet &marks = m_results->data().marks();
        changed = marks.contains(file->path) ? marks.unmark(file->path) : marks.mark(*file);
    }
    updateDeleteButton();
    return changed;
}

bool DupFrm::marksMayChange()
{
    // Marks change only between runs, and not while a deletion works on them.
    if (SearchState != StateIdle || m_deleting) {
        Dialogs().beep();
        return false;
    }
    return true;
}

QList<int> DupFrm::selectedFiles() const
{
    const int shown = m_results->shownPart;
    const TreeControl *tree = m_partTrees[size_t(shown)];
    const TreeModel &nodes = tree->nodes();
    QList<int> files;
    if (const QItemSelectionModel *selection = tree->selectionModel()) {
        for (const QModelIndex &i : selection->selectedIndexes()) {
            const int pos = nodes.positionOfIndex(i);
            if (pos > 0 && nodes.parentPosition(pos) != 0 && !tree->isGroupHidden(i.parent().row()))
                files.append(pos);
        }
    }
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    const int current = shownCurrent();
    if (files.isEmpty() && current > 0 && nodes.parentPosition(current) != 0)
        files.append(current);
    return files;
}

int DupFrm::shownCurrent() const
{
    const TreeControl *tree = m_partTrees[size_t(m_results->shownPart)];
    const int pos = tree->nodes().selected();
    if (pos <= 0)
        return 0;
    const QModelIndex i = tree->nodes().indexOfPosition(pos);
    return tree->isGroupHidden(i.parent().isValid() ? i.parent().row() : i.row()) ? 0 : pos;
}

bool DupFrm::toggleSelectedMarks()
{
    const QList<int> files = selectedFiles();
    if (files.size() <= 1)
        return toggleMark(files.isEmpty() ? m_partTrees[size_t(m_results->shownPart)]->nodes().selected()
                                          : files.constFirst());
    if (!marksMayChange())
        return false;
    QList<QByteArray> paths;
    bool allMarked = true;
    for (const int pos : files)
        if (const FileRef *f = m_results->fileOfNode(m_results->shownPart, pos); f && !f->reference) {
            paths.append(f->path.bytes());
            allMarked = allMarked && marks().contains(f->path);
        }
    if (paths.isEmpty()) {
        Dialogs().beep(); // only files of reference targets: always kept
        return false;
    }
    return MarkFiles(m_results->data(), paths, !allMarked) > 0;
}

void DupFrm::markAll()
{
    if (marksMayChange())
        MarkAllButOneOfEachGroup(m_results->data(), shownGroups());
}

void DupFrm::unmarkAll()
{
    if (marksMayChange())
        UnmarkAll(m_results->data(), shownGroups());
}

void DupFrm::invertMarks()
{
    if (marksMayChange())
        InvertMarks(m_results->data(), shownGroups());
}

void DupFrm::markFolder(bool mark)
{
    if (!marksMayChange())
        return;
    const FileRef *file = m_results->fileOfNode(m_results->shownPart, shownCurrent());
    if (!file) {
        Dialogs().beep();
        return;
    }
    MarkInFolder(m_results->data(), FolderOfPath(file->path.bytes()), mark, shownGroups());
}

void DupFrm::markByPattern(bool mark)
{
    if (!marksMayChange())
        return;
    const std::optional<QString> pattern = Dialogs().askText(
        mark ? QStringLiteral("Mark the files whose path contains this text, or matches it as a pattern "
                              "(* any characters, ? one, [abc] one of them):")
             : QStringLiteral("Unmark the files whose path contains this text, or matches it as a pattern "
                              "(* any characters, ? one, [abc] one of them):"),
        mark ? QStringLiteral("Mark by Pattern") : QStringLiteral("Unmark by Pattern"), m_lastPattern);
    if (!pattern || pattern->isEmpty() || m_unloaded)
        return;
    m_lastPattern = *pattern;
    // The dialog may have been open across a change of state.
    if (!marksMayChange())
        return;
    MarkMatching(m_results->data(), QFile::encodeName(*pattern), mark, shownGroups());
}

void DupFrm::removeFromList()
{
    if (!marksMayChange())
        return;
    QList<QByteArray> paths;
    for (const int pos : selectedFiles())
        if (const FileRef *f = m_results->fileOfNode(m_results->shownPart, pos))
            paths.append(f->path.bytes());
    if (paths.isEmpty()) {
        Dialogs().beep();
        return;
    }
    m_results->data().ignoreDupFiles(paths);
}

void DupFrm::removeGroupsFromList()
{
    if (!marksMayChange())
        return;
    const int shown = m_results->shownPart;
    const TreeControl *tree = m_partTrees[size_t(shown)];
    QList<int> groups;
    for (const QModelIndex &i : tree->selectionModel()->selectedIndexes())
        if (!tree->isGroupHidden(i.parent().isValid() ? i.parent().row() : i.row()))
            groups.append(m_results->groupNumberOfNode(shown, tree->nodes().positionOfIndex(i)));
    groups.append(m_results->groupNumberOfNode(shown, shownCurrent()));
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    groups.removeAll(-1);
    if (groups.isEmpty()) {
        Dialogs().beep();
        return;
    }
    QList<QByteArray> paths;
    for (const int g : groups)
        for (const FileRef &f : m_results->data().dupGroup(g).members)
            paths.append(f.path.bytes());
    m_results->data().ignoreDupFiles(paths);
}

void DupFrm::removedFromList()
{
    refilter();
    // An emptied part can no longer be chosen; the next that holds groups is shown. The window
    // stays open even with nothing left: the user took the groups out, and may save the list.
    const int shown = m_results->shownPart;
    if (m_results->part(shown).nodeCount() == 0) {
        const int next = nextPartWithGroups(shown);
        if (next >= 0) {
            m_partButtons[size_t(shown)]->setEnabled(false);
            showPart(next);
        }
    }
}

void DupFrm::setHideLoneFiles(bool hide)
{
    if (m_hideLoneFiles != hide) {
        m_hideLoneFiles = hide;
        Settings::setWindowFlag(SettingsKey, QStringLiteral("HideLoneFiles"), hide);
    }
    for (QAction *a : m_hideActions)
        a->setChecked(hide);
    refilter();
}

void DupFrm::setFilter(const QString &text)
{
    if (text == m_filter)
        return;
    m_filter = text;
    m_filterBytes = QFile::encodeName(text);
    if (m_filterBox->text() != text)
        m_filterBox->setText(text);
    if (!text.isEmpty() && m_filterBox->isHidden())
        showFilterBox();
    refilter();
}

void DupFrm::showFilterBox()
{
    if (m_filterBox->isHidden()) {
        m_filterBox->setVisible(true);
        layoutControls(width(), height());
    }
    m_filterBox->setFocus();
}

bool DupFrm::groupShown(int group) const
{
    const auto &groups = m_results->data().dupGroups();
    if (group < 0 || size_t(group) >= groups.size())
        return true;
    const DupGroup &g = groups[size_t(group)];
    if (m_hideLoneFiles && g.members.size() < 2)
        return false;
    if (m_filterBytes.isEmpty())
        return true;
    for (const FileRef &f : g.members)
        if (PathMatches(f.path.bytes(), m_filterBytes))
            return true;
    return false;
}

std::vector<int> DupFrm::shownGroups() const
{
    std::vector<int> groups = m_results->listedGroups();
    std::erase_if(groups, [this](int g) { return !groupShown(g); });
    return groups;
}

void DupFrm::refilter()
{
    for (TreeControl *tree : m_partTrees)
        tree->refilter();
    m_shownCount = 0;
    if (!m_filter.isEmpty())
        for (const int g : shownGroups())
            m_shownCount += m_results->data().dupGroup(g).members.size() >= 2 ? 1 : 0;
    updateCaption();
}

void DupFrm::layoutControls(int w, int h)
{
    if (w <= 404 || h <= 90)
        return;
    const int count = m_results->extraParts;
    if (count > 0 && m_partButtons[size_t(count)]->y() + 50 >= h)
        return;
    // The filter box, while shown, takes a line above the trees.
    const int top = m_filterBox->isHidden() ? 0 : m_filterBox->sizeHint().height();
    if (top > 0)
        m_filterBox->setGeometry(0, 0, count > 0 ? w - 64 : w, top);
    if (count > 0) {
        for (int k = 0; k <= count; ++k) {
            m_partTrees[size_t(k)]->setGeometry(0, top, w - 64, h - 41 - top);
            QRadioButton *sel = m_partButtons[size_t(k)];
            sel->move(w - 56, sel->y());
        }
    } else {
        m_partTrees[size_t(m_results->shownPart)]->setGeometry(0, top, w, h - 41 - top);
    }
    QPushButton *buttons[] = {m_smartDeleteButton, m_deleteMarkedButton, m_saveListButton, m_closeButton};
    double sum = 0;
    for (QPushButton *b : buttons) {
        b->move(b->x(), h - b->height() - 8);
        sum += b->width();
    }
    const double gap = (w - sum) / 5.0;
    double left = gap;
    for (QPushButton *b : buttons) {
        b->move(int(RoundHalfEven(left)), b->y());
        left = RoundHalfEven(left) + b->width() + gap;
    }
}

void DupFrm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutControls(event->size().width(), event->size().height());
}

void DupFrm::mouseMovedOverPart(int x, int y)
{
    if (x != m_lastMouseX && y != m_lastMouseY)
        m_nodeClicked = false;
    m_lastMouseX = x;
    m_lastMouseY = y;
}

void DupFrm::partDoubleClicked(int index)
{
    if (!m_nodeClicked)
        return;
    if (index != m_results->shownPart)
        return;
    toggleMark(m_partTrees[size_t(index)]->nodes().selected());
}

void DupFrm::closeOrStop()
{
    if (m_closeButton->text() == QLatin1String("&Stop")) {
        RequestStop();
        return;
    }
    close();
}

bool DupFrm::mayDiscardMarks()
{
    const qsizetype n = marks().size();
    if (n == 0)
        return true;
    const QString text = QStringLiteral("Discard the ") + GroupedForm0(n)
                         + (n == 1 ? QStringLiteral(" mark?") : QStringLiteral(" marks?"));
    return Dialogs().message(text, ProgramTitle(), Buttons::YesNoDefaultNo, Icon::Question) == Answer::Yes;
}

void DupFrm::closeAsked()
{
    m_closeAsked = true;
    close();
    m_closeAsked = false;
}

void DupFrm::closeEvent(QCloseEvent *event)
{
    if (m_unloaded) {
        event->accept();
        return;
    }
    // The question belongs to the pass: it is asked only while the pass fills the window (its
    // Close button reads "&Stop"), not for a window of a pass that has ended.
    if (m_closeButton->text() == QLatin1String("&Stop")
        && (SearchState == StateRunning || SearchState == StatePaused || SearchState == StateCancelling)) {
        event->ignore();
        const Answer a = Dialogs().message(QStringLiteral("Stop Searching for Duplicates?"), QString(),
                                           Buttons::YesNo, Icon::Question);
        // An exit asked for while the question was open is not turned back into a stop.
        if (a != Answer::No)
            RequestStop();
        return;
    }
    // The user's review is not dropped without a word.
    if (!m_closeAsked && !mayDiscardMarks()) {
        event->ignore();
        return;
    }
    event->accept();
    unloadWindow();
}

void DupFrm::unloadWindow()
{
    if (!m_unloaded) {
        m_unloaded = true;
        hide();
    }
    release();
}

void DupFrm::release()
{
    if (m_unloaded && m_busy == 0)
        deleteLater();
}

void DupFrm::passStarted()
{
    ++m_busy;
    // During a run the focus stays where the user has it (the main window's Pause button).
    ShowResultsWindow(this);
    m_smartDeleteButton->setEnabled(false);
    m_deleteMarkedButton->setEnabled(false);
    m_saveListButton->setEnabled(false);
    m_closeButton->setText(QStringLiteral("&Stop"));
}

void DupFrm::setPointers(Pointer main, Pointer results)
{
    if (m_main)
        m_main->setMainPointer(main);
    applyPointer(this, results);
}

void DupFrm::partAdded(int index)
{
    if (index == 1) {
        m_partButtons[0]->setVisible(true);
        m_partTrees[0]->resize(m_partTrees[1]->size());
    }
    m_partButtons[size_t(index)]->setVisible(true);
}

void DupFrm::setCaption(const QString &caption)
{
    m_caption = caption;
    updateCaption();
}

void DupFrm::passEnded(bool anyListed)
{
    m_busy = qMax(0, m_busy - 1);
    m_smartDeleteButton->setEnabled(anyListed);
    m_saveListButton->setEnabled(anyListed);
    m_closeButton->setText(QStringLiteral("&Close"));
    applyPointer(this, Pointer::Default);
    refilter(); // the groups are complete now
    release();
}

void DupFrm::unload()
{
    m_busy = qMax(0, m_busy - 1);
    unloadWindow();
}

void DupFrm::setButtonsEnabled(bool enabled)
{
    m_smartDeleteButton->setEnabled(enabled);
    m_deleteMarkedButton->setEnabled(enabled);
    m_saveListButton->setEnabled(enabled);
    m_closeButton->setEnabled(enabled);
}

void DupFrm::smartDelete()
{
    ++m_busy;
    m_smartDelete.marked = false;
    {
        SmartDelFrm dialog(this);
        dialog.runModal();
        if (dialog.result() == QDialog::Accepted)
            m_smartDelete = {dialog.skipClosedFolders(), dialog.keepPolicy(), true};
    }
    --m_busy;
    if (m_smartDelete.marked && !m_unloaded) {
        updateDeleteButton();
        QString text = QStringLiteral("Twinfold has marked all the files it thinks should be deleted.\r\r"
                                      "You should review the list, and click on \"Delete Selected\" "
                                      "to delete the files");
        // Smart Delete always keeps a file of each group; the guard names any group whose
        // every copy is marked all the same.
        const int lost = m_results->groupsLosingEveryCopy();
        if (lost > 0)
            text += QStringLiteral("\r\r") + LostCopiesText(lost)
                    + QStringLiteral(" \"Delete Selected\" keeps the files of such a group: the "
                                     "last copy is never moved.");
        Dialogs().message(text, QStringLiteral("Smart Delete"), Buttons::Ok, Icon::Information);
    }
    release();
}

int DupFrm::nextPartWithGroups(int from) const
{
    // The first part after `from` that holds nodes, else the first one before it.
    const int parts = m_results->extraParts + 1;
    for (int step = 1; step < parts; ++step) {
        const int k = (from + step) % parts;
        if (m_results->part(k).nodeCount() > 0)
            return k;
    }
    return -1;
}

void DupFrm::deleteMarked()
{
    // The run state is left alone: a deletion during the same-name analysis must not end that
    // analysis's state, nor the run's. The window's own flag holds off marking meanwhile. A
    // group whose every copy is marked, or whose unmarked copies are gone or changed, keeps
    // its files (DeleteMarked); the files skipped are named afterwards.
    setButtonsEnabled(false);
    m_deleting = true;
    ++m_busy;
    const int shown = m_results->shownPart;
    TreeModel &part = m_results->part(shown);
    const DeleteOutcome outcome =
        m_results->deleteMarked(m_results->shownPart, trashMove, [] { PumpEvents(); });
    --m_busy;
    m_deleting = false;
    if (m_unloaded) {
        release();
        return;
    }
    if (outcome.failed) {
        // The files that went have left the window already; the others stay, with their marks,
        // for another try once the trash can be used.
        Dialogs().message(QStringLiteral("Unable to delete file(s) because of errors. The files that were not "
                                         "moved stay in the list with their marks."),
                          QString(), Buttons::Ok, Icon::Warning);
        if (m_unloaded) {
            release();
            return;
        }
    }
    if (outcome.alreadyGone > 0) {
        const QString text = outcome.alreadyGone == 1
            ? QStringLiteral("1 file was already gone and has been removed from the list.")
            : GroupedForm(outcome.alreadyGone)
                  + QStringLiteral(" files were already gone and have been removed from the list.");
        Dialogs().message(text, QString(), Buttons::Ok, Icon::Information);
        if (m_unloaded) {
            release();
            return;
        }
    }
    // The user who moved nothing is not told of the files skipped either.
    if (!outcome.declined)
        ShowSkippedFiles(outcome.skipped);
    if (m_unloaded) {
        release();
        return;
    }
    if (part.nodeCount() == 0) {
        // The groups of the other parts stay: the next part that holds any is shown, and an
        // emptied part can no longer be chosen. Only when none is left does the window close.
        const int next = nextPartWithGroups(shown);
        if (next < 0) {
            unloadWindow();
            return;
        }
        m_partButtons[size_t(shown)]->setEnabled(false);
        showPart(next);
    }
    setButtonsEnabled(true);
    updateDeleteButton();
}

void DupFrm::replaceMarkedWithLinks()
{
    // As Delete Selected: the run state is left alone, marking is held off while it works, the
    // files skipped are named afterwards. Nothing leaves the list: the files replaced stay,
    // shown as sharing their group's storage, and their marks go.
    if (m_deleting || !m_deleteMarkedButton->isEnabled()) {
        Dialogs().beep();
        return;
    }
    setButtonsEnabled(false);
    m_deleting = true;
    ++m_busy;
    const ReplaceOutcome outcome = m_results->replaceMarked(m_results->shownPart, [] { PumpEvents(); });
    --m_busy;
    m_deleting = false;
    if (m_unloaded) {
        release();
        return;
    }
    // The user who replaced nothing is not told of the files skipped either.
    if (!outcome.declined && !outcome.skipped.isEmpty())
        Dialogs().message(SkippedFilesText(outcome.skipped, QStringLiteral("1 file was not replaced:"),
                                           QStringLiteral("%1 files were not replaced:")),
                          QStringLiteral("Replace Marked with Links"), Buttons::Ok, Icon::Warning);
    if (m_unloaded) {
        release();
        return;
    }
    setButtonsEnabled(true);
    updateDeleteButton();
}

void DupFrm::saveList()
{
    SaveListAs(QStringLiteral("Save List of Duplicate Files"), QStringLiteral("Duplicate Files.txt"),
               m_lastListName, [this] { return DupListText(*m_results); },
               [this](bool busy) { busy ? setCursor(Qt::WaitCursor) : unsetCursor(); });
}

} // namespace tf
