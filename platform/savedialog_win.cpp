// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/savedialog.h"
#include "platform/savedialog_win.h"

#include "core/error.h"
#include "core/paths.h"
#include "platform/winpath.h"
#include "texts/texts.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <windows.h>
#include <shobjidl.h>

namespace tabulo::platform {

namespace {

using win::Com;

// The system's own save dialog, driven directly. Through Qt it is the same
// dialog, but Qt's QFileDialog writes its last folder, history and sizes to
// the registry when it goes (QSettings' native format, which no path
// moves), and the program keeps nothing between runs.
class StandardSaveDialog final : public SaveDialog
{
public:
    std::optional<QString> run(QWidget *parent, const SaveDialogSettings &settings) override
    {
        // Modal to the program's window, which it disables meanwhile.
        HWND owner = parent ? reinterpret_cast<HWND>(parent->window()->winId()) : nullptr;
        if (owner && !::IsWindow(owner))
            owner = nullptr;
        return win::runDialogGuarded(owner, [settings](HWND on) { return show(on, settings); });
    }

private:
    static std::optional<QString> show(HWND owner, const SaveDialogSettings &settings)
    {
        Com<IFileSaveDialog> dialog;
        if (FAILED(::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.put()))))
            throw core::Error(texts::saveDialogFailed());
        // One entry, "*.txt"; no title and no default extension of our own;
        // no question before replacing, which the program asks itself.
        const COMDLG_FILTERSPEC types[] = {{L"*.txt", L"*.txt"}};
        dialog->SetFileTypes(1, types);
        dialog->SetFileTypeIndex(1);
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        dialog->SetOptions((options & ~FOS_OVERWRITEPROMPT) | FOS_FORCEFILESYSTEM | FOS_NOREADONLYRETURN);
        const QString start = QDir::toNativeSeparators(settings.startFolder);
        Com<IShellItem> folder;
        if (!start.isEmpty()
            && SUCCEEDED(::SHCreateItemFromParsingName(reinterpret_cast<const wchar_t *>(start.utf16()), nullptr,
                                                       IID_PPV_ARGS(folder.put()))))
            dialog->SetFolder(folder.get());
        // The previous name: within the start folder by its name, elsewhere
        // as the whole path, which the name field takes as it is.
        const QString previous = QDir::toNativeSeparators(settings.initialName);
        if (!previous.isEmpty()) {
            const QString name = core::folderOf(previous) == start ? previous.mid(core::fileNameStart(previous)) : previous;
            dialog->SetFileName(reinterpret_cast<const wchar_t *>(name.utf16()));
        }
        const HRESULT shown = dialog->Show(owner);
        if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED))
            return std::nullopt;
        // A dialog that failed is no cancel: the user must learn that
        // nothing was saved.
        Com<IShellItem> result;
        PWSTR path = nullptr;
        if (FAILED(shown) || FAILED(dialog->GetResult(result.put()))
            || FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)))
            throw core::Error(texts::saveDialogFailed());
        const QString chosen = QString::fromWCharArray(path);
        ::CoTaskMemFree(path);
        return chosen;
    }
};

BOOL CALLBACK countVisible(HWND window, LPARAM count)
{
    if (::IsWindowVisible(window))
        ++*reinterpret_cast<int *>(count);
    return TRUE;
}

bool showsWindow(DWORD thread)
{
    int count = 0;
    ::EnumThreadWindows(thread, countVisible, reinterpret_cast<LPARAM>(&count));
    return count > 0;
}

// Set on a thread that runs a guarded dialog.
thread_local bool t_guardedDialog = false;
LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = nullptr;

// A crash on a dialog's thread (Wine's, given a name past MAX_PATH) would
// start the system's debugger, which holds every thread of the program
// meanwhile: that thread alone ends instead, its windows with it, and the
// guard gives control back. Any other thread's crash goes on as before.
LONG WINAPI dialogCrashed(EXCEPTION_POINTERS *exception)
{
    if (t_guardedDialog)
        ::ExitThread(1);
    return g_previousFilter ? g_previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

std::optional<QString> win::runDialogGuarded(HWND owner,
                                             const std::function<std::optional<QString>(HWND)> &dialog)
{
    // Shared with the thread, which may outlive this call.
    struct Shared
    {
        std::atomic<DWORD> thread = 0;
        std::atomic<bool> done = false;
        std::mutex lock;
        std::optional<QString> answer;
        std::exception_ptr error;
    };
    const auto shared = std::make_shared<Shared>();
    static std::once_flag filter;
    std::call_once(filter, [] { g_previousFilter = ::SetUnhandledExceptionFilter(dialogCrashed); });
    std::thread([shared, owner, dialog] {
        t_guardedDialog = true;
        shared->thread = ::GetCurrentThreadId();
        const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        std::optional<QString> answer;
        std::exception_ptr error;
        try {
            answer = dialog(owner);
        } catch (...) {
            error = std::current_exception(); // raised on the caller's thread
        }
        {
            const std::lock_guard hold(shared->lock);
            shared->answer = std::move(answer);
            shared->error = error;
        }
        shared->done = true;
        if (SUCCEEDED(com))
            ::CoUninitialize();
    }).detach();

    QEventLoop loop;
    QTimer check;
    bool shown = false;
    int goneTicks = 0;
    constexpr int tick = 50; // ms
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // The dialog enables and disables its owner by messages sent to
        // this thread, which a peek delivers.
        MSG message;
        ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        if (shared->done) {
            loop.quit();
            return;
        }
        const DWORD thread = shared->thread;
        if (thread && showsWindow(thread)) {
            shown = true;
            goneTicks = 0;
        } else if (shown && ++goneTicks * tick >= 1000) {
            loop.quit();
        }
    });
    check.start(tick);
    loop.exec();
    if (!shared->done) {
        if (owner)
            ::EnableWindow(owner, TRUE);
        throw core::Error(texts::saveDialogFailed());
    }
    const std::lock_guard hold(shared->lock);
    if (shared->error)
        std::rethrow_exception(shared->error);
    return shared->answer;
}

SaveDialog &SaveDialog::standard()
{
    static StandardSaveDialog dialog;
    return dialog;
}

} // namespace tabulo::platform
