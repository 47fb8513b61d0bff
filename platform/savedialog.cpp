#include "platform/savedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>

#include "platform/filesystem.h"
#include "platform/settings.h"

namespace tabulo::platform {

namespace {

// The folder part of a path, "" for a bare name.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool isGoodStart(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(folder).isDir() && !holdsMoreThan(folder, saveDialogFolderLimit);
}

class StandardSaveDialog final : public SaveDialog
{
public:
    std::optional<QString> run(QWidget *parent, const QString &initialName) override
    {
        const std::unique_ptr<QFileDialog> dialog = makeSaveDialog(parent, saveDialogSettings(initialName));
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return std::nullopt;
        return dialog->selectedFiles().constFirst();
    }
};

} // namespace

SaveDialogSettings saveDialogSettings(const QString &initialName)
{
    SaveDialogSettings settings;
    settings.initialName = initialName;
    const QString previous = folderOf(initialName);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt's dialog falls back to the current folder, the one the file list
    // shows, when it is given none that exists: home is the last resort.
    settings.startFolder = isGoodStart(previous) ? previous : isGoodStart(documents) ? documents : QDir::homePath();
    settings.filter = QStringLiteral("*.txt");
    settings.overwritePrompt = false;
    return settings;
}

std::unique_ptr<QFileDialog> makeSaveDialog(QWidget *parent, const SaveDialogSettings &settings)
{
    keepNoSettings();
    // Given its folder from the start, so that it reads no other.
    auto dialog = std::make_unique<QFileDialog>(parent, settings.title, settings.startFolder, settings.filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile); // one name, which need not exist yet
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setSizeGripEnabled(true);
    dialog->setDefaultSuffix(settings.defaultSuffix);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !settings.overwritePrompt);
    dialog->setOption(QFileDialog::ReadOnly, false);
    if (settings.initialName.isEmpty())
        return dialog;
    auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (nameField && folderOf(settings.initialName) != settings.startFolder) {
        // selectFile would go to the name's folder; the widget dialog takes
        // a whole path typed into its name field as it is.
        nameField->setText(settings.initialName);
    } else {
        dialog->selectFile(settings.initialName);
    }
    return dialog;
}

SaveDialog &SaveDialog::standard()
{
    static StandardSaveDialog dialog;
    return dialog;
}

} // namespace tabulo::platform
