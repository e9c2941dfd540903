#pragma once
// What the task progress panel shows at one moment.

#include <QString>

#include <optional>

struct IdeTaskProgressSnapshot {
    QString title;
    QString detail;  // hidden when empty
    QString icon;    // a kit icon name
    std::optional<double> fraction; // none: an indeterminate bar
    std::optional<QString> percentLabel;

    // The label when set; empty without a fraction; else the rounded percentage.
    QString resolvedPercentLabel() const;
    bool operator==(const IdeTaskProgressSnapshot&) const = default;
};
