// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/common/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>

namespace tf {

// Empty details leave out the "Show Details..." button, so both kinds of message share one path
// and one mapping of answers.
Answer QtDialogs::message(const QString &text, const QString &title, Buttons buttons, Icon icon)
{
    return detailedMessage(text, title, QString(), buttons, icon);
}

Answer QtDialogs::detailedMessage(const QString &text, const QString &title, const QString &details,
                                  Buttons buttons, Icon icon)
{
    // With no active window the parent is null, and the box opens as a window of its own.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title.isEmpty() ? ProgramTitle() : title);
    box.setText(text);
    // Shown behind the box's "Show Details..." button, in a scrolling text of its own.
    if (!details.isEmpty())
        box.setDetailedText(details);
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    switch (buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case Buttons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    // Enter and Escape both give No here, so the act asked about goes ahead only on a deliberate
    // Yes.
    case Buttons::YesNoDefaultNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        break;
    }
    // Cancel falls to the default branch, which gives the declining answer of the set shown: No
    // for the two Yes/No sets, else Cancel. A caller that asked Yes or No thus never has to handle
    // Cancel.
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Ok: return Answer::Ok;
    default:
        return buttons == Buttons::YesNo || buttons == Buttons::YesNoDefaultNo ? Answer::No
                                                                               : Answer::Cancel;
    }
}

std::unique_ptr<QFileDialog> NewSaveDialog(const SaveRequest &request, QWidget *parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent, request.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setNameFilter(request.filter);
    // The dialog adds the suffix to a name typed without a dot before it asks about replacing.
    dialog->setDefaultSuffix(request.defaultSuffix);
    // Qt's option is the negative of the request's flag: confirmOverwrite true turns the option
    // off, and the dialog asks before replacing a file.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.folder.isEmpty())
        dialog->setDirectory(request.folder);
    // The name comes after the folder, because a name with an absolute path takes the dialog to
    // that path, and setting the folder later would undo it.
    if (!request.initialName.isEmpty())
        dialog->selectFile(request.initialName);
    return dialog;
}

std::optional<QString> QtDialogs::saveFileName(const SaveRequest &request)
{
    const std::unique_ptr<QFileDialog> dialog = NewSaveDialog(request, QApplication::activeWindow());
    // The check for an empty selection also keeps constFirst() below within its precondition.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().constFirst();
}

std::optional<QString> QtDialogs::askText(const QString &prompt, const QString &title, const QString &initial)
{
    // Tells Cancel from an empty text that was accepted: the first returns nullopt, the second an
    // empty string.
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), title.isEmpty() ? ProgramTitle() : title,
                                               prompt, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

void QtDialogs::progressBegin(const QString &title, int steps)
{
    // A second begin without an end replaces the earlier dialog; deleting null does nothing.
    delete m_progress;
    m_progress = new QProgressDialog(title, QStringLiteral("Cancel"), 0, steps,
                                     QApplication::activeWindow());
    m_progress->setWindowTitle(ProgramTitle());
    // Work that Qt expects to finish within 500 ms shows no dialog.
    m_progress->setMinimumDuration(500);
    m_progress->setWindowModality(Qt::ApplicationModal);
}

bool QtDialogs::progressStep(int done)
{
    // Without a dialog nobody can have cancelled, so the work goes on.
    if (!m_progress)
        return true;
    // For a modal dialog setValue() also handles waiting events, which is how a click on Cancel
    // gets through while the caller is busy; the flag is therefore read after it.
    m_progress->setValue(done);
    return !m_progress->wasCanceled();
}

void QtDialogs::progressEnd()
{
    // The QPointer turns null with the delete, so a repeated end does nothing and a later step
    // returns true.
    delete m_progress;
}

void QtDialogs::beep()
{
    QApplication::beep();
}

} // namespace tf
