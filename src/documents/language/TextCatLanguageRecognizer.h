#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace lectoria {

// Guesses the dominant language of a text with libexttextcat's n-gram models. Thread-safe.
class TextCatLanguageRecognizer {
public:
    static TextCatLanguageRecognizer& shared();
    ~TextCatLanguageRecognizer();

    // A language code, with "_" and the region when the model names one ("en", "zh_TW"); none when
    // the text is too short or matches no model clearly.
    std::optional<QString> dominantLanguage(const QString& text);

    // A model's name ("en--utf8", "zh-TW-utf8") as a language name of the spell checkers.
    static std::optional<QString> languageName(const QString& category);

private:
    TextCatLanguageRecognizer();

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace lectoria
