#include "widgets/common/web_view/embedded_web_view.h"

#include "infra/async/shared_future.h"
#include "orvane/platform/on_demand_library.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <optional>
#include <utility>

// QtGui's setter of the application-wide shared drawing context, which the
// application object calls at its construction when Qt::AA_ShareOpenGLContexts
// is set (exported by QtGui, declared in its private headers).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace {

QtMessageHandler& previousMessageHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void withoutLateAttributeWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Attribute Qt::AA_ShareOpenGLContexts must be set")))
        return;
    if (QtMessageHandler previous = previousMessageHandler())
        previous(type, context, message);
}

void releaseSharedDrawingContext()
{
    delete QOpenGLContext::globalShareContext();
    qt_gl_set_global_share_context(nullptr);
}

// The browser engine draws its pages in drawing contexts that share their
// textures with the windows' through one application-wide context. Asking for
// it with Qt::AA_ShareOpenGLContexts before the application exists makes it at
// the start, where it costs the start a graphics driver's loading (tens of ms
// under X) even when no web view is ever shown; it is made here instead, as the
// application object makes it, before the engine's library loads (the engine
// looks for it as it loads) and before any drawing context that is to share
// it: the program draws nothing else with one.
void prepareSharedDrawingContext()
{
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create(); // without a driver it stays invalid and the engine draws in software, as it would then
    qt_gl_set_global_share_context(context);
    qAddPostRoutine(releaseSharedDrawingContext);
    // What the widgets that share drawing contexts look at. Qt warns that the
    // attribute comes after the application's construction, which is what
    // asked it to make the context there; that one warning is left out.
    previousMessageHandler() = qInstallMessageHandler(withoutLateAttributeWarning);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(std::exchange(previousMessageHandler(), nullptr));
}

const EmbeddedWebViewLibraryCalls* libraryCalls()
{
    static const EmbeddedWebViewLibraryCalls* const calls = [] {
        prepareSharedDrawingContext();
        return orvane::platform::OnDemandLibrary::callsOrNone<EmbeddedWebViewLibraryCalls>(
            embeddedWebViewLibraryName, embeddedWebViewLibraryEntry, "The embedded web view is not available:");
    }();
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
