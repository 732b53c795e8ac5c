#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace lectoria::reference {

// One spoken word: its start in seconds into the chunk's audio (as a gapless decoder plays it) and
// its half-open UTF-16 range in the chunk's text.
struct SpeechMark {
    double time = 0;
    qint64 start = 0;
    qint64 end = 0;

    bool operator==(const SpeechMark&) const = default;

    // The value of the "X-Speech-Marks" header: base64 of a JSON array of word marks.
    static QByteArray headerValue(const QList<SpeechMark>& marks);
};

} // namespace lectoria::reference
