// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileAccess.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tf {

struct FileEntry;
class FileTable;

// The fingerprint cache: what the duplicate pass learned of each file's contents in earlier
// runs, kept in an SQLite database between them, so a later run over the same tree spares the
// reads of files it already knows.
//
// What it may decide: two files whose fingerprints for the same stage (same kind, offset,
// length and hash) differ are different, so a file whose known fingerprints set it apart from
// every other file of its size need not be read at all. Files whose fingerprints agree are NOT
// known to be equal: they are still compared byte for byte before they are grouped. The cache
// never decides that two files are duplicates.
//
// A row belongs to one file (device and inode) and is trusted only while the file's size,
// modification time and change time (nanoseconds) are those it was stored with; a file changed
// in any way, also one whose size and modification time were put back, has a new change time
// and is unknown until its row is replaced.
//
// Faults never change a run's results: a cache that cannot be opened, is damaged, sits on a
// full disk or in a folder that cannot be written is reported once (`lastError`, the error
// hook) and from then on acts as empty and stores nothing. A file found damaged when the cache
// opens is made anew at once; one found damaged later is removed at close. The database is
// never reached through a link: a link at its name, or in place of its folder, is reported
// once and left as it is (the folders above the cache's own folder are taken as they resolve).
// A file that is another program's SQLite database (another application id, or tables that
// are not the cache's) is reported once and left byte for byte as it is: it is only read
// before that is known. A database with the cache's own table and index but no application id
// is the program's own: it is stamped, its rows kept when its schema version is this one's. Rows not seen for
// 90 days are pruned at open; the file never grows past 256 MiB (the oldest rows are pruned
// past 90 % of that). Two programs may use one cache at once (WAL, a 2 s busy timeout, write
// transactions of at most a batch of rows or, written aside, a second).

// Which file, in which state: a cached row is trusted only for exactly this key.
struct FileKey
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0; // st_mtim, nanoseconds since 1970
    qint64 changedNs = 0;  // st_ctim, nanoseconds since 1970
    bool operator==(const FileKey &) const = default;
    FileId id() const { return {device, inode}; }
};

// The key of an open file (fstat). False with errno set when it cannot be read.
bool FileKeyOf(FileHandle handle, FileKey &key);
// The key of a file named relative to an open folder, never following a final link
// (fstatat with AT_SYMLINK_NOFOLLOW). False with errno set; ENOENT when it is no regular file.
bool FileKeyAt(int folderFd, const QByteArray &name, FileKey &key);
// The key of a path of any length (opened folder by folder like every other path).
bool FileKeyOfPath(const QByteArray &path, FileKey &key);
// Whether a key is of the file a walk recorded, in the state it recorded: the same identity,
// length and modification time (FileEntry keeps the time in 100 ns steps).
bool KeyMatchesEntry(const FileKey &key, const FileEntry &entry);
// The key of the file a walk recorded, with the change time given: the modification time in
// the record's 100 ns steps. The duplicate pass keys its rows so, which spares it a look at the
// file's status whenever the walk recorded the change time too.
FileKey KeyOfEntry(const FileEntry &entry, qint64 changedNs);

// What part of a file a fingerprint covers.
enum class Stage : quint8 {
    Head = 1,    // a block at the start
    Tail = 2,    // a block at the end
    Stretch = 3, // a longer stretch between
    Parting = 4, // a block where a comparison found the file different from another one
    Whole = 5,   // the whole file (offset 0, its length), read whole by a comparison
};

// The hash of `length` bytes at `offset` of a file, by the hash named `hash` (e.g. "xxh3-64").
struct Fingerprint
{
    Stage stage = Stage::Head;
    qint64 offset = 0;
    qint64 length = 0;
    QByteArray hash;  // the hash's name
    QByteArray value; // the hash value's bytes
    bool operator==(const Fingerprint &) const = default;
    // Whether the two cover the same bytes with the same hash, so their values can be compared.
    bool sameCoverage(const Fingerprint &o) const
    {
        return stage == o.stage && offset == o.offset && length == o.length && hash == o.hash;
    }
};
using Fingerprints = QList<Fingerprint>;

// A fingerprint of the duplicate pass's hash (XXH3-128, "xxh3-128"), as the pass holds it:
// stored so, it is encoded by the thread that writes it (FingerprintCache::storePrints).
struct PassPrint
{
    qint64 offset = 0, length = 0;
    quint64 low = 0, high = 0;
    Stage stage = Stage::Head;
};

// The fingerprint of `list` that covers what `like` covers, or null.
const Fingerprint *FindFingerprint(const Fingerprints &list, const Fingerprint &like);
// True when some stage both lists cover has different values: the files differ. False says
// nothing about equality.
bool ProvenDifferent(const Fingerprints &a, const Fingerprints &b);

