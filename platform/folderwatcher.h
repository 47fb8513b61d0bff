#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class QFileSystemWatcher;
class QSocketNotifier;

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
    void watch(const QString &folder);
    QString folder() const { return m_folder; }

    // How long changes are gathered before they are reported, from the
    // first one of a burst.
    void setDelay(int ms) { m_delay.setInterval(ms); }

Q_SIGNALS:
    // The names (as the file system holds them) of the entries that
    // changed; with whole, anything may have changed: the folder itself
    // went or changes were lost.
    void changed(const QList<QByteArray> &names, bool whole);

private:
    void readEvents();
    void report();

    QString m_folder;
    QSet<QByteArray> m_names;
    bool m_whole = false;
    QTimer m_delay;
#ifdef Q_OS_LINUX
    int m_fd = -1;
    int m_wd = -1;
    QSocketNotifier *m_notifier = nullptr;
#else
    QFileSystemWatcher *m_fallback = nullptr;
#endif
};

} // namespace tabulo::platform
