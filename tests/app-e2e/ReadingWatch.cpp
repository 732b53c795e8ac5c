/*
 * Observes a reading from outside the application: lit words from screen pixels, played time from
 * an accessible name, stored readings from the index on disk, and sound from the sink's sample
 * counts. For words, locate() has to succeed first, because it sets the screen area that now()
 * grabs; the waiting methods poll now() and add a box when it differs from the last one, and
 * follows() decides text order.
 */
#include "ReadingWatch.h"

#include "ScreenProbe.h"
#include "SinkListener.h"

#include "ui/kit/Palette.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cstdlib>

namespace lectoria::test {

SpokenWordWatch::SpokenWordWatch(AppUnderTest& app, QString readerName)
    : SpokenWordWatch(app, std::move(readerName), Palette::accent())
{
}

SpokenWordWatch::SpokenWordWatch(AppUnderTest& app, QString readerName, QColor lit)
    : m_app(app)
    , m_readerName(std::move(readerName))
    , m_lit(lit)
{
}

bool SpokenWordWatch::locate()
{
    const auto reader = m_app.waitFor(byName(m_readerName));
    const auto card = m_app.waitFor(byName(QStringLiteral("Progress"), QStringLiteral("progress bar")));
    if (!reader || !card)
        return false;
    const auto readerBox = m_app.accessibility().extents(*reader);
    const auto cardBox = m_app.accessibility().extents(*card);
    if (!readerBox || !cardBox)
        return false;
    m_area = *readerBox;
    // Ends the area above the card, so nothing drawn on the card is taken for a word. With the
    // reader's bottom at 899 and the card's top at 700, the bottom becomes 692; a card reaching
    // the reader's top leaves an empty area and makes this fail.
    m_area.setBottom(std::min(m_area.bottom(), cardBox->top() - 8));
    return !m_area.isEmpty();
}

std::optional<QRect> SpokenWordWatch::now() const
{
    return screenprobe::regionOf(screenprobe::grab(m_area), m_lit);
}

std::optional<QRect> SpokenWordWatch::waitForWord()
{
    std::optional<QRect> box;
    if (!waitUntil([&] { return (box = now()).has_value(); }))
        return std::nullopt;
    return box;
}

std::optional<QList<QRect>> SpokenWordWatch::wordsLitUntil(const std::function<bool()>& done)
{
    QList<QRect> seen;
    const bool ended = waitUntil([&] {
        if (const auto box = now(); box && (seen.isEmpty() || *box != seen.constLast()))
            seen.append(*box);
        // Asked after the look, so a word lit when the end comes is still recorded.
        return done();
    });
    if (!ended)
        return std::nullopt;
    return seen;
}

bool SpokenWordWatch::noneBefore(const QList<QRect>& words, const QRect& place)
{
    for (const QRect& word : words) {
        if (word != place && !follows(word, place)) {
            qWarning() << "lit before" << place << ":" << words;
            return false;
        }
    }
    return true;
}

// Needs a count of at least 1, since the result is the last box collected.
std::optional<QRect> SpokenWordWatch::waitForWords(int count)
{
    QList<QRect> seen;
    const bool advanced = waitUntil([&] {
        const auto box = now();
        if (box && (seen.isEmpty() || *box != seen.constLast()))
            seen.append(*box);
        return seen.size() >= count;
    });
    if (!advanced) {
        qWarning() << "words lit:" << seen;
        return std::nullopt;
    }
    for (qsizetype i = 0; i < seen.size(); ++i) {
        const QRect& box = seen.at(i);
        // A box taller than 40 pixels or wider than half the area is more than a single word: in
        // an area 800 wide, 400 passes and 401 does not.
        if (box.height() > 40 || box.width() > m_area.width() / 2 || (i > 0 && !follows(box, seen.at(i - 1)))) {
            qWarning() << "not one word after another:" << seen;
            return std::nullopt;
        }
    }
    return seen.constLast();
}

bool SpokenWordWatch::follows(const QRect& box, const QRect& before)
{
    // Boxes on one line may differ slightly in top edge, hence the tolerance. After a word at left
    // 50, top 100, bottom 119, a box at left 90, top 102 follows on the same line, and one at left
    // 10, top 130 follows on a later line.
    return box.top() > before.bottom() || (std::abs(box.top() - before.top()) < 4 && box.left() > before.left());
}

std::optional<int> playedSeconds(AppUnderTest& app)
{
    const auto line = app.waitFor(nameContaining(QStringLiteral(" / ")));
    if (!line)
        return std::nullopt;
    // Captures only the time before the slash: "1:05 / 2:14" gives 1 * 60 + 5 = 65.
    const auto match = QRegularExpression(QStringLiteral("(\\d+):(\\d\\d) / ")).match(app.accessibility().name(*line));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt() * 60 + match.captured(2).toInt();
}

QJsonArray storedReadings(const AppHome& home)
{
    QFile file(home.libraryIndex());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Malformed JSON or a missing list also ends as an empty array, so callers cannot tell it from
    // an empty library.
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("items")).toArray();
}

bool staysQuiet(SinkListener& listener)
{
    // What was queued before the pause drains first.
    listener.reset();
    // Time is measured in samples received, so a sink that delivers none times out and yields
    // false rather than passing as quiet. Half a second is discarded, then a full second must
    // contain no loud sample.
    if (!waitUntil([&] { return listener.samples() > SinkListener::sampleRate / 2; }))
        return false;
    listener.reset();
    return waitUntil([&] { return listener.samples() > SinkListener::sampleRate; }) && listener.loudSamples() == 0;
}

bool soundIsHeard(SinkListener& listener)
{
    // Clears the counts so that sound from before the call does not satisfy the wait.
    listener.reset();
    return waitUntil([&] { return listener.loudSeconds() > 0.5; });
}

} // namespace lectoria::test
