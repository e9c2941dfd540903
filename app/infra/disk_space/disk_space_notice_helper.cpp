// Tells the user that the disk is full, at most once per 20 seconds however many writes fail.
#include "infra/disk_space/disk_space_notice_helper.h"

#include "infra/clock/app_clock.h"
#include "infra/disk_space/disk_space_exception_helper.h"

#include <QDebug>

#include <optional>

namespace {

struct NoticeState {
    std::optional<qint64> lastShownMs;
    DiskSpaceNoticeHelper::NoticeSink sink;
};

NoticeState& noticeState()
{
    static NoticeState s;
    return s;
}

} // namespace

namespace DiskSpaceNoticeHelper {

void maybeNotifyUser()
{
    NoticeState& s = noticeState();
    const qint64 now = AppClock::instance().monotonicMs();
    if (s.lastShownMs && now - *s.lastShownMs < minimumIntervalMs)
        return;
    s.lastShownMs = now;
    const QString message = QString::fromLatin1(DiskSpaceExceptionHelper::diskFullMessage);
    if (s.sink)
        s.sink(message);
    else
        qWarning().noquote() << message;
}

void setNoticeSink(NoticeSink sink)
{
    noticeState().sink = std::move(sink);
}

void reset()
{
    noticeState().lastShownMs.reset();
}

} // namespace DiskSpaceNoticeHelper
