/*
 * Runs a tool to its end or time limit while collecting its output, and answers its yes/no
 * questions. run() feeds standard output to maybeAsk(), which starts answerPrompt() once the text
 * ends in a question; that awaits RuntimeLicenceConsent::ask() and writes the answer to the child.
 * The PromptState shared by these steps allows one open question at a time.
 */
#include "services/runtime/runtime_tool_run.h"

#include "infra/async/shared_future.h"
#include "infra/process/orvane_process.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>

namespace {
RuntimeLicenceConsent::Asker& asker()
{
    static RuntimeLicenceConsent::Asker value;
    return value;
}

QHash<QString, bool>& answers()
{
    static QHash<QString, bool> value;
    return value;
}

// Output collected since the last answered prompt, and whether an answer is
// being asked for now.
struct PromptState {
    QByteArray sinceAnswer;
    bool asking = false;
};

void maybeAsk(const std::weak_ptr<OrvaneProcess>& weak, const std::shared_ptr<PromptState>& state);

QCoro::Task<bool> answerPrompt(std::weak_ptr<OrvaneProcess> weak, std::shared_ptr<PromptState> state, QString text)
{
    auto asking = RuntimeLicenceConsent::ask(text);
    const bool accepted = co_await asking;
    // Cleared before maybeAsk() is called again, which would otherwise return at once and leave a
    // waiting question unanswered.
    state->asking = false;
    // The process is held weakly, so an open question does not keep it alive; if it is gone or has
    // exited, nothing is written.
    const std::shared_ptr<OrvaneProcess> process = weak.lock();
    if (process && !process->hasExited()) {
        process->writeln(accepted ? QStringLiteral("y") : QStringLiteral("n"));
        // A further question may have arrived while this one was asked.
        maybeAsk(weak, state);
    }
    co_return accepted;
}

// Asks about the text since the last answer when it ends with a question.
void maybeAsk(const std::weak_ptr<OrvaneProcess>& weak, const std::shared_ptr<PromptState>& state)
{
    const QString text = QString::fromUtf8(state->sinceAnswer);
    if (state->asking || !RuntimeToolRunner::endsWithPrompt(text) || weak.expired())
        return;
    // The flag and the buffer are set before the coroutine starts, because a remembered answer can
    // let it run through at once. Output that arrives during the question then gathers for the
    // next one.
    state->asking = true;
    state->sinceAnswer.clear();
    (void)startShared(answerPrompt(weak, state, text.trimmed()));
}
} // namespace

void RuntimeLicenceConsent::setAsker(Asker value)
{
    asker() = std::move(value);
}

void RuntimeLicenceConsent::forgetAnswersForTesting()
{
    answers().clear();
}

QCoro::Task<bool> RuntimeLicenceConsent::ask(QString licenceText)
{
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(licenceText.toUtf8(), QCryptographicHash::Sha256).toHex());
    if (answers().contains(digest))
        co_return answers().value(digest);
    if (!asker()) {
        // The refusal is remembered too, so an asker set later is not asked about this same text.
        answers().insert(digest, false);
        co_return false;
    }
    bool accepted = false;
    try {
        auto asking = asker()(licenceText);
        accepted = co_await asking;
    } catch (...) {
        // An asker that throws counts as a refusal, and that is remembered like any other answer.
        accepted = false;
    }
    answers().insert(digest, accepted);
    co_return accepted;
}

bool RuntimeToolRunner::endsWithPrompt(const QString& text)
{
    // Matches only at the end of the text: "Accept? [y/N]: " counts, while "(y/N) y" and
    // "(yes/no)" do not.
    static const QRegularExpression prompt(QStringLiteral("[\\(\\[][yY]/[nN][\\)\\]]\\??\\s*:?\\s*$"));
    return prompt.match(text).hasMatch();
}

QCoro::Task<ProcessResult> RuntimeToolRunner::run(RuntimeToolRun what, std::shared_ptr<RuntimeInstallCancelToken> token)
{
    auto starting = SafeProcessHelper::start(what.executable, what.arguments, what.options);
    std::shared_ptr<OrvaneProcess> process = co_await starting;
    if (token)
        token->setActiveProcess(process);
    if (!what.answerLicencePrompts) {
        // With its input closed, a tool that reads it sees the end of the input instead of waiting
        // for an answer.
        auto closingInput = process->closeStdin();
        co_await closingInput;
    }
    auto out = std::make_shared<QByteArray>();
    auto err = std::make_shared<QByteArray>();
    auto prompts = std::make_shared<PromptState>();
    const bool answer = what.answerLicencePrompts;
    std::weak_ptr<OrvaneProcess> weak = process;
    process->standardOutput().listen(process.get(), [out, prompts, answer, weak, onStdout = what.onStdout](const QByteArray& chunk) {
        out->append(chunk);
        if (onStdout)
            onStdout(chunk);
        if (!answer)
            return;
        prompts->sinceAnswer.append(chunk);
        maybeAsk(weak, prompts);
    });
    process->standardError().listen(process.get(), [err, onStderr = what.onStderr](const QByteArray& chunk) {
        err->append(chunk);
        if (onStderr)
            onStderr(chunk);
    });
    auto waiting = SafeProcessHelper::exitWithinOrStop(process, what.limit);
    const BoundedExit exit = co_await waiting;
    // The token may hold another process by now, and that one must stay registered.
    if (token && token->activeProcess() == process)
        token->setActiveProcess(nullptr);
    auto closing = process->closeStdin();
    co_await closing;
    // Tested after the token and the input are released, so a time-out takes the same clean-up
    // path. The division drops fractions: a limit of 90500 ms is reported as "90s".
    if (exit.timedOut)
        throw RuntimeInstallException(what.label + QStringLiteral(" timed out after ")
                                      + QString::number(what.limit.count() / 1000) + QStringLiteral("s."));
    // A non-zero exit code is returned, not thrown. Decoding waits for the whole output, so a
    // character split between two chunks stays intact.
    co_return ProcessResult{exit.exitCode, QString::fromUtf8(*out), QString::fromUtf8(*err)};
}
