#include "kernels/text_store/scalar_text.h"

#include "kernels/text_store/scalar_rope.h"

namespace scrivel_native {

std::u32string toScalars(QStringView text)
{
    std::u32string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit < 0xD800 || unit > 0xDFFF) {
            out.push_back(unit);
        } else if (unit <= 0xDBFF && i + 1 < size && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
            ++i;
        } else {
            out.push_back(0xFFFD);
        }
    }
    return out;
}

void appendScalars(QString& out, const char32_t* data, std::size_t size)
{
    std::size_t units = size;
    for (std::size_t i = 0; i < size; ++i)
        units += data[i] > 0xFFFF;
    const qsizetype at = out.size();
    out.resize(at + static_cast<qsizetype>(units));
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

} // namespace scrivel_native
