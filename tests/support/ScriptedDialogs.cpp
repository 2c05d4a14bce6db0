// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ScriptedDialogs.h"

namespace tf::test {

// Stands in for the program's dialogs: the constructor installs the object and the destructor puts
// back what it replaced, so nested objects must be destroyed in reverse order. A question is
// recorded before its answer is taken from the front of a queue, and an empty queue gives a
// default or a cancel. message() goes through detailedMessage(), so both share one record and one
// queue.
ScriptedDialogs::ScriptedDialogs()
{
    m_previous = SetDialogs(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    SetDialogs(m_previous);
}

Answer ScriptedDialogs::message(const QString &text, const QString &title, Buttons buttons,
                                Icon icon)
{
    return detailedMessage(text, title, QString(), buttons, icon);
}

Answer ScriptedDialogs::detailedMessage(const QString &text, const QString &title, const QString &details,
                                        Buttons buttons, Icon icon)
{
    // An empty title is recorded as ProgramTitle(), so a test has to compare with that.
    const Message m{text, title.isEmpty() ? ProgramTitle() : title, buttons, icon, details};
    m_messages.append(m);
    if (onMessage)
        onMessage(m);
    // Looked at after onMessage has run, so the callback can still queue the answer for this very
    // box.
    if (!m_answers.empty()) {
        const Answer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    switch (buttons) {
    case Buttons::Ok: return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoDefaultNo: return Answer::No;
    default: return Answer::Cancel;
    }
}

std::optional<QString> ScriptedDialogs::saveFileName(const SaveRequest &request)
{
    m_saveRequests.append(request);
    if (m_saves.empty())
        return std::nullopt;
    const QString name = m_saves.front();
    m_saves.pop_front();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> ScriptedDialogs::askText(const QString &prompt, const QString &, const QString &)
{
    m_textPrompts.append(prompt);
    if (m_texts.empty())
        return std::nullopt;
    const TextAnswer a = m_texts.front();
    m_texts.pop_front();
    if (!a.given)
        return std::nullopt;
    return a.text;
}

} // namespace tf::test
