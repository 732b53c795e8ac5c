#include "documents/language/HunspellSpellChecker.h"

#include <QDir>
#include <QFileInfo>

#include <hunspell.hxx>
#include <unicode/ucnv.h>

#include <string>

namespace lectoria {

struct HunspellSpellChecker::Dictionary {
    std::unique_ptr<Hunspell> hunspell;
    UConverter* converter = nullptr; // null for UTF-8 dictionaries

    ~Dictionary()
    {
        if (converter)
            ucnv_close(converter);
    }

    // The word in the dictionary's encoding; none when it has characters the encoding lacks.
    std::optional<std::string> encode(const QString& word) const
    {
        if (!converter)
            return word.toStdString();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_reset(converter);
        std::string bytes(
            static_cast<size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(word.size(), ucnv_getMaxCharSize(converter))), '\0');
        const int32_t length = ucnv_fromUChars(converter, bytes.data(), static_cast<int32_t>(bytes.size()),
            reinterpret_cast<const UChar*>(word.utf16()), static_cast<int32_t>(word.size()), &status);
        if (U_FAILURE(status))
            return std::nullopt;
        bytes.resize(static_cast<size_t>(length));
        return bytes;
    }
};

HunspellSpellChecker::HunspellSpellChecker(QStringList dictionaryFolders)
{
    for (const QString& folder : dictionaryFolders) {
        const QDir dir(folder);
        for (const QFileInfo& info : dir.entryInfoList({ QStringLiteral("*.dic") }, QDir::Files | QDir::Readable)) {
            const QString base = info.absolutePath() + u'/' + info.completeBaseName();
            if (QFileInfo::exists(base + QStringLiteral(".aff")))
                m_paths.try_emplace(info.completeBaseName(), base);
        }
    }
}

HunspellSpellChecker::~HunspellSpellChecker() = default;

HunspellSpellChecker& HunspellSpellChecker::shared()
{
    static HunspellSpellChecker* const checker = new HunspellSpellChecker();
    return *checker;
}

QStringList HunspellSpellChecker::defaultDictionaryFolders()
{
    return { QStringLiteral("/usr/share/hunspell") };
}

QStringList HunspellSpellChecker::availableLanguages() const
{
    QStringList languages;
    for (const auto& entry : m_paths)
        languages.append(entry.first);
    return languages;
}

void HunspellSpellChecker::prepare(const QString& language)
{
    dictionary(language);
}

HunspellSpellChecker::Dictionary* HunspellSpellChecker::dictionary(const QString& language)
{
    const std::lock_guard lock(m_loading);
    if (auto loaded = m_loaded.find(language); loaded != m_loaded.end())
        return loaded->second.get();
    const auto path = m_paths.find(language);
    if (path == m_paths.end())
        return nullptr;
    auto dictionary = std::make_unique<Dictionary>();
    dictionary->hunspell
        = std::make_unique<Hunspell>(QFile::encodeName(path->second + QStringLiteral(".aff")).constData(),
            QFile::encodeName(path->second + QStringLiteral(".dic")).constData());
    const std::string encoding = dictionary->hunspell->get_dict_encoding();
    if (QByteArray::fromStdString(encoding).toUpper() != "UTF-8") {
        UErrorCode status = U_ZERO_ERROR;
        dictionary->converter = ucnv_open(encoding.c_str(), &status);
        if (U_FAILURE(status))
            return nullptr;
        ucnv_setFromUCallBack(dictionary->converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    return m_loaded.emplace(language, std::move(dictionary)).first->second.get();
}

bool HunspellSpellChecker::isSpelledCorrectly(const QString& word, const QString& language)
{
    Dictionary* dictionary = this->dictionary(language);
    if (!dictionary)
        return false;
    const auto encoded = dictionary->encode(word);
    return encoded && dictionary->hunspell->spell(*encoded);
}

} // namespace lectoria
