#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace lectoria::reference {

// Faults the speech endpoint answers with before it synthesises anything, one per request, in order:
// for demonstrating and testing how clients wait, retry and sign in again.
class FaultPlan {
public:
    struct Fault {
        int status = 500; // 429, 500 or 401
        double retryAfter = 1; // seconds, sent with 429

        bool operator==(const Fault&) const = default;
    };

    FaultPlan() = default;
    explicit FaultPlan(QList<Fault> faults)
        : m_faults(std::move(faults))
    {
    }

    // Reads a plan such as "429x2,500,401": statuses, each optionally repeated with "x<count>".
    // 429 answers carry `retryAfter`. Nothing for any other text.
    static std::optional<FaultPlan> parse(const QString& text, double retryAfter = 1);

    void append(const FaultPlan& plan) { m_faults.append(plan.m_faults); }
    const QList<Fault>& faults() const { return m_faults; }
    bool isEmpty() const { return m_faults.isEmpty(); }

    // Removes and returns the next fault.
    std::optional<Fault> takeNext();

private:
    QList<Fault> m_faults;
};

} // namespace lectoria::reference
