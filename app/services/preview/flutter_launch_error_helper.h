#pragma once
// The short error text of a Flutter launch that failed, read from the run's
// log: the first line that names a known cause (a Firebase set-up error, an
// iOS deployment target or CocoaPods block, an unreadable package, a missing
// target file), else the last "Error:" line that is not the inspector's
// structured-error notice. Long single lines are cut.

#include <QString>
#include <QStringList>

#include <optional>

namespace FlutterLaunchErrorHelper {

inline constexpr int maxLineLength = 280;
inline constexpr int cutLineLength = 277;

std::optional<QString> summarizeFromLogLines(const QStringList& lines);

} // namespace FlutterLaunchErrorHelper
