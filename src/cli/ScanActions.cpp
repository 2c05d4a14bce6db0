// SPDX-License-Identifier: GPL-3.0-or-later
// twinfold-scan's actions on the duplicate groups: the trash, hard links and shared storage. Nothing
// is acted on that the comparison did not see as it is now: each name of a file and the file
// kept for it are reached again through the folders the search saw, and checked, right before
// each step. The steps themselves are the engine's (MoveToTrashAt, LinkOverCopy,
// StorageSharer::share), which the duplicate window makes too.
#include "cli/ScanActions.h"

#include "cli/ScanHost.h"
#include "platform/ListFileWriter.h"
#include "platform/Trash.h"
#include "run/NumberForms.h"
#include "results/FileChecks.h"
#include "results/HardLinks.h"
#include "results/SharedStorage.h"

#include <cstdio>
#include <utility>

namespace tf::cli {

namespace {

const QString KeptPrefix = QStringLiteral("the kept file: ");

// A name of a file of a group as it is checked: the file's facts as they were compared (the
// member's), with the name's own path (and its folder's identity).
FileRef asNamed(const FileRef &facts, const FileRef &name)
{
    FileRef named = facts;
    named.path = name.path;
    return named;
}

// The actions on one run's groups.
class Actor
{
public:
    Actor(const ActionRequest &request, FILE *out, ActionTotals &totals)
        : m_request(request), m_out(out), m_totals(totals), m_sharer(request.dryRun)
    {
    }

    // Acts on one complete group; false once a stop was asked for.
    bool actOn(const DupGroup &group)
    {
        const std::vector<bool> kept = KeptMembers(group, m_request.keep);
        const std::vector<QList<FileRef>> names = NamesOfMembers(group);
        m_kept.clear();
        for (qsizetype i = 0; i < group.members.size(); ++i)
            if (kept[size_t(i)])
                m_kept.push_back(File{group.members[i], names[size_t(i)]});
        if (m_request.action == ScanAction::Reflink)
            return shareStorageOf(group, kept, names);
        for (qsizetype i = 0; i < group.members.size(); ++i) {
            if (kept[size_t(i)])
                continue;
            File copy{group.members[i], names[size_t(i)]};
            for (qsizetype n = 0; n < copy.names.size(); ++n) {
                if (m_request.stopRequested && m_request.stopRequested()) {
                    m_totals.stopped = true;
                    return false;
                }
                step(copy, n);
            }
        }
        return true;
    }

private:
    // A file of the group: its facts as compared (the status change time follows the
    // action's own changes) and its names in the targets.
    struct File
    {
        FileRef facts;
        QList<FileRef> names;
    };

    void line(const QByteArray &text)
    {
        const QByteArray l = text + '\n';
        if (std::fwrite(l.constData(), 1, size_t(l.size()), m_out) != size_t(l.size()) || std::fflush(m_out) != 0)
            m_totals.outputFailed = true;
    }

    void skipLine(const QByteArray &path, const QString &why)
    {
        ++m_totals.skipped;
        line("skip " + path + ": " + why.toLocal8Bit());
    }

    // The file kept for a copy, looked up again: the first kept file (those on `device` first)
    // under the first of its names that is still as compared. Empty, or the reason none is.
    QString findKept(quint64 device, ReachedFile &reached, File *&found)
    {
        QString first;
        for (int pass = 0; pass < 2; ++pass) {
            for (File &k : m_kept) {
                if ((k.facts.device == device) != (pass == 0))
                    continue;
                for (const FileRef &name : k.names) {
                    const QString why = ReachAsCompared(asNamed(k.facts, name), reached);
                    if (why.isEmpty()) {
                        found = &k;
                        return QString();
                    }
                    if (first.isEmpty())
                        first = why;
                }
            }
        }
        return KeptPrefix + (first.isEmpty() ? QStringLiteral("it is gone") : first);
    }

