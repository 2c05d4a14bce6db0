// SPDX-License-Identifier: GPL-3.0-or-later
// The duplicate window's Replace Marked with Links, through the window: on btrfs and XFS loop
// images the marked files come to share their group's storage (copy-on-write) and keep all that
// is their own; on ext4 and tmpfs each becomes a hard link to an unmarked copy. Either way the
// space is freed, the files stay listed and shown as sharing, their marks go; a file changed
// since the search, or whose copy changed, is left as it is and named; the last copy of a content
// is never replaced; the lock of actions is waited for; an interrupt waits for the link in hand
// and leaves no temporary name. Where loop devices or mounting cannot be had, each test says it
// was skipped, and why.
#include "support/FileBytes.h"
#include "DupTestSupport.h"

#include "dups/FindDuplicates.h"
#include "dups/ReplaceMarked.h"
#include "platform/ActionLock.h"
#include "platform/HeldInterrupts.h"
#include "results/HardLinks.h"
#include "results/SharedStorage.h"
#include "run/NumberForms.h"
#include "support/Controls.h"
#include "support/FixtureTree.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFileSystem.h"
#include "windows/dups/DupFrm.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tf::test {
namespace {

struct stat statOf(const QString &path)
{
    struct stat st = {};
    ::lstat(bytes(path).constData(), &st);
    return st;
}

// Everything of a file but where its bytes lie, as a text to compare.
QString metadataOf(const QString &path)
{
    const struct stat st = statOf(path);
    QString text = QStringLiteral("inode %1 owner %2:%3 mode %4 links %5 size %6 atime %7.%8 mtime %9.%10 ctime %11.%12")
                       .arg(st.st_ino).arg(st.st_uid).arg(st.st_gid).arg(st.st_mode, 0, 8).arg(st.st_nlink)
                       .arg(st.st_size).arg(st.st_atim.tv_sec).arg(st.st_atim.tv_nsec).arg(st.st_mtim.tv_sec)
                       .arg(st.st_mtim.tv_nsec).arg(st.st_ctim.tv_sec).arg(st.st_ctim.tv_nsec);
    char names[4096];
    const ssize_t n = ::llistxattr(bytes(path).constData(), names, sizeof names);
    QStringList attributes;
    for (ssize_t at = 0; at < n; at += ssize_t(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t size = ::lgetxattr(bytes(path).constData(), names + at, value, sizeof value);
        attributes.append(QLatin1String(names + at) + QLatin1Char('=')
                          + QString::fromLatin1(QByteArray(value, int(std::max<ssize_t>(size, 0))).toHex()));
    }
    attributes.sort();
    return text + QLatin1Char(' ') + attributes.join(QLatin1Char(' '));
}

// Every name under a folder, relative to it, sorted (hidden ones too: a temporary link name).
QStringList allNames(const QString &root)
{
    QStringList all;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next().mid(root.size() + 1);
        if (name != QLatin1String("lost+found"))
            all.append(name);
    }
    all.sort();
    return all;
}

// The bytes a file of `size` takes in blocks of 4 KiB.
qint64 inBlocks(qint64 size) { return (size + 4095) / 4096 * 4096; }

const QString Title = QStringLiteral("Replace Marked with Links");

// The duplicate window over files of one folder: filled by the pass, marked as a double click
// marks, its Replace Marked with Links triggered from the right-click menu.
class LinkWindow
{
public:
    explicit LinkWindow(const QString &root) : m_root(root) {}
    ~LinkWindow()
    {
        delete w.data();
        ResetRunState();
    }

    void fill(const QStringList &names)
    {
        QStringList paths;
        for (const QString &n : names)
            paths.append(m_root + QLatin1Char('/') + n);
        LoadTable(table, paths, false); // groups in the order given
        BeginRun();
        FindDuplicates(main, table, w->results(), *w);
        EndRun();
    }

    void mark(const QString &name)
    {
        TreeModel &t = w->results().part(0);
        for (int i = 1; i <= t.nodeCount(); ++i)
            if (t.text(i) == m_root + QLatin1Char('/') + name)
                MarkNode(w->results(), 0, i);
        w->updateDeleteButton();
    }

