#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;

namespace lectoria {

// The key glyphs of a shortcut without boxes: one 15-point text per label, in order, a point
// apart (4 when a key is named by a word), in the surrounding foreground colour; the Super key
// shows as its glyph (keyCapGlyph).
class ShortcutCaps : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutCaps(const QStringList& labels, QWidget* parent = nullptr);

    QStringList labels() const { return m_labels; }
    void setLabels(const QStringList& labels);

private:
    QStringList m_labels;
    QList<QLabel*> m_glyphs;
};

} // namespace lectoria
