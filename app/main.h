// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/services.h"
#include "listing/sizes.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>

class QCheckBox;
class QDropEvent;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tabulo {

namespace navigation {
class FileListBox;
class FileListModel;
class FolderTree;
} // namespace navigation

class Jobs;
class ResultsPane;
class RunJob;
class TfrmAbout;

// The main window: pick a folder, list its files, save the list.
class TfrmMain : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmMain(const Services &services = {}, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // The dialog SpeedButton1 shows; created after this window.
    void setAboutDialog(TfrmAbout *about) { m_about = about; }

    // Writes path into the path field and applies it as the path buttons do,
    // errors in the error box: a path from the command line or a drop.
    void openPath(const QString &path);

    // The run's size lookups in place of the system's: for tests and
    // benchmarks of slow disks.
    void setEntryLookups(listing::EntryLookups lookups) { m_entryLookups = std::move(lookups); }

    // Whether a job that holds the window (a run, a save, a rename in the
    // tree) is under way; jobsDone() when the last one ends, unless it was a
    // rename that answered before it showed. A folder's read does not hold it.
    bool jobRunning() const;

    // Shows a job of another object as this window's own: its progress in
    // the window and on the taskbar, the controls that would start another
    // job disabled meanwhile, Escape and the close button calling cancel.
    template<typename Job>
    void trackJob(Job *job, void (Job::*started)(), void (Job::*progressed)(qint64), void (Job::*finished)(),
                  void (Job::*cancel)())
    {
        connect(job, started, this, [this, job, cancel] { jobBegan(job, [job, cancel] { (job->*cancel)(); }); });
        connect(job, progressed, this, [this, job](qint64 done) { jobProgressed(job, done, 0); });
        connect(job, finished, this, [this, job] { jobEnded(job); });
        connect(job, &QObject::destroyed, this, [this, job] { jobEnded(job); });
    }

Q_SIGNALS:
    void jobsDone();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    // Children that take drops of their own (the edits) leave file drops to
    // the window.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void setTabOrderChain();
    void connectHandlers();
    using Handler = void (TfrmMain::*)();
    // Runs a handler through the error dispatch: the one place a handler's
    // error reaches the error box.
    void run(Handler handler);
    auto slot(Handler handler)
    {
        return [this, handler] { run(handler); };
    }
    template<typename Sender, typename Signal>
    void on(Sender *sender, Signal signal, Handler handler)
    {
        connect(sender, signal, this, slot(handler));
    }

    // Main window
    void chkCutClick();
    void cmdClearClick();
    void SpeedButton1Click();
    // Listing
    void cmdGoClick();
    // Folder navigation
    void trvPathMouseDown();
    void trvPathMouseUp();
    void trvPathKeyUp();
    void trvPathExpanding();
    void trvPathEdited();
    void FormShow();
    void cmdAppMClick();
    void syncFromTree();
    // Wiring that carries no handler of its own: the mask field follows the
    // file list's mask.
    void connectNavigation();
    // Saving
    void cmdSaveClick();
    // The steps of a save after its start folder is known: the dialog, the
    // name's check, the question when the file exists, the write.
    void saveFromDialog(const platform::SaveDialogSettings &settings);
    void writeSave(const QString &target);
    // look() off this thread as a job of the save, Escape stopping it; its
    // answer handed to then here.
    template<typename T>
    void lookBeforeSave(std::function<T()> look, std::function<void(const T &)> then);
    // Jobs: what the window does while one is under way.
    void jobBegan(const QObject *job, std::function<void()> stop);
    void jobProgressed(const QObject *job, qint64 done, qint64 total);
    void jobEnded(const QObject *job);
    void setJobControls(bool running);
    // A folder's read as a job that leaves the window free.
    void trackRead(navigation::FileListModel *files);
    // How long a read runs before its progress shows.
    static constexpr std::chrono::milliseconds ReadShownAfter{250};
    // Shows what a job ended with in the error box, as the handler's own.
    void showJobError(std::exception_ptr error);
    // Desktop: the keys, drops of files and folders.
    void connectDesktop();
    // Takes a drag of a path, unless a job runs.
    bool acceptDrag(QDropEvent *event);
    void focusPathField();

    Services m_services;
    TfrmAbout *m_about = nullptr;
    bool m_shown = false;
    // «Готово» pressed while the file list was reading.
    bool m_runAfterRead = false;
    // What the last sync from the tree wrote into the path field.
    QString m_syncedPath;

    QGroupBox *GroupBox1; // «Настройка:», the folder, the mask and the options
    navigation::FolderTree *trvPath;
    navigation::FileListBox *flbFiles;
    QLineEdit *txtPath;
    QToolButton *cmdOp;
    QListWidget *lsbCut;
    QLineEdit *txtMask;
    QToolButton *cmdAppM;
    QGroupBox *GroupBox2; // «Cut:», the cut option and its text
    QCheckBox *chkCut;
    QLineEdit *txtCut;
    QGroupBox *GroupBox4; // «Запуск:», the run button and its options
    QCheckBox *chkClear;
    QPushButton *cmdGo;
    QCheckBox *chkSubDir;
    QCheckBox *chkSize;
    QGroupBox *GroupBox3; // «Результаты:», the results pane and its buttons
    ResultsPane *memRes;
    QPushButton *cmdSave;
    QPushButton *cmdClear;
    QToolButton *SpeedButton1; // opens the About dialog
    QProgressBar *pbJob;

    listing::EntryLookups m_entryLookups;
    Jobs *m_jobs = nullptr;
    RunJob *m_run = nullptr;
    // Where the focus was when a job disabled its control.
    QPointer<QWidget> m_focusBeforeJob;
    // The window was closed during a save, which ends first.
    bool m_closeAfterJobs = false;

    // The cut list of the last run with the cut option on; lsbCut shows it.
    QStringList m_cutList;
    // FileName of the save dialog: the name each save starts from.
    QString m_saveFileName;
    // Counts drops and applied paths: a drop whose folder check answers
    // after a newer one is left.
    quint64 m_pathTicket = 0;
    // Counts the tree's waits for renames: a wait's progress shows only if
    // it still is the one under way.
    quint64 m_renameWaits = 0;
};

} // namespace tabulo
