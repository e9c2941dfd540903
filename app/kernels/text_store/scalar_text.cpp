/*
 * Converts text between UTF-16, scalar values, rope leaves and UTF-8. On the way to a QString,
 * fromScalars and textOf both rely on appendScalars, which textOf needs just for its four-byte
 * leaves. ropeOfUtf8 runs the other way and feeds a rope builder either ASCII straight from the
 * input or decoded UTF-16 from one reused buffer. A lone surrogate in UTF-16 input is replaced and
 * the conversion goes on, while malformed UTF-8 ends it with no rope.
 */
#include "kernels/text_store/scalar_text.h"

#include "kernels/text_store/scalar_rope.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scrivel_native {

std::u32string toScalars(QStringView text)
{
    std::u32string out;
    // Each scalar uses up at least one unit, so the unit count is an upper bound and the loop
    // never reallocates.
    out.reserve(static_cast<std::size_t>(text.size()));
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0xD800 || unit > 0xDFFF) {
            out.push_back(unit);
        } else if (unit <= 0xDBFF && i + 1 < size && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra increment
            // below steps over the low half.
            out.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            // Just this one unit is replaced; the unit after it is examined afresh in the next
            // round.
            out.push_back(0xFFFD);
        }
    }
    return out;
}

void appendScalars(QString& out, const char32_t* data, std::size_t size)
{
    // One unit for each scalar and one more for each above 0xFFFF gives the exact final length, so
    // the write loop needs no bounds checks.
    std::size_t units = size;
    for (std::size_t i = 0; i < size; ++i)
        units += data[i] > 0xFFFF;
    const qsizetype at = out.size();
    out.resize(at + static_cast<qsizetype>(units));
    // Taken after the resize, which may move the buffer; the offset keeps the text already in the
    // string.
    char16_t* write = reinterpret_cast<char16_t*>(out.data()) + at;
    for (std::size_t i = 0; i < size; ++i) {
        const char32_t scalar = data[i];
        if (scalar <= 0xFFFF) {
            *write++ = static_cast<char16_t>(scalar);
        } else {
            *write++ = static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10));
            *write++ = static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF));
        }
    }
}

QString fromScalars(std::u32string_view text)
{
    QString out;
    appendScalars(out, text.data(), text.size());
    return out;
}

// The scalars [start, end) as UTF-16, converted straight from the leaves: a
// leaf of one byte a scalar is Latin-1 and one of two bytes is UTF-16 as it
// stands (no scalar there needs a pair), so only four-byte leaves are converted
// scalar by scalar.
QString textOf(const ScalarRope& rope, std::uint64_t start, std::uint64_t end)
{
    QString out;
    // The check keeps the unsigned subtraction from wrapping. The reserve counts scalars, so text
    // with surrogate pairs can still outgrow it.
    if (start <= end && end <= rope.length())
        out.reserve(static_cast<qsizetype>(end - start));
    rope.forEachStoredChunk(start, end, [&out](const void* data, unsigned width, std::size_t size) {
        const auto count = static_cast<qsizetype>(size);
        if (width == 1)
            out.append(QLatin1StringView(static_cast<const char*>(data), count));
        else if (width == 2)
            out.append(static_cast<const QChar*>(data), count);
        else
            appendScalars(out, static_cast<const char32_t*>(data), size);
        return true;
    });
    return out;
}

namespace {

// The number of bytes below 0x80 at the start of [in, in + size).
std::size_t asciiRun(const unsigned char* in, std::size_t size)
{
    std::size_t run = 0;
#if defined(__SSE2__)
    while (run + 16 <= size) {
        // The mask holds the top bit of each of the 16 bytes, so its lowest set bit is the index
        // of the first non-ASCII byte: a mask of 0b1000 means three ASCII bytes come first.
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + run)));
        if (high != 0)
            return run + std::size_t(__builtin_ctz(unsigned(high)));
        run += 16;
    }
