// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/tree/TreeControl.h"
#include "windows/tree/TreeModel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QHash>
#include <QPersistentModelIndex>
#include <QStringList>
#include <gtest/gtest.h>

using namespace tf;

namespace {

// "P2:a,b|P5:c" -> two groups with their file nodes.
void fill(TreeModel &m, const QString &groups)
{
    for (const QString &g : groups.split(QLatin1Char('|'))) {
        const QString key = g.section(QLatin1Char(':'), 0, 0);
        m.addTopLevel(key, key + QStringLiteral(" text"), QStringLiteral("closed"));
        for (const QString &f : g.section(QLatin1Char(':'), 1).split(QLatin1Char(',')))
            m.addChild(key, f, QStringLiteral("leaf"));
    }
}

QString texts(const TreeModel &m)
{
    QStringList out;
    for (int i = 1; i <= m.nodeCount(); ++i)
        out.append(m.text(i) + QLatin1Char('/') + QString::number(m.childrenCount(i)) +
                   QLatin1Char('^') + QString::number(m.parentPosition(i)));
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST(TreeModel, NumbersNodesInOrderWithChildrenBehindTheirGroup)
{
    TreeModel m;
    fill(m, QStringLiteral("P2:a,b|P5:c"));
    EXPECT_EQ(texts(m), QStringLiteral("P2 text/2^0 a/0^1 b/0^1 P5 text/1^0 c/0^4"));
    EXPECT_EQ(m.positionOfKey(QStringLiteral("P5")), 4);
    EXPECT_EQ(m.addTopLevel(QStringLiteral("P5"), QStringLiteral("again"), QStringLiteral("closed")), 0);
    EXPECT_EQ(m.addChild(QStringLiteral("nope"), QStringLiteral("x"), QStringLiteral("leaf")), 0);
}

TEST(TreeModel, RemovingClosesTheGap)
{
    TreeModel m;
    fill(m, QStringLiteral("P2:a,b,c|P5:d,e|P9:f,g"));
    m.remove(3); // b
    EXPECT_EQ(texts(m), QStringLiteral("P2 text/2^0 a/0^1 c/0^1 P5 text/2^0 d/0^4 e/0^4 P9 text/2^0 f/0^7 g/0^7"));
    m.remove(4); // the group P5 with its files
    EXPECT_EQ(texts(m), QStringLiteral("P2 text/2^0 a/0^1 c/0^1 P9 text/2^0 f/0^4 g/0^4"));
    EXPECT_EQ(m.positionOfKey(QStringLiteral("P5")), 0);
    EXPECT_EQ(m.positionOfKey(QStringLiteral("P9")), 4);
    // a child added to an earlier group goes behind that group's last child
    m.addChild(QStringLiteral("P2"), QStringLiteral("z"), QStringLiteral("leaf"));
    EXPECT_EQ(texts(m), QStringLiteral("P2 text/3^0 a/0^1 c/0^1 z/0^1 P9 text/2^0 f/0^5 g/0^5"));
}

TEST(TreeModel, ExpandedPictureShowsWhileExpandedAndSelectionFollowsRemoval)
{
    TreeModel m;
    fill(m, QStringLiteral("P2:a"));
    m.setExpandedPicture(1, QStringLiteral("open"));
    const QModelIndex g = m.indexOfPosition(1);
    EXPECT_EQ(m.data(g, TreeModel::PictureRole).toString(), QStringLiteral("closed"));
    m.makeVisible(2);
    EXPECT_TRUE(m.isExpanded(1));
    EXPECT_EQ(m.data(g, TreeModel::PictureRole).toString(), QStringLiteral("open"));
    m.select(2);
    EXPECT_EQ(m.selected(), 2);
    m.remove(1);
    EXPECT_EQ(m.selected(), 0);
    EXPECT_EQ(m.nodeCount(), 0);
}

TEST(TreeModel, OnlyGroupNodesCanHaveChildren)
{
    // A file node never takes children, so the view need not look for them; a group node,
    // even one still empty, may get some.
    TreeModel m;
    fill(m, QStringLiteral("P2:a,b"));
    m.addTopLevel(QStringLiteral("P9"), QStringLiteral("empty"), QStringLiteral("closed"));
    EXPECT_FALSE(m.flags(m.indexOfPosition(1)) & Qt::ItemNeverHasChildren);
    EXPECT_TRUE(m.flags(m.indexOfPosition(2)) & Qt::ItemNeverHasChildren);
    EXPECT_TRUE(m.flags(m.indexOfPosition(3)) & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(m.flags(m.indexOfPosition(4)) & Qt::ItemNeverHasChildren);
    EXPECT_EQ(m.addChild(QStringLiteral("P9"), QStringLiteral("c"), QStringLiteral("leaf")), 5);
    EXPECT_TRUE(m.flags(m.indexOfPosition(1)) & Qt::ItemIsEnabled);
}

TEST(TreeModel, RemovalsFromTheEndOfALargePartStayCheap)
{
    // 10,000 groups of two: removing every file node from the last position down must not
    // rebuild anything per removal (this would take minutes if it did).
    TreeModel m;
    for (int g = 0; g < 10000; ++g) {
        const QString key = QStringLiteral("P%1").arg(g);
        m.addTopLevel(key, key, QStringLiteral("closed"));
        m.addChild(key, QStringLiteral("a"), QStringLiteral("leaf"));
        m.addChild(key, QStringLiteral("b"), QStringLiteral("leaf"));
    }
    for (int pos = m.nodeCount(); pos >= 1; --pos)
        if (m.parentPosition(pos) > 0 && m.childrenCount(m.parentPosition(pos)) == 2)
            m.remove(pos);
    EXPECT_EQ(m.nodeCount(), 20000);
}

TEST(TreeControl, ShowsTheModelWithPictures)
{
    TreeControl tree;
    tree.setPictures(TreePictures({QStringLiteral("closed"), QStringLiteral("open"), QStringLiteral("leaf")}));
    fill(tree.nodes(), QStringLiteral("P2:a,b"));
    tree.nodes().setExpandedPicture(1, QStringLiteral("open"));
    tree.nodes().makeVisible(3);
    const QModelIndex g = tree.model()->index(0, 0);
    EXPECT_TRUE(tree.isExpanded(g));
    EXPECT_EQ(tree.model()->data(g, TreeModel::PictureRole).toString(), QStringLiteral("open"));
    EXPECT_FALSE(tree.pictureFor(QStringLiteral("open")).isNull());
    tree.nodes().select(2);
    EXPECT_EQ(tree.currentIndex().data().toString(), QStringLiteral("a"));
}

TEST(TreeModel, FileNodesFormTheirTextFromTheirPath)
{
    TreeModel m;
    m.setFileTextForm([](const QByteArray &path) { return QStringLiteral("<") + QFile::decodeName(path) + QLatin1Char('>'); });
    m.addTopLevel(QStringLiteral("P1"), QStringLiteral("group"), QStringLiteral("closed"));
    const int f = m.addFile(QStringLiteral("P1"), QByteArray("/a/b"), QStringLiteral("leaf"));
    EXPECT_EQ(m.addFile(QStringLiteral("nope"), QByteArray("/x"), QStringLiteral("leaf")), 0);
    EXPECT_EQ(m.text(f), QStringLiteral("</a/b>"));
    EXPECT_EQ(m.data(m.indexOfPosition(f), Qt::DisplayRole).toString(), QStringLiteral("</a/b>"));
    EXPECT_EQ(m.path(f), QByteArray("/a/b"));
    EXPECT_EQ(m.picture(f), QStringLiteral("leaf"));
    // a new path shows at once
    m.setPath(f, QByteArray("/a/c"));
    EXPECT_EQ(m.text(f), QStringLiteral("</a/c>"));
    // a text of its own stays until it is set again
    m.setText(f, QStringLiteral("typed"));
    EXPECT_EQ(m.text(f), QStringLiteral("typed"));
    EXPECT_EQ(m.path(f), QByteArray("/a/c"));
    m.setText(f, QStringLiteral("</a/c>"));
    m.setPath(f, QByteArray("/a/d"));
    EXPECT_EQ(m.text(f), QStringLiteral("</a/d>"));
    // an edit through the view sets the text too
    m.setData(m.indexOfPosition(f), QStringLiteral("edited"), Qt::EditRole);
    EXPECT_EQ(m.text(f), QStringLiteral("edited"));
    EXPECT_EQ(m.text(1), QStringLiteral("group"));
    EXPECT_EQ(m.key(1), QStringLiteral("P1"));
    EXPECT_EQ(m.key(f), QString());
}

TEST(TreeModel, BatchingHoldsAdditionsBackFromTheViewUntilPublished)
{
    TreeModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fill(m, QStringLiteral("P1:a"));
    m.makeVisible(2);
    QList<int> visible, expanded;
    QObject::connect(&m, &TreeModel::makeVisibleRequested, [&](const QModelIndex &i) { visible.append(m.positionOfIndex(i)); });
    QObject::connect(&m, &TreeModel::expandedChanged, [&](const QModelIndex &i, bool on) {
        if (on)
            expanded.append(m.positionOfIndex(i));
    });

    m.setBatching(true);
    m.addChild(QStringLiteral("P1"), QStringLiteral("b"), QStringLiteral("leaf"));
    fill(m, QStringLiteral("P4:c,d|P7:e"));
    m.makeVisible(5);
    m.makeVisible(8);
    // the collection sees every node; the view none of the new ones yet
    EXPECT_EQ(texts(m), QStringLiteral("P1 text/2^0 a/0^1 b/0^1 P4 text/2^0 c/0^4 d/0^4 P7 text/1^0 e/0^7"));
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.rowCount(m.index(0, 0)), 1);
    EXPECT_FALSE(m.indexOfPosition(4).isValid());
    EXPECT_TRUE(visible.isEmpty());
    m.setText(4, QStringLiteral("P4 done"));
    EXPECT_EQ(m.text(4), QStringLiteral("P4 done"));

    m.setBatching(false);
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.rowCount(m.index(0, 0)), 2);
    EXPECT_EQ(m.rowCount(m.index(1, 0)), 2);
    EXPECT_EQ(m.index(1, 0).data().toString(), QStringLiteral("P4 done"));
    EXPECT_EQ(expanded, QList<int>({4, 7}));
    EXPECT_EQ(visible, QList<int>({8}));
    EXPECT_EQ(m.positionOfIndex(m.index(0, 0, m.index(2, 0))), 8);
}

TEST(TreeModel, ChangesWhileBatchingReachTheViewInOrder)
{
    // Removing and selecting hand the view what was held back first; the view and the
    // collection stay in step throughout (the tester checks every signal).
    TreeModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setBatching(true);
    fill(m, QStringLiteral("P1:a,b|P4:c"));
    EXPECT_EQ(m.rowCount(), 0);
    m.remove(3); // b
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(texts(m), QStringLiteral("P1 text/1^0 a/0^1 P4 text/1^0 c/0^3"));
    fill(m, QStringLiteral("P9:f"));
    m.addChild(QStringLiteral("P4"), QStringLiteral("d"), QStringLiteral("leaf"));
    m.select(7);
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.selected(), 7);
    EXPECT_EQ(m.indexOfPosition(5).data().toString(), QStringLiteral("d"));
    fill(m, QStringLiteral("P12:g"));
    m.clear();
    EXPECT_EQ(m.rowCount(), 0);
    fill(m, QStringLiteral("P2:h"));
    m.publish();
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.rowCount(m.index(0, 0)), 1);
}

