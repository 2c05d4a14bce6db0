// SPDX-License-Identifier: GPL-3.0-or-later
// The main window itself: its two panels and their controls laid out at their design places,
// the settings file written as the targets and options change, start-up and shut-down (the
// close question), and the keys the window handles (Enter, Escape).
#include "windows/main/MainFrm.h"

#include "run/RunState.h"
#include "run/SavedTargets.h"
#include "platform/Dialogs.h"
#include "windows/common/DesignLayout.h"
#include "windows/common/Placement.h"
#include "windows/common/Twips.h"
#include "windows/dups/DupWindows.h"
#include "windows/main/LogoAnimation.h"
#include "windows/main/LogoPictures.h"
#include "windows/main/ProgressBox.h"
#include "windows/samename/SameWindows.h"
#include "windows/targets/TargetEditor.h"
#include "windows/targets/TargetListControl.h"
#include "windows/zerolen/ZeroWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace tf {

namespace {

const QString Caption = QStringLiteral("Twinfold");
const QString DescriptionText = QStringLiteral(
    "Twinfold will analyze all the selected drives for Zero-Length files and Duplicate files "
    "regardless of the file's date/Time and which drives it is in.  All files found will be "
    "displayed for your review and editing.");

QPushButton *button(QWidget *parent, const char *name, const QString &text, int left, int top)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    PlaceAtTwips(b, left, top, 1215, 375);
    return b;
}

// Shrinks the font of a word-wrapped label until its text fits its design height.
void fitText(QLabel *label)
{
    QFont f = label->font();
    double size = f.pointSizeF() > 0 ? f.pointSizeF() : 9.0;
    while (size > 6.0 && label->heightForWidth(label->width()) > label->height()) {
        size -= 0.5;
        f.setPointSizeF(size);
        label->setFont(f);
    }
}

} // namespace

MainFrm::MainFrm(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(Caption);
    setAcceptDrops(true);
    setFixedSize(TwipsToPixels(8535), TwipsToPixels(4815));
    // The design places were made for a small dialog font; texts in a larger one would not fit.
    QFont small = font();
    small.setPointSizeF(8.0);
    setFont(small);
    buildMainScreen();
    buildEditorPanel();

    // Every change of the lines (added, removed, changed, moved), of the selection and of the
    // options is written to the settings file, once per round of events.
    m_settingsTimer.setSingleShot(true);
    m_settingsTimer.setInterval(0);
    connect(&m_settingsTimer, &QTimer::timeout, this, &MainFrm::writeSettings);
    QAbstractItemModel *lines = m_targetList->model();
    connect(lines, &QAbstractItemModel::rowsInserted, this, &MainFrm::settingsChanged);
    connect(lines, &QAbstractItemModel::rowsRemoved, this, &MainFrm::settingsChanged);
    connect(lines, &QAbstractItemModel::rowsMoved, this, &MainFrm::settingsChanged);
    connect(lines, &QAbstractItemModel::dataChanged, this, &MainFrm::settingsChanged);
    connect(lines, &QAbstractItemModel::layoutChanged, this, &MainFrm::settingsChanged);
    connect(lines, &QAbstractItemModel::modelReset, this, &MainFrm::settingsChanged);
    connect(m_targetList, &QListWidget::itemSelectionChanged, this, &MainFrm::settingsChanged);
    for (QCheckBox *c : {m_zeroLengthCheckBox, m_duplicatesCheckBox, m_sameNameCheckBox})
        connect(c, &QCheckBox::toggled, this, &MainFrm::settingsChanged);
}

MainFrm::~MainFrm()
{
    writeSettings();
    // QWidget's destructor, which runs after this one, takes the lines down: their signals must
    // no longer reach this window.
    m_targetList->model()->disconnect(this);
    for (QWidget *w : std::initializer_list<QWidget *>{m_targetList, m_zeroLengthCheckBox, m_duplicatesCheckBox,
                                                       m_sameNameCheckBox})
        w->disconnect(this);
}

void MainFrm::settingsChanged()
{
    m_settingsChanged = true;
    m_settingsTimer.start();
}

void MainFrm::writeSettings()
{
    m_settingsTimer.stop();
    if (!m_settingsChanged)
        return;
    m_settingsChanged = false;
    SaveTargets(m_targetControl->targets(), m_targetControl->options());
}

