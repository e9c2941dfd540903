#include "support/firebase_emulators.h"

#include "support/coro_test.h"

#include "infra/process/safe_process_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <algorithm>
#include <csignal>
#include <iterator>

namespace {

// Emulators on a loaded machine take a while to come up.
constexpr int startLimitMs = 120000;
constexpr int startAttempts = 3;
// What the pinned CLI prints once every emulator listens, and when a port it
// was given is in use: found so at its check, or taken between that check and
// the emulator's start (Node's own error).
constexpr const char* allReadyText = "All emulators ready";
constexpr const char* portTakenTexts[] = {"port taken", "EADDRINUSE"};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool answers(const QString& host)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://%1/").arg(host))));
    processEventsWhile([reply] { return !reply->isFinished(); }, 5000);
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    delete reply;
    return answered;
}

// The line of the CLI's output that says why it stopped.
QString reasonIn(const QString& output)
{
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (line.contains(QLatin1String("Error:")) || line.contains(QLatin1String("Could not")))
            return line.trimmed();
    return output.trimmed().right(400);
}

} // namespace

FirebaseEmulators::Started FirebaseEmulators::start(const QString& repositoryRoot, const QStringList& only,
                                                    const QMap<QString, QString>& rules)
{
    const QString cli = QDir(repositoryRoot).filePath(QStringLiteral(".cache/firebase/node_modules/firebase-tools/lib/bin/firebase.js"));
    if (!QFileInfo::exists(cli))
        return {nullptr, QStringLiteral("the Firebase CLI is not installed in .cache/firebase (./dev build installs it)")};
    // A port picked free can be taken by another program before the CLI
    // binds it (the CLI then stops at once): pick new ones and start again.
    Started started;
    for (int attempt = 0; attempt < startAttempts; ++attempt) {
        bool portTaken = false;
        started = startOnce(cli, only, rules, portTaken);
        if (started.emulators || !portTaken)
            break;
    }
    return started;
}

FirebaseEmulators::Started FirebaseEmulators::startOnce(const QString& cli, const QStringList& only,
                                                        const QMap<QString, QString>& rules, bool& portTaken)
{
    std::unique_ptr<FirebaseEmulators> self(new FirebaseEmulators());
    if (!self->m_folder.isValid())
        return {nullptr, QStringLiteral("no temporary folder")};

    QJsonObject emulators{{"ui", QJsonObject{{"enabled", false}}},
                          {"hub", QJsonObject{{"host", "127.0.0.1"}, {"port", freePort()}}},
                          {"logging", QJsonObject{{"host", "127.0.0.1"}, {"port", freePort()}}}};
    QJsonObject config;
    for (const QString& name : only) {
        const quint16 port = freePort();
        emulators.insert(name, QJsonObject{{"host", "127.0.0.1"}, {"port", port}});
        self->m_hosts.insert(name, QStringLiteral("127.0.0.1:%1").arg(port));
        if (rules.contains(name))
            config.insert(name, QJsonObject{{"rules", rules.value(name)}});
    }
    config.insert(QStringLiteral("emulators"), emulators);
    QFile file(self->m_folder.filePath(QStringLiteral("firebase.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) < 0)
        return {nullptr, QStringLiteral("cannot write firebase.json")};
    file.close();
    const QString home = self->m_folder.filePath(QStringLiteral("home"));
    QDir().mkpath(home);

    ProcessOptions options;
    options.workingDirectory = self->m_folder.path();
    options.environment = QMap<QString, QString>{{"HOME", home},
                                                 {"XDG_CONFIG_HOME", home + QStringLiteral("/.config")},
                                                 {"CI", "true"},
                                                 {"NO_UPDATE_NOTIFIER", "1"}};
    options.unsetVariables = {QStringLiteral("FIREBASE_AUTH_EMULATOR_HOST"), QStringLiteral("FIRESTORE_EMULATOR_HOST"),
                              QStringLiteral("FIREBASE_STORAGE_EMULATOR_HOST"), QStringLiteral("GOOGLE_APPLICATION_CREDENTIALS")};
    try {
        self->m_process = runTask(SafeProcessHelper::start(
            QStringLiteral("node"),
            {cli, QStringLiteral("emulators:start"), QStringLiteral("--only"), only.join(QLatin1Char(',')),
             QStringLiteral("--project"), projectId},
            options));
    } catch (const std::exception& error) {
        return {nullptr, QStringLiteral("the Firebase CLI did not start: ") + QString::fromUtf8(error.what())};
    }
    auto output = std::make_shared<QString>();
    self->m_process->standardOutput().listen(nullptr, [output](const QByteArray& chunk) { output->append(QString::fromUtf8(chunk)); });
    self->m_process->standardError().listen(nullptr, [output](const QByteArray& chunk) { output->append(QString::fromUtf8(chunk)); });

    // Something may answer on a port before the CLI has bound it (another
    // program that took it in the meantime, the CLI then stopping): the
    // emulators are ready once the CLI says every one of them is, and each
    // answers.
    const auto ready = [&self, output] {
        if (!output->contains(QLatin1String(allReadyText)))
            return false;
        for (const QString& host : std::as_const(self->m_hosts))
            if (!answers(host))
                return false;
        return true;
    };
    const bool up = processEventsWhile([&] { return !self->m_process->hasExited() && !ready(); }, startLimitMs);
    if (self->m_process->hasExited() || !up) {
        // Give the last words a moment to arrive.
        processEventsWhile([&] { return !self->m_process->hasExited(); }, 2000);
        portTaken = std::any_of(std::begin(portTakenTexts), std::end(portTakenTexts),
                                [&output](const char* text) { return output->contains(QLatin1String(text)); });
        return {nullptr, reasonIn(*output)};
    }
    return {std::move(self), {}};
}

FirebaseEmulators::~FirebaseEmulators()
{
    if (!m_process || m_process->hasExited())
        return;
    // The CLI shuts its emulators down on the first TERM; a second ends it at once.
    m_process->kill(SIGTERM);
    if (!processEventsWhile([this] { return !m_process->hasExited(); }, 20000)) {
        m_process->kill(SIGKILL);
        processEventsWhile([this] { return !m_process->hasExited(); }, 5000);
    }
}
