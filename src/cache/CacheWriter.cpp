// SPDX-License-Identifier: GPL-3.0-or-later
// The fingerprint cache's writer:
//   store     a row stored is kept in memory (the pending rows, which lookups see first), a
//             file changed in the last seconds not at all;
//   hand over a batch of rows at a time to the writing thread (or, without one, written in the
//             caller's thread), each written in a short transaction, so two runs at once wait
//             for each other only for the length of one batch;
//   fold      the database's log folded into it beside the program as it grows;
//   settle    what a batch's write came to: rows written are dropped from memory, a failure
//             leaves the cache inert.
#include "cache/FingerprintCache.h"

#include "cache/CacheEncoding.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

namespace tf {

using namespace encoding;

namespace {

constexpr qint64 RecentSeconds = 2; // files changed this recently are not stored

} // namespace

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

} // namespace tf
