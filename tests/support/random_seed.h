#pragma once
// One seed source for every random test, so any random failure can be
// replayed: ORVANE_TEST_SEED=<n> fixes the seed, otherwise each run draws a
// new one. The seed (and the line that replays it) is part of every failure
// message inside the scope of a RandomSeed.
//
// Header-only and standard-library-only, so the kernel test programs that link
// nothing but their kernel can use it too.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace testsupport {

inline constexpr const char* testSeedVariable = "ORVANE_TEST_SEED";

// The seed ORVANE_TEST_SEED names, or a fresh one when it is unset. A value
// that is not a plain unsigned number fails the test rather than silently
// running with some other seed.
inline unsigned testSeed()
{
    const char* text = std::getenv(testSeedVariable);
    if (text && *text) {
        char* end = nullptr;
        const unsigned long long value = std::strtoull(text, &end, 10);
        if (*end == '\0' && text[0] != '-' && value <= 0xFFFFFFFFull)
            return static_cast<unsigned>(value);
        ADD_FAILURE() << testSeedVariable << "=" << text << " is not an unsigned 32-bit number";
    }
    return std::random_device{}();
}

class RandomSeed {
public:
    RandomSeed()
        : m_seed(testSeed())
        , m_trace(__FILE__, __LINE__, replayLine(m_seed))
    {
    }

    unsigned value() const { return m_seed; }
    // A seed per round of a test that runs several independent sequences.
    unsigned derived(unsigned round) const { return m_seed + round * 0x9E3779B9u; }

    static std::string replayLine(unsigned seed)
    {
        return "random seed " + std::to_string(seed) + " (replay with " + testSeedVariable + "=" +
               std::to_string(seed) + ")";
    }

private:
    unsigned m_seed;
    ::testing::ScopedTrace m_trace;
};

} // namespace testsupport
