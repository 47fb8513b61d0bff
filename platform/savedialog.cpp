#include "platform/savedialog.h"

#include <QFileDialog>

namespace tabulo::platform {

namespace {

class StandardSaveDialog final : public SaveDialog
{
public:
    std::optional<QString> run(QWidget *parent, const QString &initialName) override
    {
        QFileDialog dialog(parent);
        prepareSaveDialog(dialog, initialName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }
};

} // namespace

void prepareSaveDialog(QFileDialog &dialog, const QString &initialName)
{
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile); // one name, which need not exist yet
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setSizeGripEnabled(true);
    // The program adds ".txt" and asks before replacing a file itself.
    dialog.setDefaultSuffix(QString());
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // One entry, shown as "*.txt", that lists the text files.
    dialog.setNameFilter(QStringLiteral("*.txt"));
    if (!initialName.isEmpty())
        dialog.selectFile(initialName.left(260));
}

SaveDialog &SaveDialog::standard()
{
    static StandardSaveDialog dialog;
    return dialog;
}

} // namespace tabulo::platform