namespace FingerprintCacheDefaults {
// The database stays under this size: past 90 % of it the oldest rows are pruned, and the
// file itself is capped there (SQLite's max_page_count).
inline constexpr qint64 MaxBytes = qint64(256) << 20;
// Rows of files not looked up or stored for this long are pruned when the cache opens.
inline constexpr int MaxAgeDays = 90;
// Stored rows are written in one transaction per this many rows (and at commit and close).
inline constexpr int RowsPerTransaction = 1000;
// How long a write waits for another program writing the same cache.
inline constexpr int BusyTimeoutMs = 2000;
// A file shorter than this has no row of its own: it is a short file, kept as a record in the
// row of its size (ShortRecord), since a row of its own would cost more to look up and store
// than reading it does (bench/RESULTS.md, "The fingerprint cache's costs").
inline constexpr qint64 SmallestFileKept = 4096;
} // namespace FingerprintCacheDefaults

// What the cache keeps of a file shorter than FingerprintCacheDefaults::SmallestFileKept (a
// short file): its identity and times, and up to ShortRecord::Slots fingerprints of 32 bits
// (the lowest bits of a hash), whose meaning the caller gives each slot. The records of every
// short file of one size on one device share a row, encoded together (about 11 bytes a file
// with one fingerprint), so a pass over many short files writes and looks up one row a size.
// A record is trusted only while the file's size (the row's), modification time and change
// time are exactly those it was kept with, as a row of a longer file is.
struct ShortRecord
{
    static constexpr int Slots = 3;
    quint64 inode = 0;
    qint64 modifiedNs = 0; // a multiple of 100 ns (the walk's steps); other records are not kept
    qint64 changedNs = 0;
    quint8 present = 0;    // bit i: value[i] is known
    quint32 value[Slots] = {};
    bool has(int slot) const { return (present >> slot) & 1; }
    void set(int slot, quint32 v)
    {
        present = quint8(present | (1 << slot));
        value[slot] = v;
    }
};

// A row of short files: those of `size` bytes on `device`.
struct ShortRun
{
    quint64 device = 0;
    qint64 size = 0;
    bool operator<(const ShortRun &o) const
    {
        return std::pair(qint64(device), size) < std::pair(qint64(o.device), o.size);
    }
    bool operator==(const ShortRun &) const = default;
};

struct FingerprintCacheOptions
{
    qint64 maxBytes = FingerprintCacheDefaults::MaxBytes;
    int maxAgeDays = FingerprintCacheDefaults::MaxAgeDays;
    int rowsPerTransaction = FingerprintCacheDefaults::RowsPerTransaction;
    // The seconds since 1970 that count as now (0: the clock), for the age of rows.
    qint64 now = 0;
    // A test seam: the database is opened read-only, as a cache in a folder this process
    // may not write behaves (CI runs as root, whom permission bits do not stop).
    bool readOnly = false;
    // Stored rows are handed, a few hundred at a time, to a thread of its own that writes them
    // while the program goes on, in transactions of up to rowsPerTransaction rows or a second (commit() and close still write what is left in the caller's thread); every
    // other use of the database first waits for that thread to commit, so what the program sees
    // is the same.
    bool writeAside = false;
    // The database is opened at the first use that needs it (open(), a look-up, a commit of
    // stored rows, ...), not when the cache is made: a run that has no file worth keeping never
    // touches it. Until then usable() is true unless a fault was reported.
    bool openOnFirstUse = false;
};

class FingerprintCache
{
public:

    using Options = FingerprintCacheOptions;

    using ErrorHook = std::function<void(const QString &message)>;

    // False when TWINFOLD_NO_CACHE is set to anything but "0" or empty: the front ends then
    // make no cache at all.
    static bool enabled();
    // $XDG_CACHE_HOME/twinfold/fingerprints.sqlite (QStandardPaths::GenericCacheLocation).
    static QString defaultPath();

    // Opens (creating when missing, with its folder) the cache at `path`. Never fails: a fault
    // is reported to `onError` once and leaves the cache inert.
    explicit FingerprintCache(const QString &path = defaultPath(), ErrorHook onError = {},
                              const Options &options = Options());
    // Commits what is pending and closes the database.
    ~FingerprintCache();
    FingerprintCache(const FingerprintCache &) = delete;
    FingerprintCache &operator=(const FingerprintCache &) = delete;

    // Whether the cache works (opened, or to be opened at first use, and no fault since that
    // made it inert).
    bool usable() const { return (m_db != nullptr || m_deferred) && !m_inert; }
    // Opens the database now when its opening was put off (Options::openOnFirstUse); usable().
    bool open();
    // The one fault reported, empty when none.
    QString lastError() const { return m_error; }
    QString path() const { return m_path; }

