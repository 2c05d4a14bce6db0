// SPDX-License-Identifier: GPL-3.0-or-later
// The fingerprint cache, one SQLite database shared by every run of the program:
//   open      never through a link, the database's owner checked before anything is written
//             (another version's schema is made anew, a database that is not ours is left
//             byte for byte alone), then WAL mode, a busy timeout, rows unseen for 90 days
//             pruned, the size cap set;
//   lookup    the pending rows first, then the row of the file's device and inode, trusted
//             only when size, modification and change time agree; a hit refreshes `seen`;
//   store     kept in memory and written in short transactions of a batch of rows, so two
//             runs at once wait for each other only for the length of one batch;
//   close     the last batch written, the rows over the size cap pruned.
// A fault (cannot open, damaged, full disk, cannot write) is reported once and leaves the
// cache inert: every lookup unknown, every store dropped.
// This file holds the database: its opening, schema, pruning, lookups and close; the writer
// (store) is in CacheWriter.cpp, the rows' encodings in CacheEncoding.cpp, the files' keys in
// FileKeys.cpp.
#include "cache/FingerprintCache.h"

#include "cache/CacheEncoding.h"
#include "run/FileTable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

// Why the cache's folder, or its database in it, is not this user's own to trust: another user's,
// or writable by every user (a group's write is the user's own choice of umask). Empty when it
// is, or when nothing is there yet (the folder a read-only cache never made).
QString unsafeCacheFolder(const QByteArray &folder, const QByteArray &name)
{
    struct stat st;
    if (::lstat(folder.constData(), &st) != 0)
        return QString();
    const uid_t me = ::geteuid();
    if (st.st_uid != me)
        return QStringLiteral("belongs to another user");
    if (st.st_mode & S_IWOTH)
        return QStringLiteral("may be written by every user");
    const QByteArray db = folder + "/" + name;
    if (::lstat(db.constData(), &st) == 0 && st.st_uid != me)
        return QStringLiteral("holds a database that belongs to another user");
    return QString();
}

} // namespace

using namespace encoding;

namespace {

// "TWF1" in the database header: a database of another program is never touched.
constexpr int ApplicationId = 0x54574631;
constexpr int SchemaVersion = 2; // 2: rows in the order of their files' sizes
constexpr qint64 RefreshSeenAfter = 24 * 3600; // `seen` is written again at most once a day

bool Damage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

bool Busy(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

} // namespace

bool FingerprintCache::enabled()
{
    const QByteArray off = qgetenv("TWINFOLD_NO_CACHE");
    return off.isEmpty() || off == "0";
}

QString FingerprintCache::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/twinfold/fingerprints.sqlite");
}

FingerprintCache::FingerprintCache(const QString &path, ErrorHook onError, const Options &options)
    : m_path(path), m_onError(std::move(onError)), m_options(options)
{
    if (m_options.rowsPerTransaction < 1)
        m_options.rowsPerTransaction = 1;
    if (m_options.openOnFirstUse)
        m_deferred = true;
    else
        ensureOpen();
}

bool FingerprintCache::open()
{
    return ensureOpen();
}

// Opens the database unless it is open or a fault left the cache inert; usable().
bool FingerprintCache::ensureOpen()
{
    if (m_db || m_inert) {
        m_deferred = false;
        return usable();
    }
    m_deferred = false;
    Opened opened = openDatabase();
    if (opened == Opened::Damaged) {
        // Not a database, or a damaged one: reported once, then made anew.
        fault(QStringLiteral("The fingerprint cache '%1' is damaged; it is made anew.").arg(m_path));
        closeDatabase();
        removeFiles();
        m_inert = false;
        m_damaged = false;
        opened = openDatabase();
        if (opened == Opened::Damaged) {
            m_inert = true;
            m_damaged = true;
        }
    }
    if (opened != Opened::Ok) {
        m_inert = true;
        return false;
    }
    pruneByAge();
    pruneBySize();
    return usable();
}

FingerprintCache::~FingerprintCache()
{
    flush(true);
    if (m_db && usable())
        pruneBySize();
    // The log of what this program wrote is folded into the database as it closes, when no other
    // program has the cache open: a copy of its pages, no sync (see openDatabase), where the
    // next program would otherwise read the whole log to find its pages, then every page it
    // needs from it again.
    if (m_db && usable() && m_logFrames > 0)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    closeDatabase();
    if (m_damaged)
        removeFiles();
}

