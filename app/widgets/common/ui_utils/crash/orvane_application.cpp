/*
 * Puts a catch-all around event delivery and describes a caught exception by the event and the
 * receiver it happened with, using the two small naming helpers.
 */
#include "widgets/common/ui_utils/crash/orvane_application.h"

#include "infra/crash/app_crash_report_helper.h"
#include "infra/error/error_text.h"
#include "infra/theme_helper/font_database_workers.h"

#include <QEvent>
#include <QMetaEnum>

namespace {

QString eventName(const QEvent* event)
{
    const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
    const char* name = types.valueToKey(int(event->type()));
    // Event types without a name in the enum, such as ones an application registers, appear as
    // their number: 1001 gives "1001".
    return name ? QString::fromLatin1(name) : QString::number(int(event->type()));
}

QString receiverName(const QObject* receiver)
{
    QString text = QString::fromLatin1(receiver->metaObject()->className());
    if (!receiver->objectName().isEmpty())
        text += QStringLiteral(" \"") + receiver->objectName() + QLatin1Char('"');
    return text;
}

} // namespace

OrvaneApplication::OrvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

OrvaneApplication::~OrvaneApplication()
{
    // Has to happen here, before the base destructor takes down the application's font set-up that
    // the workers still use.
    FontDatabaseWorkers::waitForAll();
}

bool OrvaneApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // Named before anything else can fail: the receiver and event are
        // still valid here, and nothing below throws.
        AppCrashReportHelper::onFrameworkError(
            {ErrorText::of(std::current_exception()),
             QStringLiteral("while delivering the event %1 to %2").arg(eventName(event), receiverName(receiver)),
             QStringLiteral("event delivery"), std::nullopt});
        // The sender sees the event as not handled.
        return false;
    }
}
