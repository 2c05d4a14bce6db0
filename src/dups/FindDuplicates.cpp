// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/FindDuplicates.h"

#include "run/NumberForms.h"
#include "run/ProgressHost.h"
#include "run/RunState.h"
#include "run/FileTable.h"
#include "run/Paths.h"
#include "dups/CompareContents.h"
#include "dups/DupResults.h"
#include "dups/DupSink.h"
#include "results/RunResults.h"
#include "platform/Dialogs.h"
#include "platform/FileAccess.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace tf {

namespace {

// A run whose last index minus its first is greater than this is a large run: its members'
// first bytes are read once and pairs with different first bytes are never compared.
constexpr qsizetype LargeRunSpan = 15;
constexpr qint64 HeadLength = 512;

// Screening of large runs. Members whose first bytes match are told apart by a hash of their
// first PrefixLength bytes and then by a hash of the whole file, each file read once per stage,
// so a run of many files with one common header costs a read per file instead of a comparison
// per pair. A hash only rules pairs out: every pair that is put in a group is still confirmed
// by CompareContents (or, for files that lie wholly in their first bytes, by ConfirmContents).
// Sets of fewer than RefineFrom members are not hashed, since comparing them directly costs no
// more.
constexpr qint64 PrefixLength = 65536;
constexpr qint64 HashChunk = 262144;
constexpr size_t RefineFrom = 3;

// Screening of small runs: each member's first SmallHeadLength bytes are read once, so a pair
// whose first bytes differ costs no comparison, and a pair of files that both lie wholly in
// their first bytes is told equal or not by those bytes (both lengths and every byte compared,
// as CompareContents does); equal ones are confirmed by reading both files afresh before they
// are grouped. Only pairs of longer files with equal first bytes are still compared block by
// block.
//
// Every file is held to what the loading walk measured of it (length, time, identity) each
// time it is opened, and after the last block of a comparison. A file that is not as measured,
// reads shorter than its length or cannot be read is set aside at once: it is never compared
// again in its run, so a run of files whose length lies costs one read per file.
constexpr qint64 SmallHeadLength = 8192;

// A fast 64-bit hash over a byte stream fed in chunks whose lengths are multiples of 8 (the
// last one excepted).
class StreamHash
{
public:
    void add(const char *p, size_t n)
    {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            quint64 w;
            std::memcpy(&w, p + i, 8);
            m_h ^= w * 0x87C37B91114253D5ull;
            m_h = rotl(m_h, 31) * 0x4CF5AD432745937Full;
        }
        for (; i < n; ++i) {
            m_h ^= quint64(quint8(p[i])) * 0x100000001B3ull;
            m_h = rotl(m_h, 11) * 0x9E3779B97F4A7C15ull;
        }
        m_length += n;
    }

    quint64 value() const
    {
        quint64 h = m_h ^ m_length;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        h *= 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 33;
        return h;
    }

private:
    static quint64 rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }
    quint64 m_h = 0x9E3779B97F4A7C15ull;
    quint64 m_length = 0;
};

enum class HashResult { Done, Failed, Stopped };

bool idKnown(const FileId &id)
{
    return id.inode != 0;
}

class Pass
{
public:
    Pass(ProgressHost &host, RunResults &results, DupSink &sink)
        : m_host(host), m_r(results), m_sink(sink),
          m_n(qMin<qsizetype>(FileCount, FileTable.size()))
    {
    }

    void run()
    {
        start();
        qsizetype k = 1;
        while (k <= m_n && FileTable(k).Size == 0)
            ++k;
        while (k <= m_n) {
            qsizetype e = k;
            while (e < m_n && FileTable(e + 1).Size == FileTable(k).Size)
                ++e;
            const bool goOn = examineRun(k, e);
            if (e - k > LargeRunSpan)
                std::vector<Head>().swap(m_heads); // the first bytes of a large run go with it
            if (!goOn || !yieldAndGoOn())
                break;
            k = e + 1;
        }
        finish();
    }

private:
    // What was read of a member's first bytes.
    struct Head
    {
        QByteArray bytes;   // large runs: the first bytes; empty when they could not be read
        qint64 length = -1; // small runs: the bytes held; -1: none read
        bool whole = false; // the bytes held are the file's whole contents
    };

    // Where a member of a large run stands in the screening.
    struct Screen
    {
        int headSet = -1; // the set of members with the same first bytes; -1: none read
        int leaf = -1;    // the set of members not ruled out from each other by a hash
    };

