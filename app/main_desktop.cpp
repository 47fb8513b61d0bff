// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main.h"

#include "accessibility/accessibility.h"

#include "app/look.h"
#include "platform/background.h"
#include "platform/filesystem.h"
#include "core/names.h"
#include "texts/texts.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPushButton>
#include <QToolButton>
#include <QLineEdit>
#include <QMimeData>
#include <QShortcut>
#include <QSysInfo>
#include <QUrl>
#include <QWindow>

#include <optional>

namespace tabulo {

namespace {

// The addresses of a text/uri-list, without its comment lines (a '#'
// first), which Qt's own QMimeData::urls() takes for addresses.
QList<QUrl> uriList(QByteArray list)
{
    // Old programs end the list with a NUL.
    if (list.endsWith('\0'))
        list.chop(1);
    QList<QUrl> urls;
    for (const QByteArray &line : list.split('\n')) {
        const QByteArray entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith('#'))
            urls << QUrl::fromEncoded(entry);
    }
    return urls;
}

// The path of a local file or folder dragged here: the first of the list,
// when every entry of the list is one. Percent-escapes are undone byte for
// byte, so a name that is no valid UTF-8 arrives as the disk holds it.
std::optional<QString> droppedPath(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = uriList(data->data(QStringLiteral("text/uri-list")));
    if (urls.isEmpty())
        return std::nullopt;
    for (const QUrl &url : urls) {
        const QString host = url.host();
        const bool here = host.isEmpty() || host == u"localhost" || host == QSysInfo::machineHostName();
        if (!url.isLocalFile() || !here || url.path().isEmpty())
            return std::nullopt;
        // %00 decodes to a NUL, where the system's calls would end the name:
        // an invalid name, not the folder before it.
        if (core::localPath(url).contains(QChar(u'\0')))
            return std::nullopt;
    }
    // Whether it is a folder is asked at the drop, off this thread: a drag
    // over the window must not wait on a disk that does not answer.
    return core::localPath(urls.constFirst());
}

// A drop only names a path: it is taken as a copy, never as a move, so that
// the source leaves its files alone.
bool acceptPathDrag(QDropEvent *event)
{
    if (!droppedPath(event->mimeData())) {
        event->ignore();
        return false;
    }
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else {
        event->ignore();
        return false;
    }
    event->accept();
    return true;
}

} // namespace

void TfrmMain::connectDesktop()
{
    // Enter in either field applies the typed path, as the tick beside it does.
    on(txtPath, &QLineEdit::returnPressed, &TfrmMain::cmdAppMClick);
    on(txtMask, &QLineEdit::returnPressed, &TfrmMain::cmdAppMClick);
    // A path typed replaces a drop still being looked at.
    connect(txtPath, &QLineEdit::textEdited, this, [this] { ++m_pathTicket; });

    // Keys for the mouse-only buttons; the buttons themselves still take no
    // focus. A screen reader reads each button's first key as its key
    // binding, and the tooltip names it.
    accessibility::setButtonKeys(cmdGo, {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    accessibility::setButtonKeys(cmdSave, {QKeySequence(Qt::CTRL | Qt::Key_S)});
    accessibility::setButtonKeys(cmdClear, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)});
    accessibility::setButtonKeys(SpeedButton1, {QKeySequence(Qt::Key_F1)});
    const QKeySequence pathKey(Qt::CTRL | Qt::Key_L);
    auto *path = new QShortcut(pathKey, this);
    path->setContext(Qt::WindowShortcut);
    on(path, &QShortcut::activated, &TfrmMain::focusPathField);
    txtPath->setToolTip(QStringLiteral("%1 (%2)").arg(texts::pathName(), pathKey.toString(QKeySequence::NativeText)));

    setAcceptDrops(true);
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

void TfrmMain::focusPathField()
{
    txtPath->setFocus(Qt::ShortcutFocusReason);
    txtPath->selectAll();
}

void TfrmMain::openPath(const QString &path)
{
    txtPath->setText(path);
    run(&TfrmMain::cmdAppMClick);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent *event)
{
    acceptDrag(event);
}

void TfrmMain::dragMoveEvent(QDragMoveEvent *event)
{
    acceptDrag(event);
}

bool TfrmMain::acceptDrag(QDropEvent *event)
{
    // A path dropped during a job would start another.
    if (jobRunning()) {
        event->ignore();
        return false;
    }
    return acceptPathDrag(event);
}

void TfrmMain::dropEvent(QDropEvent *event)
{
    if (!acceptDrag(event))
        return;
    // Applied once the drop is over: an error box must not hold up the
    // program the files came from. A folder ends in a separator, so that
    // the typed-path rules never take its last name for a mask, whatever
    // wildcards it holds; a later drop or path replaces one still asked about.
    const QString path = *droppedPath(event->mimeData());
    const quint64 drop = ++m_pathTicket;
    const auto open = [this, drop](const QString &dropped) {
        if (drop == m_pathTicket && !jobRunning())
            openPath(dropped);
    };
    if (path.endsWith(u'/') || path.endsWith(QDir::separator())) {
        QMetaObject::invokeMethod(this, [open, path] { open(path); }, Qt::QueuedConnection);
        return;
    }
    platform::inBackground<bool>(
        this, platform::Look(path, platform::lookKey("drop", this)),
        [path] { return platform::isExistingFolder(path); },
        [open, path](const bool &folder) { open(folder ? path + QDir::separator() : path); });
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Expose:
        if (watched == windowHandle() && windowHandle()->isExposed()) {
            windowHandle()->removeEventFilter(this);
            keepTitleBarOnScreen(this);
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        // Text is the child's to take; a list of addresses is the window's
        // (taken when it names files, refused otherwise).
        auto *drop = static_cast<QDropEvent *>(event);
        if (watched == this || !drop->mimeData() || !drop->mimeData()->hasUrls())
            break;
        if (event->type() == QEvent::Drop)
            dropEvent(drop);
        else
            acceptDrag(drop);
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tabulo
