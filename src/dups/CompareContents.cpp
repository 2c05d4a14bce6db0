// SPDX-License-Identifier: GPL-3.0-or-later
#include "dups/CompareContents.h"

#include <optional>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace tf {

namespace {

bool sameFacts(const FileFacts &now, const FileFacts &expected)
{
    return now.size == expected.size && now.time == expected.time
           && (expected.id.inode == 0 || now.id == expected.id);
}

// One file of a comparison, open from open() to the end of its life.
class OpenFile
{
public:
    OpenFile(const MeasuredFile &file, bool concurrent) : m_file(file), m_concurrent(concurrent) {}
    ~OpenFile()
    {
        if (m_concurrent)
            CloseConcurrently(m_h);
        else
            CloseFileHandle(m_h);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    // Opens the file and holds it to its measurement; false, with the outcome set, when it
    // cannot be opened or is not the file that was measured.
    bool open()
    {
        FileFacts atOpen;
        if (m_concurrent) {
            bool timeKnown = true;
            m_h = OpenForReadConcurrently(m_file.path, atOpen, timeKnown, m_readFault, m_file.place);
            if (m_h == InvalidHandle)
                return fail(FailureOutcome(errno));
            if (!timeKnown)
                return fail({FileFate::Changed, 0});
        } else {
            m_h = OpenForRead(m_file.path, m_file.place);
            if (m_h == InvalidHandle)
                return fail(FailureOutcome(errno));
            atOpen.size = FileSizeOf(m_h);
            // A file whose time cannot be read is one the loading walk would not have taken.
            if (!LastWriteTimeOfHandle(m_h, atOpen.time) || !FileIdOf(m_h, atOpen.id))
                return fail({FileFate::Changed, 0});
        }
        m_expected = m_file.measured ? *m_file.measured : atOpen;
        if (!sameFacts(atOpen, m_expected))
            return fail({FileFate::Changed, 0});
        return true;
    }

    qint64 length() const { return m_expected.size; }

    // Reads exactly n bytes; a file that gives fewer has changed (or lies about its length).
    bool read(char *buffer, qint64 n)
    {
        const qint64 got = readAt(buffer, n);
        if (got < 0)
            return fail({FileFate::Unreadable, errno});
        if (got != n)
            return fail({FileFate::Changed, 0});
        return true;
    }

    // After the last block: a read past the end gives nothing, the open file still has the
    // length, time and identity it was measured with, and its path still names it.
    bool stillAsMeasured()
    {
        char extra;
        const qint64 got = readAt(&extra, 1);
        if (got < 0)
            return fail({FileFate::Unreadable, errno});
        FileFacts now;
        if (got > 0 || !MeasureHandle(m_h, now) || !sameFacts(now, m_expected))
            return fail({FileFate::Changed, 0});
        FileFacts there;
        if (!MeasureFile(m_file.path, there, m_file.place))
            return fail(FailureOutcome(errno));
        if (there.id != now.id || !sameFacts(there, m_expected))
            return fail({FileFate::Changed, 0});
        return true;
    }

    const FileOutcome &outcome() const { return m_outcome; }

private:
    // Reads on from where the last read ended (up to n bytes, fewer only at the end).
    qint64 readAt(char *buffer, qint64 n)
    {
        const qint64 got = m_concurrent ? ReadConcurrently(m_h, buffer, n, m_at, m_readFault)
                                        : ReadFull(m_h, buffer, n);
        if (got > 0)
            m_at += got;
        return got;
    }

    bool fail(FileOutcome outcome)
    {
        m_outcome = outcome;
        return false;
    }

    const MeasuredFile &m_file;
    const bool m_concurrent;
    bool m_readFault = false;
    qint64 m_at = 0;
    FileHandle m_h = InvalidHandle;
    FileFacts m_expected;
    FileOutcome m_outcome;
};

} // namespace

FileOutcome FailureOutcome(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EISDIR:
    case EINVAL:
        return {FileFate::Changed, 0};
    default:
        return {FileFate::Unreadable, error};
    }
}

