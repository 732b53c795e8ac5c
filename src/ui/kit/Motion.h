#pragma once

namespace lectoria {

// Whether kit controls animate their changes (switch knobs, spinners). Tests and the screenshot
// tool turn animations off, so every state is drawn at once and in its final form.
class Motion {
public:
    Motion() = delete;
    static bool animationsEnabled();
    static void setAnimationsEnabled(bool enabled);
};

} // namespace lectoria
