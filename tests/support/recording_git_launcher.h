#pragma once
// A git launcher for tests: records every argument list it is asked to run and
// answers from a script (each answer once, in order; then exit 0 with no
// output). An answer can throw what the process layer throws, or hold the run
// open until the test releases it.

#include "infra/async/shared_future.h"
#include "infra/process/safe_process_helper.h"
#include "services/git/git_process_launcher.h"

#include <QList>
#include <QStringList>

#include <deque>
#include <exception>
#include <optional>

class RecordingGitLauncher final : public GitProcessLauncher {
public:
    struct Answer {
        ProcessResult result;
        std::exception_ptr failure;
        std::optional<SharedFuture<bool>> holdUntil;
    };
    struct Call {
        QStringList arguments;
        QString workingDirectory;
        std::chrono::milliseconds limit{0};
    };

    void answer(int exitCode, QString out = {}, QString err = {})
    {
        answers.push_back({ProcessResult{exitCode, std::move(out), std::move(err)}, nullptr, std::nullopt});
    }
    void answerFailure(std::exception_ptr failure) { answers.push_back({{}, std::move(failure), std::nullopt}); }
    void answerHeld(SharedFuture<bool> release) { answers.push_back({{}, nullptr, std::move(release)}); }

    // The recorded argument lists without the settings every run carries
    // (GitRunSettings: "--no-pager" and "-c" pairs ahead of the subcommand).
    QList<QStringList> commands() const
    {
        QList<QStringList> lists;
        for (const Call& call : calls)
            lists.append(withoutSettings(call.arguments));
        return lists;
    }
    static QStringList withoutSettings(const QStringList& arguments)
    {
        qsizetype at = 0;
        if (at < arguments.size() && arguments.at(at) == QStringLiteral("--no-pager"))
            ++at;
        while (at + 1 < arguments.size() && arguments.at(at) == QStringLiteral("-c"))
            at += 2;
        return arguments.mid(at);
    }

    QCoro::Task<ProcessResult> run(QStringList arguments, QString workingDirectory,
                                   std::chrono::milliseconds limit) override
    {
        calls.append({arguments, workingDirectory, limit});
        ++running;
        Answer next;
        if (!answers.empty()) {
            next = answers.front();
            answers.pop_front();
        }
        if (next.holdUntil) {
            auto waiting = next.holdUntil->wait();
            co_await waiting;
        }
        --running;
        if (next.failure)
            std::rethrow_exception(next.failure);
        co_return next.result;
    }

    QList<Call> calls;
    std::deque<Answer> answers;
    int running = 0;
};
