/*
 * Asks QDesktopServices to open the URL and ignores the returned result.
 */
#include "platform/desktop/DesktopUrlOpener.h"

#include <QDesktopServices>

namespace lectoria {

void DesktopUrlOpener::open(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

} // namespace lectoria
