#pragma once

#include "app/LibraryTab.h"
#include "library/LibraryItem.h"

#include <QList>
#include <QString>
#include <QStringView>

// What the library list shows, decided without widgets: the tab's readings, the search, and which
// of its four contents the column holds.
namespace lectoria::LibraryListRules {

// The readings of `tab` in the store's order: dropped files under Documents, every other source
// under History.
QList<LibraryItem> tabItems(const QList<LibraryItem>& items, LibraryTab tab);

// The search text without white space or line breaks at either end.
QString query(const QString& searchText);

// Whether `text` contains `needle` as a reader of the user's language would find it: letter case,
// accents and character widths do not matter. An empty needle is in every text.
bool containsLoosely(QStringView text, QStringView needle);

// Whether the reading's display title, kind label or text preview (tried in this order) contains
// the query loosely.
bool matches(const LibraryItem& item, const QString& query);

// `tabItems` when the trimmed search is empty, else the readings that match it, in order.
QList<LibraryItem> filteredItems(const QList<LibraryItem>& tabItems, const QString& searchText);

enum class Content {
    blank, // a collapsed column with nothing in its tab
    emptyState,
    noMatches,
    list,
};

struct ContentInputs {
    bool isCollapsed = false;
    bool isLoaded = false;
    bool hasTabItems = false;
    bool hasTabImports = false;
    bool hasFilteredItems = false;
    QString searchText; // as typed
};

// The first of the four rules that holds.
Content content(const ContentInputs& inputs);

} // namespace lectoria::LibraryListRules
