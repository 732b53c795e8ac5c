#pragma once

#include "platform/desktop/URLOpener.h"

namespace lectoria {

// Hands the URL to the desktop (xdg-open and the like) through QDesktopServices.
class DesktopURLOpener final : public URLOpener {
public:
    void open(const QUrl& url) override;
};

} // namespace lectoria
