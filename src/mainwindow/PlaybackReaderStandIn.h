#pragma once

#include "app/ReaderFindRequest.h"
#include "ui/readers/ReaderStyle.h"

#include <QColor>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace lectoria {

class AppState;
class ReaderController;

// The reading area of the document pane until the readers on pages arrive: the player's reading
// always as text (the text reader, with the spoken word highlighted and followed, find requests and
// "Start from here"), a small spinner while it is being prepared, or the creator's empty content.
// Its options are those of the full reading area, so that it can take its place unchanged; the
// pages style and the jump button's colours are kept but not drawn yet.
class PlaybackReaderStandIn : public QWidget {
    Q_OBJECT
public:
    struct JumpButtonStyle {
        QColor foreground;
        QColor fill;
        QColor plate;
        QColor plateBorder;
        bool operator==(const JumpButtonStyle&) const = default;
    };
    struct PagesStyle {
        QColor highlightColor;
        QColor backgroundColor;
        bool operator==(const PagesStyle&) const = default;
    };
    struct Options {
        ReaderStyle style;
        JumpButtonStyle jumpButton;
        bool fadesBottomEdge = false;
        bool isSearchable = false;
        std::optional<ReaderFindRequest> findRequest; // performed by the text reader only
        std::function<void(QUuid)> onFindRequestHandled;
        std::optional<PagesStyle> pages;
        double bottomInset = 0;
        std::function<QWidget*()> emptyContent;
    };
    enum class Choice { pdf, pages, text, spinner, empty };

    PlaybackReaderStandIn(AppState& appState, Options options, QWidget* parent = nullptr);
    ~PlaybackReaderStandIn() override;

    const Options& options() const { return m_options; }
    void setOptions(Options options);
    // Applies the model's current values now.
    void sync();

    std::optional<Choice> choice() const { return m_choice; }
    ReaderController* textReader() const { return m_textReader.get(); }
    QWidget* content() const { return m_content; }

private:
    void scheduleSync();
    void replaceContent(Choice choice);
    void updateReader();

    AppState& m_appState;
    Options m_options;
    std::optional<Choice> m_choice;
    std::unique_ptr<ReaderController> m_textReader;
    QPointer<QWidget> m_content;
    bool m_syncPending = false;
};

} // namespace lectoria
