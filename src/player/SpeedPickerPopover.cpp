/*
 * Builds a column of speed rows and reports a click through onSelect. The checkmark is fixed when
 * the list is built: a click neither moves it nor closes the list, which is left to the owner's
 * callback. Both functions passed in are called without a test, so they must not be empty.
 */
#include "player/SpeedPickerPopover.h"

#include "ui/kit/IconImage.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PlainButton.h"
#include "ui/kit/UiFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace lectoria {

namespace {

constexpr int kWidth = 110;
constexpr int kPadding = 6;
constexpr int kRowSpacing = 2;
constexpr int kRowPaddingX = 10;
constexpr int kRowPaddingY = 6;
constexpr int kCheckmark = 14;
constexpr int kMinimumGap = 16;

// A speed: its label on the left, the checkmark on the right when it is the selected one.
class SpeedRow final : public PlainButton {
public:
    SpeedRow(const QString& label, bool selected, QWidget* parent)
        : PlainButton(parent)
    {
        setText(label);
        setAccessibleName(label);
        setCheckable(true);
        setChecked(selected);
        // Checking is the selection shown, not a toggle the user flips.
        setAutoExclusive(false);
        setFont(UiFont::system(13, FontWeight::semibold));
        const QFontMetricsF metrics(font());
        const int textHeight = static_cast<int>(std::ceil(metrics.height()));
        // The taller of text and checkmark sets the height, so checked and unchecked rows match:
        // text 16 high gives 16 + 2 * 6 = 28.
        setFixedHeight(std::max(textHeight, kCheckmark) + 2 * kRowPaddingY);
        // Room for the checkmark is counted in unselected rows as well. A label 30 wide needs 30 +
        // 16 + 14 + 20 = 80, within the 98 that the list's padding leaves of its 110.
        setMinimumWidth(static_cast<int>(std::ceil(metrics.horizontalAdvance(label))) + kMinimumGap + kCheckmark
            + 2 * kRowPaddingX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // A click on a checkable button would normally flip its checked state. Doing nothing here
    // keeps the checkmark on the selected speed, while clicked is still emitted.
    void nextCheckState() override { }

    void paintContent(QPainter& painter) override
    {
        const QRectF content = QRectF(rect()).adjusted(kRowPaddingX, kRowPaddingY, -kRowPaddingX, -kRowPaddingY);
        painter.setFont(font());
        painter.setPen(Palette::ink());
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        if (isChecked()) {
            // The mark ends at the right padding: in a row 98 wide the content ends at 88, so the
            // mark starts at 74.
            const QPointF topLeft(content.right() - kCheckmark, content.center().y() - kCheckmark / 2.0);
            painter.drawPixmap(
                topLeft, IconImage::pixmap(AppIcon::checkmark, kCheckmark, Palette::ink(), devicePixelRatioF()));
        }
    }
};

} // namespace

SpeedPickerPopover::SpeedPickerPopover(const QList<double>& speeds, double selectedSpeed,
    std::function<QString(double)> label, std::function<void(double)> onSelect, QWidget* parent)
    : QWidget(parent)
{
    QPalette colors = palette();
    colors.setColor(QPalette::Window, Palette::white());
    colors.setColor(QPalette::WindowText, Palette::ink());
    setPalette(colors);
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(kRowSpacing);
    for (double speed : speeds) {
        // The comparison is exact, so a selected speed that is not in the list, such as 1.1,
        // leaves all rows unchecked.
        auto* row = new SpeedRow(label(speed), speed == selectedSpeed, this);
        // Each row holds its own copy of the callback and its speed, since the constructor's
        // arguments are gone by the time of a click.
        QObject::connect(row, &QAbstractButton::clicked, this, [onSelect, speed] { onSelect(speed); });
        layout->addWidget(row);
        m_rows.append(row);
    }
}

} // namespace lectoria
