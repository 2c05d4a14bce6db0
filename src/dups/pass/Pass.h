// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate pass's own header: the lengths it reads and hashes, the hashes it holds, and
// the pass itself, whose work lies in four files (the stages are described at the top of
// FindDuplicates.cpp). Included by those files only.
#pragma once

#include "dups/CompareContents.h"
#include "dups/ReadAhead.h"
#include "cache/FingerprintCache.h"
#include "run/FileTable.h"
#include "platform/FileAccess.h"

#include <QByteArray>
#include <QSet>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tf {

class DupSink;
class ProgressHost;
class RunResults;

namespace pass {

// The name the fingerprints the pass computes are kept under: XXH3, 128 bits, of the bytes.
inline const QByteArray &HashName()
{
    static const QByteArray name("xxh3-128");
    return name;
}

// A size stretch whose last index minus its first is greater than this is a large stretch: its
// members' first bytes are read once and pairs with different first bytes are never compared.
constexpr qsizetype LargeStretchSpan = 15;

// A size stretch: the records of one size, from table index `first` to `last`, which the pass
// examines one after another (its members; k and e in the pass's functions). Where a stretch
// of a file's bytes is meant (what a screening hashes), it is called a stretch of bytes.
struct SizeStretch
{
    qsizetype first = 0, last = 0;
    bool large() const { return last - first > LargeStretchSpan; }
};
constexpr qint64 HeadLength = 512;

// Staged screening. After the first bytes (below), the members of a size stretch that are still
// tied are told apart by what reads the least: first a hash of their last TailLength bytes (which
// catches files that differ only near their end), then, while three or more are still tied, by
// hashes of the next stretch of bytes of each, starting at FirstStretch bytes and doubling, so a file that
// differs from every other one is dropped after about twice the bytes it shares with them. Two tied
// files are never hashed further: the comparison that confirms them reads each of their bytes once,
// which is less. The last stretch of bytes (the one that would reach the tail) is not hashed either: tied
// files are nearly always equal there, and the confirmation reads it anyway. A hash only rules
// pairs out: every pair that is put in a group is still confirmed by CompareContents (or, for files
// that lie wholly in their first bytes, by ConfirmContents). Pairs of files of at most TailFrom
// bytes skip the tail: comparing them directly costs no more.
constexpr qint64 TailLength = 4096;
constexpr qint64 TailFrom = 65536;
constexpr qint64 FirstStretch = 65536;
constexpr qint64 HashChunk = 262144;

// Screening of small stretches of three or more: each member's first SmallHeadLength bytes are
// read once, so a pair whose first bytes differ costs no comparison, and a pair of files that
// both lie wholly in their first bytes is told equal or not by those bytes (both lengths and
// every byte compared, as CompareContents does); equal ones are confirmed by reading both files
// afresh before they are grouped. Only pairs of longer files with equal first bytes are still
// compared block by block.
//
// Every file is held to what the loading walk measured of it (length, time, identity) each
// time it is opened, and after the last block of a comparison. A file that is not as measured,
// reads shorter than its length or cannot be read is set aside at once: it is never compared
// again in its size stretch, so a size stretch of files whose length lies costs one read per file.
constexpr qint64 SmallHeadLength = 8192;
// A stretch of two is compared directly: reading first bytes would only add an open of each file.
constexpr qsizetype SmallHeadsFrom = 3;

// The cache's lookups before the pass yield after this many (a few milliseconds' worth).
constexpr qsizetype LookupsPerYield = 2048;
// The most blocks where a comparison found a file different from another one (Stage::Parting)
// that the cache keeps of one file: each is a fingerprint of 20-24 bytes, and a file compared
// with more others than this is compared again with the rest in the next run.
constexpr int MaxPartings = 32;
// With readers a stretch of two has its first bytes read too (by them, beside the pass).
constexpr bool PairHeads = true;
// How many reads the readers may be ahead of the pass: it bounds the bytes they hold (at most
// SmallHeadLength each).
constexpr size_t ReadWindow = 256;
// How many of a large stretch's comparisons with one first member a reader makes together beside
// the pass (reading the first member once for them).
constexpr size_t BesideTogether = 16;
// The members of a large stretch go to the readers this many to a read, so the pass takes their
// first bytes a batch at a time rather than one hand-over per file.
constexpr size_t LargeJobMembers = 8;

// The pass tells two hashes apart by their key() (the lowest 32 bits) alone, which is all the
// cache keeps of a short file (ShortRecord): every hash the pass holds, read, computed or known
// from the cache, then compares alike with every other. A collision only costs a comparison,
// never a result.

// What a fingerprint covers, with every hash of a whole file as one: the first bytes of a file
// that lies wholly in them, the block where a comparison parted from another when it is the
// whole file, and the whole file a comparison read are the same XXH3 of the same bytes.
inline Stage Covering(Stage stage, qint64 offset, qint64 length, qint64 size)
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
    ContentHash value;
    Stage stage = Stage::Head;
    bool sameCoverage(const KnownPrint &o) const
    {
        return stage == o.stage && offset == o.offset && length == o.length;
    }
};

