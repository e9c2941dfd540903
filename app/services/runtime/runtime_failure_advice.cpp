/*
 * Turns a failed setup component into advice for the user: a headline, the cleaned failure text
 * and a remedy. forState() picks a failed item and hands its component and detail to forFailure(),
 * which fills the fields by component; text() later joins them into one paragraph. Nothing is kept
 * between calls.
 */
#include "services/runtime/runtime_failure_advice.h"

#include "infra/settings/app_settings.h"

using namespace Qt::StringLiterals;
using C = OrvaneRuntimeComponent;

namespace {

QString withoutStatePrefix(QString text)
{
    text = text.trimmed();
    const QString prefix = u"Bad state: "_s;
    // Loops because the prefix can stand more than once: "Bad state: Bad state: disk full" becomes
    // "disk full".
    while (text.startsWith(prefix))
        text = text.mid(prefix.size()).trimmed();
    return text;
}

} // namespace

QString RuntimeFailureAdvice::text() const
{
    QString all = headline;
    // An empty reason is left out, and one that already ends in a full stop gets no second one.
    if (!reason.isEmpty())
        all += u' ' + reason + (reason.endsWith(u'.') ? QString() : u"."_s);
    return all + u' ' + remedy;
}

RuntimeFailureAdvice RuntimeFailureAdvice::forFailure(OrvaneRuntimeComponent component, const QString& errorText,
                                                      const QString& retry)
{
    RuntimeFailureAdvice advice;
    advice.component = component;
    const QString label = OrvaneRuntimeComponents::label(component);
    advice.headline = label + u" is not installed and could not be set up."_s;
    advice.reason = withoutStatePrefix(errorText);
    // Each remedy breaks off at a comma and `retry` completes the sentence, so a caller's own text
    // must read on from there.
    switch (component) {
    case C::flutterSdk:
        advice.installPage = u"https://docs.flutter.dev/get-started/install"_s;
        advice.remedy = u"Install the Flutter SDK from "_s + advice.installPage + u", or set \""_s
            + QString::fromLatin1(SettingKey::flutterSdkPath) + u"\" in "_s + AppSettings::settingsFilePath()
            + u" (or "_s + AppSettings::environmentName(QString::fromLatin1(SettingKey::flutterSdkPath))
            + u") to the folder of an installed SDK, "_s + retry;
        break;
    case C::flutterDoctor:
        // Replaces the general headline, because this step is a check and not something to
        // install; installPage stays empty.
        advice.headline = u"Flutter reports a problem with its web toolchain."_s;
        advice.remedy = u"Run \"flutter doctor\" in a terminal to see what it needs, fix it, "_s + retry;
        break;
    case C::nodeJs:
    case C::npm:
    case C::npx:
        advice.installPage = u"https://nodejs.org"_s;
        advice.remedy = u"Install Node.js from "_s + advice.installPage + u" so that node is on the PATH, "_s + retry;
        break;
    case C::git:
        advice.installPage = u"https://git-scm.com/downloads"_s;
        advice.remedy = u"Install git from "_s + advice.installPage + u" so that it is on the PATH, "_s + retry;
        break;
    default:
        advice.remedy = u"Check the network connection (it is downloaded when first needed), "_s + retry;
        break;
    }
    return advice;
}

std::optional<RuntimeFailureAdvice> RuntimeFailureAdvice::forState(const OrvaneRuntimeBootstrapState& state)
{
    // Items are taken in list order. A failed item without a detail gives an empty reason.
    for (const OrvaneRuntimeTaskItem& item : state.items)
        if (item.status == OrvaneRuntimeTaskStatus::failed)
            return forFailure(item.component, item.detail.value_or(QString()));
    return std::nullopt;
}