void MainFrm::buildMainScreen()
{
    m_mainScreen = new QWidget(this);
    m_mainScreen->setObjectName(QStringLiteral("mainScreen"));
    m_mainScreen->setGeometry(TwipsRect(0, 0, 8535, 4815));
    QWidget *s = m_mainScreen;

    m_programLogo = new QLabel(s);
    m_programLogo->setObjectName(QStringLiteral("programLogo"));
    PlaceAtTwips(m_programLogo, 240, 240, 1995, 960);
    m_programLogo->setScaledContents(true);
    m_programLogo->setPixmap(ProgramLogoPicture(m_programLogo->size()));
    m_animatedLogo = new QLabel(s);
    m_animatedLogo->setObjectName(QStringLiteral("animatedLogo"));
    PlaceAtTwips(m_animatedLogo, 240, 240, 1995, 960);
    m_animatedLogo->setScaledContents(true);
    m_animatedLogo->hide();
    m_vantorLogo = new QLabel(s);
    m_vantorLogo->setObjectName(QStringLiteral("vantorLogo"));
    PlaceAtTwips(m_vantorLogo, 6480, 120, 1740, 960);
    m_vantorLogo->setScaledContents(true);
    m_vantorLogo->setPixmap(VantorLogoPicture(m_vantorLogo->size()));

    m_versionLabel = new QLabel(QStringLiteral("v 2.0"), s);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    m_versionLabel->move(TwipsToPixels(2280), TwipsToPixels(1200));
    m_versionLabel->adjustSize();

    m_descriptionLabel = new QLabel(DescriptionText, s);
    m_descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
    m_descriptionLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_descriptionLabel->setWordWrap(true);
    PlaceAtTwips(m_descriptionLabel, 2520, 240, 3735, 855);
    fitText(m_descriptionLabel);

    AddSeparatorLine(s, 1425, 8475, QPalette::Base);
    AddSeparatorLine(s, 1440, 8475, QPalette::WindowText);

    m_zeroLengthCheckBox = new QCheckBox(QStringLiteral("&Zero-Length"), s);
    m_zeroLengthCheckBox->setObjectName(QStringLiteral("zeroLengthCheckBox"));
    PlaceAtTwips(m_zeroLengthCheckBox, 4200, 1680, 1455, 255);
    m_duplicatesCheckBox = new QCheckBox(QStringLiteral("D&uplicate"), s);
    m_duplicatesCheckBox->setObjectName(QStringLiteral("duplicatesCheckBox"));
    PlaceAtTwips(m_duplicatesCheckBox, 5760, 1680, 1215, 255);
    m_sameNameCheckBox = new QCheckBox(QStringLiteral("Same-&Name"), s);
    m_sameNameCheckBox->setObjectName(QStringLiteral("sameNameCheckBox"));
    PlaceAtTwips(m_sameNameCheckBox, 7080, 1680, 1395, 255);
    for (QCheckBox *c : {m_zeroLengthCheckBox, m_duplicatesCheckBox, m_sameNameCheckBox})
        c->setChecked(true);

    m_targetListLabel = new QLabel(QStringLiteral("Select D&rive(s) to search."), s);
    m_targetListLabel->setObjectName(QStringLiteral("targetListLabel"));
    PlaceAtTwips(m_targetListLabel, 1800, 1800, 3015, 255);
    m_targetList = new QListWidget(s);
    m_targetList->setObjectName(QStringLiteral("targetList"));
    m_targetList->setGeometry(TwipsRect(1680, 2040, 6615, 1620));
    m_targetListLabel->setBuddy(m_targetList);

    m_selectAllButton = button(s, "selectAllButton", QStringLiteral("Select &All"), 240, 2040);
    m_deselectAllButton = button(s, "deselectAllButton", QStringLiteral("&Deselect All"), 240, 2415);
    m_modifyButton = button(s, "modifyButton", QStringLiteral("&Modify/Add"), 240, 2910);
    m_refreshOrPauseButton = button(s, "refreshOrPauseButton", QStringLiteral("R&eset/Refresh"), 240, 3285);
    m_startButton = button(s, "startButton", QStringLiteral("&Start Search"), 240, 4080);
    for (QPushButton *b : {m_selectAllButton, m_deselectAllButton, m_modifyButton, m_refreshOrPauseButton,
                           m_startButton})
        b->setEnabled(false);
    setDefaultButton(m_startButton);

    m_progressHeading = new QLabel(QStringLiteral("Progress : "), s);
    m_progressHeading->setObjectName(QStringLiteral("progressHeading"));
    m_progressHeading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PlaceAtTwips(m_progressHeading, 1560, 4155, 975, 195);

    m_progressBar = new ProgressBox(s);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setGeometry(TwipsRect(2640, 4080, 5655, 375));
    m_progressBar->setEnabled(false);
    m_progressLabel = new QLabel(QStringLiteral("Not Started"), m_progressBar);
    m_progressLabel->setObjectName(QStringLiteral("progressLabel"));
    m_progressTimer.setSingleShot(true);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] { showProgressText(); });
    // Plain text without a buddy: an ampersand is shown as itself ("Done & Ready").
    m_progressLabel->setTextFormat(Qt::PlainText);
    m_progressLabel->setAlignment(Qt::AlignCenter);
    QFont bold = m_progressLabel->font();
    bold.setBold(true);
    m_progressLabel->setFont(bold);
    {
        const QRect inner = m_progressBar->contentsRect();
        QRect r = TwipsRect(0, 45, 5595, 240).translated(inner.topLeft());
        const int needed = m_progressLabel->sizeHint().height();
        if (needed > r.height())
            r = QRect(r.left(), inner.top() + (inner.height() - needed) / 2, r.width(), needed);
        m_progressLabel->setGeometry(r);
    }
    m_progressLabel->setEnabled(false);
    m_progressBar->clearBar();

    // Between the target list and the progress bar, shown once a run could not read a path.
    m_unreadableButton = new QPushButton(s);
    m_unreadableButton->setObjectName(QStringLiteral("unreadableButton"));
    m_unreadableButton->setAutoDefault(false);
    m_unreadableButton->setFlat(true);
    m_unreadableButton->setStyleSheet(QStringLiteral("text-align: left; padding: 0 2px;"));
    PlaceAtTwips(m_unreadableButton, 1680, 3705, 6615, 330);
    m_unreadableButton->hide();
    connect(m_unreadableButton, &QPushButton::clicked, this, &MainFrm::showUnreadPaths);

    m_logo = new LogoAnimation(m_programLogo, m_animatedLogo, this);

    TargetListControl::Controls c;
    c.list = m_targetList;
    c.selectAllButton = m_selectAllButton;
    c.deselectAllButton = m_deselectAllButton;
    c.modifyButton = m_modifyButton;
    c.startButton = m_startButton;
    c.zeroLength = m_zeroLengthCheckBox;
    c.duplicates = m_duplicatesCheckBox;
    c.sameName = m_sameNameCheckBox;
    m_targetControl = new TargetListControl(c, [this] { resetProgress(); }, this);

    connect(m_startButton, &QPushButton::clicked, this, &MainFrm::startOrStop);
    connect(m_refreshOrPauseButton, &QPushButton::clicked, this, &MainFrm::refreshOrPause);
    connect(m_modifyButton, &QPushButton::clicked, this, &MainFrm::openEditor);
}

