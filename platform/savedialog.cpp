#include "platform/savedialog.h"

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>

#if defined(Q_OS_UNIX)
#include "platform/filesystem.h"

#include <dirent.h>
#endif

namespace tabulo::platform {

namespace {

// Qt's file dialog reads its last folder, history and sizes from the
// "QtProject" settings and writes them back when it goes, which would make
// the program keep settings between runs. Settings under a path that no one
// can make a folder, not even root, are neither found nor written. Tabulo
// keeps no settings of its own, so nothing else is lost.
void keepNoSettings()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    static const bool done = [] {
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
                QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
        }
        return true;
    }();
    Q_UNUSED(done);
#endif
}

// Whether folder holds more than limit entries; reads no further.
bool holdsMoreThan(const QString &folder, int limit)
{
    int seen = 0;
#if defined(Q_OS_UNIX)
    DIR *d = ::opendir(fs::toNative(folder).constData());
    if (!d)
        return false;
    while (const dirent *e = ::readdir(d)) {
        if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0 && ++seen > limit)
            break;
    }
    ::closedir(d);
#else
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (seen <= limit && it.hasNext()) {
        it.next();
        ++seen;
    }
#endif
    return seen > limit;
}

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
