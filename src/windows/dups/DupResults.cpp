// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/dups/DupResults.h"

#include "dups/FindDuplicates.h"
#include "run/Paths.h"
#include "windows/tree/ResultTree.h"
#include "dups/ReplaceMarked.h"
#include "dups/SmartDelete.h"
#include "platform/Dialogs.h"
#include "platform/PathExists.h"
#include "results/ResultTexts.h"
#include "results/RunResults.h"

#include <QFile>
#include <QSet>

namespace tf {

namespace {

// Mirrors the duplicate groups of a result set into up to four tree parts and keeps them in step
// with it. A pass drives it through DupTreeSink: room is checked before a group, then its nodes,
// later members and final text go in, and the end of the pass puts part 0 on show. Group nodes
// carry a key that leads back to the group's number, so selection, marking, deletion and counting
// start from nodes but read the data. Later removals, renames and mark changes arrive as signals
// from the result set, not as direct edits of the trees.
QString nodeText(const QByteArray &path)
{
    return DisplayPath(QFile::decodeName(path));
}

// A file of a reference target shows the lock and can never be marked.
const QString &pictureOf(const FileRef &f)
{
    return f.reference ? Picture::Locked : Picture::Leaf;
}

} // namespace

// Owns its models and its data. follow() comes last because it installs the text and picture forms
// on each part and connects to the data, so both must be in place.
DupResults::DupResults()
{
    for (size_t i = 0; i < MaxParts; ++i) {
        m_owned[i] = std::make_unique<TreeModel>();
        m_parts[i] = m_owned[i].get();
    }
    m_ownedData = std::make_unique<RunResults>();
    m_data = m_ownedData.get();
    follow();
}

void DupResults::formTexts()
{
    // A file node's text is its path's display form, and its picture the mark while its
    // member is marked, else the shared storage while it shares its group's: both formed when
    // it is drawn.
    const MarkSet *marks = &m_data->marks();
    const MarkSet *sharing = &m_data->sharing();
    for (TreeModel *p : m_parts) {
        p->setFileTextForm(nodeText);
        p->setFilePictureForm([marks, sharing](const PathRef &path, const QString &given) {
            // A picture other than the plain leaf is kept as given, so a locked file of a
            // reference target shows its lock even if its path is in one of the sets.
            if (given != Picture::Leaf)
                return given;
            return marks->contains(path) ? Picture::Marked : sharing->contains(path) ? Picture::Shared : given;
        });
    }
}

void DupResults::setBatching(bool on)
{
    for (TreeModel *p : m_parts)
        p->setBatching(on);
}

// Binds models and data owned elsewhere; the owning members stay null, so nothing of the caller's
// is destroyed here. Both must outlive this object, whose destructor still disconnects from the
// data.
DupResults::DupResults(const std::array<TreeModel *, MaxParts> &parts, RunResults &data)
    : m_parts(parts), m_data(&data)
{
    follow();
}

DupResults::~DupResults()
{
    // The connections are lambdas that capture this and have no receiver object, so Qt would not
    // end them by itself. A result set that outlives this object would otherwise call into freed
    // memory.
    for (const QMetaObject::Connection &c : m_connections)
        QObject::disconnect(c);
}

void DupResults::follow()
{
    formTexts();
    m_connections.push_back(QObject::connect(m_data, &RunResults::filesRemoved,
                                             [this](const QSet<QByteArray> &paths) { filesRemoved(paths); }));
    m_connections.push_back(QObject::connect(m_data, &RunResults::dupFilesIgnored,
                                             [this](const QSet<QByteArray> &paths) { filesRemoved(paths); }));
    m_connections.push_back(QObject::connect(m_data, &RunResults::fileRenamed,
                                             [this](const QByteArray &from, const QByteArray &to) {
                                                 fileRenamed(from, to);
                                             }));
    // The mark and sharing pictures are worked out at drawing and not stored in the nodes, so a
    // change in either set has to be announced to every part.
    for (const MarkSet *set : {&m_data->marks(), &m_data->sharing()})
        m_connections.push_back(QObject::connect(set, &MarkSet::changed, [this] {
            for (TreeModel *p : m_parts)
                p->formedPicturesChanged();
        }));
}

void DupResults::clear()
{
    for (TreeModel *p : m_parts)
        p->clear();
    extraParts = 0;
    shownPart = 0;
    fillingPart = 0;
    listedFiles = 0;
    full = false;
    // Keys are built from the pass's tags, which a later pass may use again; dropping both tables
    // keeps an old key from leading to a group of the earlier list.
    m_places.clear();
    m_groupOfKey.clear();
}

// The limit is tested only between groups, so a group is never split over two parts and a part may
// end above the limit. With a limit of 30000, a part of exactly 30000 nodes still takes one more
// group, whatever its size; at 30001 the next part is opened. Once three extra parts are in use,
// full is set and false is returned.
bool DupResults::makeRoom(DupWindowSide &window)
{
    if (part(fillingPart).nodeCount() <= partLimit)
        return true;
    if (extraParts == MaxParts - 1) {
        full = true;
        Dialogs().message(QStringLiteral("Cannot add any more to the list"), QStringLiteral("Twinfold - Full List"),
                          Buttons::Ok, Icon::None);
        return false;
    }
    ++extraParts;
    fillingPart = extraParts;
    shownPart = extraParts;
    window.partAdded(extraParts);
    window.showPart(extraParts);
    return true;
}

void DupResults::groupAdded(int group, qsizetype tag)
{
    // The table is indexed by the group's number in the data, so it grows to reach it: group 7 in
    // an empty table makes eight places, the first seven with part -1.
    if (m_places.size() <= size_t(group))
        m_places.resize(size_t(group) + 1);
    const DupGroup &g = m_data->dupGroup(group);
    TreeModel &tree = part(fillingPart);
    const QString key = QStringLiteral("P") + QString::number(tag);
    const int pos = tree.addTopLevel(key, DupGroupText(g), Picture::Closed);
    tree.setExpandedPicture(pos, Picture::Open);
    m_places[size_t(group)] = {fillingPart, key};
    m_groupOfKey.insert(key, group);
    int last = 0;
    for (const FileRef &f : g.members)
        last = tree.addFile(key, f.path, pictureOf(f));
    if (g.members.size() > 1)
        tree.makeVisible(last);
}

// Expects the new member to be the last of the group's list already, and the group to have gone
// through groupAdded. The part comes from the group's place and not from fillingPart, so the file
// lands under its own group node.
void DupResults::memberAdded(int group)
{
    const Place &place = m_places[size_t(group)];
    const FileRef &f = m_data->dupGroup(group).members.last();
    TreeModel &tree = part(place.part);
    tree.makeVisible(tree.addFile(place.key, f.path, pictureOf(f)));
}

void DupResults::groupCompleted(int group)
{
    const Place &place = m_places[size_t(group)];
    const DupGroup &g = m_data->dupGroup(group);
    TreeModel &tree = part(place.part);
    // The text was first formed when the group had fewer members, so it is formed again now. The
    // node is found by key because positions shift when nodes before it come or go.
    tree.setText(tree.positionOfKey(place.key), DupGroupText(g));
    listedFiles += g.members.size();
}

// Both endings can apply: a pass stopped before anything was listed gives "Twinfold - Duplicate
// Files (empty) - stopped".
QString DupWindowCaption(bool anyListed, bool stopped)
{
    QString caption = QStringLiteral("Twinfold - Duplicate Files");
    if (!anyListed)
        caption += QStringLiteral(" (empty)");
    if (stopped)
        caption += QStringLiteral(" - stopped");
    return caption;
}

void DupTreeSink::passStarted()
{
    m_trees.clear();
    m_trees.setBatching(true);
    m_window.passStarted();
    m_window.setPointers(Pointer::ArrowHourglass, Pointer::ArrowHourglass);
}

void DupTreeSink::passEnded(bool anyListed, bool exiting)
{
    // The list is finished before the window hears of the end, so the parts already show all their
    // nodes and the caption is set when passEnded or unload runs.
    m_trees.listEnded(m_window);
    m_window.setCaption(DupWindowCaption(anyListed, m_trees.data().duplicatesStopped));
    m_trees.setBatching(false);
    if (exiting)
        m_window.unload();
    else
        m_window.passEnded(anyListed);
}

void FindDuplicates(ProgressHost &host, FileTable &table, DupResults &trees, DupWindowSide &window)
{
    DupTreeSink sink(trees, window);
    // Four arguments pick the engine's overload, so this is no recursion. The sink lives on this
    // stack frame and serves for the length of the call.
    FindDuplicates(host, table, trees.data(), sink);
}

void DupResults::listEnded(DupWindowSide &window)
{
    setBatching(false);
    if (extraParts > 0) {
        shownPart = 0;
        window.showPart(0);
    }
    if (part(0).nodeCount() > 0)
        part(0).select(1);
}

void DupResults::showGroup(int group, qsizetype tag)
{
    groupAdded(group, tag);
    if (m_data->dupGroup(group).complete)
        listedFiles += m_data->dupGroup(group).members.size();
}

std::vector<int> DupResults::groupsOfPart(int index) const
{
    const TreeModel &tree = part(index);
    std::vector<int> groups;
    // Positions count from 1 and a group's files follow it directly, so the step jumps from group
    // to group: a group at 1 with three files puts the next at 5.
    for (int x = 1; x <= tree.nodeCount(); x += 1 + tree.childrenCount(x)) {
        const auto it = m_groupOfKey.constFind(tree.key(x));
        if (it != m_groupOfKey.constEnd())
            groups.push_back(*it);
    }
    return groups;
}

std::vector<int> DupResults::listedGroups() const
{
    std::vector<int> groups;
    // extraParts counts the parts beyond the first, so the last index in use equals it and the
    // loop includes it.
    for (int p = 0; p <= extraParts; ++p) {
        const std::vector<int> some = groupsOfPart(p);
        groups.insert(groups.end(), some.begin(), some.end());
    }
    return groups;
}

int DupResults::groupAtRow(int index, int row) const
{
    const TreeModel &tree = part(index);
    return groupNumberOfNode(index, tree.positionOfIndex(tree.index(row, 0)));
}

int DupResults::groupNumberOfNode(int index, int pos) const
{
    const TreeModel &tree = part(index);
    if (pos < 1 || pos > tree.nodeCount())
        return -1;
    // A parent of 0 means a top-level node, which is the group itself; a file node is resolved
    // through its parent's key. The size test that follows covers a key whose group the data no
    // longer holds.
    const int parent = tree.parentPosition(pos);
    const auto it = m_groupOfKey.constFind(tree.key(parent == 0 ? pos : parent));
    if (it == m_groupOfKey.constEnd() || size_t(*it) >= m_data->dupGroups().size())
        return -1;
    return *it;
}

DeleteOutcome DupResults::deleteMarked(int index, const TrashMove &move, const std::function<void()> &yield)
{
    // The nodes of the files that go leave with them, as the result set tells (filesRemoved).
    return DeleteMarked(*m_data, groupsOfPart(index), move, yield);
}

ReplaceOutcome DupResults::replaceMarked(int index, const std::function<void()> &yield)
{
    // The files replaced stay: their nodes show the shared storage (the result set's sharing).
    return ReplaceMarkedWithLinks(*m_data, groupsOfPart(index), yield);
}

qint32 DupResults::smartDelete(bool skipClosedFolders, KeepPolicy policy, const std::function<void()> &yield)
{
    std::vector<int> groups;
    for (int p = 0; p <= extraParts; ++p) {
        const TreeModel &tree = part(p);
        for (int x = 1; x <= tree.nodeCount(); x += 1 + tree.childrenCount(x)) {
            // An expanded node counts as chosen by the user; the groups of all parts are gathered
            // first and marked in one call.
            if (skipClosedFolders && !tree.isExpanded(x))
                continue;
            const auto it = m_groupOfKey.constFind(tree.key(x));
            if (it != m_groupOfKey.constEnd())
                groups.push_back(*it);
        }
    }
    return MarkForSmartDelete(*m_data, groups, policy, yield);
}

// The pointer leads into the group's member list, so use it at once and do not keep it across
// anything that may change the members.
const FileRef *DupResults::fileOfNode(int index, int pos) const
{
    const TreeModel &tree = part(index);
    if (pos < 1 || pos > tree.nodeCount())
        return nullptr;
    const int parent = tree.parentPosition(pos);
    if (parent == 0)
        return nullptr;
    const auto it = m_groupOfKey.constFind(tree.key(parent));
    if (it == m_groupOfKey.constEnd() || size_t(*it) >= m_data->dupGroups().size())
        return nullptr;
    const QByteArray path = tree.path(pos);
    for (const FileRef &f : m_data->dupGroup(*it).members)
        if (f.path == path)
            return &f;
    return nullptr;
}

const DupGroup *DupResults::groupOfNode(int index, int pos) const
{
    const TreeModel &tree = part(index);
    if (pos < 1 || pos > tree.nodeCount())
        return nullptr;
    const int parent = tree.parentPosition(pos);
    const auto it = m_groupOfKey.constFind(tree.key(parent == 0 ? pos : parent));
    if (it == m_groupOfKey.constEnd() || size_t(*it) >= m_data->dupGroups().size())
        return nullptr;
    return &m_data->dupGroup(*it);
}

DupCounts DupResults::counts() const
{
    DupCounts c;
    for (const auto &[key, group] : m_groupOfKey.asKeyValueRange()) {
        if (size_t(group) >= m_data->dupGroups().size())
            continue;
        const DupGroup &g = m_data->dupGroup(group);
        if (g.members.size() < 2)
            continue; // a file left alone is no longer a group of duplicates
        ++c.groups;
        // A file that shares its group's storage holds none of its own to free.
        qsizetype apart = 0;
        for (const FileRef &f : g.members)
            apart += m_data->sharing().contains(f.path) ? 0 : 1;
        // Four files of 10 MB with two of them in sharing() leave apart at 2, so 10 MB can be
        // freed. When every file shares, apart is 0 and the floor keeps the product from going
        // negative.
        c.reclaimable += g.size * qMax<qsizetype>(0, apart - 1);
    }
    // These two totals are those of the whole mark set, not a sum over the groups walked above.
    c.marked = m_data->marks().size();
    c.markedBytes = m_data->marks().bytes();
    return c;
}

int DupResults::groupsLosingEveryCopy() const
{
    const MarkSet &going = m_data->marks();
    int lost = 0;
    for (const auto &[key, group] : m_groupOfKey.asKeyValueRange()) {
        if (size_t(group) >= m_data->dupGroups().size())
            continue;
        const DupGroup &g = m_data->dupGroup(group);
        if (g.members.size() < 2)
            continue; // a lone file left listed is the user's own business
        // Every copy goes when each member is either going or gone already, and one is going.
        bool all = true, anyGoing = false;
        // The disk is asked only about unmarked members, and the first one found there settles the
        // group. With two of three marked and the third missing from the disk, the group counts as
        // lost; with none marked and all missing it does not, since anyGoing stays false.
        for (const FileRef &f : g.members) {
            if (going.contains(f.path))
                anyGoing = true;
            else if (PathExists(f.path)) {
                all = false;
                break;
            }
        }
        if (all && anyGoing)
            ++lost;
    }
    return lost;
}

QString DupResults::groupText(const QString &key) const
{
    const auto it = m_groupOfKey.constFind(key);
    if (it == m_groupOfKey.constEnd() || size_t(*it) >= m_data->dupGroups().size())
        return QString();
    return DupGroupText(m_data->dupGroup(*it));
}

// Counts afresh from the data instead of subtracting, so paths not listed here cannot skew the
// total. Groups not yet complete are left out, as groupCompleted adds their files.
void DupResults::recount()
{
    listedFiles = 0;
    for (const auto &[key, group] : m_groupOfKey.asKeyValueRange())
        if (size_t(group) < m_data->dupGroups().size() && m_data->dupGroup(group).complete)
            listedFiles += m_data->dupGroup(group).members.size();
}

void DupResults::filesRemoved(const QSet<QByteArray> &paths)
{
    for (int p = 0; p <= extraParts; ++p)
        RemovePathNodes(part(p), paths, [this](const QString &key) { return groupText(key); });
    recount();
}

// A rename changes no member count, so neither the group texts nor listedFiles need forming again.
void DupResults::fileRenamed(const QByteArray &from, const QByteArray &to)
{
    for (int p = 0; p <= extraParts; ++p)
        RenamePathNodes(part(p), from, to, nodeText(to));
}

} // namespace tf
