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
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setOption(QFileDialog::DontConfirmOverwrite); // the program asks itself
        dialog.setNameFilter(QStringLiteral("*.txt"));
        if (!initialName.isEmpty())
            dialog.selectFile(initialName.left(260));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }
};

} // namespace

SaveDialog &SaveDialog::standard()
{
    static StandardSaveDialog dialog;
    return dialog;
}

} // namespace tabulo::platform
