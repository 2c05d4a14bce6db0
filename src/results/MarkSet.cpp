// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/MarkSet.h"

#include "results/RunResults.h"

#include <utility>

namespace tf {

// Holds the marked paths in a hash with their sizes, next to a running total that moves with each
// insert and erase, so bytes() needs no walk. The public changes emit changed() themselves, once
// hash and total both stand. takeOut and rename only give whether the set changed, and their
// caller must call tellChanged() after it.
MarkSet::MarkSet(QObject *parent) : QObject(parent) {}

MarkSet::~MarkSet() = default;

bool MarkSet::mark(const FileRef &member)
{
    if (member.reference || m_marks.contains(member.path))
        return false;
    m_marks.insert(member.path, member.size);
    m_bytes += member.size;
    emit changed();
    return true;
}

bool MarkSet::unmark(const PathRef &path)
{
    const auto it = m_marks.constFind(path);
    if (it == m_marks.constEnd())
        return false;
    // Subtracts the size stored with the mark, so the total falls by exactly what mark() added.
    m_bytes -= it.value();
    m_marks.erase(it);
    emit changed();
    return true;
}

void MarkSet::takeMarks(MarkSet &other)
{
    if (m_marks.isEmpty() && other.m_marks.isEmpty())
        return;
    m_marks.swap(other.m_marks);
    std::swap(m_bytes, other.m_bytes);
    // After the swap `other` holds the old marks; they are dropped without a signal from `other`.
    other.m_marks.clear();
    other.m_bytes = 0;
    emit changed();
}

void MarkSet::clear()
{
    if (m_marks.isEmpty())
        return;
    m_marks.clear();
    m_bytes = 0;
    emit changed();
}

bool MarkSet::takeOut(const QSet<PathRef> &gone)
{
    bool any = false;
    for (const PathRef &path : gone) {
        const auto it = m_marks.constFind(path);
        if (it == m_marks.constEnd())
            continue;
        m_bytes -= it.value();
        m_marks.erase(it);
        any = true;
    }
    return any;
}

bool MarkSet::rename(const QByteArray &from, const PathRef &to)
{
    const auto it = m_marks.constFind(PathRef(from));
    if (it == m_marks.constEnd())
        return false;
    // Read before the erase, which leaves the iterator invalid.
    const qint64 size = it.value();
    m_marks.erase(it);
    m_marks.insert(to, size);
    return true;
}

} // namespace tf
