#pragma once

#include "AppUnderTest.h"

#include <QColor>
#include <QJsonArray>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

#include <optional>

namespace lectoria::test {

class SinkListener;

// Where the spoken word is lit in a reader (the text, the PDF's pages or a document's pages): the
// plates in their colour, above the player card that floats over the reader's foot.
class SpokenWordWatch {
public:
    // `readerName` is the reader's accessible name; `lit` the colour its plates show on screen.
    explicit SpokenWordWatch(AppUnderTest& app, QString readerName = QStringLiteral("Reading text"));
    SpokenWordWatch(AppUnderTest& app, QString readerName, QColor lit);

    // Finds the reader and the card on screen; again after the window changed.
    bool locate();
    // The lit word's box now, within the reader's visible part.
    std::optional<QRect> now() const;
    // Waits for a lit word.
    std::optional<QRect> waitForWord();
    // Every word lit until `done` holds (asked between looks), in order; nothing when it never does.
    std::optional<QList<QRect>> wordsLitUntil(const std::function<bool()>& done);
    // Whether none of `words` lies before `place` in the text: a start there or later.
    static bool noneBefore(const QList<QRect>& words, const QRect& place);
    // Watches until `count` different words have been lit one after another, each word-sized and
    // later in the text than the one before; the last one lit.
    std::optional<QRect> waitForWords(int count);
    // Whether `box` lies later in the text than `before` (a later line, or further along the same one).
    static bool follows(const QRect& box, const QRect& before);

private:
    AppUnderTest& m_app;
    QString m_readerName;
    QColor m_lit;
    QRect m_area;
};

// The seconds played as the player card's time line shows them ("Pasted text · 0:05 / 0:14").
std::optional<int> playedSeconds(AppUnderTest& app);
// The library's readings as the index on disk holds them, newest first.
QJsonArray storedReadings(const AppHome& home);
// Waits until the null sink has been quiet for a second of its own clock.
bool staysQuiet(SinkListener& listener);
// Waits until the sink has played half a second of sound from now on.
bool soundIsHeard(SinkListener& listener);

} // namespace lectoria::test
