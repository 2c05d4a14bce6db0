// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every test program: headless widgets, a fixed locale for number texts, and a
// home and configuration folder of its own, emptied before every test, so that no test reads or
// writes the user's settings and every test starts without any, and a cache folder of its own
// (XDG_CACHE_HOME), so no test reads or writes the user's fingerprint cache, and a runtime folder
// of its own (XDG_RUNTIME_DIR), so that the lock the deletions hold is the program's alone and
// test programs run side by side never wait for one another.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {

class FreshConfigHome : public ::testing::EmptyTestEventListener
{
public:
    explicit FreshConfigHome(QString folder) : m_folder(std::move(folder)) {}
    void OnTestStart(const ::testing::TestInfo &) override
    {
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
    }

private:
    QString m_folder;
};

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/twinfold-test-home-XXXXXX"));
    if (!home.isValid())
        return 1;
    const QString config = home.path() + QStringLiteral("/.config");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshConfigHome(config));
    QTemporaryDir cacheHome(QDir::tempPath() + QStringLiteral("/twinfold-test-cache-XXXXXX"));
    if (!cacheHome.isValid())
        return 1;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/twinfold-test-runtime-XXXXXX"));
    if (!runtime.isValid())
        return 1;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
