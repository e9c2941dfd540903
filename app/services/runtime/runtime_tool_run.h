#pragma once
// Child processes of the toolchain installs: each one is registered as the
// install token's active process (so pause and cancel stop it at once), gets a
// time limit, and may answer licence prompts. A prompt ("(y/N)") is answered
// "y" only after RuntimeLicenceConsent said yes to the text the tool printed
// before it; otherwise "n". Nothing is written to the child's input unasked.

#include "infra/process/safe_process_helper.h"
#include "services/runtime/orvane_runtime_bootstrap_models.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Asks the user whether licence terms may be accepted, showing their text.
// The answer is kept per text (its SHA-256) for the life of the process, so
// each text is asked once. Without an asker every licence is declined.
class RuntimeLicenceConsent {
public:
    using Asker = std::function<QCoro::Task<bool>(QString licenceText)>;
    static void setAsker(Asker asker);
    static QCoro::Task<bool> ask(QString licenceText);
    static void forgetAnswersForTesting();

    RuntimeLicenceConsent() = delete;
};

struct RuntimeToolRun {
    QString executable;
    QStringList arguments;
    ProcessOptions options;
    std::chrono::milliseconds limit{0};
    // What a time-out is called in the failure: "flutter doctor -v".
    QString label;
    bool answerLicencePrompts = false;
    std::function<void(const QByteArray&)> onStdout;
    std::function<void(const QByteArray&)> onStderr;
};

namespace RuntimeToolRunner {
// True when `text` ends with a yes/no question ("Accept? (y/N): ").
bool endsWithPrompt(const QString& text);

// Runs the child to its end or its limit (then it is stopped and the call fails
// with "<label> timed out after <s>s."). Both outputs are kept as UTF-8.
// The token is not tested here; the callers test it around the run.
QCoro::Task<ProcessResult> run(RuntimeToolRun what, std::shared_ptr<RuntimeInstallCancelToken> token);
} // namespace RuntimeToolRunner
