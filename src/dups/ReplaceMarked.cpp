// SPDX-License-Identifier: GPL-3.0-or-later
// Replace Marked with Links: the marked files of some groups listed, the form offered (a dry
// run of the sharer), the user asked, the lock taken, and each file in turn made to share the
// storage of an unmarked copy of its group, reached and checked right before its step.
#include "dups/ReplaceMarked.h"

#include "platform/ActionLock.h"
#include "platform/Dialogs.h"
#include "platform/HeldInterrupts.h"
#include "results/FileChecks.h"
#include "results/HardLinks.h"
#include "results/RunResults.h"
#include "results/SharedStorage.h"

#include <QFile>
#include <QLocale>

namespace tf {

namespace {

// Lists of this many files and more show the progress dialog.
constexpr qsizetype ProgressFrom = 2;

const QString Title = QStringLiteral("Replace Marked with Links");

const WindowActionWords Words{
    Title,
    QStringLiteral("replace nothing"),
    QStringLiteral("No file was replaced"),
    QStringLiteral("nothing was replaced"),
};

QString noCopyLeft()
{
    return QStringLiteral("no unmarked copy of it is still there as compared");
}

// The engine's reasons speak of "the kept file"; here it is the unmarked copy.
QString inWindowWords(const QString &why)
{
    QString words = why;
    return words.replace(QLatin1String("the kept file"), QLatin1String("the unmarked copy"));
}

// A name of a file of a group as it is checked: the file's facts, with the name's own path.
FileRef asNamed(const FileRef &facts, const FileRef &name)
{
    FileRef named = facts;
    named.path = name.path;
    return named;
}

// One marked member to replace: its group and its path.
struct Request
{
    int group = 0;
    QByteArray path;
};

// A marked member as the results hold it now: its facts, its names and the names of the
// unmarked copies of its group (each with its file's facts). False when it is no longer listed.
struct Member
{
    FileRef facts;
    QList<FileRef> names;
    QList<FileRef> copies;
};

bool memberNow(const RunResults &results, const Request &r, Member &m)
{
    if (r.group < 0 || size_t(r.group) >= results.dupGroups().size())
        return false;
    const DupGroup &g = results.dupGroup(r.group);
    const std::vector<QList<FileRef>> names = NamesOfMembers(g);
    qsizetype at = -1;
    for (qsizetype i = 0; i < g.members.size(); ++i)
        if (g.members[i].path == r.path)
            at = i;
    if (at < 0)
        return false;
    m.facts = g.members[at];
    m.names = names[size_t(at)];
    m.copies.clear();
    for (qsizetype i = 0; i < g.members.size(); ++i) {
        if (i == at || results.marks().contains(g.members[i].path))
            continue;
        for (const FileRef &name : names[size_t(i)])
            m.copies.append(asNamed(g.members[i], name));
    }
    return true;
}

// The unmarked copy a file is to share: the first of `copies` still as compared, those on
// `device` first. Gives its place in `copies`, -1 when none is.
qsizetype findCopy(const QList<FileRef> &copies, quint64 device, ReachedFile &reached)
{
    for (int pass = 0; pass < 2; ++pass)
        for (qsizetype k = 0; k < copies.size(); ++k)
            if ((copies[k].device == device) == (pass == 0) && ReachAsCompared(copies[k], reached).isEmpty())
                return k;
    return -1;
}

QString fileName(const QByteArray &path)
{
    return QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
}

// The form offered, and whether a file system was found that cannot share storage.
struct Offer
{
    LinkForm form = LinkForm::HardLink;
    bool refused = false;
};

QString questionText(const Offer &offer, const QList<Request> &requests)
{
    const bool one = requests.size() == 1;
    const QString n = QLocale().toString(qlonglong(requests.size()));
    if (offer.form == LinkForm::SharedStorage)
        return one ? QStringLiteral("Are you sure you want '%1' to share its storage with an unmarked copy of "
                                    "its group (copy-on-write)? It keeps its name, owner, permissions, times "
                                    "and contents.")
                         .arg(fileName(requests.constFirst().path))
                   : QStringLiteral("Are you sure you want these %1 files to share their storage with unmarked "
                                    "copies of their groups (copy-on-write)? Each keeps its name, owner, "
                                    "permissions, times and contents.")
                         .arg(n);
    // Why not the other form, where a file system said so.
    const QString why = !offer.refused ? QString()
                        : one          ? QStringLiteral("Its file system cannot share storage between files. ")
                                       : QStringLiteral("Their file systems cannot all share storage between files. ");
    return why
           + (one ? QStringLiteral("Are you sure you want to replace '%1' with a hard link to an unmarked copy of "
                                   "its group? Its name then shows the copy's times; a file whose owner, group, "
                                   "permissions, access list or extended attributes differ from the copy's is left "
                                   "as it is.")
                        .arg(fileName(requests.constFirst().path))
                  : QStringLiteral("Are you sure you want to replace these %1 files with hard links to unmarked "
                                   "copies of their groups? Their names then show the copies' times; a file whose "
                                   "owner, group, permissions, access list or extended attributes differ from its "
                                   "copy's is left as it is.")
                        .arg(n));
}

// The requests of `groups`: their marked members, each group's in its order; the marked
// members of a group with no unmarked member are skipped with the reason.
QList<Request> requestsOf(const RunResults &results, const std::vector<int> &groups, QList<TrashSkip> &skipped,
                          const std::function<void()> &yield)
{
    const MarkSet &marks = results.marks();
    QList<Request> requests;
    for (const int index : groups) {
        if (index < 0 || size_t(index) >= results.dupGroups().size())
            continue;
        const DupGroup &g = results.dupGroup(index);
        bool anyUnmarked = false;
        for (const FileRef &f : g.members)
            anyUnmarked = anyUnmarked || !marks.contains(f.path);
        for (const FileRef &f : g.members) {
            if (marks.contains(f.path)) {
                if (anyUnmarked)
                    requests.append(Request{index, f.path.bytes()});
                else
                    skipped.append({f.path.bytes(), EveryCopyMarkedForLinksReason()});
            }
            if (yield)
                yield();
        }
    }
    return requests;
}

Offer offeredFor(const RunResults &results, const QList<Request> &requests, const std::function<void()> &yield)
{
    StorageSharer dry(true);
    bool able = false;
    for (const Request &r : requests) {
        Member m;
        if (!memberNow(results, r, m))
            continue;
        const ShareOutcome o = dry.share(asNamed(m.facts, m.names.constFirst()), m.copies);
        if (yield)
            yield();
        switch (o.kind) {
        case ShareOutcome::Kind::Unsupported:
            return Offer{LinkForm::HardLink, true};
        case ShareOutcome::Kind::WouldShare:
        case ShareOutcome::Kind::AlreadyShared:
        case ShareOutcome::Kind::Inline:
            able = true;
            break;
        case ShareOutcome::Kind::Shared:
        case ShareOutcome::Kind::Skipped:
            break;
        }
    }
    return Offer{able ? LinkForm::SharedStorage : LinkForm::HardLink, false};
}

// The steps of one replacement, file by file.
class Replacer
{
public:
    Replacer(RunResults &results, ReplaceOutcome &outcome) : m_results(results), m_outcome(outcome) {}

