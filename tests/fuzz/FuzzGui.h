#pragma once

#include <QGuiApplication>

namespace lectoria::fuzz {

// A GUI application for readers that lay out text (fonts need one); offscreen.
inline void ensureGuiApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = { name, nullptr };
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(argc, argv);
}

} // namespace lectoria::fuzz