    void start()
    {
        m_r.clearDuplicates();
        m_r.duplicatesRan = true;
        m_sink.setRunButtonsEnabled(false);
        m_host.clearBar();
        ProgressStep = m_n > 0 ? float(m_host.barScaleWidth()) / float(m_n) : 0.0f;
        ProgressPos = 0;
        DupWindowOpen = true;
        m_sink.passStarted();
        m_sink.setPointers(Pointer::ArrowHourglass, Pointer::ArrowHourglass);
    }

    // Yields, waits while paused; false when the pass is to end (a stop or an exit).
    bool yieldAndGoOn()
    {
        YieldAndWait(m_host);
        return SearchState != StateCancelling && SearchState != StateExiting;
    }

    void progress(qsizetype p, qsizetype e)
    {
        const bool inSet = e - p > LargeRunSpan;
        ProgressPos = ProgressStep * float(p);
        m_host.fillBar(ProgressPos);
        QString percent;
        if (inSet)
            percent = SignedTenths(RoundHalfEven(1000.0 * double(p) / double(m_n)));
        else
            percent = SignedForm(RoundHalfEven(100.0 * double(p) / double(m_n)));
        percent += QStringLiteral(" %");
        if (inSet) {
            m_host.setProgressText(QStringLiteral("Searching (set of ") + GroupedForm0(e - p) +
                                   QStringLiteral(" files) ") + percent + QStringLiteral(" done"));
        } else {
            m_host.setProgressText(QStringLiteral("Searching, ") + percent + QStringLiteral(" done"));
            if (m_host.isMinimised())
                m_host.setCaption(QStringLiteral("Twinfold - ") + percent);
        }
    }

    // Made before every new group; false when the sink has no room for it and the pass ends.
    bool partCheck()
    {
        if (m_sink.groupStarting())
            return true;
        m_r.duplicatesFull = true;
        return false;
    }

    static FileFacts measured(const FileEntry &f)
    {
        FileFacts facts;
        facts.size = f.Size;
        facts.time = f.WriteTime;
        facts.id = f.Id;
        return facts;
    }

    // Whether a file just opened is the one the loading walk measured.
    static bool asMeasured(FileHandle h, const FileEntry &f)
    {
        FileTime time = 0;
        FileId id;
        return FileSizeOf(h) == f.Size && LastWriteTimeOfHandle(h, time) && time == f.WriteTime
               && FileIdOf(h, id) && (!idKnown(f.Id) || id == f.Id);
    }

    // Names a file that could not be opened or read, once per path.
    void report(const FileEntry &f, int error)
    {
        const QByteArray &path = f.FullPath.encoded();
        if (m_reported.contains(path))
            return;
        m_reported.insert(path);
        m_host.cannotRead(path, error);
    }

    bool isOut(qsizetype j, qsizetype k) const { return m_out[size_t(j - k)] != 0; }

    // Sets a member of the run aside for the rest of the run: it has changed, reads shorter
    // than its length, or cannot be read.
    void setAside(qsizetype j, qsizetype k, const FileOutcome &outcome)
    {
        m_out[size_t(j - k)] = 1;
        if (outcome.fate == FileFate::Unreadable)
            report(FileTable(j), outcome.error);
    }

    // Opens a member to read its first bytes (or a hash); sets it aside and gives InvalidHandle
    // when it cannot be opened or is not as measured.
    FileHandle openMember(qsizetype j, qsizetype k)
    {
        const FileEntry &f = FileTable(j);
        const FileHandle h = OpenForRead(f.FullPath.encoded());
        if (h == InvalidHandle) {
            setAside(j, k, FailureOutcome(errno));
            return InvalidHandle;
        }
        if (!asMeasured(h, f)) {
            CloseFileHandle(h);
            setAside(j, k, {FileFate::Changed, 0});
            return InvalidHandle;
        }
        return h;
    }

    // Reads exactly n bytes of a member; a member that gives fewer or fails is set aside.
    bool readMember(FileHandle h, char *buffer, qint64 n, qsizetype j, qsizetype k)
    {
        const qint64 got = ReadFull(h, buffer, n);
        if (got == n)
            return true;
        setAside(j, k, got < 0 ? FileOutcome{FileFate::Unreadable, errno} : FileOutcome{FileFate::Changed, 0});
        return false;
    }

