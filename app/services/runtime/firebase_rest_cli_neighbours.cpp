#include "services/runtime/firebase_rest_cli_neighbours.h"

#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"
#include "services/firebase/firebase_cli_credential_file.h"
#include "services/runtime/firebase_cli_helper.h"

using namespace Qt::StringLiterals;

namespace {

const QString noGcloudText = u"Google Cloud CLI is not available."_s;

QCoro::Task<std::optional<QString>> gcloudOutput(QStringList args)
{
    auto resolving = FirebaseCliHelper::resolveGcloudExecutable();
    const std::optional<QString> gcloud = co_await resolving;
    if (!gcloud)
        co_return std::nullopt;
    auto running = FirebaseCliHelper::runCommand(args, *gcloud, FirebaseRestCliNeighbours::gcloudTokenTimeout);
    const FirebaseCliResult result = co_await running;
    const QString text = result.stdoutText.trimmed();
    if (result.exitCode != 0 || text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

} // namespace

std::optional<nlohmann::ordered_json> FirebaseRestCliNeighbours::readCredentialFile()
{
    return FirebaseCliCredentialFile::read();
}

bool FirebaseRestCliNeighbours::writeCredentialFile(const nlohmann::ordered_json& object)
{
    try {
        FirebaseCliCredentialFile::write(object);
        return true;
    } catch (const std::exception& error) {
        qCWarning(lcRemote).noquote() << "FirebaseRestCliNeighbours.writeCredentialFile:" << ErrorText::of(error);
        return false;
    }
}

QCoro::Task<std::optional<QString>> FirebaseRestCliNeighbours::gcloudAccessToken()
{
    auto printing = gcloudOutput({u"auth"_s, u"print-access-token"_s});
    if (const std::optional<QString> token = co_await printing)
        co_return token;
    auto fallback = gcloudOutput({u"auth"_s, u"application-default"_s, u"print-access-token"_s});
    co_return co_await fallback;
}

QCoro::Task<std::optional<QString>> FirebaseRestCliNeighbours::gcloudAccount()
{
    auto reading = gcloudOutput({u"config"_s, u"get-value"_s, u"account"_s});
    const std::optional<QString> account = co_await reading;
    if (!account || account->startsWith(u'('))
        co_return std::nullopt;
    co_return account;
}

QCoro::Task<FirebaseCliResult> FirebaseRestCliNeighbours::runFirebase(QStringList args, std::chrono::milliseconds timeout)
{
    FirebaseRunOptions options;
    options.timeout = timeout;
    auto running = FirebaseCliHelper::runFirebase(args, options);
    co_return co_await running;
}

QCoro::Task<FirebaseCliResult> FirebaseRestCliNeighbours::runGcloud(QStringList args, std::chrono::milliseconds timeout)
{
    auto ensuring = FirebaseCliHelper::ensureGcloudAvailable(true);
    if (!co_await ensuring)
        co_return FirebaseCliResult{1, QString(), noGcloudText};
    auto resolving = FirebaseCliHelper::resolveGcloudExecutable();
    const std::optional<QString> gcloud = co_await resolving;
    if (!gcloud)
        co_return FirebaseCliResult{1, QString(), noGcloudText};
    auto running = FirebaseCliHelper::runCommand(args, *gcloud, timeout);
    co_return co_await running;
}

void FirebaseRestCliNeighbours::showProgress(const QString& message)
{
    FirebaseCliHelper::showProgressMessage(message);
}
