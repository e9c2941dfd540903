// The embedded web view over the browser engine (liborvane_web_view.so, loaded
// on demand). Every view shares one off-the-record profile that serves only
// the pages the program hands it, on a scheme of its own, and refuses every
// other request: the pages reach neither the network nor the disk. A page may
// not navigate after its own load, open windows, reach the clipboard or run
// plug-ins. Channel messages travel over a web channel; messages posted
// before it is up are kept and sent when it is.

#include "widgets/common/web_view/embedded_web_view.h"

#include <QFile>
#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <QBuffer>

#include <unistd.h>

namespace {

const QByteArray pageScheme = QByteArrayLiteral("orvane-page");

// The pages waiting to be served, by host.
QHash<QString, QByteArray>& pages()
{
    // An entry stays after it was served, until its controller loads another page or is destroyed.
    // The interceptor looks hosts up here too, so taking an entry out early would block the page's
    // own requests.
    static QHash<QString, QByteArray> held;
    return held;
}

class PageSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        // Only the host picks the page; the path is ignored, so every address under one host
        // answers with the same HTML.
        const auto it = pages().constFind(job->requestUrl().host());
        if (it == pages().constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The engine reads the reply after this method returns, so the buffer is a child of the
        // job and lives as long as it. It holds its own reference to the bytes, and removing the
        // page from the table meanwhile does no harm.
        auto* body = new QBuffer(job);
        body->setData(*it);
        body->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), body);
    }
};

// Only the program's own pages load; nothing else is fetched.
class OwnPagesOnly final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        // Both must hold: the scheme alone would let through a host whose page was already
        // removed.
        const bool own = url.scheme().toLatin1() == pageScheme && pages().contains(url.host());
        if (!own)
            info.block(true);
    }
};

QWebEngineProfile* sharedProfile()
{
    // A QPointer, so that a profile destroyed elsewhere is noticed and the next call makes a new
    // one.
    static QPointer<QWebEngineProfile> profile;
    if (profile)
        return profile;
    profile = new QWebEngineProfile(); // off the record: no cache or storage on disk
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    // The profile does not take ownership of the interceptor or the scheme handler by itself; as
    // its children they live exactly as long as it does.
    profile->setUrlRequestInterceptor(new OwnPagesOnly(profile));
    profile->installUrlSchemeHandler(pageScheme, new PageSchemeHandler(profile));
    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    return profile;
}

class ShutInPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    // The address of the page being shown. It has to be set before load(), since that load is
    // itself put to acceptNavigationRequest.
    QUrl allowed;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        // The match is exact and for the main frame only, so a frame inside the page is refused
        // even at the page's own address.
        return isMainFrame && url == allowed;
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

};

// The object the page's script calls over the web channel; post is invokable so that the channel
// exposes it. It passes a message on as the controller's channelMessage signal.
class ChannelBridge final : public QObject {
    Q_OBJECT
public:
    explicit ChannelBridge(EmbeddedWebViewController* owner) : QObject(owner), m_owner(owner) {}
    Q_INVOKABLE void post(const QString& channel, const QString& message)
    {
        // The page can call post with a name of its own making, so names that were not registered
        // are dropped here.
        if (m_channels.contains(channel))
            Q_EMIT m_owner->channelMessage(channel, message);
    }
    QStringList m_channels;

private:
    // Also the QObject parent, so it outlives the bridge.
    EmbeddedWebViewController* m_owner;
};

