/*
 * Turns a document's numbering definitions into the label text of its list paragraphs. parse
 * collects abstract definitions and the instances that refer to them, leaving references
 * unresolved until they are looked up. item then maps a paragraph's numPr to an instance and
 * level, and label advances the counters for that pair and fills in the level's pattern through
 * formatNumber. Both rely on levelDefinition, which prefers an instance's own level over the
 * abstract one reached through style links. Counters change only in label, so its results depend
 * on the order of calls, while the lookups leave the object as it is.
 */
#include "documents/word/Numbering.h"

#include "documents/word/WordPartXML.h"

#include <QMutex>
#include <QRegularExpression>

#include <unicode/rbnf.h>
#include <unicode/uchar.h>

#include <mutex>

namespace lectoria {

using namespace wordxml;

namespace {

// Bounds a start value from the document: -5 becomes 0 and 40000 becomes 32767.
qint64 clampedStart(qint64 value)
{
    return std::clamp<qint64>(value, 0, 32767);
}

// Levels run from 0 to 8. Missing, unreadable or out-of-range text gives none, and parse then
// skips that level.
std::optional<int> levelIndex(const std::optional<QString>& text)
{
    const std::optional<qint64> value = parseInteger(text);
    if (!value || *value < 0 || *value > 8)
        return std::nullopt;
    return int(*value);
}

// Takes the largest amount that still fits, again and again; the subtractive pairs are in the
// table, so 1994 gives M, CM, XC, IV. Zero or less gives an empty text, and formatNumber passes
// only 1 to 3999.
QString romanNumeral(qint64 value)
{
    static const std::pair<int, const char*> pairs[]
        = { { 1000, "M" }, { 900, "CM" }, { 500, "D" }, { 400, "CD" }, { 100, "C" }, { 90, "XC" }, { 50, "L" },
              { 40, "XL" }, { 10, "X" }, { 9, "IX" }, { 5, "V" }, { 4, "IV" }, { 1, "I" } };
    QString result;
    for (const auto& [amount, numeral] : pairs) {
        while (value >= amount) {
            result += QLatin1String(numeral);
            value -= amount;
        }
    }
    return result;
}

// US English spell-out, or an empty text when ICU gives nothing.
QString spelledOut(qint64 value)
{
    static std::once_flag once;
    static std::unique_ptr<icu::RuleBasedNumberFormat> formatter;
    // Built on first use. If ICU reports a failure the formatter stays null for the rest of the
    // run, and formatNumber falls back to digits.
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        formatter = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icu::Locale("en_US"), status);
        if (U_FAILURE(status))
            formatter.reset();
    });
    if (!formatter)
        return QString();
    // All callers share the one formatter, so its use is serialised.
    static QMutex mutex;
    const QMutexLocker lock(&mutex);
    icu::UnicodeString text;
    icu::FieldPosition position;
    formatter->format(int64_t(value), text, position);
    // Both string classes hold UTF-16, so the code units can be copied as they are.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString capitalisedFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

bool isPrivateUse(char32_t scalar)
{
    return u_charType(UChar32(scalar)) == U_PRIVATE_USE_CHAR;
}

} // namespace

Numbering::Numbering(WordNames names, StyleSheet styles)
    : m_names(std::move(names))
    , m_styles(std::move(styles))
{
}