    void readHeads(qsizetype k, qsizetype e)
    {
        const bool large = e - k > LargeRunSpan;
        m_heads.assign(size_t(e - k + 1), Head());
        m_out.assign(size_t(e - k + 1), 0);
        if (!large && e > k && m_smallHeads.isEmpty())
            m_smallHeads.resize(int((LargeRunSpan + 1) * SmallHeadLength));
        for (qsizetype j = k; j <= e; ++j) {
            FileEntry &f = FileTable(j);
            if (large) {
                QByteArray head(int(qMin(f.Size, HeadLength)), '\0');
                const FileHandle h = openMember(j, k);
                if (h != InvalidHandle) {
                    const qint64 got = ReadFull(h, head.data(), head.size());
                    if (got == head.size()) {
                        m_heads[size_t(j - k)].bytes = head;
                        m_heads[size_t(j - k)].whole = f.Size == head.size();
                    } else if (got >= 0) {
                        setAside(j, k, {FileFate::Changed, 0});
                    } else {
                        // First bytes that cannot be read take the entry out of the pass.
                        report(f, errno);
                        f.Grouped = true;
                    }
                    CloseFileHandle(h);
                }
                // A head is at most 512 bytes: one yield per sixteen of them, and after the last.
                if ((j - k) % 16 == 15 || j == e)
                    m_host.yield();
            } else if (e > k && !f.Grouped) {
                readSmallHead(j, k, m_smallHeads.data() + (j - k) * SmallHeadLength);
            }
        }
        // A small run reads at most sixteen short heads: one yield for all of them (none for a
        // run of one file, which reads nothing).
        if (!large && e > k)
            m_host.yield();
    }

    // The first bytes of a member of a small run; a member that cannot be opened or read, or
    // is not as measured, is set aside.
    void readSmallHead(qsizetype j, qsizetype k, char *buffer)
    {
        const FileHandle h = openMember(j, k);
        if (h == InvalidHandle)
            return;
        const qint64 size = FileTable(j).Size;
        const qint64 n = qMin(size, SmallHeadLength);
        if (readMember(h, buffer, n, j, k)) {
            Head &head = m_heads[size_t(j - k)];
            head.length = n;
            head.whole = size == n;
        }
        CloseFileHandle(h);
    }

    enum class Verdict { Different, Equal, Compare };

    // What the first bytes tell of two members of a run.
    Verdict byHeads(qsizetype a, qsizetype b, qsizetype k, bool large) const
    {
        const Head &x = m_heads[size_t(a - k)];
        const Head &y = m_heads[size_t(b - k)];
        if (large) {
            const QByteArray &ha = x.bytes;
            const QByteArray &hb = y.bytes;
            if (ha.isEmpty() || hb.isEmpty())
                return Verdict::Compare;
            if (ha != hb)
                return Verdict::Different;
            return x.whole && y.whole ? Verdict::Equal : Verdict::Compare;
        }
        if (x.length < 0 || y.length < 0)
            return Verdict::Compare;
        if (x.length != y.length
            || std::memcmp(m_smallHeads.constData() + (a - k) * SmallHeadLength,
                           m_smallHeads.constData() + (b - k) * SmallHeadLength, size_t(x.length)) != 0)
            return Verdict::Different;
        return x.whole && y.whole ? Verdict::Equal : Verdict::Compare;
    }

    // Hashes the first `length` bytes of member j; Failed when it was set aside, Stopped when a
    // stop or exit came meanwhile.
    HashResult hashOf(qsizetype j, qsizetype k, qint64 length, quint64 &out)
    {
        const FileHandle h = openMember(j, k);
        if (h == InvalidHandle)
            return HashResult::Failed;
        StreamHash hash;
        HashResult result = HashResult::Done;
        qint64 done = 0;
        while (done < length) {
            const qint64 n = qMin(HashChunk, length - done);
            if (!readMember(h, m_buffer.data(), n, j, k)) {
                result = HashResult::Failed;
                break;
            }
            hash.add(m_buffer.constData(), size_t(n));
            done += n;
            if (!yieldAndGoOn()) {
                result = HashResult::Stopped;
                break;
            }
        }
        CloseFileHandle(h);
        out = hash.value();
        return result;
    }

    // Splits a set of members by the hash of their first `length` bytes; members that cannot
    // be hashed are set aside. Gives false on a stop.
    bool split(const std::vector<qsizetype> &members, qint64 length, qsizetype k,
               std::vector<std::vector<qsizetype>> &parts)
    {
        QHash<quint64, int> byHash;
        for (qsizetype j : members) {
            quint64 value = 0;
            const HashResult res = hashOf(j, k, length, value);
            if (res == HashResult::Stopped)
                return false;
            if (res == HashResult::Failed)
                continue;
            auto it = byHash.find(value);
            if (it == byHash.end()) {
                it = byHash.insert(value, int(parts.size()));
                parts.emplace_back();
            }
            parts[size_t(*it)].push_back(j);
        }
        return true;
    }

