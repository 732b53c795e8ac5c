#pragma once

#include "app/SystemSound.h"

namespace lectoria {

// The desktop's own alert sound.
class DesktopSystemSound final : public SystemSound {
public:
    void beep() override;
};

} // namespace lectoria
