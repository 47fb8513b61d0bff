// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main.h"

#include "accessibility/accessibility.h"

#include "app/about.h"
#include "app/dispatch.h"
#include "app/jobs.h"
#include "app/look.h"
#include "app/resultspane.h"
#include "app/runjob.h"
#include "listing/listing.h"
#include "navigation/filelist.h"
#include "navigation/foldertree.h"
#include "core/error.h"
#include "platform/filesystem.h"
#include "platform/heap.h"
#include "resources/images.h"
#include "texts/texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <utility>


namespace tabulo {

namespace {

template<typename W, typename... Args>
W *make(QWidget *parent, const char *name, int x, int y, int w, int h, Args &&...args)
{
    auto *widget = new W(std::forward<Args>(args)..., parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// The style of the group boxes, one for the application: it goes with the
// QApplication that owns it, never after.
QStyle *classicStyle()
{
    static QPointer<QStyle> style;
    if (!style && qApp) {
        style = QStyleFactory::create(QStringLiteral("Windows"));
        if (style)
            style->setParent(qApp);
    }
    return style;
}

// A group box with its title on the frame line, as the fixed layout expects:
// its controls start right below the title.
QGroupBox *groupBox(QWidget *parent, const char *name, int x, int y, int w, int h, const QString &title)
{
    QStyle *const classic = classicStyle();
    auto *box = make<QGroupBox>(parent, name, x, y, w, h);
    if (classic)
        box->setStyle(classic);
    box->setTitle(title);
    // Qt would otherwise name an inner box after the box around it.
    box->setAccessibleName(title);
    return box;
}

// Image buttons are pressed with the mouse only.
template<typename B>
B *imageButton(QWidget *parent, const char *name, int x, int y, int w, int h, const QIcon &icon,
               const QString &caption = {})
{
    auto *button = make<B>(parent, name, x, y, w, h);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setText(caption);
    return button;
}

} // namespace

TfrmMain::TfrmMain(const Services &services, QWidget *parent)
    : QWidget(parent, fixedWindowFlags(Qt::Window))
    , m_services(services)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(texts::mainWindowTitle());
    setFont(dialogFont());
    setFixedSize(578, 466);
    // A frame to screen readers, whose interfaces ours take over.
    accessibility::install();
    accessibility::showAsFrame(this);
    createControls();
    setTabOrderChain();
    connectHandlers();
}

TfrmMain::~TfrmMain()
{
    // An open name editor commits as the window goes: the folder keeps its
    // name (closing saves nothing), and no handler runs on a window half gone.
    trvPath->disconnect(this);
    // Before the pane its lines would go to.
    delete m_run;
}

void TfrmMain::createControls()
{
    using resources::Image;
    const QIcon tick = resources::icon(Image::Tick);
    GroupBox1 = groupBox(this, "GroupBox1", 1, 0, 577, 305, texts::settingsBox());
    trvPath = make<navigation::FolderTree>(GroupBox1, "trvPath", 8, 16, 329, 193, m_services.roots());
    flbFiles = make<navigation::FileListBox>(GroupBox1, "flbFiles", 344, 16, 225, 193);
    txtPath = make<QLineEdit>(GroupBox1, "txtPath", 8, 216, 337, 21);
    cmdOp = imageButton<QToolButton>(GroupBox1, "cmdOp", 347, 216, 23, 22, tick);
    lsbCut = make<QListWidget>(GroupBox1, "lsbCut", 376, 216, 17, 17);
    lsbCut->setSortingEnabled(false);
    lsbCut->setFocusPolicy(Qt::NoFocus);
    lsbCut->hide();
    txtMask = make<QLineEdit>(GroupBox1, "txtMask", 424, 216, 121, 21);
    txtMask->setText(QStringLiteral("*.*"));
    cmdAppM = imageButton<QToolButton>(GroupBox1, "cmdAppM", 546, 215, 23, 22, tick);

    GroupBox2 = groupBox(GroupBox1, "GroupBox2", 8, 240, 305, 41, texts::cutBox());
    chkCut = make<QCheckBox>(GroupBox2, "chkCut", 8, 16, 137, 17);
    chkCut->setText(texts::cutExtensions());
    txtCut = make<QLineEdit>(GroupBox2, "txtCut", 145, 13, 152, 21);
    txtCut->setText(QStringLiteral("avi;mp3"));
    txtCut->setEnabled(false);

    GroupBox4 = groupBox(GroupBox1, "GroupBox4", 434, 240, 139, 61, texts::runBox());
    chkClear = make<QCheckBox>(GroupBox4, "chkClear", 4, 13, 129, 17);
    chkClear->setText(texts::clearResults());
    chkClear->setChecked(true);
    cmdGo = imageButton<QPushButton>(GroupBox4, "cmdGo", 55, 30, 75, 25, resources::icon(Image::Play),
                                     texts::goButton());

    chkSubDir = make<QCheckBox>(GroupBox1, "chkSubDir", 16, 284, 185, 17);
    chkSubDir->setText(texts::subfolders());
    chkSubDir->setEnabled(false);
    chkSubDir->setToolTip(texts::subfoldersTip());
    chkSize = make<QCheckBox>(GroupBox1, "chkSize", 200, 284, 113, 17);
    chkSize->setText(texts::addSize());

    GroupBox3 = groupBox(this, "GroupBox3", 1, 307, 576, 158, texts::resultsBox());
    memRes = make<ResultsPane>(GroupBox3, "memRes", 8, 16, 465, 133);
    cmdSave = imageButton<QPushButton>(GroupBox3, "cmdSave", 481, 16, 87, 25, resources::icon(Image::Floppy),
                                       texts::saveButton());
    cmdClear = imageButton<QPushButton>(GroupBox3, "cmdClear", 481, 44, 87, 25, resources::icon(Image::Cross),
                                        texts::clearButton());
    SpeedButton1 = imageButton<QToolButton>(GroupBox3, "SpeedButton1", 510, 95, 32, 32,
                                            resources::icon(Image::About));
    SpeedButton1->setIconSize(QSize(32, 32));
    SpeedButton1->setAutoRaise(true);

    // A job's progress, in the row of the last check boxes where nothing
    // else stands; shown only while a job runs.
    pbJob = make<QProgressBar>(GroupBox1, "pbJob", 320, 284, 108, 17);
    pbJob->setTextVisible(false);
    pbJob->setAccessibleName(texts::jobProgressName());
    pbJob->setAccessibleDescription(texts::jobStopHint());
    pbJob->setToolTip(texts::jobStopHint());
    m_jobs = new Jobs(this, pbJob);
    connect(m_jobs, &Jobs::holdingChanged, this, &TfrmMain::setJobControls);

    // The captionless image buttons, named for screen readers.
    cmdOp->setAccessibleName(texts::goToPathName());
    cmdAppM->setAccessibleName(texts::applyPathName());
    SpeedButton1->setAccessibleName(texts::aboutName());
    // Controls without a caption of their own would take the box's title.
    trvPath->setAccessibleName(texts::foldersName());
    flbFiles->setAccessibleName(texts::filesName());
    txtPath->setAccessibleName(texts::pathName());
    txtMask->setAccessibleName(texts::maskName());
    txtCut->setAccessibleName(texts::cutListName());
    memRes->setAccessibleName(texts::resultsName());
    // Entering the tree or the list speaks where the user is.
    accessibility::watchItemView(trvPath);
    accessibility::watchItemView(flbFiles);
}

void TfrmMain::setTabOrderChain()
{
    const QWidget *chain[] = {trvPath, txtPath, flbFiles, txtMask, chkCut, txtCut,
                              chkClear, chkSubDir, chkSize, memRes};
    for (size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(const_cast<QWidget *>(chain[i - 1]), const_cast<QWidget *>(chain[i]));
}

void TfrmMain::run(Handler handler)
{
    dispatch(this, *m_services.messageBox, [this, handler] { (this->*handler)(); });
}

void TfrmMain::connectHandlers()
{
    on(chkCut, &QCheckBox::clicked, &TfrmMain::chkCutClick);
    on(cmdClear, &QPushButton::clicked, &TfrmMain::cmdClearClick);
    on(SpeedButton1, &QToolButton::clicked, &TfrmMain::SpeedButton1Click);
    on(cmdGo, &QPushButton::clicked, &TfrmMain::cmdGoClick);
    on(cmdSave, &QPushButton::clicked, &TfrmMain::cmdSaveClick);
    on(trvPath, &navigation::FolderTree::mouseDown, &TfrmMain::trvPathMouseDown);
    on(trvPath, &navigation::FolderTree::mouseUp, &TfrmMain::trvPathMouseUp);
    on(trvPath, &navigation::FolderTree::keyUp, &TfrmMain::trvPathKeyUp);
    on(trvPath, &navigation::FolderTree::expanding, &TfrmMain::trvPathExpanding);
    on(trvPath, &navigation::FolderTree::edited, &TfrmMain::trvPathEdited);
    on(cmdOp, &QToolButton::clicked, &TfrmMain::cmdAppMClick);
    on(cmdAppM, &QToolButton::clicked, &TfrmMain::cmdAppMClick);
    connectNavigation();
    connectDesktop();
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown && !event->spontaneous()) {
        m_shown = true;
        // Centred on the screen where it first shows.
        centreOnScreen(this);
        // Once on the screen the window has its frame, which may be taller
        // than the place worked out for it.
        if (windowHandle())
            windowHandle()->installEventFilter(this);
        run(&TfrmMain::FormShow);
    }
}

void TfrmMain::chkCutClick()
{
    txtCut->setEnabled(chkCut->isChecked());
}

void TfrmMain::cmdClearClick()
{
    memRes->clearTextAndUndo();
    platform::giveBackFreedMemory();
}

void TfrmMain::SpeedButton1Click()
{
    if (m_about)
        m_about->exec();
}

void TfrmMain::cmdGoClick()
{
    // Never from the old list or a part of the new one: the run waits.
    if (flbFiles->isReading()) {
        m_runAfterRead = true;
        return;
    }
    if (jobRunning())
        return;
    // The pane is cleared only as the new lines take its place, so that a
    // run that runs out of memory leaves it as it was.
    const bool clear = chkClear->isChecked();

    listing::Options options;
    options.cut = chkCut->isChecked();
    options.addSize = chkSize->isChecked();
    if (options.cut) {
        m_cutList = listing::parseCutText(txtCut->text());
        lsbCut->clear();
        lsbCut->addItems(m_cutList);
        options.cutList = listing::cutListBytes(m_cutList);
    }

    // The worker has names of its own (their bytes shared), so that the
    // file list can read another folder meanwhile.
    m_run = new RunJob(*memRes, clear, flbFiles->names(), options, flbFiles->directory(), m_entryLookups, this);
    RunJob *const job = m_run;
    connect(job, &RunJob::progress, this, [this, job](qint64 done, qint64 total) { jobProgressed(job, done, total); });
    connect(job, &RunJob::finished, this, [this, job](std::exception_ptr error) {
        m_run = nullptr;
        job->deleteLater();
        jobEnded(job);
        showJobError(error);
    });
    jobBegan(job, [job] { job->stop(); });
}

bool TfrmMain::jobRunning() const
{
    // A rename holds the window from its start, its bar and disabled
    // controls only once it is slow.
    return m_jobs->holding() || trvPath->isRenaming();
}

void TfrmMain::jobBegan(const QObject *job, std::function<void()> stop)
{
    m_jobs->begin(job, std::move(stop));
}

void TfrmMain::trackRead(navigation::FileListModel *files)
{
    // A read shows its progress and Escape stops it, but the window stays
    // free: the next click replaces it. One that ends at once shows nothing.
    connect(files, &navigation::FileListModel::readStarted, this, [this, files] {
        QTimer::singleShot(ReadShownAfter, files, [this, files] {
            if (files->isReading())
                m_jobs->begin(files, [files] { files->cancelRead(); }, Jobs::Hold::Nothing);
        });
    });
    connect(files, &navigation::FileListModel::readProgress, this,
            [this, files](qint64 entries) { m_jobs->progress(files, entries, 0); });
    connect(files, &navigation::FileListModel::readFinished, this, [this, files] { m_jobs->end(files); });
}

void TfrmMain::jobProgressed(const QObject *job, qint64 done, qint64 total)
{
    m_jobs->progress(job, done, total);
}

void TfrmMain::jobEnded(const QObject *job)
{
    m_jobs->end(job);
}

void TfrmMain::setJobControls(bool running)
{
    // What would start another job, or change what one reads or writes.
    QWidget *const starters[] = {trvPath, txtPath, cmdOp, flbFiles, txtMask, cmdAppM, cmdGo, cmdSave, cmdClear};
    if (running)
        m_focusBeforeJob = focusWidget();
    for (QWidget *w : starters)
        w->setEnabled(!running);
    memRes->setReadOnly(running);
    if (running)
        return;
    if (m_focusBeforeJob && isActiveWindow() && m_focusBeforeJob->isEnabled())
        m_focusBeforeJob->setFocus(Qt::OtherFocusReason);
    m_focusBeforeJob = nullptr;
    emit jobsDone();
    if (m_closeAfterJobs)
        QCoreApplication::quit();
}

void TfrmMain::showJobError(std::exception_ptr error)
{
    if (error)
        dispatch(this, *m_services.messageBox, [error] { std::rethrow_exception(error); });
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!jobRunning() || m_jobs->stoppable()) {
        // A job that waits on a dead server is not waited for: the process
        // ends without it (afterEventLoop).
        m_jobs->stopAll();
        QWidget::closeEvent(event);
        return;
    }
    // A save is let finish, so that its file is never left half written;
    // the window goes at once, the program once the save is over, or
    // after a while where the disk never answers.
    event->ignore();
    hide();
    m_closeAfterJobs = true;
    QTimer::singleShot(std::chrono::seconds(10), qApp, &QCoreApplication::quit);
}

} // namespace tabulo
