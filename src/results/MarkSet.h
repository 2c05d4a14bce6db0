// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "paths/PathBook.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

namespace tf {

struct FileRef;

// The members of a result set's duplicate groups that are marked for deletion, by the user or
// by Smart Delete: what the duplicate window draws as marks and Delete Selected moves to the
// trash. A member is named by its exact path bytes (a path names one member of the groups;
// equal bytes are one path however they are stored), and the set keeps each member's size.
//
// The set belongs to its result set (RunResults::marks()), which keeps it right: a file that
// leaves the results (RunResults::removeFiles) leaves the set with it, a renamed file
// (RunResults::renameFile) keeps its mark under its new path, and emptying the duplicate
// groups (a new pass) empties it. A file of a reference target is never marked. Every change
// is told once, after it is made (changed); a change made by the result set is told after the
// result set's own signal.
class MarkSet : public QObject
{
    Q_OBJECT

public:
    explicit MarkSet(QObject *parent = nullptr);
    ~MarkSet() override;

    bool contains(const PathRef &path) const { return m_marks.contains(path); }
    qsizetype size() const { return m_marks.size(); }
    bool isEmpty() const { return m_marks.isEmpty(); }
    // The sizes of the marked members together.
    qint64 bytes() const { return m_bytes; }
    // The marked paths, in no particular order.
    QList<PathRef> paths() const { return m_marks.keys(); }

    // Marks the member; false (nothing changed) when it is marked already or is a file of a
    // reference target.
    bool mark(const FileRef &member);
    // Takes the mark off the member at `path`; false when it had none.
    bool unmark(const PathRef &path);
    // The set becomes `other`'s marks, and `other` is left empty (a choice made aside, such as
    // Smart Delete's, put in place at once): told once, unless both were empty.
    void takeMarks(MarkSet &other);
    void clear();

signals:
    void changed();

private:
    friend class RunResults;
    // The result set's changes, told by the result set once its own observers know
    // (tellChanged): the marks of these paths go; the mark of `from` moves to `to`. Each gives
    // whether the set changed.
    bool takeOut(const QSet<PathRef> &gone);
    bool rename(const QByteArray &from, const PathRef &to);
    void tellChanged() { emit changed(); }

    QHash<PathRef, qint64> m_marks; // each marked member's path and size
    qint64 m_bytes = 0;
};

} // namespace tf