    void replace(const Request &r)
    {
        Member m;
        if (!memberNow(m_results, r, m)) {
            m_outcome.skipped.append({r.path, QStringLiteral("it is gone")});
            return;
        }
        if (m.copies.isEmpty()) {
            m_outcome.skipped.append({r.path, EveryCopyMarkedForLinksReason()});
            return;
        }
        if (m_outcome.form == LinkForm::SharedStorage)
            share(m);
        else
            link(m);
    }

private:
    // The member's first name replaced: it leaves the marks and joins the sharing files.
    void replaced(const Member &m, qint64 bytes)
    {
        ++m_outcome.replaced;
        m_outcome.bytes += bytes;
        m_outcome.replacedPaths.append(m.facts.path.bytes());
        m_results.sharing().mark(m.facts);
        m_results.marks().unmark(m.facts.path);
    }

    void share(Member &m)
    {
        const FileRef copy = asNamed(m.facts, m.names.constFirst());
        ReachedFile reached;
        const qsizetype k = findCopy(m.copies, copy.device, reached);
        if (k < 0) {
            m_outcome.skipped.append({copy.path.bytes(), noCopyLeft()});
            return;
        }
        reached.close();
        const HeldInterrupts held;
        const ShareOutcome o = m_sharer.share(copy, {m.copies[k]});
        switch (o.kind) {
        case ShareOutcome::Kind::Shared:
            replaced(m, o.bytes);
            break;
        case ShareOutcome::Kind::AlreadyShared:
            replaced(m, 0);
            break;
        case ShareOutcome::Kind::Inline:
            m_outcome.skipped.append({copy.path.bytes(), QStringLiteral("it is so small that its file system keeps "
                                                                        "its bytes among its own records, where they "
                                                                        "cannot be shared")});
            break;
        case ShareOutcome::Kind::WouldShare:
        case ShareOutcome::Kind::Unsupported:
        case ShareOutcome::Kind::Skipped:
            m_outcome.skipped.append({copy.path.bytes(), inWindowWords(o.reason)});
            break;
        }
    }

