/*
 * Keeps each value beside a tree of partial sums, so that changes and lookups both move by powers
 * of two instead of visiting every value.
 */
#include "ui/readers/PrefixSumTree.h"

namespace lectoria {

PrefixSumTree::PrefixSumTree(const std::vector<double>& values)
    : m_values(values)
    , m_tree(values.size() + 1, 0.0)
{
    // Linear build: each node passes its sum on to its parent.
    for (std::size_t i = 1; i <= values.size(); ++i) {
        m_tree[i] += values[i - 1];
        // `i & (~i + 1)` is the lowest set bit: for i = 6 it is 2, so the parent is 8.
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= values.size())
            m_tree[parent] += m_tree[i];
    }
}

void PrefixSumTree::set(std::size_t index, double value)
{
    const double delta = value - m_values[index];
    if (delta == 0)
        return;
    m_values[index] = value;
    for (std::size_t i = index + 1; i < m_tree.size(); i += i & (~i + 1))
        m_tree[i] += delta;
}

double PrefixSumTree::prefix(std::size_t index) const
{
    double sum = 0;
    for (std::size_t i = index; i > 0; i -= i & (~i + 1))
        sum += m_tree[i];
    return sum;
}

std::size_t PrefixSumTree::indexAt(double sum) const
{
    if (m_values.empty())
        return 0;
    std::size_t step = 1;
    while (step * 2 < m_tree.size())
        step *= 2;
    std::size_t position = 0; // the count of leading values whose total stays at most `sum`
    double reached = 0;
    // For values 10, 20, 30 and sum 30, step 2 reaches 30 and is taken; step 1 would reach 60 and
    // is not, giving index 2.
    for (; step > 0; step /= 2) {
        const std::size_t next = position + step;
        if (next < m_tree.size() && reached + m_tree[next] <= sum) {
            position = next;
            reached += m_tree[next];
        }
    }
    // A sum at or past the total gives the last index.
    return position < m_values.size() ? position : m_values.size() - 1;
}

} // namespace lectoria
