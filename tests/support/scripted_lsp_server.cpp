/*
 * Bytes the client writes pass through the frame reader, and each whole message is recorded before
 * its method is looked up among the scripted answers. Scripted answers and messages the test sends
 * by hand both leave through send(), which frames them onto the process's output. An answer has to
 * be scripted before its request arrives, because the lookup happens on receipt.
 */
#include "scripted_lsp_server.h"

#include "infra/clock/app_clock.h"

#include <QPointer>

void ScriptedLspServer::answer(const QString& method, const QVariant& result, std::chrono::milliseconds delay)
{
    // Scripting a method again replaces its earlier answer; a delayed answer already under way
    // keeps the result it captured.
    m_answers.insert(method, Scripted{result, delay});
}

void ScriptedLspServer::respond(const QVariant& id, const QVariant& result)
{
    // A JSON-RPC success must carry "result", so an invalid variant goes out as an explicit null.
    send({{"jsonrpc", "2.0"}, {"id", id}, {"result", result.isValid() ? result : QVariant::fromValue(nullptr)}});
}

void ScriptedLspServer::request(const QVariant& id, const QString& method, const QVariant& params)
{
    QVariantMap message{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (params.isValid())
        message.insert("params", params);
    send(message);
}

void ScriptedLspServer::progress(const QString& kind)
{
    send({{"jsonrpc", "2.0"},
          {"method", "$/progress"},
          {"params", QVariantMap{{"token", "t"}, {"value", QVariantMap{{"kind", kind}}}}}});
}

QList<QVariantMap> ScriptedLspServer::receivedWithMethod(const QString& method) const
{
    QList<QVariantMap> found;
    for (const QVariantMap& message : received)
        if (message.value("method").toString() == method)
            found.append(message);
    return found;
}

QList<QVariantMap> ScriptedLspServer::answers() const
{
    QList<QVariantMap> found;
    for (const QVariantMap& message : received)
        if (!message.contains("method"))
            found.append(message);
    return found;
}

void ScriptedLspServer::writeBytes(const QByteArray& bytes)
{
    // After the exit, input is dropped before it reaches raw or received.
    if (hasExited())
        return;
    raw.append(bytes);
    const LspFrameReader::Output out = m_reader.feed(bytes);
    for (const QVariantMap& message : out.messages) {
        received.append(message);
        const auto scripted = m_answers.constFind(message.value("method").toString());
        // Notifications carry no id, so they are recorded but get no answer even when their method
        // is scripted.
        if (scripted == m_answers.constEnd() || !message.contains("id"))
            continue;
        const QVariant id = message.value("id");
        const QVariant result = scripted->result;
        // Without a delay the answer is sent inside this call: of two requests in one write, the
        // first is answered before the second is recorded.
        if (scripted->delay.count() == 0) {
            respond(id, result);
            continue;
        }
        AppClock::instance().singleShot(scripted->delay, this, [this, id, result] { respond(id, result); });
    }
}
