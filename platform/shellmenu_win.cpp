// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shellmenu.h"

#include "platform/winpath.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <knownfolders.h>
#include <shlobj.h>

#include <functional>
#include <iterator>

namespace tabulo::platform {

namespace {

using win::Com;

// Builds the shell's context menu for a folder as a Win32 popup, lets the user or a preset verb
// pick a command id from it, and has the shell run that command. Showing the menu and listing its
// verbs both start from makeMenu, so they share one numbering of commands. While the popup is up,
// a native event filter passes its menu messages to the shell's handler. The picked id then goes
// to runCommand, which leaves a rename to the caller. The preset verb is shared by the whole
// process and lasts until it is set again.
constexpr UINT FirstCommand = 1;
// Ids start at 1 because TrackPopupMenuEx returns 0 when nothing is chosen. The shell counts its
// commands from 0, so id 5 is its command 4.
constexpr UINT LastCommand = 0x7FFF;

// The folder's context menu, filled into a popup menu.
struct FolderMenu
{
    Com<IContextMenu> menu;
    HMENU popup = nullptr;
    // This body runs before the members are destroyed, so the popup goes while the shell's menu
    // object is still held.
    ~FolderMenu()
    {
        if (popup)
            ::DestroyMenu(popup);
    }
};

// On false, out may be partly filled; its destructor cleans up either way. The owner may be null.
bool makeMenu(FolderMenu &out, HWND owner, const QString &folder)
{
    PIDLIST_ABSOLUTE item = nullptr;
    HRESULT hr = E_FAIL;
    if (folder.isEmpty()) {
        hr = ::SHGetKnownFolderIDList(FOLDERID_ComputerFolder, KF_FLAG_DEFAULT, nullptr, &item);
    } else {
        const QString native = QDir::toNativeSeparators(folder);
        hr = ::SHParseDisplayName(win::wide(native), nullptr, &item, 0, nullptr);
    }
    if (FAILED(hr) || !item)
        return false;
    Com<IShellFolder> parent;
    PCUITEMID_CHILD child = nullptr;
    // child points into item, so item is freed only after GetUIObjectOf has used it.
    hr = ::SHBindToParent(item, IID_PPV_ARGS(parent.put()), &child);
    if (SUCCEEDED(hr))
        hr = parent->GetUIObjectOf(owner, 1, &child, IID_IContextMenu, nullptr,
                                   reinterpret_cast<void **>(out.menu.put()));
    ::CoTaskMemFree(item);
    if (FAILED(hr) || !out.menu)
        return false;
    out.popup = ::CreatePopupMenu();
    // CMF_CANRENAME asks the shell to offer its rename, which runCommand hands back to the caller.
    return out.popup
        && SUCCEEDED(out.menu->QueryContextMenu(out.popup, 0, FirstCommand, LastCommand, CMF_NORMAL | CMF_CANRENAME));
}

QString verbOf(IContextMenu *menu, UINT command)
{
    wchar_t verb[256] = {};
    // GCS_VERBW writes wide characters despite the LPSTR parameter, and the size counts
    // characters, not bytes. A command without a verb gives an empty string.
    if (FAILED(menu->GetCommandString(command - FirstCommand, GCS_VERBW, nullptr, reinterpret_cast<LPSTR>(verb),
                                      UINT(std::size(verb)))))
        return {};
    return win::fromWide(verb);
}

// While the menu is up: the messages its owner-drawn items (Send to, a
// program's own submenu) need go to the shell's handler of them.
class MenuMessages final : public QAbstractNativeEventFilter
{
public:
    explicit MenuMessages(IContextMenu *menu)
    {
        menu->QueryInterface(IID_PPV_ARGS(m_menu3.put()));
        if (!m_menu3)
            menu->QueryInterface(IID_PPV_ARGS(m_menu2.put()));
    }
    bool nativeEventFilter(const QByteArray &, void *message, qintptr *result) override
    {
        const MSG *msg = static_cast<const MSG *>(message);
        switch (msg->message) {
        case WM_INITMENUPOPUP:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_MENUCHAR:
            break;
        default:
            return false;
        }
        LRESULT answer = 0;
        if (m_menu3 && SUCCEEDED(m_menu3->HandleMenuMsg2(msg->message, msg->wParam, msg->lParam, &answer))) {
            *result = answer;
            return true;
        }
        // HandleMenuMsg has no way to return a result, which WM_MENUCHAR needs, so that message
        // stays with the ordinary handling.
        if (m_menu2 && msg->message != WM_MENUCHAR
            && SUCCEEDED(m_menu2->HandleMenuMsg(msg->message, msg->wParam, msg->lParam))) {
            *result = 0;
            return true;
        }
        return false;
    }

private:
    Com<IContextMenu3> m_menu3;
    Com<IContextMenu2> m_menu2;
};

// Every command of a popup and of its submenus, by its id.
void eachCommand(HMENU popup, const std::function<void(UINT)> &take)
{
    for (int i = 0, n = ::GetMenuItemCount(popup); i < n; ++i) {
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_ID | MIIM_SUBMENU;
        if (!::GetMenuItemInfoW(popup, UINT(i), TRUE, &item))
            continue;
        // An item that opens a submenu is walked into and not reported itself. The range check
        // keeps out ids below FirstCommand, for which verbOf's subtraction would wrap around.
        if (item.hSubMenu)
            eachCommand(item.hSubMenu, take);
        else if (item.wID >= FirstCommand && item.wID <= LastCommand)
            take(item.wID);
    }
}

// The command whose verb is given, 0 where the menu holds none.
UINT commandOf(const FolderMenu &menu, const QString &verb)
{
    UINT found = 0;
    eachCommand(menu.popup, [&](UINT id) {
        // The walk cannot stop early: the first match is kept and later commands are no longer
        // asked for their verb.
        if (!found && verbOf(menu.menu.get(), id).compare(verb, Qt::CaseInsensitive) == 0)
            found = id;
    });
    return found;
}

QString &chosenVerb()
{
    static QString verb;
    return verb;
}

// The owner's system window; none on the offscreen platform.
HWND systemWindow(QWidget *owner)
{
    QWidget *window = owner ? owner->window() : nullptr;
    // winId() would create a system window where there is none, so windowHandle() is tested first.
    if (!window || !window->windowHandle() || QGuiApplication::platformName() != QLatin1String("windows"))
        return nullptr;
    const HWND hwnd = reinterpret_cast<HWND>(window->winId());
    return ::IsWindow(hwnd) ? hwnd : nullptr;
}

// What the user chose from the menu: the shell runs it, but the tree's
// editor does a rename (the shell's needs a view of its own).
ShellMenu runCommand(FolderMenu &menu, UINT command, HWND hwnd, POINT at, const std::function<void()> &before)
{
    if (verbOf(menu.menu.get(), command).compare(QLatin1String("rename"), Qt::CaseInsensitive) == 0)
        return ShellMenu::Rename;
    if (before)
        before();
    CMINVOKECOMMANDINFOEX invoke{};
    invoke.cbSize = sizeof invoke;
    invoke.fMask = CMIC_MASK_UNICODE | CMIC_MASK_PTINVOKE;
    invoke.hwnd = hwnd;
    // The verb is the command's offset packed into a pointer, not a string: id 1 is passed as 0.
    // CMIC_MASK_UNICODE makes the wide field count as well, so both are set.
    invoke.lpVerb = MAKEINTRESOURCEA(command - FirstCommand);
    invoke.lpVerbW = MAKEINTRESOURCEW(command - FirstCommand);
    invoke.nShow = SW_SHOWNORMAL;
    invoke.ptInvoke = at;
    menu.menu->InvokeCommand(reinterpret_cast<CMINVOKECOMMANDINFO *>(&invoke));
    return ShellMenu::Closed;
}

} // namespace

ShellMenu showShellMenu(QWidget *owner, const QString &folder, const QPoint &globalPos,
                        const std::function<void()> &beforeCommand)
{
    // Only a window the system knows can own the popup.
    const HWND hwnd = systemWindow(owner);
    const QString chosen = chosenVerb();
    // A preset verb needs no popup, so it goes on without a window.
    if (!hwnd && chosen.isEmpty())
        return ShellMenu::None;
    FolderMenu menu;
    if (!makeMenu(menu, hwnd, folder))
        return ShellMenu::None;
    // The system's menu takes physical pixels.
    const qreal scale = owner ? owner->window()->devicePixelRatioF() : 1.0;
    // At a scale of 1.5, the point (200, 100) becomes (300, 150).
    const POINT at{LONG(globalPos.x() * scale), LONG(globalPos.y() * scale)};
    UINT command = 0;
    if (!chosen.isEmpty()) {
        command = commandOf(menu, chosen);
    } else {
        MenuMessages messages(menu.menu.get());
        QCoreApplication::instance()->installNativeEventFilter(&messages);
        // The call runs its own message loop until the menu closes, so the filter is needed just
        // around it. TPM_RETURNCMD makes it return the id instead of posting a WM_COMMAND.
        command = UINT(::TrackPopupMenuEx(menu.popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, hwnd, nullptr));
        QCoreApplication::instance()->removeNativeEventFilter(&messages);
    }
    // 0 means the menu was dismissed, or the preset verb is not in it.
    if (command < FirstCommand)
        return ShellMenu::Closed;
    return runCommand(menu, command, hwnd, at, beforeCommand);
}

QStringList shellMenuVerbs(const QString &folder)
{
    FolderMenu menu;
    QStringList verbs;
    if (!makeMenu(menu, nullptr, folder))
        return verbs;
    eachCommand(menu.popup, [&](UINT id) {
        if (const QString verb = verbOf(menu.menu.get(), id); !verb.isEmpty())
            verbs << verb.toLower();
    });
    return verbs;
}

void chooseShellMenuVerb(const QString &verb)
{
    chosenVerb() = verb;
}

} // namespace tabulo::platform
