/*
 * Queues the callback on a zero-length single-shot timer, so it never runs inside post() itself;
 * all callers share one static instance.
 */
#include "widgets/project_editor_view/ai_assistant/markdown/ai_end_of_frame.h"

#include <QTimer>

namespace {

class EventLoopEndOfFrame final : public AiEndOfFrame {
public:
    void post(QObject* context, std::function<void()> callback) override
    {
        QTimer::singleShot(0, context, std::move(callback));
    }
};

} // namespace

AiEndOfFrame& AiEndOfFrame::eventLoop()
{
    static EventLoopEndOfFrame frames;
    return frames;
}
