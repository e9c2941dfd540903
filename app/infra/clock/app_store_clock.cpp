#include "infra/clock/app_store_clock.h"

#include "orvane/platform/firebase/store_clock.h"
#include "infra/clock/app_clock.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

class AppStoreClock final : public orvane::platform::firebase::StoreClock {
public:
    QDateTime nowUtc() const override { return AppClock::instance().nowUtc(); }
    qint64 monotonicMs() const override { return AppClock::instance().monotonicMs(); }
    std::shared_ptr<void> schedule(std::chrono::milliseconds delay, std::function<void()> callback) override
    {
        std::unique_ptr<AppTimer> timer = AppClock::instance().createTimer();
        timer->start(delay, false, std::move(callback));
        // The handle may be dropped by the callback itself, while the timer
        // fires: stop at once, destroy once the firing is over.
        return std::shared_ptr<AppTimer>(timer.release(), [](AppTimer* t) {
            t->stop();
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [t] { delete t; }, Qt::QueuedConnection);
            else
                delete t;
        });
    }
};

} // namespace

std::shared_ptr<orvane::platform::firebase::StoreClock> appStoreClock()
{
    return std::make_shared<AppStoreClock>();
}
