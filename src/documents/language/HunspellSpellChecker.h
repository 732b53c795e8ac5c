#pragma once

#include "documents/language/SpellChecker.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>

class Hunspell;

namespace lectoria {

// The spell checker over the installed Hunspell dictionaries (`<name>.aff` and `<name>.dic` pairs);
// a language's dictionary is loaded on first use and kept.
class HunspellSpellChecker : public SpellChecker {
public:
    explicit HunspellSpellChecker(QStringList dictionaryFolders = defaultDictionaryFolders());
    ~HunspellSpellChecker() override;

    // The process-wide instance, for the GUI thread (and `prepare` on any). Never destroyed:
    // freeing a dictionary's tables at exit costs more than a short import.
    static HunspellSpellChecker& shared();
    static QStringList defaultDictionaryFolders();

    QStringList availableLanguages() const override;
    void prepare(const QString& language) override;
    bool isSpelledCorrectly(const QString& word, const QString& language) override;

private:
    struct Dictionary;
    Dictionary* dictionary(const QString& language);

    std::map<QString, QString> m_paths; // language → path without the extension, in name order
    std::mutex m_loading; // guards m_loaded; a dictionary, once loaded, is only read
    std::map<QString, std::unique_ptr<Dictionary>> m_loaded;
};

} // namespace lectoria
