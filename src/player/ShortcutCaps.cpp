#include "player/ShortcutCaps.h"

#include "ui/kit/UiFont.h"

#include <QHBoxLayout>
#include <QLabel>

namespace lectoria {

ShortcutCaps::ShortcutCaps(const QStringList& labels, QWidget* parent)
    : QWidget(parent)
    , m_labels(labels)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (const QString& label : labels) {
        auto* glyph = new QLabel(label, this);
        glyph->setTextFormat(Qt::PlainText);
        glyph->setFont(UiFont::system(15));
        glyph->setForegroundRole(QPalette::WindowText);
        layout->addWidget(glyph, 0, Qt::AlignVCenter);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace lectoria
