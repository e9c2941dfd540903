#pragma once
// Where a short needle next occurs in a long reply: the same answer as
// QStringView::indexOf (case-sensitive), found sixteen places at a time by the
// needle's first two code units where SSE2 is there (every x86-64 processor).
// The library's own search walks a needle of up to five code units one place
// at a time, which made searches for keys such as "\"id\"" or "```" the
// largest cost of the readers that look for them in a whole reply.

#include <QStringView>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define AI_TEXT_FIND_WIDE 1
#endif

#if defined(AI_TEXT_FIND_WIDE)
// Whether the processor has AVX2 (asked once).
inline bool aiTextFindHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// aiIndexOf's candidate loop sixteen places a step with AVX2, for long texts:
// the place of the needle from `i` on among the places up to `last` where
// sixteen more can be read with the unit after each, or -1 with `i` moved on
// to the first place not yet tried.
__attribute__((target("avx2"))) inline qsizetype aiIndexOfAvx2(const char16_t* data, qsizetype& i, qsizetype last,
                                                                const char16_t* want, qsizetype m)
{
    const __m256i first = _mm256_set1_epi16(static_cast<short>(want[0]));
    const __m256i second = _mm256_set1_epi16(static_cast<short>(want[1]));
    for (; i + 16 <= last + 1; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 1));
        unsigned mask =
            unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi16(a, first), _mm256_cmpeq_epi16(b, second))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            const qsizetype at = i + bit / 2;
            if (std::memcmp(data + at + 2, want + 2, size_t(m - 2) * sizeof(char16_t)) == 0)
                return at;
            mask &= ~(3u << bit);
        }
    }
    return -1;
}
#endif

// -1 when the needle does not occur at or after `from`.
inline qsizetype aiIndexOf(QStringView text, QStringView needle, qsizetype from = 0)
{
    const qsizetype n = text.size();
    const qsizetype m = needle.size();
    // A needle that no longer fits is not there (as the library answers),
    // without the call: readers ask so of short lines.
    if (m >= 2 && from >= 0 && from > n - m)
        return -1;
    if (m < 2 || from < 0)
        return text.indexOf(needle, from);
    const char16_t* data = text.utf16();
    const char16_t* want = needle.utf16();
    const qsizetype last = n - m; // the last place the needle fits
    const auto restMatches = [&](qsizetype at) {
        return std::memcmp(data + at + 2, want + 2, size_t(m - 2) * sizeof(char16_t)) == 0;
    };
    qsizetype i = from;
#if defined(AI_TEXT_FIND_WIDE)
    // Only for a long way to go: a short search stays with the steps below.
    if (last - i >= 64 && aiTextFindHasAvx2()) {
        if (const qsizetype at = aiIndexOfAvx2(data, i, last, want, m); at >= 0)
            return at;
    }
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(static_cast<short>(want[0]));
    const __m128i second = _mm_set1_epi16(static_cast<short>(want[1]));
    // Places i..i+15 are read with the unit after each: i + 16 <= last + 1
    // keeps every read inside the text (last + 1 <= n - 1). The two halves'
    // masks are packed into one, a bit a place, so that a round without a
    // candidate costs one test.
    for (; i + 16 <= last + 1; i += 16) {
        const auto candidates = [&](qsizetype at) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
            return _mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, second));
        };
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(candidates(i), candidates(i + 8))));
        while (mask != 0) {
            const qsizetype at = i + __builtin_ctz(mask);
            if (restMatches(at))
                return at;
            mask &= mask - 1;
        }
    }
    for (; i + 8 <= last + 1; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, second))));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            const qsizetype at = i + bit / 2;
            if (restMatches(at))
                return at;
            mask &= ~(3u << bit);
        }
    }
#endif
    for (; i <= last; ++i) {
        if (data[i] == want[0] && data[i + 1] == want[1] && restMatches(i))
            return i;
    }
    return -1;
}
