// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/savedialog.h"

#include <QDir>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSemaphore>
#include <QStandardPaths>

#include <atomic>
#include <memory>

#include "platform/background.h"
#include "platform/filesystem.h"
#include "core/paths.h"
#include "platform/settings.h"

namespace tabulo::platform {

namespace {

// Keeps settings away for as long as the dialog it belongs to, whose
// destructor writes them before its children go.
class SettingsHold final : public QObject
{
public:
    using QObject::QObject;

private:
    NoSettings m_hold;
};

// A folder on a disk that does not answer in time is no good start: its
// look is left to finish, or never, on a thread of its own.
bool isGoodStart(const QString &folder)
{
    struct Answer
    {
        QSemaphore given;
        std::atomic<bool> good{false};
    };
    auto answer = std::make_shared<Answer>();
    readInBackground(Look(folder), [folder, answer] {
        // The disk's own check: an empty card reader answers at once.
        answer->good = isExistingFolder(folder) && !holdsMoreThan(folder, saveDialogFolderLimit);
        answer->given.release();
    });
    return answer->given.tryAcquire(1, int(saveDialogFolderWait.count())) && answer->good;
}

// The first existing folder of at most saveDialogFolderLimit entries among
// the previous name's folder, documents, home and the folders above home.
// Given a folder that does not exist, Qt's dialog would show the process's
// current one and offer the missing folder's name as the file
// name; given a huge one, it would freeze while it reads it.
QString startFolder(const QString &previous)
{
    if (isGoodStart(previous))
        return previous;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (isGoodStart(documents))
        return documents;
    for (QString folder = QDir::cleanPath(QDir::homePath());;) {
        if (isGoodStart(folder))
            return folder;
        const QString above = QFileInfo(folder).path();
        if (above == folder)
            break;
        folder = above;
    }
    // Only a root of more entries than that is left.
    return QDir::rootPath();
}

} // namespace

SaveDialogSettings saveDialogSettings(const QString &initialName)
{
    SaveDialogSettings settings;
    settings.initialName = initialName;
    settings.startFolder = startFolder(core::folderOf(initialName));
    return settings;
}

std::unique_ptr<QFileDialog> makeSaveDialog(QWidget *parent, const SaveDialogSettings &settings)
{
    // Given its folder from the start, so that it reads no other; its
    // settings go nowhere while it is made and when it goes.
    const NoSettings whileMade;
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), settings.startFolder, QStringLiteral("*.txt"));
    new SettingsHold(dialog.get());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile); // one name, which need not exist yet
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setSizeGripEnabled(true);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setOption(QFileDialog::ReadOnly, false);
    // A screen reader says a combo box's label only from the label's buddy,
    // which Qt's dialog gives its name field alone.
    for (const char *name : {"lookIn", "fileType"}) {
        auto *label = dialog->findChild<QLabel *>(QLatin1String(name) + QLatin1String("Label"));
        auto *combo = dialog->findChild<QComboBox *>(QLatin1String(name) + QLatin1String("Combo"));
        if (label && combo && !label->buddy())
            label->setBuddy(combo);
    }
    if (settings.initialName.isEmpty())
        return dialog;
    auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (nameField && core::folderOf(settings.initialName) != settings.startFolder) {
        // selectFile would go to the name's folder; the widget dialog takes
        // a whole path typed into its name field as it is.
        nameField->setText(settings.initialName);
    } else {
        dialog->selectFile(settings.initialName);
    }
    return dialog;
}

} // namespace tabulo::platform
