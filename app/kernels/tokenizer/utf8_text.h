#pragma once
// UTF-8 forms of the encoder's input. The split and the merges work on UTF-8
// bytes; an unpaired surrogate or a malformed byte sequence becomes U+FFFD,
// as the published encodings' reference does with its input.

#include <QStringView>

#include <string>
#include <string_view>

namespace utf8_text {
// Replaces `out` with the UTF-8 form of `text`.
void fromUtf16(QStringView text, std::string& out);
bool isValid(std::string_view bytes);
// Replaces `out` with `bytes`, each maximal ill-formed subpart replaced by
// U+FFFD (the Unicode standard's recommended practice).
void sanitize(std::string_view bytes, std::string& out);
} // namespace utf8_text
