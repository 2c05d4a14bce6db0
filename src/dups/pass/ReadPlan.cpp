// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate pass's readers' plan (see FindDuplicates.cpp for the stages around it):
//   plan      the next reads ahead of the pass, size stretch after size stretch, as far as the
//             readers' window allows (a large stretch's members a few to a read, a small
//             stretch's members in one read that also makes their comparisons);
//   take      what the readers read of a member, made into what the pass would have made of
//             its own reads of it.
#include "dups/pass/Pass.h"

#include "run/ProgressHost.h"

#include <algorithm>

namespace tf::pass {

void Pass::planReads()
{
    // Planned in batches of an eighth of the window, so the readers are woken seldom.
    size_t room = m_readers->room();
    if (room < ReadWindow / 8 && m_readers->pending() > 0)
        return;
    while (room > 0) {
        const qsizetype k = m_planE + 1;
        if (k > m_n)
            break;
        const qsizetype e = stretchFrom(k).last;
        const bool large = e - k > LargeStretchSpan;
        if (!large && !withHeads(k, e)) {
            m_planE = e; // nothing is read of it ahead of its comparisons
            continue;
        }
        if (!large && qsizetype(room) < e - k + 1 && !m_planned.empty())
            break; // a small stretch's members go in one read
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
                // Short files of a large stretch are confirmed as they are read: most of them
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

void Pass::knownMember(qsizetype j, HeadReaders::Member &member) const
{
    const Prefetched *p = m_cache ? prefetchedOf(j) : nullptr;
    const qint64 size = m_table(j).Size;
    if (!p || p->headLength != member.headLength || (size > TailFrom && !p->hasTail))
        return;
    member.known = true;
    member.knownHead = p->head;
    if (size > TailFrom)
        member.knownTail = p->tail;
    member.headLength = 0;
    member.tailLength = 0;
}

void Pass::markApart(HeadReaders::Job &job)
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

HeadReaders::Result Pass::takeRead()
{
    planReads();
    HeadReaders::Result r = m_readers->take([this] { m_host.yield(); });
    planReads();
    return r;
}

void Pass::takeHead(qsizetype j, qsizetype k, bool large, HeadReaders::Read &r)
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
            // Held where the reader put them: m_stretchRead lasts as long as the size stretch.
            held.small = r.bytes.constData();
            held.length = n;
        }
        held.whole = f.Size == n;
        if (f.Size > TailFrom) {
            held.tail = r.tail;
            keep(j, k, Stage::Tail, f.Size - TailLength, TailLength, held.tail);
        }
        held.head = r.head;
        held.hashed = true;
        keep(j, k, Stage::Head, 0, n, held.head);
    }
    CloseFileHandle(h);
}

int Pass::madeIndex(qsizetype j, qsizetype k) const
{
    const size_t i = size_t(j - k);
    return i < m_stretchIndex.size() ? m_stretchIndex[i] : -1;
}

const HeadReaders::Pair *Pass::madePair(qsizetype l, qsizetype j, qsizetype k) const
{
    const int x = madeIndex(l, k);
    const int y = madeIndex(j, k);
    if (x < 0 || y < 0)
        return nullptr;
    for (const HeadReaders::Pair &p : m_stretchRead.pairs)
        if (p.first == x && p.second == y)
            return &p;
    return nullptr;
}

} // namespace tf::pass
