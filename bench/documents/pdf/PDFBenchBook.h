/*
 * Draws a synthetic PDF book as input for the import benchmarks, with the same words on each run
 * because the word picker starts from a fixed seed. The picker runs on from page to page instead
 * of restarting, so the prose varies through the book. Text is drawn with fonts, so a
 * QGuiApplication must exist before writeBook is called.
 */
#pragma once

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>

namespace lectoria::bench {

inline constexpr int pageCount = 500;
inline constexpr int linesPerPage = 40;

// A book of `pages` pages: a running title, forty lines of prose with an occasional hyphenated line
// end, a page number.
inline void writeBook(const QString& path, int pages = pageCount)
{
    static const QStringList words { "morning", "light", "came", "slowly", "over", "the", "hills", "and", "village",
        "woke", "to", "sound", "of", "bells", "she", "walked", "along", "river", "reading", "letter", "again", "its",
        "words", "were", "simple", "yet", "they", "carried", "weight", "could", "not", "name", "tomorrow", "everything",
        "changes", "corner", "was", "already", "open", "smell", "bread", "drifted", "into", "street" };
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point, so the positions below are points on an
    // A4 page of about 595 by 842.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPointSizeF(10);
    painter.setFont(font);
    quint32 seed = 7;
    const auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) & 0x7FFF;
    };
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            writer.newPage();
        painter.drawText(QPointF(60, 40), QStringLiteral("The Book of Quiet Mornings"));
        for (int l = 0; l < linesPerPage; ++l) {
            QString line;
            while (line.size() < 70)
                line += words[static_cast<qsizetype>(next() % words.size())] + u' ';
            line = line.trimmed();
            if (l % 9 == 4)
                line += QStringLiteral(" contin-");
            else if (l % 9 == 5)
                line.prepend(QStringLiteral("ued "));
            // The last line, 39, has its baseline at 70 + 18 * 39 = 772, clear of the page number
            // at 800.
            painter.drawText(QPointF(60, 70 + 18.0 * l), line);
        }
        painter.drawText(QPointF(290, 800), QString::number(p + 1));
    }
}

} // namespace lectoria::bench
