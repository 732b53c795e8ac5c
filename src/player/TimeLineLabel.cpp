#include "player/TimeLineLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace lectoria {

TimeLineLabel::TimeLineLabel(const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

int TimeLineLabel::textWidth() const
{
    return static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_text)));
}

void TimeLineLabel::setText(const QString& text)
{
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    if (textWidth() > m_hintedWidth && textWidth() > width())
        updateGeometry();
    update();
}

void TimeLineLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QSize TimeLineLabel::sizeHint() const
{
    m_hintedWidth = textWidth();
    return { m_hintedWidth, static_cast<int>(std::ceil(QFontMetricsF(font()).height())) };
}

QSize TimeLineLabel::minimumSizeHint() const
{
    return { 0, sizeHint().height() };
}

void TimeLineLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(font());
    const QString shown = QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, width() + 0.5);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace lectoria
