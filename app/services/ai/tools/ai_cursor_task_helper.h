#pragma once
// Sub-agent task calls of the agent as task lines of the tasks activity block:
// "task: [status] description|||detail|||model".

#include <QStringList>
#include <QVariant>

#include <optional>

class AiCursorTaskHelper {
public:
    struct TaskPayload {
        QString status;      // lower case
        QString description; // never empty
        QString detail;
        QString model;
    };

    static bool isTaskTool(QStringView toolName);
    static bool shouldRecordStatus(QStringView status);
    static QString dedupeKey(const QVariant& args, const QString& argsSummary, const QString& callId,
                             const QString& toolName);
    static std::optional<QString> activityLine(const QString& defaultModel, const QString& toolName,
                                               const QString& status, const QVariant& args = QVariant(),
                                               const QString& argsSummary = QString(),
                                               const QString& taskMessageText = QString());
    static QString statusDetail(const QString& statusToken, const QVariant& args = QVariant(),
                                const QString& taskMessageText = QString());
    static std::optional<QString> descriptionFromArgs(const QVariant& args);
    static std::optional<QString> modelFromArgs(const QVariant& args);
    static QString activityFenceFromLines(const QStringList& lines);
    static QString upsertSynthesizedFence(const QString& text, const QString& block);
    // None when the description is empty.
    static std::optional<TaskPayload> parseActivityPayload(QStringView value);

private:
    static QString statusToken(QStringView status);
};
