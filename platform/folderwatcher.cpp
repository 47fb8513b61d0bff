#include "platform/folderwatcher.h"

namespace tabulo::platform {

void FolderWatcher::noteName(const QByteArray &name)
{
    m_names.insert(name);
    if (!m_delay.isActive())
        m_delay.start();
}

void FolderWatcher::noteWhole()
{
    m_whole = true;
    if (!m_delay.isActive())
        m_delay.start();
}

void FolderWatcher::switchTo(const QString &folder)
{
    if (folder != m_folder) {
        m_names.clear();
        m_whole = false;
        m_delay.stop();
    }
    m_folder = folder;
}

void FolderWatcher::report()
{
    const QList<QByteArray> names(m_names.begin(), m_names.end());
    const bool whole = m_whole;
    m_names.clear();
    m_whole = false;
    Q_EMIT changed(names, whole);
}

} // namespace tabulo::platform
