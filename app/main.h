#pragma once

#include "app/services.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace tabulo {

namespace navigation {
class FileListBox;
class FolderTree;
} // namespace navigation

class ResultsPane;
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

protected:
    void showEvent(QShowEvent *event) override;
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
    // The same as a slot, for connect().
    auto slot(Handler handler)
    {
        return [this, handler] { run(handler); };
    }
    // Connects a signal to a handler.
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
    void FormShow();
    void cmdAppMClick();
    void syncFromTree();
    // Wiring that carries no handler of its own: the mask field follows the
    // file list's mask, and a refused rename in the tree reaches the error box.
    void connectNavigation();
    // Saving
    void cmdSaveClick();
    // Desktop: the keys, drops of files and folders.
    void connectDesktop();
    void focusPathField();

    Services m_services;
    TfrmAbout *m_about = nullptr;
    bool m_shown = false;
    // «Готово» pressed while the file list was reading.
    bool m_runAfterRead = false;
    // What the last sync from the tree wrote into the path field.
    QString m_syncedPath;

    QGroupBox *GroupBox1;
    navigation::FolderTree *trvPath;
    navigation::FileListBox *flbFiles;
    QLineEdit *txtPath;
    QToolButton *cmdOp;
    QListWidget *lsbCut;
    QLineEdit *txtMask;
    QToolButton *cmdAppM;
    QGroupBox *GroupBox2;
    QCheckBox *chkCut;
    QLineEdit *txtCut;
    QGroupBox *GroupBox4;
    QCheckBox *chkClear;
    QPushButton *cmdGo;
    QCheckBox *chkSubDir;
    QCheckBox *chkSize;
    QGroupBox *GroupBox3;
    ResultsPane *memRes;
    QPushButton *cmdSave;
    QPushButton *cmdClear;
    QToolButton *SpeedButton1;

    // The cut list of the last run with the cut option on; lsbCut shows it.
    QStringList m_cutList;
    // FileName of the save dialog: the name each save starts from.
    QString m_saveFileName;
};

} // namespace tabulo
