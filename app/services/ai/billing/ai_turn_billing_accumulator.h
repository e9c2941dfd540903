#pragma once
// What a running turn has debited, per billing category, and the frozen
// figures its settlement works from.

#include <QtGlobal>

#include <array>
#include <cstddef>

enum class TurnBillingCategory {
    input,
    output,
    // A category of the backend's that no turn records.
    unused,
    meta,
    reconcile,
};

class AiTurnBillingAccumulator {
public:
    // Adds both counts when `billed` is above 0; otherwise nothing.
    void record(qint64 billed, TurnBillingCategory category, qint64 contextTokens);
    void clear();

    qint64 billed(TurnBillingCategory category) const { return m_billed[index(category)]; }
    qint64 contextTokens(TurnBillingCategory category) const { return m_contextTokens[index(category)]; }
    qint64 billedSum() const;
    qint64 contextTokenSum() const;

private:
    static constexpr std::size_t categories = 5;
    static std::size_t index(TurnBillingCategory category) { return static_cast<std::size_t>(category); }

    std::array<qint64, categories> m_billed{};
    std::array<qint64, categories> m_contextTokens{};
};

struct AiTurnBillingWorkSnapshot {
    qint64 estimateBillableFloor = 0;
    qint64 estimatedContextTokens = 0;
    qint64 billedTotal = 0;
    bool hadBillableWork = false;

    bool operator==(const AiTurnBillingWorkSnapshot&) const = default;
};
