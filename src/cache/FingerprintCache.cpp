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
#include "cache/FingerprintCache.h"

#include "run/FileTable.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <tuple>
#include <vector>
#include <cstring>
#include <climits>
#include <limits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tf {

namespace {

// "TWF1" in the database header: a database of another program is never touched.
constexpr int ApplicationId = 0x54574631;
constexpr int SchemaVersion = 2; // 2: rows in the order of their files' sizes
constexpr qint64 RefreshSeenAfter = 24 * 3600; // `seen` is written again at most once a day
// The encoding of a row's fingerprints: 3 the compact one (see AppendPrint) and a check of the
// row (RowCheck). Rows of the earlier encodings (1: every field written out; 2: compact, no
// check) are unknown: the database is written without syncs (see openDatabase), so a row
// whose bytes cannot be checked cannot be trusted.
constexpr quint8 PrintsFormat = 3;
constexpr qsizetype CheckLength = 4;
constexpr qint64 RecentSeconds = 2; // files changed this recently are not stored

qint64 Nanoseconds(const struct timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void KeyFromStat(const struct stat &st, FileKey &key)
{
    key.device = quint64(st.st_dev);
    key.inode = quint64(st.st_ino);
    key.size = qint64(st.st_size);
    key.modifiedNs = Nanoseconds(st.st_mtim);
    key.changedNs = Nanoseconds(st.st_ctim);
}

// The name of the hash the duplicate pass uses, shared by every fingerprint decoded with it.
const QByteArray &CommonHashName()
{
    static const QByteArray name("xxh3-128");
    return name;
}

bool GetBytes(const QByteArray &in, qsizetype &at, QByteArray &v, bool name = false)
{
    if (at + 1 > in.size())
        return false;
    const qsizetype n = quint8(in[at]);
    if (at + 1 + n > in.size())
        return false;
    if (name && QByteArrayView(in.constData() + at + 1, n) == CommonHashName())
        v = CommonHashName();
    else
        v = in.mid(at + 1, n);
    at += 1 + n;
    return true;
}

// Unsigned LEB128: seven bits a byte, the lowest first, the high bit set on all but the last.
void PutVarint(QByteArray &out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char(quint8(v) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

bool GetVarint(const QByteArray &in, qsizetype &at, qint64 &v)
{
    quint64 u = 0;
    for (int shift = 0; shift < 64 && at < in.size(); shift += 7) {
        const quint8 b = quint8(in[at++]);
        u |= quint64(b & 0x7f) << shift;
        if ((b & 0x80) == 0) {
            v = qint64(u);
            return true;
        }
    }
    return false;
}

// Format 2, per fingerprint: a byte of its stage (low bits) and two flags, its offset and
// length (LEB128), then its hash's name only when it is not the pass's (flag NamedHash: a
// length byte and the bytes), and its value: 16 bytes, or (flag SizedValue) a length byte
// and the bytes. A fingerprint of the pass's hash costs 20 to 24 bytes (format 1: 43).
constexpr quint8 NamedHash = 0x80;
constexpr quint8 SizedValue = 0x40;
constexpr quint8 StageBits = 0x0f;
constexpr qsizetype PlainValue = 16;

void AppendPrint(QByteArray &out, Stage stage, qint64 offset, qint64 length, QByteArrayView hash,
                 QByteArrayView value)
{
    const bool named = hash != QByteArrayView(CommonHashName());
    const bool sized = value.size() != PlainValue;
    out.append(char(quint8(stage) | (named ? NamedHash : 0) | (sized ? SizedValue : 0)));
    PutVarint(out, quint64(offset));
    PutVarint(out, quint64(length));
    if (named) {
        out.append(char(qMin<qsizetype>(hash.size(), 255)));
        out.append(hash.first(qMin<qsizetype>(hash.size(), 255)));
    }
    if (sized)
        out.append(char(qMin<qsizetype>(value.size(), 255)));
    out.append(value.first(qMin<qsizetype>(value.size(), 255)));
}

QByteArray EncodePrints(const Fingerprints &prints)
{
    QByteArray out;
    out.append(char(PrintsFormat));
    for (const Fingerprint &p : prints)
        AppendPrint(out, p.stage, p.offset, p.length, p.hash, p.value);
    return out;
}

bool ValidStage(quint8 stage)
{
    return stage >= quint8(Stage::Head) && stage <= quint8(Stage::Whole);
}

// The check a row carries at its end: the lowest 32 bits of XXH3 of its other bytes, seeded
// with XXH3 of its key (the columns a look-up trusts it by), so a row whose bytes were torn or
// mixed with another's (a crash while the system wrote the database's pages) is unknown, never
// a wrong fingerprint.
quint32 RowCheck(std::initializer_list<qint64> key, const char *bytes, qsizetype length)
{
    unsigned char k[5 * 8];
    size_t n = 0;
    for (const qint64 v : key)
        for (int i = 0; i < 8 && n < sizeof k; ++i)
            k[n++] = static_cast<unsigned char>(quint64(v) >> (8 * i));
    return quint32(XXH3_64bits_withSeed(bytes, size_t(length), XXH3_64bits(k, n)));
}

void AppendCheck(QByteArray &out, quint32 check)
{
    const char bytes[CheckLength] = {char(check), char(check >> 8), char(check >> 16), char(check >> 24)};
    out.append(bytes, CheckLength);
}

// Whether a row's last bytes are its check.
bool Checked(std::initializer_list<qint64> key, const QByteArray &in)
{
    if (in.size() < 1 + CheckLength)
        return false;
    const qsizetype n = in.size() - CheckLength;
    const quint32 stored = quint32(quint8(in[n])) | quint32(quint8(in[n + 1])) << 8
                           | quint32(quint8(in[n + 2])) << 16 | quint32(quint8(in[n + 3])) << 24;
    return stored == RowCheck(key, in.constData(), n);
}

quint32 KeyCheck(const FileKey &key, const char *bytes, qsizetype length)
{
    return RowCheck({qint64(key.device), key.size, qint64(key.inode), key.modifiedNs, key.changedNs}, bytes, length);
}

bool DecodeBody(const QByteArray &in, Fingerprints &prints);

// A row's fingerprints, as stored for `key` (format, fingerprints, check); false when it is not
// of this format or fails its check.
bool DecodePrints(const FileKey &key, const QByteArray &stored, Fingerprints &prints)
{
    prints.clear();
    if (stored.size() < 1 + CheckLength)
        return false;
    const qsizetype n = stored.size() - CheckLength;
    const quint32 check = quint32(quint8(stored[n])) | quint32(quint8(stored[n + 1])) << 8
                          | quint32(quint8(stored[n + 2])) << 16 | quint32(quint8(stored[n + 3])) << 24;
    if (check != KeyCheck(key, stored.constData(), n))
        return false;
    return DecodeBody(QByteArray::fromRawData(stored.constData(), n), prints);
}

// The fingerprints of a row without its check (as a row waits to be written).
bool DecodeBody(const QByteArray &in, Fingerprints &prints)
{
    prints.clear();
    if (in.isEmpty() || quint8(in[0]) != PrintsFormat)
        return false;
    qsizetype at = 1;
    while (at < in.size()) {
        Fingerprint p;
        const quint8 head = quint8(in[at++]);
        if (!ValidStage(head & StageBits))
            return false;
        p.stage = Stage(head & StageBits);
        if (!GetVarint(in, at, p.offset) || !GetVarint(in, at, p.length))
            return false;
        if (head & NamedHash) {
            if (!GetBytes(in, at, p.hash, true))
                return false;
        } else {
            p.hash = CommonHashName();
        }
        if (head & SizedValue) {
            if (!GetBytes(in, at, p.value))
                return false;
        } else {
            if (at + PlainValue > in.size())
                return false;
            p.value = in.mid(at, PlainValue);
            at += PlainValue;
        }
        prints.append(p);
    }
    return true;
}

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

// A row of short files (table `runs`): a format byte, then sections, the one written last
// first, each the time its records were seen (seconds, LEB128), their count and the records in
// the order of their inodes. A record: LEB128 of its inode's distance from the one before (from
// 0) shifted left by four, with its slots present in bits 1 to 3 and in bit 0 how its change
// time is given; its modification time in 100 ns steps from the record before (zigzag LEB128,
// from 0); its change time from its own modification time (bit 0 clear) or from the change
// time of the record before (set), whichever is shorter; then 4 bytes (little-endian) for each
// slot present. So a file of a freshly written tree costs about 11 bytes with one fingerprint.
constexpr quint8 ShortFormat = 1;
constexpr quint64 ShortInodeLimit = quint64(1) << 59; // a record's inode fits its shifted field
constexpr size_t MaxShortRecords = size_t(1) << 20;   // a row's records; older ones go past it

quint64 ZigZag(qint64 v)
{
    return (quint64(v) << 1) ^ quint64(v >> 63);
}

qint64 UnZigZag(quint64 u)
{
    return qint64((u >> 1) ^ (~(u & 1) + 1));
}

// a - b and b + d, wrapping: a record's fields round-trip whatever their values.
qint64 Distance(qint64 a, qint64 b)
{
    return qint64(quint64(a) - quint64(b));
}

qint64 Along(qint64 b, qint64 d)
{
    return qint64(quint64(b) + quint64(d));
}

int VarintLength(quint64 v)
{
    int n = 1;
    for (; v >= 0x80; v >>= 7)
        ++n;
    return n;
}

bool GetVarint(const char *&at, const char *end, quint64 &v)
{
    v = 0;
    for (int shift = 0; shift < 64 && at < end; shift += 7) {
        const quint8 b = quint8(*at++);
        v |= quint64(b & 0x7f) << shift;
        if ((b & 0x80) == 0)
            return true;
    }
    return false;
}

struct ShortSection
{
    qint64 seen = 0;
    std::vector<ShortRecord> records;
};

void EncodeShortSection(QByteArray &out, qint64 seen, const std::vector<ShortRecord> &records)
{
    PutVarint(out, quint64(seen));
    PutVarint(out, records.size());
    quint64 inode = 0;
    qint64 modified = 0, changed = 0;
    for (const ShortRecord &r : records) {
        const qint64 ticks = r.modifiedNs / 100;
        const quint64 fromOwn = ZigZag(Distance(r.changedNs, r.modifiedNs)); // a multiple of 100
        const quint64 fromLast = ZigZag(Distance(r.changedNs, changed));
        const bool last = VarintLength(fromLast) < VarintLength(fromOwn);
        PutVarint(out, ((r.inode - inode) << 4) | quint64(quint64(r.present & 7) << 1) | (last ? 1 : 0));
        PutVarint(out, ZigZag(Distance(ticks, modified)));
        PutVarint(out, last ? fromLast : fromOwn);
        for (int slot = 0; slot < ShortRecord::Slots; ++slot) {
            if (!r.has(slot))
                continue;
            const quint32 v = r.value[slot];
            const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
            out.append(bytes, 4);
        }
        inode = r.inode;
        modified = ticks;
        changed = r.changedNs;
    }
}

// The sections of the row of `run`, as written; false when the bytes are not a row of this
// format or fail their check.
bool DecodeShortSections(const ShortRun &run, const QByteArray &in, std::vector<ShortSection> &sections)
{
    sections.clear();
    if (!Checked({qint64(run.device), run.size}, in))
        return false;
    const char *at = in.constData();
    const char *const end = at + in.size() - CheckLength;
    if (at == end || quint8(*at++) != ShortFormat)
        return false;
    while (at < end) {
        ShortSection section;
        quint64 seen = 0, count = 0;
        if (!GetVarint(at, end, seen) || !GetVarint(at, end, count) || count > quint64(end - at))
            return false;
        section.seen = qint64(seen);
        section.records.resize(size_t(count));
        quint64 inode = 0;
        qint64 modified = 0, changed = 0;
        for (ShortRecord &r : section.records) {
            quint64 head = 0, dm = 0, dc = 0;
            if (!GetVarint(at, end, head) || !GetVarint(at, end, dm) || !GetVarint(at, end, dc))
                return false;
            r.inode = inode + (head >> 4);
            r.present = quint8((head >> 1) & 7);
            const qint64 ticks = Along(modified, UnZigZag(dm));
            r.modifiedNs = qint64(quint64(ticks) * 100);
            r.changedNs = Along((head & 1) ? changed : r.modifiedNs, UnZigZag(dc));
            for (int slot = 0; slot < ShortRecord::Slots; ++slot) {
                if (!r.has(slot))
                    continue;
                if (end - at < 4)
                    return false;
                r.value[slot] = quint32(quint8(at[0])) | quint32(quint8(at[1])) << 8
                                | quint32(quint8(at[2])) << 16 | quint32(quint8(at[3])) << 24;
                at += 4;
            }
            if (r.inode < inode)
                return false; // out of order: not a row this program wrote
            inode = r.inode;
            modified = ticks;
            changed = r.changedNs;
        }
        sections.push_back(std::move(section));
    }
    return true;
}

bool ByInode(const ShortRecord &a, const ShortRecord &b)
{
    return a.inode < b.inode;
}

} // namespace

bool FileKeyOf(FileHandle handle, FileKey &key)
{
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return false;
    KeyFromStat(st, key);
    return true;
}

bool FileKeyAt(int folderFd, const QByteArray &name, FileKey &key)
{
    struct stat st;
    if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = ENOENT;
        return false;
    }
    KeyFromStat(st, key);
    return true;
}

bool FileKeyOfPath(const QByteArray &path, FileKey &key)
{
    if (path.size() < PATH_MAX)
        return FileKeyAt(AT_FDCWD, path, key);
    QByteArray name;
    const int folder = OpenParentFolder(path, &name);
    if (folder < 0 && folder != AT_FDCWD)
        return false;
    const bool ok = FileKeyAt(folder, name, key);
    const int saved = errno;
    if (folder != AT_FDCWD)
        ::close(folder);
    errno = saved;
    return ok;
}

bool KeyMatchesEntry(const FileKey &key, const FileEntry &entry)
{
    return key.id() == entry.Id && key.size == entry.Size
        && FileTimeFromUnix(key.modifiedNs / 1000000000, key.modifiedNs % 1000000000)
               == entry.WriteTime;
}

FileKey KeyOfEntry(const FileEntry &entry, qint64 changedNs)
{
    static const FileTime Epoch = FileTimeFromUnix(0, 0);
    return FileKey{entry.Id.device, entry.Id.inode, entry.Size, qint64(entry.WriteTime - Epoch) * 100,
                   changedNs};
}

const Fingerprint *FindFingerprint(const Fingerprints &list, const Fingerprint &like)
{
    for (const Fingerprint &p : list)
        if (p.sameCoverage(like))
            return &p;
    return nullptr;
}

bool ProvenDifferent(const Fingerprints &a, const Fingerprints &b)
{
    for (const Fingerprint &p : a)
        if (const Fingerprint *q = FindFingerprint(b, p); q && q->value != p.value)
            return true;
    return false;
}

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

void FingerprintCache::storeShortRun(const ShortRun &run, std::vector<ShortRecord> records)
{
    if (!usable() || !m_storing)
        return;
    // As store(): a file changed within the last seconds is not kept.
    const qint64 recent = (now() - RecentSeconds) * 1000000000;
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [recent](const ShortRecord &r) {
                                     return r.changedNs > recent || r.modifiedNs % 100 != 0
                                         || r.inode >= ShortInodeLimit || (r.present & 7) == 0;
                                 }),
                  records.end());
    std::sort(records.begin(), records.end(), ByInode);
    records.erase(std::unique(records.begin(), records.end(),
                              [](const ShortRecord &a, const ShortRecord &b) { return a.inode == b.inode; }),
                  records.end());
    if (records.empty())
        return;
    m_pending.addShort(PendingShort{run, now(), std::move(records)});
    if (m_pending.size() >= handOver())
        flush(false);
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

void FingerprintCache::store(const FileKey &key, const Fingerprints &prints)
{
    if (!usable() || !m_storing)
        return;
    // A file changed within the last seconds is not kept: the system's clock for change times
    // advances in steps of milliseconds, so a file made anew in the same step (the same inode
    // again, its size and time set alike) could carry the same key with other contents.
    if (key.changedNs > (now() - RecentSeconds) * 1000000000)
        return;
    m_pending.add(key, now(), EncodePrints(prints));
    if (m_pending.size() >= handOver())
        flush(false);
}

void FingerprintCache::storeEncoded(const FileKey &key, QByteArrayView encoded)
{
    if (!usable() || !m_storing || key.changedNs > (now() - RecentSeconds) * 1000000000)
        return;
    m_pending.add(key, now(), encoded);
    if (m_pending.size() >= handOver())
        flush(false);
}

void FingerprintCache::storePrints(const FileKey &key, const PassPrint *prints, size_t count)
{
    if (!usable() || !m_storing || key.changedNs > (now() - RecentSeconds) * 1000000000)
        return;
    m_pending.addRaw(key, now(), prints, count);
    if (m_pending.size() >= handOver())
        flush(false);
}

void FingerprintCache::EncodingStart(QByteArray &out)
{
    out.clear();
    out.append(char(PrintsFormat));
}

void FingerprintCache::AppendFingerprint(QByteArray &out, Stage stage, qint64 offset, qint64 length,
                                         QByteArrayView hash, QByteArrayView value)
{
    AppendPrint(out, stage, offset, length, hash, value);
}

void FingerprintCache::commit()
{
    flush(true);
}

// Writes `rows` in one transaction: SQLITE_OK, or the code that stopped it (the transaction
// then rolled back). Uses the database alone, so it may run on the writing thread.
int FingerprintCache::writeRows(const Batch &rows)
{
    int rc = exec("BEGIN IMMEDIATE");
    if (rc != SQLITE_OK)
        return rc;
    rc = insertRows(rows);
    if (rc == SQLITE_OK)
        rc = exec("COMMIT");
    if (rc != SQLITE_OK) {
        exec("ROLLBACK");
        return rc;
    }
    foldLog(m_options.writeAside ? LogFramesAtEnd : LogFramesAside);
    return SQLITE_OK;
}

// Copies the log (WAL) into the database once it holds `frames` pages or more. The writing
// thread does it at 1,024 pages (4 MiB) beside the program, so the close is left with little
// to fold in; a write in the caller's thread of a program that writes aside only at 8,000 (its
// close folds the log in anyway); without a writing thread at 1,024.
void FingerprintCache::foldLog(int frames)
{
    if (m_logFrames >= frames) {
        sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        m_logFrames = 0;
    }
}

// Writes `rows` in the transaction open: SQLITE_OK or the code that stopped it.
int FingerprintCache::insertRows(const Batch &rows)
{
    // The last row stored of each file (a refresh of `seen` is only ever pending alone), in the
    // order of the table's key: each row then lands next to the one before, on pages already
    // at hand, which makes writing a large batch several times faster.
    QByteArray row;
    for (const Pending *pending : rows.latest()) {
        const Pending &p = *pending;
        sqlite3_stmt *s = p.length == 0 ? m_touch : m_upsert;
        sqlite3_bind_int64(s, 1, qint64(p.key.device));
        sqlite3_bind_int64(s, 2, qint64(p.key.inode));
        sqlite3_bind_int64(s, 3, p.key.size);
        sqlite3_bind_int64(s, 4, p.key.modifiedNs);
        sqlite3_bind_int64(s, 5, p.key.changedNs);
        sqlite3_bind_int64(s, 6, p.seen);
        if (p.length > 0) {
            // Encoded and checked here, on the writing thread, rather than where it was stored.
            if (p.raw) {
                row = rows.printsOf(p);
            } else {
                row.resize(0);
                row.append(rows.bytes.constData() + p.at, p.length);
            }
            AppendCheck(row, KeyCheck(p.key, row.constData(), row.size()));
            sqlite3_bind_blob(s, 7, row.constData(), int(row.size()), SQLITE_STATIC);
        }
        const int rc = step(s);
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE)
            return rc;
    }
    for (const PendingShort &run : rows.shortRuns)
        if (const int rc = insertShortRun(run); rc != SQLITE_OK)
            return rc;
    return SQLITE_OK;
}

