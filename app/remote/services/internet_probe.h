#pragma once
// Whether the machine is online: a name lookup of the probe host (a setting;
// without one, the host of the local backend's endpoint address) through the
// system resolver, bounded by 10 s. Online when the lookup yields an address
// whose text is not empty.
//
// Every callable call asks first, so a positive answer is kept for a few seconds
// (on the application clock) and concurrent checks share one lookup. A negative
// answer is never kept: the next check looks again.

#include "infra/async/generation.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

class AppTimer;

class InternetProbe : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds lookupTimeout{10};
    static constexpr std::chrono::seconds onlineAnswerLifetime{5};

    // Resolves `host` and calls `done` once with its addresses, or with none and an
    // error text. `context` ends the lookup's callback when destroyed.
    using Done = std::function<void(QList<QHostAddress> addresses, QString error)>;
    using Lookup = std::function<void(const QString& host, QObject* context, Done done)>;

    explicit InternetProbe(QObject* parent = nullptr);
    ~InternetProbe() override;

    // Replaces the resolver (tests); an empty one restores the system resolver.
    // Forgets a kept answer.
    void setLookup(Lookup lookup);
    void forgetOnlineAnswer();

    QString probeHost() const;
    QCoro::Task<bool> check();

Q_SIGNALS:
    void settled(bool online);

private:
    void start();
    void finish(quint64 generation, bool online, const QString& error);

    Lookup m_lookup;
    std::unique_ptr<AppTimer> m_timer;
    Generation m_generation;
    bool m_inFlight = false;
    bool m_lastAnswer = false;
    qint64 m_onlineAtMs = -1;
};
