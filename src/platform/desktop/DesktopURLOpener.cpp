/*
 * Asks QDesktopServices to open the URL and ignores the returned result.
 */
#include "platform/desktop/DesktopURLOpener.h"

#include <QDesktopServices>

namespace lectoria {

void DesktopURLOpener::open(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

} // namespace lectoria