TEST(TreeControl, ShowsABatchExpandedOnceItIsPublished)
{
    TreeControl tree;
    tree.nodes().setBatching(true);
    fill(tree.nodes(), QStringLiteral("P2:a,b|P5:c"));
    tree.nodes().makeVisible(5);
    EXPECT_EQ(tree.model()->rowCount(), 0);
    tree.nodes().setBatching(false);
    EXPECT_TRUE(tree.isExpanded(tree.model()->index(1, 0)));
    EXPECT_EQ(tree.model()->rowCount(tree.model()->index(0, 0)), 2);
    tree.nodes().select(3);
    EXPECT_EQ(tree.currentIndex().data().toString(), QStringLiteral("b"));
}

TEST(TreeModel, NodesAddedAfterRemovalsKeepNothingOfTheRemovedOnes)
{
    // Removed nodes' places are used again: a new group starts with no tag, no children and its
    // own key and text, a new file node with the text its path forms.
    TreeModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fill(m, QStringLiteral("P1:a,b|P4:c"));
    m.setTagOfKey(QStringLiteral("P1"), 7);
    m.setTagOfKey(QStringLiteral("P4"), 9);
    m.setText(2, QStringLiteral("a renamed"));
    m.setExpanded(1, true);
    EXPECT_EQ(m.tagOfKey(QStringLiteral("P1")), 7);
    m.remove(1);
    EXPECT_EQ(m.tagOfKey(QStringLiteral("P1")), -1);
    EXPECT_EQ(m.tagOfKey(QStringLiteral("P4")), 9);

    m.addTopLevel(QStringLiteral("P6"), QStringLiteral("P6 text"), QStringLiteral("closed"));
    m.addFile(QStringLiteral("P6"), QByteArray("/x/d"), QStringLiteral("leaf"));
    m.addChild(QStringLiteral("P6"), QStringLiteral("e"), QStringLiteral("leaf"));
    EXPECT_EQ(texts(m), QStringLiteral("P4 text/1^0 c/0^1 P6 text/2^0 /x/d/0^3 e/0^3"));
    EXPECT_EQ(m.tagOfKey(QStringLiteral("P6")), -1);
    EXPECT_FALSE(m.isExpanded(3));
    EXPECT_EQ(m.path(4), QByteArray("/x/d"));
    m.setPath(4, QByteArray("/x/f"));
    EXPECT_EQ(m.text(4), QStringLiteral("/x/f"));
    EXPECT_EQ(m.key(3), QStringLiteral("P6"));

    m.clear();
    EXPECT_EQ(m.tagOfKey(QStringLiteral("P4")), -1);
    fill(m, QStringLiteral("P2:g"));
    EXPECT_EQ(texts(m), QStringLiteral("P2 text/1^0 g/0^1"));
}

