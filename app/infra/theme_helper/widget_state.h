#pragma once
// Interaction states of a control and values resolved from them.
//
// A StateValue is an ordered list of rows plus a rest value. Rows are tested
// from the first to the last; a row matches when the control has *any* of the
// row's states ("hovered or pressed"), and the first match wins. When no row
// matches, the rest value applies. Order matters: a disabled row placed first
// beats a hover that the pointer still produces on a disabled control.

#include <QFlags>

#include <initializer_list>
#include <utility>
#include <vector>

enum class WidgetState : unsigned {
    Hovered = 1u << 0,
    Focused = 1u << 1,
    Pressed = 1u << 2,
    Dragged = 1u << 3,
    Selected = 1u << 4,
    Disabled = 1u << 5,
    Error = 1u << 6,
};
Q_DECLARE_FLAGS(WidgetStates, WidgetState)
Q_DECLARE_OPERATORS_FOR_FLAGS(WidgetStates)

template <typename T>
class StateValue {
public:
    struct Row {
        WidgetStates when;
        T value;
    };

    StateValue() = default;
    // The same value in every state.
    StateValue(T value) : m_rest(std::move(value)) {} // NOLINT: a plain value is a constant StateValue
    StateValue(std::initializer_list<Row> rows, T rest) : m_rows(rows), m_rest(std::move(rest)) {}

    const T& resolve(WidgetStates states) const
    {
        for (const Row& row : m_rows) {
            if (states & row.when)
                return row.value;
        }
        return m_rest;
    }

    const std::vector<Row>& rows() const { return m_rows; }
    const T& rest() const { return m_rest; }

private:
    std::vector<Row> m_rows;
    T m_rest{};
};