qint64 FingerprintCache::now() const
{
    return m_options.now ? m_options.now : QDateTime::currentSecsSinceEpoch();
}

void FingerprintCache::fault(const QString &text)
{
    m_inert = true;
    m_deferred = false;
    m_pending.clear();
    if (!m_error.isEmpty())
        return; // reported once
    m_error = text;
    if (m_onError)
        m_onError(text);
}

// Reports a failure of `what` unless the code says success or only that another program holds
// the database (which is no fault: the work is skipped or tried again). True when it failed.
bool FingerprintCache::failed(int code, const char *what)
{
    if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW)
        return false;
    if (Busy(code))
        return true;
    if (Damage(code))
        m_damaged = true;
    QString reason = QString::fromUtf8(sqlite3_errstr(code));
    if (m_db && sqlite3_system_errno(m_db) != 0)
        reason += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(sqlite3_system_errno(m_db))));
    const int primary = code & 0xff;
    QString text;
    if (m_damaged)
        text = QStringLiteral("The fingerprint cache '%1' is damaged (%2); searching without it.")
                   .arg(m_path, reason);
    else if (primary == SQLITE_FULL)
        text = QStringLiteral("The fingerprint cache '%1' cannot grow: %2; searching without it.")
                   .arg(m_path, reason);
    else if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_READONLY)
        text = QStringLiteral("The fingerprint cache '%1' cannot be written: %2; searching without it.")
                   .arg(m_path, reason);
    else
        text = QStringLiteral("The fingerprint cache '%1' cannot be used (%2: %3); searching without it.")
                   .arg(m_path, QString::fromLatin1(what), reason);
    fault(text);
    return true;
}

int FingerprintCache::exec(const char *sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
}

int FingerprintCache::step(sqlite3_stmt *statement)
{
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc;
}

// The first column of a one-row statement, or -1 when it fails.
qint64 FingerprintCache::pragma(const char *sql)
{
    sqlite3_stmt *s = nullptr;
    qint64 value = -1;
    if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        value = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return value;
}

