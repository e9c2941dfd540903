#pragma once
// The class of one log line. Least form until the IDE tools bring their
// classifier: a few plain words decide (failures, warnings, successes); every
// other line is normal.

#include <QString>

enum class IdeLogLineKind { normal, error, warning, success };

class IdeLogLineClassifier {
public:
    static IdeLogLineKind classify(const QString& line);

    IdeLogLineClassifier() = delete;
};