Numbering::Level Numbering::Level::parse(XMLNode lvl, const WordNames& names, const ThemeFonts& theme)
{
    const QString& ns = names.namespaceURI;
    Level level;
    level.start = clampedStart(parseInteger(attributeValue(firstChild(lvl, u"start", ns), u"val", ns)).value_or(0));
    if (auto format = attributeValue(firstChild(lvl, u"numFmt", ns), u"val", ns)) {
        level.format = *format;
    } else {
        // Without a direct numFmt, the format is taken from the Fallback of an AlternateContent
        // element. These two are matched by local name alone, since they are not in the Word
        // namespace held in ns. If that gives nothing either, the level counts in decimal.
        XMLNode alternate;
        for (const XMLNode& child : lvl.childElements())
            if (child.localName() == QLatin1String("AlternateContent")) {
                alternate = child;
                break;
            }
        XMLNode fallback;
        for (const XMLNode& child : alternate.childElements())
            if (child.localName() == QLatin1String("Fallback")) {
                fallback = child;
                break;
            }
        level.format
            = attributeValue(firstChild(fallback, u"numFmt", ns), u"val", ns).value_or(QStringLiteral("decimal"));
    }
    level.text = attributeValue(firstChild(lvl, u"lvlText", ns), u"val", ns).value_or(QString());
    // Stays empty when the element is absent, which label treats differently from 0: an absent
    // value restarts the level after any shallower paragraph, 0 never does.
    level.restart = parseInteger(attributeValue(firstChild(lvl, u"lvlRestart", ns), u"val", ns));
    level.isLegal = isOnValue(firstChild(lvl, u"isLgl", ns), ns);
    level.suffix = attributeValue(firstChild(lvl, u"suff", ns), u"val", ns).value_or(QStringLiteral("tab"));
    level.paragraphStyle = attributeValue(firstChild(lvl, u"pStyle", ns), u"val", ns);
    level.isPictureBullet = !firstChild(lvl, u"lvlPicBulletId", ns).isNull();
    level.paragraph = Properties::parse(firstChild(lvl, u"pPr", ns), names, theme,
        { QStringLiteral("pStyle"), QStringLiteral("numPr"), QStringLiteral("rPr"), QStringLiteral("sectPr"),
            QStringLiteral("pPrChange") });
    level.run = Properties::parse(
        firstChild(lvl, u"rPr", ns), names, theme, { QStringLiteral("rStyle"), QStringLiteral("rPrChange") });
    return level;
}

// Abstracts and instances may come in any order, because an instance keeps only the id of its
// abstract. Entries without the ids they need are skipped, and a repeated id replaces the earlier
// entry.
Numbering Numbering::parse(QByteArrayView data, const WordNames& names, const ThemeFonts& theme, StyleSheet styles)
{
    Numbering numbering(names, std::move(styles));
    const XMLDocument document = parsePartXML(data);
    const QString& ns = names.namespaceURI;
    for (const XMLNode& child : childElements(document.root())) {
        if (child.is(u"abstractNum", ns)) {
            const std::optional<QString> id = attributeValue(child, u"abstractNumId", ns);
            if (!id)
                continue;
            QMap<int, Level> levels;
            for (const XMLNode& lvl : childElements(child)) {
                if (!lvl.is(u"lvl", ns))
                    continue;
                if (const auto index = levelIndex(attributeValue(lvl, u"ilvl", ns)))
                    levels.insert(*index, Level::parse(lvl, names, theme));
            }
            numbering.m_abstracts.insert(*id, levels);
            // An abstract with a link may have no levels of its own; resolveAbstractID follows the
            // link to the one that defines them.
            if (const auto link = attributeValue(firstChild(child, u"numStyleLink", ns), u"val", ns))
                numbering.m_styleLinks.insert(*id, *link);
        } else if (child.is(u"num", ns)) {
            const std::optional<QString> id = attributeValue(child, u"numId", ns);
            const std::optional<QString> abstractID
                = attributeValue(firstChild(child, u"abstractNumId", ns), u"val", ns);
            if (!id || !abstractID)
                continue;
            Instance instance { *abstractID, {}, {} };
            for (const XMLNode& override : childElements(child)) {
                if (!override.is(u"lvlOverride", ns))
                    continue;
                const auto index = levelIndex(attributeValue(override, u"ilvl", ns));
                if (!index)
                    continue;
                // Kept apart from a full level override, since one lvlOverride can hold both;
                // label then prefers this start to the start in the level definition.
                if (const auto start
                    = parseInteger(attributeValue(firstChild(override, u"startOverride", ns), u"val", ns)))
                    instance.startOverrides.insert(*index, clampedStart(*start));
                if (const XMLNode lvl = firstChild(override, u"lvl", ns))
                    instance.levelOverrides.insert(*index, Level::parse(lvl, names, theme));
            }
            numbering.m_instances.insert(*id, instance);
        }
    }
    return numbering;
}

