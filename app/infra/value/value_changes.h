#pragma once
// The one way a value type's copyWith is written: a `Changes` struct of
// optionals (the caller names the fields it changes) and a copy that takes
// each set one with takeChange.
//
//     ProjectModel copy = *this;
//     takeChange(copy.name, changes.name);
//     return copy;
//
// A change that can clear a field (set it to none) is a flag beside it
// (`clearError`), applied after the takes.

#include <optional>
#include <utility>

template <class Field, class Change>
void takeChange(Field& field, const std::optional<Change>& change)
{
    if (change)
        field = *change;
}

template <class Field, class Change>
void takeChange(Field& field, std::optional<Change>&& change)
{
    if (change)
        field = std::move(*change);
}
