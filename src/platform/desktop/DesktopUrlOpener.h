#pragma once

#include "platform/desktop/UrlOpener.h"

namespace lectoria {

// Hands the URL to the desktop (xdg-open and the like) through QDesktopServices.
class DesktopUrlOpener final : public UrlOpener {
public:
    void open(const QUrl& url) override;
};

} // namespace lectoria
