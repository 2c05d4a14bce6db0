// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/dups/SmartDelFrm.h"

#include "windows/common/DesignLayout.h"
#include "run/NumberForms.h"
#include "windows/dups/DupFrm.h"
#include "run/EventPump.h"
#include "windows/common/Placement.h"
#include "windows/common/Twips.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace tf {

// Builds the dialog from twip coordinates, restores the options last accepted, and on OK has the
// owner's results mark files by the chosen rule. runModal() hands control to the runner or to
// exec(); a click on OK then leads to markChosenFiles(), which stores the options, marks while
// events are pumped, and accepts. Cancel goes straight to reject(), so it neither stores nor marks
// anything.
std::function<void(SmartDelFrm &)> SmartDelFrm::modalRunner;

SmartDelFrm::SmartDelFrm(DupFrm *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_owner(owner)
{
    setObjectName(QStringLiteral("smartDeleteDialog"));
    setWindowTitle(QStringLiteral("Twinfold - Smart Delete"));
    setModal(true);
    // The design with a third row of options: the frames and the buttons below them are one
    // row (240 twips) lower.
    constexpr int Row = 240;
    const QSize design = TwipsRect(0, 0, 4695, 1695 + Row).size();

    auto *folders = new QGroupBox(QStringLiteral("Folder Processing"), this);
    folders->setObjectName(QStringLiteral("folderProcessingBox"));
    folders->setGeometry(TwipsRect(60, 120, 2235, 975 + Row));
    auto option = [](QGroupBox *box, const char *name, const QString &text, int top, int width) {
        // Radio buttons exclude each other among siblings of one parent, so making the frame the
        // parent keeps the folder choice and the keep choice independent.
        auto *b = new QRadioButton(text, box);
        b->setObjectName(QLatin1String(name));
        PlaceAtTwips(b, 120, top, width, 255);
        return b;
    };
    m_skipClosedFolders = option(folders, "skipClosedFoldersButton", QStringLiteral("&Skip Closed Folders"), 360, 1935);
    m_processAllFolders = option(folders, "processAllFoldersButton", QStringLiteral("&Process All Folders"), 600, 1815);
    m_skipClosedFolders->setChecked(true);

    auto *age = new QGroupBox(QStringLiteral("File To Keep"), this);
    age->setObjectName(QStringLiteral("fileToKeepBox"));
    age->setGeometry(TwipsRect(2400, 120, 2235, 975 + Row));
    m_keepNewest = option(age, "keepNewestButton", QStringLiteral("Keep The &Newest File"), 360, 1935);
    m_keepOldest = option(age, "keepOldestButton", QStringLiteral("Keep The &Oldest File"), 600, 1935);
    m_keepFirstTarget = option(age, "keepFirstTargetButton",
                               QStringLiteral("Keep The File In The &First-Listed Target"), 840, 1935);
    // Checked before the stored options are read, so it stands when nothing is stored or the
    // stored keep text is neither of the two tested below.
    m_keepNewest->setChecked(true);
    // The options chosen with OK the last time, in this run of the program or an earlier one.
    if (const std::optional<Settings::SmartDeleteOptions> last = Settings::smartDeleteOptions()) {
        (last->skipClosedFolders ? m_skipClosedFolders : m_processAllFolders)->setChecked(true);
        if (last->keep == QLatin1String("oldest"))
            m_keepOldest->setChecked(true);
        else if (last->keep == QLatin1String("first-target"))
            m_keepFirstTarget->setChecked(true);
    }

    // Where this font needs wider option buttons than the design, each frame grows to keep its
    // right margin beside its widest button, the second frame keeps its distance from the
    // first, and the dialog its margin beside the second.
    const int margin = TwipsToPixels(2235 - 120 - 1935);
    auto fit = [margin](QGroupBox *box, std::initializer_list<const QRadioButton *> buttons) {
        int right = 0;
        for (const QRadioButton *b : buttons)
            right = std::max(right, b->geometry().right() + 1);
        // QRect::right() is left + width - 1, hence the + 1 above to get the true edge. The max
        // lets a frame grow but never shrink below its design width.
        box->resize(std::max(box->width(), right + margin), box->height());
    };
    fit(folders, {m_skipClosedFolders, m_processAllFolders});
    fit(age, {m_keepNewest, m_keepOldest, m_keepFirstTarget});
    // The gap is 2400 - 60 - 2235 = 105 twips. This must follow both fits, as it starts from the
    // first frame's final width, and the dialog width below depends on the second frame's new
    // place.
    age->move(folders->geometry().right() + 1 + TwipsToPixels(2400 - 60 - 2235), age->y());
    setFixedSize(std::max(design.width(), age->geometry().right() + 1 + TwipsToPixels(60)),
                 design.height());

    m_okButton = new QPushButton(QStringLiteral("&OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setGeometry(TwipsRect(750, 1230 + Row, 1215, 375));
    m_okButton->setDefault(true);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setGeometry(TwipsRect(2715, 1230 + Row, 1215, 375));
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused one takes over
    // Enter. With this off, OK stays the default button.
    m_cancelButton->setAutoDefault(false);
    connect(m_okButton, &QPushButton::clicked, this, [this] { markChosenFiles(); });
    // Escape rejects a QDialog, which is what Cancel does.
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);

    m_waitPanel = new QWidget(this);
    m_waitPanel->setObjectName(QStringLiteral("waitPanel"));
    // A child widget paints no background of its own by default, so without this the controls
    // beneath would show through.
    m_waitPanel->setAutoFillBackground(true);
    // Taken from size() after setFixedSize(), so the panel covers the widened dialog too.
    m_waitPanel->setGeometry(QRect(QPoint(0, 0), size()));
    auto *wait = new QLabel(QStringLiteral("Processing.  Please wait..."), m_waitPanel);
    wait->setAlignment(Qt::AlignCenter);
    QFont bold(QStringLiteral("Sans Serif"), 12);
    bold.setBold(true);
    wait->setFont(bold);
    wait->setAttribute(Qt::WA_TranslucentBackground);
    wait->setGeometry(0, TwipsToPixels(600), width(), TwipsToPixels(375));
    m_waitPanel->hide();

    // Centred once more when the window manager has framed the dialog (and the owner).
    if (owner)
        PlaceWhenFramed(this, {this, owner}, [this, owner] { CentreOver(this, owner); });
}

void SmartDelFrm::runModal()
{
    if (modalRunner)
        modalRunner(*this);
    else
        exec();
}

bool SmartDelFrm::skipClosedFolders() const
{
    return m_skipClosedFolders->isChecked();
}

KeepPolicy SmartDelFrm::keepPolicy() const
{
    // One button of the frame is always checked, so Newest is what remains when the other two are
    // not.
    return m_keepFirstTarget->isChecked() ? KeepPolicy::FirstTarget
           : m_keepOldest->isChecked()    ? KeepPolicy::Oldest
                                          : KeepPolicy::Newest;
}

void SmartDelFrm::markChosenFiles()
{
    setCursor(Qt::WaitCursor);
    m_waitPanel->show();
    m_waitPanel->raise();
    // The marking below pumps events, so a second click on OK could otherwise start it again while
    // it is still running.
    setEnabled(false);
    const KeepPolicy keep = keepPolicy();
    // The constructor compares against these same texts, so a changed spelling here must be
    // changed there as well. They are stored before the marking starts.
    Settings::setSmartDeleteOptions({skipClosedFolders(), keep == KeepPolicy::Oldest        ? QStringLiteral("oldest")
                                                          : keep == KeepPolicy::FirstTarget ? QStringLiteral("first-target")
                                                                                            : QStringLiteral("newest")});
    // show() only schedules painting; the pumped events let the wait panel appear while this call
    // is still busy.
    m_owner->results().smartDelete(skipClosedFolders(), keep, [] { PumpEvents(); });
    m_waitPanel->hide();
    setEnabled(true);
    unsetCursor();
    // Comes last because it ends the modal loop with the accepted result, by which time the marks
    // are set.
    accept();
}

} // namespace tf
