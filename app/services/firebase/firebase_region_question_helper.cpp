// The region question the agent must put to the user when a Firebase service still needs a location.
#include "services/firebase/firebase_region_question_helper.h"

#include "infra/json/json_variant.h"
#include "kernels/js/js_json.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace {

using Service = FirebaseProvisionableService;

const QList<Service>& questionOrder()
{
    static const QList<Service> order{Service::firestore, Service::realtimeDatabase, Service::storage,
                                      Service::cloudFunctions};
    return order;
}

} // namespace

QString FirebaseRegionQuestionHelper::questionId(FirebaseProvisionableService service)
{
    switch (service) {
    case Service::firestore:
        return QStringLiteral("firebase_firestore_region");
    case Service::realtimeDatabase:
        return QStringLiteral("firebase_rtdb_region");
    case Service::storage:
        return QStringLiteral("firebase_storage_region");
    case Service::cloudFunctions:
        return QStringLiteral("firebase_functions_region");
    }
    return {};
}

QString FirebaseRegionQuestionHelper::prompt(FirebaseProvisionableService service)
{
    switch (service) {
    case Service::firestore:
        return QStringLiteral("Where should Firestore live for this app?");
    case Service::realtimeDatabase:
        return QStringLiteral("Where should Realtime Database live for this app?");
    case Service::storage:
        return QStringLiteral("Where should Cloud Storage live for this app?");
    case Service::cloudFunctions:
        return QStringLiteral("Where should Cloud Functions run for this app?");
    }
    return {};
}

QVariantMap FirebaseRegionQuestionHelper::questionJson(const QList<FirebaseRegionChoice>& choices,
                                                       FirebaseProvisionableService service)
{
    QVariantList options;
    for (const FirebaseRegionChoice& choice : choices)
        options << QVariantMap{{QStringLiteral("id"), choice.id}, {QStringLiteral("label"), choice.label}};
    return {{QStringLiteral("id"), questionId(service)},
            {QStringLiteral("prompt"), prompt(service)},
            {QStringLiteral("options"), options},
            {QStringLiteral("allowCustom"), true},
            {QStringLiteral("multiSelect"), false}};
}

QString FirebaseRegionQuestionHelper::fence(const QVariantMap& question)
{
    // The keys in the question's own order (a QVariantMap sorts them).
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const char* key : {"id", "prompt", "options", "allowCustom", "multiSelect"})
        if (question.contains(QLatin1String(key)))
            object[key] = JsonVariant::toJson(question.value(QLatin1String(key)));
    for (auto it = question.cbegin(); it != question.cend(); ++it)
        if (!object.contains(it.key().toStdString()))
            object[it.key().toStdString()] = JsonVariant::toJson(it.value());
    for (auto& option : object["options"])
        if (option.is_object() && option.contains("label") && option.contains("id")) {
            nlohmann::ordered_json ordered = nlohmann::ordered_json::object();
            ordered["id"] = option["id"];
            ordered["label"] = option["label"];
            for (auto member = option.begin(); member != option.end(); ++member)
                if (!ordered.contains(member.key()))
                    ordered[member.key()] = member.value();
            option = ordered;
        }
    return QStringLiteral("```orvane-question\n") + JsJson::stringifyIndented(object, 2) + QStringLiteral("\n```");
}

QString FirebaseRegionQuestionHelper::toolOutput(const QVariantMap& question)
{
    return QStringLiteral("Ask the user in chat with this orvane-question and WAIT. Do not pick a region yourself. "
                          "Do not open a dialog. After they answer, Orvane continues in this chat — do not invent a "
                          "location and do not retry until that work finishes.\n\n")
           + fence(question);
}

QList<FirebaseRegionChoice> FirebaseRegionQuestionHelper::optionsFromQuestionJson(const QVariantMap& question)
{
    const QVariant options = question.value(QStringLiteral("options"));
    if (options.typeId() != QMetaType::QVariantList)
        return {};
    QList<FirebaseRegionChoice> choices;
    for (const QVariant& element : options.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap option = element.toMap();
        const QString id = option.value(QStringLiteral("id")).toString().trimmed();
        if (id.isEmpty())
            continue;
        const QString label = option.value(QStringLiteral("label")).toString().trimmed();
        choices << FirebaseRegionChoice{id, label.isEmpty() ? id : label};
    }
    return choices;
}

std::optional<FirebaseProvisionableService>
FirebaseRegionQuestionHelper::serviceForQuestionId(const std::optional<QString>& id)
{
    const QString trimmed = id.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (Service service : questionOrder())
        if (questionId(service) == trimmed)
            return service;
    return std::nullopt;
}

bool FirebaseRegionQuestionHelper::isFirebaseRegionQuestionId(const std::optional<QString>& id)
{
    return serviceForQuestionId(id).has_value();
}

std::optional<QString> FirebaseRegionQuestionHelper::matchLocation(const QList<FirebaseRegionChoice>& choices,
                                                                   const std::optional<QString>& answer)
{
    const QString trimmed = answer.value_or(QString()).trimmed();
    if (trimmed.isEmpty() || choices.isEmpty())
        return std::nullopt;
    const QString lower = trimmed.toLower();
    for (const FirebaseRegionChoice& choice : choices)
        if (choice.id.toLower() == lower || choice.label.toLower() == lower)
            return choice.id;
    for (const FirebaseRegionChoice& choice : choices) {
        if (choice.id.size() < 3)
            continue;
        const QString id = choice.id.toLower();
        if (lower.contains(u'(' + id + u')'))
            return choice.id;
        // Word boundaries as a script pattern's \b draws them (ASCII word characters).
        const QRegularExpression word(QStringLiteral("(?<![A-Za-z0-9_])") + QRegularExpression::escape(id)
                                      + QStringLiteral("(?![A-Za-z0-9_])"));
        if (word.match(lower).hasMatch())
            return choice.id;
    }
    return std::nullopt;
}

std::optional<QString> FirebaseRegionQuestionHelper::latestAnswerForService(
    const QList<std::pair<QString, QString>>& answers, const QString& chatId, FirebaseProvisionableService service)
{
    const QString chat = chatId.trimmed();
    if (chat.isEmpty())
        return std::nullopt;
    const QString key = chat + u':' + questionId(service);
    std::optional<QString> latest;
    for (const auto& [entry, value] : answers)
        if (entry == key)
            latest = value;
    return latest;
}
