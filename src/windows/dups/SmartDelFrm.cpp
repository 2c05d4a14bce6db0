// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/dups/SmartDelFrm.h"

#include "windows/common/DesignLayout.h"
#include "run/NumberForms.h"
#include "windows/dups/DupFrm.h"
#include "run/EventPump.h"
#include "windows/common/Placement.h"
#include "windows/common/Twips.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace tf {

std::function<void(SmartDelFrm &)> SmartDelFrm::modalRunner;

SmartDelFrm::SmartDelFrm(DupFrm *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_owner(owner)
{
    setWindowTitle(QStringLiteral("Twinfold - Smart Delete"));
    setModal(true);
    // The design with a third row of options: the frames and the buttons below them are one
    // row (240 twips) lower.
    constexpr int Row = 240;
    const QSize design = TwipsRect(0, 0, 4695, 1695 + Row).size();

    auto *folders = new QGroupBox(QStringLiteral("Folder Processing"), this);
    folders->setGeometry(TwipsRect(60, 120, 2235, 975 + Row));
    SkipOptnBut[0] = new QRadioButton(QStringLiteral("&Skip Closed Folders"), folders);
    PlaceAtTwips(SkipOptnBut[0], 120, 360, 1935, 255);
    SkipOptnBut[1] = new QRadioButton(QStringLiteral("&Process All Folders"), folders);
    PlaceAtTwips(SkipOptnBut[1], 120, 600, 1815, 255);
    SkipOptnBut[0]->setChecked(true);

    auto *age = new QGroupBox(QStringLiteral("File To Keep"), this);
    age->setGeometry(TwipsRect(2400, 120, 2235, 975 + Row));
    AgeOptnBut[0] = new QRadioButton(QStringLiteral("Keep The &Newest File"), age);
    PlaceAtTwips(AgeOptnBut[0], 120, 360, 1935, 255);
    AgeOptnBut[1] = new QRadioButton(QStringLiteral("Keep The &Oldest File"), age);
    PlaceAtTwips(AgeOptnBut[1], 120, 600, 1935, 255);
    AgeOptnBut[2] = new QRadioButton(QStringLiteral("Keep The File In The &First-Listed Target"), age);
    PlaceAtTwips(AgeOptnBut[2], 120, 840, 1935, 255);
    AgeOptnBut[0]->setChecked(true);

    // Where this font needs wider option buttons than the design, each frame grows to keep its
    // right margin beside its widest button, the second frame keeps its distance from the
    // first, and the dialog its margin beside the second.
    const int margin = TwipsToPixels(2235 - 120 - 1935);
    auto fit = [margin](QGroupBox *box, const auto &buttons) {
        int right = 0;
        for (const QRadioButton *b : buttons)
            right = std::max(right, b->geometry().right() + 1);
        box->resize(std::max(box->width(), right + margin), box->height());
    };
    fit(folders, SkipOptnBut);
    fit(age, AgeOptnBut);
    age->move(folders->geometry().right() + 1 + TwipsToPixels(2400 - 60 - 2235), age->y());
    setFixedSize(std::max(design.width(), age->geometry().right() + 1 + TwipsToPixels(60)),
                 design.height());

    OkBut = new QPushButton(QStringLiteral("&OK"), this);
    OkBut->setGeometry(TwipsRect(750, 1230 + Row, 1215, 375));
    OkBut->setDefault(true);
    CancelBut = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBut->setGeometry(TwipsRect(2715, 1230 + Row, 1215, 375));
    CancelBut->setAutoDefault(false);
    connect(OkBut, &QPushButton::clicked, this, [this] { OkBut_Click(); });
    // Escape rejects a QDialog, which is what Cancel does.
    connect(CancelBut, &QPushButton::clicked, this, &QDialog::reject);

    WaitBox = new QWidget(this);
    WaitBox->setAutoFillBackground(true);
    WaitBox->setGeometry(QRect(QPoint(0, 0), size()));
    auto *wait = new QLabel(QStringLiteral("Processing.  Please wait..."), WaitBox);
    wait->setAlignment(Qt::AlignCenter);
    QFont bold(QStringLiteral("Sans Serif"), 12);
    bold.setBold(true);
    wait->setFont(bold);
    wait->setAttribute(Qt::WA_TranslucentBackground);
    wait->setGeometry(0, TwipsToPixels(600), width(), TwipsToPixels(375));
    WaitBox->hide();

    // Centred once more when the window manager has framed the dialog (and the owner).
    if (owner)
        PlaceWhenFramed(this, {this, owner}, [this, owner] { CentreOver(this, owner); });
    if (owner)
        owner->StartDeletion = false;
}

void SmartDelFrm::runModal()
{
    if (modalRunner)
        modalRunner(*this);
    else
        exec();
}

void SmartDelFrm::OkBut_Click()
{
    const bool skip = SkipOptnBut[0]->isChecked();
    const KeepPolicy policy = AgeOptnBut[2]->isChecked() ? KeepPolicy::FirstTarget
                              : AgeOptnBut[1]->isChecked() ? KeepPolicy::Oldest
                                                           : KeepPolicy::Newest;
    m_owner->SkipClosedFolders = skip;
    m_owner->KeepOnlyNewestFile = policy == KeepPolicy::Newest;
    m_owner->SmartKeep = policy;
    setCursor(Qt::WaitCursor);
    WaitBox->show();
    WaitBox->raise();
    setEnabled(false);
    m_owner->results().smartDelete(skip, policy, [] { PumpEvents(); });
    WaitBox->hide();
    setEnabled(true);
    unsetCursor();
    m_owner->StartDeletion = true;
    accept();
}

} // namespace tf
