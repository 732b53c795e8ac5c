/*
 * Shows a shortcut as a row of text labels, one per key. setLabels() rebuilds the whole row when
 * the list changes, and needs the layout that the constructor installs before calling it.
 */
#include "player/ShortcutCaps.h"

#include "ui/kit/GlobalShortcutKeys.h"
#include "ui/kit/UiFont.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace lectoria {

ShortcutCaps::ShortcutCaps(const QStringList& labels, QWidget* parent)
    : QWidget(parent)
{
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setLabels(labels);
}

void ShortcutCaps::setLabels(const QStringList& labels)
{
    if (labels == m_labels && !m_glyphs.isEmpty())
        return;
    m_labels = labels;
    // Deleting a label also removes it from the layout, so the row is empty before the new ones go
    // in.
    qDeleteAll(m_glyphs);
    m_glyphs.clear();
    auto* row = static_cast<QHBoxLayout*>(layout());
    // Single glyphs sit a point apart; a key named by a word ("Ctrl") needs a gap to read apart.
    const bool hasWord
        = std::any_of(labels.begin(), labels.end(), [](const QString& label) { return keyCapGlyph(label).size() > 1; });
    // One word widens the gaps of the whole row: "Ctrl" beside a single glyph gives 4 throughout.
    row->setSpacing(hasWord ? 4 : 1);
    for (const QString& label : labels) {
        auto* glyph = new QLabel(keyCapGlyph(label), this);
        glyph->setAccessibleName(label);
        glyph->setTextFormat(Qt::PlainText);
        glyph->setFont(UiFont::system(15));
        glyph->setForegroundRole(QPalette::WindowText);
        row->addWidget(glyph, 0, Qt::AlignVCenter);
        m_glyphs.append(glyph);
    }
    updateGeometry();
}

} // namespace lectoria
