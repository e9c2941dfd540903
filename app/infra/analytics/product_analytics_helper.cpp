// One operation per product event.
#include "infra/analytics/product_analytics_helper.h"

#include "infra/analytics/analytics_helper.h"
#include "infra/analytics/ga4_analytics_helper.h"

#include <algorithm>

namespace {

// The one way out for the events below. The default empty map serves events that carry no
// parameters of their own.
void send(const QString& name, const QVariantMap& parameters = {})
{
    AnalyticsHelper::logProductEvent(name, parameters);
}

qint64 notNegative(qint64 value)
{
    // The explicit qint64 is needed because the literal 0 is an int and std::max takes two values
    // of one type.
    return std::max<qint64>(value, 0);
}

} // namespace

QString ProductAnalyticsHelper::clip(const QString& text)
{
    // Trimming comes before the cut so that leading blanks do not use up the limit: three blanks
    // and 120 letters give the first 100 letters. The limit is the one sanitizeEventParams
    // applies, so its later cut changes nothing. Blank text comes out empty and is still sent as a
    // value.
    return text.trimmed().left(Ga4AnalyticsHelper::maxTextValueLength);
}

void ProductAnalyticsHelper::login(bool isNewUser)
{
    // A new account is told apart by the event name alone; the parameters are the same in both
    // cases.
    send(isNewUser ? QStringLiteral("sign_up") : QStringLiteral("login"), {{QStringLiteral("method"), QStringLiteral("google")}});
}

void ProductAnalyticsHelper::projectCreated(const QString& typeId, const QString& source)
{
    send(QStringLiteral("project_created"), {{QStringLiteral("type_id"), clip(typeId)}, {QStringLiteral("source"), clip(source)}});
}

void ProductAnalyticsHelper::projectOpened(const QString& typeId)
{
    send(QStringLiteral("project_opened"), {{QStringLiteral("type_id"), clip(typeId)}});
}

void ProductAnalyticsHelper::projectDeleted(bool deleteFirebase, bool deleteLocal)
{
    // Both flags stay booleans on the way out, since sanitizeEventParams keeps bool values as they
    // are.
    send(QStringLiteral("project_deleted"),
         {{QStringLiteral("delete_firebase"), deleteFirebase}, {QStringLiteral("delete_local"), deleteLocal}});
}

void ProductAnalyticsHelper::inviteSent(const QString& role)
{
    send(QStringLiteral("invite_sent"), {{QStringLiteral("role"), clip(role)}});
}

void ProductAnalyticsHelper::inviteJoined(const QString& role)
{
    send(QStringLiteral("invite_joined"), {{QStringLiteral("role"), clip(role)}});
}

void ProductAnalyticsHelper::aiPromptSent(const QString& modelMode, bool fromQueue, qint64 attachmentCount)
{
    // The count is a qint64, which isNumber accepts, so it arrives as a number and not as text. A
    // count of -1 is sent as 0.
    send(QStringLiteral("ai_prompt_sent"), {{QStringLiteral("model_mode"), clip(modelMode)},
                                            {QStringLiteral("from_queue"), fromQueue},
                                            {QStringLiteral("attachment_count"), notNegative(attachmentCount)}});
}

// The success flag and the outcome are sent as given; nothing here checks that they agree, so the
// caller must pass a matching pair.
void ProductAnalyticsHelper::aiRunFinished(bool success, qint64 durationMs, const QString& outcome)
{
    send(QStringLiteral("ai_run_finished"), {{QStringLiteral("success"), success},
                                             {QStringLiteral("duration_ms"), notNegative(durationMs)},
                                             {QStringLiteral("outcome"), clip(outcome)}});
}

void ProductAnalyticsHelper::gitPush(bool success)
{
    send(QStringLiteral("git_push"), {{QStringLiteral("success"), success}});
}

void ProductAnalyticsHelper::deployStarted(const QString& kind)
{
    // The started, succeeded and failed events are linked only by the kind, so a caller must pass
    // the same text to all of them for one deployment.
    send(QStringLiteral("deploy_started"), {{QStringLiteral("kind"), clip(kind)}});
}

void ProductAnalyticsHelper::deploySucceeded(const QString& kind)
{
    send(QStringLiteral("deploy_succeeded"), {{QStringLiteral("kind"), clip(kind)}});
}

void ProductAnalyticsHelper::deployFailed(const QString& kind)
{
    send(QStringLiteral("deploy_failed"), {{QStringLiteral("kind"), clip(kind)}});
}

void ProductAnalyticsHelper::checkoutStarted(const QString& purpose)
{
    send(QStringLiteral("checkout_started"), {{QStringLiteral("purpose"), clip(purpose)}});
}

void ProductAnalyticsHelper::checkoutSucceeded(const QString& purpose)
{
    send(QStringLiteral("checkout_succeeded"), {{QStringLiteral("purpose"), clip(purpose)}});
}

void ProductAnalyticsHelper::planUpgraded(const QString& tier, const QString& period)
{
    // Tier and period are clipped but not checked against a list, so a new value needs no change
    // here.
    send(QStringLiteral("plan_upgraded"), {{QStringLiteral("tier"), clip(tier)}, {QStringLiteral("period"), clip(period)}});
}

void ProductAnalyticsHelper::billingViewed()
{
    send(QStringLiteral("billing_viewed"));
}

void ProductAnalyticsHelper::publishOpened(const QString& action)
{
    send(QStringLiteral("publish_opened"), {{QStringLiteral("action"), clip(action)}});
}
