#pragma once

#include "documents/thumbnails/DocumentThumbnailRenderer.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace lectoria::test {

// Draws a plain image of the size asked for and counts the calls; paths it is told to fail give
// none, and paths it is told to hold wait until released.
class CountingRenderer final : public DocumentThumbnailRenderer {
public:
    std::optional<QImage> render(const QString& path, QSize pixels) const override
    {
        calls.fetch_add(1);
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            onGuiThread.store(true);
        bool hold = false;
        bool fail = false;
        {
            QMutexLocker lock(&mutex);
            hold = held.contains(path);
            fail = failing.contains(path);
            rendered.append(path);
        }
        if (hold)
            gate.acquire();
        if (fail)
            return std::nullopt;
        QImage image(pixels, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    void setFailing(const QString& path, bool fails)
    {
        QMutexLocker lock(&mutex);
        if (fails)
            failing.insert(path);
        else
            failing.remove(path);
    }
    void hold(const QString& path)
    {
        QMutexLocker lock(&mutex);
        held.insert(path);
    }
    void release() { gate.release(); }

    mutable std::atomic<int> calls { 0 };
    mutable std::atomic<bool> onGuiThread { false };
    mutable QMutex mutex;
    mutable QStringList rendered;
    QSet<QString> failing;
    QSet<QString> held;
    mutable QSemaphore gate;
    QColor colour = Qt::darkCyan;
};

} // namespace lectoria::test
