// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate pass's view of the fingerprint cache (see FindDuplicates.cpp for the stages
// around it):
//   look up   before the pass reads anything, every candidate the cache keeps (one row a file,
//             or the row of its size for short files), held by table index;
//   know      per member of the size stretch being examined: what the cache knew of it while
//             its key is unchanged, and what the pass computed of it;
//   spare     the members the cache's fingerprints set apart need not be read;
//   store     after the stretch, what was known and computed of each member, under the key
//             taken before any read.
#include "dups/pass/Pass.h"

#include <QDateTime>
#include <algorithm>
#include <cstring>
#include <limits>

namespace tf::pass {

// The result is a half-open range of raw pointers into m_prefetchedOthers, so it holds just until
// that vector next grows or shrinks. A candidate with no other fingerprints gets an empty range,
// since others is then 0.
std::pair<const KnownPrint *, const KnownPrint *> Pass::othersOf(const Prefetched &p) const
{
    const KnownPrint *first = m_prefetchedOthers.data() + p.othersAt;
    return {first, first + p.others};
}

// A binary search by table index, which works because lookUpPass leaves m_prefetched sorted by
// entry. Null means the look-ups gave nothing for j.
const Pass::Prefetched *Pass::prefetchedOf(qsizetype j) const
{
    auto it = std::lower_bound(m_prefetched.begin(), m_prefetched.end(), j,
                               [](const Prefetched &p, qsizetype x) { return qsizetype(p.entry) < x; });
    return it != m_prefetched.end() && qsizetype(it->entry) == j ? &*it : nullptr;
}

void Pass::prefetchedPrints(const Prefetched &p, std::vector<KnownPrint> &out) const
{
    out.clear();
    // A headLength of -1 marks an unknown head, while 0 or more is a real length. Covering turns
    // the stage into Whole when the head is the entire file: 300 bytes known of a 300-byte file
    // come out as Whole, so they can match a whole-file hash from elsewhere.
    if (p.headLength >= 0)
        out.push_back(KnownPrint{0, p.headLength, p.head,
                                 Covering(Stage::Head, 0, p.headLength, m_table(p.entry).Size)});
    if (p.hasTail)
        out.push_back(KnownPrint{m_table(p.entry).Size - TailLength, TailLength, p.tail, Stage::Tail});
    const auto [from, to] = othersOf(p);
    out.insert(out.end(), from, to);
}

// Overwrites the scratch lists m_printsA and m_printsB, so no caller may hold anything in them
// across this call. False does not mean equal, just that no stretch covered by both lists has
// differing hashes.
bool Pass::knownApart(const Prefetched &a, const Prefetched &b)
{
    prefetchedPrints(a, m_printsA);
    prefetchedPrints(b, m_printsB);
    return PrintsDiffer(m_printsA, m_printsB);
}

bool Pass::lookupMember(FileHandle h, qsizetype j, qsizetype k)
{
    if (!m_cache || !cached(m_table(j)))
        return true;
    Known &m = m_known[size_t(j - k)];
    const FileEntry &f = m_table(j);
    qint64 changed = f.ChangedNs;
    // A change time of 0 means the table has none for this entry, so it is taken from the open
    // handle. The rest of the status must still agree with the entry, or the member counts as
    // changed.
    if (changed == 0) {
        FileKey status;
        if (!FileKeyOf(h, status) || !KeyMatchesEntry(status, f)) {
            // The reset puts key.size back to -1, which makes keep and the store functions pass
            // over this member.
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
    // What the cache gave belongs to the key it was looked up with. Under another key those hashes
    // may describe other bytes, so they are dropped before the new key is put in place.
    if (!(fresh == m.key))
        m.pre = nullptr;
    m.key = fresh;
    return true;
}

// Works in three steps: gather the candidates from every size stretch of two or more, look them up
// in the order the database likes, then sort the results back by table index for the binary
// searches of the other functions. Stored hashes are sorted on the way into head, tail and others
// by what the coming stretch will ask for.
void Pass::lookUpPass(qsizetype k)
{
    m_prefetched.clear();
    m_shortRows.clear();
    if (!m_cache)
        return;
    struct Wanted
    {
        qsizetype j;
        qint64 headLength; // what the size stretch reads of the member's first bytes
    };
    std::vector<Wanted> order;
    std::vector<ShortMember> shorts;
    while (k <= m_n) {
        const qsizetype e = stretchFrom(k).last;
        // The head length must be the one the pass will use for this stretch, or the cached head
        // would not match its request. With 16 members e - k is 15, which is not large, so up to
        // 8192 bytes are read; with 17 members it is 16 and just 512 are.
        const qint64 n = headLengthOf(m_table(k).Size, e - k > LargeStretchSpan);
        // The test e > k leaves out a size that a single file has: it has nothing to be compared
        // with.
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
    // With no candidates, open() is not reached. Clearing m_cache in either case sends the later
    // functions down their path without a cache.
    if ((order.empty() && shorts.empty()) || !m_cache->open()) {
        m_cache = nullptr;
        return;
    }
    // In the order of the database's key, which keeps the pages each lookup needs at hand.
    std::sort(order.begin(), order.end(),
              [this](const Wanted &a, const Wanted &b) { return FingerprintCache::IdOrder(&m_table(a.j), &m_table(b.j)); });
    m_cache->beginLookups();
    std::vector<const FileEntry *> chunk;
    // With 5000 entries the chunks are 0 to 2048, 2048 to 4096 and 4096 to 5000, with a yield
    // before the second and the third. A stop leaves the loop but still reaches endLookups and the
    // sort below.
    for (size_t from = 0; from < order.size(); from += LookupsPerYield) {
        // A million lookups take a second or more: the window stays responsive meanwhile.
        if (from > 0 && !yieldAndGoOn())
            break; // a stop: what is not looked up is only unknown
        const size_t to = qMin(order.size(), from + size_t(LookupsPerYield));
        chunk.clear();
        for (size_t i = from; i < to; ++i)
            chunk.push_back(&m_table(order[i].j));
        // The callback's i counts within the chunk, so the entry's place in order is from + i: in
        // the second chunk, i = 5 is order[2053].
        m_cache->lookupEntries(m_table, chunk, [&](size_t i, const FileKey &key, const Fingerprints &prints) {
            const FileEntry &f = *chunk[i];
            const qint64 n = order[from + i].headLength;
            Prefetched p;
            p.entry = quint32(order[from + i].j);
            p.changedNs = key.changedNs;
            for (const Fingerprint &print : prints) {
                ContentHash value;
                // The length is checked before the copies below, which read exactly 16 bytes.
                const bool ours = print.hash == HashName() && print.value.size() == 16;
                if (ours) {
                    std::memcpy(&value.low, print.value.constData(), 8);
                    std::memcpy(&value.high, print.value.constData() + 8, 8);
                }
                // Fingerprints of another hash could never be compared with the pass's.
                if (!ours)
                    continue;
                // The stage is normalised first, so a stored parting block that spans the whole
                // file can serve as the head of a short stretch.
                const Stage stage = Covering(print.stage, print.offset, print.length, f.Size);
                // Just a hash of exactly n bytes can stand in for the head. If the row holds one
                // of 8192 bytes but the stretch has since become large and n is 512, the hash goes
                // to the others, where it can still tell two files apart.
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
    // The rows arrived in the order of file identity and, for short files, of device and size.
    // Moving them is harmless to their other fingerprints, because othersAt is an index and not a
    // pointer.
    std::sort(m_prefetched.begin(), m_prefetched.end(),
              [](const Prefetched &a, const Prefetched &b) { return a.entry < b.entry; });
    // Both vectors must have their final storage before takeKnown runs, as it keeps pointers into
    // m_prefetched.
    m_prefetched.shrink_to_fit();
    m_prefetchedOthers.shrink_to_fit();
}

// The fingerprints of one candidate must be added without another's in between, since just the
// start and the count are recorded. Beyond 65535, the most a quint16 counts, further ones are
// dropped and are merely unknown.
void Pass::addOther(Prefetched &p, const KnownPrint &print)
{
    if (p.others == std::numeric_limits<quint16>::max())
        return;
    if (p.others == 0)
        p.othersAt = quint32(m_prefetchedOthers.size());
    m_prefetchedOthers.push_back(print);
    ++p.others;
}

// Reorders the caller's vector by row and then by inode, so the members of one row lie side by
// side and each row is asked for once.
void Pass::lookUpShort(std::vector<ShortMember> &shorts)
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
    // A closing bound, so that run r always spans firstOf[r] to firstOf[r + 1]. Members of rows A,
    // A, B give firstOf 0, 2, 3.
    firstOf.push_back(shorts.size());
    m_cache->lookupShortRuns(runs, [&](size_t r, const std::vector<ShortRecord> &records, qint64 seen) {
        // Noted even when no record below matches a member, because storeShort needs the time the
        // row was last written.
        m_shortRows.push_back({runs[r], seen});
        for (size_t i = firstOf[r]; i < firstOf[r + 1]; ++i) {
            const ShortMember &m = shorts[i];
            // Relies on the records being in inode order, which is how storeShort writes them.
            const auto it = std::lower_bound(records.begin(), records.end(), m.inode,
                                             [](const ShortRecord &x, quint64 inode) { return x.inode < inode; });
            const FileEntry &f = m_table(m.j);
            // The inode alone is not enough: both times must match too, or the record describes an
            // earlier state of the file.
            if (it == records.end() || it->inode != m.inode || it->changedNs != f.ChangedNs
                || it->modifiedNs != KeyOfEntry(f, f.ChangedNs).modifiedNs)
                continue; // unknown, or known in another state
            const qint64 size = f.Size;
            // A slot holds 32 bits, which become the low part with the rest zero. Such a value may
            // be compared by key() but not as a full 128-bit hash.
            auto hash = [&](int slot) { return ContentHash{it->value[slot], 0}; };
            Prefetched p;
            p.entry = quint32(m.j);
            p.changedNs = f.ChangedNs;
            // Whether the first bytes the stretch reads are the entire file decides which slot
            // serves as the head. A 3000-byte file in a small stretch is read whole and uses
            // WholeSlot; in a large one 512 bytes are read and HeadSlot serves.
            const bool whole = m.headLength == size;
            if (whole && it->has(WholeSlot)) {
                p.headLength = qint32(size);
                p.head = hash(WholeSlot);
            } else if (!whole && it->has(HeadSlot) && m.headLength == qMin(size, HeadLength)) {
                p.headLength = qint32(m.headLength);
                p.head = hash(HeadSlot);
            }
            // Slots that do not answer the stretch's own head request are kept as others, so they
            // can still prove a difference.
            if (!whole && it->has(WholeSlot))
                addOther(p, KnownPrint{0, size, hash(WholeSlot), Stage::Whole});
            if (whole && it->has(HeadSlot) && size > HeadLength)
                addOther(p, KnownPrint{0, HeadLength, hash(HeadSlot), Stage::Head});
            // For a 3000-byte file this is the 2488 bytes from offset 512 on. It carries the stage
            // Tail but is not the TailLength tail, so it must not set hasTail.
            if (it->has(RestSlot) && size > HeadLength)
                addOther(p, KnownPrint{HeadLength, size - HeadLength, hash(RestSlot), Stage::Tail});
            m_prefetched.push_back(p);
        }
    });
    std::sort(m_shortRows.begin(), m_shortRows.end(),
              [](const ShortRow &a, const ShortRow &b) { return a.run < b.run; });
}

std::vector<char> Pass::sparedByCache(qsizetype k, qsizetype e)
{
    std::vector<char> spared;
    if (!m_cache)
        return spared;
    auto it = std::lower_bound(m_prefetched.begin(), m_prefetched.end(), k,
                               [](const Prefetched &p, qsizetype j) { return qsizetype(p.entry) < j; });
    const qint64 size = m_table(k).Size;
    const bool large = e - k > LargeStretchSpan;
    const qint64 n = headLengthOf(size, large);
    std::vector<const Prefetched *> known;
    // Members whose ends are not fully known are left out here and so are never spared. Up to
    // TailFrom bytes the head is enough.
    for (; it != m_prefetched.end() && qsizetype(it->entry) <= e; ++it)
        if (it->headLength == n && (size <= TailFrom || it->hasTail))
            known.push_back(&*it);
    if (known.empty())
        return spared;
    spared.assign(size_t(e - k + 1), 0);
    for (size_t x = 0; x < known.size(); ++x) {
        bool apart = true;
        // In a large stretch the loop is skipped, so every known member is spared. In a small one
        // a single tie is enough to refuse: if A and B tie and C differs from both, C alone is
        // spared. A lone known member has no rival here and is spared.
        for (size_t y = 0; !large && apart && y < known.size(); ++y)
            apart = x == y || knownApart(*known[x], *known[y]);
        if (apart)
            spared[size_t(qsizetype(known[x]->entry) - k)] = 1;
    }
    return spared;
}

const std::vector<char> &Pass::sparedIn(qsizetype k, qsizetype e)
{
    // Two slots are refilled in turn, and m_sparedNext moves on a miss alone: stretches starting
    // at 1, 9 and 20 go to slots 0, 1 and 0. The returned reference therefore holds until its slot
    // is reused, two new stretches later at the soonest.
    SparedStretch &run = m_sparedStretches[m_sparedStretches[0].k == k ? 0 : m_sparedStretches[1].k == k ? 1 : m_sparedNext++ % 2];
    if (run.k != k) {
        run.k = k;
        run.spared = sparedByCache(k, e);
    }
    return run.spared;
}

bool Pass::isSpared(const std::vector<char> &spared, qsizetype j, qsizetype k)
{
    // An empty vector stands for nobody spared and must be tested before indexing.
    return !spared.empty() && spared[size_t(j - k)] != 0;
}

void Pass::takeKnown(qsizetype k, qsizetype e)
{
    // Without a cache m_known is empty, so each function that indexes it has to test m_cache
    // first. It is reset together with m_computed, since the chains are indices into that vector.
    m_known.assign(m_cache ? size_t(e - k + 1) : 0, Known());
    m_computed.clear();
    if (!m_cache)
        return;
    // Members without a change time keep a key size of -1 here, unless the look-ups found them,
    // until lookupMember reads their status.
    for (qsizetype j = k; j <= e; ++j)
        if (const FileEntry &f = m_table(j); f.ChangedNs != 0 && cached(f))
            m_known[size_t(j - k)].key = KeyOfEntry(f, f.ChangedNs);
    auto it = std::lower_bound(m_prefetched.begin(), m_prefetched.end(), k,
                               [](const Prefetched &p, qsizetype j) { return qsizetype(p.entry) < j; });
    for (; it != m_prefetched.end() && qsizetype(it->entry) <= e; ++it) {
        // The key is the one from the look-up and replaces the one set above; lookupMember later
        // compares it with the current one.
        Known &m = m_known[size_t(qsizetype(it->entry) - k)];
        m.key = it->key(m_table);
        m.pre = &*it;
    }
}

void Pass::knownPrints(const Known &m, std::vector<KnownPrint> &out) const
{
    out.clear();
    if (m.pre)
        prefetchedPrints(*m.pre, out);
    // The cache's fingerprints come before the computed ones, an order storeStretch relies on when
    // it limits the parting blocks.
    for (quint32 i = m.computed; i != NoPrint; i = m_computed[i].next)
        out.push_back(m_computed[i].print);
}

bool Pass::knownHash(qsizetype j, qsizetype k, Stage stage, qint64 offset, qint64 length, ContentHash &out) const
{
    if (!m_cache)
        return false;
    const Known &m = m_known[size_t(j - k)];
    // Looks at what came from the cache, not at what this stretch computed.
    if (m.key.size < 0 || !m.pre)
        return false;
    // The request is normalised like the stored fingerprints, or a Head request for all of a short
    // file would miss its Whole hash.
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

void Pass::keep(qsizetype j, qsizetype k, Stage stage, qint64 offset, qint64 length, const ContentHash &value)
{
    if (!m_cache)
        return;
    Known &m = m_known[size_t(j - k)];
    // Without a key there is no state of the file to store the hash under.
    if (m.key.size < 0)
        return;
    stage = Covering(stage, offset, length, m_table(j).Size);
    const KnownPrint print{offset, length, value, stage};
    ContentHash known;
    if (knownHash(j, k, stage, offset, length, known))
        return;
    // Points at the link to be filled, first the member's own and then the next of each print in
    // its chain. The new index is written through it before push_back, because growing m_computed
    // could move the link: with 7 prints held, the link becomes 7 and the new print then lands at
    // index 7.
    quint32 *at = &m.computed;
    for (; *at != NoPrint; at = &m_computed[*at].next)
        if (m_computed[*at].print.sameCoverage(print))
            return;
    *at = quint32(m_computed.size());
    m_computed.push_back({print, NoPrint});
}

void Pass::keepComparison(qsizetype l, qsizetype j, qsizetype k, const Comparison &c)
{
    if (!m_cache || c.first.fate != FileFate::Fine || c.second.fate != FileFate::Fine)
        return;
    if (c.partedAt >= 0) {
        keep(l, k, Stage::Parting, c.partedAt, c.partedLength, c.partedFirst);
        keep(j, k, Stage::Parting, c.partedAt, c.partedLength, c.partedSecond);
    }
    if (c.wholeHashed) {
        // Both members are of one size stretch, so the size of l is also that of j.
        const qint64 size = m_table(l).Size;
        keep(l, k, Stage::Whole, 0, size, c.wholeFirst);
        keep(j, k, Stage::Whole, 0, size, c.wholeSecond);
    }
}

// Gives an answer just when the cache knew at least one of the two. Computed fingerprints still
// count then: a parting block cached for a can meet one computed for b in an earlier comparison of
// this stretch.
bool Pass::provenDifferent(qsizetype a, qsizetype b, qsizetype k)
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

void Pass::storeStretch(qsizetype k, qsizetype e)
{
    if (!m_cache)
        return;
    // The members share one size, so the first decides for the whole stretch which form of storage
    // is used.
    if (!kept(m_table(k).Size)) {
        storeShort(k, e);
        return;
    }
    for (qsizetype j = k; j <= e; ++j) {
        const Known &m = m_known[size_t(j - k)];
        // A member with nothing new is skipped, and so is one set aside, whose hashes may not
        // belong to the state in its key.
        if (m.key.size < 0 || !m.anyComputed() || isOut(j, k))
            continue;
        // What was known, then what was computed (nothing computed is known already), with
        // at most MaxPartings blocks where it parted from others: the row's own first.
        knownPrints(m, m_printsA);
        m_stored.clear();
        int partings = 0;
        for (const KnownPrint &p : m_printsA) {
            // Just parting blocks are counted, and other stages always pass. With 30 from the
            // cache and 5 computed, the last 3 computed are left out.
            if (p.stage == Stage::Parting && ++partings > MaxPartings)
                continue;
            m_stored.push_back(PassPrint{p.offset, p.length, p.value.low, p.value.high, p.stage});
        }
        m_cache->storePrints(m.key, m_stored.data(), m_stored.size());
    }
}

void Pass::storeShort(qsizetype k, qsizetype e)
{
    const qint64 size = m_table(k).Size;
    std::vector<std::pair<quint64, ShortRecord>> records; // by device
    // One flag for the whole stretch: something new in one member causes the rows of every device
    // to be written.
    bool computed = false;
    for (qsizetype j = k; j <= e; ++j) {
        const Known &m = m_known[size_t(j - k)];
        // Unlike in storeStretch, members with nothing new stay in, because the row is written as
        // one list and should keep their records too.
        if (m.key.size < 0 || isOut(j, k))
            continue;
        knownPrints(m, m_printsA);
        ShortRecord r;
        r.inode = m.key.inode;
        r.modifiedNs = m.key.modifiedNs;
        r.changedNs = m.key.changedNs;
        for (const KnownPrint &p : m_printsA) {
            const quint32 value = quint32(p.value.low);
            // Fingerprints that fit none of the three slots, such as parting blocks within the
            // file, are not kept for short files. A 512-byte file's head has already become Whole
            // by way of Covering.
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
        // Device first, so each row's records are adjacent for the loop below; inode second, for
        // the search in lookUpShort.
        return std::pair(a.first, a.second.inode) < std::pair(b.first, b.second.inode);
    });
    const qint64 stale = QDateTime::currentSecsSinceEpoch() - 24 * 3600;
    for (size_t from = 0; from < records.size();) {
        size_t to = from;
        std::vector<ShortRecord> row;
        while (to < records.size() && records[to].first == records[from].first)
            row.push_back(records[to++].second);
        const ShortRun run{records[from].first, size};
        // m_shortRows shows the rows as they were at the look-up before the pass. A row that was
        // not found there counts as not fresh and is written.
        const auto it = std::lower_bound(m_shortRows.begin(), m_shortRows.end(), run,
                                         [](const ShortRow &x, const ShortRun &y) { return x.run < y; });
        const bool fresh = it != m_shortRows.end() && it->run == run && it->seen >= stale;
        if (computed || !fresh)
            m_cache->storeShortRun(run, std::move(row));
        from = to;
    }
}

bool Pass::knownEnds(qsizetype j, qsizetype k, qint64 n)
{
    const qint64 size = m_table(j).Size;
    ContentHash head, tail;
    // Both ends are looked up before m_heads is touched, so a member with just one end known is
    // left as it was and can be read normally. For files of up to TailFrom bytes the tail stays at
    // its default value.
    if (!knownHash(j, k, Stage::Head, 0, n, head)
        || (size > TailFrom && !knownHash(j, k, Stage::Tail, size - TailLength, TailLength, tail)))
        return false;
    Head &h = m_heads[size_t(j - k)];
    h.head = head;
    h.hashed = true;
    h.tail = tail;
    return true;
}

} // namespace tf::pass
