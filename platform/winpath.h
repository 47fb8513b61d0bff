// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers of the Windows backends: wide paths as the system's calls take
// them, COM interfaces released in time. Only the *_win.cpp files include
// this.

#include <QString>

#include <optional>
#include <string>

#include <windows.h>
#include <objbase.h>

namespace tabulo::platform::win {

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

// The text's UTF-16 as the system's wide calls take it, every unit kept
// (a surrogate without its pair included).
inline const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}
inline QString fromWide(const wchar_t *text)
{
    return QString::fromWCharArray(text);
}

// The program's current folder, and changing it: the system's current
// directory, or a folder too deep for it (past MAX_PATH without the
// system's long-path setting), which the program then keeps itself.
QString currentFolder();
bool setCurrentFolder(const QString &path);

// path made absolute against the program's current folder, with '\'
// separators; "." and ".." are resolved, and only then, as the system
// resolves them, so that an absolute path keeps every name as it is (one
// ending in a dot or a space included).
QString fullPath(const QString &path);

// An absolute path in the form that reaches any length and any name:
// "\\?\C:\..." or "\\?\UNC\server\share\...".
std::wstring extended(const QString &absolute);

// Both: what every call on the disk is given.
inline std::wstring longPath(const QString &path)
{
    return extended(fullPath(path));
}

// folder (a longPath) and a name that it holds, as the system gave it.
inline std::wstring joined(std::wstring folder, const std::wstring &name)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder + name;
}

// A drive without a medium (an empty card reader or DVD drive) answers
// "not ready" at once instead of asking the user to insert a disk: the
// system's error box is off for the calling thread while this lives.
class NoErrorBoxes
{
public:
    NoErrorBoxes() { ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &m_old); }
    ~NoErrorBoxes() { ::SetThreadErrorMode(m_old, nullptr); }
    NoErrorBoxes(const NoErrorBoxes &) = delete;
    NoErrorBoxes &operator=(const NoErrorBoxes &) = delete;

private:
    DWORD m_old = 0;
};

// COM on the calling thread while this lives, as the shell's own calls
// want it; Qt's GUI thread has it already, a pool thread may not.
class ComOnThread
{
public:
    ComOnThread() : m_result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComOnThread()
    {
        if (SUCCEEDED(m_result))
            ::CoUninitialize();
    }
    ComOnThread(const ComOnThread &) = delete;
    ComOnThread &operator=(const ComOnThread &) = delete;

private:
    HRESULT m_result;
};

// The attributes of an entry, or INVALID_FILE_ATTRIBUTES.
DWORD attributes(const QString &path);

// A handle closed when it goes out of scope.
class Handle
{
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : m_h(h) {}
    ~Handle() { close(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    HANDLE get() const { return m_h; }
    explicit operator bool() const { return m_h != INVALID_HANDLE_VALUE; }
    void reset(HANDLE h)
    {
        close();
        m_h = h;
    }
    bool close()
    {
        const HANDLE h = m_h;
        m_h = INVALID_HANDLE_VALUE;
        return h == INVALID_HANDLE_VALUE || ::CloseHandle(h);
    }

private:
    HANDLE m_h;
};

// path (a longPath) opened to read what the entry is and nothing of its
// bytes, links followed, a folder as well as a file, while others read,
// write or delete it: it fails only where the entry cannot be reached.
Handle openForAttributes(const std::wstring &path);

// What path (a longPath) leads to, links followed: a folder or a file and
// its size; nothing where it leads nowhere.
struct Entry
{
    bool folder = false;
    quint64 size = 0; // 0 for a folder
};
std::optional<Entry> entryAt(const std::wstring &path);

} // namespace tabulo::platform::win
