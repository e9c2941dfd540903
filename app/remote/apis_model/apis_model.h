#pragma once
// The legacy download client: fetches a file by its http(s) address through
// Services.downloadFile and keeps the body as bytes (never decoded as text,
// never printed). It never throws: every failure gives none, and transport and
// decoding failures are recorded in the error log its owner hands it (the
// application's is the remote error log).

#include "remote/request/http_client.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class Services;

class APISModel {
public:
    // Where failure records go: (code, description, error text).
    using ErrorLog = std::function<void(const QString& code, const QString& description, const QString& errorText)>;

    // Downloads through `services`; each failure record goes to `errorLog`
    // (without one, failures are only printed).
    APISModel(Services& services, ErrorLog errorLog);

    QCoro::Task<std::optional<QByteArray>> downloadFile(QString address);

    static QString errorCodeFor(const QString& errorText);

    Services& services() const { return m_services; }

private:
    // Accepts statuses 200 and 201 (the body's bytes); prints why any other is refused.
    // A refusal whose body should be JSON and is not throws std::runtime_error.
    std::optional<QByteArray> manipulateResponse(const HttpResponse& response);
    // Records a failure in the error log ("44982", or "44982-W" for the
    // callable-service codes that mean the service was unreachable or refused).
    void exception(const QString& description, const QString& errorText);

    Services& m_services;
    ErrorLog m_errorLog;
};
