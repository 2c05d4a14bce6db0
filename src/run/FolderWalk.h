// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileAccess.h"
#include "run/FileTable.h"
#include "paths/SlotTable.h"
#include "platform/FolderLister.h"
#include "platform/TrashFolders.h"
#include "run/SearchTarget.h"
#include "run/FolderListings.h"
#include "run/ThreadCrew.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tf {

class ProgressHost;

// A folder as a visit sees it: its path, its open descriptor and its matching files.
struct WalkFolder
{
    const QByteArray &path; // the full path, with its trailing '/'
    int fd;                 // the open folder, for measuring its files by name
    const NameList &files;  // the matching files, in listing order
    FileId id;              // which folder it is (as the walk opened it)
};

// What measuring one file gave: 0 and its facts, or the errno of the failure.
struct Measured
{
    int error = 0;
    FileFacts facts;
};

// A few threads beside the walking one (WalkThreads in all) that run the batch posted last. The
// walks measure a folder's files on them (MeasureFileAt, relative to the folder's descriptor)
// and the zero-length list looks at its files; results are used in listing order. One owner
// at a time: the thread that walks.
class MeasureCrew
{
public:
    static MeasureCrew &shared();

    // Whether batches are worth posting (more than one thread).
    bool active() const { return WalkThreadsChosen() > 1; }
    // Hands `batch` of `tasks` tasks to the threads (as many woken as it is worth); the batch
    // posted before is abandoned.
    void post(std::shared_ptr<CrewBatch> batch, qsizetype tasks);
    // Abandons the batch posted last and waits until no thread works on it.
    void settle() { m_crew.settle(); }
    // Runs what no thread has begun of the batch posted last on the calling thread too, and
    // waits until no thread works on it: every result of it is then in hand (for tests that
    // change files the walk has measured ahead).
    void finishPosted() { m_crew.finishPosted(); }

    // The results of measuring names[from .. from + count) of the folder open as `fd`, computed
    // ahead on the crew.
    static std::shared_ptr<AheadBatch<Measured>> measureAhead(int fd, const QByteArray &folderPath,
                                                               const NameList &names,
                                                               qsizetype from, qsizetype count);
    // Measuring one file now, on the calling thread.
    static Measured measureNow(int fd, const QByteArray &folderPath, const QByteArray &name,
                               bool seam);

private:
    static int WalkThreadsChosen();
    MeasureCrew() = default;
    BatchCrew m_crew;
};

// The number of threads that measure a folder's files (1: the walking thread alone). Chosen from
// the machine unless TWINFOLD_WALKERS or SetWalkThreads says otherwise.
int WalkThreads();
// Sets that number (below 1: chosen again from the machine); for tests and benchmarks.
void SetWalkThreads(int threads);

// The one folder walk of the counting, loading and zero-length-only walks: a target's folder,
// then, with sub-folders, each sub-folder depth first in listing order. Each walk says what it
// does on arriving at a folder (its progress texts and its yield) and what it does with a
// folder's files.
//
// Every folder is opened relative to its parent's descriptor, never through a link, and only
// on the parent's file system. Trash folders (TrashFolders: the home trash, and .Trash and
// .Trash-<digits> at a mount's top folder) are never entered, and a target that is a trash
// folder or lies inside one is not walked at all. The walk keeps the target's folder and the deepest OpenLevels
// folders open; an ancestor beyond them is closed and opened again on the way back up, through
// ".." of its child or else from the nearest open ancestor name by name, and used only when it
// is still the folder that was listed (the same device and inode). Paths are bytes of any
// length.
class FolderWalk
{
public:
    static constexpr int OpenLevels = 16;

    // The walk stores its records in `table` (none for a walk that only counts: it never
    // calls storeRecord, repeatOf or reached).
    FolderWalk(ProgressHost &host, FileTable *table, bool reportFolders)
        : m_host(host), m_table(table), m_reportFolders(reportFolders)
    {
    }
    virtual ~FolderWalk();
    FolderWalk(const FolderWalk &) = delete;
    FolderWalk &operator=(const FolderWalk &) = delete;

    // Walks one target: its folder (text, as the target line names it: its lossless text,
    // platform/LosslessText.h, which gives the folder's exact bytes) with a spec list.
    void walkTarget(const QString &folder, const QString &specs, bool withSubfolders);
    // Walks one target of the list, with its filter, at `place` in the order of the targets
    // (setTarget): a folder with its spec list, or the named files of a file target, each
    // stamped with its own place (place, place + 1, ...). A named file is looked at in its
    // folder by its exact name, never through a link; one that is not a regular file there is
    // passed over as a vanished one.
    void walkTarget(const SearchTarget &target, qint32 place);
    // The target being walked: its place in the target list and whether it is a reference.
    // The records stored from now on carry them.
    void setTarget(qint32 index, bool reference)
    {
        m_targetIndex = index;
        m_reference = reference;
    }