    void addLeaf(const std::vector<qsizetype> &members, qsizetype k)
    {
        for (qsizetype j : members)
            m_screen[size_t(j - k)].leaf = int(m_leaves.size());
        m_leaves.push_back(members);
    }

    // Sorts the members of a large run into sets that may hold equal contents. Gives false on
    // a stop.
    bool screen(qsizetype k, qsizetype e)
    {
        m_screen.assign(size_t(e - k + 1), Screen());
        m_headSets.clear();
        m_leaves.clear();
        const qint64 size = FileTable(k).Size;
        QHash<QByteArray, int> byHead;
        for (qsizetype j = k; j <= e; ++j) {
            const FileEntry &f = FileTable(j);
            // Every member still taking part has its first bytes.
            if (f.Grouped || isOut(j, k))
                continue;
            const QByteArray &head = m_heads[size_t(j - k)].bytes;
            auto it = byHead.find(head);
            if (it == byHead.end()) {
                it = byHead.insert(head, int(m_headSets.size()));
                m_headSets.emplace_back();
            }
            m_screen[size_t(j - k)].headSet = *it;
            m_headSets[size_t(*it)].push_back(j);
        }
        if (size > HeadLength && m_buffer.isEmpty())
            m_buffer.resize(int(HashChunk));
        for (size_t s = 0; s < m_headSets.size(); ++s) {
            const std::vector<qsizetype> &set = m_headSets[s];
            if (size <= HeadLength || set.size() < RefineFrom) {
                addLeaf(set, k);
                continue;
            }
            std::vector<std::vector<qsizetype>> byPrefix;
            if (!split(set, qMin(size, PrefixLength), k, byPrefix))
                return false;
            for (const std::vector<qsizetype> &sub : byPrefix) {
                if (size <= PrefixLength || sub.size() < RefineFrom) {
                    addLeaf(sub, k);
                    continue;
                }
                std::vector<std::vector<qsizetype>> byWhole;
                if (!split(sub, size, k, byWhole))
                    return false;
                for (const std::vector<qsizetype> &leaf : byWhole)
                    addLeaf(leaf, k);
            }
        }
        return true;
    }

    // The entries after l that may hold l's contents, in table order.
    void candidates(qsizetype l, qsizetype k, qsizetype e, bool large, std::vector<qsizetype> &out)
    {
        out.clear();
        const Screen *s = large ? &m_screen[size_t(l - k)] : nullptr;
        if (!s || s->leaf < 0) {
            for (qsizetype j = l + 1; j <= e; ++j)
                out.push_back(j);
            return;
        }
        // A leaf holds its members in table order.
        const std::vector<qsizetype> &leaf = m_leaves[size_t(s->leaf)];
        for (auto it = std::upper_bound(leaf.begin(), leaf.end(), l); it != leaf.end(); ++it)
            out.push_back(*it);
    }

    // Compares members l and j in full; sets aside whichever turned out changed or unreadable.
    bool compare(qsizetype l, qsizetype j, qsizetype k)
    {
        const FileEntry &a = FileTable(l);
        const FileEntry &b = FileTable(j);
        const FileFacts fa = measured(a);
        const FileFacts fb = measured(b);
        const Comparison c = CompareContents(MeasuredFile{a.FullPath.encoded(), &fa},
                                             MeasuredFile{b.FullPath.encoded(), &fb},
                                             [this] { m_host.yield(); });
        if (c.first.fate != FileFate::Fine)
            setAside(l, k, c.first);
        if (c.second.fate != FileFate::Fine)
            setAside(j, k, c.second);
        return c.equal;
    }

    // Confirms that member j still holds the first bytes read of it, which are its whole
    // contents; sets it aside when not.
    bool confirm(qsizetype j, qsizetype k, bool large)
    {
        const FileEntry &f = FileTable(j);
        const FileFacts facts = measured(f);
        const Head &head = m_heads[size_t(j - k)];
        const QByteArrayView bytes = large ? QByteArrayView(head.bytes)
                                           : QByteArrayView(m_smallHeads.constData() + (j - k) * SmallHeadLength,
                                                            head.length);
        const FileOutcome outcome = ConfirmContents(MeasuredFile{f.FullPath.encoded(), &facts}, bytes);
        if (outcome.fate == FileFate::Fine)
            return true;
        setAside(j, k, outcome);
        return false;
    }

