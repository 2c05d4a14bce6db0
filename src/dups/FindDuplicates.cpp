// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/FindDuplicates.h"

#include "run/NumberForms.h"
#include "run/ProgressHost.h"
#include "run/RunState.h"
#include "run/FileTable.h"
#include "run/Paths.h"
#include "dups/CompareContents.h"
#include "dups/DupSink.h"
#include "dups/ReadAhead.h"
#include "cache/FingerprintCache.h"
#include "results/RunResults.h"
#include "platform/Dialogs.h"
#include "platform/FileAccess.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <xxhash.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <map>
#include <utility>
#include <vector>

namespace tf {

namespace {

FingerprintCache *g_cache = nullptr;

// The name the fingerprints the pass computes are kept under: XXH3, 128 bits, of the bytes.
const QByteArray &HashName()
{
    static const QByteArray name("xxh3-128");
    return name;
}

// A run whose last index minus its first is greater than this is a large run: its members'
// first bytes are read once and pairs with different first bytes are never compared.
constexpr qsizetype LargeRunSpan = 15;
constexpr qint64 HeadLength = 512;

// Staged screening. After the first bytes (below), the members of a run that are still tied
// are told apart by what reads the least: first a hash of their last TailLength bytes (which
// catches files that differ only near their end), then, while three or more are still tied,
// by hashes of the next stretch of each, starting at FirstStretch bytes and doubling, so a
// file that differs from every other one is dropped after about twice the bytes it shares
// with them. Two tied files are never hashed further: the comparison that confirms them reads
// each of their bytes once, which is less. The last stretch (the one that would reach the
// tail) is not hashed either: tied files are nearly always equal there, and the confirmation
// reads it anyway. A hash only rules pairs out: every pair that is put in a group is still
// confirmed by CompareContents (or, for files that lie wholly in their first bytes, by
// ConfirmContents). Pairs of files of at most TailFrom bytes skip the tail: comparing them
// directly costs no more.
constexpr qint64 TailLength = 4096;
constexpr qint64 TailFrom = 65536;
constexpr qint64 FirstStretch = 65536;
constexpr qint64 HashChunk = 262144;

// Screening of small runs of three or more: each member's first SmallHeadLength bytes are read
// once, so a pair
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
// A run of two is compared directly: reading first bytes would only add an open of each file.
constexpr qsizetype SmallHeadsFrom = 3;

// The cache's lookups before the pass yield after this many (a few milliseconds' worth).
constexpr qsizetype LookupsPerYield = 2048;
// The most blocks where a comparison found a file different from another one (Stage::Parting)
// that the cache keeps of one file: each is a fingerprint of 20-24 bytes, and a file compared
// with more others than this is compared again with the rest in the next run.
constexpr int MaxPartings = 32;
// With readers a run of two has its first bytes read too (by them, beside the pass).
constexpr bool PairHeads = true;
// How many reads the readers may be ahead of the pass: it bounds the bytes they hold (at most
// SmallHeadLength each).
constexpr size_t ReadWindow = 256;
// How many of a large run's comparisons with one first member a reader makes together beside
// the pass (reading the first member once for them).
constexpr size_t BesideTogether = 16;
// The members of a large run go to the readers this many to a read, so the pass takes their
// first bytes a batch at a time rather than one hand-over per file.
constexpr size_t LargeJobMembers = 8;

// A stretch's hash (XXH3, 128 bits). Two are told apart by their lowest 32 bits alone, which
// is all the cache keeps of a short file (ShortRecord): every hash the pass holds, read,
// computed or known from the cache, then compares alike with every other. A collision only
// costs a comparison, never a result.
struct StretchHash
{
    quint64 low = 0, high = 0;
    bool operator==(const StretchHash &o) const { return quint32(low) == quint32(o.low); }
};

size_t qHash(const StretchHash &h, size_t seed = 0)
{
    return size_t(quint32(h.low)) ^ seed;
}

StretchHash HashOf(const ContentHash &h)
{
    return {h.low, h.high};
}

// What a fingerprint covers, with every hash of a whole file as one: the first bytes of a file
// that lies wholly in them, the block where a comparison parted from another when it is the
// whole file, and the whole file a comparison read are the same XXH3 of the same bytes.
Stage Covering(Stage stage, qint64 offset, qint64 length, qint64 size)
{
    const bool whole = offset == 0 && length == size
                    && (stage == Stage::Head || stage == Stage::Parting || stage == Stage::Whole);
    return whole ? Stage::Whole : stage;
}

// A fingerprint of the pass's hash ("xxh3-128"), as the pass holds it: no heap. Its stage is
// as Covering gives it.
struct KnownPrint
{
    qint64 offset = 0, length = 0;
    StretchHash value;
    Stage stage = Stage::Head;
    bool sameCoverage(const KnownPrint &o) const
    {
        return stage == o.stage && offset == o.offset && length == o.length;
    }
};

// True when some stretch both lists cover has different hashes: the files differ.
bool PrintsDiffer(const std::vector<KnownPrint> &a, const std::vector<KnownPrint> &b)
{
    for (const KnownPrint &p : a)
        for (const KnownPrint &q : b)
            if (p.sameCoverage(q) && !(p.value == q.value))
                return true;
    return false;
}

enum class HashResult { Done, Failed, Stopped };

StretchHash HashOfBytes(const char *data, qint64 n)
{
    const XXH128_hash_t value = XXH3_128bits(data, size_t(n));
    return {value.low64, value.high64};
}

bool idKnown(const FileId &id)
{
    return id.inode != 0;
}

class Pass
{
public:
    Pass(ProgressHost &host, FileTable &table, RunResults &results, DupSink &sink)
        : m_host(host), m_table(table), m_r(results), m_sink(sink), m_n(table.count()),
          m_cache(g_cache && g_cache->usable() ? g_cache : nullptr)
    {
    }
    ~Pass() { XXH3_freeState(m_state); }
    Pass(const Pass &) = delete;
    Pass &operator=(const Pass &) = delete;

    void run()
    {
        start();
        qsizetype k = 1;
        while (k <= m_n && m_table(k).Size == 0)
            ++k;
        lookUpPass(k);
        quint32 folders = 0;
        for (qsizetype j = k; j <= m_n; ++j)
            if (const quint32 f = m_table(j).Folder; f != FileEntry::NoFolder)
                folders = std::max(folders, f + 1);
        m_folders = std::make_unique<FolderDescriptors>(folders, FolderDescriptors::defaultBudget());
        const int readers = ReadAheadThreads();
        if (readers > 0) {
            m_readers = std::make_unique<HeadReaders>(readers, ReadWindow, m_folders.get());
            m_planE = k - 1;
            m_planJ = k;
        }
        // The records examined to their end: a pass that ends before the last one was stopped
        // (or found its list full).
        qsizetype examined = k - 1;
        // The sort before the pass takes no yield, so one comes before the first run: the
        // readers' first reads are not added to the time the events wait.
        const bool started = yieldAndGoOn();
        while (started && k <= m_n) {
            qsizetype e = k;
            while (e < m_n && m_table(e + 1).Size == m_table(k).Size)
                ++e;
            const bool goOn = examineRun(k, e);
            if (goOn)
                examined = e;
            m_sink.groupsFinal();
            if (e - k > LargeRunSpan)
                std::vector<Head>().swap(m_heads); // the first bytes of a large run go with it
            if (!goOn || !yieldAndGoOn())
                break;
            k = e + 1;
        }
        m_readers.reset();
        m_folders.reset();
        m_r.duplicatesStopped = examined < m_n && !m_r.duplicatesFull;
        finish();
    }

private:
    // What was read of a member's first bytes.
    struct Head
    {
        QByteArray bytes;   // large runs: the first bytes; empty when they could not be read
        qint64 length = -1; // small runs: the bytes held; -1: none read
        const char *small = nullptr; // small runs: where they are held (in m_smallHeads, or in
                                     // what the readers handed over for the run)
        bool whole = false; // the bytes held are the file's whole contents
        bool hashed = false; // `head` holds the hash of the first bytes (read or from the cache)
        StretchHash head;   // the hash of the first bytes
        StretchHash tail;   // files longer than TailFrom: the hash of their last bytes
    };

