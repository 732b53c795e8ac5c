#pragma once

#include "documents/language/SpellChecker.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>

class Hunspell;

namespace lectoria {

// The spell checker over the installed Hunspell dictionaries (`<name>.aff` and `<name>.dic` pairs).
// With a cache folder, the words prepared are answered by the dictionary's word list
// (DictionaryWordList) there. While there is none, the first use of the dictionary writes it (beside
// the work, at low priority), and the words are answered by Hunspell loaded with their roots alone,
// as they are for a dictionary with too many forms for a list. The whole dictionary is loaded, and
// kept, only for words neither can answer.
class HunspellSpellChecker : public SpellChecker {
public:
    explicit HunspellSpellChecker(
        QStringList dictionaryFolders = defaultDictionaryFolders(), QString cacheFolder = QString());
    ~HunspellSpellChecker() override;

    // The process-wide instance, for the GUI thread (and `prepare` on any), with the default cache
    // folder. Never destroyed: freeing a dictionary's tables at exit costs more than a short import;
    // a word list being written is told to stop when the application ends, and is not waited for.
    static HunspellSpellChecker& shared();
    static QStringList defaultDictionaryFolders();
    // <cache home>/LectoriaMac/Dictionaries (made when a list is written).
    static QString defaultCacheFolder();

    // Where the language's word list is kept; empty without a cache folder or such a language.
    QString wordListPath(const QString& language) const;
    // Writes the language's word list now, on this thread; true when one was written.
    bool writeWordList(const QString& language) const;
    // Whether the language's word list is whole, current and answers words.
    bool usesWordList(const QString& language) const;
    // Whether the language's whole dictionary is loaded.
    bool loadedDictionary(const QString& language);

    // Held by an import while the user waits for it: word lists wait to be written until none is
    // held, so that building one neither slows the import nor adds its memory to the import's.
    class ImportRunning {
    public:
        ImportRunning();
        ~ImportRunning();
        ImportRunning(const ImportRunning&) = delete;
        ImportRunning& operator=(const ImportRunning&) = delete;
    };

    QStringList availableLanguages() const override;
    void prepare(const QString& language, const QStringList& words) override;
    bool isSpelledCorrectly(const QString& word, const QString& language) override;

private:
    struct Dictionary;
    class Writers;
    Dictionary* dictionary(const QString& language);

    void writeWordListAside(const QString& language);

    std::map<QString, QString> m_paths; // language → path without the extension, in name order
    QString m_cacheFolder;
    std::mutex m_loading; // guards m_loaded; a dictionary, once made, stays
    std::map<QString, std::unique_ptr<Dictionary>> m_loaded;
    std::unique_ptr<Writers> m_writers;
};

} // namespace lectoria
