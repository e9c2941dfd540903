#pragma once
// The small pages the sign-in's loopback listener answers the browser with:
// one self-contained HTML document (no script, no outside resources) with the
// two product marks, a round icon in the tone's colour, a heading and a line.

#include <QByteArray>
#include <QString>

enum class OAuthLoopbackPageTone { success, cancelled, error };

namespace OAuthLoopbackHtmlHelper {

QString escapeHtml(const QString& text);
QString page(const QString& message, const QString& title, OAuthLoopbackPageTone tone = OAuthLoopbackPageTone::success);
// A whole HTTP/1.1 response: 200, HTML in UTF-8, the page, connection closed.
QByteArray respond(const QString& message, const QString& title, OAuthLoopbackPageTone tone = OAuthLoopbackPageTone::success);

} // namespace OAuthLoopbackHtmlHelper