// Follows an abstract's style link to the style, from its numPr to an instance, and on to that
// instance's abstract, until an abstract has no link. Where a step of the chain is missing, the
// last id reached is the answer.
QString Numbering::resolveAbstractID(const QString& id) const
{
    QSet<QString> visited;
    QString current = id;
    while (true) {
        const auto link = m_styleLinks.constFind(current);
        // The visited set ends circular links: from A to B and back to A, the second arrival at A
        // returns A.
        if (link == m_styleLinks.constEnd() || visited.contains(current))
            return current;
        visited.insert(current);
        const auto style = m_styles.styles.constFind(*link);
        if (style == m_styles.styles.constEnd())
            return current;
        const XMLNode numPr = style->paragraph[QStringLiteral("numPr")];
        const auto numId
            = attributeValue(firstChild(numPr, u"numId", m_names.namespaceURI), u"val", m_names.namespaceURI);
        if (!numId)
            return current;
        const auto instance = m_instances.constFind(*numId);
        if (instance == m_instances.constEnd())
            return current;
        current = instance->abstractID;
    }
}

std::optional<Numbering::Level> Numbering::levelDefinition(
    int level, const QString& abstractID, const QMap<int, Level>& overrides) const
{
    // An override replaces the whole level; nothing is merged in from the abstract definition.
    if (const auto override = overrides.constFind(level); override != overrides.constEnd())
        return *override;
    const auto abstract = m_abstracts.constFind(resolveAbstractID(abstractID));
    if (abstract == m_abstracts.constEnd())
        return std::nullopt;
    const auto definition = abstract->constFind(level);
    return definition == abstract->constEnd() ? std::nullopt : std::optional<Level>(*definition);
}

std::optional<Numbering::Item> Numbering::item(XMLNode numPr, const std::optional<QString>& paragraphStyle) const
{
    const QString& ns = m_names.namespaceURI;
    const std::optional<QString> numId = attributeValue(firstChild(numPr, u"numId", ns), u"val", ns);
    // In WordprocessingML, numId 0 means that the paragraph has no numbering, which lets it switch
    // off a list its style would give.
    if (!numId || *numId == QLatin1String("0"))
        return std::nullopt;
    const auto instance = m_instances.constFind(*numId);
    if (instance == m_instances.constEnd())
        return std::nullopt;
    qint64 level = 0;
    // A written level wins. Otherwise the lowest level tied to the paragraph's style is used, and
    // level 0 when none is.
    if (const auto written = parseInteger(attributeValue(firstChild(numPr, u"ilvl", ns), u"val", ns))) {
        level = *written;
    } else if (paragraphStyle) {
        for (int candidate = 0; candidate <= 8; ++candidate) {
            const auto definition = levelDefinition(candidate, instance->abstractID, instance->levelOverrides);
            // paragraphStyle holds a value here, so a level without a style of its own cannot
            // match.
            if (definition && definition->paragraphStyle == paragraphStyle) {
                level = candidate;
                break;
            }
        }
    }
    // A written level out of range is moved to the nearest end, 12 to 8 and -1 to 0, and must
    // still have a definition.
    const int clamped = int(std::clamp<qint64>(level, 0, 8));
    if (!levelDefinition(clamped, instance->abstractID, instance->levelOverrides))
        return std::nullopt;
    return Item { *numId, clamped };
}

