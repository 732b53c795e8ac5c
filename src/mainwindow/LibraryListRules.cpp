/*
 * Narrows readings by tab and then by search text, and picks which kind of content the list column
 * shows. filteredItems trims the search once and hands the trimmed text to matches, which tries
 * one field after another through containsLoosely, where both sides are folded the same way.
 * Nothing is kept between calls, so each result depends on the arguments alone.
 */
#include "mainwindow/LibraryListRules.h"

namespace lectoria::LibraryListRules {

namespace {

// Compatibility decomposition without the combining marks, case folded: "Ｃafé" and "cafe" fold alike.
QString folded(QStringView text)
{
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString result;
    result.reserve(decomposed.size());
    for (const QChar character : decomposed) {
        const QChar::Category category = character.category();
        // The decomposition has split "é" into "e" and a combining accent, and the accent is
        // dropped here. Spacing marks stay in, so vowel signs of that category, as in Devanagari,
        // still count in a search.
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing)
            continue;
        result.append(character);
    }
    return result.toCaseFolded();
}

} // namespace

QList<LibraryItem> tabItems(const QList<LibraryItem>& items, LibraryTab tab)
{
    QList<LibraryItem> result;
    for (const LibraryItem& item : items) {
        const bool isDocument = item.source == TextCaptureRequest::Source::droppedFile;
        // Equal truth values keep the item: a dropped file under documents, or any other source
        // under another tab.
        if (isDocument == (tab == LibraryTab::documents))
            result.append(item);
    }
    return result;
}

QString query(const QString& searchText)
{
    return searchText.trimmed();
}

bool containsLoosely(QStringView text, QStringView needle)
{
    if (needle.isEmpty())
        return true;
    return folded(text).contains(folded(needle));
}

bool matches(const LibraryItem& item, const QString& query)
{
    if (containsLoosely(item.displayTitle(), query) || containsLoosely(item.sourceLabel(), query))
        return true;
    return item.textPreview && containsLoosely(*item.textPreview, query);
}

QList<LibraryItem> filteredItems(const QList<LibraryItem>& tabItems, const QString& searchText)
{
    const QString trimmed = query(searchText);
    if (trimmed.isEmpty())
        return tabItems;
    QList<LibraryItem> result;
    for (const LibraryItem& item : tabItems) {
        if (matches(item, trimmed))
            result.append(item);
    }
    return result;
}

Content content(const ContentInputs& inputs)
{
    if (inputs.isCollapsed && !inputs.hasTabItems)
        return Content::blank;
    // Until the library has loaded, a tab without items falls through to the rules below, so the
    // empty state does not appear too early.
    if (inputs.isLoaded && !inputs.hasTabItems && !inputs.hasTabImports)
        return Content::emptyState;
    if (!inputs.hasFilteredItems && !inputs.searchText.isEmpty())
        return Content::noMatches;
    return Content::list;
}

} // namespace lectoria::LibraryListRules