    // The fingerprints known for exactly this key: false (and `prints` empty) when the file is
    // unknown or its row was stored for another size, modification or change time.
    bool lookup(const FileKey &key, Fingerprints &prints);
    // Keeps `prints` as all that is known of the file in this state, replacing any row the
    // file had. Written at the next batch boundary, commit() or close. A file whose change time
    // is less than 2 s ago is not kept (a file made again within one tick of the system's
    // clock could carry the same key with other contents).
    void store(const FileKey &key, const Fingerprints &prints);
    // store() of fingerprints already encoded (AppendFingerprint after EncodingStart).
    void storeEncoded(const FileKey &key, QByteArrayView encoded);
    // store() of the pass's fingerprints, encoded as they are written (by the writing thread).
    void storePrints(const FileKey &key, const PassPrint *prints, size_t count);
    // Encoding fingerprints for storeEncoded without making Fingerprint values: `out` cleared
    // to its start, then one call per fingerprint.
    static void EncodingStart(QByteArray &out);
    static void AppendFingerprint(QByteArray &out, Stage stage, qint64 offset, qint64 length,
                                  QByteArrayView hash, QByteArrayView value);
    // Writes every pending row now (one transaction).
    void commit();
    // Removes every row. False (with the fault reported) when it could not.
    bool clear();

    // The duplicate pass's one call for a candidate it has opened: the file's key (fstat on
    // `handle`) into `key`, and true with `prints` when the file is still what the walk
    // recorded in `entry` and the cache knows it in this state. False with `key` left
    // zero-sized (size -1) when the file no longer is what the walk recorded.
    bool lookupOpen(FileHandle handle, const FileEntry &entry, FileKey &key, Fingerprints &prints);

    // The duplicate pass's lookup of a candidate before it opens it (no open, no read): true
    // with the file's key (one fstatat) and `prints` when the file is what the walk recorded in
    // `entry` and the cache knows it in exactly this state. False otherwise, `key` then of size
    // -1 (the file's status is read only when the row of its identity agrees with the walk's
    // record, so a file the cache does not know costs no system call). `entry` is a record of
    // `table`, which names its path.
    bool lookupEntry(const FileTable &table, const FileEntry &entry, FileKey &key, Fingerprints &prints);
    // Lookups between these two calls read one snapshot of the database in one transaction
    // (nothing is written in between; rows stored meanwhile wait for endLookups).
    void beginLookups();
    void endLookups();

    // lookupEntry for many records of `table` at once, in one pass over the database's table in
    // the order of its key: `entries` sorted by IdOrder. Calls found(i, key, prints) for each
    // entries[i] the cache knows in the state the walk recorded (`prints` valid only during the
    // call).
    using Found = std::function<void(size_t i, const FileKey &key, const Fingerprints &prints)>;
    void lookupEntries(const FileTable &table, const std::vector<const FileEntry *> &entries, const Found &found);
    // The order of the table's key (device, then size, then inode, as SQLite compares them):
    // a pass stores its rows in the order of sizes, so they land one after the other.
    static bool IdOrder(const FileEntry *a, const FileEntry *b);

    // The records kept of the short files of each of `runs` (sorted, no two alike), in one read
    // transaction that scans the rows in the order of their key: found(i, records, seen) for
    // each runs[i] the cache holds a row of, with its records sorted by inode (one a file;
    // valid only during the call) and when the row was last written (seconds since 1970).
    // Rows stored and not yet written are written first.
    using ShortFound = std::function<void(size_t i, const std::vector<ShortRecord> &records, qint64 seen)>;
    void lookupShortRuns(const std::vector<ShortRun> &runs, const ShortFound &found);
    // Keeps `records` (sorted by inode, no two alike) as all that is known of those files of
    // the run: they replace the row's records of the same inodes, and the row's other records
    // (files of other trees) stay unless not seen for the age limit. Records of files changed
    // in the last 2 s or with a modification time off the walk's steps are not kept. Written
    // as rows are (at the next batch boundary, by the writing thread, commit() or close).
    void storeShortRun(const ShortRun &run, std::vector<ShortRecord> records);