QString webChannelScript()
{
    // The client script that Qt WebChannel carries in its resources. If it cannot be read the
    // result is empty: the page then still gets its channel objects, but their messages stay
    // queued because no bridge comes up.
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Joins view, page, bridge and channel into one controller. The page is a child of the view, and a
// parent widget may destroy the view before the controller goes, so m_page may be used only while
// m_view is not null.
class WebEngineController final : public EmbeddedWebViewController {
public:
    explicit WebEngineController(QWidget* parent)
    {
        m_view = new QWebEngineView(parent);
        m_page = new ShutInPage(sharedProfile(), m_view);
        m_page->setBackgroundColor(Qt::transparent);
        m_view->setPage(m_page);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        m_bridge = new ChannelBridge(this);
        m_channel = new QWebChannel(this);
        // The channel script looks the bridge up under this same name; the two must change
        // together.
        m_channel->registerObject(QStringLiteral("orvaneChannels"), m_bridge);
        m_page->setWebChannel(m_channel);
        connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) { Q_EMIT pageFinished(ok); });
        connect(m_view, &QObject::destroyed, this, [this] { m_view = nullptr; });
    }
    ~WebEngineController() override
    {
        pages().remove(m_host);
        // The view goes with the controller even when a parent widget holds it. If that parent
        // destroyed it first, the pointer is null and the delete does nothing.
        delete m_view;
    }

    QWidget* view() override { return m_view; }

    void addJavaScriptChannel(const QString& name) override
    {
        // A name added twice is kept once. The list is read when a page is loaded, so a later name
        // works from the next load on.
        if (!m_bridge->m_channels.contains(name))
            m_bridge->m_channels.append(name);
    }

    void loadHtmlString(const QString& html) override
    {
        if (!m_view)
            return;
        pages().remove(m_host);
        // A new host for each load keeps pages apart. Id128 gives 32 lower-case hex digits without
        // braces or dashes, which QUrl leaves unchanged as a host, so the lookups by host find
        // this key.
        m_host = QUuid::createUuid().toString(QUuid::Id128);
        pages().insert(m_host, html.toUtf8());
        // The page's bytes, the script and the allowed address must all be in place before load(),
        // because the engine asks for each of them during the load.
        installChannelScript();
        const QUrl url(QString::fromLatin1(pageScheme) + QStringLiteral("://") + m_host + QStringLiteral("/"));
        m_page->allowed = url;
        m_page->load(url);
    }

    void runJavaScript(const QString& script,
                       std::function<void(const QVariant&, const QString&)> done) override
    {
        if (!m_view) {
            // Here the callback runs before this method returns; with a live view it runs later,
            // when the engine answers.
            done({}, QStringLiteral("the web view is gone"));
            return;
        }
        m_page->runJavaScript(script, QWebEngineScript::MainWorld,
                              [done](const QVariant& value) { done(value, QString()); });
    }

private:
    void installChannelScript()
    {
        QWebEngineScriptCollection& scripts = m_page->scripts();
        // Without this a second load would run the old script as well as the new one. find returns
        // a list of its own, so removing while going through it is fine.
        for (const QWebEngineScript& old : scripts.find(QStringLiteral("orvane-channels")))
            scripts.remove(old);
        QStringList names;
        // Channels a and b become "a","b", which fills the array in the script; without channels
        // the array is empty and no object is made.
        for (const QString& name : m_bridge->m_channels)
            names << QLatin1Char('"') + name + QLatin1Char('"');
        QWebEngineScript script;
        script.setName(QStringLiteral("orvane-channels"));
        // Runs before the page's own scripts, so they find the channel objects from their first
        // line.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        // The page's own scripts live in this world, and the web channel's transport is offered
        // there too.
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        // arg() applies to the literal alone, not to the client script in front of it, so a
        // percent sign in that script is left as it is.
        script.setSourceCode(webChannelScript() + QStringLiteral(R"JS(
;(function () {
  var kept = [], bridge = null;
  function send(name, text) {
    if (bridge) bridge.post(name, text); else kept.push([name, text]);
  }
  [%1].forEach(function (name) {
    window[name] = { postMessage: function (text) { send(name, String(text)); } };
  });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.orvaneChannels;
    kept.forEach(function (m) { bridge.post(m[0], m[1]); });
    kept = [];
  });
})();
)JS").arg(names.join(QLatin1Char(','))));
        scripts.insert(script);
    }

    QPointer<QWebEngineView> m_view;
    ShutInPage* m_page = nullptr;
    ChannelBridge* m_bridge = nullptr;
    QWebChannel* m_channel = nullptr;
    QString m_host;
};

EmbeddedWebViewController* createController(QWidget* parent)
{
    return new WebEngineController(parent);
}

const EmbeddedWebViewLibraryCalls calls{&createController};

} // namespace

extern "C" Q_DECL_EXPORT const EmbeddedWebViewLibraryCalls* orvane_web_view_calls()
{
    // Runs once, at the first call. A scheme must be registered before the engine starts, and a
    // caller gets the create function only from this entry, so no view can come earlier.
    static const bool prepared = [] {
        // The engine's sandbox refuses to start for the superuser (CI
        // machines, containers); there it runs without it.
        if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        QWebEngineUrlScheme scheme(pageScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    Q_UNUSED(prepared);
    return &calls;
}

#include "embedded_web_view_library.moc"