// True when some stretch both lists cover has different hashes: the files differ.
inline bool PrintsDiffer(const std::vector<KnownPrint> &a, const std::vector<KnownPrint> &b)
{
    for (const KnownPrint &p : a)
        for (const KnownPrint &q : b)
            if (p.sameCoverage(q) && p.value.key() != q.value.key())
                return true;
    return false;
}

enum class HashResult { Done, Failed, Stopped };

inline bool idKnown(const FileId &id)
{
    return id.inode != 0;
}

class Pass
{
public:
    Pass(ProgressHost &host, FileTable &table, RunResults &results, DupSink &sink);
    Pass(const Pass &) = delete;
    Pass &operator=(const Pass &) = delete;
    void run();

private:
    // The size stretch that starts at table index k.
    SizeStretch stretchFrom(qsizetype k) const
    {
        qsizetype e = k;
        while (e < m_n && m_table(e + 1).Size == m_table(k).Size)
            ++e;
        return {k, e};
    }

    // What was read of a member's first bytes.
    struct Head
    {
        QByteArray bytes;   // large stretches: the first bytes; empty when they could not be read
        qint64 length = -1; // small stretches: the bytes held; -1: none read
        const char *small = nullptr; // small stretches: where they are held (in m_smallHeads, or in
                                     // what the readers handed over for the size stretch)
        bool whole = false; // the bytes held are the file's whole contents
        bool hashed = false; // `head` holds the hash of the first bytes (read or from the cache)
        ContentHash head;   // the hash of the first bytes
        ContentHash tail;   // files longer than TailFrom: the hash of their last bytes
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
        ContentHash head, tail;
        FileKey key(const FileTable &table) const { return KeyOfEntry(table(entry), changedNs); }
    };

    // Whether the cache looks up and keeps a file of this size: one shorter than
    // SmallestFileKept costs less to read than to look up and store.
    static bool kept(qint64 size) { return size >= FingerprintCacheDefaults::SmallestFileKept; }

    // Whether the cache keeps a shorter file, in the row of its size (ShortRecord): only with
    // the walk's change time, so neither its look-up nor its store costs a look at its status.
    static bool keptShort(const FileEntry &f) { return !kept(f.Size) && f.ChangedNs != 0 && idKnown(f.Id); }

    static bool cached(const FileEntry &f) { return kept(f.Size) || keptShort(f); }

    // What the slots of a short file's record hold: the hash of the whole file, of its first
    // HeadLength bytes (a member of a large stretch longer than that), and of the rest of it (the
    // tail a large stretch's screening hashes when the first bytes tie).
    enum ShortSlot { WholeSlot = 0, HeadSlot = 1, RestSlot = 2 };

    static constexpr quint32 NoPrint = std::numeric_limits<quint32>::max();

    // What the cache knows of a member of the size stretch being examined and what the pass
    // computed.
    struct Known
    {
        FileKey key{0, 0, -1, 0, 0}; // size -1: none read
        const Prefetched *pre = nullptr; // from the cache, for exactly `key`
        quint32 computed = NoPrint; // the first computed in this stretch (in m_computed), none the cache knew
        bool anyComputed() const { return computed != NoPrint; }
    };

