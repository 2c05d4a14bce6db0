// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "dups/DeleteMarked.h"
#include "dups/ReplaceMarked.h"
#include "dups/DupSink.h"
#include "dups/KeepRules.h"
#include "run/RunSequence.h"
#include "windows/tree/TreeModel.h"

#include <QHash>
#include <QMetaObject>
#include <QtGlobal>
#include <array>
#include <memory>
#include <vector>

namespace tf {

class FileTable;
class ProgressHost;
class RunResults;
struct DupGroup;
struct FileRef;

// The duplicate window as the pass and its parts drive it (DupFrm; a test's recorder, or
// nothing at all: every call has a default that does nothing).
class DupWindowSide
{
public:
    virtual ~DupWindowSide() = default;

    // The pass begins: the window is shown (without taking the focus from the window the user
    // is in), Smart Delete, Delete Selected and Save disabled, its Close button reads "&Stop".
    // The main window's Pause, Continue and Stop stay at hand for the whole pass.
    virtual void passStarted() {}
    // The mouse pointer of the main window and of the results window.
    virtual void setPointers(Pointer main, Pointer results) { (void)main; (void)results; }
    // A new part `index` (1 to 3) came into use: its option button appears (and for the first
    // extra part also "Part 1", with tree part 0 narrowed to the size of the others).
    virtual void partAdded(int index) { (void)index; }
    // Part `index` is shown (the option buttons' click handler).
    virtual void showPart(int index) { (void)index; }
    virtual void setCaption(const QString &caption) { (void)caption; }
    // The pass ended normally or by a stop: Close reads "&Close", Smart Delete and Save are
    // enabled when `anyListed`, the window's pointer is the default.
    virtual void passEnded(bool anyListed) { (void)anyListed; }
    // The pass ended because the program is exiting: the window goes away.
    virtual void unload() {}
};

// What the duplicate window's caption counts: the groups listed (of two files or more), the
// bytes that keeping one file of each would free (a file that shares its group's storage holds
// none of its own), and the files marked and their bytes.
struct DupCounts
{
    qint64 groups = 0;
    qint64 reclaimable = 0;
    qint64 marked = 0;
    qint64 markedBytes = 0;
};

// The duplicate window's side of the duplicate groups: up to four tree parts of group and file
// nodes built from the groups of a result set (RunResults), which part is filling and which is
// on show, and the part limit. It follows its result set: a file removed or renamed there (from
// any window) leaves, or is renamed in, its parts, and the group texts count what is listed;
// a member taken out of the duplicate list (RunResults::ignoreDupFiles) leaves its parts the same way;
// a file node shows the mark ("fire") while its member is in the result set's marks, and the
// shared storage ("shared") while it is in the result set's sharing().
// The duplicate window binds its four trees and the run's results; a headless front of the
// pass (the tests) lets it own four collections and a result set of its own.
class DupResults
{
public:
    static constexpr int MaxParts = 4;
    // A part that holds more nodes than this when a new group is about to begin receives no
    // further group.
    static constexpr int DefaultPartLimit = 30000;

    // Four collections and a result set of its own.
    DupResults();
    // The given collections and result set (not owned), such as the trees of a window.
    DupResults(const std::array<TreeModel *, MaxParts> &parts, RunResults &data);
    ~DupResults();
    DupResults(const DupResults &) = delete;
    DupResults &operator=(const DupResults &) = delete;

    TreeModel &part(int index) const { return *m_parts[size_t(index)]; }
    RunResults &data() const { return *m_data; }

    // Empties every part and sets the counters back (the result set is left alone).
    void clear();
    // While a pass fills the parts, their new nodes reach the views in batches
    // (TreeModel::setBatching); off, they are all shown.
    void setBatching(bool on);

    // The pass's calls, through the sink the pass is given (DupTreeSink): the part check made
    // before each new group (false when every part is full: the list is full, which a message
    // says), and the nodes of a group built from its data.
    bool makeRoom(DupWindowSide &window);
    void groupAdded(int group, qsizetype tag);
    void memberAdded(int group);
    void groupCompleted(int group);
    // The list is complete: part 0 is on show (when parts were added) and its first node selected.
    void listEnded(DupWindowSide &window);

    // Lists a group that is already in the data (one built by hand) in the part filling, with
    // its members, keyed by `tag`.
    void showGroup(int group, qsizetype tag);