// Advances the level's counter, clears the counters of deeper levels that restart, and only then
// builds the text, so the pattern reads the new values. An unknown instance or undefined level
// returns none before any counter changes.
std::optional<Numbering::Label> Numbering::label(const QString& instanceID, int level)
{
    const auto found = m_instances.constFind(instanceID);
    if (found == m_instances.constEnd())
        return std::nullopt;
    const Instance& instance = *found;
    const std::optional<Level> definition = levelDefinition(level, instance.abstractID, instance.levelOverrides);
    if (!definition)
        return std::nullopt;
    const QString key = resolveAbstractID(instance.abstractID);
    // This reference must stay valid to the end of the method, so nothing below may insert into
    // m_numbers.
    QMap<int, qint64>& counters = m_numbers[key];
    // An instance's first label drops the counters of the levels it overrides, while its other
    // levels carry on. If one instance has counted to 3 and a second on the same abstract
    // overrides the start with 1, the second gives 1, then 2. Without m_usedInstances, each of its
    // paragraphs would restart.
    if (!m_usedInstances.contains(instanceID)) {
        m_usedInstances.insert(instanceID);
        for (auto it = instance.startOverrides.keyBegin(); it != instance.startOverrides.keyEnd(); ++it)
            counters.remove(*it);
        for (auto it = instance.levelOverrides.keyBegin(); it != instance.levelOverrides.keyEnd(); ++it)
            counters.remove(*it);
    }
    // A level with a counter goes up by one; a level without one takes its start value unchanged,
    // so a start of 1 gives 1 first.
    if (const auto counter = counters.constFind(level); counter != counters.constEnd())
        counters[level] = *counter + 1;
    else
        counters[level] = instance.startOverrides.value(level, definition->start);
    QSet<int>& started = m_startedLevels[key];
    // Not undone when a counter is cleared, so that a restarted level can be told from one that
    // never gave a number.
    started.insert(level);
    for (int deeper = level + 1; deeper <= 8; ++deeper) {
        const auto deeperDefinition = levelDefinition(deeper, instance.abstractID, instance.levelOverrides);
        // lvlRestart r restarts the level only after a paragraph of level r - 1 or shallower; 0 never does.
        if (deeperDefinition && deeperDefinition->restart) {
            const qint64 restart = *deeperDefinition->restart;
            // With lvlRestart 1 on level 2, restart - 1 is 0: a paragraph of level 1 leaves the
            // counter alone, one of level 0 clears it.
            if (restart <= 0 || restart - 1 < level)
                continue;
        }
        counters.remove(deeper);
    }

    // The picture itself is not used; a plain bullet stands in for it. Bullet levels return only
    // after the counters have moved, so they also restart deeper levels.
    if (definition->isPictureBullet)
        return Label { QStringLiteral("\u2022"), definition->suffix, definition->run };
    if (definition->format == QLatin1String("bullet")) {
        auto [text, run] = bulletGlyphs(*definition);
        return Label { text, definition->suffix, run };
    }
    QString text;
    const QString& pattern = definition->text;
    // Copies the pattern and replaces each % and digit with that level's number: "%1.%2)" with
    // counters 3 and 2 gives "3.2)". Digits count levels from 1, the counters from 0.
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != u'%') {
            text += pattern[i];
            continue;
        }
        // A lone % at the end of the pattern is dropped.
        if (i + 1 >= pattern.size())
            break;
        char32_t next = pattern[i + 1].unicode();
        qsizetype width = 1;
        // A character outside the basic plane takes two code units, which must be read and skipped
        // together.
        if (pattern[i + 1].isHighSurrogate() && i + 2 < pattern.size() && pattern[i + 2].isLowSurrogate()) {
            next = QChar::surrogateToUcs4(pattern[i + 1], pattern[i + 2]);
            width = 2;
        }
        const double numeric = u_getNumericValue(UChar32(next));
        // ICU also knows the digits of other scripts. The whole-number test rejects fractions such
        // as one half, and characters without a numeric value come back negative. What fails here
        // is copied without its %, so "%%" gives "%" and "%0" gives "0".
        if (numeric >= 1 && numeric <= 9 && numeric == double(int(numeric))) {
            const int referenced = int(numeric) - 1;
            const auto referencedDefinition = levelDefinition(referenced, instance.abstractID, instance.levelOverrides);
            qint64 value;
            if (const auto counter = counters.constFind(referenced); counter != counters.constEnd()) {
                value = *counter;
            } else {
                // A level restarted since its last paragraph reads one below its start, as Word shows
                // 1.0.1; one never started at all reads its start (a list that opens at its second level).
                value
                    = instance.startOverrides.value(referenced, referencedDefinition ? referencedDefinition->start : 0);
                if (started.contains(referenced))
                    --value;
            }
            // A legal level shows all its references in decimal: where the first level counts in
            // upper Roman, "II.1" becomes "2.1".
            const QString format = definition->isLegal || !referencedDefinition ? QStringLiteral("decimal")
                                                                                : referencedDefinition->format;
            text += formatNumber(value, format);
        } else {
            text += pattern.mid(i + 1, width);
        }
        // Leaves i on the last code unit of the character after the %; the loop's own step moves
        // past it.
        i += width;
    }
    return Label { text, definition->suffix, definition->run };
}

