/*
 * Builds the whole list once, in the constructor: for each language a header, then a row for each
 * catalogue voice of that language, with both also noted in m_sections. A row paints itself from
 * its own copy of the voice and from its checked state, which is set when the row is built. A
 * click only passes the voice to the callback; nothing here moves the checkmark afterwards.
 */
#include "player/VoicePicker.h"

#include "ui/kit/IconImage.h"
#include "ui/kit/MonoLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PlainButton.h"
#include "ui/kit/ScrollIndicators.h"
#include "ui/kit/UiFont.h"
#include "ui/kit/VoiceAvatar.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace lectoria {

namespace {

constexpr int kWidth = 260;
constexpr int kHeight = 420;
constexpr int kPaddingX = 12;
constexpr int kRowPaddingY = 6;
constexpr int kAvatar = 26;
constexpr int kSpacing = 10;
constexpr int kLineSpacing = 1;
constexpr int kCheckmark = 14;

// One voice: portrait, name over the detail line, and the checkmark when it is the selected one.
class VoiceRow final : public PlainButton {
public:
    // Measures both fonts to fix the height: the taller of portrait and text, plus the padding
    // above and below. Two lines of 31 points together give 31 + 12 = 43; a text lower than the
    // portrait gives 26 + 12 = 38.
    VoiceRow(const DesktopVoice& voice, bool selected, QWidget* parent)
        : PlainButton(parent)
        , m_voice(voice)
        , m_detail(VoicePicker::detailLine(voice))
        , m_nameFont(UiFont::system(13))
        , m_detailFont(UiFont::system(11))
    {
        setAccessibleName(voice.name);
        setAccessibleDescription(m_detail);
        // Checkable so that the button's checked state can carry the selection, which paintContent
        // reads.
        setCheckable(true);
        setChecked(selected);
        // The rows share one parent, so an exclusive group would let one row change the state of
        // the others.
        setAutoExclusive(false);
        const int textHeight = static_cast<int>(
            std::ceil(QFontMetricsF(m_nameFont).height() + kLineSpacing + QFontMetricsF(m_detailFont).height()));
        setFixedHeight(std::max(kAvatar, textHeight) + 2 * kRowPaddingY);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // QAbstractButton calls this on a click to flip the checked state; the empty body leaves the
    // mark where it was.
    void nextCheckState() override { }

    // Works inwards from both edges, and the text gets what is left. In a row 260 wide the content
    // runs from 12 to 248 and the text starts at 12 + 26 + 10 = 48. It ends at 248, or at 248 - 14
    // - 10 = 224 when the checkmark is there, so it has 200 or 176 points.
    void paintContent(QPainter& painter) override
    {
        const QRectF bounds = QRectF(rect());
        if (isChecked())
            painter.fillRect(bounds, Palette::wash());
        const QRectF content = bounds.adjusted(kPaddingX, kRowPaddingY, -kPaddingX, -kRowPaddingY);
        const qreal ratio = devicePixelRatioF();
        painter.drawPixmap(QPointF(content.left(), content.center().y() - kAvatar / 2.0),
            VoiceAvatar::pixmap(m_voice, kAvatar, ratio));

        qreal right = content.right();
        if (isChecked()) {
            painter.drawPixmap(QPointF(right - kCheckmark, content.center().y() - kCheckmark / 2.0),
                IconImage::pixmap(AppIcon::checkmark, kCheckmark, Palette::ink(), ratio));
            right -= kCheckmark + kSpacing;
        }

        const QFontMetricsF name(m_nameFont);
        const QFontMetricsF detail(m_detailFont);
        const qreal textLeft = content.left() + kAvatar + kSpacing;
        // In a very narrow row the portrait and the checkmark leave less than nothing; the width
        // stops at zero rather than turning negative.
        const qreal textWidth = std::max<qreal>(0, right - textLeft);
        const qreal textHeight = name.height() + kLineSpacing + detail.height();
        const qreal top = content.center().y() - textHeight / 2;
        painter.setFont(m_nameFont);
        painter.setPen(Palette::ink());
        painter.drawText(QRectF(textLeft, top, textWidth, name.height()), Qt::AlignLeft | Qt::TextSingleLine,
            name.elidedText(m_voice.name, Qt::ElideRight, textWidth));
        painter.setFont(m_detailFont);
        painter.setPen(Palette::secondaryInk());
        painter.drawText(QRectF(textLeft, top + name.height() + kLineSpacing, textWidth, detail.height()),
            Qt::AlignLeft | Qt::TextSingleLine, detail.elidedText(m_detail, Qt::ElideRight, textWidth));
    }

private:
    DesktopVoice m_voice;
    QString m_detail;
    QFont m_nameFont;
    QFont m_detailFont;
};

} // namespace

VoicePicker::VoicePicker(
    const QString& selectedVoiceID, std::function<void(const DesktopVoice&)> onSelect, QWidget* parent)
    : QScrollArea(parent)
{
    // White in either colour scheme, scroll bar included.
    QPalette colors = Palette::qtPalette(ColorScheme::light);
    colors.setColor(QPalette::Window, Palette::white());
    colors.setColor(QPalette::Base, Palette::white());
    setPalette(colors);
    setAutoFillBackground(true);
    setFrameShape(QFrame::NoFrame);
    setFixedSize(kWidth, kHeight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    useScrollIndicators(this, ColorScheme::light);
    setWidgetResizable(true);

    // Made without a parent: setWidget below hands it to the scroll area, which owns it from then
    // on. The layout has to be in place before that call.
    auto* list = new QWidget;
    list->setPalette(colors);
    list->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(0);

    const QList<DesktopVoice>& catalog = DesktopVoice::catalog();
    // One pass over the catalogue per language brings scattered voices together: a catalogue of A,
    // B, A gives A with two rows, then B with one.
    for (const QString& language : languages()) {
        auto* header = new MonoLabel(language, Palette::secondaryInk(), list);
        header->setContentsMargins(kPaddingX, 12, kPaddingX, 4);
        layout->addWidget(header);
        Section section { language, header, {} };
        for (const DesktopVoice& voice : catalog) {
            if (voice.language != language)
                continue;
            auto* row = new VoiceRow(voice, voice.id == selectedVoiceID, list);
            // The lambda keeps copies of the callback and the voice, as the constructor's
            // arguments are gone by the time of a click.
            connect(row, &QAbstractButton::clicked, this, [onSelect, voice] {
                if (onSelect)
                    onSelect(voice);
            });
            layout->addWidget(row);
            section.rows.append(row);
        }
        m_sections.append(section);
    }
    // Takes up the height left over when the rows do not fill the view, so they stay together at
    // the top.
    layout->addStretch(1);
    setWidget(list);
}

QStringList VoicePicker::languages()
{
    QStringList languages;
    for (const DesktopVoice& voice : DesktopVoice::catalog()) {
        if (!languages.contains(voice.language))
            languages.append(voice.language);
    }
    return languages;
}

QString VoicePicker::detailLine(const DesktopVoice& voice)
{
    QString line = DesktopVoice::flagEmoji(voice.regionCode()) + QLatin1Char(' ') + voice.gender;
    if (voice.isRecommended)
        line += QStringLiteral(" \u00B7 Recommended");
    return line;
}

} // namespace lectoria
