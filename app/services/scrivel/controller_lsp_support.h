#pragma once
// Small helpers the controller's language-server files share.

#include "infra/clock/app_clock.h"
#include "infra/error/error_text.h"
#include "infra/logging/log_categories.h"

#include <QDebug>
#include <QVariant>

#include <exception>
#include <memory>

namespace ControllerLsp {

inline bool isMap(const QVariant& value) { return value.metaType().id() == QMetaType::QVariantMap; }
inline bool isList(const QVariant& value) { return value.metaType().id() == QMetaType::QVariantList; }
inline bool isText(const QVariant& value) { return value.metaType().id() == QMetaType::QString; }

// A failure of the session, on the console; it never reaches the user.
inline void log(const QString& prefix, const std::exception& error)
{
    qCWarning(lcEditor).noquote() << prefix + ErrorText::of(error);
}

// The timer in the slot, created on first use.
inline std::unique_ptr<AppTimer>& ensureTimer(std::unique_ptr<AppTimer>& timer)
{
    if (!timer)
        timer = AppClock::instance().createTimer();
    return timer;
}

} // namespace ControllerLsp
