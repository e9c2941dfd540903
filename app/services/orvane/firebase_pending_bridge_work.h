#pragma once
// The Firebase request of the agent that waits for the user's region answer
// in the chat: the request, the service asked about and the offered choices.
// The answer resumes it only when it names one of the choices.

#include "services/firebase/firebase_region_options_helper.h"
#include "services/orvane/orvane_verify_bridge_request.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

struct FirebasePendingBridgeWork {
    OrvaneFirebaseServicesBridgeRequest request;
    FirebaseProvisionableService service = FirebaseProvisionableService::firestore;
    QList<FirebaseRegionChoice> options;

    // From a region block's reply (its "orvaneQuestion"); none for another reply.
    static std::optional<FirebasePendingBridgeWork> fromRegionBlock(const QVariantMap& blocked,
                                                                    const OrvaneFirebaseServicesBridgeRequest& request);
    // The work with the matched location set for its service; none when the
    // answer names no choice.
    std::optional<FirebasePendingBridgeWork> applyingAnswer(const QString& answer) const;
    // What the agent is told after the resumed request gave `reply`.
    static QString agentContinuationNote(const QString& locationId, const QVariantMap& reply);
    // The location the request now asks for the work's service.
    std::optional<QString> requestedLocation() const;
};
