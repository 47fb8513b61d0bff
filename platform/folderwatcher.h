#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <memory>

namespace tabulo::platform {

// Watches one folder (not its subfolders) for entries being created,
// deleted or given new names, and reports a burst of such changes once.
class FolderWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FolderWatcher(QObject *parent = nullptr);
    ~FolderWatcher() override;

    // Watches folder (fromNative text, '/' separators) instead of the one
    // watched so far; empty watches nothing. Asking again for the folder
    // watched keeps the watch; a watch the folder's removal ended is made
    // anew. A folder that cannot be read is not watched, silently.
    // Where the system gives no watch for want of its resources (every
    // inotify instance or watch of the user taken, say), the folder is
    // looked at again on a timer instead, and a watch asked for at each look.
    void watch(const QString &folder);
    QString folder() const { return m_folder; }

    // How often the folder is looked at while no watch can be had.
    void setPollInterval(int ms) { m_poll.setInterval(ms); }

Q_SIGNALS:
    // The names (as the file system holds them) of the entries that
    // changed; with whole, anything may have changed: the folder itself
    // went or changes were lost.
    void changed(const QList<QByteArray> &names, bool whole);

private:
    // The system's own watch, one for each platform.
    class Backend;

    // The burst's delay and the looks without a watch.
    void setUpTimers();
    // What the backend saw: one entry's name, or that anything may have changed.
    void noteName(const QByteArray &name);
    void noteWhole();
    // Forgets what was gathered for the old folder.
    void switchTo(const QString &folder);
    void report();
    // The backend's watch of folder (same: the one watched so far); false
    // when the system has none to give now.
    bool backendWatch(const QString &folder, bool same);
    void lookAgain();

    QString m_folder;
    QSet<QByteArray> m_names;
    bool m_whole = false;
    QTimer m_delay;
    QTimer m_poll;
    QByteArray m_looked; // at the last look, while no watch is had
    std::unique_ptr<Backend> m_backend;
};

} // namespace tabulo::platform
