#pragma once

#include <QTextDocument>

namespace lectoria {

// A text document for one chapter of an unpacked book. Resources load only from inside the
// book's folder (`file:` URLs and relative names, under the same path rule as the spine) or
// from `data:` URLs; every other scheme, and every path that leaves the book, loads nothing.
class EPUBChapterDocument : public QTextDocument {
    Q_OBJECT
public:
    EPUBChapterDocument(const QString& chapterPath, const QString& bookRoot, QObject* parent = nullptr);

    // Largest image, in pixels, that is decoded; larger ones are left out.
    static constexpr qint64 maximumImagePixels = 64LL * 1024 * 1024;

    // Drawings (SVG pictures) take their elements, counted from their bytes, from `*remaining`, which
    // outlives the document: drawing one takes time by its elements whatever its size in pixels, so
    // those beyond what remains, and compressed ones that cannot be counted before they are drawn, are
    // left out. No bound when none is set.
    void setDrawingBudget(qint64* remaining) { m_drawingElements = remaining; }
    // Markup or style sheet bytes as text: a byte-order mark, else the charset a meta element or the XML
    // declaration names, else UTF-8 when valid, else Windows-1252.
    static QString decodedHTML(const QByteArray& bytes);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QVariant loadData(int type, const QUrl& url) const;
    QVariant loadFile(int type, const QString& path) const;
    QVariant resourceFromBytes(int type, QByteArray bytes) const;
    QVariant imageFrom(QByteArray bytes) const;

    QString m_chapterPath;
    QString m_bookRoot;
    qint64* m_drawingElements = nullptr;
};

} // namespace lectoria
