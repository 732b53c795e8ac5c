#include "player/MiniPlayerReadButton.h"

#include "player/MouseDownActionOverlay.h"
#include "player/PlayerChromeColors.h"
#include "player/ShortcutCaps.h"
#include "ui/kit/ContinuousShape.h"
#include "ui/kit/GlobalShortcutKeys.h"
#include "ui/kit/IconImage.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace lectoria {

namespace {

constexpr int kGlyph = 20;
constexpr int kPadding = 13;
constexpr int kSpacing = 6;
constexpr qreal kCornerRadius = 22;

// A template image from an SVG resource, tinted with the foreground colour.
class TemplateImage final : public QWidget {
public:
    TemplateImage(QString path, int size, QWidget* parent)
        : QWidget(parent)
        , m_path(std::move(path))
        , m_size(size)
    {
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal ratio = devicePixelRatioF();
        const int pixels = std::max(1, static_cast<int>(std::lround(m_size * ratio)));
        QImage image = IconImage::renderTemplate(m_path, pixels, palette().color(foregroundRole()));
        image.setDevicePixelRatio(ratio);
        QPainter painter(this);
        painter.drawImage(QRectF(0, 0, m_size, m_size), image);
    }

private:
    QString m_path;
    int m_size;
};

} // namespace

MiniPlayerReadButton::MiniPlayerReadButton(std::function<void()> action, ColorScheme scheme, QWidget* parent)
    : PlainButton(parent)
    , m_scheme(scheme)
    , m_caps(nullptr)
    , m_overlay(nullptr)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, playerChromeColors(scheme).primary);
    setPalette(palette);
    setHelp(QStringLiteral("Read selected text"));
    // The panel never takes the focus; the button is reached by the pointer or accessibility.
    setFocusPolicy(Qt::NoFocus);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kPadding, 0, kPadding, 0);
    layout->setSpacing(kSpacing);
    layout->addWidget(new TemplateImage(readAloudIcon, kGlyph, this), 0, Qt::AlignVCenter);
    // The keys of the global shortcut show whether or not it is turned on, named as everywhere else.
    m_caps = new ShortcutCaps(globalShortcutKeys(), this);
    layout->addWidget(m_caps, 0, Qt::AlignVCenter);

    m_overlay = new MouseDownActionOverlay(action, this);
    m_overlay->raise();
    // Accessibility presses the button; the pointer never reaches it past the overlay.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });

    setFixedHeight(capsuleHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MiniPlayerReadButton::setShortcutKeys(const QStringList& keys)
{
    m_caps->setLabels(keys);
    // No keys reach the shortcut yet: the capsule names none.
    m_caps->setVisible(!keys.isEmpty());
    m_caps->adjustSize();
    updateGeometry();
}

QSize MiniPlayerReadButton::sizeHint() const
{
    return { layout()->sizeHint().width(), capsuleHeight };
}

QSize MiniPlayerReadButton::minimumSizeHint() const
{
    return sizeHint();
}

QPainterPath MiniPlayerReadButton::capsule() const
{
    return continuousRoundedRect(QRectF(rect()), kCornerRadius);
}

void MiniPlayerReadButton::resizeEvent(QResizeEvent* event)
{
    PlainButton::resizeEvent(event);
    // Over the whole frame, the corners beside the rounded ends included: a press anywhere on the
    // button acts at once, never on the release.
    m_overlay->setGeometry(rect());
}

void MiniPlayerReadButton::paintContent(QPainter& painter)
{
    painter.fillPath(capsule(), playerChromeColors(m_scheme).fill);
}

} // namespace lectoria
