#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <list>
#include <vector>

namespace lectoria {

// The rendered pages a PDF reader holds, bounded by their bytes (device pixels, so a 2× screen
// holds fewer): beyond the budget the least recently used are dropped first, except the pages the
// reader keeps (those in view and one either side) at the sizes `plan` gave them, which together fit
// the budget: the page in view is drawn sharp, its neighbours smaller or not at all when a large
// window at 2× leaves no room for them. Each picture is tagged with the generation of the request
// it answers (a new document or a new scale starts a new generation); a picture of an older
// generation than the current one is refused on arrival, while pictures already held stay usable,
// scaled, until their page is drawn anew.
class PDFRenderCache {
public:
    static constexpr qint64 defaultBudget = qint64(96) * 1024 * 1024;

    struct Entry {
        qint64 page = 0;
        quint64 generation = 0;
        QImage image;
    };
    // A page to hold and the size its picture is drawn at, in device pixels.
    struct Planned {
        qint64 page = 0;
        QSize size;
        bool operator==(const Planned&) const = default;
    };
    // Pictures held for a page below this share of its full width are not worth drawing.
    static constexpr double smallestShare = 0.25;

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
    // Sizes for `pages`, most wanted first, given their full sizes; the first `inView` are in view and
    // never left out. The first at its full size (smaller only when it and the least the other pages
    // in view need exceed the budget), each other at its full size while the budget allows, else as
    // large as what is left allows; pages in view down to `smallestShare` of their width whatever is
    // left, the others left out below it.
    std::vector<Planned> plan(const std::vector<Planned>& pages, size_t inView = 1) const;
    // The planned pages stay as long as their pictures are no larger than planned; the others are
    // dropped now as far as the budget asks.
    void keep(std::vector<Planned> pages, std::vector<qint64>* dropped = nullptr);
    // The held picture of the page, if any, made the most recently used.
    const Entry* find(qint64 page);
    // Whether the page's picture answers the current generation (and, given a size, is drawn at it).
    bool isCurrent(qint64 page) const;
    bool isCurrent(qint64 page, QSize size) const;
    // The bytes of a picture of that size.
    static qint64 bytesOf(QSize size) { return qint64(size.width()) * size.height() * 4; }
    int size() const { return static_cast<int>(m_entries.size()); }
    // The bytes of the pictures held.
    qint64 bytes() const { return m_bytes; }
    qint64 budget() const { return m_budget; }
    // Pages held, most recently used first.
    std::list<Entry>::const_iterator begin() const { return m_entries.cbegin(); }
    std::list<Entry>::const_iterator end() const { return m_entries.cend(); }

private:
    void dropBeyondBudget(std::vector<qint64>* dropped);
    bool isKept(const Entry& entry) const;

    qint64 m_budget;
    qint64 m_bytes = 0;
    quint64 m_generation = 1;
    std::list<Entry> m_entries; // most recently used first
    std::vector<Planned> m_kept;
};

} // namespace lectoria
