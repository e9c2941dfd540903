#pragma once
// The border between the application's UTF-16 text and the core's scalar
// values. A lone surrogate, which is no scalar value, becomes U+FFFD.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string>

namespace scrivel_native {

std::u32string toScalars(QStringView text);
void appendScalars(QString& out, const char32_t* data, std::size_t size);
QString fromScalars(std::u32string_view text);

} // namespace scrivel_native
