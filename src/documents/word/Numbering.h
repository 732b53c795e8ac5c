#pragma once

#include "documents/word/StyleSheet.h"

#include <QByteArrayView>
#include <QMap>
#include <QSet>

#include <optional>

namespace lectoria {

// The numbering part and the list counters of one document. Counters belong to the resolved
// abstract numbering, so every instance that points at it continues one counting.
class Numbering {
public:
    struct Level {
        qint64 start = 0;
        QString format = QStringLiteral("decimal");
        QString text;
        std::optional<qint64> restart;
        bool isLegal = false;
        QString suffix = QStringLiteral("tab");
        std::optional<QString> paragraphStyle;
        bool isPictureBullet = false;
        Properties paragraph;
        Properties run;

        static Level parse(XMLNode lvl, const WordNames& names, const ThemeFonts& theme);
    };
    struct Instance {
        QString abstractID;
        QMap<int, qint64> startOverrides;
        QMap<int, Level> levelOverrides;
    };
    struct Item {
        QString instance;
        int level = 0;
        bool operator==(const Item&) const = default;
    };
    struct Label {
        QString text;
        QString suffix;
        Properties run;
    };

    Numbering(WordNames names, StyleSheet styles);

    // Throws what parsing a part throws.
    static Numbering parse(QByteArrayView data, const WordNames& names, const ThemeFonts& theme, StyleSheet styles);

    QString resolveAbstractID(const QString& id) const;
    std::optional<Level> levelDefinition(int level, const QString& abstractID, const QMap<int, Level>& overrides) const;
    std::optional<Item> item(XMLNode numPr, const std::optional<QString>& paragraphStyle) const;
    // The next label of a list paragraph; advances the counters. Ask once per paragraph, in order.
    std::optional<Label> label(const QString& instance, int level);

    const QHash<QString, Instance>& instances() const { return m_instances; }

    static QString formatNumber(qint64 value, const QString& format);
    static QString ordinalWord(const QString& text);

private:
    // Text and run of a bullet level, with symbol-font bullets turned into Unicode.
    std::pair<QString, Properties> bulletGlyphs(const Level& level) const;

    WordNames m_names;
    StyleSheet m_styles;
    QHash<QString, QMap<int, Level>> m_abstracts;
    QHash<QString, QString> m_styleLinks;
    QHash<QString, Instance> m_instances;
    QHash<QString, QMap<int, qint64>> m_numbers;
    // Levels that have given a number at least once, per resolved abstract numbering.
    QHash<QString, QSet<int>> m_startedLevels;
    QSet<QString> m_usedInstances;
};

// A paragraph's letters, marks and digits in order: what identifies it again after import.
QString paragraphKey(QStringView text);

} // namespace lectoria
