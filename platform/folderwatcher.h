// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace tabulo::platform {

class FolderWatchBackend;

// Watches one folder (not its subfolders) for entries being created,
// deleted or given new names, and reports a burst of such changes once.
class FolderWatcher : public QObject
{
    Q_OBJECT

public:
    explicit FolderWatcher(QObject *parent = nullptr);
    ~FolderWatcher() override;

    // Watches folder (fromNative text, '/' separators) instead of the one
    // watched so far; empty watches nothing. The old folder's watch ends at
    // once, let go off this thread; the new one begins off this thread,
    // with started once it has (see there). Asking again for the folder
    // watched keeps the watch; a watch the folder's removal ended is made
    // anew. A folder that cannot be read is not watched, silently.
    // Where the system gives no watch for want of its resources (every
    // inotify instance or watch of the user taken, say), the folder is
    // looked at again on a timer instead, and a watch asked for at each look.
    // On a network file system (NFS, CIFS, 9p, FUSE such as sshfs), whose
    // server's changes no watch sees, the folder is looked at on the timer
    // besides.
    void watch(const QString &folder);
    // Watches nothing, the old watch's handle closed before this returns,
    // so that a command may remove or move the folder (Windows keeps a
    // folder with a watch open on it); on a share that does not answer,
    // this waits for it.
    void stopNow();
    QString folder() const { return m_folder; }

    // How often the folder is looked at while no watch can be had.
    void setPollInterval(int ms) { m_poll.setInterval(ms); }

Q_SIGNALS:
    // The names (as the file system holds them) of the entries that
    // changed; with whole, anything may have changed: the folder itself
    // went or changes were lost.
    void changed(const QList<QByteArray> &names, bool whole);
    // The watch of a folder began: stamp is the folder's as looked at
    // right after (see folderStamp), once the folder answered. Every look,
    // and the system's start of the watch, runs off the watcher's thread:
    // for a folder that never answers, this never comes.
    void started(const QByteArray &stamp);

private:
    friend class FolderWatchBackend;

    // The burst's delay and the looks without a watch.
    void setUpTimers();
    // What the backend saw: one entry's name, or that anything may have changed.
    void noteName(const QByteArray &name);
    void noteWhole();
    // Forgets what was gathered for the old folder.
    void switchTo(const QString &folder);
    void report();
    void lookAgain();
    // What a look at the folder gave; remote: whether it sees every change
    // asked too.
    struct Seen;
    void lookAt(bool remote, std::function<void(const Seen &)> done);
    // A look that was never made (see readInBackground).
    void lookNotMade(quint64 look);

    QString m_folder;
    QSet<QByteArray> m_names;
    bool m_whole = false;
    QTimer m_delay;
    QTimer m_poll;
    QByteArray m_looked; // at the last look, while no watch is had or it sees not all
    bool m_seesAll = true; // the watch of m_folder sees every change
    // A look at the folder is under way; the looks asked for so far, so
    // that one for a folder no longer watched goes nowhere.
    bool m_looking = false;
    quint64 m_looks = 0;
    std::unique_ptr<FolderWatchBackend> m_backend;
};

} // namespace tabulo::platform
