#pragma once
// The Firebase emulators of the checkout's pinned CLI (.cache/firebase, put
// there by ./dev's install step), started by a test on free loopback ports in
// a temporary folder of their own (configuration, the CLI's home) and stopped
// when the object goes. The CLI is told it runs in CI, so it fetches nothing.
// They count as started once the CLI says so and each answers as itself; when
// another program took one of the ports first, they start again on new ones.
//
// start() gives none, and the reason, when the emulators cannot run on this
// machine (the CLI is not installed, Java is too old, a download they need
// is out of reach): the caller skips with that reason.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class OrvaneProcess;

class FirebaseEmulators {
public:
    static inline const QString projectId = QStringLiteral("demo-orvane");

    struct Started {
        std::unique_ptr<FirebaseEmulators> emulators;
        QString whyNot; // set when emulators is empty
    };
    // `only`: "auth", "storage", "firestore". `rules`: emulator name -> rules
    // file for it ("storage" -> ".../storage.rules").
    static Started start(const QString& repositoryRoot, const QStringList& only, const QMap<QString, QString>& rules = {});
    ~FirebaseEmulators();

    // "127.0.0.1:PORT" of the emulator.
    QString host(const QString& emulator) const { return m_hosts.value(emulator); }

private:
    FirebaseEmulators() = default;
    // One start on ports picked now; `portTaken`: the CLI stopped because
    // one of them was in use by then.
    static Started startOnce(const QString& cli, const QStringList& only, const QMap<QString, QString>& rules,
                             bool& portTaken);
    QTemporaryDir m_folder;
    QMap<QString, QString> m_hosts;
    std::shared_ptr<OrvaneProcess> m_process;
};
