// Whether the live preview still works, asked over HTTP on the loopback interface after the agent changed a project.
#include "services/preview/web_preview_health_helper.h"

#include "services/preview/loopback_http_exchange.h"
#include "services/preview/next_project_helper.h"
#include "services/preview/web_preview_route_helper.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>


using namespace Qt::StringLiterals;

// The order of the tests picks the text. running comes before healthy because notRunning() builds
// results with running false and healthy true, which would otherwise read as a healthy preview.
QString WebPreviewHealthResult::summary() const
{
    if (!running)
        return u"preview not running"_s;
    if (healthy)
        return u"preview healthy"_s;
    // A failed status hides errorDetail: a 404 reads "preview HTTP 404". A status from 200 to 399,
    // or none at all, falls through to the detail below.
    if (statusCode && (*statusCode < 200 || *statusCode > 399))
        return u"preview HTTP "_s + QString::number(*statusCode);
    // A page that answered 2xx or 3xx with a finding: the finding is the news.
    if (!errorDetail.trimmed().isEmpty())
        return u"preview error: "_s + errorDetail.trimmed();
    return u"preview error"_s;
}

namespace {

using namespace WebPreviewHealthHelper;

using Failure = LoopbackHttpExchange::Failure;

// healthy stays true here, so a caller that looks at healthy alone does not take an absent preview
// for a broken one. The detail is kept for callers, though summary() does not show it.
WebPreviewHealthResult notRunning(const QString& url, const QString& detail)
{
    return WebPreviewHealthResult{false, true, url, std::nullopt, detail};
}

// The value of the first `name` attribute in matching quotes.
QString attributeValue(const QString& attributes, const QString& name)
{
    // The back-reference asks for the same quote that opened the value, and the value may hold
    // neither kind of quote. `name` enters the pattern as it stands, so it must be plain text. A
    // missing or unquoted attribute gives an empty string, which add() in extractAssetUrls drops.
    const QRegularExpression pattern(name + u"\\s*=\\s*([\"'])([^\"']*)\\1"_s, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(attributes);
    return match.hasMatch() ? match.captured(2) : QString();
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == u"https"_s ? 443 : 80) == b.port(b.scheme() == u"https"_s ? 443 : 80);
}

// An asset's failure message, or none when it loads.
QCoro::Task<std::optional<QString>> probeAssetUrl(QString url)
{
    LoopbackHttpExchange exchange(url);
    auto heading = exchange.waitForHead(connectLimit + assetHeadLimit);
    const bool arrived = co_await heading;
    if (!arrived)
        co_return u"asset timed out: "_s + url;
    // The head alone decides; the asset's body is not read. A redirect counts as loaded and is not
    // followed here.
    if (const std::optional<int> status = exchange.status()) {
        if (*status >= 200 && *status <= 399)
            co_return std::nullopt;
        co_return u"asset failed ("_s + QString::number(*status) + u"): "_s + url;
    }
    switch (exchange.failure()) {
    case Failure::none:
        co_return std::nullopt;
    case Failure::socket:
        co_return u"asset unreachable: "_s + url;
    case Failure::timeout:
        co_return u"asset timed out: "_s + url;
    case Failure::other:
        break;
    }
    co_return u"asset error ("_s + url + u"): "_s + exchange.errorText();
}

// Assets are asked for one after another, and the first failure ends the search. Each wait is
// bounded by 400 + 800 ms, so twelve slow assets can hold the result back for about 14.4 seconds.
QCoro::Task<std::optional<QString>> probeLinkedAssets(QString html, QString pageUrl)
{
    const QStringList assets = extractAssetUrls(html, pageUrl);
    for (qsizetype i = 0; i < assets.size() && i < maxAssets; ++i) {
        auto probing = probeAssetUrl(assets[i]);
        const std::optional<QString> failure = co_await probing;
        if (failure)
            co_return failure;
    }
    co_return std::nullopt;
}

} // namespace

