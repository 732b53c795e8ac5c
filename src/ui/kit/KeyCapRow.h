#pragma once

#include <QStringList>
#include <QWidget>

class QHBoxLayout;

namespace lectoria {

class KeyCap;

// A shortcut's keys as a row of key caps, one a label, `spacing` points apart.
class KeyCapRow : public QWidget {
    Q_OBJECT
public:
    explicit KeyCapRow(const QStringList& keys, int spacing, QWidget* parent = nullptr);

    QStringList keys() const { return m_keys; }
    void setKeys(const QStringList& keys);
    QList<KeyCap*> caps() const { return m_caps; }

private:
    QHBoxLayout* m_layout;
    QStringList m_keys;
    QList<KeyCap*> m_caps;
};

} // namespace lectoria