TEST(TreeModel, GroupTextsComeBackExactly)
{
    // Texts of one byte a character and texts beyond it, as set when added and set later.
    const QString cases[] = {QStringLiteral("A.TXT - 2 of same name"), QString::fromUtf8("\xc3\x84RGER.TXT"),
                             QString::fromUtf8("\xce\xa9 \xe5\x90\x8d - 3 of same name"),
                             QString(QChar(0xd800)) + QStringLiteral("lone"), QString()};
    for (const QString &text : cases) {
        TreeModel m;
        m.addTopLevel(QStringLiteral("P1"), text, QStringLiteral("closed"));
        EXPECT_EQ(m.text(1), text);
        EXPECT_EQ(m.index(0, 0).data().toString(), text);
        m.setText(1, text + QStringLiteral(" - done"));
        EXPECT_EQ(m.text(1), text + QStringLiteral(" - done"));
    }
}

TEST(TreeModel, TheViewFindsEachChildAfterRemovalsAndAdditionsInEarlierGroups)
{
    TreeModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fill(m, QStringLiteral("P1:a,b,c|P5:d,e"));
    m.remove(2); // a: b and c move up a row
    m.addChild(QStringLiteral("P1"), QStringLiteral("f"), QStringLiteral("leaf")); // before P5
    m.remove(6); // d
    EXPECT_EQ(texts(m), QStringLiteral("P1 text/3^0 b/0^1 c/0^1 f/0^1 P5 text/1^0 e/0^5"));
    QStringList shown;
    for (int g = 0; g < m.rowCount(); ++g) {
        const QModelIndex group = m.index(g, 0);
        for (int r = 0; r < m.rowCount(group); ++r) {
            const QModelIndex child = m.index(r, 0, group);
            EXPECT_EQ(child.row(), r);
            EXPECT_EQ(m.parent(child), group);
            shown.append(child.data().toString());
        }
    }
    EXPECT_EQ(shown, QStringList({"b", "c", "f", "e"}));
    EXPECT_EQ(m.positionOfIndex(m.index(2, 0, m.index(0, 0))), 4);
}

