#pragma once

#include "app/LibraryTab.h"
#include "library/LibraryItem.h"
#include "library/LibraryStore.h"
#include "mainwindow/LibraryListRules.h"
#include "ui/artwork/ArtworkEnvironment.h"
#include "ui/kit/GlobalShortcutKeys.h"

#include <QAbstractListModel>
#include <QHash>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;
class QTimer;

namespace lectoria {

class AppState;
class LibraryItemArtwork;
class WindowManager;

// The rows of the library list: the tab's imports (while nothing is searched), then its readings.
class LibraryListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { isImportingRole = Qt::UserRole + 1, itemIDRole };

    using QAbstractListModel::QAbstractListModel;

    void setRows(QList<LibraryStore::ImportInProgress> imports, QList<LibraryItem> items);
    // Rows name their reading in a tooltip (the collapsed column shows no text).
    void setTitlesAsToolTips(bool titles) { m_titlesAsToolTips = titles; }
    const QList<LibraryStore::ImportInProgress>& imports() const { return m_imports; }
    const QList<LibraryItem>& items() const { return m_items; }
    bool isImporting(int row) const { return row >= 0 && row < m_imports.size(); }
    // The reading of a reading row; null for an import's row.
    const LibraryItem* itemAt(int row) const;
    const LibraryStore::ImportInProgress* importAt(int row) const;
    // The row of the reading with this id; -1 when it is not listed.
    int rowOf(const QUuid& itemID) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<LibraryStore::ImportInProgress> m_imports;
    QList<LibraryItem> m_items;
    QHash<QUuid, int> m_rowByItem;
    bool m_titlesAsToolTips = false;
};

// The left column of the library screen: the tab's title and "Add", the search field, and the
// imports and readings of the tab, newest first (or an empty state, or "No matches"). A click opens
// a reading in the player; its context menu deletes it after a confirmation. Collapsed, the column
// is 60 points wide and shows the artwork alone.
class LibraryList : public QWidget {
    Q_OBJECT
public:
    LibraryList(AppState& appState, WindowManager& windowManager, ArtworkEnvironment artwork, LibraryTab tab,
        bool isCollapsed, QWidget* parent = nullptr);
    ~LibraryList() override;

    LibraryTab tab() const { return m_tab; }
    // A change of tab empties the search.
    void setTab(LibraryTab tab);
    bool isCollapsed() const { return m_collapsed; }
    void setCollapsed(bool collapsed);

    QString searchText() const;
    void setSearchText(const QString& text);
    LibraryListRules::Content content() const { return m_content; }

    // The player's item made current, and remembered as the last opened one.
    void openItem(const LibraryItem& item);
    // Asks whether to delete the reading; the question stays open until answered.
    void requestDeletion(const LibraryItem& item);
    const std::optional<LibraryItem>& pendingDeletion() const { return m_pendingDeletion; }
    QMessageBox* deletionDialog() const { return m_dialog; }
    void confirmDeletion();
    void cancelDeletion();
    // The title of the confirmation for a reading: "Delete “<display title>”?".
    static QString deletionTitle(const std::optional<LibraryItem>& item);
    // The reading as its row names it: the start of its text, shortened after a word within 60
    // characters with "…", or without a text when it was added.
    static QString deletionName(const LibraryItem& item, const QLocale& locale = QLocale());
    static constexpr qsizetype kDeletionNameCharacters = 60;
    // The confirmation's message, after the reading's name where another reading shares its title.
    static QString deletionDetail(
        const LibraryItem& item, const QList<LibraryItem>& library, const QLocale& locale = QLocale());
    static QString deletionMessage();

    // Room below the last row, so that it scrolls clear of the floating player card.
    void setBottomContentMargin(int margin);
    int bottomContentMargin() const;
    // Where the empty history learns the keys the desktop gave the shortcut; Super+E until then.
    void setShortcutTrigger(GlobalShortcutTrigger trigger);

    // --- What the column shows; for tests and the gallery ---
    QLineEdit* searchField() const { return m_search; }
    QAbstractButton* clearButton() const { return m_clear; }
    QAbstractButton* addButton() const { return m_add; }
    QLabel* titleLabel() const { return m_title; }
    QListView* listView() const { return m_view; }
    LibraryListModel* model() const { return m_model; }
    QWidget* emptyState() const { return m_emptyState; }
    QLabel* emptyTitle() const { return m_emptyTitle; }
    QLabel* emptyBody() const { return m_emptyBody; }
    QLabel* noMatchesLabel() const { return m_noMatches; }
    // The artwork shown for a listed reading; null while its row is out of view.
    LibraryItemArtwork* artworkFor(const QUuid& itemID) const;
    // The shown row's progress, or 0.
    double progressOf(const LibraryItem& item) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void syncHeader();
    void syncSelection();
    void repaintCurrentRow();
    void placeArtwork();
    void showContextMenu(const QPoint& position);
    void closeDialog();

    AppState& m_appState;
    WindowManager& m_windowManager;
    ArtworkEnvironment m_artwork;
    LibraryTab m_tab;
    bool m_collapsed;
    LibraryListRules::Content m_content = LibraryListRules::Content::list;
    std::optional<LibraryItem> m_pendingDeletion;
    QPointer<QMessageBox> m_dialog;
    GlobalShortcutTrigger m_shortcutTrigger;
    QMetaObject::Connection m_shortcutTriggerObservation;

    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QAbstractButton* m_add = nullptr;
    QWidget* m_searchRow = nullptr;
    QWidget* m_searchBox = nullptr;
    QLineEdit* m_search = nullptr;
    QAbstractButton* m_clear = nullptr;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_blank = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyBody = nullptr;
    QWidget* m_noMatchesPage = nullptr;
    QLabel* m_noMatches = nullptr;
    QListView* m_view = nullptr;
    LibraryListModel* m_model = nullptr;
    QHash<QUuid, LibraryItemArtwork*> m_artworkByItem;
    QTimer* m_spinnerTimer = nullptr;
    int m_spinnerStep = 0;

    friend class LibraryRowDelegate;
};

} // namespace lectoria
