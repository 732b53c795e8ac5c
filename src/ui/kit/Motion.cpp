#include "ui/kit/Motion.h"

namespace lectoria {

namespace {
bool g_animationsEnabled = true; // GUI thread only, like the widgets that read it
}

bool Motion::animationsEnabled()
{
    return g_animationsEnabled;
}

void Motion::setAnimationsEnabled(bool enabled)
{
    g_animationsEnabled = enabled;
}

} // namespace lectoria
