#pragma once
// An in-process language-server connection for tests: the document
// bookkeeping of LspConfig, a scripted formatting reply, progress the test
// begins and ends itself, and a count of handshakes. Requests answer the
// result scripted for their method (null when none), are recorded, fail for
// the methods in `failing`, and while `holdReplies` is set wait until the
// test releases them.

#include "services/lsp/lsp_config.h"

#include <QSet>
#include <QUrl>

#include <coroutine>
#include <memory>
#include <stdexcept>

class FakeLspConfig final : public LspConfig {
public:
    explicit FakeLspConfig(QString languageId = QStringLiteral("dart")) : LspConfig(std::move(languageId)) {}

    QCoro::Task<void> initialize() override
    {
        ++handshakes;
        m_initialized = true;
        co_return;
    }
    QCoro::Task<QList<QVariantMap>> formatDocument(const QString& path) override
    {
        formattedPaths.append(path);
        co_return formattingReply;
    }

    LspRenameSupport renameSupport() const override { return renameOffer; }

    int handshakes = 0;
    // What the fake server offers for renaming; none unless a test says.
    LspRenameSupport renameOffer = LspRenameSupport::none;
    QStringList formattedPaths;
    QList<QVariantMap> formattingReply;

    struct SentRequest {
        QString method;
        QVariantMap params;
        int line() const { return params.value("position").toMap().value("line").toInt(); }
        int character() const { return params.value("position").toMap().value("character").toInt(); }
    };
    QHash<QString, QVariant> replies; // by method
    QSet<QString> failing;
    QList<SentRequest> sent;
    bool holdReplies = false;

    // Lets the oldest held request answer (the result it was given when sent).
    bool releaseOldestHeld()
    {
        if (m_held.isEmpty())
            return false;
        std::shared_ptr<Hold> hold = m_held.takeFirst();
        hold->released = true;
        if (std::coroutine_handle<> waiter = std::exchange(hold->waiter, {}))
            waiter.resume();
        return true;
    }
    // Lets the newest held request answer: answers that arrive out of order.
    bool releaseNewestHeld()
    {
        if (m_held.isEmpty())
            return false;
        std::shared_ptr<Hold> hold = m_held.takeLast();
        hold->released = true;
        if (std::coroutine_handle<> waiter = std::exchange(hold->waiter, {}))
            waiter.resume();
        return true;
    }
    int heldCount() const { return int(m_held.size()); }

protected:
    QCoro::Task<QVariant> request(const QString& method, const QVariantMap& params) override
    {
        sent.append(SentRequest{method, params});
        const QVariant reply = replies.value(method);
        const bool fails = failing.contains(method);
        if (holdReplies) {
            auto hold = std::make_shared<Hold>();
            m_held.append(hold);
            // Named: g++ 12 mishandles the lifetime of a temporary awaiter.
            HoldAwaiter awaiter{hold};
            co_await awaiter;
        }
        if (fails)
            throw std::runtime_error("scripted failure");
        co_return reply;
    }

private:
    struct Hold {
        bool released = false;
        std::coroutine_handle<> waiter;
    };
    struct HoldAwaiter {
        std::shared_ptr<Hold> hold;
        bool await_ready() const noexcept { return hold->released; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { hold->waiter = waiter; }
        void await_resume() const noexcept {}
    };
    QList<std::shared_ptr<Hold>> m_held;
};

// A Location in the server's form: a file uri and a range on one line.
inline QVariantMap fakeLocation(const QString& absolutePath, int line, int startCharacter, int endCharacter)
{
    auto position = [](int l, int c) { return QVariantMap{{"line", l}, {"character", c}}; };
    return QVariantMap{{"uri", QUrl::fromLocalFile(absolutePath).toString()},
                       {"range", QVariantMap{{"start", position(line, startCharacter)},
                                             {"end", position(line, endCharacter)}}}};
}

// A text edit in the server's form (zero-based lines and UTF-16 characters).
inline QVariantMap fakeTextEdit(int startLine, int startCharacter, int endLine, int endCharacter, const QString& text)
{
    auto position = [](int line, int character) { return QVariantMap{{"line", line}, {"character", character}}; };
    return QVariantMap{{"range", QVariantMap{{"start", position(startLine, startCharacter)},
                                             {"end", position(endLine, endCharacter)}}},
                       {"newText", text}};
}
