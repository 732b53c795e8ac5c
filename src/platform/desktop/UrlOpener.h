#pragma once

#include <QUrl>

namespace lectoria {

// Opens a URL in the user's default web browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl& url) = 0;
};

} // namespace lectoria
