/*
 * Puts one centred white label with the application's name on a dark GlassCard.
 */
#include "windows/MiniPlayerPlaceholder.h"

#include "ui/kit/Palette.h"
#include "ui/kit/UiFont.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lectoria {

MiniPlayerPlaceholder::MiniPlayerPlaceholder(QWidget* parent)
    : GlassCard(18, ColorScheme::dark, parent)
{
    auto* title = new QLabel(QStringLiteral("Lectoria"), this);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(UiFont::system(15, FontWeight::semibold));
    // Starts from the label's own palette, so only the text colour changes.
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, Palette::white());
    title->setPalette(palette);
    title->setAccessibleName(title->text());

    // Constructed with the card as parent, the layout installs itself on it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
}

} // namespace lectoria
