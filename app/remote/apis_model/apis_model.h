#pragma once
// The legacy download client: fetches a file by its http(s) address through
// Services.downloadFile and keeps the body as bytes (never decoded as text,
// never printed). It never throws: every failure gives none, and transport and
// decoding failures are recorded in the remote error log.

#include "remote/request/http_client.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class Services;

class APISModel {
public:
    static APISModel& instance();

    // Fetches through `services`, which must outlive the call.
    QCoro::Task<std::optional<QByteArray>> downloadFile(Services& services, QString address);

    static QString errorCodeFor(const QString& errorText);

    // Where failure records go: (code, description, error text). Replaced by tests;
    // empty restores the remote error log.
    using ErrorLog = std::function<void(const QString& code, const QString& description, const QString& errorText)>;
    void setErrorLog(ErrorLog log);

private:
    APISModel();

    // Accepts statuses 200 and 201 (the body's bytes); prints why any other is refused.
    // A refusal whose body should be JSON and is not throws std::runtime_error.
    std::optional<QByteArray> manipulateResponse(const HttpResponse& response);
    // Records a failure in the remote error log ("44982", or "44982-W" for the
    // callable-service codes that mean the service was unreachable or refused).
    void exception(const QString& description, const QString& errorText);

    ErrorLog m_errorLog;
};
