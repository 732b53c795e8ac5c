/*
 * Expands a textual fault plan into a flat queue, one entry per faulty answer, and hands entries
 * out from the front. Nothing here locks, so callers sharing a plan between threads must serialise
 * access.
 */
#include "FaultPlan.h"

#include <QRegularExpression>

#include <cmath>

namespace lectoria::reference {

std::optional<FaultPlan> FaultPlan::parse(const QString& text, double retryAfter)
{
    constexpr int maximumRepeat = 10000;
    static const QRegularExpression item(QStringLiteral("^(429|500|401)(?:x([0-9]{1,5}))?$"));
    if (!std::isfinite(retryAfter) || retryAfter < 0)
        return std::nullopt;
    QList<Fault> faults;
    if (text.trimmed().isEmpty())
        return FaultPlan();
    for (const QString& part : text.split(u',')) {
        const QRegularExpressionMatch match = item.match(part.trimmed());
        if (!match.hasMatch())
            return std::nullopt;
        // Without a count the status stands once: "429x2,500" becomes 429, 429, 500. At most five
        // digits reach toInt, so it cannot overflow.
        const int count = match.hasCaptured(2) ? match.captured(2).toInt() : 1;
        if (count < 1 || count > maximumRepeat)
            return std::nullopt;
        for (int i = 0; i < count; ++i)
            faults.append(Fault { match.captured(1).toInt(), retryAfter });
    }
    return FaultPlan(std::move(faults));
}

std::optional<FaultPlan::Fault> FaultPlan::takeNext()
{
    if (m_faults.isEmpty())
        return std::nullopt;
    return m_faults.takeFirst();
}

} // namespace lectoria::reference
