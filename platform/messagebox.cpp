#include "platform/messagebox.h"

#include "platform/error.h"
#include "platform/names.h"
#include "texts/texts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>

namespace tabulo::platform {

namespace {

constexpr QChar zeroWidthSpace(0x200B);

// The text as the box shows it. A box's label breaks lines only where its
// text allows, and a path has no spaces: so a zero-width space goes after
// each separator, and between the characters of any run still too long for
// a line. A long path then wraps inside the box instead of running out of it.
QString wrappable(const QString &text)
{
    constexpr qsizetype longRun = 24;
    QString out;
    out.reserve(text.size() * 2);
    QString run; // characters since the last break opportunity
    const auto endRun = [&] {
        if (run.size() <= longRun) {
            out += run;
        } else {
            for (qsizetype i = 0; i < run.size(); ++i) {
                // Never inside a surrogate pair or before a combining mark.
                if (i > 0 && !run[i].isLowSurrogate() && !run[i].isMark())
                    out += zeroWidthSpace;
                out += run[i];
            }
        }
        run.clear();
    };
    for (const QChar c : text) {
        if (c.isSpace()) {
            endRun();
            out += c;
        } else if (isPathSeparator(c)) {
            run += c;
            endRun();
            out += zeroWidthSpace;
        } else {
            run += c;
        }
    }
    endRun();
    return out;
}

// Qt's box, whose Ctrl+C (on Windows) copies the text without the breaks
// added for show.
class Box final : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        QMessageBox::keyPressEvent(event);
        if (event == QKeySequence::Copy) {
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->setText(clipboard->text().remove(zeroWidthSpace));
        }
    }
};

} // namespace

void MessageBox::showError(QWidget *parent, const QString &message)
{
    show(parent, withFullStop(message), texts::errorTitle(), Icon::Error, Buttons::Ok);
}

namespace {

class StandardMessageBox final : public MessageBox
{
public:
    Answer show(QWidget *parent, const QString &text, const QString &caption, Icon icon,
                Buttons buttons) override
    {
        Box box(icon == Icon::Question ? QMessageBox::Question : QMessageBox::Critical, caption,
                wrappable(text), QMessageBox::NoButton, parent);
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