FingerprintCache::Opened FingerprintCache::openDatabase()
{
    const QFileInfo info(m_path);
    const QString folder = info.absolutePath();
    if (!m_options.readOnly && !QDir().mkpath(folder)) {
        fault(QStringLiteral("The fingerprint cache's folder '%1' cannot be made; searching without it.")
                  .arg(folder));
        return Opened::Failed;
    }
    // The cache's own folder and its file are never reached through a link: a link there would
    // make the cache write to whatever file it names. The folders above the cache's own (the
    // cache home the user chose, which may well be a link) are taken as they resolve.
    const QByteArray folderBytes = QFile::encodeName(folder);
    struct stat st;
    if (::lstat(folderBytes.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        fault(QStringLiteral("The fingerprint cache's folder '%1' is a link; it is left as it is, and "
                             "the search goes on without the cache.").arg(folder));
        return Opened::Failed;
    }
    // Nor is it another user's, or open to everyone's writes: what it holds decides which files
    // a search reads, so a cache someone else can write could hide duplicates from this user.
    if (const QString why = unsafeCacheFolder(folderBytes, QFile::encodeName(info.fileName())); !why.isEmpty()) {
        fault(QStringLiteral("The fingerprint cache's folder '%1' %2; it is left as it is, and the search "
                             "goes on without the cache.").arg(folder, why));
        return Opened::Failed;
    }
    const qsizetype slash = folderBytes.lastIndexOf('/');
    m_folderBytes = folderBytes;
    if (slash > 0) {
        if (char *above = ::realpath(folderBytes.left(slash).constData(), nullptr)) {
            m_folderBytes = QByteArray(above) + folderBytes.mid(slash);
            std::free(above);
        }
    }
    m_nameBytes = QFile::encodeName(info.fileName());
    const QByteArray file = m_folderBytes + '/' + m_nameBytes;
    // SQLITE_OPEN_NOFOLLOW refuses a link anywhere on the path, and SQLite never follows one to
    // its log files.
    const int flags = (m_options.readOnly ? SQLITE_OPEN_READONLY
                                          : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
        | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    int rc = sqlite3_open_v2(file.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK && m_db && sqlite3_extended_errcode(m_db) == SQLITE_CANTOPEN_SYMLINK) {
        fault(QStringLiteral("The fingerprint cache '%1' is a link; it is left as it is, and the "
                             "search goes on without the cache.").arg(m_path));
        return Opened::Failed;
    }
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, FingerprintCacheDefaults::BusyTimeoutMs);
        // A program that writes aside (the duplicate pass) folds the log in as it closes only
        // when it wrote anything (see the destructor).
        if (m_options.writeAside)
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        // Checkpoints are made where they cost the run nothing (see foldLog), not at any commit.
        sqlite3_wal_hook(m_db, [](void *self, sqlite3 *, const char *, int frames) {
            static_cast<FingerprintCache *>(self)->m_logFrames = frames;
            return SQLITE_OK;
        }, this);
        // Nothing is ever synced: a cache needs no durability, only that nothing it reads is
        // wrong. Every row carries a check of its bytes (RowCheck), so a row torn or mixed with
        // another by a crash of the system is unknown, and a database the crash damaged is made
        // anew; a crash of the program itself loses nothing written. A sync would cost a run
        // more than its reads on a small tree (one when the log is begun, two at a fold).
        rc = exec("PRAGMA synchronous=OFF");
    }
    if (rc != SQLITE_OK) {
        if (Damage(rc))
            return Opened::Damaged;
        failed(rc, "open");
        return Opened::Failed;
    }
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        failed(SQLITE_READONLY, "open");
        return Opened::Failed;
    }
    // Whose database it is, before anything is written: a file that is not the program's own
    // is left byte for byte as it is (no switch to WAL, no schema). An empty file is no one's:
    // it goes to WAL first, so its schema is written to the log, with no journal of its own.
    if (pragma("PRAGMA page_count") == 0)
        exec("PRAGMA journal_mode=WAL");
    const Opened schema = prepareSchema();
    if (schema != Opened::Ok)
        return schema;
    rc = exec("PRAGMA journal_mode=WAL");
    if (rc == SQLITE_OK)
        rc = exec("PRAGMA journal_size_limit=4194304");
    // Lookups scan the table in the order of its key, so each page is wanted once; the writing
    // thread's rows land all over the table, whose pages then come from the log or the file
    // (the system's page cache) at the cost of a copy: 1 MiB of pages held in memory measured
    // as fast as 4 MiB and keeps the cache's share of a run's peak memory small.
    if (rc == SQLITE_OK)
        rc = exec("PRAGMA cache_size=-1024");
    if (rc != SQLITE_OK) {
        if (Damage(rc))
            return Opened::Damaged;
        failed(rc, "open");
        return Opened::Failed;
    }
    const char *select = "SELECT size, modified, changed, seen, prints FROM files"
                         " WHERE device = ?1 AND inode = ?2 AND size = ?3";
    const char *upsert = "INSERT OR REPLACE INTO files (device, inode, size, modified, changed, seen,"
                         " prints) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
    const char *touch = "UPDATE files SET seen = ?6 WHERE device = ?1 AND inode = ?2 AND size = ?3"
                        " AND modified = ?4 AND changed = ?5";
    const char *scan = "SELECT inode, size, modified, changed, seen, prints FROM files"
                       " WHERE device = ?1 AND (size, inode) >= (?2, ?3) ORDER BY size, inode";
    const char *shortScan = "SELECT size, seen, records FROM runs WHERE device = ?1 AND size >= ?2 ORDER BY size";
    const char *shortSelect = "SELECT records FROM runs WHERE device = ?1 AND size = ?2";
    const char *shortUpsert = "INSERT OR REPLACE INTO runs (device, size, seen, records) VALUES (?1, ?2, ?3, ?4)";
    for (auto [sql, statement] : {std::pair{select, &m_select}, std::pair{upsert, &m_upsert},
                                  std::pair{touch, &m_touch}, std::pair{scan, &m_scan},
                                  std::pair{shortScan, &m_shortScan}, std::pair{shortSelect, &m_shortSelect},
                                  std::pair{shortUpsert, &m_shortUpsert}}) {
        rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
        if (rc != SQLITE_OK) {
            failed(rc, "prepare");
            return Opened::Failed;
        }
    }
    return Opened::Ok;
}

