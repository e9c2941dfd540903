#pragma once
// A display parse runner that a test finishes by hand, standing in for the
// background workers: requests wait in order until finish() parses one on the
// test's thread (or hands back a given display) or fail() fails it.

#include "services/ai/display/ai_message_display_cache.h"
#include "services/ai/display/ai_display_parse_runner.h"

#include <QList>

#include <stdexcept>

class ManualDisplayParseRunner final : public AiDisplayParseRunner {
public:
    struct Job {
        AiStreamDisplayParseRequest request;
        Done done;
    };

    void run(AiStreamDisplayParseRequest request, Done done) override
    {
        m_jobs.append({std::move(request), std::move(done)});
    }

    int pending() const { return int(m_jobs.size()); }
    const AiStreamDisplayParseRequest& request(int index) const { return m_jobs.at(index).request; }
    QStringList contents() const
    {
        QStringList out;
        for (const Job& job : m_jobs)
            out << job.request.content;
        return out;
    }

    // Parses the job's request for real.
    void finish(int index = 0)
    {
        Job job = m_jobs.takeAt(index);
        job.done(parseAiChatDisplayForStream(job.request), nullptr);
    }
    void finishWith(int index, const ParsedAiChatDisplay& display)
    {
        Job job = m_jobs.takeAt(index);
        AiStreamDisplayParseResult result;
        result.display = display;
        job.done(result, nullptr);
    }
    void fail(int index, const QString& message)
    {
        Job job = m_jobs.takeAt(index);
        job.done(std::nullopt, std::make_exception_ptr(std::runtime_error(message.toStdString())));
    }

private:
    QList<Job> m_jobs;
};

// Puts a runner in place of the workers for a scope.
class ScopedDisplayParseRunner {
public:
    ScopedDisplayParseRunner(AiMessageDisplayCache& cache, AiDisplayParseRunner& runner) : m_cache(cache)
    {
        m_cache.setParseRunner(&runner);
    }
    ~ScopedDisplayParseRunner() { m_cache.setParseRunner(nullptr); }

private:
    AiMessageDisplayCache& m_cache;
};
