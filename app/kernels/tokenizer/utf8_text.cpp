/*
 * Produces the valid UTF-8 that the encoder works on, from UTF-16 or from bytes of unknown
 * quality. Validation and repair share sequenceAt(), so they agree on what is well formed, and
 * both conversions write U+FFFD for what cannot be decoded.
 */
#include "kernels/tokenizer/utf8_text.h"

#include <cstdint>
#include <cstring>

namespace utf8_text {

void fromUtf16(QStringView text, std::string& out)
{
    const char16_t* in = text.utf16();
    const std::size_t n = static_cast<std::size_t>(text.size());
    // Three bytes per unit is the upper bound, so the writes below need no bounds check: a single
    // unit takes at most three bytes, and a surrogate pair takes four for two units.
    out.resize(n * 3);
    auto* o = reinterpret_cast<std::uint8_t*>(out.data());
    std::size_t i = 0;
    while (i < n) {
        // Four ASCII units at a time.
        if (i + 4 <= n) {
            std::uint64_t units;
            std::memcpy(&units, in + i, 8);
            // The mask covers the bits above the lowest seven of each 16-bit unit, so zero means
            // that all four are below 0x80. The test does not depend on byte order.
            if ((units & 0xFF80FF80FF80FF80ull) == 0) {
                o[0] = static_cast<std::uint8_t>(in[i]);
                o[1] = static_cast<std::uint8_t>(in[i + 1]);
                o[2] = static_cast<std::uint8_t>(in[i + 2]);
                o[3] = static_cast<std::uint8_t>(in[i + 3]);
                o += 4;
                i += 4;
                continue;
            }
        }
        const char32_t u = in[i++];
        if (u < 0x80) {
            *o++ = static_cast<std::uint8_t>(u);
        } else if (u < 0x800) {
            *o++ = static_cast<std::uint8_t>(0xC0 | (u >> 6));
            *o++ = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u < 0xE000) {
            // Stays U+FFFD for a low surrogate that comes first, a high one at the end of the
            // text, or a high one without a low one after it. In the last case the following unit
            // is not consumed and is converted by itself.
            char32_t cp = 0xFFFD;
            if (u < 0xDC00 && i < n && in[i] >= 0xDC00 && in[i] < 0xE000) {
                // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as
                // F0 9F 98 80.
                cp = 0x10000 + ((u - 0xD800) << 10) + (in[i++] - 0xDC00);
            }
            // U+FFFD can serve as the mark for "no pair" because a decoded pair is at least
            // 0x10000.
            if (cp == 0xFFFD) {
                *o++ = 0xEF;
                *o++ = 0xBF;
                *o++ = 0xBD;
            } else {
                *o++ = static_cast<std::uint8_t>(0xF0 | (cp >> 18));
                *o++ = static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F));
                *o++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                *o++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
            }
        } else {
            *o++ = static_cast<std::uint8_t>(0xE0 | (u >> 12));
            *o++ = static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
        }
    }
    // Cuts the buffer to the bytes written; an empty text leaves it empty.
    out.resize(static_cast<std::size_t>(o - reinterpret_cast<std::uint8_t*>(out.data())));
}

namespace {

// The length of the well-formed sequence at s[i], or, negated, the length of
// its maximal ill-formed subpart (at least 1), which counts as one U+FFFD.
std::ptrdiff_t sequenceAt(const std::uint8_t* s, std::size_t n, std::size_t i)
{
    const std::uint8_t b = s[i];
    if (b < 0x80) {
        return 1;
    }
    std::size_t length;
    std::uint8_t low = 0x80; // bounds of the second byte
    std::uint8_t high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) {
            low = 0xA0; // no overlong forms
        } else if (b == 0xED) {
            high = 0x9F; // no surrogates
        }
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) {
            low = 0x90;
        } else if (b == 0xF4) {
            high = 0x8F; // nothing above U+10FFFF
        }
    } else {
        // A continuation byte without a lead, or a byte that can start no sequence (C0, C1, F5 and
        // above), is bad by itself.
        return -1;
    }
    for (std::size_t k = 1; k < length; ++k) {
        // The end of the input is tested first, so a cut-off sequence is reported without reading
        // past it. The narrowed bounds concern the second byte; later ones may be any continuation
        // byte.
        const bool fits = i + k < n && (k == 1 ? s[i + k] >= low && s[i + k] <= high : (s[i + k] & 0xC0) == 0x80);
        if (!fits) {
            // The byte that does not fit is left for the next call. E2 82 41 gives -2, so E2 82
            // becomes one U+FFFD and 41 is kept as a letter; ED A0 80 gives -1 three times, so
            // three U+FFFD.
            return -static_cast<std::ptrdiff_t>(k);
        }
    }
    return static_cast<std::ptrdiff_t>(length);
}

bool isAscii8(const std::uint8_t* s)
{
    std::uint64_t chunk;
    std::memcpy(&chunk, s, 8);
    return (chunk & 0x8080808080808080ull) == 0;
}

} // namespace

bool isValid(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        // The skip starts at a sequence boundary and ends after an ASCII byte, so it cannot land
        // inside a sequence.
        if (i + 8 <= n && isAscii8(s + i)) {
            i += 8;
            continue;
        }
        const std::ptrdiff_t length = sequenceAt(s, n, i);
        if (length < 0) {
            return false;
        }
        i += static_cast<std::size_t>(length);
    }
    return true;
}

void sanitize(std::string_view bytes, std::string& out)
{
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    out.clear();
    // Room for moderate damage. If each byte is malformed the result is three times the input, and
    // the string grows by itself.
    out.reserve(n + n / 2);
    for (std::size_t i = 0; i < n;) {
        const std::ptrdiff_t length = sequenceAt(s, n, i);
        if (length > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(length)));
            i += static_cast<std::size_t>(length);
        } else {
            out.append("\xEF\xBF\xBD");
            i += static_cast<std::size_t>(-length);
        }
    }
}

} // namespace utf8_text
