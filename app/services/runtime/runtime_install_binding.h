#pragma once
// Where the setup coordinator shows its run and through which the user steers
// it (pause, resume, cancel); in the application, the install controller that
// the setup views read.

#include "services/runtime/orvane_runtime_bootstrap_state.h"

#include <QCoro/QCoroTask>

#include <functional>

class RuntimeInstallBinding {
public:
    using Handler = std::function<QCoro::Task<void>()>;

    virtual ~RuntimeInstallBinding() = default;
    virtual bool isActive() const = 0;
    virtual bool isPaused() const = 0;
    // Shows `state` as the run in progress, with the handlers of the user's
    // intents (empty: not offered).
    virtual void bind(const OrvaneRuntimeBootstrapState& state, bool paused, Handler onCancel, Handler onPause,
                      Handler onResume) = 0;
    // No run is in progress any more.
    virtual void clear() = 0;
    // The user's cancel, as if asked through the views.
    virtual QCoro::Task<void> cancel() = 0;
};