namespace WebPreviewHealthHelper {

// The order of the patterns, not the place in the page, decides which text is reported. A body
// holding "Module not found: x" and later "Failed to compile" gives "runtime error in preview
// (Failed to compile)".
std::optional<QString> runtimeIssueInBody(const QString& body, bool expectFlutterBootstrap)
{
    if (body.trimmed().isEmpty())
        return u"preview returned an empty document"_s;
    static const QList<QRegularExpression> patterns = [] {
        QList<QRegularExpression> list;
        for (const char* pattern : {"Application error:\\s*a client-side exception", "Unhandled Runtime Error",
                                    "__next_error__", "next-error-h1", "Failed to compile", "Module not found:",
                                    "Cannot find module", "Build Error", "Internal Server Error"})
            list << QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
        return list;
    }();
    static const QList<QRegularExpression> flutterPatterns = [] {
        QList<QRegularExpression> list;
        for (const char* pattern : {"Exception caught by", "Another exception was thrown", "Red screen of death",
                                    "NoSuchMethodError", "FIREBASE FATAL", "Cannot parse Firebase"})
            list << QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::CaseInsensitiveOption);
        return list;
    }();
    // A copy, because the Flutter patterns are appended to it; the static list must stay as it is
    // for later calls.
    QList<QRegularExpression> tried = patterns;
    if (expectFlutterBootstrap)
        tried << flutterPatterns;
    for (const QRegularExpression& pattern : tried) {
        const QRegularExpressionMatch match = pattern.match(body);
        if (match.hasMatch())
            return u"runtime error in preview ("_s + match.captured(0).trimmed() + u')';
    }
    return std::nullopt;
}

