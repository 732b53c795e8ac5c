#include "player/NowPlayingText.h"

#include "playback/PlaybackModel.h"
#include "player/PlaybackProgress.h"
#include "player/TimeLineLabel.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/UiFont.h"

#include <QFontMetricsF>
#include <QVBoxLayout>

#include <algorithm>

namespace lectoria {

NowPlayingText::NowPlayingText(PlaybackModel& playback, ColorScheme scheme, QWidget* parent)
    : QWidget(parent)
    , m_playback(playback)
    // Two lines at most: the mini player's column is narrower than the words on one line.
    , m_empty(new ElidedLabel(QStringLiteral("Nothing playing"), 2, Qt::ElideRight, this))
    , m_title(new ElidedLabel(QString(), 1, Qt::ElideRight, this))
    , m_timeLine(new TimeLineLabel(UiFont::monospaced(11), playerChromeColors(scheme).secondary, this))
{
    const PlayerChromeColors colors = playerChromeColors(scheme);
    m_empty->setFont(UiFont::system(15));
    m_empty->setColor(colors.secondary);
    m_title->setFont(UiFont::system(15, FontWeight::medium));
    m_title->setColor(colors.primary);
    m_title->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Centred in whatever height it is given, so that the lines get the height their width needs.
    layout->addStretch(1);
    layout->addWidget(m_empty);
    layout->addWidget(m_title);
    layout->addWidget(m_timeLine);
    layout->addStretch(1);

    connect(&m_playback, &PlaybackModel::itemChanged, this, &NowPlayingText::sync);
    connect(&m_playback, &PlaybackModel::documentChanged, this, &NowPlayingText::syncTimeLine);
    connect(&m_playback, &PlaybackModel::playheadChanged, this, &NowPlayingText::syncTimeLine);
    sync();
}

QStringList NowPlayingText::shownTexts() const
{
    if (!m_empty->isHidden())
        return { m_empty->text() };
    return { m_title->text(), m_timeLine->text() };
}

void NowPlayingText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitEmptyLines();
}

void NowPlayingText::fitEmptyLines()
{
    // Two lines only where each word fits on one: a word is never broken, the line is shortened.
    const QFontMetricsF metrics(m_empty->font());
    qreal widest = 0;
    for (const QString& word : m_empty->text().split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    const int lines = widest <= width() ? 2 : 1;
    if (m_empty->maximumLines() != lines)
        m_empty->setMaximumLines(lines);
}

void NowPlayingText::sync()
{
    const std::optional<LibraryItem>& item = m_playback.item();
    m_empty->setVisible(!item);
    m_title->setVisible(item.has_value());
    m_timeLine->setVisible(item.has_value());
    if (item)
        m_title->setText(item->displayTitle());
    syncTimeLine();
}

void NowPlayingText::syncTimeLine()
{
    const std::optional<LibraryItem>& item = m_playback.item();
    if (!item)
        return;
    // The clocks apart from the label, so that a narrow column shortens the label and keeps them.
    m_timeLine->setText(item->sourceLabel(), nowPlayingSeparator(),
        nowPlayingClocks(playbackFraction(m_playback), m_playback.estimatedDuration()));
}

} // namespace lectoria
