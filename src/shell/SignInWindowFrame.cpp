/*
 * Wraps a content widget in a titled window with the light palette, without margins and sized by
 * its layout.
 */
#include "shell/SignInWindowFrame.h"

#include "ui/kit/Palette.h"

#include <QVBoxLayout>

namespace lectoria {

SignInWindowFrame::SignInWindowFrame(QWidget* content)
{
    setWindowTitle(QStringLiteral("Sign In"));
    setObjectName(QStringLiteral("signInWindow"));
    setPalette(Palette::qtPalette(ColorScheme::light));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window follows the content's size hint, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
}

} // namespace lectoria