    // Every name of the member made a link to an unmarked copy.
    void link(Member &m)
    {
        bool firstDone = false, allDone = true, anyLinked = false;
        for (qsizetype n = 0; n < m.names.size(); ++n) {
            bool linked = false;
            const QString why = linkName(m, n, linked);
            if (why.isEmpty()) {
                firstDone = firstDone || n == 0;
                anyLinked = anyLinked || linked;
            } else {
                allDone = false;
                m_outcome.skipped.append({m.names[n].path.bytes(), why});
            }
        }
        if (firstDone)
            replaced(m, allDone && anyLinked ? m.facts.size : 0);
    }

    // Name `n` of the member: empty when it is now a name of an unmarked copy (`linked` when
    // this step made it so), else why not.
    QString linkName(Member &m, qsizetype n, bool &linked)
    {
        const FileRef name = asNamed(m.facts, m.names[n]);
        ReachedFile keptAt;
        const qsizetype k = findCopy(m.copies, name.device, keptAt);
        if (k < 0)
            return noCopyLeft();
        FileRef &kept = m.copies[k];
        if (kept.device != name.device)
            return QStringLiteral("it lies on another file system than its unmarked copies");
        ReachedFile at;
        QString why = ReachAsCompared(name, at);
        if (!why.isEmpty())
            return why;
        if (kept.inode == name.inode)
            return QString(); // a name of that copy already, as it was found
        why = inWindowWords(LinkWouldChangeAttributes(name, at, kept, keptAt));
        if (!why.isEmpty())
            return why;

        // The member's next name, reached before the link takes this one away (which changes the
        // file's status change time), so that the change is taken as the action's own for it.
        ReachedFile next;
        const bool nextReached = n + 1 < m.names.size()
                                 && ReachAsCompared(asNamed(m.facts, m.names[n + 1]), next).isEmpty();

        // The step and what the results learn of it, whole: no interrupt comes between them.
        const HeldInterrupts held;
        const qint64 keptBefore = kept.changedNs, memberBefore = m.facts.changedNs;
        why = LinkOverCopy(name, at, kept, keptAt);
        if (why.isEmpty() && nextReached)
            TakeOwnChange(next, m.facts);
        if (kept.changedNs != keptBefore) {
            m_results.takeOwnChange(kept.device, kept.inode, keptBefore, kept.changedNs);
            for (FileRef &c : m.copies)
                if (c.device == kept.device && c.inode == kept.inode)
                    c.changedNs = kept.changedNs;
        }
        if (m.facts.changedNs != memberBefore)
            m_results.takeOwnChange(m.facts.device, m.facts.inode, memberBefore, m.facts.changedNs);
        if (!why.isEmpty())
            return inWindowWords(why);
        m_results.nameNowOf(name.path.bytes(), kept);
        linked = true;
        return QString();
    }

    RunResults &m_results;
    ReplaceOutcome &m_outcome;
    StorageSharer m_sharer; // remembers the file systems that cannot share
};

} // namespace

QString EveryCopyMarkedForLinksReason()
{
    return QStringLiteral("every copy of it is marked, and the last copy is never replaced");
}

LinkForm OfferedLinkForm(const RunResults &results, const std::vector<int> &groups, const std::function<void()> &yield)
{
    QList<TrashSkip> skipped;
    return offeredFor(results, requestsOf(results, groups, skipped, yield), yield).form;
}

ReplaceOutcome ReplaceMarkedWithLinks(RunResults &results, const std::vector<int> &groups,
                                      const std::function<void()> &yield)
{
    ReplaceOutcome outcome;
    const QList<Request> requests = requestsOf(results, groups, outcome.skipped, yield);
    if (requests.isEmpty()) {
        outcome.nothingMarked = outcome.skipped.isEmpty();
        return outcome;
    }
    const Offer offer = offeredFor(results, requests, yield);
    outcome.form = offer.form;
    if (Dialogs().message(questionText(offer, requests), Title, Buttons::YesNo, Icon::Question)
        != Answer::Yes) {
        outcome.declined = true;
        return outcome;
    }
    const WindowActing acting;
    ActionLock lock;
    if (!TakeWindowActionLock(acting, lock, Words)) {
        outcome.declined = true;
        return outcome;
    }

    const qsizetype n = requests.size();
    const bool withProgress = n >= ProgressFrom;
    if (withProgress)
        Dialogs().progressBegin(outcome.form == LinkForm::SharedStorage ? QStringLiteral("Sharing the files' storage...")
                                                                        : QStringLiteral("Replacing files with links..."),
                                int(n));
    Replacer replacer(results, outcome);
    for (qsizetype i = 0; i < n; ++i) {
        if (withProgress && !Dialogs().progressStep(int(i))) {
            outcome.stopped = true;
            break;
        }
        if (yield)
            yield();
        replacer.replace(requests[i]);
    }
    if (withProgress) {
        if (!outcome.stopped)
            Dialogs().progressStep(int(n));
        Dialogs().progressEnd();
    }
    return outcome;
}

} // namespace tf