    // What the cache knows of a candidate, looked up before the pass reads anything: the
    // hashes of its first and last bytes held apart, anything else as the cache gave it (kept
    // aside, it is rare). The key is the record's with the change time below.
    struct Prefetched
    {
        quint32 entry = 0;      // table index
        qint32 headLength = -1; // -1: no hash of the first bytes
        quint32 othersAt = 0;   // its other fingerprints: m_prefetchedOthers from here on
        quint16 others = 0;     // how many
        bool hasTail = false;
        qint64 changedNs = 0;
        StretchHash head, tail;
        FileKey key(const FileTable &table) const { return KeyOfEntry(table(entry), changedNs); }
    };
    std::pair<const KnownPrint *, const KnownPrint *> othersOf(const Prefetched &p) const
    {
        const KnownPrint *first = m_prefetchedOthers.data() + p.othersAt;
        return {first, first + p.others};
    }
    // What the cache knew of a candidate, if anything.
    const Prefetched *prefetchedOf(qsizetype j) const
    {
        auto it = std::lower_bound(m_prefetched.begin(), m_prefetched.end(), j,
                                   [](const Prefetched &p, qsizetype x) { return qsizetype(p.entry) < x; });
        return it != m_prefetched.end() && qsizetype(it->entry) == j ? &*it : nullptr;
    }
    // Whether the cache looks up and keeps a file of this size: one shorter than
    // SmallestFileKept costs less to read than to look up and store.
    static bool kept(qint64 size) { return size >= FingerprintCacheDefaults::SmallestFileKept; }
    // Whether the cache keeps a shorter file, in the row of its size (ShortRecord): only with
    // the walk's change time, so neither its look-up nor its store costs a look at its status.
    static bool keptShort(const FileEntry &f) { return !kept(f.Size) && f.ChangedNs != 0 && idKnown(f.Id); }
    static bool cached(const FileEntry &f) { return kept(f.Size) || keptShort(f); }
    // What the slots of a short file's record hold: the hash of the whole file, of its first
    // HeadLength bytes (a member of a large run longer than that), and of the rest of it (the
    // tail a large run's screening hashes when the first bytes tie).
    enum ShortSlot { WholeSlot = 0, HeadSlot = 1, RestSlot = 2 };

    // What the cache knows of a member of the run being examined and what the pass computed.
    static constexpr quint32 NoPrint = std::numeric_limits<quint32>::max();
    struct Known
    {
        FileKey key{0, 0, -1, 0, 0}; // size -1: none read
        const Prefetched *pre = nullptr; // from the cache, for exactly `key`
        quint32 computed = NoPrint; // the first computed in this run (in m_computed), none the cache knew
        bool anyComputed() const { return computed != NoPrint; }
    };
    // The fingerprints the run computed, a chain a member in the order computed: no heap block
    // a member.
    struct ComputedPrint
    {
        KnownPrint print;
        quint32 next = NoPrint;
    };
    std::vector<ComputedPrint> m_computed;

    // Where a member of a large run stands in the screening.
    struct Screen
    {
        int headSet = -1; // the set of members with the same first bytes; -1: none read
        int leaf = -1;    // the set of members not ruled out from each other by a hash
                          // (Alone: the member's first bytes set it apart from every other)
    };
    static constexpr int Alone = -2;

    // The path the pass opens a file by.
    QByteArray pathOf(const FileEntry &f) const { return m_table.pathOf(f); }
    // Where the pass finds it: in a folder it keeps open when it opens several files there.
    FilePlace placeOf(const FileEntry &f) { return FilePlace{m_folders.get(), f.Folder, m_table.folderOf(f).size()}; }
    // The file as the pass compares it: its path, its measurement, its place.
    MeasuredFile measuredFile(const FileEntry &f, const FileFacts &facts) { return MeasuredFile{pathOf(f), &facts, placeOf(f)}; }

    // How many first bytes are read of a member of a run.
    static qint64 headLengthOf(qint64 size, bool large) { return qMin(size, large ? HeadLength : SmallHeadLength); }

    // Plans the readers' next reads, in the order readHeads takes them: every member whose
    // first bytes readHeads reads, run after run, as far as the readers' window allows: the
    // members of a large run a few at a time, the members of a small run together (without a
    // cache the readers then also make the comparisons their first bytes call for). A read
    // never holds members of two runs.
    void planReads()
    {
        // Planned in batches of an eighth of the window, so the readers are woken seldom.
        size_t room = m_readers->room();
        if (room < ReadWindow / 8 && m_readers->pending() > 0)
            return;
        while (room > 0) {
            const qsizetype k = m_planE + 1;
            if (k > m_n)
                break;
            qsizetype e = k;
            while (e < m_n && m_table(e + 1).Size == m_table(k).Size)
                ++e;
            const bool large = e - k > LargeRunSpan;
            if (!large && !withHeads(k, e)) {
                m_planE = e; // nothing is read of it ahead of its comparisons
                continue;
            }
            if (!large && qsizetype(room) < e - k + 1 && !m_planned.empty())
                break; // a small run's members go in one read
            const std::vector<char> &spared = sparedIn(k, e);
            for (qsizetype j = m_planJ > k ? m_planJ : k; j <= e && room > 0; ++j) {
                const FileEntry &f = m_table(j);
                m_planJ = j + 1;
                if ((!large && f.Grouped) || isSpared(spared, j, k))
                    continue; // nothing of a member the cache sets apart is read
                HeadReaders::Member member;
                member.path = pathOf(f);
                member.folder = f.Folder;
                member.nameAt = m_table.folderOf(f).size();
                member.measured = measured(f);
                member.headLength = headLengthOf(f.Size, large);
                member.tailLength = f.Size > TailFrom ? TailLength : 0;
                member.entry = j;
                if (!large)
                    knownMember(j, member);
                if (m_planned.empty() || m_planned.back().members.front().entry < k
                    || (large && m_planned.back().members.size() >= LargeJobMembers)) {
                    m_planned.emplace_back();
                    m_planned.back().compare = !large;
                    // Short files of a large run are confirmed as they are read: most of them
                    // are then grouped with no read by the pass.
                    m_planned.back().confirmWhole = large && f.Size <= HeadLength;
                }
                // The cache's key of a record without the walk's change time is read from the
                // open file, so such a file is handed over open.
                if (m_cache && f.ChangedNs == 0 && kept(f.Size))
                    m_planned.back().keepOpen = true;
                m_planned.back().members.push_back(std::move(member));
                if (large)
                    --room;
            }
            if (!large && m_cache && !m_planned.empty() && m_planned.back().members.front().entry >= k)
                markApart(m_planned.back());
            if (!large)
                room -= qMin<size_t>(room, size_t(e - k + 1));
            if (m_planJ > e)
                m_planE = e;
        }
        m_readers->add(m_planned);
    }

    // A member of a small run whose first and last bytes the cache knows is read by no reader:
    // its comparisons go by those hashes.
    void knownMember(qsizetype j, HeadReaders::Member &member) const
    {
        const Prefetched *p = m_cache ? prefetchedOf(j) : nullptr;
        const qint64 size = m_table(j).Size;
        if (!p || p->headLength != member.headLength || (size > TailFrom && !p->hasTail))
            return;
        member.known = true;
        member.knownHead = {p->head.low, p->head.high};
        if (size > TailFrom)
            member.knownTail = {p->tail.low, p->tail.high};
        member.headLength = 0;
        member.tailLength = 0;
    }

    // The fingerprints the cache knew of a candidate, into `out` (emptied first).
    void prefetchedPrints(const Prefetched &p, std::vector<KnownPrint> &out) const
    {
        out.clear();
        if (p.headLength >= 0)
            out.push_back(KnownPrint{0, p.headLength, p.head,
                                     Covering(Stage::Head, 0, p.headLength, m_table(p.entry).Size)});
        if (p.hasTail)
            out.push_back(KnownPrint{m_table(p.entry).Size - TailLength, TailLength, p.tail, Stage::Tail});
        const auto [from, to] = othersOf(p);
        out.insert(out.end(), from, to);
    }

    // Whether what the cache knew of two candidates tells them apart.
    bool knownApart(const Prefetched &a, const Prefetched &b)
    {
        prefetchedPrints(a, m_printsA);
        prefetchedPrints(b, m_printsB);
        return PrintsDiffer(m_printsA, m_printsB);
    }

    // The pairs of a small run's read whose fingerprints from earlier runs differ: the readers
    // compare none of them.
    void markApart(HeadReaders::Job &job)
    {
        const size_t n = job.members.size();
        std::vector<const Prefetched *> pre(n);
        size_t known = 0;
        for (size_t i = 0; i < n; ++i)
            known += (pre[i] = prefetchedOf(job.members[i].entry)) ? 1 : 0;
        if (known < 2)
            return;
        job.apart.assign(n * n, 0);
        for (size_t x = 0; x < n; ++x)
            for (size_t y = x + 1; y < n && pre[x]; ++y)
                if (pre[y] && knownApart(*pre[x], *pre[y]))
                    job.apart[x * n + y] = job.apart[y * n + x] = 1;
    }