    // Name `n` of `copy`: checked, then trashed or linked, with its line.
    void step(File &copy, qsizetype n)
    {
        const FileRef name = asNamed(copy.facts, copy.names[n]);
        const QByteArray path = ListPathField(name.path);
        const bool link = m_request.action == ScanAction::Link;

        ReachedFile keptAt;
        File *kept = nullptr;
        QString why = findKept(copy.facts.device, keptAt, kept);
        ReachedFile at;
        if (why.isEmpty())
            why = ReachAsCompared(name, at);
        if (why.isEmpty() && link)
            why = linkable(name, at, *kept, keptAt);
        if (!why.isEmpty()) {
            skipLine(path, why);
            return;
        }
        const QByteArray keptPath = ListPathField(keptAt.path());
        if (m_request.dryRun) {
            ++m_totals.done;
            line(link ? "would link " + path + " -> " + keptPath : "would trash " + path);
            return;
        }

        // The copy's next name, reached before the step changes the file's status change time
        // (a name taken away), so that the change is taken as the action's own for it.
        ReachedFile next;
        const bool nextReached = n + 1 < copy.names.size()
                                 && ReachAsCompared(asNamed(copy.facts, copy.names[n + 1]), next).isEmpty();

        // The step and its line, whole: no interrupt comes between them.
        const HeldSignals held;
        why = link ? linkOver(name, at, *kept, keptAt) : trash(name, at, *kept, keptAt);
        if (why.isEmpty() && nextReached)
            TakeOwnChange(next, copy.facts);
        if (!why.isEmpty()) {
            skipLine(path, why);
        } else {
            ++m_totals.done;
            line(link ? "link " + path + " -> " + keptPath : "trash " + path);
        }
    }

    // --reflink: each member that is not kept, once, under its first name, shares the storage
    // of a kept file (every name of each kept member a candidate, StorageSharer choosing).
    bool shareStorageOf(const DupGroup &group, const std::vector<bool> &kept,
                        const std::vector<QList<FileRef>> &names)
    {
        QList<FileRef> candidates;
        for (const File &k : m_kept)
            for (const FileRef &name : k.names)
                candidates.append(asNamed(k.facts, name));
        for (qsizetype i = 0; i < group.members.size(); ++i) {
            if (kept[size_t(i)])
                continue;
            if (m_request.stopRequested && m_request.stopRequested()) {
                m_totals.stopped = true;
                return false;
            }
            const FileRef copy = asNamed(group.members[i], names[size_t(i)].constFirst());
            const QByteArray path = ListPathField(copy.path);
            // The step and its line, whole: no interrupt comes between them.
            const HeldSignals held;
            const ShareOutcome o = m_sharer.share(copy, candidates);
            const QByteArray to = " -> " + ListPathField(o.keptPath);
            switch (o.kind) {
            case ShareOutcome::Kind::Shared:
            case ShareOutcome::Kind::WouldShare:
                ++m_totals.done;
                m_totals.sharedBytes += o.bytes;
                line((o.kind == ShareOutcome::Kind::Shared ? "share " : "would share ") + path + to);
                break;
            case ShareOutcome::Kind::AlreadyShared:
                ++m_totals.alreadyShared;
                m_totals.alreadySharedBytes += o.bytes;
                line("already shared " + path + to);
                break;
            case ShareOutcome::Kind::Inline:
                ++m_totals.inlineFiles;
                line("inline " + path);
                break;
            case ShareOutcome::Kind::Unsupported:
                if (o.firstOfFileSystem) {
                    const QByteArray at = o.mountPoint.isEmpty() ? QByteArray("of '" + MessagePath(copy.path.bytes()) + "'")
                                                                 : QByteArray("at " + MessagePath(o.mountPoint));
                    std::fprintf(stderr, "twinfold-scan: the %s file system %s cannot share storage between "
                                         "files: its files are skipped\n",
                                 o.fileSystem.constData(), at.constData());
                    std::fflush(stderr);
                }
                skipLine(path, o.reason);
                break;
            case ShareOutcome::Kind::Skipped:
                skipLine(path, o.reason);
                break;
            }
        }
        return true;
    }

    // The checks made before a link: both on one file system, the same owner, group,
    // permissions, access list and extended attributes (unless asked to link anyway).
    QString linkable(const FileRef &name, const ReachedFile &at, const File &kept, const ReachedFile &keptAt)
    {
        if (name.device != kept.facts.device)
            return QStringLiteral("it lies on another file system than the kept file");
        if (m_request.linkAnyAttributes)
            return QString();
        return LinkWouldChangeAttributes(name, at, kept.facts, keptAt);
    }

