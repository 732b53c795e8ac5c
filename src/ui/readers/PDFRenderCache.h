#pragma once

#include <QImage>
#include <QtGlobal>

#include <list>
#include <vector>

namespace lectoria {

// The rendered pages a PDF reader holds, bounded by their bytes (device pixels, so a 2× screen
// holds fewer): beyond the budget the least recently used are dropped first, except the pages the
// reader keeps (those in view and one either side), which stay even when they alone exceed it.
// Each picture is tagged with the generation of the request it answers (a new document or a new
// scale starts a new generation); a picture of an older generation than the current one is refused
// on arrival, while pictures already held stay usable, scaled, until their page is drawn anew.
class PDFRenderCache {
public:
    static constexpr qint64 defaultBudget = qint64(96) * 1024 * 1024;

    struct Entry {
        qint64 page = 0;
        quint64 generation = 0;
        QImage image;
    };

    explicit PDFRenderCache(qint64 budget = defaultBudget)
        : m_budget(budget)
    {
    }

    quint64 generation() const { return m_generation; }
    // A new scale: later arrivals must answer requests made from now on.
    quint64 startGeneration() { return ++m_generation; }
    // A new document: everything held goes too.
    quint64 reset();

    // Keeps the picture unless it answers an older generation; true when kept. Pages dropped to stay
    // within the budget are appended to `dropped`.
    bool insert(qint64 page, quint64 generation, QImage image, std::vector<qint64>* dropped = nullptr);
    // The pages that stay whatever the budget; the others are dropped now as far as the budget asks.
    void keep(std::vector<qint64> pages, std::vector<qint64>* dropped = nullptr);
    // The held picture of the page, if any, made the most recently used.
    const Entry* find(qint64 page);
    // Whether the page's picture answers the current generation.
    bool isCurrent(qint64 page) const;
    int size() const { return static_cast<int>(m_entries.size()); }
    // The bytes of the pictures held.
    qint64 bytes() const { return m_bytes; }
    qint64 budget() const { return m_budget; }
    // Pages held, most recently used first.
    std::list<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    std::list<Entry>::const_iterator end() const { return m_entries.cend(); }

private:
    void dropBeyondBudget(std::vector<qint64>* dropped);
    bool isKept(qint64 page) const;

    qint64 m_budget;
    qint64 m_bytes = 0;
    quint64 m_generation = 1;
    std::list<Entry> m_entries; // most recently used first
    std::vector<qint64> m_kept;
};

} // namespace lectoria
