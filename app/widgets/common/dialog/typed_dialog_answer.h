#pragma once
// The answer of a dialog whose route pops with a value of type T: none when
// the route is null or popped with anything else (the close button, Escape,
// the barrier).

#include "widgets/common/dialog/orvane_modal_route.h"

#include <QCoro/QCoroTask>

#include <QVariant>

#include <optional>

template <class T>
QCoro::Task<std::optional<T>> awaitTypedDialogAnswer(OrvaneModalRoute* route)
{
    if (!route)
        co_return std::nullopt;
    auto waiting = OrvaneModalRoute::popResult(route);
    const QVariant answer = co_await waiting;
    if (answer.metaType() != QMetaType::fromType<T>())
        co_return std::nullopt;
    co_return answer.value<T>();
}
