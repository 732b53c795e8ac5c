/*
 * Wraps a RailIconLabel in a button: the child label does the drawing, while the button takes the
 * clicks, fixes its size to the label's and passes selection on.
 */
#include "mainwindow/RailButton.h"

#include "mainwindow/RailIconLabel.h"

namespace lectoria {

RailButton::RailButton(AppIcon icon, const QString& text, bool isFilled, QWidget* parent)
    : PlainButton(parent)
    , m_label(new RailIconLabel(icon, false, isFilled, this))
{
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_label->move(0, 0);
    setFixedSize(RailIconLabel::kSide, RailIconLabel::kSide);
    setText(text);
}

void RailButton::setSelected(bool selected)
{
    // Kept here too, because the label offers no way to read its selection back.
    m_selected = selected;
    m_label->setSelected(selected);
}

void RailButton::setText(const QString& text)
{
    setHelp(text);
    setAccessibleName(text);
}

QSize RailButton::sizeHint() const
{
    return { RailIconLabel::kSide, RailIconLabel::kSide };
}

void RailButton::paintContent(QPainter&)
{
    // The label draws itself.
}

} // namespace lectoria