// The program's table and index, as SQLite keeps their statements in sqlite_schema.
const char *const FilesTable = "CREATE TABLE files (device INTEGER NOT NULL, inode INTEGER NOT NULL,"
                               " size INTEGER NOT NULL, modified INTEGER NOT NULL, changed INTEGER NOT NULL,"
                               " seen INTEGER NOT NULL, prints BLOB NOT NULL, PRIMARY KEY (device, size, inode))"
                               " WITHOUT ROWID";
const char *const SeenIndex = "CREATE INDEX files_by_seen ON files (seen)";
// The rows of short files, one a device and size (see EncodeShortSection): an ordinary table,
// whose long rows fill their overflow pages, found by their key through an index.
const char *const RunsTable = "CREATE TABLE runs (device INTEGER NOT NULL, size INTEGER NOT NULL,"
                              " seen INTEGER NOT NULL, records BLOB NOT NULL)";
const char *const RunsKey = "CREATE UNIQUE INDEX runs_by_size ON runs (device, size)";
const char *const RunsSeen = "CREATE INDEX runs_by_seen ON runs (seen)";

// Whether the database holds the program's table and index and nothing else.
bool FingerprintCache::holdsOwnSchema()
{
    sqlite3_stmt *s = nullptr;
    QList<QByteArray> found;
    if (sqlite3_prepare_v2(m_db, "SELECT type, name, sql FROM sqlite_schema ORDER BY name", -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int c = 0; c < 3; ++c)
                found.append(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, c))));
    sqlite3_finalize(s);
    const QList<QByteArray> files{"table", "files", FilesTable, "index", "files_by_seen", SeenIndex};
    // An earlier version's database has no rows of short files yet.
    return found == files
        || found == files + QList<QByteArray>{"table", "runs", RunsTable, "index", "runs_by_seen", RunsSeen,
                                              "index", "runs_by_size", RunsKey};
}

// Our schema, made when the database is new and made anew when it is of another version; a
// database that is another program's (another application id, or tables of its own) is left
// as it is and not used. Nothing is written before that is known. A database of the program
// without its application id (as an earlier version might have left it) is known by its
// schema: it is stamped, and its rows are kept when its version is this one's.
FingerprintCache::Opened FingerprintCache::prepareSchema()
{
    int rc = exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) {
        if (Damage(rc))
            return Opened::Damaged;
        failed(rc, "open");
        return Opened::Failed;
    }
    const qint64 app = pragma("PRAGMA application_id");
    const qint64 version = pragma("PRAGMA user_version");
    const qint64 tables = pragma("SELECT count(*) FROM sqlite_schema");
    if (app < 0 || version < 0 || tables < 0) {
        const int code = sqlite3_errcode(m_db);
        exec("ROLLBACK");
        if (Damage(code))
            return Opened::Damaged;
        failed(code ? code : SQLITE_ERROR, "open");
        return Opened::Failed;
    }
    const bool unstamped = app == 0 && tables != 0 && holdsOwnSchema();
    if (app != ApplicationId && !unstamped && (app != 0 || tables != 0)) {
        exec("ROLLBACK");
        // Closing must not fold another program's log into its file either.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        fault(QStringLiteral("'%1' is not a fingerprint cache of this program; it is left as it is, "
                             "and the search goes on without the cache.").arg(m_path));
        return Opened::Failed;
    }
    if (unstamped && version == SchemaVersion) {
        rc = exec(QByteArray("PRAGMA application_id=" + QByteArray::number(ApplicationId)).constData());
    } else if (app != ApplicationId || version != SchemaVersion) {
        if (tables == 0)
            exec("PRAGMA auto_vacuum=INCREMENTAL"); // takes effect on a database without tables
        rc = exec("DROP TABLE IF EXISTS files");
        if (rc == SQLITE_OK)
            rc = exec(FilesTable);
        if (rc == SQLITE_OK)
            rc = exec(SeenIndex);
        if (rc == SQLITE_OK)
            rc = exec(QByteArray("PRAGMA application_id=" + QByteArray::number(ApplicationId)).constData());
        if (rc == SQLITE_OK)
            rc = exec(QByteArray("PRAGMA user_version=" + QByteArray::number(SchemaVersion)).constData());
    }
    // The rows of short files, added to a database of an earlier version of this schema too.
    if (rc == SQLITE_OK && pragma("SELECT count(*) FROM sqlite_schema WHERE name = 'runs'") == 0) {
        rc = exec(RunsTable);
        if (rc == SQLITE_OK)
            rc = exec(RunsKey);
        if (rc == SQLITE_OK)
            rc = exec(RunsSeen);
    }
    if (rc == SQLITE_OK)
        rc = exec("COMMIT");
    if (rc != SQLITE_OK) {
        exec("ROLLBACK");
        if (Damage(rc))
            return Opened::Damaged;
        failed(rc, "create");
        return Opened::Failed;
    }
    return Opened::Ok;
}

