#pragma once

#include <QSizeF>
#include <QString>
#include <QVariantMap>

namespace lectoria {

// Paper size and margins, in points, that a paged document is laid out with.
struct PageSetup {
    QSizeF paperSize { 612, 792 };
    double topMargin = 72;
    double leftMargin = 72;
    double bottomMargin = 72;
    double rightMargin = 72;

    bool operator==(const PageSetup&) const = default;

    // No paper is larger than this in either direction (200 inches).
    static constexpr double maximumPaperLength = 14'400;

    // Keys of the document attributes a document reader reports (values: QSizeF for the paper,
    // numbers for the margins).
    static inline const QString paperSizeKey = QStringLiteral("paperSize");
    static inline const QString topMarginKey = QStringLiteral("topMargin");
    static inline const QString leftMarginKey = QStringLiteral("leftMargin");
    static inline const QString bottomMarginKey = QStringLiteral("bottomMargin");
    static inline const QString rightMarginKey = QStringLiteral("rightMargin");

    // The page setup from a reader's document attributes; every missing or unusable value falls back
    // to 612 × 792 points with margins of 72, and the result always leaves a positive text area.
    static PageSetup fromDocumentAttributes(const QVariantMap& attributes);

    // A finite number of zero or more under `key`, else `fallback`.
    static double nonNegativeNumber(const QString& key, const QVariantMap& attributes, double fallback);
};

} // namespace lectoria
