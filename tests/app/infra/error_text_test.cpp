#include "infra/error/error_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Every failure line and shown error turns a caught exception into text here,
// so one exception reads the same wherever it is reported.
TEST(ErrorText, OneTextForEachKindOfError)
{
    const auto caught = [](auto thrower) {
        try {
            thrower();
        } catch (...) {
            return std::current_exception();
        }
        return std::exception_ptr();
    };
    const struct {
        const char* name;
        std::exception_ptr error;
        QString text;
    } rows[] = {
        {"a standard exception", caught([] { throw std::runtime_error("No space left on device"); }),
         "No space left on device"},
        {"anything else thrown", caught([] { throw 42; }), "unknown error"},
        {"no error", std::exception_ptr(), "no error"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ErrorText::of(row.error), row.text);
    }
}
