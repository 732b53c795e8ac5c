#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace lectoria::test {

// Builds the parts of a Word package from XML fragments written with the prefix w; the knobs
// change the prefix, the relationship vocabulary and targets, and make hostile packages.
class DocxBuilder {
public:
    static inline const QString wordNamespace
        = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

    QString prefix = QStringLiteral("w");
    // Relationship types under the strict vocabulary instead of the transitional one.
    bool strictRelationships = false;
    // How the root relationship names the main document ("/word/document.xml" is absolute).
    QString documentTarget = QStringLiteral("word/document.xml");
    QString documentPath = QStringLiteral("word/document.xml");

    // Inner markup of w:body (paragraphs, tables, sectPr).
    QString body;
    // Inner markup of each optional part's root; absent parts are left out of the package.
    std::optional<QString> styles;
    std::optional<QString> numbering;
    std::optional<QString> fontTable;
    std::optional<QString> theme; // whole a:fontScheme markup inside a:themeElements
    // Further relationships of the main document: (type name, target, external).
    struct Relationship {
        QString type;
        QString target;
        bool external = false;
    };
    QList<Relationship> documentRelationships;
    // Further entries: (path, bytes).
    QList<QPair<QString, QByteArray>> entries;
    // How package() and packageRepeating() write the main document: after `documentLead` (white
    // space, a byte-order mark) in place of its XML declaration, or every byte in EBCDIC under a
    // declaration that names it.
    QByteArray documentLead;
    bool documentInEBCDIC = false;

    QByteArray documentXML() const;
    QByteArray stylesXML() const;
    QByteArray numberingXML() const;
    QByteArray fontTableXML() const;
    QByteArray themeXML() const;
    QByteArray rootRelationshipsXML() const;
    QByteArray documentRelationshipsXML() const;

    // The whole package as ZIP bytes.
    QByteArray package() const;
    // A package whose main document is `document` as given.
    QByteArray package(const QByteArray& document) const;
    // A package whose body is `body` followed by `count` copies of `unit` (a fragment like body), the
    // main document deflated piece by piece: a small file whose main document inflates far.
    QByteArray packageRepeating(const QString& unit, qint64 count) const;

    // Writes the fragment's w: prefixes with `prefix`.
    QString prefixed(const QString& markup) const;

    // A main document whose elements nest `depth` levels (root counted).
    QByteArray nestedDocument(int depth) const;

    // ASCII markup in EBCDIC (IBM037).
    static QByteArray inEBCDIC(const QByteArray& ascii);

    enum class Encoding { utf8, utf16le, utf16be };
    // `xml` with an internal DTD that declares an entity, encoded as asked (with a byte-order mark
    // for UTF-16).
    static QByteArray withEntityDeclaration(const QByteArray& xml, Encoding encoding);

private:
    QString relationshipType(const QString& name) const;
    // A piece of the main document as written; `first` for the piece it begins with.
    QByteArray written(const QByteArray& document, bool first) const;
    template <typename AddDocument> QByteArray package(AddDocument addDocument) const;
};

} // namespace lectoria::test
