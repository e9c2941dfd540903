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

#include <csignal>

namespace {

// Emulators on a loaded machine take a while to come up.
constexpr int startLimitMs = 120000;
constexpr int startAttempts = 3;
// What the pinned CLI prints once it has started every emulator, and when a
// port it was given is in use at its check. A port taken between that check
// and the emulator's own listen shows only in its debug log (Node's error);
// the CLI then still prints that all are ready, and stops a moment later.
constexpr const char* allReadyText = "All emulators ready";
constexpr const char* portTakenText = "port taken";
constexpr const char* listenFailedText = "EADDRINUSE";

// What an emulator's top page holds, so a program that took its port is not
// taken for it (empty: any HTTP answer will do).
QByteArray topPageMark(const QString& emulator)
{
    return emulator == QLatin1String("auth") ? QByteArrayLiteral("\"authEmulator\"") : QByteArray();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Whether `host` answers HTTP, with `mark` in its top page when one is given.
bool answers(const QString& host, const QByteArray& mark)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://%1/").arg(host))));
    processEventsWhile([reply] { return !reply->isFinished(); }, 5000);
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
                          (mark.isEmpty() || reply->readAll().contains(mark));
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

    // Another program may hold a port before or instead of the CLI (it took it
    // in the meantime): the emulators are ready once the CLI says it started
    // them all and each one answers as itself.
    const auto ready = [&self, output] {
        if (!output->contains(QLatin1String(allReadyText)))
            return false;
        for (auto it = self->m_hosts.cbegin(); it != self->m_hosts.cend(); ++it)
            if (!answers(it.value(), topPageMark(it.key())))
                return false;
        return true;
    };
    const bool up = processEventsWhile([&] { return !self->m_process->hasExited() && !ready(); }, startLimitMs);
    if (self->m_process->hasExited() || !up) {
        // Give the last words a moment to arrive.
        processEventsWhile([&] { return !self->m_process->hasExited(); }, 2000);
        QFile debugLog(self->m_folder.filePath(QStringLiteral("firebase-debug.log")));
        portTaken = output->contains(QLatin1String(portTakenText)) ||
                    (debugLog.open(QIODevice::ReadOnly) && debugLog.readAll().contains(listenFailedText));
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
