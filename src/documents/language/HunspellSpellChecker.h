#pragma once

#include "documents/language/SpellChecker.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class Hunspell;

namespace lectoria {

// The spell checker over the installed Hunspell dictionaries (`<name>.aff` and `<name>.dic` pairs);
// a language's dictionary is loaded on first use and kept.
class HunspellSpellChecker : public SpellChecker {
public:
    explicit HunspellSpellChecker(QStringList dictionaryFolders = defaultDictionaryFolders());
    ~HunspellSpellChecker() override;

    // The process-wide instance, for the GUI thread.
    static HunspellSpellChecker& shared();
    static QStringList defaultDictionaryFolders();

    QStringList availableLanguages() const override;
    bool isSpelledCorrectly(const QString& word, const QString& language) override;

private:
    struct Dictionary;
    Dictionary* dictionary(const QString& language);

    std::map<QString, QString> m_paths; // language → path without the extension, in name order
    std::map<QString, std::unique_ptr<Dictionary>> m_loaded;
};

} // namespace lectoria