    // What the readers read and compared of the members that readHeads takes next.
    HeadReaders::Result takeRead()
    {
        planReads();
        HeadReaders::Result r = m_readers->take([this] { m_host.yield(); });
        planReads();
        return r;
    }

    // Takes what the readers read of member j of the run from k on (the first bytes, and the
    // last ones of longer files) and makes of it what readHeads makes of its own reads of them.
    void takeHead(qsizetype j, qsizetype k, bool large, HeadReaders::Read &r)
    {
        using Failure = HeadReaders::Failure;
        FileEntry &f = m_table(j);
        Q_ASSERT(r.entry == j);
        if (r.failure == Failure::Open) {
            setAside(j, k, FailureOutcome(r.error));
            return;
        }
        if (r.known) {
            knownEnds(j, k, headLengthOf(f.Size, large));
            return;
        }
        const FileHandle h = r.handle; // open only with a cache
        if (r.failure == Failure::NotAsMeasured) {
            CloseFileHandle(h);
            setAside(j, k, {FileFate::Changed, 0});
            return;
        }
        const qint64 n = headLengthOf(f.Size, large);
        if (!lookupMember(h, j, k) || knownEnds(j, k, n)) {
            CloseFileHandle(h);
            return;
        }
        const FileOutcome failed = r.error != 0 ? FileOutcome{FileFate::Unreadable, r.error}
                                                : FileOutcome{FileFate::Changed, 0};
        if (r.failure == Failure::Head && large && r.error != 0) {
            // First bytes that cannot be read take the entry out of the pass.
            report(f, r.error);
            f.Grouped = true;
        } else if (r.failure != Failure::None) {
            setAside(j, k, failed);
        } else {
            Head &held = m_heads[size_t(j - k)];
            if (large) {
                held.bytes = std::move(r.bytes);
            } else {
                // Held where the reader put them: m_runRead lasts as long as the run.
                held.small = r.bytes.constData();
                held.length = n;
            }
            held.whole = f.Size == n;
            if (f.Size > TailFrom) {
                held.tail = {r.tail.low, r.tail.high};
                keep(j, k, Stage::Tail, f.Size - TailLength, TailLength, held.tail);
            }
            held.head = {r.head.low, r.head.high};
            held.hashed = true;
            keep(j, k, Stage::Head, 0, n, held.head);
        }
        CloseFileHandle(h);
    }