// A guess from the markup alone. With fewer than three links the page is too small to judge and
// passes; beyond that, one sign of styling is enough to clear it.
bool looksUnstyledPage(const QString& html)
{
    if (html.toLower().count(u"<a "_s) < minLinksForUnstyled)
        return false;
    // A style element counts only with at least 120 characters after its opening tag, so a token
    // one proves nothing. The class names are common layout and utility prefixes, looked for in
    // double-quoted attributes.
    static const QList<QRegularExpression> styled{
        QRegularExpression(u"rel\\s*=\\s*\"stylesheet\""_s, QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(u"rel\\s*=\\s*'stylesheet'"_s, QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(u"<style[^>]*>[\\s\\S]{120,}"_s, QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(u"class=\"[^\"]*\\b(flex|grid|container|text-|bg-|px-|py-|btn|hero|nav)"_s,
                           QRegularExpression::CaseInsensitiveOption),
    };
    for (const QRegularExpression& pattern : styled)
        if (pattern.match(html).hasMatch())
            return false;
    return true;
}

QStringList extractAssetUrls(const QString& html, const QString& pageUrl)
{
    const QUrl page(pageUrl);
    QStringList urls;
    const auto add = [&](const QString& reference) {
        if (reference.trimmed().isEmpty())
            return;
        const QString trimmed = reference.trimmed();
        const QUrl resolved =
            trimmed.startsWith(u"http://"_s) || trimmed.startsWith(u"https://"_s) ? QUrl(trimmed) : page.resolved(QUrl(trimmed));
        // Hosts the page names are not requested: only the page's own origin.
        if (!resolved.isValid() || !sameOrigin(resolved, page))
            return;
        const QString text = resolved.toString();
        if (!urls.contains(text))
            urls << text;
    };
    static const QRegularExpression link(u"<link\\b([^>]*)>"_s, QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpressionMatch& match : link.globalMatch(html)) {
        const QString attributes = match.captured(1);
        if (attributeValue(attributes, u"rel"_s).toLower().contains(u"stylesheet"_s))
            add(attributeValue(attributes, u"href"_s));
    }
    // Scripts follow the stylesheets in the list, so they are the first to go when
    // probeLinkedAssets stops at maxAssets.
    static const QRegularExpression script(u"<script\\b([^>]*)>"_s, QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpressionMatch& match : script.globalMatch(html)) {
        const QString source = attributeValue(match.captured(1), u"src"_s);
        const QString lower = source.toLower();
        if (lower.contains(u"_next/static"_s) || lower.contains(u"main.dart.js"_s) || lower.contains(u"flutter_bootstrap"_s))
            add(source);
    }
    return urls;
}

// Works in stages on one exchange: head, status, body, error texts, linked assets, styling. The
// first finding ends the probe. The strings are taken by value so that the coroutine's frame owns
// them across each suspension.
QCoro::Task<WebPreviewHealthResult> probeUrl(QString url, bool expectFlutterBootstrap)
{
    LoopbackHttpExchange exchange(url);
    auto heading = exchange.waitForHead(connectLimit + pageHeadLimit);
    if (!co_await heading)
        co_return notRunning(url, u"timeout"_s);
    const std::optional<int> status = exchange.status();
    if (!status) {
        switch (exchange.failure()) {
        case Failure::socket:
            co_return notRunning(url, u"not listening"_s);
        case Failure::timeout:
            co_return notRunning(url, u"timeout"_s);
        case Failure::none:
        case Failure::other:
            break;
        }
        // Neither a refused connection nor a time-out, yet no status: the preview counts as
        // running but broken.
        co_return WebPreviewHealthResult{true, false, url, std::nullopt, exchange.errorText()};
    }
    if (*status < 200 || *status > 399)
        co_return WebPreviewHealthResult{true, false, url, status, u"HTTP "_s + QString::number(*status)};

    QByteArray body;
    // Run repeatedly by waitUntil until it returns true. isFinished() is read before the bytes are
    // taken: asked afterwards, it could report an end whose last bytes came after the read and
    // would be lost.
    const auto collect = [&exchange, &body] {
        const bool finished = exchange.isFinished();
        const QByteArray chunk = exchange.readAvailable();
        // Bytes past the limit are read but dropped. With 524000 bytes held, 288 more are kept,
        // and reaching the limit ends the wait, so a longer page is judged by its beginning.
        if (body.size() < bodyLimitBytes)
            body += chunk.left(bodyLimitBytes - body.size());
        return finished || body.size() >= bodyLimitBytes;
    };
    auto reading = exchange.waitUntil(collect, pageBodyLimit);
    if (!co_await reading)
        co_return notRunning(url, u"timeout"_s);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);

    if (const std::optional<QString> issue = runtimeIssueInBody(text, expectFlutterBootstrap))
        co_return WebPreviewHealthResult{true, false, url, status, *issue};
    auto assets = probeLinkedAssets(text, url);
    if (const std::optional<QString> failure = co_await assets)
        co_return WebPreviewHealthResult{true, false, url, status, *failure};
    // The weakest sign comes last, so a definite error is reported in its place. Flutter draws its
    // page from script, so its markup says nothing about styling.
    if (!expectFlutterBootstrap && looksUnstyledPage(text))
        co_return WebPreviewHealthResult{
            true, false, url, status,
            u"page looks unstyled (missing CSS or broken layout) — fix styles and imports so the preview matches the design"_s};
    co_return WebPreviewHealthResult{true, true, url, status, {}};
}

// Passing true adds the Flutter error texts and leaves out the styling test.
QCoro::Task<WebPreviewHealthResult> probeFlutterPreview()
{
    auto probing = probeUrl(u"http://127.0.0.1:"_s + QString::number(flutterPreviewPort) + u'/', true);
    co_return co_await probing;
}

// Probes the routes in turn. A broken route is returned at once, a healthy one is remembered, and
// the fallbacks are tried only when no route answered.
QCoro::Task<WebPreviewHealthResult> probeProject(QStringList editedPaths, QString projectRoot)
{
    const bool next = NextProjectHelper::isNextProjectPath(projectRoot);
    const int port = next ? nextDevPreviewPort : staticPreviewPort;
    const QString origin = u"http://127.0.0.1:"_s + QString::number(port);
    const QString base = origin + u'/';
    std::optional<WebPreviewHealthResult> healthy;
    std::optional<WebPreviewHealthResult> firstNotRunning;
    for (QString route : WebPreviewRouteHelper::routesForEditedPaths(editedPaths, projectRoot)) {
        // A route made up of nothing but dropped dynamic segments arrives empty and becomes "/"
        // here.
        if (!route.startsWith(u'/'))
            route.prepend(u'/');
        auto probing = probeUrl(route == u"/"_s ? base : origin + route);
        const WebPreviewHealthResult result = co_await probing;
        if (result.running && !result.healthy)
            co_return result;
        // The last healthy route wins: with "/" and "/about" both healthy, the result carries the
        // URL of "/about".
        if (result.running)
            healthy = result;
        else if (!firstNotRunning)
            firstNotRunning = result;
    }
    if (healthy)
        co_return *healthy;
    // The root page gets another try, and a Next.js project is then looked for on the static port
    // as well. Any answer counts here, healthy or broken.
    QStringList fallbacks{base};
    if (next)
        fallbacks << u"http://127.0.0.1:"_s + QString::number(staticPreviewPort) + u'/';
    for (const QString& url : fallbacks) {
        auto probing = probeUrl(url);
        const WebPreviewHealthResult result = co_await probing;
        if (result.running)
            co_return result;
        if (!firstNotRunning)
            firstNotRunning = result;
    }
    // With no answer anywhere, the first silent URL is the one reported, not the last fallback.
    co_return firstNotRunning.value_or(WebPreviewHealthResult{});
}

} // namespace WebPreviewHealthHelper
