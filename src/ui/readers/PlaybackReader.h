#pragma once

#include "app/ReaderFindRequest.h"
#include "base/async/Clock.h"
#include "library/ReadingContent.h"
#include "playback/PlaybackModel.h"
#include "ui/kit/ColorScheme.h"
#include "ui/readers/JumpToCurrentButton.h"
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
class DocumentPagesController;
class PDFReaderController;
class ReaderController;
class Spinner;

// The reading area: shows the playback model's current reading in the right reader (the PDF
// reader, the paged reader or the text reader), a small spinner while one is being prepared, or
// the creator's empty content. The one place where readers meet playback: a reader gets the
// playhead, the spoken word, whether playback runs and the follow setting, and "Start from here"
// goes back as PlaybackModel::startFrom. Adds "Jump to Current" while the spoken word is out of
// view and, for the text reader, an optional fade of the bottom edge while text continues below.
class PlaybackReader : public QWidget {
    Q_OBJECT
public:
    using JumpButtonStyle = JumpToCurrentButton::Style;

    // How PDF and paged readings look when shown as pages.
    struct PagesStyle {
        QColor highlightColor;
        QColor backgroundColor;

        bool operator==(const PagesStyle&) const = default;
    };

    // What the creator decides; handed again whenever any of it changes.
    struct Options {
        ReaderStyle style; // the text reader's look; its highlight colour is also the paged reader's
        JumpButtonStyle jumpButton;
        bool fadesBottomEdge = false;
        bool isSearchable = false;
        std::optional<ReaderFindRequest> findRequest; // performed by the text reader only
        std::function<void(QUuid)> onFindRequestHandled;
        // Without it every reading is shown as text.
        std::optional<PagesStyle> pages;
        double bottomInset = 0; // below the pages of the PDF and paged readers
        // Builds the widget shown when there is nothing to read; called each time that state begins.
        std::function<QWidget*()> emptyContent;
    };

    // What is shown, in the order the rules are tried.
    enum class Choice { pdf, pages, text, spinner, empty };
    struct ChoiceInputs {
        bool hasPagesStyle = false;
        bool hasPDF = false;
        bool hasPages = false;
        bool hasDocument = false;
        PlaybackModel::State state = PlaybackModel::State::empty;
    };
    static Choice choose(const ChoiceInputs& inputs);

    static constexpr double bottomFadeHeight = 68;

    // Follows the application's playback model and its follow-playback setting.
    PlaybackReader(AppState& appState, Options options, QWidget* parent = nullptr);
    // Follows `playback`; the follow setting is given with setFollowsPlayback.
    PlaybackReader(
        PlaybackModel& playback, Options options, const Clock& clock = BootClock::shared(), QWidget* parent = nullptr);
    ~PlaybackReader() override;

    const Options& options() const { return m_options; }
    void setOptions(Options options);
    bool followsPlayback() const { return m_followsPlayback; }
    void setFollowsPlayback(bool follows);
    void setColorScheme(ColorScheme scheme);

    // Applies the model's current values now (otherwise they are applied once per turn of the
    // event loop, after the model has finished publishing a change).
    void sync();

    std::optional<Choice> choice() const { return m_choice; }
    // The shown reader's controller; null unless that reader is shown.
    ReaderController* textReader() const { return m_textReader.get(); }
    DocumentPagesController* pagesReader() const { return m_pagesReader.get(); }
    PDFReaderController* pdfReader() const { return m_pdfReader.get(); }
    // The shown reader's, spinner's or empty content's widget.
    QWidget* content() const { return m_content; }
    JumpToCurrentButton* jumpButton() const { return m_jumpButton; }

    qint64 jumpRequest() const { return m_jumpRequest; }
    bool isSpokenWordVisible() const { return m_isSpokenWordVisible; }
    bool hasTextBelow() const { return m_hasTextBelow; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleSync();
    void replaceContent(Choice choice);
    void updateReader();
    void updateJumpButton(bool animated);
    void updateBottomFade();
    void placeJumpButton();
    void spokenWordVisibilityChanged(bool visible);
    void textBelowChanged(bool textBelow);
    void startFrom(qint64 offset);
    std::shared_ptr<const ReadingContent::PDFSource> pdfSource();

    QPointer<PlaybackModel> m_playback;
    const Clock& m_clock;
    Options m_options;
    bool m_followsPlayback = true;
    ColorScheme m_scheme = ColorScheme::light;

    // The view's own state: the jump counter only grows; the other two are the readers' reports.
    qint64 m_jumpRequest = 0;
    bool m_isSpokenWordVisible = true;
    bool m_hasTextBelow = false;

    std::optional<Choice> m_choice;
    std::optional<bool> m_showsPages;
    std::unique_ptr<ReaderController> m_textReader;
    std::unique_ptr<DocumentPagesController> m_pagesReader;
    std::unique_ptr<PDFReaderController> m_pdfReader;
    QPointer<QWidget> m_content;
    std::shared_ptr<const ReadingContent::PDFSource> m_pdfSource;
    JumpToCurrentButton* m_jumpButton;
    bool m_syncPending = false;
};

} // namespace lectoria