TEST(TreeModel, KeysAreFoundAfterManyGroupsComeAndGo)
{
    // Keys of one byte a character and wider ones, among them two whose stored bytes are the
    // same ("ab" and U+6261, whose UTF-16 unit is the bytes 'a' 'b'): each names its own group.
    // Groups are removed from the middle and their keys taken again.
    TreeModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList keys = {QStringLiteral("ab"), QString(QChar(0x6261)), QString::fromUtf8("\xc3\xa9"),
                        QString::fromUtf8("\xce\xa9\xce\xa9"), QStringLiteral("P")};
    for (int k = 0; k < 600; ++k)
        keys.append(QStringLiteral("P%1").arg(k));
    QHash<QString, int> tags;
    for (const QString &key : keys) {
        ASSERT_GT(m.addTopLevel(key, key + QStringLiteral(" text"), Picture::Closed), 0) << key.toStdString();
        m.addFile(key, QByteArray("/f/") + key.toUtf8(), Picture::Leaf);
        tags.insert(key, 1000 + int(tags.size()));
        m.setTagOfKey(key, tags.value(key));
    }
    for (const QString &key : keys)
        EXPECT_EQ(m.addTopLevel(key, QStringLiteral("again"), Picture::Closed), 0) << key.toStdString();

    // every third group goes, from the front
    QStringList kept, gone;
    for (qsizetype k = 0; k < keys.size(); ++k)
        (k % 3 == 1 ? gone : kept).append(keys[k]);
    for (const QString &key : gone)
        m.remove(m.positionOfKey(key));
    for (qsizetype k = 0; k < kept.size(); ++k) {
        const int pos = m.positionOfKey(kept[k]);
        ASSERT_EQ(pos, int(2 * k + 1)) << kept[k].toStdString();
        EXPECT_EQ(m.key(pos), kept[k]);
        EXPECT_EQ(m.text(pos), kept[k] + QStringLiteral(" text"));
        EXPECT_EQ(m.path(pos + 1), QByteArray("/f/") + kept[k].toUtf8());
        EXPECT_EQ(m.tagOfKey(kept[k]), tags.value(kept[k]));
    }
    for (const QString &key : gone) {
        EXPECT_EQ(m.positionOfKey(key), 0) << key.toStdString();
        EXPECT_EQ(m.tagOfKey(key), -1);
        EXPECT_EQ(m.addFile(key, QByteArray("/x"), Picture::Leaf), 0);
    }
    // a key given up can be taken again, and its group is new
    for (const QString &key : gone)
        EXPECT_GT(m.addTopLevel(key, QStringLiteral("new"), Picture::Closed), 0) << key.toStdString();
    for (const QString &key : gone) {
        EXPECT_EQ(m.text(m.positionOfKey(key)), QStringLiteral("new"));
        EXPECT_EQ(m.tagOfKey(key), -1);
    }
    EXPECT_EQ(m.nodeCount(), int(2 * kept.size() + gone.size()));
}

