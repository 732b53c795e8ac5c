#pragma once

#include "app/DesktopAppSettings.h"
#include "library/LibraryItem.h"
#include "ui/readers/PlaybackReader.h"
#include "ui/readers/ReaderStyle.h"

#include <QWidget>

class QLabel;

namespace lectoria {

class AppState;
class FileTypeImage;
class MonoLabel;
class Preferences;
class WindowManager;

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
    QLabel* titleLabel() const { return m_title; }
    // The title as the item has it (the label may show it shortened).
    const QString& title() const { return m_fullTitle; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitTitle();

    FileTypeImage* m_fileType = nullptr;
    MonoLabel* m_meta;
    QLabel* m_title;
    QString m_fullTitle;
};

// The middle of the library screen: the open reading's header over the reading area, which shows
// the reading (or a spinner while it is prepared, or what to do when nothing is open), performs the
// menu's find commands and acknowledges them to the window manager.
class DocumentPane : public QWidget {
    Q_OBJECT
public:
    using Reader = PlaybackReader;

    DocumentPane(AppState& appState, WindowManager& windowManager, Preferences& preferences, QWidget* parent = nullptr);

    // The main window's text reader look for the settings' font and size.
    static ReaderStyle readerStyle(const DesktopAppSettings& settings);

    DocumentHeader* header() const { return m_header; }
    Reader* reader() const { return m_reader; }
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
};

} // namespace lectoria