std::pair<QString, Properties> Numbering::bulletGlyphs(const Level& level) const
{
    static const QHash<char32_t, char16_t> wingdings { { 0x6C, 0x25CF }, { 0x6E, 0x25A0 }, { 0x6F, 0x25A1 },
        { 0x71, 0x2751 }, { 0x75, 0x25C6 }, { 0x76, 0x2756 }, { 0x77, 0x2B25 }, { 0xA7, 0x25AA }, { 0xA8, 0x25FB },
        { 0xD8, 0x27A2 }, { 0xFB, 0x2717 }, { 0xFC, 0x2713 }, { 0xFD, 0x2612 }, { 0xFE, 0x2611 } };
    const QString& ns = m_names.namespaceURI;
    const XMLNode rFonts = level.run[QStringLiteral("rFonts")];
    // The ascii font decides; hAnsi is asked only when ascii is absent.
    std::optional<QString> font = attributeValue(rFonts, u"ascii", ns);
    if (!font)
        font = attributeValue(rFonts, u"hAnsi", ns);
    Properties withoutFonts = level.run;
    // Replaced glyphs are ordinary Unicode characters, so the symbol font must go, or it would
    // draw them as something else.
    withoutFonts.remove(QStringLiteral("rFonts"));
    const QList<uint> scalars = level.text.toUcs4();
    // Returns before the private-use test below, so Symbol text keeps both its characters and its
    // font.
    if (font == QLatin1String("Symbol"))
        return { level.text, level.run };
    if (font == QLatin1String("Wingdings")) {
        QString text;
        bool allFound = !scalars.isEmpty();
        for (uint scalar : scalars) {
            // Symbol-font characters may be stored at 0xF000 plus their code, so 0xF0A7 and 0xA7
            // both find 0x25AA.
            const char32_t code = scalar >= 0xF000 && scalar <= 0xF0FF ? scalar - 0xF000 : scalar;
            const auto found = wingdings.constFind(code);
            if (found == wingdings.constEnd()) {
                allFound = false;
                break;
            }
            text += QChar(*found);
        }
        // One character missing from the table, or an empty text, turns the whole label into a
        // single plain bullet.
        return { allFound ? text : QStringLiteral("\u2022"), withoutFonts };
    }
    // A private-use character has a meaning only in its own font, so it cannot be carried over as
    // text.
    if (std::any_of(scalars.begin(), scalars.end(), [](uint scalar) { return isPrivateUse(scalar); }))
        return { QStringLiteral("\u2022"), withoutFonts };
    return { level.text, level.run };
}

