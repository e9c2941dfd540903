#pragma once
// The embedded backend's sample back office, so that a machine without any
// real staff or sales shows its staff screens with something in them.
//
// Once per store (the marker document Development/sampleOrganisation records
// it), as soon as the store holds an account of its own: when no account of
// the store is an administrator yet, that first account becomes its super
// admin (the first account of a fresh store administers it). It gets a sales
// portfolio with figures for the last months and the running month, sample
// people join it, two sample reps join its team, and a sample sales manager
// with a rep of their own stands beside it. The sample people's ids start
// with "sample-"; they have no sign-in of their own.

#include "firebase/functions/handlers/endpoint_context.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace orvane::platform::firebase {
class ListenerRegistration;
}

namespace orvane::platform::firebase {

class DevelopmentSampleOrganisation {
public:
    static inline const QString markerPath = QStringLiteral("Development/sampleOrganisation");
    static inline const QString samplePrefix = QStringLiteral("sample-");

    explicit DevelopmentSampleOrganisation(EndpointContext context);
    ~DevelopmentSampleOrganisation();

    // Watches the user documents until the sample is written.
    void start();

    // Writes the sample around `ownerUid` unless the store has it already;
    // true when this call wrote it.
    QCoro::Task<bool> seed(QString ownerUid);

private:
    EndpointContext m_context;
    std::unique_ptr<platform::firebase::ListenerRegistration> m_listener;
    std::shared_ptr<bool> m_busy = std::make_shared<bool>(false);
};

} // namespace orvane::platform::firebase
