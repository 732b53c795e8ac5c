/*
 * Makes a folder under the temporary path and holds its lock descriptor, whose value also tells
 * whether the folder exists.
 */
#include "base/LockedTemporaryFolder.h"

#include "base/FolderLock.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <unistd.h>

namespace lectoria {

LockedTemporaryFolder::LockedTemporaryFolder(const QString& name)
{
    static const QStringView letters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const bool random = name.endsWith(QStringLiteral("XXXXXX"));
    for (int attempt = 0; attempt < 16; ++attempt) {
        QString made = name;
        if (random) {
            for (qsizetype i = made.size() - 6; i < made.size(); ++i)
                made[i] = letters[QRandomGenerator::global()->bounded(int(letters.size()))];
        }
        m_path = QDir::tempPath() + u'/' + made;
        m_lock = FolderLock::createLocked(m_path);
        m_error = m_lock < 0 ? errno : 0;
        // Only a random name already taken earns another draw, 16 at most; a fixed name or another
        // errno ends here with the error kept.
        if (m_lock >= 0 || m_error != EEXIST || !random)
            return;
    }
}

LockedTemporaryFolder::~LockedTemporaryFolder()
{
    remove();
}

void LockedTemporaryFolder::remove()
{
    if (m_lock < 0)
        return;
    // The contents go while the lock is still held.
    QDir(m_path).removeRecursively();
    ::close(m_lock);
    // Makes a second call, such as the destructor's after an explicit remove, do nothing.
    m_lock = -1;
}

} // namespace lectoria
