#pragma once

#include "player/PlayerEnvironment.h"
#include "ui/kit/ColorScheme.h"
#include "ui/readers/ReaderStyle.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace lectoria {

class ReaderController;
class Spinner;

// The mini player's reading area: the open reading as plain text (PDFs and paged documents too)
// with the spoken word highlighted and followed, no find; a small spinner while a reading is
// prepared; and the content `emptyContent` builds while nothing is open. Transparent: the panel's
// background shows between the plates of the lines.
class MiniPlayerReader : public QWidget {
    Q_OBJECT
public:
    enum class Shown { emptyContent, spinner, text };

    MiniPlayerReader(PlayerEnvironment environment, ReaderStyle style, ColorScheme scheme,
        std::function<QWidget*(QWidget* parent)> emptyContent, QWidget* parent = nullptr);
    ~MiniPlayerReader() override;

    Shown shown() const { return m_shown; }
    ReaderController& controller() { return *m_controller; }
    QWidget* emptyContent() const { return m_emptyContent; }
    const ReaderStyle& style() const { return m_style; }
    void setStyle(const ReaderStyle& style);

private:
    void sync();
    void syncSpokenWord();
    void show(Shown shown);

    PlayerEnvironment m_environment;
    ReaderStyle m_style;
    std::unique_ptr<ReaderController> m_controller;
    Spinner* m_spinner;
    QPointer<QWidget> m_emptyContent;
    Shown m_shown = Shown::emptyContent;
};

} // namespace lectoria
