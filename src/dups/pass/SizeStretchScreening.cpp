// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate pass's reading and screening of a size stretch (see FindDuplicates.cpp for
// the stages around it):
//   read      each member's first bytes (and the last ones of files longer than TailFrom),
//             taken from the readers or read by the pass, or known from the cache;
//   screen    members with different first bytes are set apart; in a large stretch the
//             members still tied are split by the hash of their last bytes, then by hashes of
//             doubling stretches of bytes while three or more are tied;
//   beside    in a large stretch, the readers compare the first member of each tied set with
//             the others while the pass waits, yielding.
// A hash only rules pairs out: every pair grouped is still confirmed byte for byte.
#include "dups/pass/Pass.h"

#include "platform/FileAccess.h"
#include "run/ProgressHost.h"

#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

namespace tf::pass {

void Pass::readHeads(qsizetype k, qsizetype e)
{
    const bool large = e - k > LargeStretchSpan;
    const bool heads = withHeads(k, e);
    m_heads.assign(size_t(e - k + 1), Head());
    m_out.assign(size_t(e - k + 1), 0);
    m_stretchRead = HeadReaders::Result();
    m_stretchIndex.clear();
    m_confirmMade.clear();
    m_confirmed.clear();
    takeKnown(k, e);
    // A copy: planning further reads (in takeRead) works out the size stretches it plans.
    const std::vector<char> spared = sparedIn(k, e);
    if (!large && heads && m_smallHeads.isEmpty())
        m_smallHeads.resize(int((LargeStretchSpan + 1) * SmallHeadLength));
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
            if (m_stretchRead.reads.empty())
                m_stretchRead = takeRead();
            const size_t i = size_t(std::count_if(m_stretchIndex.begin(), m_stretchIndex.end(), [](int x) { return x >= 0; }));
            m_stretchIndex.resize(size_t(j - k) + 1, -1);
            m_stretchIndex[size_t(j - k)] = int(i);
            takeHead(j, k, false, m_stretchRead.reads[i]);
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
                        held.head = HashBytes(head.constData(), head.size());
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
    // A small stretch reads at most sixteen short heads: one yield for all of them (none for a
    // size stretch of one or two files, which reads nothing).
    if (!large && heads)
        m_host.yield();
}

void Pass::readSmallHead(qsizetype j, qsizetype k, char *buffer)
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
        head.head = HashBytes(buffer, n);
        head.hashed = true;
        keep(j, k, Stage::Head, 0, n, head.head);
    }
    CloseFileHandle(h);
}

bool Pass::readTail(FileHandle h, qsizetype j, qsizetype k)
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
    m_heads[size_t(j - k)].tail = HashBytes(m_buffer.constData(), TailLength);
    keep(j, k, Stage::Tail, size - TailLength, TailLength, m_heads[size_t(j - k)].tail);
    return true;
}

Pass::Verdict Pass::byHeads(qsizetype a, qsizetype b, qsizetype k, bool large) const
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

HashResult Pass::hashOf(qsizetype j, qsizetype k, Stage stage, qint64 offset, qint64 length, ContentHash &out)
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
    m_hasher.reset();
    HashResult result = HashResult::Done;
    qint64 done = 0;
    while (done < length) {
        const qint64 n = qMin(HashChunk, length - done);
        if (!readMember(h, m_buffer.data(), n, j, k)) {
            result = HashResult::Failed;
            break;
        }
        m_hasher.update(m_buffer.constData(), n);
        done += n;
        if (!yieldAndGoOn()) {
            result = HashResult::Stopped;
            break;
        }
    }
    out = m_hasher.digest();
    if (result == HashResult::Done) {
        keep(j, k, stage, offset, length, out);
    }
    CloseFileHandle(h);
    return result;
}

bool Pass::hashBeside(const std::vector<qsizetype> &members, Stage stage, qint64 offset, qint64 length, qsizetype k,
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
        ContentHash known;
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

HashResult Pass::takeHash(qsizetype j, qsizetype k, Stage stage, qint64 offset, qint64 length,
                    const StretchHashing &made, ContentHash &out)
{
    switch (made.state) {
    case StretchHashing::State::Done:
        out = made.hash;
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

bool Pass::split(const std::vector<qsizetype> &members, Stage stage, qint64 offset, qint64 length, qsizetype k,
           std::vector<std::vector<qsizetype>> &parts)
{
    std::vector<StretchHashing> beside;
    if (!hashBeside(members, stage, offset, length, k, beside))
        return false;
    QHash<quint32, int> byHash; // by key()
    for (size_t i = 0; i < members.size(); ++i) {
        const qsizetype j = members[i];
        ContentHash value;
        const HashResult res = beside.empty() ? hashOf(j, k, stage, offset, length, value)
                                              : takeHash(j, k, stage, offset, length, beside[i], value);
        if (res == HashResult::Stopped)
            return false;
        if (res == HashResult::Failed)
            continue;
        auto it = byHash.find(value.key());
        if (it == byHash.end()) {
            it = byHash.insert(value.key(), int(parts.size()));
            parts.emplace_back();
        }
        parts[size_t(*it)].push_back(j);
    }
    return true;
}

void Pass::addLeaf(const std::vector<qsizetype> &members, qsizetype k)
{
    for (qsizetype j : members)
        m_screen[size_t(j - k)].leaf = int(m_leaves.size());
    m_leaves.push_back(members);
}

bool Pass::screen(qsizetype k, qsizetype e, bool large)
{
    m_screen.assign(size_t(e - k + 1), Screen());
    m_headSets.clear();
    m_leaves.clear();
    const qint64 size = m_table(k).Size;
    // Members are set apart by the hash of their first bytes (read, or known to the
    // cache); a hash that agrees only leads to a comparison.
    // A member alone with its first bytes is set apart at once, with no set made for it.
    QHash<quint32, int> byHead; // by key()
    m_setSizes.clear();
    for (qsizetype j = k; j <= e; ++j) {
        const FileEntry &f = m_table(j);
        // Every member still taking part has the hash of its first bytes (when they are read).
        if (f.Grouped || isOut(j, k))
            continue;
        const Head &h = m_heads[size_t(j - k)];
        const ContentHash head = h.hashed ? h.head : ContentHash{};
        auto it = byHead.find(head.key());
        if (it == byHead.end()) {
            it = byHead.insert(head.key(), int(m_setSizes.size()));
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
            QHash<quint32, int> byHash; // by key()
            for (qsizetype j : set) {
                auto it = byHash.find(m_heads[size_t(j - k)].tail.key());
                if (it == byHash.end()) {
                    it = byHash.insert(m_heads[size_t(j - k)].tail.key(), int(byTail.size()));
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

bool Pass::refine(const std::vector<qsizetype> &set, qint64 from, qint64 stretch, qint64 end, qsizetype k)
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

void Pass::candidates(qsizetype l, qsizetype k, qsizetype e, std::vector<qsizetype> &out)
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

bool Pass::compareBeside(qsizetype k)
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

const FileOutcome *Pass::confirmedBeside(qsizetype j, qsizetype k) const
{
    const size_t i = size_t(j - k);
    return i < m_confirmMade.size() && m_confirmMade[i] ? &m_confirmed[i] : nullptr;
}

const Comparison *Pass::madeBeside(qsizetype l, qsizetype j) const
{
    auto it = std::lower_bound(m_beside.begin(), m_beside.end(), std::pair(l, j),
                               [](const BesidePair &p, std::pair<qsizetype, qsizetype> x) { return std::pair(p.l, p.j) < x; });
    return it != m_beside.end() && it->l == l && it->j == j ? &it->comparison : nullptr;
}

} // namespace tf::pass
