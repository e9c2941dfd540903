#pragma once
// The border between the application's UTF-16 text and the core's scalar
// values. A lone surrogate, which is no scalar value, becomes U+FFFD.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scrivel_native {

class ScalarRope;

std::u32string toScalars(QStringView text);
void appendScalars(QString& out, const char32_t* data, std::size_t size);
QString fromScalars(std::u32string_view text);
// The scalars [start, end) of the rope as UTF-16, converted straight from its
// leaves.
QString textOf(const ScalarRope& rope, std::uint64_t start, std::uint64_t end);
// The rope of well-formed UTF-8 (a leading byte-order mark is text here, not
// skipped), read in pieces so no UTF-16 or scalar copy of the whole text is
// made; none for bytes that are not well-formed or that hold a noncharacter,
// which the caller decodes the ordinary way.
std::optional<ScalarRope> ropeOfUtf8(std::string_view bytes);

} // namespace scrivel_native