    // The fingerprints the size stretch computed, a chain a member in the order computed: no heap
    // block a member.
    struct ComputedPrint
    {
        KnownPrint print;
        quint32 next = NoPrint;
    };

    // Where a member of a large stretch stands in the screening.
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

    // How many first bytes are read of a member of a size stretch.
    static qint64 headLengthOf(qint64 size, bool large) { return qMin(size, large ? HeadLength : SmallHeadLength); }

    // Whether member j of the size stretch from k on is set aside.
    bool isOut(qsizetype j, qsizetype k) const { return m_out[size_t(j - k)] != 0; }
    // Whether the cache still works.
    bool usable() const { return m_cache && m_cache->usable(); }

    // A short candidate to look up: its row's key, its inode, its table index and what its size
    // stretch reads of its first bytes.
    struct ShortMember
    {
        ShortRun run;
        quint64 inode = 0;
        qsizetype j = 0;
        qint64 headLength = 0;
    };

    // How a comparison hashes what it reads: the block where two files part, never the whole
    // files. A pair a comparison finds equal is compared again in every later run whatever
    // the cache knows of it, and a pair that differs is told apart by where it parted, so a
    // hash of every byte compared would only cost (measured: a fifth of a first run's pass on
    // a tree of copies); a short file's whole hash is that of its first bytes, which is free.
    static CompareHashing hashingOf(qsizetype, qsizetype) { return CompareHashing::Parting; }

    enum class Verdict { Different, Equal, Compare };

    // The comparisons the readers made beside the pass for a large stretch: of the first member of
    // each set the screening left tied with each other member of it, which is what the pass
    // compares first (and, as a rule, all it compares) there. In the order of (l, j).
    struct BesidePair
    {
        qsizetype l = 0, j = 0;
        FileFacts a, b;
        MeasuredFile first, second;
        Comparison comparison;
    };

    struct ShortRow
    {
        ShortRun run;
        qint64 seen = 0; // when it was last written
    };

    struct SparedStretch
    {
        qsizetype k = 0; // the size stretch's first index; 0: none
        std::vector<char> spared;
    };

    // The loop and the grouping (FindDuplicates.cpp).

    void start();

    // Yields, waits while paused; false when the pass is to end (a stop or an exit).
    bool yieldAndGoOn();

    void progress(qsizetype p, qsizetype e);

    // Made before every new group; false when the sink has no room for it and the pass ends.
    bool roomForGroup();

    static FileFacts measured(const FileEntry &f);

    // Whether a file just opened is the one the loading walk measured.
    static bool asMeasured(FileHandle h, const FileEntry &f);

    // Names a file that could not be opened or read, once per path.
    void report(const FileEntry &f, int error);

    // Sets a member of the size stretch aside for the rest of the stretch: it has changed, reads
    // shorter than its length, or cannot be read.
    void setAside(qsizetype j, qsizetype k, const FileOutcome &outcome);

    // Opens a member to read its first bytes (or a hash); sets it aside and gives InvalidHandle
    // when it cannot be opened or is not as measured.
    FileHandle openMember(qsizetype j, qsizetype k);

    // Reads exactly n bytes of a member; a member that gives fewer or fails is set aside.
    bool readMember(FileHandle h, char *buffer, qint64 n, qsizetype j, qsizetype k);

    // Whether the members of a size stretch get their first bytes read.
    // With a cache a stretch of two reads them too: a file known to the cache is then never read
    // again while it is unique.
    // With readers, so does a stretch of two: the readers read them beside the pass, and a pair
    // whose first bytes differ then costs the pass nothing.
    bool withHeads(qsizetype k, qsizetype e) const;

    // Compares members l and j in full; sets aside whichever turned out changed or unreadable.
    bool compare(qsizetype l, qsizetype j, qsizetype k);

    // A verdict a reader made beside the pass holds only while both files are still as they
    // were measured when the pass takes it.
    FileOutcome stillMeasured(const FileEntry &f);

    // Confirms that member j still holds the first bytes read of it, which are its whole
    // contents; sets it aside when not.
    bool confirm(qsizetype j, qsizetype k, bool large);

