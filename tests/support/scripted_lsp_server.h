#pragma once
// A scripted language server behind the process handle: what the client
// writes to its input is read as "Content-Length" frames and recorded; the
// test answers through its output, as whole frames or as raw bytes split
// however it likes. Requests whose method has a scripted result are answered
// at once, or after the scripted delay on the application clock.

#include "infra/process/orvane_process.h"
#include "services/lsp/lsp_frame_reader.h"

#include <QHash>
#include <QVariantMap>

#include <chrono>

class ScriptedLspServer final : public OrvaneProcess {
    Q_OBJECT

public:
    ScriptedLspServer() : OrvaneProcess(4242) {}

    // Scripted answers: "result" for requests of the method, sent after `delay`.
    void answer(const QString& method, const QVariant& result, std::chrono::milliseconds delay = {});

    // Writes to the client.
    void sendRaw(const QByteArray& bytes) { standardOutput().add(bytes); }
    void send(const QVariantMap& message) { sendRaw(lspEncodeFrame(message)); }
    void respond(const QVariant& id, const QVariant& result);
    void request(const QVariant& id, const QString& method, const QVariant& params = {});
    void progress(const QString& kind);
    void exit(int code = 0) { finish(code); }

    // What the client wrote, in order; raw keeps the bytes as framed.
    QList<QVariantMap> received;
    QByteArray raw;
    QList<QVariantMap> receivedWithMethod(const QString& method) const;
    QList<QVariantMap> answers() const; // messages without a method
    bool stdinClosed = false;
    QList<int> signals;

    bool kill(int signal) override
    {
        signals.append(signal);
        return !hasExited();
    }
    void writeln(const QString& text) override { writeBytes(text.toUtf8() + '\n'); }
    void writeBytes(const QByteArray& bytes) override;
    QCoro::Task<void> closeStdin() override
    {
        stdinClosed = true;
        co_return;
    }

private:
    struct Scripted {
        QVariant result;
        std::chrono::milliseconds delay{};
    };
    QHash<QString, Scripted> m_answers;
    LspFrameReader m_reader;
};
