#pragma once
// One row of a reply's checklist. A step with no flag set is pending; done or
// skipped means finished.

#include <QString>

struct AiStatusStep {
    QString label;
    bool active = false;
    bool done = false;
    bool skipped = false;

    bool isPending() const { return !active && !done && !skipped; }
    bool hasProgress() const { return active || done || skipped; }
    bool isFinished() const { return done || skipped; }

    bool operator==(const AiStatusStep&) const = default;
};
// Held in long lists: moved as bytes when a list grows.
Q_DECLARE_TYPEINFO(AiStatusStep, Q_RELOCATABLE_TYPE);
