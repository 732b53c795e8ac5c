#pragma once

#include "ui/kit/FileTypeIcon.h"

#include <QPixmap>
#include <QWidget>

namespace lectoria {

// A document-type badge in its own colours: a page with a folded corner and a coloured band that
// carries the type's short name, exactly `size` by `size` points.
class FileTypeImage : public QWidget {
    Q_OBJECT
public:
    FileTypeImage(FileTypeIcon icon, int size, QWidget* parent = nullptr);

    FileTypeIcon icon() const { return m_icon; }
    void setIcon(FileTypeIcon icon);
    QSize sizeHint() const override;

    // The badge at `devicePixelRatio`, cached per type, size and ratio.
    static QPixmap pixmap(FileTypeIcon icon, int size, qreal devicePixelRatio);
    // The band colour of a type.
    static QColor bandColor(FileTypeIcon icon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FileTypeIcon m_icon;
    int m_size;
};

} // namespace lectoria
