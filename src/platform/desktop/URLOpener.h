#pragma once

#include <QUrl>

namespace lectoria {

// Opens a URL in the user's default web browser.
class URLOpener {
public:
    virtual ~URLOpener() = default;
    virtual void open(const QUrl& url) = 0;
};

} // namespace lectoria