TEST(TreeModel, TextsStayExactWhileTheyChangeOftenAndTheirRoomIsGivenBack)
{
    // Group texts set again and again, file nodes' own texts, long texts and wide ones: every
    // text reads back as last set, also after the room of the old ones was given back.
    TreeModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const int groups = 300;
    for (int g = 0; g < groups; ++g) {
        const QString key = QStringLiteral("P%1").arg(g);
        m.addTopLevel(key, key, Picture::Closed);
        m.addFile(key, QByteArray("/d/") + QByteArray::number(g), Picture::Leaf);
        m.addChild(key, QStringLiteral("own %1").arg(g), Picture::Leaf);
    }
    const QString longText(40000, QLatin1Char('x'));
    const QString wide = QString::fromUtf8("\xe5\x90\x8d ");
    auto textOf = [&](int g, int round) {
        switch (g % 4) {
        case 0:
            return QStringLiteral("%1 bytes - %2 duplicates, round %3").arg(g).arg(round).arg(round * 7);
        case 1:
            return wide + QString::number(round) + QString(200, QLatin1Char('w'));
        case 2:
            return longText + QString::number(g + round);
        default:
            return QString();
        }
    };
    for (int round = 0; round < 12; ++round)
        for (int g = 0; g < groups; ++g)
            m.setText(3 * g + 1, textOf(g, round));
    for (int g = 0; g < groups; ++g) {
        EXPECT_EQ(m.text(3 * g + 1), textOf(g, 11)) << g;
        EXPECT_EQ(m.key(3 * g + 1), QStringLiteral("P%1").arg(g));
        EXPECT_EQ(m.text(3 * g + 2), QStringLiteral("/d/%1").arg(g));
        EXPECT_EQ(m.text(3 * g + 3), QStringLiteral("own %1").arg(g));
        EXPECT_EQ(m.index(g, 0).data().toString(), textOf(g, 11));
    }
    // own texts set again and taken back
    for (int g = 0; g < groups; ++g)
        m.setText(3 * g + 2, g % 2 ? QStringLiteral("typed %1").arg(g) : QStringLiteral("/d/%1").arg(g));
    for (int g = 0; g < groups; g += 2)
        m.setText(3 * g + 3, QString::number(g));
    for (int g = 0; g < groups; ++g) {
        EXPECT_EQ(m.text(3 * g + 2), g % 2 ? QStringLiteral("typed %1").arg(g) : QStringLiteral("/d/%1").arg(g));
        EXPECT_EQ(m.text(3 * g + 3), g % 2 ? QStringLiteral("own %1").arg(g) : QString::number(g));
        EXPECT_EQ(m.positionOfKey(QStringLiteral("P%1").arg(g)), 3 * g + 1);
    }
}

