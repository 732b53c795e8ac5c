/*
 * Shows the application's error line and lets the user dismiss it. A click doesn't hide the strip
 * directly: dismiss asks the ErrorLine to clear itself, the line reports the change through
 * `observe`, and sync then reads the message again and shows or hides the strip.
 */
#include "mainwindow/ErrorStrip.h"

#include "ui/kit/ElidedLabel.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PlainButton.h"
#include "ui/kit/UiFont.h"

#include <QHBoxLayout>
#include <QPainter>

namespace lectoria {

namespace {

// The dismiss button: a 12-point cross in an 18-point square that takes clicks as a whole.
class DismissButton final : public PlainButton {
public:
    explicit DismissButton(QWidget* parent)
        : PlainButton(parent)
    {
        setFixedSize(18, 18);
        setAccessibleName(QStringLiteral("Dismiss"));
    }

protected:
    void paintContent(QPainter& painter) override
    {
        // In the 18-point square the centre is (9, 9), so the cross starts at (3, 3) with 3 points
        // free on each side. QRectF matters here: the integer centre of a QRect would be (8, 8).
        const QPointF topLeft = QRectF(rect()).center() - QPointF(6, 6);
        painter.drawPixmap(
            topLeft, IconImage::pixmap(AppIcon::close, 12, Palette::secondaryInk(), devicePixelRatioF()));
    }
};

} // namespace

ErrorStrip::ErrorStrip(ErrorLine line, QWidget* parent)
    : QWidget(parent)
    , m_line(std::move(line))
    , m_message(new ElidedLabel(QString(), 2, Qt::ElideRight, this))
    , m_dismiss(new DismissButton(this))
{
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(UiFont::system(12));
    m_message->setColor(Palette::ink());
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* warning = new IconImage(AppIcon::warning, 14, this);
    warning->setColor(Palette::warning());

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 9, 14, 9);
    layout->setSpacing(10);
    layout->addWidget(warning, 0, Qt::AlignVCenter);
    layout->addWidget(m_message, 1, Qt::AlignVCenter);
    // A gap of at least 8 between the message and the button, with the row's spacing either side.
    layout->addSpacing(8 + layout->spacing());
    layout->addWidget(m_dismiss, 0, Qt::AlignVCenter);

    connect(m_dismiss, &QAbstractButton::clicked, this, &ErrorStrip::dismiss);
    // The strip is the context, so the observation ends when it is destroyed. A message set
    // earlier raises no change, hence the direct call of sync below.
    if (m_line.observe)
        m_line.observe(this, [this] { sync(); });
    sync();
}

void ErrorStrip::dismiss()
{
    if (m_line.dismiss)
        m_line.dismiss();
}

void ErrorStrip::sync()
{
    // A line without a `message` function counts as having no message.
    const std::optional<QString> message = m_line.message ? m_line.message() : std::nullopt;
    // Verbatim, never looked up as a translation.
    if (message)
        m_message->setText(*message);
    setVisible(message.has_value());
}

void ErrorStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::paper());
    // Drawn after the paper, which would otherwise cover it.
    painter.fillRect(QRect(0, height() - 1, width(), 1), Palette::hairline());
}

} // namespace lectoria