void FingerprintCache::pruneByAge()
{
    if (!usable() || m_options.maxAgeDays <= 0)
        return;
    // Looked for first, in the indexes by age: most opens find none, and then take no write
    // lock (another program may be writing) and write nothing.
    const QByteArray oldest = QByteArray::number(now() - qint64(m_options.maxAgeDays) * 24 * 3600);
    if (pragma(QByteArray("SELECT EXISTS (SELECT 1 FROM files WHERE seen < " + oldest
                          + ") OR EXISTS (SELECT 1 FROM runs WHERE seen < " + oldest + ")").constData()) == 0)
        return;
    int rc = SQLITE_OK;
    for (const char *sql : {"DELETE FROM files WHERE seen < ?1", "DELETE FROM runs WHERE seen < ?1"}) {
        sqlite3_stmt *s = nullptr;
        rc = sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(s, 1, now() - qint64(m_options.maxAgeDays) * 24 * 3600);
            rc = sqlite3_step(s);
        }
        sqlite3_finalize(s);
        if (failed(rc, "prune"))
            return;
    }
    exec("PRAGMA incremental_vacuum");
}

// Keeps the database under its cap: past 90 % of it the oldest quarter of the rows (by
// `seen`) goes, again until it is under three quarters; the freed pages are given back. The
// cap itself is SQLite's max_page_count, so no write ever makes the file larger. False when
// the cap cannot be kept (nothing left to prune): the cache then stores nothing more.
bool FingerprintCache::pruneBySize()
{
    if (!usable())
        return false;
    const qint64 pageSize = pragma("PRAGMA page_size");
    if (pageSize <= 0)
        return false;
    const qint64 capPages = qMax<qint64>(m_options.maxBytes / pageSize, 1);
    pragma(QByteArray("PRAGMA max_page_count=" + QByteArray::number(capPages)).constData());
    auto used = [&] { return (pragma("PRAGMA page_count") - pragma("PRAGMA freelist_count")) * pageSize; };
    if (used() <= m_options.maxBytes / 10 * 9)
        return true;
    while (used() > m_options.maxBytes / 4 * 3) {
        const qint64 rows = rowCount();
        const qint64 runs = pragma("SELECT count(*) FROM runs");
        if (rows <= 0 && runs <= 0) {
            m_storing = false;
            return false;
        }
        // The quarter seen longest ago of each table: the rows of short files too.
        const struct { const char *sql; qint64 count; } prunes[] = {
            {"DELETE FROM files WHERE (device, size, inode) IN (SELECT device, size, inode FROM files ORDER BY seen LIMIT ?1)", rows},
            {"DELETE FROM runs WHERE rowid IN (SELECT rowid FROM runs ORDER BY seen LIMIT ?1)", runs},
        };
        for (const auto &prune : prunes) {
            if (prune.count <= 0)
                continue;
            sqlite3_stmt *s = nullptr;
            int rc = sqlite3_prepare_v2(m_db, prune.sql, -1, &s, nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_bind_int64(s, 1, qMax<qint64>(prune.count / 4, 1));
                rc = sqlite3_step(s);
            }
            sqlite3_finalize(s);
            if (failed(rc, "prune"))
                return false;
        }
        exec("PRAGMA incremental_vacuum");
    }
    m_storing = true;
    return true;
}

