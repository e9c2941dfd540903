/*
 * Captures Qt's font matching debug output by swapping the message handler while the work runs.
 * The handler is a plain function, so it collects into a file-wide list, and calls must not nest
 * or overlap.
 */
#include "support/font_requests.h"

#include <QLoggingCategory>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList recorded;

// The font database reports each request it matches in this category.
void recordFontRequest(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // Other messages are dropped meanwhile, not passed to the previous handler.
    if (context.category && QLatin1String(context.category) == "qt.text.font.match"_L1 &&
        message.startsWith(u"QFontDatabasePrivate::match"_s))
        recorded << message.simplified();
}

} // namespace

QStringList fontRequestsWhile(const std::function<void()>& work)
{
    QLoggingCategory::setFilterRules(u"qt.text.font.match.debug=true"_s);
    recorded.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordFontRequest);
    work();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    return std::exchange(recorded, {});
}
