#pragma once

#include "app/DesktopAppSettings.h"
#include "library/LibraryItem.h"
#include "ui/kit/GlobalShortcutKeys.h"
#include "ui/readers/PlaybackReader.h"
#include "ui/readers/ReaderStyle.h"

#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace lectoria {

class AppState;
class FileTypeImage;
class MonoLabel;
class Preferences;
class WindowManager;

// The reading's title as the header shows it: laid out on lines that may end in "…", selectable,
// and copied as the title itself, never as the shown lines with their breaks and "…".
class DocumentTitleLabel : public QLabel {
    Q_OBJECT
public:
    explicit DocumentTitleLabel(QWidget* parent = nullptr);

    // Shows `lines`, the laid-out form of `title` (shortened with "…" when `elided`).
    void setTitle(const QString& title, const QStringList& lines, bool elided);
    // The part of the title the selection covers.
    QString selectedTitle() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void copySelection(QClipboard::Mode mode) const;

    QString m_title;
    // For every position in the shown text, the position in the title it stands for.
    std::vector<int> m_sourceOf;
};

// The title block above the reader: the file type's picture (for a file), the kind, listening time
// and length in capitals, and the reading's title on at most two lines, which the user can select.
class DocumentHeader : public QWidget {
    Q_OBJECT
public:
    explicit DocumentHeader(QWidget* parent = nullptr);

    void setItem(const LibraryItem& item);
    // "<kind> · <duration> listen · <length>".
    static QString metaLine(const LibraryItem& item);

    FileTypeImage* fileTypeImage() const { return m_fileType; }
    MonoLabel* metaLabel() const { return m_meta; }
    DocumentTitleLabel* titleLabel() const { return m_title; }
    // The title as the item has it (the label may show it shortened).
    const QString& title() const { return m_fullTitle; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitTitle();

    FileTypeImage* m_fileType = nullptr;
    MonoLabel* m_meta;
    DocumentTitleLabel* m_title;
    QString m_fullTitle;
};

// The middle of the library screen: the open reading's header over the reading area, which shows
// the reading (or a spinner while it is prepared, or what to do when nothing is open), performs the
// menu's find commands and acknowledges them to the window manager.
class KeyCapRow;

class DocumentPane : public QWidget {
    Q_OBJECT
public:
    using Reader = PlaybackReader;

    DocumentPane(AppState& appState, WindowManager& windowManager, Preferences& preferences, QWidget* parent = nullptr);

    // The main window's text reader look for the settings' font and size.
    static ReaderStyle readerStyle(const DesktopAppSettings& settings);

    DocumentHeader* header() const { return m_header; }
    Reader* reader() const { return m_reader; }
    // Where the hint shown while nothing is open learns the keys the desktop gave the shortcut;
    // Super E until then.
    void setShortcutTrigger(GlobalShortcutTrigger trigger);
    // That hint's key caps, left to right; none while a reading shows.
    QStringList shortcutKeyLabels() const;
    // The options handed to the reading area now.
    Reader::Options readerOptions();

private:
    void sync();
    void findRequestChanged();
    QWidget* makeEmptyState();

    AppState& m_appState;
    WindowManager& m_windowManager;
    Preferences& m_preferences;
    QWidget* m_headerRow;
    DocumentHeader* m_header;
    Reader* m_reader = nullptr;
    GlobalShortcutTrigger m_shortcutTrigger;
    QMetaObject::Connection m_shortcutTriggerObservation;
    QPointer<KeyCapRow> m_emptyStateKeys;
    // "In any app, select text and press", shown while keys reach the shortcut.
    QPointer<QWidget> m_emptyStateHint;
};

} // namespace lectoria
