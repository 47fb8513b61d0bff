// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/about.h"

#include "accessibility/accessibility.h"

#include "app/aboutsettings.h"
#include "app/look.h"
#include "platform/desktop.h"
#include "texts/texts.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QUrl>

#include <algorithm>

namespace tabulo {

namespace {

constexpr int clientWidth = 384;
constexpr int clientHeight = 241;
// Labels that must grow to show their text stop short of the right edge.
// With Windows' MS Sans Serif the note's first line takes 372 pixels: 4
// leave it room.
constexpr int rightMargin = 4;

// A one-line label at its place. Its given width is kept unless the text
// needs more (a fallback font, a longer build setting): then it grows just
// enough, up to the dialog's edge, so nothing is cut off.
template<typename L>
L *label(QWidget *parent, const char *name, int x, int y, int width, const QString &text)
{
    auto *l = new L(parent);
    l->setObjectName(QLatin1String(name));
    l->setText(text);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(false);
    const int needed = std::min(l->sizeHint().width(), clientWidth - rightMargin - x);
    l->setGeometry(x, y, std::max(width, needed), 13);
    return l;
}

QString setting(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QUrl mailUrl(const char *address)
{
    return QUrl(QStringLiteral("mailto:") + setting(address));
}

// Our links read as links.
QAccessibleInterface *linkFactory(const QString &, QObject *object)
{
    auto *link = qobject_cast<LinkLabel *>(object);
    if (!link)
        return nullptr;
    return new accessibility::Link(link, [link] { Q_EMIT link->clicked(); });
}

} // namespace

LinkLabel::LinkLabel(QWidget *parent)
    : QLabel(parent)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    setPalette(p);
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab, not taken by a click, which opens the link at once.
    setFocusPolicy(Qt::TabFocus);
    QAccessible::installFactory(linkFactory);
}

void LinkLabel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!event->isAutoRepeat())
            Q_EMIT clicked();
        event->accept();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void LinkLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // Where the keyboard is, as on a button.
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = contentsRect();
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        // Released elsewhere: the user changed their mind.
        if (rect().contains(event->position().toPoint()))
            Q_EMIT clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent, fixedWindowFlags(Qt::Dialog))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(texts::aboutTitle());
    // Modal to the whole program, like every other box and dialog.
    setWindowModality(Qt::ApplicationModal);
    setFont(dialogFont());
    setFixedSize(clientWidth, clientHeight);
}

void TfrmAbout::setVisible(bool visible)
{
    if (visible && !Label1)
        createControls();
    QDialog::setVisible(visible);
}

void TfrmAbout::createControls()
{
    Label1 = label<QLabel>(this, "Label1", 8, 8, 371, setting(about::note1));
    Label2 = label<QLabel>(this, "Label2", 8, 24, 341, setting(about::note2));
    Label3 = label<QLabel>(this, "Label3", 8, 40, 354, setting(about::note3));
    Label4 = label<QLabel>(this, "Label4", 8, 56, 275, setting(about::note4));
    Label5 = label<QLabel>(this, "Label5", 8, 72, 252, setting(about::note5));
    Label6 = label<QLabel>(this, "Label6", 8, 104, 160, texts::aboutVersion());
    Label7 = label<QLabel>(this, "Label7", 8, 120, 76, setting(about::author));
    lblWeb = label<LinkLabel>(this, "lblWeb", 56, 136, 119, setting(about::webAddress));
    lblMail1 = label<LinkLabel>(this, "lblMail1", 56, 152, 96, setting(about::mail1));
    lblMail2 = label<LinkLabel>(this, "lblMail2", 56, 168, 101, setting(about::mail2));
    Label8 = label<QLabel>(this, "Label8", 8, 184, 242,
                           texts::aboutWriteToUs());
    Label9 = label<QLabel>(this, "Label9", 8, 208, 26, texts::aboutPs());
    Label10 = label<QLabel>(this, "Label10", 8, 224, 270,
                            texts::aboutSubfolders());

    // Read with the rest of the dialog: a screen reader passes over labels
    // too short to be more than a control's caption.
    Label7->setAccessibleName(texts::aboutAuthorSpoken(Label7->text()));
    Label10->setAccessibleName(texts::aboutPsSpoken());

    Button1 = new QPushButton(texts::closeButton(), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(304, 208, 75, 25);
    Button1->setDefault(true);

    connect(Button1, &QPushButton::clicked, this, &TfrmAbout::Button1Click);
    connect(lblWeb, &LinkLabel::clicked, this, &TfrmAbout::lblWebClick);
    connect(lblMail1, &LinkLabel::clicked, this, &TfrmAbout::lblMail1Click);
    connect(lblMail2, &LinkLabel::clicked, this, &TfrmAbout::lblMail2Click);
}

void TfrmAbout::showEvent(QShowEvent *event)
{
    // Enter closes the dialog until Tab moves on to a link.
    Button1->setFocus();
    // Centred on the screen each time, not on the main window.
    centreOnScreen(this, parentWidget());
    QDialog::showEvent(event);
}

void TfrmAbout::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmAbout::Button1Click()
{
    accept();
}

// A link that cannot be opened shows nothing; the dialog stays open.
void TfrmAbout::lblWebClick()
{
    platform::shellOpen(QUrl(setting(about::webAddress)));
}

void TfrmAbout::lblMail1Click()
{
    platform::shellOpen(mailUrl(about::mail1));
}

void TfrmAbout::lblMail2Click()
{
    platform::shellOpen(mailUrl(about::mail2));
}

} // namespace tabulo