// Merges the records of `run` into its row, in the transaction open: the row's other records
// stay in their sections unless not seen for the age limit or past the row's most; the
// records of the same inodes go. SQLITE_OK or the code that stopped it.
int FingerprintCache::insertShortRun(const PendingShort &run)
{
    std::vector<ShortSection> sections;
    sqlite3_bind_int64(m_shortSelect, 1, qint64(run.run.device));
    sqlite3_bind_int64(m_shortSelect, 2, run.run.size);
    int rc = sqlite3_step(m_shortSelect);
    if (rc == SQLITE_ROW) {
        const QByteArray blob = QByteArray::fromRawData(static_cast<const char *>(sqlite3_column_blob(m_shortSelect, 0)),
                                                        sqlite3_column_bytes(m_shortSelect, 0));
        if (!DecodeShortSections(run.run, blob, sections))
            sections.clear(); // not of this format: written anew
        rc = SQLITE_DONE;
    }
    sqlite3_reset(m_shortSelect);
    if (rc != SQLITE_DONE)
        return rc;
    const qint64 oldest = m_options.maxAgeDays > 0 ? run.seen - qint64(m_options.maxAgeDays) * 24 * 3600
                                                   : std::numeric_limits<qint64>::min();
    QByteArray out;
    out.append(char(ShortFormat));
    size_t kept = std::min(run.records.size(), MaxShortRecords);
    EncodeShortSection(out, run.seen, std::vector<ShortRecord>(run.records.begin(), run.records.begin() + kept));
    std::vector<ShortRecord> older;
    for (const ShortSection &section : sections) {
        if (section.seen < oldest || kept >= MaxShortRecords)
            continue;
        older.clear();
        for (const ShortRecord &r : section.records)
            if (!std::binary_search(run.records.begin(), run.records.end(), r, ByInode) && kept < MaxShortRecords) {
                older.push_back(r);
                ++kept;
            }
        if (!older.empty())
            EncodeShortSection(out, section.seen, older);
    }
    AppendCheck(out, RowCheck({qint64(run.run.device), run.run.size}, out.constData(), out.size()));
    sqlite3_bind_int64(m_shortUpsert, 1, qint64(run.run.device));
    sqlite3_bind_int64(m_shortUpsert, 2, run.run.size);
    sqlite3_bind_int64(m_shortUpsert, 3, run.seen);
    sqlite3_bind_blob(m_shortUpsert, 4, out.constData(), int(out.size()), SQLITE_STATIC);
    rc = step(m_shortUpsert);
    sqlite3_clear_bindings(m_shortUpsert);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The writing thread: takes the batches handed to it and writes them in one transaction until
// it holds rowsPerTransaction rows or is a second old (another program then waits at most that
// long, within its busy timeout), or nothing more comes for a tenth of a second; commits and
// ends when told to. Few commits matter: each writes the pages its rows changed to the log
// again, the last leaf of the table's key as often as it is committed. After a failure it writes
// nothing more and keeps what it is given for the caller.
void FingerprintCache::writeQueued()
{
    using namespace std::chrono_literals;
    size_t inTransaction = 0;
    auto began = std::chrono::steady_clock::now();
    auto fail = [this, &inTransaction](int rc) {
        if (inTransaction > 0)
            exec("ROLLBACK");
        inTransaction = 0;
        m_writeCode = rc;
    };
    for (;;) {
        Batch rows;
        bool stop = false;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            auto ready = [this] { return !m_queue.empty() || m_stop; };
            if (inTransaction > 0)
                m_wake.wait_for(hold, 100ms, ready);
            else
                m_wake.wait(hold, ready);
            if (!m_queue.empty()) {
                rows = std::move(m_queue.front());
                m_queue.pop_front();
            }
            stop = m_stop && m_queue.empty();
        }
        m_wake.notify_all(); // room in the queue
        if (!rows.empty() && m_writeCode != SQLITE_OK) {
            for (const Pending &p : rows.rows)
                m_unwritten.add(p.key, p.seen, rows.printsOf(p));
            for (PendingShort &run : rows.shortRuns)
                m_unwritten.addShort(std::move(run));
        } else if (!rows.empty()) {
            int rc = SQLITE_OK;
            if (inTransaction == 0) {
                rc = exec("BEGIN IMMEDIATE");
                began = std::chrono::steady_clock::now();
            }
            if (rc == SQLITE_OK) {
                inTransaction = qMax<size_t>(inTransaction, 1);
                rc = insertRows(rows);
            }
            if (rc != SQLITE_OK) {
                fail(rc);
                rows.swap(m_unwritten);
            } else {
                inTransaction += rows.size();
            }
        }
        if (inTransaction > 0
            && (stop || rows.empty() || inTransaction >= size_t(m_options.rowsPerTransaction)
                || std::chrono::steady_clock::now() - began >= 1s)) {
            const int rc = exec("COMMIT");
            if (rc != SQLITE_OK)
                fail(rc);
            inTransaction = 0;
            if (!stop)
                foldLog(LogFramesAside);
        }
        if (stop)
            return;
    }
}

