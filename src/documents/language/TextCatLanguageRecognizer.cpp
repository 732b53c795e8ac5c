#include "documents/language/TextCatLanguageRecognizer.h"

#include <QRegularExpression>
#include <QStringList>

#include <mutex>

#include <textcat.h>

namespace lectoria {

struct TextCatLanguageRecognizer::State {
    std::mutex mutex;
    void* handle = nullptr;
};

TextCatLanguageRecognizer::TextCatLanguageRecognizer()
    : m_state(std::make_unique<State>())
{
    m_state->handle = special_textcat_Init("/usr/share/libexttextcat/fpdb.conf", "/usr/share/libexttextcat/");
}

TextCatLanguageRecognizer::~TextCatLanguageRecognizer()
{
    if (m_state->handle)
        textcat_Done(m_state->handle);
}

TextCatLanguageRecognizer& TextCatLanguageRecognizer::shared()
{
    // Never destroyed: freeing the models at exit costs a short import a good part of its time.
    static TextCatLanguageRecognizer* const recognizer = new TextCatLanguageRecognizer();
    return *recognizer;
}

std::optional<QString> TextCatLanguageRecognizer::languageName(const QString& category)
{
    // "<language>-<region or script>-<encoding>"; only a two-letter region is kept.
    const QStringList parts = category.split(u'-');
    if (parts.isEmpty() || parts.front().isEmpty())
        return std::nullopt;
    static const QRegularExpression region(QStringLiteral("^[A-Z]{2}$"));
    if (parts.size() >= 3 && region.match(parts[1]).hasMatch())
        return parts[0] + u'_' + parts[1];
    return parts[0];
}

std::optional<QString> TextCatLanguageRecognizer::dominantLanguage(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    QString answer;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->handle)
            return std::nullopt;
        answer
            = QString::fromUtf8(textcat_Classify(m_state->handle, utf8.constData(), static_cast<size_t>(utf8.size())));
    }
    // "[first][second]…" best first, or a word such as "UNKNOWN" or "SHORT".
    if (!answer.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = answer.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return languageName(answer.mid(1, close - 1));
}

} // namespace lectoria
