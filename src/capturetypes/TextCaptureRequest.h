#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace lectoria {

// Text brought in from outside a stored document; the input of the library's text import.
struct TextCaptureRequest {
    enum class Source { clipboard, manualPaste, selectedText, droppedFile };

    Source source = Source::clipboard;
    std::optional<QString> title;
    std::optional<QUrl> url;
    QString text;
    QDateTime createdAt;
    // The application the text came from: its desktop-entry id ("org.gnome.TextEditor"), else its
    // window class. The designed name is kept.
    std::optional<QString> sourceAppBundleID;

    bool operator==(const TextCaptureRequest&) const = default;

    static QString sourceName(Source source);
    // Absent for any text that is not one of the four names.
    static std::optional<Source> sourceFromName(QStringView name);
    static const QList<Source>& allSources();

    // Coded as the bare name; decoding throws DecodingError for anything else.
    static QJsonValue sourceToJson(Source source);
    static Source sourceFromJson(const QJsonValue& value);
};

} // namespace lectoria