    // A file that was put in a group is settled under every name it has in the table: another entry
    // for it (a hard link, a second target over the same folder) is neither put in a group with it
    // nor listed in a group of its own, so each file is listed at most once. Such an entry is given
    // to the group as one of the member's other names once the size stretch is done, so that the
    // keep rules and the actions see every name of the file.
    void settle(const FileEntry &f, int group);

    bool settled(const FileEntry &f) const;

    // Gives false when the pass is to end.
    bool examineStretch(qsizetype k, qsizetype e);

    bool compareStretch(qsizetype k, qsizetype e, bool large);

    void finish();

    // What is read of a size stretch's first bytes and the screening by hashes
    // (SizeStretchScreening.cpp).

    void readHeads(qsizetype k, qsizetype e);

    // The first bytes of a member of a small stretch; a member that cannot be opened or read, or
    // is not as measured, is set aside.
    void readSmallHead(qsizetype j, qsizetype k, char *buffer);

    // Files longer than TailFrom: reads the last TailLength bytes of a member whose first bytes
    // were just read, in the same open (the screening needs them for every member that is tied, and
    // most of a size stretch's members are), and keeps their hash. A member whose last bytes cannot
    // be read is set aside.
    bool readTail(FileHandle h, qsizetype j, qsizetype k);

    // What the first bytes tell of two members of a size stretch.
    Verdict byHeads(qsizetype a, qsizetype b, qsizetype k, bool large) const;

    // Hashes `length` bytes of member j from `offset` on; Failed when it was set aside, Stopped
    // when a stop or exit came meanwhile.
    HashResult hashOf(qsizetype j, qsizetype k, Stage stage, qint64 offset, qint64 length, ContentHash &out);

    // With readers: hashes the stretch of each member the cache does not know beside the pass,
    // all at once (the members it knows are left in state Stopped, for hashOf to take from the
    // cache). Leaves `out` empty without readers or with fewer than two to hash. False on a
    // stop.
    bool hashBeside(const std::vector<qsizetype> &members, Stage stage, qint64 offset, qint64 length, qsizetype k,
                    std::vector<StretchHashing> &out);

    // Takes a hash made beside the pass as hashOf would have made it.
    HashResult takeHash(qsizetype j, qsizetype k, Stage stage, qint64 offset, qint64 length,
                        const StretchHashing &made, ContentHash &out);

    // Splits a set of members by the hash of `length` bytes from `offset` on; members that
    // cannot be hashed are set aside. Gives false on a stop.
    bool split(const std::vector<qsizetype> &members, Stage stage, qint64 offset, qint64 length, qsizetype k,
               std::vector<std::vector<qsizetype>> &parts);

    void addLeaf(const std::vector<qsizetype> &members, qsizetype k);

    // Sorts the members of a size stretch into sets that may hold equal contents. Gives false on a
    // stop.
    bool screen(qsizetype k, qsizetype e, bool large);

    // Refines a set tied over its first `from` bytes and its tail (which starts at `end`) by
    // hashes of doubling stretches while three or more members are still tied. Gives false on a
    // stop.
    bool refine(const std::vector<qsizetype> &set, qint64 from, qint64 stretch, qint64 end, qsizetype k);

    // The entries after l that may hold l's contents, in table order.
    void candidates(qsizetype l, qsizetype k, qsizetype e, std::vector<qsizetype> &out);

    // Makes the comparisons a BesidePair holds, all at once. False on a stop.
    bool compareBeside(qsizetype k);

    // The confirmation of member j made beside the pass, if it was.
    const FileOutcome *confirmedBeside(qsizetype j, qsizetype k) const;

    // The comparison of members l and j made beside the pass, if it was.
    const Comparison *madeBeside(qsizetype l, qsizetype j) const;

    // The cache view: what the pass knows from the fingerprint cache and stores to it
    // (CacheView.cpp).

    std::pair<const KnownPrint *, const KnownPrint *> othersOf(const Prefetched &p) const;

    // What the cache knew of a candidate, if anything.
    const Prefetched *prefetchedOf(qsizetype j) const;

