#pragma once

#include <QImage>
#include <QtGlobal>

#include <list>
#include <optional>

namespace lectoria {

// The rendered pages a PDF reader holds: at most `capacity`, the least recently used dropped first.
// Each picture is tagged with the generation of the request it answers (a new document or a new
// scale starts a new generation); a picture of an older generation than the current one is refused
// on arrival, while pictures already held stay usable, scaled, until their page is drawn anew.
class PDFRenderCache {
public:
    static constexpr int defaultCapacity = 12;

    struct Entry {
        qint64 page = 0;
        quint64 generation = 0;
        QImage image;
    };

    explicit PDFRenderCache(int capacity = defaultCapacity)
        : m_capacity(capacity)
    {
    }

    quint64 generation() const { return m_generation; }
    // A new scale: later arrivals must answer requests made from now on.
    quint64 startGeneration() { return ++m_generation; }
    // A new document: everything held goes too.
    quint64 reset();

    // Keeps the picture unless it answers an older generation; true when kept.
    bool insert(qint64 page, quint64 generation, QImage image);
    // The held picture of the page, if any, made the most recently used.
    const Entry* find(qint64 page);
    // Whether the page's picture answers the current generation.
    bool isCurrent(qint64 page) const;
    int size() const { return static_cast<int>(m_entries.size()); }
    int capacity() const { return m_capacity; }
    // Pages held, most recently used first.
    std::list<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    std::list<Entry>::const_iterator end() const { return m_entries.cend(); }

private:
    int m_capacity;
    quint64 m_generation = 1;
    std::list<Entry> m_entries; // most recently used first
};

} // namespace lectoria
