/*
 * Keeps the shared list that static registrations fill before main walks it, and builds the plain
 * page some renderers start from.
 */
#include "Gallery.h"

#include "ui/kit/Palette.h"

#include <QVBoxLayout>

namespace lectoria::gallery {

std::vector<Screen>& screens()
{
    // Built on the first call, so registrations in other files can run in whatever order.
    static std::vector<Screen> all;
    return all;
}

Registration::Registration(const QString& name, Renderer render, QList<ColorScheme> schemes, QSize size)
{
    screens().push_back({ name, std::move(render), std::move(schemes), size });
}

QWidget* panel(const Scene& scene, int margin)
{
    auto* widget = new QWidget;
    widget->setPalette(Palette::qtPalette(scene.scheme));
    widget->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(16);
    return widget;
}

} // namespace lectoria::gallery
