#pragma once

#include <QWidget>

namespace lectoria {

// The window "Sign In": light, fixed to its content's size.
class SignInWindowFrame final : public QWidget {
    Q_OBJECT
public:
    // Takes `content` as its child.
    explicit SignInWindowFrame(QWidget* content);
};

} // namespace lectoria
