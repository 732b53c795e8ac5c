#pragma once

#include "ui/kit/GlassCard.h"

namespace lectoria {

// What the panel shows when the application gives it no content: the dark card with the
// application's name.
class MiniPlayerPlaceholder final : public GlassCard {
    Q_OBJECT
public:
    explicit MiniPlayerPlaceholder(QWidget* parent = nullptr);
};

} // namespace lectoria
