// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/savedialog.h"

#include "core/paths.h"

#include <QDir>
#include <QWidget>

#include <windows.h>
#include <shobjidl.h>

namespace tabulo::platform {

namespace {

// A COM interface released when it goes out of scope.
template<typename T>
class Com
{
public:
    Com() = default;
    ~Com()
    {
        if (m_p)
            m_p->Release();
    }
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;

    T *operator->() const { return m_p; }
    T **put() { return &m_p; }
    T *get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T *m_p = nullptr;
};

// The system's own save dialog, driven directly. Through Qt it is the same
// dialog, but Qt's QFileDialog writes its last folder, history and sizes to
// the registry when it goes (QSettings' native format, which no path
// moves), and the program keeps nothing between runs.
class StandardSaveDialog final : public SaveDialog
{
public:
    std::optional<QString> run(QWidget *parent, const QString &initialName) override
    {
        const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        const std::optional<QString> chosen = show(parent, saveDialogSettings(initialName));
        if (SUCCEEDED(com))
            ::CoUninitialize();
        return chosen;
    }

private:
    static std::optional<QString> show(QWidget *parent, const SaveDialogSettings &settings)
    {
        Com<IFileSaveDialog> dialog;
        if (FAILED(::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.put()))))
            return std::nullopt;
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
            const QString name = folderOf(previous) == start ? previous.mid(fileNameStart(previous)) : previous;
            dialog->SetFileName(reinterpret_cast<const wchar_t *>(name.utf16()));
        }
        // Modal to the program's window, which it disables meanwhile.
        HWND owner = parent ? reinterpret_cast<HWND>(parent->window()->winId()) : nullptr;
        if (owner && !::IsWindow(owner))
            owner = nullptr;
        if (FAILED(dialog->Show(owner)))
            return std::nullopt; // cancelled, or the dialog failed
        Com<IShellItem> result;
        PWSTR path = nullptr;
        if (FAILED(dialog->GetResult(result.put())) || FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &path)))
            return std::nullopt;
        const QString chosen = QString::fromWCharArray(path);
        ::CoTaskMemFree(path);
        return chosen;
    }
};

} // namespace

SaveDialog &SaveDialog::standard()
{
    static StandardSaveDialog dialog;
    return dialog;
}

} // namespace tabulo::platform
