#pragma once

#include "ui/kit/ColorScheme.h"
#include "ui/kit/UiContext.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace lectoria::gallery {

// What a renderer is given: the scheme to draw in and a context whose seams are harmless fakes
// (preferences in a temporary file, no desktop lookups, window openers that do nothing).
struct Scene {
    ColorScheme scheme;
    UiContext context;
};

// Builds one screen or state as a widget; the gallery sizes it, draws it and deletes it.
using Renderer = std::function<QWidget*(const Scene& scene)>;

struct Screen {
    QString name; // the PNG is <name>-light.png / <name>-dark.png
    Renderer render;
    QList<ColorScheme> schemes;
    QSize size; // empty: the widget's size hint
};

// Every screen, in registration order.
std::vector<Screen>& screens();

// Adding a screen is one registration in a file of screens/:
//     static const gallery::Registration reg("library-empty", [](const gallery::Scene& scene) { … });
struct Registration {
    Registration(const QString& name, Renderer render,
        QList<ColorScheme> schemes = { ColorScheme::light, ColorScheme::dark }, QSize size = {});
};

// A plain panel in the scene's window colours with `margin` around a vertical layout, for
// composing several controls into one picture.
QWidget* panel(const Scene& scene, int margin = 24);

} // namespace lectoria::gallery
