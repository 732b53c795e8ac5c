#pragma once

namespace lectoria {

// The desktop's alert sound, behind an interface so that tests can count it instead of hearing it.
class SystemSound {
public:
    virtual ~SystemSound() = default;

    virtual void beep() = 0;
};

} // namespace lectoria
