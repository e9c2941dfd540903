#include "widgets/common/web_view/embedded_web_view.h"

#include "infra/async/shared_future.h"
#include "orvane/platform/on_demand_library.h"

#include <optional>

namespace {

const EmbeddedWebViewLibraryCalls* libraryCalls()
{
    static const EmbeddedWebViewLibraryCalls* const calls =
        orvane::platform::OnDemandLibrary::callsOrNone<EmbeddedWebViewLibraryCalls>(
            embeddedWebViewLibraryName, embeddedWebViewLibraryEntry, "The embedded web view is not available:");
    return calls;
}

std::optional<EmbeddedWebView::Factory>& testFactory()
{
    static std::optional<EmbeddedWebView::Factory> factory;
    return factory;
}

} // namespace

QCoro::Task<QVariant> EmbeddedWebViewController::evaluate(QString script)
{
    SharedFuture<QVariant> outcome;
    runJavaScript(script, [outcome](const QVariant& value, const QString& error) mutable {
        if (error.isEmpty())
            outcome.settle(value);
        else
            outcome.fail(std::make_exception_ptr(std::runtime_error(error.toStdString())));
    });
    const std::optional<QVariant> value = co_await outcome.wait();
    co_return value.value_or(QVariant());
}

bool EmbeddedWebView::isAvailable()
{
    if (testFactory())
        return bool(*testFactory());
    return libraryCalls() != nullptr;
}

std::unique_ptr<EmbeddedWebViewController> EmbeddedWebView::create(QWidget* parent)
{
    if (testFactory()) {
        if (!*testFactory())
            throw std::runtime_error("no embedded web view is registered");
        return (*testFactory())(parent);
    }
    const EmbeddedWebViewLibraryCalls* calls = libraryCalls();
    if (!calls)
        throw std::runtime_error("no embedded web view is registered");
    return std::unique_ptr<EmbeddedWebViewController>(calls->create(parent));
}

void EmbeddedWebView::setFactoryForTesting(Factory factory)
{
    testFactory() = std::move(factory);
}

void EmbeddedWebView::resetFactoryForTesting()
{
    testFactory().reset();
}
