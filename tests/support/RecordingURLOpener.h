#pragma once

#include "platform/desktop/URLOpener.h"

#include <QList>

namespace lectoria::test {

// Keeps every URL it is asked to open, in order; nothing reaches a browser.
class RecordingURLOpener final : public URLOpener {
public:
    void open(const QUrl& url) override { opened.append(url); }
    QList<QUrl> opened;
};

} // namespace lectoria::test