// What a write's code means: true when the rows were written; false when they could not be
// now (another program holds the cache, or the size cap is reached) or for a fault, which is
// then reported.
bool FingerprintCache::written(int code)
{
    if (code == SQLITE_OK)
        return true;
    // The cap of the file's size, not the disk: room is made and the write tried once more.
    if ((code & 0xff) == SQLITE_FULL && pragma("PRAGMA page_count") >= pragma("PRAGMA max_page_count"))
        return false;
    failed(code, "store");
    return false;
}

// After a write of `rows`: the size cap kept; rows that could not be written are tried once
// more after pruning, else kept for the next batch while another program holds the cache, and
// dropped at the end or when they grow far past a batch (a lost row only costs a read in a
// later run).
void FingerprintCache::settle(bool ok, bool final, Batch &rows)
{
    if (!usable())
        return;
    if (ok) {
        pruneBySize();
        return;
    }
    if (pruneBySize() && written(writeRows(rows)))
        return;
    if (!usable() || final || rows.size() >= size_t(8) * size_t(m_options.rowsPerTransaction))
        return;
    for (const Pending *latest : rows.latest()) {
        const Pending &p = *latest;
        if (!m_pending.find(Id{p.key.device, p.key.inode})) // a row stored since is newer
            m_pending.add(p.key, p.seen, rows.printsOf(p));
    }
    for (PendingShort &run : rows.shortRuns)
        if (std::none_of(m_pending.shortRuns.begin(), m_pending.shortRuns.end(),
                         [&run](const PendingShort &p) { return p.run == run.run; }))
            m_pending.addShort(std::move(run));
}