void MainFrm::buildEditorPanel()
{
    // The target editor is laid out below the visible area until start-up moves it.
    m_targetEditor = new TargetEditor(*m_targetControl, this);
    m_targetEditor->setGeometry(TwipsRect(0, 4815, 8535, 4815));
    m_targetEditor->hide();
    m_targetEditor->setEnabled(false);
    connect(m_targetEditor, &TargetEditor::closed, this, &MainFrm::closeEditor);
}

void MainFrm::setDefaultButton(QPushButton *b)
{
    if (m_default && m_default != b)
        m_default->setDefault(false);
    m_default = b;
    if (b)
        b->setDefault(true);
}

// ---- start-up and shut-down ---------------------------------------------------------------

void MainFrm::startUp()
{
    m_helpFile = QCoreApplication::applicationDirPath() + QStringLiteral("/Help Files/TF20.HLP");
    // Centred by the window's own size now, and by its frame once the window manager has set it.
    PlaceWhenFramed(this, {this}, [this] { CentreOnScreen(this); });
    m_targetEditor->move(0, 0);
    m_mainScreen->move(0, 0);
    show();
    m_mainScreen->show();
    m_mainScreen->setEnabled(true);
    repaint();
    // The lines and options of the last run when the settings hold them, else the drives.
    if (const std::optional<SavedTargets> saved = LoadSavedTargets())
        rebuildTargets(&*saved);
    else
        rebuildTargets(nullptr);
    // The frame picture is still empty, so starting clears nothing.
    m_logo->start();
}

bool MainFrm::closeRequest(CloseOrigin origin)
{
    if (SearchState == StateRefreshing)
        return false;
    // Closing the main window closes every results window: the user's close (Alt+F4, the close
    // box) does not drop the duplicate window's marks without a question.
    if (origin == CloseOrigin::User && !dups::MayDiscardMarks())
        return false;
    if (SearchState != StateIdle) {
        // A close during a run never closes the window: the run unwinds and ends the program.
        if (origin == CloseOrigin::User) {
            const Answer a = Dialogs().message(QStringLiteral("Stop Analyzing and Exit Twinfold?"),
                                               ProgramTitle(), Buttons::YesNo, Icon::Question);
            if (a != Answer::Yes)
                return false;
        }
        RequestExit();
        return false;
    }
    RequestExit();
    return true;
}

void MainFrm::closeEvent(QCloseEvent *event)
{
    const bool fromUser = event->spontaneous() && !qApp->isSavingSession();
    if (!closeRequest(fromUser ? CloseOrigin::User : CloseOrigin::Other)) {
        event->ignore();
        return;
    }
    unload();
    event->accept();
}

void MainFrm::unload()
{
    writeSettings();
    m_logo->timer().stop();
    setPointer(Pointer::Hourglass);
    samename::CloseWindow();
    zerolen::CloseWindow();
    dups::CloseWindow();
}

void MainFrm::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers() == Qt::NoModifier) {
        // Enter presses the button that has the focus; elsewhere it presses the default one.
        auto *focused = qobject_cast<QPushButton *>(focusWidget());
        QPushButton *target = focused ? focused : m_default;
        if (target && target->isVisible() && target->isEnabled())
            target->click();
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_cancel && m_cancel->isVisible() && m_cancel->isEnabled())
            m_cancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainFrm::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!isMinimized() && windowTitle() != Caption)
        setWindowTitle(Caption);
}

} // namespace tf