    void start()
    {
        m_r.clearDuplicates();
        m_r.duplicatesRan = true;
        m_host.clearProgress();
        m_sink.passStarted();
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
        m_host.showProgress(p, m_n);
        if (!m_host.showsProgressText())
            return;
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
    bool roomForGroup()
    {
        if (m_sink.roomForGroup())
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
        const QByteArray path = pathOf(f);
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
            report(m_table(j), outcome.error);
    }

    // Opens a member to read its first bytes (or a hash); sets it aside and gives InvalidHandle
    // when it cannot be opened or is not as measured.
    FileHandle openMember(qsizetype j, qsizetype k)
    {
        const FileEntry &f = m_table(j);
        const FileHandle h = OpenForRead(pathOf(f), placeOf(f));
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

    // With a cache: reads the key of a member just opened; what the cache knew of it holds
    // only while the key is the one it was looked up with. False (the member set aside) when
    // the file is no longer what the walk recorded.
    bool lookupMember(FileHandle h, qsizetype j, qsizetype k)
    {
        if (!m_cache || !cached(m_table(j)))
            return true;
        Known &m = m_known[size_t(j - k)];
        const FileEntry &f = m_table(j);
        qint64 changed = f.ChangedNs;
        if (changed == 0) {
            FileKey status;
            if (!FileKeyOf(h, status) || !KeyMatchesEntry(status, f)) {
                m = Known();
                setAside(j, k, {FileFate::Changed, 0});
                return false;
            }
            changed = status.changedNs;
        }
        // The key is taken before the reads: a file written while it is read has a later change
        // time from then on, so what was read is never trusted for the state it is then in (and
        // files changed in the last seconds are not kept at all).
        const FileKey fresh = KeyOfEntry(f, changed);
        if (!(fresh == m.key))
            m.pre = nullptr;
        m.key = fresh;
        return true;
    }

    // Looks up every candidate of the pass in the cache, from table index k on, before
    // anything is read (one read transaction, one scan of each table in the order of its key,
    // no file opened): the rows of files the cache keeps one by one, and the rows of the sizes
    // of the short ones. A pass with no candidate the cache keeps leaves it alone (not even
    // opened).
    void lookUpPass(qsizetype k)
    {
        m_prefetched.clear();
        m_shortRows.clear();
        if (!m_cache)
            return;
        struct Wanted
        {
            qsizetype j;
            qint64 headLength; // what the run reads of the member's first bytes
        };
        std::vector<Wanted> order;
        std::vector<ShortMember> shorts;
        while (k <= m_n) {
            qsizetype e = k;
            while (e < m_n && m_table(e + 1).Size == m_table(k).Size)
                ++e;
            const qint64 n = headLengthOf(m_table(k).Size, e - k > LargeRunSpan);
            for (qsizetype j = k; e > k && j <= e; ++j) {
                const FileEntry &f = m_table(j);
                if (f.Grouped)
                    continue;
                if (kept(f.Size))
                    order.push_back({j, n});
                else if (keptShort(f))
                    shorts.push_back({ShortRun{f.Id.device, f.Size}, f.Id.inode, j, n});
            }
            k = e + 1;
        }
        if ((order.empty() && shorts.empty()) || !m_cache->open()) {
            m_cache = nullptr;
            return;
        }
        // In the order of the database's key, which keeps the pages each lookup needs at hand.
        std::sort(order.begin(), order.end(),
                  [this](const Wanted &a, const Wanted &b) { return FingerprintCache::IdOrder(&m_table(a.j), &m_table(b.j)); });
        m_cache->beginLookups();
        std::vector<const FileEntry *> chunk;
        for (size_t from = 0; from < order.size(); from += LookupsPerYield) {
            // A million lookups take a second or more: the window stays responsive meanwhile.
            if (from > 0 && !yieldAndGoOn())
                break; // a stop: what is not looked up is only unknown
            const size_t to = qMin(order.size(), from + size_t(LookupsPerYield));
            chunk.clear();
            for (size_t i = from; i < to; ++i)
                chunk.push_back(&m_table(order[i].j));
            m_cache->lookupEntries(m_table, chunk, [&](size_t i, const FileKey &key, const Fingerprints &prints) {
                const FileEntry &f = *chunk[i];
                const qint64 n = order[from + i].headLength;
                Prefetched p;
                p.entry = quint32(order[from + i].j);
                p.changedNs = key.changedNs;
                for (const Fingerprint &print : prints) {
                    StretchHash value;
                    const bool ours = print.hash == HashName() && print.value.size() == 16;
                    if (ours) {
                        std::memcpy(&value.low, print.value.constData(), 8);
                        std::memcpy(&value.high, print.value.constData() + 8, 8);
                    }
                    // Fingerprints of another hash could never be compared with the pass's.
                    if (!ours)
                        continue;
                    const Stage stage = Covering(print.stage, print.offset, print.length, f.Size);
                    if ((stage == Stage::Head || stage == Stage::Whole) && print.offset == 0 && p.headLength < 0
                        && print.length == n) {
                        p.headLength = qint32(print.length);
                        p.head = value;
                    } else if (stage == Stage::Tail && !p.hasTail
                               && print.offset == f.Size - TailLength && print.length == TailLength) {
                        p.hasTail = true;
                        p.tail = value;
                    } else {
                        addOther(p, KnownPrint{print.offset, print.length, value, stage});
                    }
                }
                m_prefetched.push_back(p);
            });
        }
        if (!shorts.empty() && usable())
            lookUpShort(shorts);
        m_cache->endLookups();
        std::sort(m_prefetched.begin(), m_prefetched.end(),
                  [](const Prefetched &a, const Prefetched &b) { return a.entry < b.entry; });
        m_prefetched.shrink_to_fit();
        m_prefetchedOthers.shrink_to_fit();
    }

    bool usable() const { return m_cache && m_cache->usable(); }

    // A short candidate to look up: its row's key, its inode, its table index and what its run
    // reads of its first bytes.
    struct ShortMember
    {
        ShortRun run;
        quint64 inode = 0;
        qsizetype j = 0;
        qint64 headLength = 0;
    };

    void addOther(Prefetched &p, const KnownPrint &print)
    {
        if (p.others == std::numeric_limits<quint16>::max())
            return;
        if (p.others == 0)
            p.othersAt = quint32(m_prefetchedOthers.size());
        m_prefetchedOthers.push_back(print);
        ++p.others;
    }

    // The records of the short candidates' rows, one look-up a size: each record of a member
    // in the state the walk recorded becomes what the cache knows of it.
    void lookUpShort(std::vector<ShortMember> &shorts)
    {
        std::sort(shorts.begin(), shorts.end(), [](const ShortMember &a, const ShortMember &b) {
            return a.run < b.run || (a.run == b.run && a.inode < b.inode);
        });
        std::vector<ShortRun> runs;
        std::vector<size_t> firstOf; // where each run's members start in `shorts`
        for (size_t i = 0; i < shorts.size(); ++i)
            if (runs.empty() || !(runs.back() == shorts[i].run)) {
                runs.push_back(shorts[i].run);
                firstOf.push_back(i);
            }
        firstOf.push_back(shorts.size());
        m_cache->lookupShortRuns(runs, [&](size_t r, const std::vector<ShortRecord> &records, qint64 seen) {
            m_shortRows.push_back({runs[r], seen});
            for (size_t i = firstOf[r]; i < firstOf[r + 1]; ++i) {
                const ShortMember &m = shorts[i];
                const auto it = std::lower_bound(records.begin(), records.end(), m.inode,
                                                 [](const ShortRecord &x, quint64 inode) { return x.inode < inode; });
                const FileEntry &f = m_table(m.j);
                if (it == records.end() || it->inode != m.inode || it->changedNs != f.ChangedNs
                    || it->modifiedNs != KeyOfEntry(f, f.ChangedNs).modifiedNs)
                    continue; // unknown, or known in another state
                const qint64 size = f.Size;
                auto hash = [&](int slot) { return StretchHash{it->value[slot], 0}; };
                Prefetched p;
                p.entry = quint32(m.j);
                p.changedNs = f.ChangedNs;
                const bool whole = m.headLength == size;
                if (whole && it->has(WholeSlot)) {
                    p.headLength = qint32(size);
                    p.head = hash(WholeSlot);
                } else if (!whole && it->has(HeadSlot) && m.headLength == qMin(size, HeadLength)) {
                    p.headLength = qint32(m.headLength);
                    p.head = hash(HeadSlot);
                }
                if (!whole && it->has(WholeSlot))
                    addOther(p, KnownPrint{0, size, hash(WholeSlot), Stage::Whole});
                if (whole && it->has(HeadSlot) && size > HeadLength)
                    addOther(p, KnownPrint{0, HeadLength, hash(HeadSlot), Stage::Head});
                if (it->has(RestSlot) && size > HeadLength)
                    addOther(p, KnownPrint{HeadLength, size - HeadLength, hash(RestSlot), Stage::Tail});
                m_prefetched.push_back(p);
            }
        });
        std::sort(m_shortRows.begin(), m_shortRows.end(),
                  [](const ShortRow &a, const ShortRow &b) { return a.run < b.run; });
    }

    // The members of run k..e that the readers need not read: in a large run every member
    // whose first and last bytes the cache knows (the screening takes them from there, and a
    // member it leaves tied is compared beside the pass anyway); in a small run, whose
    // comparisons the readers make, a member whose ends are known and whose fingerprints set
    // it apart from every other member whose ends are known. Empty when none is.
    std::vector<char> sparedByCache(qsizetype k, qsizetype e)
    {
        std::vector<char> spared;
        if (!m_cache)
            return spared;
        auto it = std::lower_bound(m_prefetched.begin(), m_prefetched.end(), k,
                                   [](const Prefetched &p, qsizetype j) { return qsizetype(p.entry) < j; });
        const qint64 size = m_table(k).Size;
        const bool large = e - k > LargeRunSpan;
        const qint64 n = headLengthOf(size, large);
        std::vector<const Prefetched *> known;
        for (; it != m_prefetched.end() && qsizetype(it->entry) <= e; ++it)
            if (it->headLength == n && (size <= TailFrom || it->hasTail))
                known.push_back(&*it);
        if (known.empty())
            return spared;
        spared.assign(size_t(e - k + 1), 0);
        for (size_t x = 0; x < known.size(); ++x) {
            bool apart = true;
            for (size_t y = 0; !large && apart && y < known.size(); ++y)
                apart = x == y || knownApart(*known[x], *known[y]);
            if (apart)
                spared[size_t(qsizetype(known[x]->entry) - k)] = 1;
        }
        return spared;
    }

    // sparedByCache(k, e), worked out once for the run the readers or the pass are at.
    const std::vector<char> &sparedIn(qsizetype k, qsizetype e)
    {
        SparedRun &run = m_sparedRuns[m_sparedRuns[0].k == k ? 0 : m_sparedRuns[1].k == k ? 1 : m_sparedNext++ % 2];
        if (run.k != k) {
            run.k = k;
            run.spared = sparedByCache(k, e);
        }
        return run.spared;
    }
    static bool isSpared(const std::vector<char> &spared, qsizetype j, qsizetype k)
    {
        return !spared.empty() && spared[size_t(j - k)] != 0;
    }

    // With a cache: what it knows of the members of run k..e, from the lookups of the pass,
    // and the key of each member the walk measured the change time of (what the pass reads of
    // it is then kept under the state the walk saw, before any read: a file changed since has
    // a later change time, so such a row can never be trusted for the state it is in then).
    void takeKnown(qsizetype k, qsizetype e)
    {
        m_known.assign(m_cache ? size_t(e - k + 1) : 0, Known());
        m_computed.clear();
        if (!m_cache)
            return;
        for (qsizetype j = k; j <= e; ++j)
            if (const FileEntry &f = m_table(j); f.ChangedNs != 0 && cached(f))
                m_known[size_t(j - k)].key = KeyOfEntry(f, f.ChangedNs);
        auto it = std::lower_bound(m_prefetched.begin(), m_prefetched.end(), k,
                                   [](const Prefetched &p, qsizetype j) { return qsizetype(p.entry) < j; });
        for (; it != m_prefetched.end() && qsizetype(it->entry) <= e; ++it) {
            Known &m = m_known[size_t(qsizetype(it->entry) - k)];
            m.key = it->key(m_table);
            m.pre = &*it;
        }
    }

    // Everything known of member j: what the cache knew and what the run computed, into `out`.
    void knownPrints(const Known &m, std::vector<KnownPrint> &out) const
    {
        out.clear();
        if (m.pre)
            prefetchedPrints(*m.pre, out);
        for (quint32 i = m.computed; i != NoPrint; i = m_computed[i].next)
            out.push_back(m_computed[i].print);
    }

    // The hash of a stretch of member j that the cache knows, if it does.
    bool knownHash(qsizetype j, qsizetype k, Stage stage, qint64 offset, qint64 length, StretchHash &out) const
    {
        if (!m_cache)
            return false;
        const Known &m = m_known[size_t(j - k)];
        if (m.key.size < 0 || !m.pre)
            return false;
        stage = Covering(stage, offset, length, m_table(j).Size);
        if ((stage == Stage::Head || stage == Stage::Whole) && offset == 0 && length == m.pre->headLength) {
            out = m.pre->head;
            return true;
        }
        if (stage == Stage::Tail && m.pre->hasTail && length == TailLength
            && offset == m_table(j).Size - TailLength) {
            out = m.pre->tail;
            return true;
        }
        const KnownPrint like{offset, length, {}, stage};
        const auto [from, to] = othersOf(*m.pre);
        const auto f = std::find_if(from, to, [&like](const KnownPrint &p) { return p.sameCoverage(like); });
        if (f == to)
            return false;
        out = f->value;
        return true;
    }

    // Keeps a hash just computed of member j for the cache, unless it is known already (from
    // the cache, or computed before in this run: a member compared with several others).
    void keep(qsizetype j, qsizetype k, Stage stage, qint64 offset, qint64 length, const StretchHash &value)
    {
        if (!m_cache)
            return;
        Known &m = m_known[size_t(j - k)];
        if (m.key.size < 0)
            return;
        stage = Covering(stage, offset, length, m_table(j).Size);
        const KnownPrint print{offset, length, value, stage};
        StretchHash known;
        if (knownHash(j, k, stage, offset, length, known))
            return;
        quint32 *at = &m.computed;
        for (; *at != NoPrint; at = &m_computed[*at].next)
            if (m_computed[*at].print.sameCoverage(print))
                return;
        *at = quint32(m_computed.size());
        m_computed.push_back({print, NoPrint});
    }

    // Keeps what a comparison of members l and j found of them: the block where they parted,
    // and each whole file when it read them whole. Only of files that read fine.
    void keepComparison(qsizetype l, qsizetype j, qsizetype k, const Comparison &c)
    {
        if (!m_cache || c.first.fate != FileFate::Fine || c.second.fate != FileFate::Fine)
            return;
        if (c.partedAt >= 0) {
            keep(l, k, Stage::Parting, c.partedAt, c.partedLength, HashOf(c.partedFirst));
            keep(j, k, Stage::Parting, c.partedAt, c.partedLength, HashOf(c.partedSecond));
        }
        if (c.wholeHashed) {
            const qint64 size = m_table(l).Size;
            keep(l, k, Stage::Whole, 0, size, HashOf(c.wholeFirst));
            keep(j, k, Stage::Whole, 0, size, HashOf(c.wholeSecond));
        }
    }

    // How a comparison hashes what it reads: the block where two files part, never the whole
    // files. A pair a comparison finds equal is compared again in every later run whatever
    // the cache knows of it, and a pair that differs is told apart by where it parted, so a
    // hash of every byte compared would only cost (measured: a fifth of a first run's pass on
    // a tree of copies); a short file's whole hash is that of its first bytes, which is free.
    static CompareHashing hashingOf(qsizetype, qsizetype) { return CompareHashing::Parting; }

    // Whether the fingerprints known and computed of two members tell them apart.
    bool provenDifferent(qsizetype a, qsizetype b, qsizetype k)
    {
        if (!m_cache)
            return false;
        const Known &x = m_known[size_t(a - k)];
        const Known &y = m_known[size_t(b - k)];
        if (!x.pre && !y.pre)
            return false;
        knownPrints(x, m_printsA);
        knownPrints(y, m_printsB);
        return PrintsDiffer(m_printsA, m_printsB);
    }

    // Keeps what the run computed of its members in the cache.
    void storeRun(qsizetype k, qsizetype e)
    {
        if (!m_cache)
            return;
        if (!kept(m_table(k).Size)) {
            storeShort(k, e);
            return;
        }
        for (qsizetype j = k; j <= e; ++j) {
            const Known &m = m_known[size_t(j - k)];
            if (m.key.size < 0 || !m.anyComputed() || isOut(j, k))
                continue;
            // What was known, then what was computed (nothing computed is known already), with
            // at most MaxPartings blocks where it parted from others: the row's own first.
            knownPrints(m, m_printsA);
            m_stored.clear();
            int partings = 0;
            for (const KnownPrint &p : m_printsA) {
                if (p.stage == Stage::Parting && ++partings > MaxPartings)
                    continue;
                m_stored.push_back(PassPrint{p.offset, p.length, p.value.low, p.value.high, p.stage});
            }
            m_cache->storePrints(m.key, m_stored.data(), m_stored.size());
        }
    }

    // Keeps what is known of the short members of run k..e in the rows of their size (one a
    // device): written when the run computed anything new of them, or when the row was last
    // written over a day ago (its records count as seen then), else left as it is.
    void storeShort(qsizetype k, qsizetype e)
    {
        const qint64 size = m_table(k).Size;
        std::vector<std::pair<quint64, ShortRecord>> records; // by device
        bool computed = false;
        for (qsizetype j = k; j <= e; ++j) {
            const Known &m = m_known[size_t(j - k)];
            if (m.key.size < 0 || isOut(j, k))
                continue;
            knownPrints(m, m_printsA);
            ShortRecord r;
            r.inode = m.key.inode;
            r.modifiedNs = m.key.modifiedNs;
            r.changedNs = m.key.changedNs;
            for (const KnownPrint &p : m_printsA) {
                const quint32 value = quint32(p.value.low);
                if (p.stage == Stage::Whole)
                    r.set(WholeSlot, value);
                else if (p.stage == Stage::Head && p.offset == 0 && p.length == HeadLength)
                    r.set(HeadSlot, value);
                else if (p.stage == Stage::Tail && p.offset == HeadLength && p.length == size - HeadLength)
                    r.set(RestSlot, value);
            }
            if (r.present == 0)
                continue;
            computed = computed || m.anyComputed();
            records.emplace_back(m.key.device, r);
        }
        if (records.empty())
            return;
        std::sort(records.begin(), records.end(), [](const auto &a, const auto &b) {
            return std::pair(a.first, a.second.inode) < std::pair(b.first, b.second.inode);
        });
        const qint64 stale = QDateTime::currentSecsSinceEpoch() - 24 * 3600;
        for (size_t from = 0; from < records.size();) {
            size_t to = from;
            std::vector<ShortRecord> row;
            while (to < records.size() && records[to].first == records[from].first)
                row.push_back(records[to++].second);
            const ShortRun run{records[from].first, size};
            const auto it = std::lower_bound(m_shortRows.begin(), m_shortRows.end(), run,
                                             [](const ShortRow &x, const ShortRun &y) { return x.run < y; });
            const bool fresh = it != m_shortRows.end() && it->run == run && it->seen >= stale;
            if (computed || !fresh)
                m_cache->storeShortRun(run, std::move(row));
            from = to;
        }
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

    // Whether the members of a run get their first bytes read.
    // With a cache a run of two reads them too: a file known to the cache is then never read
    // again while it is unique.
    // With readers, so does a run of two: the readers read them beside the pass, and a pair
    // whose first bytes differ then costs the pass nothing.
    bool withHeads(qsizetype k, qsizetype e) const
    {
        return e - k + 1 >= ((m_cache && kept(m_table(k).Size)) || (m_readers && PairHeads) ? 2 : SmallHeadsFrom);
    }

    void readHeads(qsizetype k, qsizetype e)
    {
        const bool large = e - k > LargeRunSpan;
        const bool heads = withHeads(k, e);
        m_heads.assign(size_t(e - k + 1), Head());
        m_out.assign(size_t(e - k + 1), 0);
        m_runRead = HeadReaders::Result();
        m_runIndex.clear();
        m_confirmMade.clear();
        m_confirmed.clear();
        takeKnown(k, e);
        // A copy: planning further reads (in takeRead) works out the runs it plans.
        const std::vector<char> spared = sparedIn(k, e);
        if (!large && heads && m_smallHeads.isEmpty())
            m_smallHeads.resize(int((LargeRunSpan + 1) * SmallHeadLength));
        for (qsizetype j = k; j <= e; ++j) {
            FileEntry &f = m_table(j);
            if (m_readers && isSpared(spared, j, k)) {
                // Left out of the readers' plan: what the cache knows of its ends is all the
                // screening needs (had it known less, the member would only be compared in full).
                knownEnds(j, k, headLengthOf(f.Size, large));
                if (large && ((j - k) % 16 == 15 || j == e))
                    m_host.yield();
            } else if (m_readers && large) {
                if (m_largeAt >= m_largeRead.reads.size()) {
                    m_largeRead = takeRead();
                    m_largeAt = 0;
                }
                takeHead(j, k, true, m_largeRead.reads[m_largeAt]);
                if (m_largeAt < m_largeRead.confirmedMade.size() && m_largeRead.confirmedMade[m_largeAt]) {
                    if (m_confirmMade.empty()) {
                        m_confirmMade.assign(size_t(e - k + 1), 0);
                        m_confirmed.assign(size_t(e - k + 1), FileOutcome());
                    }
                    m_confirmMade[size_t(j - k)] = 1;
                    m_confirmed[size_t(j - k)] = m_largeRead.confirmed[m_largeAt];
                }
                ++m_largeAt;
                if ((j - k) % 16 == 15 || j == e)
                    m_host.yield();
            } else if (m_readers && heads && !f.Grouped) {
                if (m_runRead.reads.empty())
                    m_runRead = takeRead();
                const size_t i = size_t(std::count_if(m_runIndex.begin(), m_runIndex.end(), [](int x) { return x >= 0; }));
                m_runIndex.resize(size_t(j - k) + 1, -1);
                m_runIndex[size_t(j - k)] = int(i);
                takeHead(j, k, false, m_runRead.reads[i]);
            } else if (large) {
                QByteArray head(int(qMin(f.Size, HeadLength)), '\0');
                // Nothing to open when the cache knows both ends.
                const FileHandle h = knownEnds(j, k, head.size()) ? InvalidHandle : openMember(j, k);
                if (h != InvalidHandle && !lookupMember(h, j, k)) {
                    CloseFileHandle(h);
                } else if (h != InvalidHandle) {
                    const qint64 got = ReadFull(h, head.data(), head.size());
                    if (got == head.size()) {
                        if (readTail(h, j, k)) {
                            Head &held = m_heads[size_t(j - k)];
                            held.bytes = head;
                            held.whole = f.Size == head.size();
                            held.head = HashOfBytes(head.constData(), head.size());
                            held.hashed = true;
                            keep(j, k, Stage::Head, 0, head.size(), held.head);
                        }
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
            } else if (heads && !f.Grouped) {
                readSmallHead(j, k, m_smallHeads.data() + (j - k) * SmallHeadLength);
            }
        }
        // A small run reads at most sixteen short heads: one yield for all of them (none for a
        // run of one or two files, which reads nothing).
        if (!large && heads)
            m_host.yield();
    }

    // The first bytes of a member of a small run; a member that cannot be opened or read, or
    // is not as measured, is set aside.
    void readSmallHead(qsizetype j, qsizetype k, char *buffer)
    {
        const qint64 size = m_table(j).Size;
        const qint64 n = qMin(size, SmallHeadLength);
        if (knownEnds(j, k, n))
            return; // the cache knows both ends: nothing to open
        const FileHandle h = openMember(j, k);
        if (h == InvalidHandle)
            return;
        if (!lookupMember(h, j, k)) {
            CloseFileHandle(h);
            return;
        }
        if (readMember(h, buffer, n, j, k) && readTail(h, j, k)) {
            Head &head = m_heads[size_t(j - k)];
            head.small = buffer;
            head.length = n;
            head.whole = size == n;
            head.head = HashOfBytes(buffer, n);
            head.hashed = true;
            keep(j, k, Stage::Head, 0, n, head.head);
        }
        CloseFileHandle(h);
    }

    // Whether the cache knows the hashes of member j's first n bytes and (for files longer than
    // TailFrom) of its last bytes; when it does, the member takes them and nothing is read.
    bool knownEnds(qsizetype j, qsizetype k, qint64 n)
    {
        const qint64 size = m_table(j).Size;
        StretchHash head, tail;
        if (!knownHash(j, k, Stage::Head, 0, n, head)
            || (size > TailFrom && !knownHash(j, k, Stage::Tail, size - TailLength, TailLength, tail)))
            return false;
        Head &h = m_heads[size_t(j - k)];
        h.head = head;
        h.hashed = true;
        h.tail = tail;
        return true;
    }

    // Files longer than TailFrom: reads the last TailLength bytes of a member whose first bytes
    // were just read, in the same open (the screening needs them for every member that is
    // tied, and most of a run's members are), and keeps their hash. A member whose last bytes
    // cannot be read is set aside.
    bool readTail(FileHandle h, qsizetype j, qsizetype k)
    {
        const qint64 size = m_table(j).Size;
        if (size <= TailFrom)
            return true;
        if (m_buffer.isEmpty())
            m_buffer.resize(int(HashChunk));
        if (!SeekTo(h, size - TailLength)) {
            setAside(j, k, {FileFate::Unreadable, errno});
            return false;
        }
        if (!readMember(h, m_buffer.data(), TailLength, j, k))
            return false;
        const XXH128_hash_t value = XXH3_128bits(m_buffer.constData(), size_t(TailLength));
        m_heads[size_t(j - k)].tail = {value.low64, value.high64};
        keep(j, k, Stage::Tail, size - TailLength, TailLength, m_heads[size_t(j - k)].tail);
        return true;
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
            || std::memcmp(x.small, y.small, size_t(x.length)) != 0)
            return Verdict::Different;
        return x.whole && y.whole ? Verdict::Equal : Verdict::Compare;
    }

    // Hashes `length` bytes of member j from `offset` on; Failed when it was set aside, Stopped
    // when a stop or exit came meanwhile.
    HashResult hashOf(qsizetype j, qsizetype k, Stage stage, qint64 offset, qint64 length, StretchHash &out)
    {
        if (knownHash(j, k, stage, offset, length, out))
            return HashResult::Done;
        const FileHandle h = openMember(j, k);
        if (h == InvalidHandle)
            return HashResult::Failed;
        if (offset > 0 && !SeekTo(h, offset)) {
            CloseFileHandle(h);
            setAside(j, k, {FileFate::Unreadable, errno});
            return HashResult::Failed;
        }
        XXH3_128bits_reset(m_state);
        HashResult result = HashResult::Done;
        qint64 done = 0;
        while (done < length) {
            const qint64 n = qMin(HashChunk, length - done);
            if (!readMember(h, m_buffer.data(), n, j, k)) {
                result = HashResult::Failed;
                break;
            }
            XXH3_128bits_update(m_state, m_buffer.constData(), size_t(n));
            done += n;
            if (!yieldAndGoOn()) {
                result = HashResult::Stopped;
                break;
            }
        }
        const XXH128_hash_t value = XXH3_128bits_digest(m_state);
        out = {value.low64, value.high64};
        if (result == HashResult::Done) {
            keep(j, k, stage, offset, length, out);
        }
        CloseFileHandle(h);
        return result;
    }

    // With readers: hashes the stretch of each member the cache does not know beside the pass,
    // all at once (the members it knows are left in state Stopped, for hashOf to take from the
    // cache). Leaves `out` empty without readers or with fewer than two to hash. False on a
    // stop.
    bool hashBeside(const std::vector<qsizetype> &members, Stage stage, qint64 offset, qint64 length, qsizetype k,
                    std::vector<StretchHashing> &out)
    {
        out.clear();
        if (!m_readers)
            return true;
        struct File
        {
            FileFacts facts;
            MeasuredFile file;
        };
        std::vector<File> files(members.size());
        std::vector<std::function<void()>> tasks;
        out.resize(members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            const qsizetype j = members[i];
            StretchHash known;
            if (knownHash(j, k, stage, offset, length, known))
                continue;
            const FileEntry &f = m_table(j);
            files[i].facts = measured(f);
            files[i].file = measuredFile(f, files[i].facts);
            files[i].file.measured = &files[i].facts;
            tasks.push_back([this, &files, &out, i, offset, length] {
                out[i] = HashStretchConcurrently(files[i].file, offset, length, m_readers->abandoned());
            });
        }
        if (tasks.size() < 2) {
            out.clear();
            return true;
        }
        return m_readers->perform(tasks, [this] { return yieldAndGoOn(); });
    }

    // Takes a hash made beside the pass as hashOf would have made it.
    HashResult takeHash(qsizetype j, qsizetype k, Stage stage, qint64 offset, qint64 length,
                        const StretchHashing &made, StretchHash &out)
    {
        switch (made.state) {
        case StretchHashing::State::Done:
            out = {made.low, made.high};
            keep(j, k, stage, offset, length, out);
            return HashResult::Done;
        case StretchHashing::State::Failed:
            setAside(j, k, made.failed);
            return HashResult::Failed;
        case StretchHashing::State::Stopped:
            break;
        }
        return hashOf(j, k, stage, offset, length, out); // known to the cache
    }

    // Splits a set of members by the hash of `length` bytes from `offset` on; members that
    // cannot be hashed are set aside. Gives false on a stop.
    bool split(const std::vector<qsizetype> &members, Stage stage, qint64 offset, qint64 length, qsizetype k,
               std::vector<std::vector<qsizetype>> &parts)
    {
        std::vector<StretchHashing> beside;
        if (!hashBeside(members, stage, offset, length, k, beside))
            return false;
        QHash<StretchHash, int> byHash;
        for (size_t i = 0; i < members.size(); ++i) {
            const qsizetype j = members[i];
            StretchHash value;
            const HashResult res = beside.empty() ? hashOf(j, k, stage, offset, length, value)
                                                  : takeHash(j, k, stage, offset, length, beside[i], value);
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

    // Sorts the members of a run into sets that may hold equal contents. Gives false on a stop.
    bool screen(qsizetype k, qsizetype e, bool large)
    {
        m_screen.assign(size_t(e - k + 1), Screen());
        m_headSets.clear();
        m_leaves.clear();
        const qint64 size = m_table(k).Size;
        // Members are set apart by the hash of their first bytes (read, or known to the
        // cache); a hash that agrees only leads to a comparison.
        // A member alone with its first bytes is set apart at once, with no set made for it.
        QHash<StretchHash, int> byHead;
        m_setSizes.clear();
        for (qsizetype j = k; j <= e; ++j) {
            const FileEntry &f = m_table(j);
            // Every member still taking part has the hash of its first bytes (when they are read).
            if (f.Grouped || isOut(j, k))
                continue;
            const Head &h = m_heads[size_t(j - k)];
            const StretchHash head = h.hashed ? h.head : StretchHash{};
            auto it = byHead.find(head);
            if (it == byHead.end()) {
                it = byHead.insert(head, int(m_setSizes.size()));
                m_setSizes.push_back(0);
            }
            m_screen[size_t(j - k)].headSet = *it;
            ++m_setSizes[size_t(*it)];
        }
        std::vector<int> &setAt = m_setSizes; // from here on: the set's place in m_headSets, or -1
        for (int &n : setAt) {
            if (n < 2) {
                n = -1;
            } else {
                n = int(m_headSets.size());
                m_headSets.emplace_back();
            }
        }
        for (qsizetype j = k; j <= e; ++j) {
            Screen &sc = m_screen[size_t(j - k)];
            if (sc.headSet < 0)
                continue;
            if (setAt[size_t(sc.headSet)] < 0)
                sc.leaf = Alone;
            else
                m_headSets[size_t(setAt[size_t(sc.headSet)])].push_back(j);
        }
        const qint64 headLength = withHeads(k, e) ? qMin(size, large ? HeadLength : SmallHeadLength) : 0;
        for (const std::vector<qsizetype> &set : m_headSets) {
            if (size <= headLength || set.size() < 2 || (set.size() == 2 && size <= TailFrom)) {
                addLeaf(set, k);
                continue;
            }
            if (m_buffer.isEmpty())
                m_buffer.resize(int(HashChunk));
            const qint64 tail = qMin(TailLength, size - headLength);
            std::vector<std::vector<qsizetype>> byTail;
            if (headLength > 0 && size > TailFrom) {
                // The last bytes were read with the first ones.
                QHash<StretchHash, int> byHash;
                for (qsizetype j : set) {
                    auto it = byHash.find(m_heads[size_t(j - k)].tail);
                    if (it == byHash.end()) {
                        it = byHash.insert(m_heads[size_t(j - k)].tail, int(byTail.size()));
                        byTail.emplace_back();
                    }
                    byTail[size_t(*it)].push_back(j);
                }
            } else if (!split(set, Stage::Tail, size - tail, tail, k, byTail)) {
                return false;
            }
            for (const std::vector<qsizetype> &sub : byTail)
                if (!refine(sub, headLength, FirstStretch, size - tail, k))
                    return false;
        }
        return true;
    }

    // Refines a set tied over its first `from` bytes and its tail (which starts at `end`) by
    // hashes of doubling stretches while three or more members are still tied. Gives false on a
    // stop.
    bool refine(const std::vector<qsizetype> &set, qint64 from, qint64 stretch, qint64 end, qsizetype k)
    {
        if (set.size() < 3 || from + stretch >= end) {
            addLeaf(set, k);
            return true;
        }
        std::vector<std::vector<qsizetype>> parts;
        if (!split(set, Stage::Stretch, from, stretch, k, parts))
            return false;
        for (const std::vector<qsizetype> &sub : parts)
            if (!refine(sub, from + stretch, 2 * stretch, end, k))
                return false;
        return true;
    }

    // The entries after l that may hold l's contents, in table order.
    void candidates(qsizetype l, qsizetype k, qsizetype e, std::vector<qsizetype> &out)
    {
        out.clear();
        const Screen *s = &m_screen[size_t(l - k)];
        if (s->leaf == Alone)
            return;
        if (s->leaf < 0) {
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
        const FileEntry &a = m_table(l);
        const FileEntry &b = m_table(j);
        const FileFacts fa = measured(a);
        const FileFacts fb = measured(b);
        const HeadReaders::Pair *made = madePair(l, j, k);
        const Comparison *beside = made ? nullptr : madeBeside(l, j);
        if (made || beside) {
            Comparison c = made ? made->comparison : *beside;
            if (c.equal) {
                c.first = stillMeasured(a);
                c.second = c.first.fate == FileFate::Fine ? stillMeasured(b) : FileOutcome();
                c.equal = c.first.fate == FileFate::Fine && c.second.fate == FileFate::Fine;
            }
            if (c.first.fate != FileFate::Fine)
                setAside(l, k, c.first);
            if (c.second.fate != FileFate::Fine)
                setAside(j, k, c.second);
            keepComparison(l, j, k, c);
            return c.equal;
        }
        const Comparison c = CompareContents(measuredFile(a, fa), measuredFile(b, fb),
                                             [this] { m_host.yield(); }, Access::Pass, nullptr, hashingOf(l, k));
        keepComparison(l, j, k, c);
        if (c.first.fate != FileFate::Fine)
            setAside(l, k, c.first);
        if (c.second.fate != FileFate::Fine)
            setAside(j, k, c.second);
        return c.equal;
    }

    // The comparisons the readers made beside the pass for a large run: of the first member of
    // each set the screening left tied with each other member of it, which is what the pass
    // compares first (and, as a rule, all it compares) there. In the order of (l, j).
    struct BesidePair
    {
        qsizetype l = 0, j = 0;
        FileFacts a, b;
        MeasuredFile first, second;
        Comparison comparison;
    };
    std::vector<BesidePair> m_beside;

    // The confirmations the readers made of a large run's members whose first bytes are
    // their whole contents, right after reading them (per member; none made: Fine, not made).
    // What a reader found holds only when the pass takes it as long as the file is still as
    // measured then (see confirm).
    std::vector<char> m_confirmMade;
    std::vector<FileOutcome> m_confirmed;

    // Makes those comparisons, all at once. False on a stop.
    bool compareBeside(qsizetype k)
    {
        m_beside.clear();
        if (!m_readers)
            return true;
        for (const std::vector<qsizetype> &leaf : m_leaves) {
            auto first = std::find_if(leaf.begin(), leaf.end(), [&](qsizetype j) {
                return !m_table(j).Grouped && !isOut(j, k);
            });
            if (first == leaf.end())
                continue;
            const qsizetype l = *first;
            const FileEntry &a = m_table(l);
            for (auto it = first + 1; it != leaf.end(); ++it) {
                const FileEntry &b = m_table(*it);
                if (b.Grouped || isOut(*it, k) || (idKnown(b.Id) && b.Id == a.Id)
                    || byHeads(l, *it, k, true) != Verdict::Compare || provenDifferent(l, *it, k))
                    continue;
                m_beside.push_back({l, *it, measured(a), measured(b), {}, {}, {}});
            }
        }
        if (m_beside.empty())
            return true;
        std::sort(m_beside.begin(), m_beside.end(),
                  [](const BesidePair &x, const BesidePair &y) { return std::pair(x.l, x.j) < std::pair(y.l, y.j); });
        std::vector<std::function<void()>> tasks;
        for (BesidePair &p : m_beside) {
            p.first = measuredFile(m_table(p.l), p.a);
            p.second = measuredFile(m_table(p.j), p.b);
            p.first.measured = &p.a;
            p.second.measured = &p.b;
        }
        // The comparisons of one first member a few at a time (CompareMany reads it once for
        // them), so a large set of copies is read in about its own bytes and still on several
        // readers.
        for (size_t from = 0; from < m_beside.size();) {
            size_t to = from + 1;
            while (to < m_beside.size() && to - from < BesideTogether && m_beside[to].l == m_beside[from].l)
                ++to;
            const CompareHashing hashing = hashingOf(m_beside[from].l, k);
            tasks.push_back([this, from, to, hashing] {
                std::vector<MeasuredFile> others;
                for (size_t i = from; i < to; ++i)
                    others.push_back(m_beside[i].second);
                std::vector<Comparison> made = CompareMany(m_beside[from].first, others, {}, Access::Concurrent,
                                                           &m_readers->abandoned(), hashing);
                for (size_t i = from; i < to; ++i)
                    m_beside[i].comparison = made[i - from];
            });
            from = to;
        }
        const bool goOn = m_readers->perform(tasks, [this] { return yieldAndGoOn(); });
        if (!goOn)
            m_beside.clear();
        return goOn;
    }

    // The confirmation of member j made beside the pass, if it was.
    const FileOutcome *confirmedBeside(qsizetype j, qsizetype k) const
    {
        const size_t i = size_t(j - k);
        return i < m_confirmMade.size() && m_confirmMade[i] ? &m_confirmed[i] : nullptr;
    }

    // The comparison of members l and j made beside the pass, if it was.
    const Comparison *madeBeside(qsizetype l, qsizetype j) const
    {
        auto it = std::lower_bound(m_beside.begin(), m_beside.end(), std::pair(l, j),
                                   [](const BesidePair &p, std::pair<qsizetype, qsizetype> x) { return std::pair(p.l, p.j) < x; });
        return it != m_beside.end() && it->l == l && it->j == j ? &it->comparison : nullptr;
    }

    // Member j's place among what the readers read of the small run, or -1.
    int madeIndex(qsizetype j, qsizetype k) const
    {
        const size_t i = size_t(j - k);
        return i < m_runIndex.size() ? m_runIndex[i] : -1;
    }

    // The comparison of members l and j that the readers made, if they did.
    const HeadReaders::Pair *madePair(qsizetype l, qsizetype j, qsizetype k) const
    {
        const int x = madeIndex(l, k);
        const int y = madeIndex(j, k);
        if (x < 0 || y < 0)
            return nullptr;
        for (const HeadReaders::Pair &p : m_runRead.pairs)
            if (p.first == x && p.second == y)
                return &p;
        return nullptr;
    }

    // A verdict a reader made beside the pass holds only while both files are still as they
    // were measured when the pass takes it.
    FileOutcome stillMeasured(const FileEntry &f)
    {
        FileFacts now;
        if (!MeasureFileIn(m_table.folderOf(f), m_table.nameOf(f), now, FilePlace{m_folders.get(), f.Folder, 0}))
            return FailureOutcome(errno);
        if (now.size != f.Size || now.time != f.WriteTime || (idKnown(f.Id) && !(now.id == f.Id)))
            return {FileFate::Changed, 0};
        return {};
    }

    // Confirms that member j still holds the first bytes read of it, which are its whole
    // contents; sets it aside when not.
    bool confirm(qsizetype j, qsizetype k, bool large)
    {
        const FileEntry &f = m_table(j);
        const FileFacts facts = measured(f);
        const Head &head = m_heads[size_t(j - k)];
        const QByteArrayView bytes = large ? QByteArrayView(head.bytes) : QByteArrayView(head.small, head.length);
        const int made = large ? -1 : madeIndex(j, k);
        const FileOutcome *beside =
            large ? confirmedBeside(j, k)
                  : made >= 0 && size_t(made) < m_runRead.confirmedMade.size() && m_runRead.confirmedMade[size_t(made)]
                      ? &m_runRead.confirmed[size_t(made)]
                      : nullptr;
        const FileOutcome outcome = beside ? (beside->fate == FileFate::Fine ? stillMeasured(f) : *beside)
                                           : ConfirmContents(measuredFile(f, facts), bytes);
        if (outcome.fate == FileFate::Fine)
            return true;
        setAside(j, k, outcome);
        return false;
    }

    // A file that was put in a group is settled under every name it has in the table: another
    // entry for it (a hard link, a second target over the same folder) is neither put in a
    // group with it nor listed in a group of its own, so each file is listed at most once. Such
    // an entry is given to the group as one of the member's other names once the run is done,
    // so that the keep rules and the actions see every name of the file.
    void settle(const FileEntry &f, int group)
    {
        if (idKnown(f.Id))
            m_settled.emplace(std::pair(f.Id.device, f.Id.inode), group);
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
        m_member.assign(size_t(e - k + 1), 0);
        const bool goOn = compareRun(k, e, large);
        storeRun(k, e);
        // The other names of settled files take no further part either; each is recorded as
        // another name of its group's member.
        if (!m_settled.empty()) {
            for (qsizetype j = k; j <= e; ++j) {
                FileEntry &f = m_table(j);
                if (!idKnown(f.Id))
                    continue;
                const auto it = m_settled.find({f.Id.device, f.Id.inode});
                if (it == m_settled.end())
                    continue;
                if (!m_member[size_t(j - k)])
                    m_r.addDupOtherName(it->second, FileRef::of(m_table, f));
                f.Grouped = true;
            }
        }
        return goOn;
    }

    bool compareRun(qsizetype k, qsizetype e, bool large)
    {
        readHeads(k, e);
        m_beside.clear();
        if (e > k && !screen(k, e, large))
            return false;
        if (large && !compareBeside(k))
            return false;
        std::vector<qsizetype> cand;
        for (qsizetype l = k; l < e; ++l) {
            FileEntry &first = m_table(l);
            int group = -1;
            if (!first.Grouped && !isOut(l, k) && !settled(first)) {
                candidates(l, k, e, cand);
                for (qsizetype j : cand) {
                    // A first member found changed takes no further part, even in its group.
                    if (isOut(l, k))
                        break;
                    FileEntry &other = m_table(j);
                    const bool sameFile = idKnown(other.Id) && other.Id == first.Id;
                    bool equal = false;
                    bool worked = false; // a comparison read the files
                    if (!other.Grouped && !isOut(j, k) && !sameFile && !settled(other)) {
                        const Verdict v = byHeads(l, j, k, large);
                        worked = v != Verdict::Different;
                        if (v == Verdict::Compare && provenDifferent(l, j, k))
                            worked = false; // fingerprints known from earlier runs differ
                        else if (v == Verdict::Compare)
                            equal = compare(l, j, k);
                        else if (v == Verdict::Equal)
                            equal = confirm(l, k, large) && confirm(j, k, large);
                    }
                    if (equal) {
                        if (group < 0) {
                            if (!roomForGroup())
                                return false;
                            group = m_r.addDupGroup(first.Size);
                            m_r.addDupMember(group, FileRef::of(m_table, first));
                            m_r.addDupMember(group, FileRef::of(m_table, other));
                            m_sink.groupAdded(group, j);
                            first.Grouped = true;
                            m_member[size_t(l - k)] = 1;
                            settle(first, group);
                        } else {
                            m_r.addDupMember(group, FileRef::of(m_table, other));
                            m_sink.memberAdded(group);
                        }
                        other.Grouped = true;
                        m_member[size_t(j - k)] = 1;
                        settle(other, group);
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
        const bool exiting = SearchState == StateExiting;
        if (!exiting)
            EndPhase();
        m_sink.passEnded(!m_r.dupGroups().empty(), exiting);
    }

    ProgressHost &m_host;
    FileTable &m_table;
    RunResults &m_r;
    DupSink &m_sink;
    const qsizetype m_n;
    FingerprintCache *m_cache; // null: no cache, one that does not work, or no file it keeps
    std::vector<Known> m_known;      // per member of the run being examined, with a cache
    std::vector<Prefetched> m_prefetched; // the candidates the cache knows, by table index
    std::vector<KnownPrint> m_prefetchedOthers; // their fingerprints of other stretches
    struct ShortRow
    {
        ShortRun run;
        qint64 seen = 0; // when it was last written
    };
    std::vector<ShortRow> m_shortRows; // the rows of short files found, in key order
    std::vector<KnownPrint> m_printsA, m_printsB; // two members' fingerprints being compared
    std::vector<PassPrint> m_stored; // a member's fingerprints being stored
    struct SparedRun
    {
        qsizetype k = 0; // the run's first index; 0: none
        std::vector<char> spared;
    };
    SparedRun m_sparedRuns[2]; // the runs the readers' plan and the pass are at
    unsigned m_sparedNext = 0;

    std::vector<Screen> m_screen;             // per member of the large run being examined
    std::vector<std::vector<qsizetype>> m_headSets; // the sets of two or more
    std::vector<int> m_setSizes;
    std::vector<std::vector<qsizetype>> m_leaves;
    QByteArray m_buffer;
    std::vector<Head> m_heads;  // per member of the run being examined
    QByteArray m_smallHeads;    // the first bytes of a small run's members, SmallHeadLength apart
    std::map<std::pair<quint64, quint64>, int> m_settled; // files grouped in the run being examined, and their groups
    std::vector<char> m_member; // per member of that run: listed in a group
    std::vector<char> m_out;   // per member of the run: set aside (changed, short, unreadable)
    QSet<QByteArray> m_reported; // paths named as unreadable
    XXH3_state_t *m_state = XXH3_createState();

    std::unique_ptr<FolderDescriptors> m_folders; // the candidates' folders, kept open for the pass and its readers
    std::unique_ptr<HeadReaders> m_readers; // none: the pass reads every first byte itself
    qsizetype m_planE = 0;    // the last member of the last run the readers' plan has taken whole
    qsizetype m_planJ = 1;    // the next member to plan
    std::vector<HeadReaders::Job> m_planned; // reads being planned
    HeadReaders::Result m_largeRead; // what the readers read of the large run's members being taken
    size_t m_largeAt = 0;            // the next of them
    HeadReaders::Result m_runRead; // what the readers read and compared of the small run
    std::vector<int> m_runIndex;   // per member of that run: its place in m_runRead, or -1
};

} // namespace

void SetDuplicateCache(FingerprintCache *cache)
{
    g_cache = cache;
}

FingerprintCache *DuplicateCache()
{
    return g_cache;
}

FingerprintCacheOptions DuplicatePassCacheOptions()
{
    FingerprintCacheOptions options;
    options.rowsPerTransaction = 4096;
    options.writeAside = true;
    options.openOnFirstUse = true;
    return options;
}

void FindDuplicates(ProgressHost &host, FileTable &table, RunResults &results, DupSink &sink)
{
    Pass(host, table, results, sink).run();
}

} // namespace tf
