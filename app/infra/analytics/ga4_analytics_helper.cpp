// Makes event names, parameter keys and parameter values acceptable to the analytics service.
#include "infra/analytics/ga4_analytics_helper.h"

#include "infra/json/json_variant.h"

#include <nlohmann/json.hpp>

namespace Ga4AnalyticsHelper {

namespace {

// Tests lower case only, because sanitizeEventName lowers the text first. An accented letter fails
// and becomes an underscore.
bool isAsciiLetter(QChar c)
{
    return c >= QLatin1Char('a') && c <= QLatin1Char('z');
}

bool isNameCharacter(QChar c)
{
    return isAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// The types listed here keep their own type in sanitizeEventParams. A type left out is sent as
// text, except bool, which is tested there.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Lists and maps as JSON text; everything else as Qt writes it.
QString textForm(const QVariant& value)
{
    const int type = value.typeId();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList || type == QMetaType::QVariantMap) {
        // A list or map that cannot be converted falls through to toString() below, so one odd
        // value does not lose the whole event.
        try {
            return QString::fromStdString(JsonVariant::toJson(value).dump());
        } catch (const JsonConversionError&) {
        }
    }
    return value.toString();
}

} // namespace

QString sanitizeEventName(const QString& name)
{
    const QString lowered = name.trimmed().toLower();
    QString out;
    out.reserve(lowered.size());
    for (const QChar c : lowered) {
        // An underscore in the input also fails isNameCharacter and maps to itself, so it merges
        // with its neighbours: "a _ b" becomes a_b.
        const QChar kept = isNameCharacter(c) ? c : QLatin1Char('_');
        if (kept == QLatin1Char('_') && out.endsWith(QLatin1Char('_')))
            continue;
        out.append(kept);
    }
    // Blanks and punctuation at either end leave no underscore behind
    // ("Project Created!" is project_created).
    if (out.startsWith(QLatin1Char('_')))
        out.remove(0, 1);
    // Runs were collapsed in the loop, so removing one character at each end is enough.
    if (out.endsWith(QLatin1Char('_')))
        out.chop(1);
    if (out.isEmpty())
        return {};
    // The prefix goes on before the cut, so it counts towards the 40 characters: "2nd Try" becomes
    // e_2nd_try.
    if (!isAsciiLetter(out.at(0)))
        out.prepend(QStringLiteral("e_"));
    return out.left(maxNameLength);
}

QVariantMap sanitizeEventParams(const QVariantMap& parameters)
{
    QVariantMap out;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        // Keys that sanitise alike share one entry and the later one in map order wins: of "Type"
        // and "type", the value of "type" stays.
        const QString key = sanitizeEventName(it.key());
        const QVariant& value = it.value();
        if (key.isEmpty() || value.isNull())
            continue;
        if (value.typeId() == QMetaType::QString)
            out.insert(key, value.toString().left(maxTextValueLength));
        else if (isNumber(value) || value.typeId() == QMetaType::Bool)
            out.insert(key, value);
        else
            out.insert(key, textForm(value).left(maxTextValueLength));
    }
    return out;
}

} // namespace Ga4AnalyticsHelper
