#pragma once

#include "app/DesktopVoice.h"

#include <QList>
#include <QScrollArea>
#include <QStringList>

#include <functional>

class QAbstractButton;

namespace lectoria {

class MonoLabel;

// The built-in voices grouped by language, languages in the order they first appear in the
// catalogue: a scrolling list 260 × 420 on white. Each row shows the voice's portrait, name and
// "<flag> <gender>[ · Recommended]"; the row of `selectedVoiceID` is washed and checked. A click
// calls `onSelect`; what a selection does (saving it, closing anything) is the caller's.
class VoicePicker : public QScrollArea {
    Q_OBJECT
public:
    VoicePicker(
        const QString& selectedVoiceID, std::function<void(const DesktopVoice&)> onSelect, QWidget* parent = nullptr);

    struct Section {
        QString language;
        MonoLabel* header;
        QList<QAbstractButton*> rows;
    };
    const QList<Section>& sections() const { return m_sections; }

    // The catalogue's languages, each once, in order of first appearance.
    static QStringList languages();
    // The second line of a voice's row: flag, a space, the gender, and " · Recommended" when it is.
    static QString detailLine(const DesktopVoice& voice);

private:
    QList<Section> m_sections;
};

} // namespace lectoria
