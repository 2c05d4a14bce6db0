// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/main/MainFrm.h"
#include "platform/Drives.h"
#include "platform/LosslessText.h"
#include "windows/common/ProgramIcon.h"
#include "windows/common/QtDialogs.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

const char Usage[] =
    "Usage: twinfold [OPTION]... [--] [LIST]...\n"
    "Searches folders for duplicate, zero-length and same-name files and shows each kind\n"
    "in a results window of its own. Each LIST is a list saved from a results window (or\n"
    "written by twinfold-scan): it opens the results window of its kind, with its files\n"
    "looked at, and compared, again.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             every later argument is a LIST, also one that begins with '-'\n"
    "The standard options of Qt (-platform, -style and the others) are accepted too; any\n"
    "other argument that begins with '-' is an unknown option (exit status 2).\n"
    "For searches from a script, see twinfold-scan(1).\n";

// Whether `arg` is a long option by a beginning of its name of at least one letter, as
// getopt_long takes it ("--hel" for "--help").
bool isLong(const char *arg, const char *name)
{
    const size_t length = std::strlen(arg);
    return length > 2 && std::strncmp(arg, "--", 2) == 0 && length - 2 <= std::strlen(name)
           && std::strncmp(arg + 2, name, length - 2) == 0;
}

// --help and --version (up to "--"), answered before any window or display is opened.
int answerEarly(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "--") == 0)
            break;
        if (std::strcmp(a, "-h") == 0 || isLong(a, "help")) {
            std::fputs(Usage, stdout);
            return 0;
        }
        if (std::strcmp(a, "-V") == 0 || isLong(a, "version")) {
            std::printf("twinfold %s\n", TWINFOLD_VERSION);
            return 0;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (const int answered = answerEarly(argc, argv); answered >= 0)
        return std::fflush(stdout) == 0 ? answered : 1;
    QApplication app(argc, argv);
    // Qt has taken its own options out of argv by now: any other that begins with '-' (before
    // a "--") is not one the program knows.
    QStringList lists;
    bool onlyLists = false;
    for (const QString &arg : tf::LosslessArguments(argc, argv)) {
        if (!onlyLists && arg == QLatin1String("--")) {
            onlyLists = true;
        } else if (!onlyLists && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            std::fprintf(stderr, "twinfold: unknown option '%s'\nTry 'twinfold --help' for more information.\n",
                         qPrintable(tf::ShownText(arg)));
            return 2;
        } else {
            lists.append(arg);
        }
    }
    QApplication::setOrganizationName(QStringLiteral("twinfold"));
    QApplication::setApplicationName(QStringLiteral("Twinfold"));
    tf::SetDesktopIdentity();

    // Test seam for the real-window test and the screenshots: TWINFOLD_TEST_DRIVES, a
    // ':'-separated list of folders, is listed as the drives instead of the machine's file
    // systems, so a run searches a small fixture tree only. Beyond it, only the freedesktop
    // folders are read from the environment (the trash, the settings file).
    const QString testDrives = qEnvironmentVariable("TWINFOLD_TEST_DRIVES");
    if (!testDrives.isEmpty())
        tf::Drives::setOverride(testDrives.split(QLatin1Char(':'), Qt::SkipEmptyParts));

    tf::QtDialogs dialogs;
    tf::SetDialogs(&dialogs);
    tf::MainFrm mainFrm;
    mainFrm.startUp();
    // `twinfold FILE...`: each saved list opens its results window once the program is up.
    // The names are taken as their bytes (LosslessText), so a list in a folder whose name is
    // not UTF-8 opens too.
    if (!lists.isEmpty())
        QTimer::singleShot(0, &mainFrm, [&mainFrm, lists] {
            for (const QString &list : lists)
                mainFrm.openList(list);
        });
    const int rc = app.exec();
    tf::SetDialogs(nullptr);
    return rc;
}