TEST(TreeModel, OwnTextsAndTheSelectionFollowTheirNodesWhenOthersComeAndGo)
{
    TreeModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fill(m, QStringLiteral("P1:a,b|P4:c,d|P7:e"));
    m.addFile(QStringLiteral("P7"), QByteArray("/p/f"), Picture::Leaf);
    m.select(6); // d
    // a child added to the first group moves every node behind it
    m.addChild(QStringLiteral("P1"), QStringLiteral("z"), QStringLiteral("leaf"));
    EXPECT_EQ(texts(m), QStringLiteral("P1 text/3^0 a/0^1 b/0^1 z/0^1 P4 text/2^0 c/0^5 d/0^5 P7 text/2^0 e/0^8 /p/f/0^8"));
    EXPECT_EQ(m.selected(), 7);
    EXPECT_EQ(m.text(m.selected()), QStringLiteral("d"));
    m.addFile(QStringLiteral("P4"), QByteArray("/p/g"), Picture::Leaf);
    EXPECT_EQ(m.text(m.selected()), QStringLiteral("d"));
    // removals before it move it up; its own removal leaves nothing selected
    m.remove(2); // a
    EXPECT_EQ(m.text(m.selected()), QStringLiteral("d"));
    m.remove(1); // the group P1
    EXPECT_EQ(texts(m), QStringLiteral("P4 text/3^0 c/0^1 d/0^1 /p/g/0^1 P7 text/2^0 e/0^5 /p/f/0^5"));
    EXPECT_EQ(m.selected(), 3);
    m.setText(7, QStringLiteral("f typed"));
    m.remove(2); // c
    EXPECT_EQ(m.selected(), 2);
    EXPECT_EQ(texts(m), QStringLiteral("P4 text/2^0 d/0^1 /p/g/0^1 P7 text/2^0 e/0^4 f typed/0^4"));
    EXPECT_EQ(m.path(6), QByteArray("/p/f"));
    m.remove(2);
    EXPECT_EQ(m.selected(), 0);
}

