#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

namespace lectoria::gallery {

// Sample documents for the pictures, written into `folder`; each returns the file's path.
namespace fixtures {
QString writePDF(const QString& path, const QString& title, const QColor& accent);
QString writeEPUB(const QString& folder, const QString& title, const QColor& background);
// A Word or OpenDocument file carrying a stored preview (a small page picture) of `accent`.
QString writeDocxWithPreview(const QString& folder, const QColor& accent);
QString writeDocxWithoutPreview(const QString& folder);
QString writeODTWithPreview(const QString& folder, const QColor& accent);
QString writeText(const QString& path, const QString& text);
} // namespace fixtures

// Waits (running the event loop) until every document thumbnail inside `widget` has had its
// answer, or a few seconds have passed.
void waitForThumbnails(QWidget* widget);

// Moves an open popover into `page` as a child, placed above `anchor` as it opens on screen,
// so that one picture holds both.
void embedPopoverAbove(QWidget* popover, QWidget* anchor, QWidget* page);

// Runs `open`, which opens a menu or a list as the application does (a nested event loop, as a
// context menu's, included), and draws the popup window it showed into `page` where it stood, so
// that the picture shows it in the colours it was given. Returns whether a popup showed.
bool embedOpenedPopup(QWidget* page, const std::function<void()>& open);

} // namespace lectoria::gallery
