/*
 * Fetches a file over HTTP and turns the outcome into bytes or none. downloadFile checks the
 * address, awaits the Services call and hands the response to manipulateResponse, which sorts it
 * by status. A standard exception on the way, including the one for a refusal body that is not
 * JSON, goes through exception() to the error log under a code from errorCodeFor. Refusals that
 * parse as expected are printed and not recorded.
 */
#include "remote/apis_model/apis_model.h"

#include "infra/error/error_text.h"
#include "remote/services/services.h"

#include "orvane/platform/json_value.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace {

// Cuts each printed member of a refusal, so a long server message cannot flood the log.
constexpr int printedMemberChars = 2000;

void printApisModel(const QString& line)
{
    qCWarning(lcRemote).noquote() << line;
}

void traceApisModel(const QString& line)
{
    qCDebug(lcRemote).noquote() << line;
}

// The body's JSON object; throws when the body is no JSON (a refusal the API
// answers with JSON must carry it), answers an empty object for other JSON values.
nlohmann::ordered_json refusalObject(const QByteArray& body)
{
    const std::optional<nlohmann::ordered_json> parsed = orvane::platform::parseJsonText(body);
    if (!parsed)
        throw std::runtime_error("FormatException: the response body is not JSON");
    return parsed->is_object() ? *parsed : nlohmann::ordered_json::object();
}

// A missing key prints nothing. Text is printed without JSON quotes; another value, such as an
// object of field errors, is printed as its JSON text.
void printMember(const nlohmann::ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return;
    const QString text = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                         : QString::fromUtf8(orvane::platform::jsonText(*it));
    traceApisModel(text.left(printedMemberChars));
}

} // namespace

APISModel::APISModel(Services& services, ErrorLog errorLog) : m_services(services), m_errorLog(std::move(errorLog))
{
}

std::optional<QByteArray> APISModel::manipulateResponse(const HttpResponse& response)
{
    traceApisModel(QStringLiteral("statusCode: ") + QString::number(response.statusCode));
    // The size stands in for the content, which may be a whole binary file.
    traceApisModel(QStringLiteral("body: ") + QString::number(response.body.size()) + QStringLiteral(" bytes"));
    switch (response.statusCode) {
    case 200:
    case 201:
        return response.body;
    case 401:
        printApisModel(QStringLiteral("Unauthorized"));
        return std::nullopt;
    case 422: {
        printApisModel(QStringLiteral("Incorrect Fields."));
        // This can throw, so manipulateResponse must be called where the exception is caught, as
        // downloadFile does.
        const nlohmann::ordered_json object = refusalObject(response.body);
        printMember(object, "message");
        printMember(object, "errors");
        return std::nullopt;
    }
    case 500: {
        const nlohmann::ordered_json object = refusalObject(response.body);
        // The generic line is for JSON without a "message"; a body that is not JSON has already
        // left through the exception.
        if (object.contains("message"))
            printMember(object, "message");
        else
            printApisModel(QStringLiteral("Error Occurred."));
        return std::nullopt;
    }
    default:
        printApisModel(QStringLiteral("Other Error."));
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> APISModel::downloadFile(QString address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    // Strict parsing rejects malformed addresses instead of repairing them, so a broken one is
    // skipped before any request is made.
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!isHttpAddress(url)) {
        printApisModel(QStringLiteral("APISModel.downloadFile: skip invalid URL"));
        co_return std::nullopt;
    }
    // The address may carry an access token in its query: only its printable form is recorded.
    const QString description = QStringLiteral("downloadFile: ") + printableUrl(url);
    try {
        auto downloadFileTask = m_services.downloadFile(trimmed);
        const std::optional<HttpResponse> response = co_await downloadFileTask;
        // No response gives none without a record here, as nothing was thrown.
        if (!response)
            co_return std::nullopt;
        // Kept inside the try so that a refusal body that fails to parse is recorded like a
        // transport failure.
        co_return manipulateResponse(*response);
    } catch (const std::exception& error) {
        exception(description, ErrorText::of(error));
    }
    co_return std::nullopt;
}

QString APISModel::errorCodeFor(const QString& errorText)
{
    static const QStringList serviceCodes = {
        QStringLiteral("firebase_functions/unavailable"), QStringLiteral("firebase_functions/deadline-exceeded"),
        QStringLiteral("firebase_functions/already-exists"), QStringLiteral("firebase_functions/not-found")};
    // Searches for the code anywhere in the text, because it may be surrounded by a longer
    // message.
    for (const QString& code : serviceCodes)
        if (errorText.contains(code))
            return QStringLiteral("44982-W");
    return QStringLiteral("44982");
}

void APISModel::exception(const QString& description, const QString& errorText)
{
    if (!m_errorLog)
        return;
    const QString code = errorCodeFor(errorText);
    // A failing error log is only printed; letting its exception out would break downloadFile's
    // promise not to throw.
    try {
        m_errorLog(code, description, errorText);
    } catch (const std::exception& error) {
        printApisModel(QStringLiteral("Failed to log error to server: ") + ErrorText::of(error));
    }
}
