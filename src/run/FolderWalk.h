// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileAccess.h"
#include "run/FileTable.h"
#include "platform/FolderLister.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace tf {

class ProgressHost;

// What one walk listed, kept for a later walk over the same targets (the counting walk's
// listings for the loading walk): for each folder entered, by target and path, its identity,
// its matching files and its sub-folders, the names packed in one array each. A later walk
// that finds a folder here, and still the same folder, takes its names from here instead of
// listing it again; each listing is used once and then freed.
class FolderListings
{
public:
    struct Listing
    {
        FileId id;
        QByteArray files;      // the matching files, each name followed by a zero byte
        QByteArray subFolders; // the same for the sub-folders
    };

    void clear() { m_listings.clear(); }
    void keep(int target, const QByteArray &path, Listing listing);
    // The listing of that folder if one was kept and the folder is still `id`; it is removed.
    bool take(int target, const QByteArray &path, const FileId &id, NameList &files, NameList &subFolders);

    static QByteArray pack(const NameList &names);
    static NameList unpack(const QByteArray &packed);

private:
    QHash<QPair<int, QByteArray>, Listing> m_listings;
};

// A folder as a visit sees it: its path, its open descriptor and its matching files.
struct WalkFolder
{
    const QByteArray &path; // the full path, with its trailing '/'
    int fd;                 // the open folder, for measuring its files by name
    const NameList &files;  // the matching files, in listing order
};

// What measuring one file gave: 0 and its facts, or the errno of the failure.
struct Measured
{
    int error = 0;
    FileFacts facts;
};

// A few threads for status calls, the calling thread among them (WalkThreads in all). The
// walks measure a run of a folder's files on them (MeasureFileAt, relative to the folder's
// descriptor); each result lands in its file's place, so what the caller does with them is in
// listing order whatever order they were taken in. The tasks touch nothing else: no report, no
// table, no progress. One caller at a time.
class MeasureCrew
{
public:
    static MeasureCrew &shared();
    ~MeasureCrew();

    // Runs task(i) for every i < count, spread over the threads; returns when all have run.
    void each(qsizetype count, const std::function<void(qsizetype)> &task);

    // results[i] for names[from + i], i < count.
    void measure(int fd, const QByteArray &folderPath, const NameList &names, qsizetype from,
                 qsizetype count, Measured *results);

    struct Shared;

private:
    MeasureCrew() = default;
    std::unique_ptr<Shared> m;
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
// on the parent's file system. The walk keeps the target's folder and the deepest OpenLevels
// folders open; an ancestor beyond them is closed and opened again on the way back up, through
// ".." of its child or else from the nearest open ancestor name by name, and used only when it
// is still the folder that was listed (the same device and inode). Paths are bytes of any
// length.
class FolderWalk
{
public:
    static constexpr int OpenLevels = 16;

    FolderWalk(ProgressHost &host, bool reportFolders) : m_host(host), m_reportFolders(reportFolders) {}
    virtual ~FolderWalk();
    FolderWalk(const FolderWalk &) = delete;
    FolderWalk &operator=(const FolderWalk &) = delete;

    // Walks one target: its folder (text, as the target line names it) with a spec list.
    void walkTarget(const QString &folder, const QString &specs, bool withSubfolders);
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
    // Makes the table's next record a file of the folder being visited (the folder is added to
    // the table with its first record): its name, identity and target, noted as stored. The
    // caller fills in what else the walk keeps.
    FileEntry &storeRecord(const WalkFolder &folder, const QByteArray &name, const FileId &id);
    // Stamps a record with the target being walked; a file reached again from a reference
    // target becomes a reference.
    void stamp(FileEntry &e) const
    {
        e.Target = m_targetIndex;
        e.Reference = m_reference;
    }
    void reached(qsizetype record) const;

    ProgressHost &m_host;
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
    };

    bool enter(int fd, QByteArray path, QByteArray name, const FileId *parent);
    void leave();
    bool reopen(size_t level);
    bool wantsMore(const Level &level) const;
    void reportFolder(const QByteArray &path, int error);
    void place(quint32 record);
    // The repeat table at `size` slots (a power of two), every record placed anew.
    void placeAll(size_t size);

    bool m_reportFolders;
    // The measured run of the folder being visited: files [m_measuredFrom, m_measuredTo).
    std::vector<Measured> m_measured;
    qsizetype m_measuredFrom = 0;
    qsizetype m_measuredTo = 0;
    FolderListings *m_store = nullptr;
    bool m_keep = false;
    int m_target = -1; // the number of the target being walked, from 0
    bool m_withSubfolders = false;
    SpecMatcher m_specs{QString()};
    std::vector<Level> m_levels;
    quint32 m_visitedFolder = FileEntry::NoFolder; // the table's number of the folder being visited
    // Record numbers, by device, inode and name, in open addressing (0: empty).
    std::vector<quint32> m_slots;
    size_t m_used = 0;
};

// A file that is gone, or no longer a file or folder of the kind listed: not worth a report.
bool IsVanished(int error);

} // namespace tf