bool FingerprintCache::lookup(const FileKey &key, Fingerprints &prints)
{
    await();
    prints.clear();
    if (!ensureOpen())
        return false;
    const Id id{key.device, key.inode};
    if (const Pending *p = m_pending.find(id); p && p->length > 0)
        return p->key == key && DecodeBody(m_pending.printsOf(*p), prints);
    sqlite3_bind_int64(m_select, 1, qint64(key.device));
    sqlite3_bind_int64(m_select, 2, qint64(key.inode));
    sqlite3_bind_int64(m_select, 3, key.size);
    const int rc = sqlite3_step(m_select);
    bool known = false;
    qint64 seen = 0;
    if (rc == SQLITE_ROW) {
        const FileKey stored{key.device, key.inode, sqlite3_column_int64(m_select, 0),
                             sqlite3_column_int64(m_select, 1), sqlite3_column_int64(m_select, 2)};
        seen = sqlite3_column_int64(m_select, 3);
        if (stored == key) {
            const QByteArray blob(static_cast<const char *>(sqlite3_column_blob(m_select, 4)),
                                  sqlite3_column_bytes(m_select, 4));
            known = DecodePrints(stored, blob, prints);
        }
    }
    sqlite3_reset(m_select);
    if (rc != SQLITE_ROW && failed(rc, "lookup"))
        return false;
    if (!known) {
        prints.clear();
        return false;
    }
    refreshSeen(key, seen);
    return true;
}

bool FingerprintCache::lookupOpen(FileHandle handle, const FileEntry &entry, FileKey &key,
                                  Fingerprints &prints)
{
    prints.clear();
    if (!FileKeyOf(handle, key) || !KeyMatchesEntry(key, entry)) {
        key = FileKey{};
        key.size = -1;
        return false;
    }
    return lookup(key, prints);
}

bool FingerprintCache::lookupEntry(const FileTable &table, const FileEntry &entry, FileKey &key,
                                   Fingerprints &prints)
{
    await();
    prints.clear();
    key = FileKey{};
    key.size = -1;
    if (entry.Id.inode == 0 || !ensureOpen())
        return false;
    // The row of the file's identity first: most files of a first run have none, and a row
    // stored for another size or time cannot be of this state, so only a row that agrees with
    // what the walk measured costs a look at the file's status.
    const Id id{entry.Id.device, entry.Id.inode};
    if (const Pending *p = m_pending.find(id); p && p->length > 0)
        return hit(table, entry, p->key, 0, m_pending.printsOf(*p), true, key, prints);
    sqlite3_bind_int64(m_select, 1, qint64(id.first));
    sqlite3_bind_int64(m_select, 2, qint64(id.second));
    sqlite3_bind_int64(m_select, 3, entry.Size);
    const int rc = sqlite3_step(m_select);
    bool known = false;
    if (rc == SQLITE_ROW) {
        const FileKey stored{id.first, id.second, sqlite3_column_int64(m_select, 0),
                             sqlite3_column_int64(m_select, 1), sqlite3_column_int64(m_select, 2)};
        const QByteArray blob = QByteArray::fromRawData(
            static_cast<const char *>(sqlite3_column_blob(m_select, 4)), sqlite3_column_bytes(m_select, 4));
        known = hit(table, entry, stored, sqlite3_column_int64(m_select, 3), blob, false, key, prints);
    }
    sqlite3_reset(m_select);
    if (rc != SQLITE_ROW)
        failed(rc, "lookup");
    return known;
}

// What a row found for `entry` (its stored key, `seen`, its encoded fingerprints) tells: true
// with the file's key and `prints` when it is of the state the walk recorded.
bool FingerprintCache::hit(const FileTable &table, const FileEntry &entry, const FileKey &stored, qint64 seen,
                           const QByteArray &blob, bool pending, FileKey &key, Fingerprints &prints)
{
    prints.clear();
    key = FileKey{};
    key.size = -1;
    if (blob.isEmpty() || !KeyMatchesEntry(stored, entry))
        return false;
    // The walk's change time, read with the rest of its record, completes the key; a record
    // without one costs a look at the file's status.
    qint64 changed = entry.ChangedNs;
    if (changed == 0) {
        FileKey status;
        if (!FileKeyOfPath(table.pathOf(entry), status) || !KeyMatchesEntry(status, entry))
            return false; // not what the walk measured: the pass finds that out when it opens it
        changed = status.changedNs;
    }
    key = KeyOfEntry(entry, changed);
    if (!(key == stored) || !(pending ? DecodeBody(blob, prints) : DecodePrints(stored, blob, prints))) {
        prints.clear();
        return false;
    }
    if (!pending)
        refreshSeen(key, seen);
    return true;
}

bool FingerprintCache::IdOrder(const FileEntry *a, const FileEntry *b)
{
    return std::tuple(qint64(a->Id.device), a->Size, qint64(a->Id.inode))
         < std::tuple(qint64(b->Id.device), b->Size, qint64(b->Id.inode));
}

