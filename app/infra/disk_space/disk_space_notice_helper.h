#pragma once
// Tells the user that the disk is full, at most once per 20 seconds however many
// writes fail. The notice is shown by a sink the UI layer installs (a snack bar);
// without one the notice is printed instead. Process-wide; UI thread only.

#include <QString>

#include <functional>

namespace DiskSpaceNoticeHelper {

using NoticeSink = std::function<void(const QString& message)>;

inline constexpr qint64 minimumIntervalMs = 20'000;

// Shows the notice unless one was shown less than 20 s ago (on AppClock).
void maybeNotifyUser();

// Installs the sink that shows the notice; an empty function removes it.
void setNoticeSink(NoticeSink sink);

// Forgets when the last notice was shown (tests, after swapping the clock).
void reset();

} // namespace DiskSpaceNoticeHelper