#endif
    // Finishes the tail of fewer than 16 bytes, or does the whole count where SSE2 is not
    // available.
    while (run < size && in[run] < 0x80)
        ++run;
    return run;
}

} // namespace

std::optional<ScalarRope> ropeOfUtf8(std::string_view bytes)
{
    // Long ASCII runs go into leaves as they are; the rest is decoded into
    // UTF-16 a piece at a time, which the builder reads into leaves, pairing
    // a surrogate pair that a piece boundary cuts.
    constexpr std::size_t pieceUnits = 1 << 16;
    constexpr std::size_t straightRun = 64; // shorter runs join the piece
    // The two spare units take a surrogate pair written when the piece is one unit short of full:
    // used then goes from 65535 to 65537.
    std::u16string piece(pieceUnits + 2, u'\0');
    char16_t* const out = piece.data();
    ScalarRope::Builder builder;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t i = 0;
    std::size_t used = 0;
    const auto flush = [&] {
        if (used != 0)
            builder.appendUtf16(std::u16string_view(out, used));
        used = 0;
    };
    // The bounds check comes first, so a sequence cut off by the end of the input fails here
    // without reading past it.
    const auto continuation = [&](std::size_t at, unsigned char low, unsigned char high) {
        return at < size && in[at] >= low && in[at] <= high;
    };
    while (i < size) {
        const std::size_t run = asciiRun(in + i, size - i);
        if (run >= straightRun) {
            // Pending units precede this run in the text, so they must reach the builder before
            // it.
            flush();
            builder.appendAscii(std::string_view(bytes.data() + i, run));
        } else {
            if (used + run > pieceUnits)
                flush();
            for (std::size_t k = 0; k < run; ++k)
                out[used + k] = in[i + k];
            used += run;
        }
        i += run;
        if (i == size)
            break;
        // Leaves room for the one or two units that the next scalar adds.
        if (used >= pieceUnits)
            flush();
        const unsigned char lead = in[i];
        char32_t scalar = 0;
        // The lead and second-byte ranges refuse what a plain bit pattern would let through:
        // overlong forms (C0, C1, E0 below A0, F0 below 90), surrogates (ED above 9F) and values
        // above 0x10FFFF (F4 above 8F).
        if (lead >= 0xC2 && lead <= 0xDF && continuation(i + 1, 0x80, 0xBF)) {
            scalar = (char32_t(lead & 0x1F) << 6) | (in[i + 1] & 0x3F);
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF
                   && continuation(i + 1, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF)
                   && continuation(i + 2, 0x80, 0xBF)) {
            // E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
            scalar = (char32_t(lead & 0x0F) << 12) | (char32_t(in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F);
            i += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4
                   && continuation(i + 1, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF)
                   && continuation(i + 2, 0x80, 0xBF) && continuation(i + 3, 0x80, 0xBF)) {
            scalar = (char32_t(lead & 0x07) << 18) | (char32_t(in[i + 1] & 0x3F) << 12)
                | (char32_t(in[i + 2] & 0x3F) << 6) | (in[i + 3] & 0x3F);
            i += 4;
        } else {
            return std::nullopt;
        }
        // The mask ignores the lowest bit and the plane, so it matches the last two code points of
        // every plane, such as 0xFFFE and 0x1FFFF.
        if ((scalar >= 0xFDD0 && scalar <= 0xFDEF) || (scalar & 0xFFFE) == 0xFFFE)
            return std::nullopt;
        if (scalar <= 0xFFFF) {
            out[used++] = static_cast<char16_t>(scalar);
        } else {
            out[used++] = static_cast<char16_t>(0xD800 + ((scalar - 0x10000) >> 10));
            out[used++] = static_cast<char16_t>(0xDC00 + ((scalar - 0x10000) & 0x3FF));
        }
    }
    // Hands over what the last round left in the piece; without it the end of the text would be
    // lost.
    flush();
    return builder.finish();
}

} // namespace scrivel_native
