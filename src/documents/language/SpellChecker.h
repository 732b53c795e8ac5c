#pragma once

#include <QString>
#include <QStringList>

namespace lectoria {

// A dictionary-backed spell checker. Used on the GUI thread only, `prepare` aside.
class SpellChecker {
public:
    virtual ~SpellChecker() = default;

    // Readies what checking `words` in `language` takes, so that the checks on the GUI thread need
    // not load anything (other words may still have to). Any thread; without words it readies what
    // it can before the words are known.
    virtual void prepare(const QString& /*language*/, const QStringList& /*words*/) { }

    // Language names: a language code, optionally followed by "_" and a region ("en_US").
    virtual QStringList availableLanguages() const = 0;
    // Whether `word` is spelled correctly in `language`, one of the available languages.
    virtual bool isSpelledCorrectly(const QString& word, const QString& language) = 0;
};

} // namespace lectoria
