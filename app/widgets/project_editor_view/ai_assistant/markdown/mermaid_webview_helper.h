#pragma once
// The diagram page's side of the diagram view: the page text (the page
// resource with the diagram library inlined), the scripts the view runs in
// it, the reading of the drawn SVG out of a script's result, and the zoom
// steps of the natural-size view.

#include <QString>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>

class MermaidWebviewHelper {
public:
    static inline const QString pageResource = QStringLiteral(":/assets/vendor/mermaid_diagram.html");
    static inline const QString libraryResource = QStringLiteral(":/assets/vendor/mermaid.min.js");
    static inline const QString libraryScriptTag = QStringLiteral("<script src=\"mermaid.min.js\"></script>");
    static inline const QString heightChannel = QStringLiteral("MermaidHeight");
    static inline const QString errorChannel = QStringLiteral("MermaidError");
    static inline const QString svgChannel = QStringLiteral("MermaidSvg");
    static inline const QString readSvgJavaScript = QStringLiteral(
        "(function(){var s=document.querySelector(\"#wrap svg\");return s&&s.outerHTML?s.outerHTML:\"\";})()");
    static constexpr double minZoom = 0.25;
    static constexpr double maxZoom = 4.0;

    static bool isEmbeddedWebViewAvailable();
    // Built on first use and kept; fails (std::runtime_error) when a resource
    // cannot be read.
    static QCoro::Task<QString> inlinedShellHtml();
    // The page text from the two texts: the first script tag of the library
    // replaced by the library itself.
    static QString inlineLibrary(const QString& page, const QString& library);

    static QString setNaturalSizeJavaScript(bool natural);
    static QString renderJavaScript(const QString& source);
    static std::optional<QString> parseExtractedSvg(const QVariant& result);

    static double clampZoom(double zoom);
    static double zoomIn(double zoom);
    static double zoomOut(double zoom);
    static QString formatZoomPercent(double zoom);

    MermaidWebviewHelper() = delete;
};
