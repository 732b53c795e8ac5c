#pragma once

#include "RawZipWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace lectoria::test {

// Builds EPUB books for tests: a container, a package document with manifest and spine, chapters,
// other files, and optional encryption declarations. Written to a file in a folder of the caller's.
class EPUBBuilder {
public:
    struct Item {
        Item(QString id, QString href, QString mediaType = QStringLiteral("application/xhtml+xml"),
            std::optional<QString> fallback = std::nullopt)
            : id(std::move(id))
            , href(std::move(href))
            , mediaType(std::move(mediaType))
            , fallback(std::move(fallback))
        {
        }
        QString id;
        QString href; // relative to the package folder, as written in the manifest
        QString mediaType;
        std::optional<QString> fallback;
    };
    struct SpineEntry {
        QString idref;
        std::optional<QString> linear;
    };

    EPUBBuilder();

    // The package document's path inside the book ("OEBPS/content.opf" by default).
    void setPackagePath(const QString& path) { m_packagePath = path; }
    void setTitle(const std::optional<QString>& title) { m_title = title; }
    // Adds a chapter file (in the manifest and the spine); `body` is the XHTML inside <body>.
    void addChapter(const QString& id, const QString& href, const QString& body);
    // Adds a file under the package folder without listing it.
    void addPackageFile(const QString& href, const QByteArray& data);
    void addManifestItem(const Item& item) { m_items.append(item); }
    void addSpineEntry(const SpineEntry& entry) { m_spine.append(entry); }
    void addRawFile(const QString& pathInBook, const QByteArray& data);
    // Adds a chapter whose body is `count` copies of `unit`, deflated piece by piece: a small book
    // whose chapter inflates far. `declaredSize` may lie about the chapter's size.
    void addRepeatedChapter(const QString& id, const QString& href, const QByteArray& unit, qint64 count,
        std::optional<quint32> declaredSize = std::nullopt);
    void setEncryptionAlgorithms(const QStringList& algorithms) { m_encryption = algorithms; }
    // Replaces the generated package document.
    void setPackageDocument(const QByteArray& document) { m_packageDocument = document; }

    static QByteArray xhtml(const QString& body);

    QByteArray build() const;
    // Writes the book to `folder/name` and returns its path.
    QString write(const QString& folder, const QString& name = QStringLiteral("book.epub")) const;

private:
    QString packageFolder() const;

    QString m_packagePath = QStringLiteral("OEBPS/content.opf");
    std::optional<QString> m_title = QStringLiteral("A Test Book");
    QList<Item> m_items;
    QList<SpineEntry> m_spine;
    QList<QPair<QString, QByteArray>> m_files;
    struct Repeated {
        QString path;
        QByteArray unit;
        qint64 count;
        std::optional<quint32> declaredSize;
    };
    QList<Repeated> m_repeated;
    std::optional<QStringList> m_encryption;
    std::optional<QByteArray> m_packageDocument;
};

} // namespace lectoria::test