    QAction *action() { return PartMenuAction(*w, 0, QStringLiteral("replaceWithLinksAction")); }

    // Replace Marked with Links, as the menu triggers it.
    void replace()
    {
        QAction *a = action();
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
    }

    // One line per node: a group's text, "name:picture" for a file.
    QStringList rows()
    {
        QStringList out;
        TreeModel &t = w->results().part(0);
        for (int i = 1; i <= t.nodeCount(); ++i)
            out.append(t.parentPosition(i) == 0 ? t.text(i)
                                                : t.text(i).mid(m_root.size() + 1) + QLatin1Char(':') + t.picture(i));
        return out;
    }

    FileTable table;
    FakeMainWindow main;
    QPointer<DupFrm> w = new DupFrm(&main);

private:
    QString m_root;
};

class ReplaceWithLinksOn : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override
    {
        ResetRunState();
        FileFaults::clear();
    }
    void TearDown() override
    {
        SetAfterLinkHook({});
        SetBeforeDedupeHook({});
    }
    bool copyOnWrite() const { return QByteArray(GetParam()) == "btrfs" || QByteArray(GetParam()) == "xfs"; }
};

} // namespace

// k is the unmarked copy of c1 and c2 (each with an owner, mode, times and attributes of its
// own); x1 and x2, a group with nothing marked, are left alone. Replaced, c1 and c2 free their
// blocks and stay listed, shown as sharing, unmarked; copy-on-write keeps everything of their own,
// a hard link makes each a name of k. Replacing a file that shares already changes nothing.
TEST_P(ReplaceWithLinksOn, MarkedFilesShareTheirGroupsStorageAndStayListedUnmarked)
{
    TestFileSystem fs{QString::fromLatin1(GetParam())};
    SKIP_WITHOUT(fs);
    const qint64 size = 3 * 65536 + 1000;
    const QByteArray contents = FixtureTree::pattern(size, 7);
    for (const char *f : {"d/c1", "d/c2", "d/k"})
        writeFile(fs.path(QLatin1String(f)), contents);
    writeFile(fs.path(QStringLiteral("d/x1")), FixtureTree::pattern(50000, 8));
    writeFile(fs.path(QStringLiteral("d/x2")), FixtureTree::pattern(50000, 8));
    if (copyOnWrite()) {
        ASSERT_EQ(::chown(bytes(fs.path(QStringLiteral("d/c1"))).constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(bytes(fs.path(QStringLiteral("d/c2"))).constData(), 0600), 0);
        ASSERT_EQ(::lsetxattr(bytes(fs.path(QStringLiteral("d/c1"))).constData(), "user.note", "mine", 4, 0), 0);
        const struct timespec times[2] = {{1500000000, 5}, {1500000000, 7}};
        ASSERT_EQ(::utimensat(AT_FDCWD, bytes(fs.path(QStringLiteral("d/c2"))).constData(), times, 0), 0);
    }
    LinkWindow win(fs.root());
    win.fill({QStringLiteral("d/c1"), QStringLiteral("d/c2"), QStringLiteral("d/k"), QStringLiteral("d/x1"),
              QStringLiteral("d/x2")});
    const QStringList listed = win.rows();
    ASSERT_EQ(listed.size(), 7) << qPrintable(listed.join(QLatin1Char('\n')));
    win.mark(QStringLiteral("d/c1"));
    win.mark(QStringLiteral("d/c2"));
    EXPECT_EQ(OfferedLinkForm(win.w->results().data(), win.w->results().groupsOfPart(0), {}),
              copyOnWrite() ? LinkForm::SharedStorage : LinkForm::HardLink);
    const QString c1Before = metadataOf(fs.path(QStringLiteral("d/c1"))), c2Before = metadataOf(fs.path(QStringLiteral("d/c2")));
    const QString kBefore = metadataOf(fs.path(QStringLiteral("d/k")));
    const qint64 freeBefore = fs.freeBytes();

    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);
    win.replace();

    ASSERT_EQ(dialogs.messages().size(), 1) << "the question, and nothing skipped";
    EXPECT_EQ(dialogs.messages()[0].title, Title);
    EXPECT_EQ(dialogs.messages()[0].buttons, Buttons::YesNo);
    EXPECT_TRUE(dialogs.messages()[0].text.startsWith(
        copyOnWrite() ? QStringLiteral("Are you sure you want these 2 files to share their storage with unmarked copies of "
                                       "their groups (copy-on-write)?")
                      : QStringLiteral("Their file systems cannot all share storage between files. Are you sure you want to "
                                       "replace these 2 files with hard links")))
        << qPrintable(dialogs.messages()[0].text);
    for (const char *f : {"d/c1", "d/c2", "d/k", "d/x1"})
        EXPECT_EQ(contentsOf(fs.path(QLatin1String(f))).size(), QLatin1String(f).startsWith(QLatin1String("d/x")) ? 50000 : size);
    EXPECT_EQ(contentsOf(fs.path(QStringLiteral("d/c1"))), contents);
    if (copyOnWrite()) {
        EXPECT_EQ(metadataOf(fs.path(QStringLiteral("d/c1"))), c1Before);
        EXPECT_EQ(metadataOf(fs.path(QStringLiteral("d/c2"))), c2Before);
        EXPECT_EQ(metadataOf(fs.path(QStringLiteral("d/k"))), kBefore);
        const Extents kept = extentsOf(fs.path(QStringLiteral("d/k")));
        EXPECT_EQ(extentsOf(fs.path(QStringLiteral("d/c1"))), kept);
        EXPECT_EQ(extentsOf(fs.path(QStringLiteral("d/c2"))), kept);
    } else {
        const struct stat k = statOf(fs.path(QStringLiteral("d/k")));
        EXPECT_EQ(statOf(fs.path(QStringLiteral("d/c1"))).st_ino, k.st_ino);
        EXPECT_EQ(statOf(fs.path(QStringLiteral("d/c2"))).st_ino, k.st_ino);
        EXPECT_EQ(k.st_nlink, nlink_t(3));
    }
    if (copyOnWrite()) {
        EXPECT_NE(extentsOf(fs.path(QStringLiteral("d/x1"))), extentsOf(fs.path(QStringLiteral("d/k"))));
    }
    const qint64 grown = fs.freeBytes() - freeBefore;
    std::printf("note: %s: the free space grew by %lld bytes; the copies took %lld\n", GetParam(), qlonglong(grown),
                qlonglong(2 * inBlocks(size)));
    EXPECT_GE(grown, 2 * inBlocks(size) - 16384) << grown;
    EXPECT_LE(grown, 2 * inBlocks(size) + 16384) << grown;
    // No other name was made or left.
    EXPECT_EQ(allNames(fs.root()), QStringLiteral("d d/c1 d/c2 d/k d/x1 d/x2").split(QLatin1Char(' ')));

    // Listed still, shown as sharing, unmarked; the caption counts only x1 and x2 as reclaimable.
    EXPECT_EQ(win.rows(), (QStringList{listed[0], QStringLiteral("d/c1:shared"), QStringLiteral("d/c2:shared"),
                                       QStringLiteral("d/k:leaf"), listed[4], QStringLiteral("d/x1:leaf"),
                                       QStringLiteral("d/x2:leaf")}));
    EXPECT_EQ(win.w->marks().size(), 0);
    EXPECT_FALSE(Button(*win.w, "deleteMarkedButton")->isEnabled());
    EXPECT_FALSE(win.action()->isEnabled());
    EXPECT_EQ(win.w->results().counts().reclaimable, 50000);
    EXPECT_TRUE(win.w->windowTitle().contains(ByteSizeForm(50000) + QStringLiteral(" reclaimable")))
        << qPrintable(win.w->windowTitle());
    EXPECT_TRUE(Button(*win.w, "smartDeleteButton")->isEnabled() && Button(*win.w, "closeButton")->isEnabled());
    EXPECT_EQ(SearchState, StateIdle);

    // Replaced again (marked again): it shares already; nothing changes, nothing is skipped.
    win.mark(QStringLiteral("d/c1"));
    EXPECT_EQ(win.rows()[1], QStringLiteral("d/c1:fire"));
    const QString c1After = metadataOf(fs.path(QStringLiteral("d/c1")));
    dialogs.answer(Answer::Yes);
    win.replace();
    EXPECT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(metadataOf(fs.path(QStringLiteral("d/c1"))), c1After);
    EXPECT_EQ(win.rows()[1], QStringLiteral("d/c1:shared"));
    EXPECT_EQ(win.w->marks().size(), 0);

    // A name that was one of the kept copy's and has since been replaced by another file is not
    // taken as sharing: it is left as it is and named.
    if (!copyOnWrite()) {
        ASSERT_EQ(::unlink(bytes(fs.path(QStringLiteral("d/c2"))).constData()), 0);
        writeFile(fs.path(QStringLiteral("d/c2")), QByteArray("another file"));
        win.mark(QStringLiteral("d/c2"));
        dialogs.answer(Answer::Yes);
        win.replace();
        ASSERT_EQ(dialogs.messages().size(), 4);
        EXPECT_TRUE(dialogs.messages()[3].text.startsWith(QStringLiteral("1 file was not replaced:\n")
                                                          + fs.path(QStringLiteral("d/c2")) + QStringLiteral(": ")))
            << qPrintable(dialogs.messages()[3].text);
        EXPECT_EQ(contentsOf(fs.path(QStringLiteral("d/c2"))), QByteArray("another file"));
        EXPECT_EQ(win.w->marks().size(), 1);
    }
}

