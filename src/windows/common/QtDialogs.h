// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Dialogs.h"

#include <QPointer>

#include <memory>

class QFileDialog;
class QProgressDialog;
class QWidget;

namespace tf {

// The Save dialog of a request, not yet shown: Qt's own file dialog (the widget form, the same
// on every desktop) open in the request's folder with its name offered.
std::unique_ptr<QFileDialog> NewSaveDialog(const SaveRequest &request, QWidget *parent = nullptr);

// The dialog interface as a person sees it: QMessageBox, QFileDialog, QInputDialog, QProgressDialog.
class QtDialogs : public DialogInterface
{
public:
    Answer message(const QString &text, const QString &title, Buttons buttons,
                   Icon icon) override;
    Answer detailedMessage(const QString &text, const QString &title, const QString &details,
                           Buttons buttons, Icon icon) override;
    std::optional<QString> saveFileName(const SaveRequest &request) override;
    std::optional<QString> askText(const QString &prompt, const QString &title, const QString &initial) override;
    void progressBegin(const QString &title, int steps) override;
    bool progressStep(int done) override;
    void progressEnd() override;
    void beep() override;

private:
    QPointer<QProgressDialog> m_progress;
};

} // namespace tf
