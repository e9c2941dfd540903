#pragma once
// The composer's prompt optimisation: a preflight that tells the panel what a
// rewrite of the draft costs (or why it cannot run), and the rewrite itself,
// one billed model call whose cleaned answer replaces the composer text.
// While a rewrite runs, `isOptimizing` holds: the panel does not send and a
// second rewrite does nothing.

#include "model/ai/ai_agent_mode.h"

#include <QCoro/QCoroTask>

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class AiPromptOptimizationNeighbours {
public:
    virtual ~AiPromptOptimizationNeighbours() = default;
    virtual bool hasOpenChatTab() const = 0;
    virtual bool isSelectedChatBusy() const = 0;
    // A user with an id, signed in and not a guest.
    virtual bool isSignedInUser() const = 0;
    virtual QString promptText() const = 0;
    // Puts the rewritten prompt into the composer (no draft save).
    virtual void setPromptText(const QString& text) = 0;
    virtual AiAgentMode agentMode() const = 0;
    // A project is open, so the request carries its path index.
    virtual bool includeWorkspaceContext() const = 0;
    virtual QStringList projectPaths() const = 0;
    virtual QStringList openTabPaths() const = 0;
    virtual std::optional<QString> activeFilePath() const = 0;
    virtual QStringList attachmentFileNames() const = 0;
    virtual std::optional<QString> insufficientTokensMessage(const QString& first, const QString& second) = 0;
    virtual QString chargeSummary(const QString& first, const QString& second) = 0;
    // The billing error with an empty text, else the model's text.
    virtual QCoro::Task<std::pair<std::optional<QString>, QString>> billedCall(QString second, QString first) = 0;
    virtual void notifyUi() = 0;

protected:
    AiPromptOptimizationNeighbours() = default;
    AiPromptOptimizationNeighbours(const AiPromptOptimizationNeighbours&) = default;
    AiPromptOptimizationNeighbours& operator=(const AiPromptOptimizationNeighbours&) = default;
};

class AiPromptOptimization {
public:
    static inline const QString noChatText = QStringLiteral("Start a new conversation to optimize a prompt.");
    static inline const QString emptyDraftText = QStringLiteral("Enter a draft message to optimize.");
    static inline const QString signInText = QStringLiteral("Sign in to use Orvane AI.");
    static inline const QString failedText = QStringLiteral("Unable to optimize prompt. Try again.");

    struct Preflight {
        std::optional<QString> error;
        std::optional<QString> warningMessage;
    };

    explicit AiPromptOptimization(AiPromptOptimizationNeighbours& neighbours) : m_neighbours(neighbours) {}

    bool isOptimizing() const { return m_optimizing; }
    // A send was aborted or the session reset.
    void clearOptimizing() { m_optimizing = false; }

    QCoro::Task<Preflight> preflight(QString draft);
    // Works on the composer text; none when it was rewritten (or nothing ran), else a text for the user.
    QCoro::Task<std::optional<QString>> regenerate();

private:
    // The guards of both entry points: a refusal, or none to go on; `skip` when nothing is to happen.
    std::optional<QString> guard(const QString& draft, bool& skip) const;

    AiPromptOptimizationNeighbours& m_neighbours;
    bool m_optimizing = false;
};
