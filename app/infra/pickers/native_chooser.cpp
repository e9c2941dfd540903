#include "infra/pickers/native_chooser.h"

#include "infra/async_action_guard/async_action_guard.h"
#include "infra/error/error_text.h"

#include <QDebug>

#include <functional>
#include <stdexcept>

namespace {

std::shared_ptr<NativeChooser>& installedChooser()
{
    static std::shared_ptr<NativeChooser> chooser;
    return chooser;
}

QCoro::Task<std::optional<QStringList>> chooseOrPrint(NativeChooserRequest request, QString failurePrefix)
{
    try {
        // Held for the whole request, even if another chooser is installed meanwhile.
        const std::shared_ptr<NativeChooser> chooser = NativeChooser::installed();
        if (!chooser)
            throw std::runtime_error("no file chooser is available");
        QCoro::Task<std::optional<QStringList>> shown = chooser->choose(std::move(request));
        std::optional<QStringList> output = co_await shown;
        co_return output;
    } catch (...) {
        qWarning().noquote() << failurePrefix + ErrorText::of(std::current_exception());
    }
    co_return std::nullopt;
}

} // namespace

std::shared_ptr<NativeChooser> NativeChooser::installed()
{
    return installedChooser();
}

void NativeChooser::install(std::shared_ptr<NativeChooser> chooser)
{
    installedChooser() = std::move(chooser);
}

QCoro::Task<std::optional<QStringList>> NativeChooser::runGuarded(AsyncActionGuard& guard,
                                                                  NativeChooserRequest request, QString failurePrefix)
{
    std::function<QCoro::Task<std::optional<QStringList>>()> action = [request = std::move(request),
                                                                       failurePrefix = std::move(failurePrefix)] {
        return chooseOrPrint(request, failurePrefix);
    };
    QCoro::Task<std::optional<std::optional<QStringList>>> guarded = guard.run(std::move(action));
    const std::optional<std::optional<QStringList>> result = co_await guarded;
    if (!result)
        co_return std::nullopt; // busy: another chooser of this guard is open
    co_return *result;
}

std::optional<QString> NativeChooser::singlePath(const std::optional<QStringList>& output)
{
    if (!output)
        return std::nullopt;
    const QString path = output->join(QLatin1Char('\n')).trimmed();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
