#include "platform/messagebox.h"

#include "platform/error.h"

#include <QMessageBox>

namespace tabulo::platform {

void MessageBox::showError(QWidget *parent, const QString &message)
{
    show(parent, withFullStop(message), QStringLiteral("Tabulo"), Icon::Error, Buttons::Ok);
}

namespace {

class StandardMessageBox final : public MessageBox
{
public:
    Answer show(QWidget *parent, const QString &text, const QString &caption, Icon icon,
                Buttons buttons) override
    {
        QMessageBox box(icon == Icon::Question ? QMessageBox::Question : QMessageBox::Critical,
                        caption, text, QMessageBox::NoButton, parent);
        box.setWindowModality(Qt::ApplicationModal);
        box.setTextFormat(Qt::PlainText); // file names are no markup
        if (buttons == Buttons::YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::No);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
        }
        const int pressed = box.exec();
        if (buttons == Buttons::Ok)
            return Answer::Ok;
        return pressed == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
};

} // namespace

MessageBox &MessageBox::standard()
{
    static StandardMessageBox box;
    return box;
}

} // namespace tabulo::platform
