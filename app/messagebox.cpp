// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/messagebox.h"

#include "accessibility/accessibility.h"

#include "core/error.h"
#include "platform/systemfonts.h"
#include "texts/texts.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace tabulo {

namespace {

// The message as the box shows it, in place of the box's own label: read
// only, it breaks a long path between any two characters where no space
// lets it break, and never grows past the screen, scrolling instead. Its
// text stays the message exactly, for a screen reader (which reads it as the
// box's label) and for a copy.
class MessageText final : public QTextEdit
{
public:
    MessageText(const QString &text, QWidget *parent)
        : QTextEdit(parent)
    {
        // Before anything reads it: the interface is made on the first read.
        accessibility::showAsLabel(this);
        setObjectName(QStringLiteral("tabulo_message_text"));
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The keyboard stays with the buttons, as on the box's own label.
        setFocusPolicy(Qt::ClickFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // On the box's own background, as a label.
        viewport()->setAutoFillBackground(false);
        setBackgroundRole(QPalette::Window);
        document()->setDocumentMargin(0);
        setPlainText(text);
    }

    // As wide as the text needs, up to width; as tall as it needs, up to
    // height, scrolling beyond.
    void fit(int width, int height)
    {
        int natural = 1;
        const QFontMetrics metrics(font());
        for (const QString &line : toPlainText().split(u'\n'))
            natural = std::max(natural, metrics.horizontalAdvance(line) + 2);
        int w = std::min(natural, width);
        // Measured on a copy: the view lays its own document out again at
        // its present width at once, which before it is shown is far
        // narrower than w.
        const std::unique_ptr<QTextDocument> probe(document()->clone());
        probe->setDefaultFont(document()->defaultFont());
        probe->setDefaultTextOption(document()->defaultTextOption());
        probe->setDocumentMargin(document()->documentMargin());
        probe->setTextWidth(w);
        int h = int(std::ceil(probe->size().height()));
        if (h > height) {
            h = height;
            w += verticalScrollBar()->sizeHint().width();
        }
        setFixedSize(w, h);
    }
};

// Qt's box with the message in a MessageText.
class Box final : public QMessageBox
{
public:
    Box(Icon icon, const QString &title, const QString &text, QWidget *parent)
        : QMessageBox(icon, title, text, NoButton, parent)
    {
        setTextFormat(Qt::PlainText); // file names are no markup
        // The system's boxes' own font, for the text and the buttons alike.
        if (const std::optional<QFont> message = platform::systemFonts().message)
            setFont(*message);
        auto *label = findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        auto *grid = qobject_cast<QGridLayout *>(layout());
        if (!label || !grid)
            return;
        m_text = new MessageText(text, this);
        delete grid->replaceWidget(label, m_text);
        label->hide();
        // Room for the title bar, the icon's margins and the buttons.
        const QScreen *s = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
        const QRect room = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        m_text->fit(std::min(room.width() / 2, 500), std::max(room.height() - 200, 100));
    }

private:
    MessageText *m_text = nullptr;
};

} // namespace

void MessageBox::showError(QWidget *parent, const QString &message)
{
    show(parent, core::withFullStop(message), texts::errorTitle(), Icon::Error, Buttons::Ok);
}

namespace {

class StandardMessageBox final : public MessageBox
{
public:
    Answer show(QWidget *parent, const QString &text, const QString &caption, Icon icon,
                Buttons buttons) override
    {
        Box box(icon == Icon::Question ? QMessageBox::Question : QMessageBox::Critical, caption, text, parent);
        box.setWindowModality(Qt::ApplicationModal);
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

} // namespace tabulo
