#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace lectoria::reference {

// How the service speaks one voice of the application's catalogue: the synthesiser's language and
// the voice's gender.
struct SynthesisVoice {
    enum class Gender { female, male };

    QString id;
    QByteArray language; // synthesiser language name
    Gender gender = Gender::female;

    bool operator==(const SynthesisVoice&) const = default;

    // The voice with exactly this id (case-sensitive), or nothing for an id outside the catalogue.
    static std::optional<SynthesisVoice> forID(const QString& id);
};

} // namespace lectoria::reference
