#pragma once
// The path patterns of the access rules. A pattern has one part per path
// segment: a literal, or "{name}", which binds the segment to `name`. A final
// "**" stands for one or more further segments.

#include <QHash>
#include <QString>
#include <QStringList>

namespace orvane::platform::firebase::rules {

using Bindings = QHash<QString, QString>;

inline const QString anyRest = QStringLiteral("**");

// Whether `path` matches `pattern`; the bound segments are added to `bound`.
bool matchPattern(const QStringList& pattern, const QStringList& path, Bindings& bound);

} // namespace orvane::platform::firebase::rules