TEST(TreeModel, TheViewKeepsItsPlaceInALaterGroupWhenAnEarlierOneGoes)
{
    // A view holds on to indexes of file nodes (its current node, its selection): they must go
    // on naming the same node when groups and files before it are removed or added.
    TreeModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    fill(m, QStringLiteral("P1:a,b|P4:c,d|P7:e,f"));
    const QPersistentModelIndex f = m.indexOfPosition(9);
    const QPersistentModelIndex d = m.indexOfPosition(6);
    const QPersistentModelIndex c = m.indexOfPosition(5);
    const QPersistentModelIndex group7 = m.indexOfPosition(7);
    m.remove(1); // P1 with a and b
    ASSERT_TRUE(f.isValid());
    EXPECT_EQ(f.data().toString(), QStringLiteral("f"));
    EXPECT_EQ(m.positionOfIndex(f), 6);
    EXPECT_EQ(m.positionOfIndex(f.parent()), 4);
    EXPECT_EQ(group7.row(), 1);
    m.remove(2); // c
    EXPECT_FALSE(c.isValid());
    EXPECT_EQ(d.data().toString(), QStringLiteral("d"));
    EXPECT_EQ(d.row(), 0);
    m.addChild(QStringLiteral("P4"), QStringLiteral("g"), QStringLiteral("leaf"));
    EXPECT_EQ(f.data().toString(), QStringLiteral("f"));
    EXPECT_EQ(m.positionOfIndex(f), 6);
    fill(m, QStringLiteral("P9:h"));
    m.remove(m.positionOfKey(QStringLiteral("P4")));
    EXPECT_FALSE(d.isValid());
    EXPECT_EQ(f.data().toString(), QStringLiteral("f"));
    EXPECT_EQ(m.positionOfIndex(f), 3);
    EXPECT_EQ(texts(m), QStringLiteral("P7 text/2^0 e/0^1 f/0^1 P9 text/1^0 h/0^4"));
}

TEST(TreeModel, FileNodesKeepTheirPathsWhateverBookTheyComeFrom)
{
    // Paths given as bytes, paths of one book shared by many nodes, and more books than a node
    // can number (each path a book of its own): every node reads back its own path, and one
    // named in a book keeps that book alive.
    TreeModel m;
    m.addTopLevel(QStringLiteral("G"), QStringLiteral("group"), Picture::Closed);
    const int files = 70000;
    {
        std::vector<PathRef> refs;
        refs.reserve(files);
        for (int k = 0; k < files; ++k)
            refs.emplace_back(QByteArray("/own/") + QByteArray::number(k));
        for (const PathRef &r : refs)
            m.addFile(QStringLiteral("G"), r, Picture::Leaf);
        EXPECT_TRUE(m.pathRef(2).sharesBytesWith(refs[0]));
    }
    m.addFile(QStringLiteral("G"), QByteArray("/bytes/\xff"), Picture::Leaf);
    for (int k : {0, 1, 65530, 65533, 65534, 65535, 69999})
        EXPECT_EQ(m.path(2 + k), QByteArray("/own/") + QByteArray::number(k)) << k;
    EXPECT_EQ(m.path(files + 2), QByteArray("/bytes/\xff"));
    EXPECT_EQ(m.pathRef(files + 2).bytes(), QByteArray("/bytes/\xff"));
    // the nodes give back their books as they go; new ones take the numbers again
    for (int k = 0; k < 40001; ++k)
        m.remove(m.nodeCount());
    for (int k = 0; k < 40000; ++k)
        m.addFile(QStringLiteral("G"), PathRef(QByteArray("/new/") + QByteArray::number(k)), Picture::Leaf);
    EXPECT_EQ(m.childrenCount(1), 30000 + 40000);
    for (int k : {0, 29999})
        EXPECT_EQ(m.path(2 + k), QByteArray("/own/") + QByteArray::number(k)) << k;
    for (int k : {0, 35000, 39999})
        EXPECT_EQ(m.path(2 + 30000 + k), QByteArray("/new/") + QByteArray::number(k)) << k;
    m.setPath(2, QByteArray("/renamed"));
    EXPECT_EQ(m.text(2), QStringLiteral("/renamed"));
}
