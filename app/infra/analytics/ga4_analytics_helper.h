#pragma once
// Makes event names, parameter keys and parameter values acceptable to the
// analytics service: names of lower-case letters, digits and single
// underscores, starting with a letter, at most 40 characters; values of text
// (at most 100 characters), numbers or booleans.

#include <QString>
#include <QVariantMap>

namespace Ga4AnalyticsHelper {

inline constexpr int maxNameLength = 40;
inline constexpr int maxTextValueLength = 100;

// Empty when nothing usable is left ("___", "!!").
QString sanitizeEventName(const QString& name);
// Keys are sanitised like names (an entry whose key comes out empty is
// dropped), null values are dropped, text is cut to 100 characters, numbers
// and booleans are kept, any other value is sent as its text form, cut.
QVariantMap sanitizeEventParams(const QVariantMap& parameters);

} // namespace Ga4AnalyticsHelper