namespace {

// The running hash of a comparison that hashes the whole files: one hash of the bytes both
// files share so far (equal blocks hash alike), so each byte pair costs one hash.
struct WholeHash
{
    std::optional<ContentHasher> state;
    explicit WholeHash(bool wanted)
    {
        if (!wanted)
            return;
        state.emplace();
        state->reset();
    }
    // The hash of the shared bytes followed by `last`.
    ContentHash with(const char *last, qint64 n) const
    {
        ContentHasher copy(*state);
        copy.update(last, n);
        return copy.digest();
    }
};

// Compares `first` with others[from, to), all open at once; fills results[from, to).
void CompareBatch(const MeasuredFile &first, const std::vector<MeasuredFile> &others, size_t from, size_t to,
                  std::vector<Comparison> &results, const std::function<void()> &yield, bool concurrent,
                  const std::atomic<bool> *abandon, CompareHashing hashing)
{
    OpenFile a(first, concurrent);
    std::vector<std::unique_ptr<OpenFile>> files;
    std::vector<size_t> active; // the others still equal to `first` so far
    // Every way out of a comparison copies what each file's outcome is at that moment.
    auto done = [&](size_t i, bool equal) {
        Comparison &r = results[i];
        r.equal = equal;
        r.first = a.outcome();
        r.second = files[i - from]->outcome();
    };
    auto allDone = [&](bool equal) {
        for (size_t i : active)
            done(i, equal);
        active.clear();
    };
    for (size_t i = from; i < to; ++i)
        files.push_back(std::make_unique<OpenFile>(others[i], concurrent));
    if (!a.open()) {
        for (size_t i = from; i < to; ++i)
            done(i, false);
        return;
    }
    const qint64 length = a.length();
    for (size_t i = from; i < to; ++i) {
        if (!files[i - from]->open() || files[i - from]->length() != length)
            done(i, false);
        else
            active.push_back(i);
    }
    if (active.empty())
        return;

    // A thread beside the pass uses buffers of its own, kept for its later comparisons.
    const size_t block = size_t(qMin(length, CompareBlockSize));
    QByteArray ownA, ownB;
    thread_local std::vector<char> keptA, keptB;
    if (concurrent) {
        keptA.resize(std::max(keptA.size(), block));
        keptB.resize(std::max(keptB.size(), block));
    } else {
        ownA.resize(qsizetype(block));
        ownB.resize(qsizetype(block));
    }
    char *const bufA = concurrent ? keptA.data() : ownA.data();
    char *const bufB = concurrent ? keptB.data() : ownB.data();
    WholeHash whole(hashing == CompareHashing::Whole);
    qint64 remaining = length;
    while (!active.empty()) {
        if (yield)
            yield();
        if (abandon && abandon->load(std::memory_order_relaxed))
            return allDone(false);
        if (remaining == 0) {
            const bool firstFine = a.stillAsMeasured();
            for (size_t i : active) {
                Comparison &r = results[i];
                const bool equal = firstFine && files[i - from]->stillAsMeasured();
                if (equal && whole.state) {
                    r.wholeHashed = true;
                    r.wholeFirst = r.wholeSecond = whole.state->digest();
                }
                done(i, equal);
            }
            return;
        }
        const qint64 n = qMin(remaining, CompareBlockSize);
        // ReadFull goes on after a short read from the kernel, so only the true end of the
        // file gives fewer bytes: a file shortened meanwhile, or one whose length lies.
        if (!a.read(bufA, n))
            return allDone(false);
        size_t kept = 0;
        for (size_t i : active) {
            OpenFile &b = *files[i - from];
            if (!b.read(bufB, n)) {
                done(i, false);
                continue;
            }
            if (std::memcmp(bufA, bufB, size_t(n)) != 0) {
                // Both files read fine up to here and differ in this block: where they parted.
                Comparison &r = results[i];
                r.partedAt = length - remaining;
                r.partedLength = n;
                r.partedFirst = HashBytes(bufA, n);
                r.partedSecond = HashBytes(bufB, n);
                if (whole.state && remaining == n && a.stillAsMeasured() && b.stillAsMeasured()) {
                    // The last block: each file was read whole.
                    r.wholeHashed = true;
                    r.wholeFirst = whole.with(bufA, n);
                    r.wholeSecond = whole.with(bufB, n);
                }
                done(i, false);
                continue;
            }
            active[kept++] = i;
        }
        active.resize(kept);
        if (whole.state)
            whole.state->update(bufA, n);
        remaining -= n;
    }
}

} // namespace

size_t CompareOpenAtOnce()
{
    static const size_t atOnce = [] {
        struct rlimit limit;
        const rlim_t files = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                 ? limit.rlim_cur
                                 : 1024;
        return size_t(std::clamp<rlim_t>(files / 64, 2, 64));
    }();
    return atOnce;
}

std::vector<Comparison> CompareMany(const MeasuredFile &first, const std::vector<MeasuredFile> &others,
                                    const std::function<void()> &yield, Access access,
                                    const std::atomic<bool> *abandon, CompareHashing hashing)
{
    std::vector<Comparison> results(others.size());
    const size_t atOnce = CompareOpenAtOnce();
    for (size_t from = 0; from < others.size(); from += atOnce)
        CompareBatch(first, others, from, std::min(others.size(), from + atOnce), results, yield,
                     access == Access::Concurrent, abandon, hashing);
    return results;
}

Comparison CompareContents(const MeasuredFile &first, const MeasuredFile &second,
                           const std::function<void()> &yield, Access access,
                           const std::atomic<bool> *abandon, CompareHashing hashing)
{
    return CompareMany(first, {second}, yield, access, abandon, hashing).front();
}

bool CompareContents(const QByteArray &first, const QByteArray &second,
                     const std::function<void()> &yield)
{
    return CompareContents(MeasuredFile{first}, MeasuredFile{second}, yield).equal;
}

FileOutcome ConfirmContents(const MeasuredFile &file, QByteArrayView bytes, Access access)
{
    OpenFile f(file, access == Access::Concurrent);
    if (!f.open())
        return f.outcome();
    if (f.length() != bytes.size())
        return {FileFate::Changed, 0};
    QByteArray own;
    thread_local std::vector<char> kept;
    char *now;
    if (access == Access::Concurrent) {
        kept.resize(std::max(kept.size(), size_t(bytes.size())));
        now = kept.data();
    } else {
        own.resize(bytes.size());
        now = own.data();
    }
    if (!f.read(now, bytes.size()))
        return f.outcome();
    if (QByteArrayView(now, bytes.size()) != bytes)
        return {FileFate::Changed, 0};
    f.stillAsMeasured();
    return f.outcome();
}

} // namespace tf