    // The fingerprints the cache knew of a candidate, into `out` (emptied first).
    void prefetchedPrints(const Prefetched &p, std::vector<KnownPrint> &out) const;

    // Whether what the cache knew of two candidates tells them apart.
    bool knownApart(const Prefetched &a, const Prefetched &b);

    // With a cache: reads the key of a member just opened; what the cache knew of it holds
    // only while the key is the one it was looked up with. False (the member set aside) when
    // the file is no longer what the walk recorded.
    bool lookupMember(FileHandle h, qsizetype j, qsizetype k);

    // Looks up every candidate of the pass in the cache, from table index k on, before
    // anything is read (one read transaction, one scan of each table in the order of its key,
    // no file opened): the rows of files the cache keeps one by one, and the rows of the sizes
    // of the short ones. A pass with no candidate the cache keeps leaves it alone (not even
    // opened).
    void lookUpPass(qsizetype k);

    void addOther(Prefetched &p, const KnownPrint &print);

    // The records of the short candidates' rows, one look-up a size: each record of a member
    // in the state the walk recorded becomes what the cache knows of it.
    void lookUpShort(std::vector<ShortMember> &shorts);

    // The members of size stretch k..e that the readers need not read: in a large stretch every
    // member whose first and last bytes the cache knows (the screening takes them from there, and a
    // member it leaves tied is compared beside the pass anyway); in a small stretch, whose
    // comparisons the readers make, a member whose ends are known and whose fingerprints set it
    // apart from every other member whose ends are known. Empty when none is.
    std::vector<char> sparedByCache(qsizetype k, qsizetype e);

    // sparedByCache(k, e), worked out once for the size stretch the readers or the pass are at.
    const std::vector<char> &sparedIn(qsizetype k, qsizetype e);

    static bool isSpared(const std::vector<char> &spared, qsizetype j, qsizetype k);

    // With a cache: what it knows of the members of size stretch k..e, from the lookups of the
    // pass, and the key of each member the walk measured the change time of (what the pass reads of
    // it is then kept under the state the walk saw, before any read: a file changed since has a
    // later change time, so such a row can never be trusted for the state it is in then).
    void takeKnown(qsizetype k, qsizetype e);

    // Everything known of member j: what the cache knew and what the size stretch computed, into
    // `out`.
    void knownPrints(const Known &m, std::vector<KnownPrint> &out) const;

    // The hash of a stretch of member j that the cache knows, if it does.
    bool knownHash(qsizetype j, qsizetype k, Stage stage, qint64 offset, qint64 length, ContentHash &out) const;

    // Keeps a hash just computed of member j for the cache, unless it is known already (from
    // the cache, or computed before in this size stretch: a member compared with several others).
    void keep(qsizetype j, qsizetype k, Stage stage, qint64 offset, qint64 length, const ContentHash &value);

    // Keeps what a comparison of members l and j found of them: the block where they parted,
    // and each whole file when it read them whole. Only of files that read fine.
    void keepComparison(qsizetype l, qsizetype j, qsizetype k, const Comparison &c);

    // Whether the fingerprints known and computed of two members tell them apart.
    bool provenDifferent(qsizetype a, qsizetype b, qsizetype k);

    // Keeps what the size stretch computed of its members in the cache.
    void storeStretch(qsizetype k, qsizetype e);

    // Keeps what is known of the short members of size stretch k..e in the rows of their size (one
    // a device): written when the size stretch computed anything new of them, or when the row was
    // last written over a day ago (its records count as seen then), else left as it is.
    void storeShort(qsizetype k, qsizetype e);

    // Whether the cache knows the hashes of member j's first n bytes and (for files longer than
    // TailFrom) of its last bytes; when it does, the member takes them and nothing is read.
    bool knownEnds(qsizetype j, qsizetype k, qint64 n);

    // The readers' plan: what they read ahead of the pass, and taking it (ReadPlan.cpp).

    // Plans the readers' next reads, in the order readHeads takes them: every member whose first
    // bytes readHeads reads, size stretch after size stretch, as far as the readers' window allows:
    // the members of a large stretch a few at a time, the members of a small stretch together
    // (without a cache the readers then also make the comparisons their first bytes call for). A
    // read never holds members of two size stretches.
    void planReads();

