/*
 * Keeps the three parts of a line next to their joined text, and works out again at each paint how
 * much of it fits. setText compares the joined text with the current one and troubles the layout
 * only when the new text is wider than both the last size hint and the widget; sizeHint records
 * that hint in m_hintedWidth. Painting goes through shownText to the static fit, which takes plain
 * values and so works without a label.
 */
#include "player/TimeLineLabel.h"

#include "base/GraphemeBreaks.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace lectoria {

namespace {
// A lead cut shorter than this many characters tells nothing: the clocks show alone.
constexpr int kShortestLead = 3;
} // namespace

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

void TimeLineLabel::setText(const QString& lead, const QString& separator, const QString& tail)
{
    const QString text = lead.isEmpty() ? tail : lead + separator + tail;
    m_lead = lead;
    m_separator = separator;
    m_tail = tail;
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    // With a last hint of 120 and a width of 100, a text of 110 only repaints, because the layout
    // has already turned down 120; one of 130 asks again.
    if (textWidth() > m_hintedWidth && textWidth() > width())
        updateGeometry();
    update();
}

void TimeLineLabel::setColor(const QColor& color)
{
    m_color = color;
    update();
}

QString TimeLineLabel::fit(
    const QString& lead, const QString& separator, const QString& tail, const QFont& font, qreal width)
{
    const QFontMetricsF metrics(font);
    const QString whole = lead.isEmpty() ? tail : lead + separator + tail;
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    if (!lead.isEmpty()) {
        const qreal room = width - metrics.horizontalAdvance(separator + tail);
        // “Cha…” counts four and is kept, “Ch…” counts three and the lead is dropped.
        const QString shortened = metrics.elidedText(lead, Qt::ElideRight, room);
        // The ellipsis is one character of what elidedText gives back.
        if (GraphemeBreaks(shortened).count() > kShortestLead)
            return shortened + separator + tail;
    }
    return metrics.elidedText(tail, Qt::ElideRight, width);
}

QString TimeLineLabel::shownText() const
{
    // Half a point of slack, so a text wider than the label by a small fraction is not cut.
    return fit(m_lead, m_separator, m_tail, font(), width() + 0.5);
}

QSize TimeLineLabel::sizeHint() const
{
    m_hintedWidth = textWidth();
    return { m_hintedWidth, static_cast<int>(std::ceil(QFontMetricsF(font()).height())) };
}

QSize TimeLineLabel::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the label, and fit then shortens the text.
    return { 0, sizeHint().height() };
}

void TimeLineLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

} // namespace lectoria
