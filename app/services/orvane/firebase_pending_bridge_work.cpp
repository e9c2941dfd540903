/*
 * Carries a Firebase request across the wait for the user's region answer. A reply that asks for a
 * region is parsed into a pending work holding the original request, the service and the offered
 * choices. The answer is then matched against those choices and yields a second work whose request
 * names the location, ready to be sent again. The inputs stay unchanged along the way, so a caller
 * still holds the pending work after an answer that matches nothing. The closing note turns the
 * outcome into instructions for the agent.
 */
#include "services/orvane/firebase_pending_bridge_work.h"

#include "services/firebase/firebase_region_question_helper.h"

std::optional<FirebasePendingBridgeWork>
FirebasePendingBridgeWork::fromRegionBlock(const QVariantMap& blocked, const OrvaneFirebaseServicesBridgeRequest& request)
{
    const QVariant question = blocked.value(QStringLiteral("orvaneQuestion"));
    // A reply without the key gives an invalid QVariant, which fails this type test too, so
    // ordinary replies leave here.
    if (question.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap json = question.toMap();
    const std::optional<FirebaseProvisionableService> service =
        FirebaseRegionQuestionHelper::serviceForQuestionId(json.value(QStringLiteral("id")).toString());
    // An id that stands for no service ends the parse; a missing id reaches the lookup as an empty
    // string.
    if (!service)
        return std::nullopt;
    return FirebasePendingBridgeWork{request, *service, FirebaseRegionQuestionHelper::optionsFromQuestionJson(json)};
}

std::optional<FirebasePendingBridgeWork> FirebasePendingBridgeWork::applyingAnswer(const QString& answer) const
{
    const std::optional<QString> location = FirebaseRegionQuestionHelper::matchLocation(options, answer);
    if (!location)
        return std::nullopt;
    // The choices are carried over, so another answer can still be applied to the returned work.
    return FirebasePendingBridgeWork{request.withLocation(*location, service), service, options};
}

std::optional<QString> FirebasePendingBridgeWork::requestedLocation() const
{
    switch (service) {
    case FirebaseProvisionableService::firestore:
        return request.firestoreLocation;
    case FirebaseProvisionableService::realtimeDatabase:
        return request.rtdbLocation;
    case FirebaseProvisionableService::storage:
        return request.storageLocation;
    // withLocation() stores nothing for cloudFunctions, so there is no field to read back and the
    // result is nullopt.
    case FirebaseProvisionableService::cloudFunctions:
        break;
    }
    return std::nullopt;
}

QString FirebasePendingBridgeWork::agentContinuationNote(const QString& locationId, const QVariantMap& reply)
{
    const QString output = reply.value(QStringLiteral("output")).toString().trimmed();
    const QString error = reply.value(QStringLiteral("error")).toString().trimmed();
    const QString location = u'`' + locationId + u'`';
    // A reply without "success" converts to false and is worded as a failure.
    if (reply.value(QStringLiteral("success")).toBool())
        return QStringLiteral("Orvane already applied this region (") + location
               + QStringLiteral(") and finished the Firebase work:\n") + (output.isEmpty() ? QStringLiteral("Done.") : output)
               + QStringLiteral("\n\nDo not pick a different region. Do not call orvane_firebase_storage_upload or "
                                "orvane_firebase_services again unless the user asks for more. Tell the user what "
                                "happened in plain language.");
    // The first non-empty text wins: an error of blanks with the output "quota" reports "quota",
    // because both were trimmed above.
    QString failure = error.isEmpty() ? output : error;
    if (failure.isEmpty())
        failure = QStringLiteral("Unknown Firebase error.");
    return QStringLiteral("Orvane applied this region (") + location + QStringLiteral(") and continued, but it failed:\n")
           + failure
           + QStringLiteral("\n\nDo not invent a different region. Do not tell the user to reconnect Firebase or open "
                            "Support unless the error is sign-in. Retry the same Orvane Firebase tool once with this "
                            "location id. Never gsutil, gcloud, or firebase CLI to create buckets.");
}