    // A member of a small stretch whose first and last bytes the cache knows is read by no reader:
    // its comparisons go by those hashes.
    void knownMember(qsizetype j, HeadReaders::Member &member) const;

    // The pairs of a small stretch's read whose fingerprints from earlier runs differ: the readers
    // compare none of them.
    void markApart(HeadReaders::Job &job);

    // What the readers read and compared of the members that readHeads takes next.
    HeadReaders::Result takeRead();

    // Takes what the readers read of member j of the size stretch from k on (the first bytes, and
    // the last ones of longer files) and makes of it what readHeads makes of its own reads of them.
    void takeHead(qsizetype j, qsizetype k, bool large, HeadReaders::Read &r);

    // Member j's place among what the readers read of the small stretch, or -1.
    int madeIndex(qsizetype j, qsizetype k) const;

    // The comparison of members l and j that the readers made, if they did.
    const HeadReaders::Pair *madePair(qsizetype l, qsizetype j, qsizetype k) const;

    std::vector<ComputedPrint> m_computed; // what the size stretch computed (see ComputedPrint)
    std::vector<BesidePair> m_beside;      // the comparisons made beside the pass
    // The confirmations the readers made of a large stretch's members whose first bytes are
    // their whole contents, right after reading them (per member; none made: Fine, not made).
    // What a reader found holds only when the pass takes it as long as the file is still as
    // measured then (see confirm).
    std::vector<char> m_confirmMade;
    std::vector<FileOutcome> m_confirmed;

    ProgressHost &m_host;
    FileTable &m_table;
    RunResults &m_r;
    DupSink &m_sink;
    const qsizetype m_n;
    FingerprintCache *m_cache; // null: no cache, one that does not work, or no file it keeps
    std::vector<Known> m_known;      // per member of the size stretch being examined, with a cache
    std::vector<Prefetched> m_prefetched; // the candidates the cache knows, by table index
    std::vector<KnownPrint> m_prefetchedOthers; // their fingerprints of other stretches
    std::vector<ShortRow> m_shortRows; // the rows of short files found, in key order
    std::vector<KnownPrint> m_printsA, m_printsB; // two members' fingerprints being compared
    std::vector<PassPrint> m_stored; // a member's fingerprints being stored
    SparedStretch m_sparedStretches[2]; // the size stretches the readers' plan and the pass are at
    unsigned m_sparedNext = 0;
    std::vector<Screen> m_screen;             // per member of the large stretch being examined
    std::vector<std::vector<qsizetype>> m_headSets; // the sets of two or more
    std::vector<int> m_setSizes;
    std::vector<std::vector<qsizetype>> m_leaves;
    QByteArray m_buffer;
    std::vector<Head> m_heads;  // per member of the size stretch being examined
    QByteArray m_smallHeads;    // the first bytes of a small stretch's members, SmallHeadLength apart
    std::map<std::pair<quint64, quint64>, int> m_settled; // files grouped in the stretch being examined, and their groups
    std::vector<char> m_member; // per member of that size stretch: listed in a group
    std::vector<char> m_out;   // per member of the stretch: set aside (changed, short, unreadable)
    QSet<QByteArray> m_reported; // paths named as unreadable
    ContentHasher m_hasher; // the hash of a stretch of bytes being read
    std::unique_ptr<FolderDescriptors> m_folders; // the candidates' folders, kept open for the pass and its readers
    std::unique_ptr<HeadReaders> m_readers; // none: the pass reads every first byte itself
    qsizetype m_planE = 0;    // the last member of the last stretch the readers' plan has taken whole
    qsizetype m_planJ = 1;    // the next member to plan
    std::vector<HeadReaders::Job> m_planned; // reads being planned
    HeadReaders::Result m_largeRead; // what the readers read of the large stretch's members being taken
    size_t m_largeAt = 0;            // the next of them
    HeadReaders::Result m_stretchRead; // what the readers read and compared of the small stretch
    std::vector<int> m_stretchIndex;   // per member of that stretch: its place in m_stretchRead, or -1
};

} // namespace pass

} // namespace tf
