// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QObject;

namespace tf {

// The one interface through which the program asks the user anything: message boxes, the Save
// dialog and the shell's confirmations and progress. The windows install the widget form
// (QtDialogs); tests install a ScriptedDialogs that answers from a script.

// YesNoDefaultNo: Yes and No with No as the default button (Enter answers No).
enum class Buttons { Ok, YesNo, RetryCancel, OkCancel, YesNoDefaultNo };
enum class Icon { None, Question, Information, Warning, Critical };
enum class Answer { Ok, Yes, No, Retry, Cancel };

struct SaveRequest
{
    QString title;
    QString filter;        // a Qt filter, such as "Text Files (*.txt);;All Files (*)"
    QString defaultSuffix; // added when the name typed has no extension, such as "txt"
    QString folder;        // the folder the dialog opens in
    QString initialName;   // the file offered there: its path, the folder included
    bool confirmOverwrite = true;
};

class DialogInterface
{
public:
    virtual ~DialogInterface() = default;

    // A message box. `title` empty means "Twinfold".
    virtual Answer message(const QString &text, const QString &title, Buttons buttons,
                           Icon icon) = 0;
    // A message box with details the user may open below its text (one line each, such as the
    // files a message counts). The default asks message() and leaves the details out.
    virtual Answer detailedMessage(const QString &text, const QString &title, const QString &details,
                                   Buttons buttons, Icon icon)
    {
        (void)details;
        return message(text, title, buttons, icon);
    }

    // The Save dialog: the chosen file name, or nothing when the user cancelled. The dialog
    // itself asks before replacing an existing file when confirmOverwrite is set.
    virtual std::optional<QString> saveFileName(const SaveRequest &request) = 0;

    // A line of text asked for (such as a pattern to mark by), `initial` offered in the box: the
    // text given, or nothing when the user cancelled. The default cancels.
    virtual std::optional<QString> askText(const QString &prompt, const QString &title, const QString &initial)
    {
        (void)prompt;
        (void)title;
        (void)initial;
        return std::nullopt;
    }

    // Progress of a long shell operation: begun with the number of steps, advanced, ended.
    // progressStep gives false when the user asked to stop the operation.
    virtual void progressBegin(const QString &title, int steps) { (void)title; (void)steps; }
    virtual bool progressStep(int done) { (void)done; return true; }
    virtual void progressEnd() {}

    // The standard beep.
    virtual void beep() {}
};

// The installed interface. Without one installed, every question gets its default answer
// (Ok, No, Cancel; no file name), so headless code never blocks.
DialogInterface &Dialogs();
// Installs `d` (not owned) and gives the one installed before; nullptr puts the default back.
DialogInterface *SetDialogs(DialogInterface *d);

// The program's title for message boxes that name none.
inline QString ProgramTitle() { return QStringLiteral("Twinfold"); }

} // namespace tf
