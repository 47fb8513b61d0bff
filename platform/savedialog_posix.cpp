// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/savedialog.h"

#include <QDir>
#include <QFileDialog>

namespace tabulo::platform {

namespace {

class StandardSaveDialog final : public SaveDialog
{
public:
    std::optional<QString> run(QWidget *parent, const SaveDialogSettings &settings) override
    {
        const std::unique_ptr<QFileDialog> dialog = makeSaveDialog(parent, settings);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return std::nullopt;
        return dialog->selectedFiles().constFirst();
    }
};

} // namespace

SaveDialog &SaveDialog::standard()
{
    static StandardSaveDialog dialog;
    return dialog;
}

} // namespace tabulo::platform