void FingerprintCache::flush(bool final)
{
    if (!final && m_options.writeAside && usable() && !m_pending.empty() && !m_reading && m_db) {
        // Handed to the writing thread; the caller waits only while it is far behind.
        if (!m_writer.joinable()) {
            m_writeCode = SQLITE_OK;
            m_stop = false;
            m_writer = std::thread([this] { writeQueued(); });
        }
        Batch rows;
        rows.swap(m_pending);
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait(hold, [this] { return m_queue.size() < QueuedBatches; });
            m_queue.push_back(std::move(rows));
        }
        m_wake.notify_all();
        return;
    }
    await();
    if (!usable() || m_pending.empty() || (m_reading && !final) || !ensureOpen())
        return;
    if (m_reading) {
        m_reading = false;
        exec("COMMIT");
    }
    Batch rows;
    rows.swap(m_pending);
    settle(written(writeRows(rows)), final, rows);
}

void FingerprintCache::await()
{
    if (!m_writer.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_writer.join();
    m_stop = false;
    Batch rows;
    rows.swap(m_unwritten);
    settle(written(m_writeCode), false, rows);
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

// How many stored rows are kept before they are written: a batch of its own with the writing
// thread (which gathers them into larger transactions), else a transaction's worth. The pass
// stores rows in the order of the table's key (by size), so a short batch costs no more to
// write than a long one, and its close is left with only the last few hundred to write.
size_t FingerprintCache::handOver() const
{
    constexpr size_t Handed = 512;
    const size_t rows = size_t(m_options.rowsPerTransaction);
    return m_options.writeAside ? qMin(rows, Handed) : rows;
}

void FingerprintCache::Batch::add(const FileKey &key, qint64 seen, QByteArrayView prints)
{
    rows.push_back(Pending{key, seen, quint32(bytes.size()), quint32(prints.size())});
    bytes.append(prints);
}

void FingerprintCache::Batch::addRaw(const FileKey &key, qint64 seen, const PassPrint *prints, size_t count)
{
    const qsizetype n = qsizetype(count * sizeof(PassPrint));
    rows.push_back(Pending{key, seen, quint32(bytes.size()), quint32(n), true});
    bytes.append(reinterpret_cast<const char *>(prints), n);
}

QByteArray FingerprintCache::Batch::printsOf(const Pending &p) const
{
    if (!p.raw)
        return bytes.mid(p.at, p.length);
    QByteArray out;
    EncodingStart(out);
    const size_t count = p.length / sizeof(PassPrint);
    for (size_t i = 0; i < count; ++i) {
        PassPrint print;
        std::memcpy(&print, bytes.constData() + p.at + i * sizeof(PassPrint), sizeof print);
        const quint64 value[2] = {print.low, print.high};
        AppendPrint(out, print.stage, print.offset, print.length, CommonHashName(),
                    QByteArrayView(reinterpret_cast<const char *>(value), 16));
    }
    return out;
}

const FingerprintCache::Pending *FingerprintCache::Batch::find(const Id &id) const
{
    for (; indexed < rows.size(); ++indexed)
        last.insert(Id{rows[indexed].key.device, rows[indexed].key.inode}, quint32(indexed));
    const auto it = last.constFind(id);
    return it == last.cend() ? nullptr : &rows[*it];
}

std::vector<const FingerprintCache::Pending *> FingerprintCache::Batch::latest() const
{
    std::vector<const Pending *> order;
    order.reserve(rows.size());
    for (const Pending &p : rows)
        order.push_back(&p);
    auto id = [](const Pending *p) { return std::tuple(qint64(p->key.device), p->key.size, qint64(p->key.inode)); };
    std::stable_sort(order.begin(), order.end(), [&](const Pending *a, const Pending *b) { return id(a) < id(b); });
    // Of the rows of one file the last stored stands.
    size_t kept = 0;
    for (size_t i = 0; i < order.size(); ++i)
        if (i + 1 == order.size() || id(order[i + 1]) != id(order[i]))
            order[kept++] = order[i];
    order.resize(kept);
    return order;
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