// A file rewritten since the search with its times put back, or its unmarked copy, is left as
// it is, keeps its mark and is named with the reason; so is one rewritten at the last moment:
// after the last checks, before the kernel compares (copy-on-write), or after the link was made
// under its temporary name (a hard link), which is then taken away again.
TEST_P(ReplaceWithLinksOn, AFileChangedSinceTheSearchIsLeftAsItIsAndNamed)
{
    const struct
    {
        const char *what;
        const char *rewritten;
        bool lastMoment;
        const char *reason;
    } cases[] = {
        {"the marked file", "d/c", false, "it changed since it was compared"},
        {"its unmarked copy", "d/k", false, "no unmarked copy of it is still there as compared"},
        {"the marked file at the last moment", "d/c", true, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestFileSystem fs{QString::fromLatin1(GetParam())};
        SKIP_WITHOUT(fs);
        const QByteArray old = FixtureTree::pattern(100000, 3);
        QByteArray changed = old;
        changed[70000] = char(changed[70000] ^ 0x55);
        writeFile(fs.path(QStringLiteral("d/c")), old);
        writeFile(fs.path(QStringLiteral("d/k")), old);
        const ino_t inode = statOf(fs.path(QStringLiteral("d/c"))).st_ino;
        LinkWindow win(fs.root());
        win.fill({QStringLiteral("d/c"), QStringLiteral("d/k")});
        win.mark(QStringLiteral("d/c"));
        const QString rewritten = fs.path(QLatin1String(c.rewritten));
        int hooked = 0;
        if (!c.lastMoment) {
            rewriteKeepingTimes(rewritten, changed);
        } else if (copyOnWrite()) {
            SetBeforeDedupeHook([&](const QByteArray &) {
                ++hooked;
                rewriteKeepingTimes(rewritten, changed);
            });
        } else {
            SetAfterLinkHook([&](const QByteArray &) {
                ++hooked;
                rewriteKeepingTimes(rewritten, changed);
            });
        }
        ScriptedDialogs dialogs;
        dialogs.answer(Answer::Yes);
        win.replace();
        SetAfterLinkHook({});
        SetBeforeDedupeHook({});

        const QString reason = c.reason ? QLatin1String(c.reason)
                               : copyOnWrite() ? QStringLiteral("its bytes are no longer the unmarked copy's (the file system "
                                                                "compared them): it changed since it was compared")
                                               : QStringLiteral("it changed since it was compared");
        ASSERT_EQ(dialogs.messages().size(), 2);
        EXPECT_EQ(dialogs.messages()[1].text,
                  QStringLiteral("1 file was not replaced:\n") + fs.path(QStringLiteral("d/c")) + QStringLiteral(": ") + reason);
        EXPECT_EQ(dialogs.messages()[1].title, Title);
        EXPECT_EQ(dialogs.messages()[1].icon, Icon::Warning);
        EXPECT_EQ(hooked, c.lastMoment ? 1 : 0);
        EXPECT_EQ(statOf(fs.path(QStringLiteral("d/c"))).st_ino, inode);
        EXPECT_EQ(contentsOf(rewritten), changed);
        if (copyOnWrite()) {
            EXPECT_NE(extentsOf(fs.path(QStringLiteral("d/c"))), extentsOf(fs.path(QStringLiteral("d/k"))));
        }
        EXPECT_EQ(allNames(fs.root()), QStringLiteral("d d/c d/k").split(QLatin1Char(' '))) << "no temporary name";
        EXPECT_EQ(win.rows().mid(1), (QStringList{QStringLiteral("d/c:fire"), QStringLiteral("d/k:leaf")}));
        EXPECT_EQ(win.w->marks().size(), 1);
        EXPECT_TRUE(win.action()->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, ReplaceWithLinksOn, ::testing::Values("btrfs", "xfs", "ext4", "tmpfs"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

namespace {

class ReplaceWithLinks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRunState();
        FileFaults::clear();
    }
    void TearDown() override { SetAfterLinkHook({}); }
};

} // namespace

// The last copy of a content is never replaced: a group whose every file is marked keeps them
// all and they are named; the marked file of the other group is replaced.
TEST_F(ReplaceWithLinks, AGroupWhoseEveryFileIsMarkedKeepsThemAndTheyAreNamed)
{
    FixtureTree tree(QStringLiteral("a1=aa\na2=aa\nb1=bbb\nb2=bbb"));
    LinkWindow win(tree.root());
    win.fill({QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("b1"), QStringLiteral("b2")});
    for (const char *f : {"a1", "a2"})
        win.mark(QLatin1String(f));
    const ino_t a1 = statOf(tree.path("a1")).st_ino, a2 = statOf(tree.path("a2")).st_ino;
    const QString why = QStringLiteral(": every copy of it is marked, and the last copy is never replaced");

    // Only such a group marked: nothing is asked, the files are named.
    ScriptedDialogs dialogs;
    win.replace();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("2 files were not replaced:\n") + tree.path("a1") + why
                                              + QLatin1Char('\n') + tree.path("a2") + why);

    win.mark(QStringLiteral("b2"));
    dialogs.answer(Answer::Yes);
    win.replace();
    ASSERT_EQ(dialogs.messages().size(), 3);
    EXPECT_TRUE(dialogs.messages()[1].text.contains(QStringLiteral("'b2'"))) << qPrintable(dialogs.messages()[1].text);
    EXPECT_EQ(dialogs.messages()[2].text, QStringLiteral("2 files were not replaced:\n") + tree.path("a1") + why
                                              + QLatin1Char('\n') + tree.path("a2") + why);
    EXPECT_EQ(statOf(tree.path("a1")).st_ino, a1);
    EXPECT_EQ(statOf(tree.path("a2")).st_ino, a2);
    EXPECT_EQ(tree.readBytes("a1"), QByteArray("aa"));
    EXPECT_EQ(tree.readBytes("a2"), QByteArray("aa"));
    EXPECT_EQ(win.rows().mid(1), (QStringList{QStringLiteral("a1:fire"), QStringLiteral("a2:fire"),
                                              QStringLiteral("3 bytes - 2 duplicates"), QStringLiteral("b1:leaf"),
                                              QStringLiteral("b2:shared")}));
    EXPECT_EQ(win.w->marks().size(), 2);
}

// While another process acts on files (it holds the per-user lock of actions), the replacement
// says so and waits with Retry and Cancel: Retry once the lock is free replaces the files,
// Cancel replaces nothing and keeps the marks.
TEST_F(ReplaceWithLinks, WaitsForTheLockOfActionsWithRetryAndCancel)
{
    for (Answer answer : {Answer::Retry, Answer::Cancel}) {
        SCOPED_TRACE(answer == Answer::Retry ? "retry" : "cancel");
        FixtureTree tree(QStringLiteral("a1=aa\na2=aa"));
        LinkWindow win(tree.root());
        win.fill({QStringLiteral("a1"), QStringLiteral("a2")});
        win.mark(QStringLiteral("a2"));
        const ino_t a2 = statOf(tree.path("a2")).st_ino;
        ActionLock other; // another process's: a lock of its own file description
        ASSERT_EQ(other.take(false), ActionLock::Outcome::Taken);
        ScriptedDialogs dialogs;
        dialogs.answer(Answer::Yes);
        dialogs.answer(Answer::Retry); // the first time: the other still holds it
        dialogs.answer(answer);
        int asked = 0;
        dialogs.onMessage = [&](const ScriptedDialogs::Message &m) {
            if (m.buttons == Buttons::RetryCancel && ++asked == 2)
                other.release(); // the other run ends while the message is shown
        };

        win.replace();

        ASSERT_EQ(dialogs.messages().size(), 3);
        EXPECT_EQ(dialogs.messages()[1].buttons, Buttons::RetryCancel);
        EXPECT_EQ(dialogs.messages()[1].title, Title);
        EXPECT_TRUE(dialogs.messages()[1].text.startsWith(QStringLiteral("Another program is acting on files now")));
        EXPECT_TRUE(dialogs.messages()[1].text.endsWith(QStringLiteral("or Cancel to replace nothing.")));
        if (answer == Answer::Retry) {
            EXPECT_EQ(win.rows()[2], QStringLiteral("a2:shared"));
            EXPECT_EQ(win.w->marks().size(), 0);
        } else {
            EXPECT_EQ(statOf(tree.path("a2")).st_ino, a2);
            EXPECT_EQ(win.rows()[2], QStringLiteral("a2:fire"));
            EXPECT_EQ(win.w->marks().size(), 1);
        }
        // The lock is free again once the replacement is over.
        ActionLock after;
        EXPECT_EQ(after.take(false), ActionLock::Outcome::Taken);
    }
}

// btrfs keeps the bytes of a small file among its own records (inline), where they cannot be
// shared: such a file is left as it is and named, while the other marked files share storage.
TEST_F(ReplaceWithLinks, ASmallFileThatBtrfsKeepsInlineIsLeftAsItIsAndNamed)
{
    TestFileSystem fs(QStringLiteral("btrfs"));
    SKIP_WITHOUT(fs);
    for (const char *f : {"d/s1", "d/s2"})
        writeFile(fs.path(QLatin1String(f)), "small and equal");
    for (const char *f : {"d/b1", "d/b2"})
        writeFile(fs.path(QLatin1String(f)), FixtureTree::pattern(40000, 2));
    LinkWindow win(fs.root());
    win.fill({QStringLiteral("d/s1"), QStringLiteral("d/s2"), QStringLiteral("d/b1"), QStringLiteral("d/b2")});
    win.mark(QStringLiteral("d/s2"));
    win.mark(QStringLiteral("d/b2"));
    const ino_t s2 = statOf(fs.path(QStringLiteral("d/s2"))).st_ino;
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);
    win.replace();
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_TRUE(dialogs.messages()[0].text.contains(QStringLiteral("(copy-on-write)")));
    EXPECT_EQ(dialogs.messages()[1].text, QStringLiteral("1 file was not replaced:\n") + fs.path(QStringLiteral("d/s2"))
                                              + QStringLiteral(": it is so small that its file system keeps its bytes "
                                                               "among its own records, where they cannot be shared"));
    EXPECT_EQ(statOf(fs.path(QStringLiteral("d/s2"))).st_ino, s2);
    EXPECT_EQ(extentsOf(fs.path(QStringLiteral("d/b2"))), extentsOf(fs.path(QStringLiteral("d/b1"))));
    EXPECT_EQ(win.rows().mid(1), (QStringList{QStringLiteral("d/s1:leaf"), QStringLiteral("d/s2:fire"), win.rows()[3],
                                              QStringLiteral("d/b1:leaf"), QStringLiteral("d/b2:shared")}));
}

namespace {

volatile std::sig_atomic_t s_received = 0;
void receive(int sig) { s_received = sig; }

} // namespace

// A SIGINT, SIGTERM or SIGHUP that comes while a link is made (after its temporary name, before
// the rename over the copy) waits for the step: the copy is then a link to the kept file, no
// temporary name is left, and the signal is handled as before, after the step.
TEST_F(ReplaceWithLinks, AnInterruptWaitsForTheLinkInHandAndLeavesNoTemporaryName)
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        TestFileSystem fs(QStringLiteral("tmpfs")); // a hard link: tmpfs cannot share storage
        SKIP_WITHOUT(fs);
        writeFile(fs.path(QStringLiteral("d/c1")), "same bytes");
        writeFile(fs.path(QStringLiteral("d/c2")), "same bytes");
        writeFile(fs.path(QStringLiteral("d/k")), "same bytes");
        LinkWindow win(fs.root());
        win.fill({QStringLiteral("d/c1"), QStringLiteral("d/c2"), QStringLiteral("d/k")});
        win.mark(QStringLiteral("d/c1"));
        win.mark(QStringLiteral("d/c2"));

        struct sigaction handler = {}, before = {};
        handler.sa_handler = receive;
        sigemptyset(&handler.sa_mask);
        ASSERT_EQ(::sigaction(sig, &handler, &before), 0);
        s_received = 0;
        QStringList namesDuringStep;
        int receivedDuringStep = -1;
        SetAfterLinkHook([&](const QByteArray &) {
            if (receivedDuringStep >= 0)
                return;
            ::raise(sig);
            receivedDuringStep = s_received;
            namesDuringStep = allNames(fs.root());
        });
        ScriptedDialogs dialogs;
        dialogs.answer(Answer::Yes);
        win.replace();
        SetAfterLinkHook({});
        const int received = s_received;
        ::sigaction(sig, &before, nullptr);

        EXPECT_EQ(receivedDuringStep, 0) << "held while the link was made";
        EXPECT_EQ(HeldInterrupts::held(), 0);
        EXPECT_EQ(received, sig) << "handled as before once the step was done";
        ASSERT_EQ(namesDuringStep.size(), 5) << qPrintable(namesDuringStep.join(QLatin1Char(' ')));
        EXPECT_TRUE(namesDuringStep[1].startsWith(QStringLiteral("d/.twinfold-link-")));
        EXPECT_EQ(allNames(fs.root()), QStringLiteral("d d/c1 d/c2 d/k").split(QLatin1Char(' ')));
        const ino_t k = statOf(fs.path(QStringLiteral("d/k"))).st_ino;
        EXPECT_EQ(statOf(fs.path(QStringLiteral("d/c1"))).st_ino, k);
        EXPECT_EQ(statOf(fs.path(QStringLiteral("d/c2"))).st_ino, k) << "the next file follows";
        EXPECT_EQ(dialogs.messages().size(), 1) << "nothing skipped";
    }
}

