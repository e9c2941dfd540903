// The diagram page's side of the diagram view.
#include "widgets/project_editor_view/ai_assistant/markdown/mermaid_webview_helper.h"

#include "widgets/common/web_view/embedded_web_view.h"

#include <nlohmann/json.hpp>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Throws when the file cannot be opened, so a failed read never passes for an empty page.
QString readResource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    return QString::fromUtf8(file.readAll());
}

// Empty until the page has been built once; the reference lets the caller both test and fill it.
std::optional<QString>& builtPage()
{
    static std::optional<QString> page;
    return page;
}

// Rounds to the nearest quarter, halves away from zero.
double snapToQuarter(double zoom)
{
    // For example 1.1 gives 4.4, rounds to 4 and returns 1.0, while 1.2 gives 4.8 and returns
    // 1.25.
    return std::round(zoom * 4.0) / 4.0;
}

} // namespace

bool MermaidWebviewHelper::isEmbeddedWebViewAvailable()
{
    return EmbeddedWebView::isAvailable();
}

QString MermaidWebviewHelper::inlineLibrary(const QString& page, const QString& library)
{
    // A page without the tag comes back unchanged, with no library in it.
    const qsizetype at = page.indexOf(libraryScriptTag);
    if (at < 0)
        return page;
    QString out = page;
    // Replaced by position, so a later copy of the tag stays as it is.
    out.replace(at, libraryScriptTag.size(), QStringLiteral("<script>\n") + library + QStringLiteral("\n</script>"));
    return out;
}

QCoro::Task<QString> MermaidWebviewHelper::inlinedShellHtml()
{
    if (builtPage()) {
        // A copy: the task's result is moved out of what co_return names.
        QString kept = *builtPage();
        co_return kept;
    }
    const QString page = inlineLibrary(readResource(pageResource), readResource(libraryResource));
    // Reached only after both reads succeed; a throw leaves the slot empty and the next call reads
    // again.
    builtPage() = page;
    co_return page;
}

QString MermaidWebviewHelper::setNaturalSizeJavaScript(bool natural)
{
    return QStringLiteral("window.setMermaidNaturalSize(") + (natural ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(");");
}

QString MermaidWebviewHelper::renderJavaScript(const QString& source)
{
    // A JSON string literal is a JavaScript one.
    const QString literal = QString::fromStdString(nlohmann::json(source.toStdString()).dump());
    // The literal carries its own quotes and escapes, so quotes and line breaks in the source
    // cannot end the script's string early.
    return QStringLiteral("window.renderMermaidDiagram(") + literal + QStringLiteral(",false);");
}

std::optional<QString> MermaidWebviewHelper::parseExtractedSvg(const QVariant& result)
{
    QString text = result.toString().trimmed();
    // The result may be plain markup or the same markup as a quoted JSON string; text that fails
    // to parse is kept as it was.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'))) {
        const nlohmann::json decoded = nlohmann::json::parse(text.toStdString(), nullptr, false);
        if (decoded.is_string())
            text = QString::fromStdString(decoded.get<std::string>()).trimmed();
    }
    // Also catches the empty string that readSvgJavaScript returns when nothing is drawn.
    if (text.isEmpty() || !text.contains(QLatin1String("<svg")))
        return std::nullopt;
    return text;
}

double MermaidWebviewHelper::clampZoom(double zoom)
{
    return std::clamp(zoom, minZoom, maxZoom);
}

double MermaidWebviewHelper::zoomIn(double zoom)
{
    // From 1.1 this snaps to 1.0 and gives 1.25; at 4.0 the sum 4.25 is clamped back to 4.0.
    return clampZoom(snapToQuarter(zoom) + 0.25);
}

double MermaidWebviewHelper::zoomOut(double zoom)
{
    // From 1.1 this snaps to 1.0 and gives 0.75; at 0.25 the result 0 is clamped back to 0.25.
    return clampZoom(snapToQuarter(zoom) - 0.25);
}

QString MermaidWebviewHelper::formatZoomPercent(double zoom)
{
    // Clamped before rounding, so 5.0 reads "400%" and 1.125 reads "113%".
    return QString::number(std::lround(clampZoom(zoom) * 100.0)) + QLatin1Char('%');
}