    static QString trash(const FileRef &name, const ReachedFile &at, const File &kept, const ReachedFile &keptAt)
    {
        return MoveToTrashAt(at.folder(), at.name(), at.path(),
                             [&] { return BothStillAsCompared(name, at, kept.facts, keptAt); });
    }

    // Replaces the name with a hard link to the kept file (LinkOverCopy): made under a free
    // temporary name in the copy's folder and renamed over the copy, both relative to the held
    // folders, so that a failure leaves the copy in place.
    static QString linkOver(const FileRef &name, const ReachedFile &at, File &kept, const ReachedFile &keptAt)
    {
        return LinkOverCopy(name, at, kept.facts, keptAt);
    }

    const ActionRequest &m_request;
    FILE *m_out;
    ActionTotals &m_totals;
    std::vector<File> m_kept; // the kept files of the group in hand
    StorageSharer m_sharer;   // --reflink: remembers the file systems that cannot share
};

} // namespace

bool UnderKeepFolder(const QByteArray &path, const QList<QByteArray> &folders)
{
    for (const QByteArray &folder : folders) {
        if (path == folder)
            return true;
        const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
        if (path.startsWith(prefix))
            return true;
    }
    return false;
}

bool IsKeepFile(const FileRef &file, const KeepChoice &choice)
{
    return file.reference || UnderKeepFolder(file.path, choice.folders);
}

bool IsKeepMember(const QList<FileRef> &names, const KeepChoice &choice)
{
    for (const FileRef &name : names)
        if (IsKeepFile(name, choice))
            return true;
    return false;
}

std::vector<bool> KeptMembers(const DupGroup &group, const KeepChoice &choice)
{
    std::vector<KeepCandidate> candidates;
    candidates.reserve(size_t(group.members.size()));
    if (group.otherNames.isEmpty()) {
        for (const FileRef &f : group.members)
            candidates.push_back(KeepCandidate{IsKeepFile(f, choice), f.target, true, f.time, f.path});
        return ChooseKept(candidates, choice.policy);
    }
    const std::vector<QList<FileRef>> names = NamesOfMembers(group);
    for (qsizetype i = 0; i < group.members.size(); ++i) {
        std::vector<KeepCandidate> of;
        for (const FileRef &name : names[size_t(i)])
            of.push_back(KeepCandidate{IsKeepFile(name, choice), name.target, true, group.members[i].time, name.path});
        candidates.push_back(CandidateOfNames(of));
    }
    return ChooseKept(candidates, choice.policy);
}

ActionTotals ActOnDuplicates(const RunResults &results, const ActionRequest &request, FILE *out)
{
    ActionTotals totals;
    if (request.action == ScanAction::None)
        return totals;
    const ActingSignals endings;
    Actor actor(request, out, totals);
    for (const DupGroup &group : results.dupGroups()) {
        if (!group.complete || group.members.size() < 2)
            continue;
        if (!actor.actOn(group))
            break;
    }
    return totals;
}

QByteArray SharedStorageCount(const ActionTotals &totals, bool dryRun)
{
    const auto files = [](qint64 n) { return GroupedForm0(n) + (n == 1 ? QStringLiteral(" file") : QStringLiteral(" files")); };
    const auto bytes = [](qint64 n) { return GroupedForm0(n) + (n == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes")); };
    return QStringLiteral("twinfold-scan: %1: %2, %3; already shared: %4, %5; inline: %6; skipped: %7")
        .arg(dryRun ? QStringLiteral("would share") : QStringLiteral("shared"), files(totals.done),
             bytes(totals.sharedBytes), files(totals.alreadyShared), bytes(totals.alreadySharedBytes),
             files(totals.inlineFiles), files(totals.skipped))
        .toLocal8Bit();
}

void SetAfterLinkHook(std::function<void(const QByteArray &copy)> hook)
{
    tf::SetAfterLinkHook(std::move(hook));
}

} // namespace tf::cli