// A hard link would give the copy's name the unmarked copy's owner, group, permissions, access
// list and attributes: a file whose differ is left as it is, named with the reason. Every name
// a marked file has in the targets is linked, so that its storage is freed.
TEST_F(ReplaceWithLinks, AHardLinkLeavesAFileWhoseAttributesDifferAndLinksEveryNameOfTheOthers)
{
    TestFileSystem fs(QStringLiteral("ext4"));
    SKIP_WITHOUT(fs);
    const QByteArray contents = FixtureTree::pattern(30000, 5);
    for (const char *f : {"d/k", "d/owner", "d/mode", "d/attr", "d/two", "e/two-also"})
        writeFile(fs.path(QLatin1String(f)), contents);
    ::unlink(bytes(fs.path(QStringLiteral("e/two-also"))).constData());
    ASSERT_EQ(::link(bytes(fs.path(QStringLiteral("d/two"))).constData(), bytes(fs.path(QStringLiteral("e/two-also"))).constData()), 0);
    ASSERT_EQ(::chmod(bytes(fs.path(QStringLiteral("d/k"))).constData(), 0644), 0);
    for (const char *f : {"d/owner", "d/attr", "d/two"})
        ASSERT_EQ(::chmod(bytes(fs.path(QLatin1String(f))).constData(), 0644), 0);
    ASSERT_EQ(::chown(bytes(fs.path(QStringLiteral("d/owner"))).constData(), 65534, 0), 0);
    ASSERT_EQ(::chmod(bytes(fs.path(QStringLiteral("d/mode"))).constData(), 0600), 0);
    ASSERT_EQ(::lsetxattr(bytes(fs.path(QStringLiteral("d/attr"))).constData(), "user.note", "x", 1, 0), 0);
    LinkWindow win(fs.root());
    win.fill({QStringLiteral("d/attr"), QStringLiteral("d/k"), QStringLiteral("d/mode"), QStringLiteral("d/owner"),
              QStringLiteral("d/two"), QStringLiteral("e/two-also")});
    ASSERT_EQ(win.rows().size(), 6) << "one file of two names is one member";
    for (const char *f : {"d/attr", "d/mode", "d/owner", "d/two"})
        win.mark(QLatin1String(f));
    const qint64 freeBefore = fs.freeBytes();
    ScriptedDialogs dialogs;
    dialogs.answer(Answer::Yes);
    win.replace();

    ASSERT_EQ(dialogs.messages().size(), 2);
    const QString p = fs.root() + QLatin1Char('/');
    EXPECT_EQ(dialogs.messages()[1].text,
              QStringLiteral("3 files were not replaced:\n") + p
                  + QStringLiteral("d/attr: it has other extended attributes than the unmarked copy\n") + p
                  + QStringLiteral("d/mode: it has other permissions than the unmarked copy (0600, the unmarked copy 0644)\n")
                  + p + QStringLiteral("d/owner: it has another owner than the unmarked copy"));
    const ino_t k = statOf(fs.path(QStringLiteral("d/k"))).st_ino;
    EXPECT_EQ(statOf(fs.path(QStringLiteral("d/two"))).st_ino, k);
    EXPECT_EQ(statOf(fs.path(QStringLiteral("e/two-also"))).st_ino, k);
    EXPECT_EQ(statOf(fs.path(QStringLiteral("d/k"))).st_nlink, nlink_t(3));
    for (const char *f : {"d/attr", "d/mode", "d/owner"})
        EXPECT_NE(statOf(fs.path(QLatin1String(f))).st_ino, k) << f;
    EXPECT_GE(fs.freeBytes() - freeBefore, inBlocks(30000) - 4096);
    EXPECT_EQ(win.rows().mid(1), (QStringList{QStringLiteral("d/attr:fire"), QStringLiteral("d/k:leaf"),
                                              QStringLiteral("d/mode:fire"), QStringLiteral("d/owner:fire"),
                                              QStringLiteral("d/two:shared")}));
    EXPECT_EQ(allNames(fs.root()), QStringLiteral("d d/attr d/k d/mode d/owner d/two e e/two-also").split(QLatin1Char(' ')));

    // The results follow the links: the files linked and the kept one are checked as they are
    // now, so the kept file can still go to the trash (its file system's own) while its other
    // names stay.
    win.w->results().data().marks().clear();
    win.mark(QStringLiteral("d/k"));
    dialogs.answer(Answer::Yes);
    Button(*win.w, "deleteMarkedButton")->click();
    EXPECT_EQ(dialogs.messages().size(), 3) << qPrintable(dialogs.messages().last().text);
    EXPECT_FALSE(QFileInfo::exists(fs.path(QStringLiteral("d/k"))));
    EXPECT_TRUE(QFileInfo::exists(fs.path(QStringLiteral(".Trash-0/files/k"))));
    EXPECT_EQ(contentsOf(fs.path(QStringLiteral("d/two"))), contents);
    EXPECT_EQ(contentsOf(fs.path(QStringLiteral("e/two-also"))), contents);
}

} // namespace tf::test
