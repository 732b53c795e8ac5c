#pragma once

#include "speech/SpeechChunk.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace lectoria {

// A reading text cut into chunks for one voice. Immutable once built, so one document is shared
// between threads through `std::shared_ptr<const SpeechDocument>`.
struct SpeechDocument {
    QUuid itemID;
    QString text;
    qint64 length = 0; // UTF-16 units
    QString voiceID;
    QString meteringID; // lower-case canonical form of itemID
    std::vector<SpeechChunk> chunks;
    double estimatedDuration = 0; // sum of the chunks' estimates, in chunk order

    // Chunks and hashes the text; pure, meant for a background thread.
    static std::shared_ptr<const SpeechDocument> build(
        const QUuid& itemID, const QString& text, const QString& voiceID);

    // The first chunk whose range ends after `offset` (the next chunk for a blank stretch), or none
    // at or past the end of the last chunk.
    std::optional<qint64> chunkIndexContaining(qint64 offset) const;
};

} // namespace lectoria