// One range scan of the table per device, merged with the sorted records: the scan steps on
// over rows of files not asked for and seeks afresh only past a gap of many rows (rows of
// other trees), so a look-up costs a step of a cursor, not a search from the root.
void FingerprintCache::lookupEntries(const FileTable &table, const std::vector<const FileEntry *> &entries,
                                     const Found &found)
{
    await();
    if (entries.empty() || !ensureOpen())
        return;
    const bool own = !m_reading;
    if (own)
        beginLookups();
    constexpr int StepsBeforeSeek = 32;
    Fingerprints prints;
    FileKey key;
    bool positioned = false; // m_scan is at a row of `device`, or past its last one
    bool atEnd = false;      // no row of `device` from the one sought on
    qint64 device = 0, size = 0, inode = 0;
    auto advance = [&] {
        const int rc = sqlite3_step(m_scan);
        atEnd = rc != SQLITE_ROW;
        if (!atEnd) {
            inode = sqlite3_column_int64(m_scan, 0);
            size = sqlite3_column_int64(m_scan, 1);
        } else if (rc != SQLITE_DONE) {
            failed(rc, "lookup");
        }
    };
    for (size_t i = 0; i < entries.size() && usable(); ++i) {
        const FileEntry &e = *entries[i];
        if (e.Id.inode == 0)
            continue;
        const Id id{e.Id.device, e.Id.inode};
        if (const Pending *p = m_pending.find(id); p && p->length > 0) {
            if (hit(table, e, p->key, 0, m_pending.printsOf(*p), true, key, prints))
                found(i, key, prints);
            continue;
        }
        const qint64 dev = qint64(id.first), ino = qint64(id.second);
        if (positioned && dev != device)
            positioned = false;
        for (int steps = 0; positioned && !atEnd && std::pair(size, inode) < std::pair(e.Size, ino); ++steps) {
            if (steps == StepsBeforeSeek)
                positioned = false;
            else
                advance();
        }
        if (!positioned) {
            sqlite3_reset(m_scan);
            sqlite3_bind_int64(m_scan, 1, dev);
            sqlite3_bind_int64(m_scan, 2, e.Size);
            sqlite3_bind_int64(m_scan, 3, ino);
            device = dev;
            positioned = true;
            advance();
        }
        if (atEnd || inode != ino || size != e.Size)
            continue; // unknown
        const FileKey stored{id.first, id.second, sqlite3_column_int64(m_scan, 1),
                             sqlite3_column_int64(m_scan, 2), sqlite3_column_int64(m_scan, 3)};
        const QByteArray blob = QByteArray::fromRawData(
            static_cast<const char *>(sqlite3_column_blob(m_scan, 5)), sqlite3_column_bytes(m_scan, 5));
        if (hit(table, e, stored, sqlite3_column_int64(m_scan, 4), blob, false, key, prints))
            found(i, key, prints);
    }
    if (m_scan)
        sqlite3_reset(m_scan);
    if (own)
        endLookups();
}

