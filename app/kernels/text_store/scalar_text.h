#pragma once
// The border between the application's UTF-16 text and the core's scalar
// values. A lone surrogate, which is no scalar value, becomes U+FFFD.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <string>

namespace scrivel_native {

class ScalarRope;

std::u32string toScalars(QStringView text);
void appendScalars(QString& out, const char32_t* data, std::size_t size);
QString fromScalars(std::u32string_view text);
// The scalars [start, end) of the rope as UTF-16, converted straight from its
// leaves.
QString textOf(const ScalarRope& rope, std::uint64_t start, std::uint64_t end);

} // namespace scrivel_native
