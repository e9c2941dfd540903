// The small pages the sign-in's loopback listener answers the browser with.
#include "services/runtime/oauth_loopback_html_helper.h"

#include "infra/theme_helper/orvane_palette.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace OAuthLoopbackHtmlHelper {

namespace {

// Puts the logo into the page itself as base64, so the browser needs no second request for it.
// When the resource cannot be opened, a plain letter with the same CSS class takes its place and
// the page is still complete.
QString productMark()
{
    QFile logo(u":/assets/logo/orvane_logo.svg"_s);
    if (!logo.open(QIODevice::ReadOnly))
        return u"<span class=\"mark\" title=\"Orvane\">O</span>"_s;
    return u"<img class=\"mark\" title=\"Orvane\" alt=\"Orvane\" width=\"128\" height=\"128\" src=\"data:image/svg+xml;base64,"_s
        + QString::fromLatin1(logo.readAll().toBase64()) + u"\">"_s;
}

// A colour of the palette as CSS "#rrggbb" (the page draws no alpha).
QString rgb(PaletteColor colour)
{
    return colour.toQColor().name(QColor::HexRgb);
}

// Drawn inline in palette colours. Later shapes cover earlier ones where they overlap, so the
// order of the paths matters.
QString firebaseMark()
{
    return u"<svg class=\"mark\" viewBox=\"0 0 64 64\" width=\"128\" height=\"128\" role=\"img\"><title>Firebase</title>"
           "<path fill=\""_s
        + rgb(OrvanePalette::secondary) + u"\" d=\"M14 50 22 6l9 17z\"/><path fill=\""_s + rgb(OrvanePalette::primary)
        + u"\" d=\"M14 50 37 26l-6-12z\"/><path fill=\""_s + rgb(OrvanePalette::amber)
        + u"\" d=\"M14 50l24-28 12 28-18 10z\"/></svg>"_s;
}

// The icon points to a string literal, which lives as long as the program, so the struct can be
// copied freely. Its shapes name no stroke colour; page() sets that on the svg element around
// them.
struct ToneLook {
    PaletteColor colour;
    const char* icon;
};

ToneLook lookOf(OAuthLoopbackPageTone tone)
{
    switch (tone) {
    case OAuthLoopbackPageTone::success:
        return {OrvanePalette::done, "<path d=\"M14 25l7 7 14-15\" fill=\"none\" stroke-width=\"4\" stroke-linecap=\"round\"/>"};
    case OAuthLoopbackPageTone::cancelled:
        return {OrvanePalette::textSecondary, "<path d=\"M16 16l16 16M32 16 16 32\" fill=\"none\" stroke-width=\"4\" stroke-linecap=\"round\"/>"};
    case OAuthLoopbackPageTone::error:
        // Falls out to the return below, so a value outside the enum also gets the error look.
        break;
    }
    return {OrvanePalette::danger, "<circle cx=\"24\" cy=\"24\" r=\"13\" fill=\"none\" stroke-width=\"3\"/>"
                       "<path d=\"M24 16v10M24 31v1\" fill=\"none\" stroke-width=\"4\" stroke-linecap=\"round\"/>"};
}

} // namespace

QString escapeHtml(const QString& text)
{
    QString out = text;
    // The ampersand must go first: done last, it would turn the &lt; just made from < into
    // &amp;lt;. Single quotes stay as they are, so the result suits element text and double-quoted
    // attributes only.
    out.replace(u'&', u"&amp;"_s);
    out.replace(u'<', u"&lt;"_s);
    out.replace(u'>', u"&gt;"_s);
    out.replace(u'"', u"&quot;"_s);
    return out;
}

// Takes message and title as plain text and escapes them here. Text that was escaped before would
// be escaped twice, and the reader would see the entities.
QString page(const QString& message, const QString& title, OAuthLoopbackPageTone tone)
{
    const ToneLook look = lookOf(tone);
    // Must be exactly #rrggbb: the icon's background appends 22 to it, which CSS reads as
    // #rrggbbaa with an alpha of 34/255, about 13 percent.
    const QString colour = rgb(look.colour);
    return u"<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"color-scheme\" content=\"dark\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>"_s
        + escapeHtml(title) + u" — Orvane + Firebase</title><style>body{margin:0;min-height:100vh;display:flex;"
                              "align-items:center;justify-content:center;font-family:system-ui,sans-serif;color:"_s
        + rgb(OrvanePalette::text) + u";background:linear-gradient(160deg,"_s + rgb(OrvanePalette::logBackground) + u","_s
        + rgb(OrvanePalette::panel) + u")}.card{max-width:420px;padding:32px;border-radius:16px;background:"_s
        + rgb(OrvanePalette::surface)
        + u";text-align:center}.pair{display:flex;align-items:center;justify-content:center;gap:12px}"
          ".mark{width:56px;height:56px;border-radius:12px}.brand{margin:8px 0 20px;opacity:.7;font-size:small}"
          ".icon{width:64px;height:64px;margin:0 auto 12px;border-radius:50%;display:flex;align-items:center;"
          "justify-content:center}h1{font-size:x-large;margin:0 0 8px}p{margin:0;opacity:.85;line-height:1.5}"
          "</style></head><body><main class=\"card\"><div class=\"pair\" role=\"img\" aria-label=\"Orvane + Firebase\">"_s
        + productMark() + u"<span>+</span>"_s + firebaseMark()
        + u"</div><div class=\"brand\">Orvane + Firebase</div>"
          "<div class=\"icon\" style=\"background:"_s
        + colour + u"22\"><svg viewBox=\"0 0 48 48\" width=\"40\" height=\"40\" stroke=\""_s + colour + u"\">"_s
        + QString::fromLatin1(look.icon) + u"</svg></div><h1>"_s + escapeHtml(title) + u"</h1><p>"_s + escapeHtml(message)
        + u"</p></main></body></html>"_s;
}

QByteArray respond(const QString& message, const QString& title, OAuthLoopbackPageTone tone)
{
    // Encoded before it is measured, because Content-Length counts bytes. The dash in the page
    // title is one QChar but three bytes in UTF-8, so the string's own length would be too small
    // and the browser would cut the page short.
    const QByteArray body = page(message, title, tone).toUtf8();
    // The status is 200 for cancelled and error pages too; the tone changes only how the page
    // looks.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

} // namespace OAuthLoopbackHtmlHelper
