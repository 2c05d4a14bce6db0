// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QStringList>
#include <deque>
#include <functional>

namespace tf::test {

// A dialog interface that answers from a script and records every question. Installed for
// the lifetime of the object. A question for which the script holds no answer gets the
// default answer (Ok, No, Cancel) and is recorded all the same.
class ScriptedDialogs : public DialogInterface
{
public:
    struct Message
    {
        QString text, title;
        Buttons buttons;
        Icon icon;
        QString details; // the details of a detailed message; empty for another
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // Answers for the next message boxes, in order.
    void answer(Answer a) { m_answers.push_back(a); }
    // Answers for the next Save dialogs, in order: a file name, or an empty text for Cancel.
    void saveAs(const QString &fileName) { m_saves.push_back(fileName); }
    // Answers for the next questions for a line of text, in order: the text, or Cancel. A question with none left is cancelled.
    void giveText(const QString &text) { m_texts.push_back({true, text}); }
    void cancelText() { m_texts.push_back({false, QString()}); }
    // The prompts of the questions for text asked so far.
    const QStringList &textPrompts() const { return m_textPrompts; }
    // Called when a message box is shown, before it is answered (for actions during a box).
    std::function<void(const Message &)> onMessage;

    const QList<Message> &messages() const { return m_messages; }
    const QList<SaveRequest> &saveRequests() const { return m_saveRequests; }
    int beeps() const { return m_beeps; }
    int progressBegun() const { return m_progressBegun; }

    Answer message(const QString &text, const QString &title, Buttons buttons, Icon icon) override;
    Answer detailedMessage(const QString &text, const QString &title, const QString &details, Buttons buttons,
                           Icon icon) override;
    std::optional<QString> saveFileName(const SaveRequest &request) override;
    std::optional<QString> askText(const QString &prompt, const QString &title, const QString &initial) override;
    void progressBegin(const QString &, int) override { ++m_progressBegun; }
    void beep() override { ++m_beeps; }

private:
    DialogInterface *m_previous = nullptr;
    std::deque<Answer> m_answers;
    std::deque<QString> m_saves;
    struct TextAnswer
    {
        bool given;
        QString text;
    };
    std::deque<TextAnswer> m_texts;
    QStringList m_textPrompts;
    QList<Message> m_messages;
    QList<SaveRequest> m_saveRequests;
    int m_beeps = 0;
    int m_progressBegun = 0;
};

} // namespace tf::test