// Formats not handled here, and values outside a format's range, come out as plain decimal digits;
// only "none" and "bullet" give an empty text.
QString Numbering::formatNumber(qint64 value, const QString& format)
{
    // Letter labels beyond this many letters would let one start value grow labels without limit.
    constexpr qint64 mostLetters = 30;
    const QString decimal = QString::number(value);
    if (format == QLatin1String("none") || format == QLatin1String("bullet"))
        return QString();
    // Pads a single digit only: 7 gives "07", 10 stays "10".
    if (format == QLatin1String("decimalZero"))
        return value >= 0 && value <= 9 ? QLatin1Char('0') + decimal : decimal;
    if (format == QLatin1String("upperRoman") || format == QLatin1String("lowerRoman")) {
        if (value < 1 || value > 3999)
            return decimal;
        const QString numeral = romanNumeral(value);
        return format == QLatin1String("upperRoman") ? numeral : numeral.toLower();
    }
    if (format == QLatin1String("upperLetter") || format == QLatin1String("lowerLetter")) {
        // The letter is repeated rather than counted in base 26. 780 is the last value shown in
        // letters, as thirty Zs; 781 would need 31 and comes out as digits.
        if (value < 1 || (value - 1) / 26 + 1 > mostLetters)
            return decimal;
        // For 28, 27 % 26 = 1 picks B and 27 / 26 + 1 = 2 doubles it, giving "BB".
        const QChar letter((format == QLatin1String("upperLetter") ? u'A' : u'a') + char16_t((value - 1) % 26));
        return QString(qsizetype((value - 1) / 26 + 1), letter);
    }
    if (format == QLatin1String("ordinal")) {
        const qint64 lastTwo = value % 100;
        const char* suffix = "th";
        // 11, 12 and 13 take "th" in every hundred, so 112 gives "112th" but 121 gives "121st".
        // Negative values keep "th".
        if (value >= 0 && !(lastTwo >= 11 && lastTwo <= 13)) {
            if (value % 10 == 1)
                suffix = "st";
            else if (value % 10 == 2)
                suffix = "nd";
            else if (value % 10 == 3)
                suffix = "rd";
        }
        return decimal + QLatin1String(suffix);
    }
    if (format == QLatin1String("cardinalText") || format == QLatin1String("ordinalText")) {
        QString words = spelledOut(value);
        if (words.isEmpty())
            words = decimal;
        // The first letter is raised last, because ordinalWord recognises lower-case words only.
        // 21 gives "Twenty-one" or "Twenty-first".
        return capitalisedFirst(format == QLatin1String("ordinalText") ? ordinalWord(words) : words);
    }
    if (format == QLatin1String("decimalEnclosedParen"))
        return QLatin1Char('(') + decimal + QLatin1Char(')');
    if (format == QLatin1String("decimalEnclosedFullstop"))
        return decimal + QLatin1Char('.');
    // The circled numbers 1 to 20 lie in one run from U+2460, so 20 gives U+2473; beyond that,
    // digits are used.
    if (format == QLatin1String("decimalEnclosedCircle"))
        return value >= 1 && value <= 20 ? QString(QChar(char16_t(0x2460 + value - 1))) : decimal;
    return decimal;
}

// Changes only the last run of lower-case letters, so "twenty-one" becomes "twenty-first" and
// "twenty" becomes "twentieth". Text that does not end in such letters, like the digits used when
// ICU gives nothing, is returned unchanged.
QString Numbering::ordinalWord(const QString& text)
{
    static const QRegularExpression lastWord(QStringLiteral("[a-z]+$"));
    static const QHash<QString, QString> irregular { { QStringLiteral("one"), QStringLiteral("first") },
        { QStringLiteral("two"), QStringLiteral("second") }, { QStringLiteral("three"), QStringLiteral("third") },
        { QStringLiteral("five"), QStringLiteral("fifth") }, { QStringLiteral("eight"), QStringLiteral("eighth") },
        { QStringLiteral("nine"), QStringLiteral("ninth") }, { QStringLiteral("twelve"), QStringLiteral("twelfth") } };
    const QRegularExpressionMatch match = lastWord.match(text);
    if (!match.hasMatch())
        return text;
    const QString word = match.captured();
    QString replacement;
    if (const auto found = irregular.constFind(word); found != irregular.constEnd())
        replacement = *found;
    else if (word.endsWith(QLatin1Char('y')))
        replacement = word.chopped(1) + QLatin1String("ieth");
    else
        replacement = word + QLatin1String("th");
    return text.left(match.capturedStart()) + replacement;
}

// Spaces, punctuation and symbols are dropped and case is kept, so "1. Ab-c" gives "1Abc". Text
// without letters, marks or digits gives an empty key.
QString paragraphKey(QStringView text)
{
    QString key;
    key.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text[i].unicode();
        qsizetype width = 1;
        // A surrogate pair is classified and copied as one character. An unpaired surrogate
        // belongs to none of the accepted categories and is dropped.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        // The macro gives the category as a single bit, which lets one test cover all letter, mark
        // and number categories.
        const int category = U_GET_GC_MASK(UChar32(scalar));
        if (category & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK))
            key += text.mid(i, width);
        i += width - 1;
    }
    return key;
}

} // namespace lectoria
