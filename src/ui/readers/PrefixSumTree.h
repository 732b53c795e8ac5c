#pragma once

#include <cstddef>
#include <vector>

namespace lectoria {

// Values with running sums (a Fenwick tree): change one value, sum a prefix, or find where a running
// sum is reached, each in O(log n). Holds paragraph heights, so that a paragraph's top and the
// paragraph at a height are found without walking the whole text.
class PrefixSumTree {
public:
    PrefixSumTree() = default;
    explicit PrefixSumTree(const std::vector<double>& values);

    std::size_t size() const { return m_values.size(); }
    double value(std::size_t index) const { return m_values[index]; }
    void set(std::size_t index, double value);
    // The sum of the values before `index` (0 … size()).
    double prefix(std::size_t index) const;
    double total() const { return prefix(m_values.size()); }
    // The last index whose prefix is at most `sum` (0 for a sum below the first value's end); with
    // every value positive, the index whose span [prefix(i), prefix(i + 1)) holds `sum`.
    std::size_t indexAt(double sum) const;

private:
    std::vector<double> m_values;
    std::vector<double> m_tree; // 1-based Fenwick sums
};

} // namespace lectoria