    // Delete Selected on part `index`: the marked members of the groups listed in the part go
    // to the trash (DeleteMarked), and those gone leave the result set, so that every window
    // follows.
    DeleteOutcome deleteMarked(int index, const TrashMove &move, const std::function<void()> &yield);
    // Replace Marked with Links on part `index`: the marked members of the groups listed in the
    // part come to share their group's storage (ReplaceMarkedWithLinks); those replaced stay,
    // unmarked, and their nodes show it (Picture::Shared, from the result set's sharing()).
    ReplaceOutcome replaceMarked(int index, const std::function<void()> &yield);
    // Smart Delete on the groups listed in every part in use: those whose group node is
    // expanded, or every group when `skipClosedFolders` is false (MarkForSmartDelete). Gives the
    // number of members marked.
    qint32 smartDelete(bool skipClosedFolders, KeepPolicy policy, const std::function<void()> &yield);
    // The groups listed in part `index`, in their order there.
    std::vector<int> groupsOfPart(int index) const;
    // The groups listed in every part in use, part by part.
    std::vector<int> listedGroups() const;
    // The group (its place in the data) of the group node at top-level row `row` of part
    // `index`, or of the node at `pos`; -1 when there is none.
    int groupAtRow(int index, int row) const;
    int groupNumberOfNode(int index, int pos) const;

    // The file a file node of part `index` names (its group's member with the node's path),
    // null for a group node or a file no longer in the data; and the group of a node.
    const FileRef *fileOfNode(int index, int pos) const;
    const DupGroup *groupOfNode(int index, int pos) const;
    // The counts of the parts as they stand.
    DupCounts counts() const;
    // How many groups of two files or more listed here would lose every file if the marked
    // files went: each member is marked or gone already (nothing at its path).
    int groupsLosingEveryCopy() const;

    int extraParts = 0;     // parts in use beyond the first, 0 to 3
    int shownPart = 0;      // the part on show
    int fillingPart = 0;    // the part that receives new groups
    qint64 listedFiles = 0; // files in all complete groups as listed now
    int partLimit = DefaultPartLimit;
    // Set when the pass ended because every part was full: groups beyond them are not listed.
    bool full = false;

private:
    void follow();
    void formTexts();
    void filesRemoved(const QSet<QByteArray> &paths);
    void fileRenamed(const QByteArray &from, const QByteArray &to);
    QString groupText(const QString &key) const;
    void recount();

    std::array<std::unique_ptr<TreeModel>, MaxParts> m_owned;
    std::array<TreeModel *, MaxParts> m_parts{};
    std::unique_ptr<RunResults> m_ownedData;
    RunResults *m_data = nullptr;
    // Per group of the data: its part and its key there (empty when not listed here).
    struct Place
    {
        int part = -1;
        QString key;
    };
    std::vector<Place> m_places;
    QHash<QString, int> m_groupOfKey;
    std::vector<QMetaObject::Connection> m_connections;
};

// The duplicate window's caption at the end of a pass, before its counts: "Twinfold -
// Duplicate Files", " (empty)" when nothing is listed, " - stopped" when the list is of a pass
// that was stopped before its end (RunResults::duplicatesStopped).
QString DupWindowCaption(bool anyListed, bool stopped);

// The sink a window's pass reports to: the groups go into the window's parts (DupResults), and
// what the window makes of the pass's start and end (the pointers, the parts on show, the
// caption DupWindowCaption) to the window.
class DupTreeSink : public DupSink
{
public:
    DupTreeSink(DupResults &trees, DupWindowSide &window) : m_trees(trees), m_window(window) {}

    void passStarted() override;
    bool roomForGroup() override { return m_trees.makeRoom(m_window); }
    void groupAdded(int group, qsizetype tag) override { m_trees.groupAdded(group, tag); }
    void memberAdded(int group) override { m_trees.memberAdded(group); }
    void groupCompleted(int group) override { m_trees.groupCompleted(group); }
    void passEnded(bool anyListed, bool exiting) override;

private:
    DupResults &m_trees;
    DupWindowSide &m_window;
};

// The duplicate pass (FindDuplicates of the engine) with its groups shown in the tree parts of
// `trees` (in its result set, trees.data()), the rest told to `window`.
void FindDuplicates(ProgressHost &host, FileTable &table, DupResults &trees, DupWindowSide &window);

} // namespace tf
