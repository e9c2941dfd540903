#pragma once
// Runs a callback at the end of the next frame, while its context object
// lives. The default one runs it on the next turn of the event loop, after
// the pending paint; tests step frames by hand.

#include <QObject>

#include <functional>

class AiEndOfFrame {
public:
    virtual ~AiEndOfFrame() = default;
    virtual void post(QObject* context, std::function<void()> callback) = 0;

    static AiEndOfFrame& eventLoop();
};
