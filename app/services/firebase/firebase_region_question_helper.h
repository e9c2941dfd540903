#pragma once
// The region question the agent must put to the user when a Firebase service
// still needs a location: its id per service, its JSON and chat block, the
// text handed to the agent, and the matching of the user's free-text answer
// to one of the offered locations.

#include "services/firebase/firebase_region_options_helper.h"
#include "services/firebase/firebase_services_types.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

class FirebaseRegionQuestionHelper {
public:
    static QString questionId(FirebaseProvisionableService service);
    static QString prompt(FirebaseProvisionableService service);

    // {"id", "prompt", "options": [{"id", "label"}], "allowCustom": true, "multiSelect": false}.
    static QVariantMap questionJson(const QList<FirebaseRegionChoice>& choices, FirebaseProvisionableService service);
    // The question as the chat's question block (two-space indented JSON).
    static QString fence(const QVariantMap& question);
    // The tool's output: ask this question, wait, and do not pick a region.
    static QString toolOutput(const QVariantMap& question);
    // The options back from a question: ids trimmed, empty ids dropped, a
    // missing label is the id.
    static QList<FirebaseRegionChoice> optionsFromQuestionJson(const QVariantMap& question);
    static std::optional<FirebaseProvisionableService> serviceForQuestionId(const std::optional<QString>& id);
    static bool isFirebaseRegionQuestionId(const std::optional<QString>& id);
    // The location an answer names: an id or label equal to it (any case),
    // else an id of 3 or more characters in parentheses or as a whole word.
    static std::optional<QString> matchLocation(const QList<FirebaseRegionChoice>& choices,
                                                const std::optional<QString>& answer);
    // The newest answer of `chatId` to the service's question; `answers` are
    // keyed "<chat id>:<question id>", oldest first. Another chat's answer
    // never counts.
    static std::optional<QString> latestAnswerForService(const QList<std::pair<QString, QString>>& answers,
                                                         const QString& chatId, FirebaseProvisionableService service);

    FirebaseRegionQuestionHelper() = delete;
};
