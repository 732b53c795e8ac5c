#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace lectoria::bench {

template <typename Work> double secondsOf(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct MedianSeconds {
    double first = 0;
    double second = 0;
};

// The machine's load drifts between two benchmarks; rounds that alternate them give a fairer ratio
// of their median wall times.
template <typename First, typename Second> MedianSeconds alternatingMedians(int rounds, First first, Second second)
{
    std::vector<double> firstTimes;
    std::vector<double> secondTimes;
    for (int round = 0; round < rounds; ++round) {
        firstTimes.push_back(secondsOf(first));
        secondTimes.push_back(secondsOf(second));
    }
    return { median(std::move(firstTimes)), median(std::move(secondTimes)) };
}

} // namespace lectoria::bench
