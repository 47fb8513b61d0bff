#include "platform/savedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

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

QString firstRunFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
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
    const qsizetype slash = initialName.lastIndexOf(u'/');
    const QString previous = slash == 0 ? QStringLiteral("/") : initialName.left(slash);
    // Qt's dialog falls back to the current folder, the one the file list
    // shows, when it is given none that exists.
    settings.startFolder = slash >= 0 && QFileInfo(previous).isDir() ? previous : firstRunFolder();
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
    if (!settings.initialName.isEmpty())
        dialog->selectFile(settings.initialName);
    return dialog;
}

SaveDialog &SaveDialog::standard()
{
    static StandardSaveDialog dialog;
    return dialog;
}

} // namespace tabulo::platform
