#include "player/NowPlayingText.h"

#include "playback/PlaybackModel.h"
#include "player/PlaybackProgress.h"
#include "player/TimeLineLabel.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/UiFont.h"

#include <QVBoxLayout>

namespace lectoria {

NowPlayingText::NowPlayingText(PlaybackModel& playback, ColorScheme scheme, QWidget* parent)
    : QWidget(parent)
    , m_playback(playback)
    // One line, as the title: beside the error badge there is room for a few letters only.
    , m_empty(new ElidedLabel(QStringLiteral("Nothing playing"), 1, Qt::ElideRight, this))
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
    layout->addWidget(m_empty);
    layout->addWidget(m_title);
    layout->addWidget(m_timeLine);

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
    m_timeLine->setText(
        nowPlayingTimeLine(item->sourceLabel(), playbackFraction(m_playback), m_playback.estimatedDuration()));
}

} // namespace lectoria
