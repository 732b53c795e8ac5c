/*
 * Maps a voice id to the language and gender to synthesise it with, by searching a constant table
 * from the top. The table never changes, so lookups need no lock.
 */
#include "SynthesisVoice.h"

#include <array>

namespace lectoria::reference {

namespace {

// Plain pointers to literals let the table be built at compile time; forID makes the owning
// strings for the matching entry alone.
struct Entry {
    const char* id;
    const char* language;
    SynthesisVoice::Gender gender;
};

using G = SynthesisVoice::Gender;

// The 27 voices of the application's catalogue, by locale and gender.
constexpr std::array<Entry, 27> voices { {
    { "af_heart", "en-us", G::female },
    { "af_bella", "en-us", G::female },
    { "af_nicole", "en-us", G::female },
    { "af_sarah", "en-us", G::female },
    { "am_fenrir", "en-us", G::male },
    { "am_michael", "en-us", G::male },
    { "am_puck", "en-us", G::male },
    { "am_echo", "en-us", G::male },
    { "bf_alice", "en-gb", G::female },
    { "bf_emma", "en-gb", G::female },
    { "bf_lily", "en-gb", G::female },
    { "bm_daniel", "en-gb", G::male },
    { "bm_george", "en-gb", G::male },
    { "bm_lewis", "en-gb", G::male },
    { "jf_alpha", "ja", G::female },
    { "jm_kumo", "ja", G::male },
    { "zf_xiaoxiao", "cmn", G::female },
    { "zm_yunjian", "cmn", G::male },
    { "ef_dora", "es", G::female },
    { "em_alex", "es", G::male },
    { "ff_siwis", "fr", G::female },
    { "hf_alpha", "hi", G::female },
    { "hm_omega", "hi", G::male },
    { "if_sara", "it", G::female },
    { "im_nicola", "it", G::male },
    { "pf_dora", "pt-br", G::female },
    { "pm_alex", "pt-br", G::male },
} };

} // namespace

std::optional<SynthesisVoice> SynthesisVoice::forID(const QString& id)
{
    for (const Entry& entry : voices) {
        // The whole id has to match: af_heart gives en-us and female, while AF_HEART, af_ or an
        // empty id runs through the table and gives nothing.
        if (id == QLatin1String(entry.id))
            return SynthesisVoice { id, QByteArray(entry.language), entry.gender };
    }
    return std::nullopt;
}

} // namespace lectoria::reference
