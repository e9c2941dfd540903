#pragma once
// Runs a toolchain task to its end and answers its failure text (empty when it
// succeeded): an install step's message, else the exception's own text.

#include "services/runtime/orvane_runtime_bootstrap_models.h"

#include "support/coro_test.h"

#include <QString>

#include <exception>

template <class T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const RuntimeInstallException& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}