    // Keeps every listing in `store` (`keep`), or takes listings from it where it has them.
    void useListings(FolderListings *store, bool keep)
    {
        m_store = store;
        m_keep = keep;
    }

    // Room in the repeat table (one file, one entry) for `records` more records, taken at once:
    // it then need not grow while the walk goes on, each growth placing every record anew.
    void expectRecords(qsizetype records);

protected:
    // Called before each folder is entered; false (the run no longer running) leaves it
    // unentered and ends the walk of the target.
    virtual bool arrive() = 0;
    // The folder's files. Sub-folders follow while the run is running.
    virtual void visit(const WalkFolder &folder) = 0;

    // Measures file `index` of the folder's files. A file that could not be measured for
    // another reason than being gone is reported (by its full path). The files ahead of it are
    // measured with it, a run at a time on a few threads; a pause met in yieldAndWait makes
    // every file not yet taken be measured again after it.
    bool measure(const WalkFolder &folder, qsizetype index, FileFacts &facts);
    // Yields, and waits while the run is paused (YieldAndWait).
    void yieldAndWait();
    // Whether the table already holds a record of this file under this name (the same device,
    // inode and name), and noting a record just stored: one file, one entry.
    bool isRepeat(const FileId &id, const QByteArray &name) const { return repeatOf(id, name) != 0; }
    // The record of that file under that name, 0 when there is none.
    qsizetype repeatOf(const FileId &id, const QByteArray &name) const;
    void noteRecord(qsizetype record);
    // Makes the table's next record file `index` of the folder being visited (the folder is
    // added to the table with its first record): its name, identity and target, noted as
    // stored. The caller fills in what else the walk keeps.
    FileEntry &storeRecord(const WalkFolder &folder, qsizetype index, const FileId &id);
    // Whether the target's filter keeps a file of `size` bytes (WalkFilter::keepsSize).
    bool keepsSize(qint64 size) const { return !m_filter || m_filter->keepsSize(size); }
    // Stamps a record with the target being walked; a file reached again from a reference
    // target becomes a reference.
    void stamp(FileEntry &e) const
    {
        e.Target = m_targetIndex;
        e.Reference = m_reference;
    }
    void reached(qsizetype record) const;

    ProgressHost &m_host;
    FileTable *const m_table;
    qint32 m_targetIndex = 0;
    bool m_reference = false;

private:
    struct Level
    {
        QByteArray path; // with its trailing '/'
        QByteArray name; // as its parent lists it; empty for the target's folder
        FileId id;
        int fd = -1;
        NameList subFolders;
        qsizetype next = 0;
        qint8 mountTop = -1; // whether it is a mount's top folder: -1 until asked
    };

    bool enter(int fd, QByteArray path, QByteArray name, const FileId *parent);
    void walkFiles(const QString &folder, const QByteArray &files);
    // Takes out of `names` those the filter leaves out (`folders`: they are sub-folders).
    void filterNames(const QByteArray &path, NameList &names, bool folders) const;
    void leave();
    bool reopen(size_t level);
    bool wantsMore(const Level &level) const;
    void reportFolder(const QByteArray &path, int error);
    void place(quint32 record);
    // The repeat table at `size` slots (a power of two), every record placed anew.
    void placeAll(size_t size);

    bool m_reportFolders;
    WalkFilterRef m_filterHeld;          // the filter of the target being walked
    const WalkFilter *m_filter = nullptr; // the same; null: none
    // The places of a file target's names being visited, by their index in the visit; empty
    // for a folder (its files take the target's place).
    std::vector<qint32> m_namePlaces;
    // The files of the folder being visited measured ahead: [m_measuredFrom, + its count).
    std::shared_ptr<AheadBatch<Measured>> m_ahead;
    qsizetype m_measuredFrom = 0;
    FolderListings *m_store = nullptr;
    bool m_keep = false;
    int m_target = -1; // the number of the target being walked, from 0
    bool m_withSubfolders = false;
    SpecMatcher m_specs{QString()};
    TrashFolders m_trash; // looked up again for each target
    std::vector<Level> m_levels;
    quint32 m_visitedFolder = FileEntry::NoFolder; // the table's number of the folder being visited
    // Record numbers, by device, inode and name, in open addressing (0: empty).
    SlotTable m_slots;
    size_t m_used = 0;
    // After the table grew: the table before, whose records are moved into m_slots a few at a
    // time (those before m_movedUpTo are moved); it is looked in as well until all are.
    SlotTable m_movingSlots;
    size_t m_movedUpTo = 0;
    static constexpr size_t MovedPerRecord = 8; // slots of the table before, per record noted
};

// A file that is gone, or no longer a file or folder of the kind listed: not worth a report.
bool IsVanished(int error);

} // namespace tf
