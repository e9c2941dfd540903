#pragma once
// The printable text of a caught error, for failure lines of the form
// "Class.operation failed: <text>".

#include <QString>

#include <exception>

namespace ErrorText {
QString of(const std::exception& error);
// An error that is no std::exception prints as "unknown error".
QString of(const std::exception_ptr& error);
} // namespace ErrorText
