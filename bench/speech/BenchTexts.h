/*
 * Makes prose of an exact length by repeating one paragraph and cutting off the excess, so equal
 * arguments give equal text.
 */
#pragma once

#include <QString>

namespace lectoria::bench {

// English prose with punctuation, paragraphs and an occasional accented word, like a book.
inline QString englishText(qsizetype characters)
{
    static const QString paragraph
        = QStringLiteral("The morning light came slowly over the hills, and the village woke to the sound of bells. "
                         "She walked along the river, reading the letter again; its words were simple, yet they "
                         "carried a weight she could not name. “Tomorrow,” it said, “everything changes.” The café "
                         "on the corner was already open, and the smell of bread drifted into the street.\n\n");
    QString text;
    // The loop overshoots by less than one paragraph, and this reserve covers that. The cut may
    // fall inside a word.
    text.reserve(characters + paragraph.size());
    while (text.size() < characters)
        text += paragraph;
    text.truncate(characters);
    return text;
}

} // namespace lectoria::bench