    // A file that was put in a group is settled under every name it has in the table: another
    // entry for it (a hard link, a second target over the same folder) is neither put in a
    // group with it nor listed in a group of its own, so each file is listed at most once.
    void settle(const FileEntry &f)
    {
        if (idKnown(f.Id))
            m_settled.insert({f.Id.device, f.Id.inode});
    }
    bool settled(const FileEntry &f) const
    {
        return idKnown(f.Id) && !m_settled.empty() && m_settled.count({f.Id.device, f.Id.inode}) > 0;
    }

    // Gives false when the pass is to end.
    bool examineRun(qsizetype k, qsizetype e)
    {
        const bool large = e - k > LargeRunSpan;
        m_settled.clear();
        const bool goOn = compareRun(k, e, large);
        // The other names of settled files take no further part either.
        if (!m_settled.empty())
            for (qsizetype j = k; j <= e; ++j)
                if (settled(FileTable(j)))
                    FileTable(j).Grouped = true;
        return goOn;
    }

    bool compareRun(qsizetype k, qsizetype e, bool large)
    {
        readHeads(k, e);
        if (large && !screen(k, e))
            return false;
        std::vector<qsizetype> cand;
        for (qsizetype l = k; l < e; ++l) {
            FileEntry &first = FileTable(l);
            int group = -1;
            if (!first.Grouped && !isOut(l, k) && !settled(first)) {
                candidates(l, k, e, large, cand);
                for (qsizetype j : cand) {
                    // A first member found changed takes no further part, even in its group.
                    if (isOut(l, k))
                        break;
                    FileEntry &other = FileTable(j);
                    const bool sameFile = idKnown(other.Id) && other.Id == first.Id;
                    bool equal = false;
                    bool worked = false; // a comparison read the files
                    if (!other.Grouped && !isOut(j, k) && !sameFile && !settled(other)) {
                        const Verdict v = byHeads(l, j, k, large);
                        worked = v != Verdict::Different;
                        if (v == Verdict::Compare)
                            equal = compare(l, j, k);
                        else if (v == Verdict::Equal)
                            equal = confirm(l, k, large) && confirm(j, k, large);
                    }
                    if (equal) {
                        if (group < 0) {
                            if (!partCheck())
                                return false;
                            group = m_r.addDupGroup(first.Size);
                            m_r.addDupMember(group, FileRef::of(first));
                            m_r.addDupMember(group, FileRef::of(other));
                            m_sink.groupAdded(group, j);
                            first.Grouped = true;
                            settle(first);
                        } else {
                            m_r.addDupMember(group, FileRef::of(other));
                            m_sink.memberAdded(group);
                        }
                        other.Grouped = true;
                        settle(other);
                    }
                    // A pair told apart by the first bytes held in memory costs too little to
                    // yield for; the yield after each first member follows soon.
                    if ((worked || equal) && !yieldAndGoOn())
                        return false;
                }
            }
            if (group >= 0) {
                m_r.completeDupGroup(group);
                m_sink.groupCompleted(group);
            }
            progress(l, e);
            if (!yieldAndGoOn())
                return false;
        }
        progress(e, e);
        return true;
    }

    void finish()
    {
        QString caption = QStringLiteral("Twinfold - Duplicate Files");
        m_sink.listEnded();
        const bool anyListed = !m_r.dupGroups().empty();
        if (!anyListed)
            caption += QStringLiteral(" (empty)");
        m_sink.setCaption(caption);
        m_sink.setRunButtonsEnabled(true);
        if (SearchState == StateExiting) {
            m_sink.unload();
            return;
        }
        EndPhase();
        m_sink.passEnded(anyListed);
    }

    ProgressHost &m_host;
    RunResults &m_r;
    DupSink &m_sink;
    const qsizetype m_n;

    std::vector<Screen> m_screen;             // per member of the large run being examined
    std::vector<std::vector<qsizetype>> m_headSets;
    std::vector<std::vector<qsizetype>> m_leaves;
    QByteArray m_buffer;
    std::vector<Head> m_heads;  // per member of the run being examined
    QByteArray m_smallHeads;    // the first bytes of a small run's members, SmallHeadLength apart
    std::set<std::pair<quint64, quint64>> m_settled; // files grouped in the run being examined
    std::vector<char> m_out;   // per member of the run: set aside (changed, short, unreadable)
    QSet<QByteArray> m_reported; // paths named as unreadable
};

} // namespace

void FindDuplicates(ProgressHost &host, RunResults &results, DupSink &sink)
{
    Pass(host, results, sink).run();
}

void FindDuplicates(ProgressHost &host, DupResults &trees, DupSink &window)
{
    DupTreeSink sink(trees, window);
    FindDuplicates(host, trees.data(), sink);
}

} // namespace tf
