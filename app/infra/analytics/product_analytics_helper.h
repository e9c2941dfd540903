#pragma once
// One operation per product event. Texts are trimmed and cut to 100
// characters; counts and durations below 0 are sent as 0. Each event is fired
// without waiting (AnalyticsHelper::logProductEvent).

#include <QString>

class ProductAnalyticsHelper {
public:
    // "sign_up" for a new account, else "login"; method "google".
    static void login(bool isNewUser);
    static void projectCreated(const QString& typeId, const QString& source);
    static void projectOpened(const QString& typeId);
    static void projectDeleted(bool deleteFirebase, bool deleteLocal);
    static void inviteSent(const QString& role);
    static void inviteJoined(const QString& role);
    static void aiPromptSent(const QString& modelMode, bool fromQueue, qint64 attachmentCount);
    // `outcome`: "success", "aborted" or "billing_halted".
    static void aiRunFinished(bool success, qint64 durationMs, const QString& outcome);
    static void gitPush(bool success);
    // `kind`: "firebase" or "store".
    static void deployStarted(const QString& kind);
    static void deploySucceeded(const QString& kind);
    static void deployFailed(const QString& kind);
    // `purpose`: "ai_subscription", "payg_tokens", "support_subscription",
    // "hosting", "domain" or "deploy_store".
    static void checkoutStarted(const QString& purpose);
    static void checkoutSucceeded(const QString& purpose);
    // `period`: "monthly" or "yearly".
    static void planUpgraded(const QString& tier, const QString& period);
    static void billingViewed();
    // `action`: "page".
    static void publishOpened(const QString& action);

    // Trimmed, at most 100 characters.
    static QString clip(const QString& text);

    ProductAnalyticsHelper() = delete;
};
