#pragma once
// What the user is told when a toolchain component could not be set up: what
// is missing, why (the failed step's own text), and what they can do about it
// (install it from its page, name an installed copy in the settings, retry).
// Shown in the create screen's setup step and in the installed runtimes
// table, instead of a bare error.

#include "services/runtime/orvane_runtime_bootstrap_state.h"

#include <QString>

#include <optional>

struct RuntimeFailureAdvice {
    OrvaneRuntimeComponent component = OrvaneRuntimeComponent::flutterSdk;
    // "Flutter SDK is not installed and could not be set up."
    QString headline;
    // The failure's text, without a "Bad state: " in front.
    QString reason;
    // What the user can do, ending with the retry.
    QString remedy;
    // The page the component is installed from; empty when it has none.
    QString installPage;

    // The three parts in one paragraph.
    QString text() const;

    // `retry` ends the remedy: how this screen tries again.
    static RuntimeFailureAdvice forFailure(OrvaneRuntimeComponent component, const QString& errorText,
                                           const QString& retry = QStringLiteral("then press Retry."));
    // The advice for the first failed item of `state`; none when none failed.
    static std::optional<RuntimeFailureAdvice> forState(const OrvaneRuntimeBootstrapState& state);
};