    // For tests and the benchmarks: rows in the database (pending ones not counted).
    qint64 rowCount();
    // Short files whose records the database holds (pending ones not counted).
    qint64 shortRecordCount();
    // The bytes the database file uses (page count times page size).
    qint64 databaseBytes();

private:
    // A row waiting to be written: its fingerprints encoded in the batch's byte arena.
    struct Pending
    {
        FileKey key;
        qint64 seen = 0;
        quint32 at = 0;     // where its encoded fingerprints start in the batch's bytes
        quint32 length = 0; // 0: a refresh of `seen` only
        bool raw = false;   // the bytes are PassPrint values, not encoded yet
    };
    using Id = std::pair<quint64, quint64>;
    // A row of short files waiting to be written: the records to merge into it.
    struct PendingShort
    {
        ShortRun run;
        qint64 seen = 0;
        std::vector<ShortRecord> records;
    };
    // Rows in the order they were stored, their bytes, and where the last row of each file is;
    // the rows of short files.
    struct Batch
    {
        std::vector<Pending> rows;
        std::vector<PendingShort> shortRuns;
        QByteArray bytes;
        mutable QHash<Id, quint32> last; // made only when a row is looked for
        mutable size_t indexed = 0;      // the rows entered in `last`
        bool empty() const { return rows.empty() && shortRuns.empty(); }
        // In rows' worth of writing: a row of short files costs about one row and one per 64 of
        // its records.
        size_t size() const { return rows.size() + shortWeight; }
        size_t shortWeight = 0;
        void addShort(PendingShort run)
        {
            shortWeight += 1 + run.records.size() / 64;
            shortRuns.push_back(std::move(run));
        }
        // `prints` encoded (without the row's check, which is added as the row is written).
        void add(const FileKey &key, qint64 seen, QByteArrayView prints);
        const Pending *find(const Id &id) const;
        // The last row of each file, in the order of the table's key.
        std::vector<const Pending *> latest() const;
        // Its fingerprints encoded (without the row's check).
        QByteArray printsOf(const Pending &p) const;
        void addRaw(const FileKey &key, qint64 seen, const PassPrint *prints, size_t count);
        void clear()
        {
            rows.clear();
            shortRuns.clear();
            shortWeight = 0;
            bytes.clear();
            last.clear();
            indexed = 0;
        }
        void swap(Batch &o)
        {
            rows.swap(o.rows);
            shortRuns.swap(o.shortRuns);
            std::swap(shortWeight, o.shortWeight);
            bytes.swap(o.bytes);
            last.swap(o.last);
            std::swap(indexed, o.indexed);
        }
    };

    enum class Opened { Ok, Damaged, Failed };
    Opened openDatabase();
    Opened prepareSchema();
    bool holdsOwnSchema();
    void pruneByAge();
    bool pruneBySize();
    bool ensureOpen();
    bool hit(const FileTable &table, const FileEntry &entry, const FileKey &stored, qint64 seen,
             const QByteArray &blob, bool pending, FileKey &key, Fingerprints &prints);
    int writeRows(const Batch &rows);
    int insertRows(const Batch &rows);
    int insertShortRun(const PendingShort &run);
    void writeQueued();
    size_t handOver() const;
    static constexpr size_t QueuedBatches = 64; // then the program waits for the writer
    static constexpr int LogFramesAside = 1024;
    static constexpr int LogFramesAtEnd = 8000;
    void foldLog(int frames);
    bool written(int code);
    void settle(bool ok, bool final, Batch &rows);
    void flush(bool final);
    void await();
    void refreshSeen(const FileKey &key, qint64 seen);
    int step(sqlite3_stmt *statement);
    int exec(const char *sql);
    qint64 pragma(const char *sql);
    bool failed(int code, const char *what);
    void fault(const QString &text);
    void closeDatabase();
    void removeFiles();
    qint64 now() const;

    QString m_path;
    QByteArray m_folderBytes; // the folder the database is opened in (the folders above resolved)
    QByteArray m_nameBytes;   // the database's name in it
    ErrorHook m_onError;
    Options m_options;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_select = nullptr;
    sqlite3_stmt *m_upsert = nullptr;
    sqlite3_stmt *m_touch = nullptr;
    sqlite3_stmt *m_scan = nullptr;
    sqlite3_stmt *m_shortScan = nullptr;   // the rows of short files of a device from a size on
    sqlite3_stmt *m_shortSelect = nullptr; // the records of one row
    sqlite3_stmt *m_shortUpsert = nullptr;
    QString m_error;
    bool m_inert = false;   // a fault was reported: empty, stores nothing
    bool m_deferred = false; // the database is opened at its first use
    bool m_damaged = false; // the file is not a database or is corrupt: made anew at close
    bool m_reading = false; // a read transaction of lookups is open
    bool m_storing = true;  // false once the size cap cannot be kept by pruning
    Batch m_pending; // the rows and refreshes not yet written
    std::thread m_writer; // writes the queued batches aside (Options::writeAside)
    std::mutex m_lock;    // guards m_queue and m_stop
    std::condition_variable m_wake;
    std::deque<Batch> m_queue; // batches handed to m_writer
    bool m_stop = false;       // m_writer is to commit and end once the queue is empty
    Batch m_unwritten;         // what m_writer could not write (its own until it ends)
    int m_writeCode = 0;       // the first failure of m_writer's writes
    int m_logFrames = 0;       // the pages in the log after the last commit
};

} // namespace tf
