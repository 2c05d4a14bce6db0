// SPDX-License-Identifier: GPL-3.0-or-later
// A target that holds the home trash: the files in the trash are neither listed nor acted on,
// in the windows and on the command line; the twin outside the trash is no duplicate.
#include "MainFrmFixture.h"

#include "results/RunResults.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>

namespace tf::test {
namespace {

// XDG_DATA_HOME set to a folder of the test's while it lives.
class DataHomeAt
{
public:
    explicit DataHomeAt(const QString &folder)
        : m_old(qgetenv("XDG_DATA_HOME")), m_had(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder));
    }
    ~DataHomeAt()
    {
        if (m_had)
            qputenv("XDG_DATA_HOME", m_old);
        else
            qunsetenv("XDG_DATA_HOME");
    }

private:
    QByteArray m_old;
    bool m_had;
};

class TrashNeverSearched : public MainFrmFixture
{
protected:
    // A photo and its twin already in the trash (with its record), an empty file in the
    // trash, and an empty file outside it.
    FixtureTree d{"photo.jpg=hello\nempty.txt\ndata/Trash/files/photo.jpg=hello\n"
                  "data/Trash/files/empty.txt\ndata/Trash/info/photo.jpg.trashinfo=[Trash Info]\n"};
    DataHomeAt data{d.path(QStringLiteral("data"))};

    QStringList trashed() const
    {
        return QDir(d.path(QStringLiteral("data/Trash/files"))).entryList(QDir::Files, QDir::Name);
    }
};

TEST_F(TrashNeverSearched, TheWindowsListNothingOfTheTrash)
{
    start({d.root()});
    QTest::mouseClick(startButton(), Qt::LeftButton);
    const RunResults &r = ResultsOfRun();
    EXPECT_TRUE(r.dupGroups().empty() || r.dupGroups().front().members.isEmpty());
    EXPECT_EQ(r.sameGroups().size(), size_t(0));
    ASSERT_EQ(r.zeroFiles().size(), 1);
    EXPECT_EQ(r.zeroFiles().front().file.path.bytes(), QFile::encodeName(d.path(QStringLiteral("empty.txt"))));
    for (const auto &[path, size] : table())
        EXPECT_FALSE(path.contains(QStringLiteral("/data/Trash/"))) << path.toStdString();
    EXPECT_EQ(trashed(), (QStringList{"empty.txt", "photo.jpg"}));
    EXPECT_TRUE(QFile::exists(d.path(QStringLiteral("photo.jpg"))));
}

TEST_F(TrashNeverSearched, TheCommandLineActsOnNothingOfTheTrash)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), d.path(QStringLiteral("data")));
    env.insert(QStringLiteral("TWINFOLD_NO_CACHE"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TWINFOLD_SCAN), {QStringLiteral("--trash"), d.root()});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_FALSE(out.contains("data/Trash")) << out.toStdString();
    EXPECT_FALSE(out.contains("trash ")) << out.toStdString();
    EXPECT_TRUE(QFile::exists(d.path(QStringLiteral("photo.jpg"))));
    EXPECT_EQ(trashed(), (QStringList{"empty.txt", "photo.jpg"}));
    EXPECT_EQ(QDir(d.path(QStringLiteral("data/Trash/info"))).entryList(QDir::Files), QStringList{"photo.jpg.trashinfo"});
}

} // namespace
} // namespace tf::test