void FingerprintCache::lookupShortRuns(const std::vector<ShortRun> &runs, const ShortFound &found)
{
    await();
    if (!m_pending.shortRuns.empty() && !m_reading)
        flush(true); // what this program stored is found too
    if (runs.empty() || !ensureOpen())
        return;
    const bool own = !m_reading;
    if (own)
        beginLookups();
    constexpr int StepsBeforeSeek = 32;
    bool positioned = false; // m_shortScan is at a row of `device`, or past its last one
    bool atEnd = false;
    qint64 device = 0, size = 0;
    std::vector<ShortSection> sections;
    std::vector<ShortRecord> records;
    auto advance = [&] {
        const int rc = sqlite3_step(m_shortScan);
        atEnd = rc != SQLITE_ROW;
        if (!atEnd)
            size = sqlite3_column_int64(m_shortScan, 0);
        else if (rc != SQLITE_DONE)
            failed(rc, "lookup");
    };
    for (size_t i = 0; i < runs.size() && usable(); ++i) {
        const qint64 dev = qint64(runs[i].device), wanted = runs[i].size;
        if (positioned && dev != device)
            positioned = false;
        for (int steps = 0; positioned && !atEnd && size < wanted; ++steps) {
            if (steps == StepsBeforeSeek)
                positioned = false;
            else
                advance();
        }
        if (!positioned) {
            sqlite3_reset(m_shortScan);
            sqlite3_bind_int64(m_shortScan, 1, dev);
            sqlite3_bind_int64(m_shortScan, 2, wanted);
            device = dev;
            positioned = true;
            advance();
        }
        if (atEnd || size != wanted)
            continue; // none kept
        const qint64 seen = sqlite3_column_int64(m_shortScan, 1);
        const QByteArray blob = QByteArray::fromRawData(static_cast<const char *>(sqlite3_column_blob(m_shortScan, 2)),
                                                        sqlite3_column_bytes(m_shortScan, 2));
        if (!DecodeShortSections(runs[i], blob, sections))
            continue; // not of this format: unknown, and written anew at the next store
        records.clear();
        for (ShortSection &section : sections)
            records.insert(records.end(), section.records.begin(), section.records.end());
        // One record a file: the one written last (in the first section it is in).
        std::stable_sort(records.begin(), records.end(), ByInode);
        records.erase(std::unique(records.begin(), records.end(),
                                  [](const ShortRecord &a, const ShortRecord &b) { return a.inode == b.inode; }),
                      records.end());
        found(i, records, seen);
    }
    if (m_shortScan)
        sqlite3_reset(m_shortScan);
    if (own)
        endLookups();
}

void FingerprintCache::beginLookups()
{
    await();
    if (ensureOpen() && !m_reading && exec("BEGIN") == SQLITE_OK)
        m_reading = true;
}

void FingerprintCache::endLookups()
{
    if (!m_reading)
        return;
    m_reading = false;
    exec("COMMIT");
    if (m_pending.size() >= handOver())
        flush(false);
}

void FingerprintCache::refreshSeen(const FileKey &key, qint64 seen)
{
    const Id id{key.device, key.inode};
    if (seen < now() - RefreshSeenAfter && m_storing && !m_pending.find(id)) {
        m_pending.add(key, now(), QByteArray());
        if (m_pending.size() >= handOver())
            flush(false);
    }
}

bool FingerprintCache::clear()
{
    await();
    m_pending.clear();
    if (!ensureOpen())
        return false;
    if (failed(exec("DELETE FROM files"), "clear") || failed(exec("DELETE FROM runs"), "clear"))
        return false;
    exec("PRAGMA incremental_vacuum");
    m_storing = true;
    return true;
}

qint64 FingerprintCache::rowCount()
{
    await();
    ensureOpen();
    return m_db ? pragma("SELECT count(*) FROM files") : -1;
}

qint64 FingerprintCache::shortRecordCount()
{
    await();
    if (!ensureOpen())
        return -1;
    qint64 count = 0;
    sqlite3_stmt *s = nullptr;
    std::vector<ShortSection> sections;
    if (sqlite3_prepare_v2(m_db, "SELECT device, size, records FROM runs", -1, &s, nullptr) == SQLITE_OK)
        while (sqlite3_step(s) == SQLITE_ROW) {
            const ShortRun run{quint64(sqlite3_column_int64(s, 0)), sqlite3_column_int64(s, 1)};
            const QByteArray blob = QByteArray::fromRawData(static_cast<const char *>(sqlite3_column_blob(s, 2)),
                                                            sqlite3_column_bytes(s, 2));
            if (DecodeShortSections(run, blob, sections))
                for (const ShortSection &section : sections)
                    count += qint64(section.records.size());
        }
    sqlite3_finalize(s);
    return count;
}

qint64 FingerprintCache::databaseBytes()
{
    await();
    ensureOpen();
    return m_db ? pragma("PRAGMA page_count") * pragma("PRAGMA page_size") : -1;
}

void FingerprintCache::closeDatabase()
{
    for (sqlite3_stmt **s : {&m_select, &m_upsert, &m_touch, &m_scan, &m_shortScan, &m_shortSelect, &m_shortUpsert}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void FingerprintCache::removeFiles()
{
    // In the folder the database was opened in, never through a link put in its place since.
    if (m_folderBytes.isEmpty())
        return;
    const int folder = ::open(m_folderBytes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return;
    for (const char *suffix : {"", "-wal", "-shm"})
        ::unlinkat(folder, QByteArray(m_nameBytes + suffix).constData(), 0);
    ::close(folder);
}

} // namespace tf
