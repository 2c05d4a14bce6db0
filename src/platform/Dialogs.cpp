// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Dialogs.h"

namespace tf {

namespace {

// Keeps one shared pointer to the dialogs in use, starting at a built-in object that answers at
// once and shows nothing. Dialogs reads the pointer at each call, so a reference held across
// SetDialogs still reaches the earlier object.
class DefaultDialogs : public DialogInterface
{
public:
    Answer message(const QString &, const QString &, Buttons buttons, Icon) override
    {
        switch (buttons) {
        case Buttons::Ok: return Answer::Ok;
        case Buttons::YesNo:
        case Buttons::YesNoDefaultNo: return Answer::No;
        case Buttons::RetryCancel:
        case Buttons::OkCancel: return Answer::Cancel;
        }
        return Answer::Cancel;
    }
    std::optional<QString> saveFileName(const SaveRequest &) override { return std::nullopt; }
};

DefaultDialogs defaults;
DialogInterface *installed = &defaults;

} // namespace

DialogInterface &Dialogs() { return *installed; }

DialogInterface *SetDialogs(DialogInterface *d)
{
    // The built-in object is reported as nullptr, which SetDialogs accepts to restore it.
    DialogInterface *old = installed == &defaults ? nullptr : installed;
    installed = d ? d : &defaults;
    return old;
}

} // namespace tf
