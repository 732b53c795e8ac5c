/*
 * Shows a list of keys as caps in a horizontal layout and rebuilds all the caps when the list
 * changes.
 */
#include "ui/kit/KeyCapRow.h"

#include "ui/kit/KeyCap.h"

#include <QHBoxLayout>

namespace lectoria {

KeyCapRow::KeyCapRow(const QStringList& keys, int spacing, QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setKeys(keys);
}

void KeyCapRow::setKeys(const QStringList& keys)
{
    if (keys == m_keys && !m_caps.isEmpty())
        return;
    m_keys = keys;
    // Deleting a cap also removes it from the layout; pointers obtained earlier from `caps()` are
    // invalid afterwards.
    qDeleteAll(m_caps);
    m_caps.clear();
    for (const QString& key : keys) {
        auto* cap = new KeyCap(key, this);
        m_layout->addWidget(cap);
        m_caps.append(cap);
    }
    updateGeometry();
}

} // namespace lectoria
