#pragma once
// Sub-agent task lines of the work log: "[status] description|||detail|||model".

#include <QString>

#include <optional>

class AiCursorTaskHelper {
public:
    struct TaskPayload {
        QString status;      // lower case
        QString description; // never empty
        QString detail;
        QString model;
    };

    // None when the description is empty.
    static std::optional<TaskPayload> parseActivityPayload(QStringView value);
};
