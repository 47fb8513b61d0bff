#include "app/about.h"

#include "app/look.h"

#include <QPushButton>

namespace tabulo {

TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                          | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setWindowModality(Qt::ApplicationModal);
    setFont(dialogFont());
    setFixedSize(384, 241);
    auto *button = new QPushButton(QStringLiteral("Закрыть"), this);
    button->setObjectName(QStringLiteral("Button1"));
    button->setGeometry(304, 208, 75, 25);
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace tabulo
