// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>

#include "pc/random.h"

namespace glyph {
namespace {

constexpr double twoTo24 = 16777216.0;

TEST(RandomTest, FirstDrawsOfAGameFromTheStartState) {
    struct Draw {
        std::uint32_t state;
        int choice;
    };
    const Draw draws[] = {{2814644, -1}, {2987687, -1}, {9123534, 0}, {7451225, 0}, {3156920, -1}};
    RandomState random;
    random.randomize(0); // the reseed at the start of a game keeps the start value 5
    ASSERT_EQ(random.state, 5u);
    for (const Draw& draw : draws) {
        RandomState copy = random;
        EXPECT_EQ(copy.rnd(1), float(draw.state / twoTo24));
        EXPECT_EQ(randomChoice(random), draw.choice) << draw.state;
        EXPECT_EQ(random.state, draw.state);
    }
}

TEST(RandomTest, RandomizeSetsTheUpperSixteenBitsAndKeepsTheLowByte) {
    struct Case {
        std::uint32_t before;
        int seed;
        std::uint32_t after;
    };
    const Case cases[] = {
        {5913727, 0, 127},
        {5913727, 1, 383},
        {5, 0, 5},
        {5913727, 65536 + 1, 383},     // the seed counts modulo 65,536
        {5913727, -1, 0xFFFF00 | 127}, // a negative 16-bit seed is its two's complement
    };
    for (const Case& c : cases) {
        RandomState random{c.before};
        random.randomize(c.seed);
        EXPECT_EQ(random.state, c.after) << c.before << " seed " << c.seed;
    }
}

TEST(RandomTest, ArgumentZeroRepeatsTheLastValueWithoutAdvancing) {
    RandomState random{5913727};
    random.randomize(1);
    EXPECT_EQ(random.rnd(0), float(383 / twoTo24));
    EXPECT_EQ(random.rnd(0), float(383 / twoTo24));
    EXPECT_EQ(random.state, 383u);
    const float next = random.rnd(1);
    EXPECT_NE(random.state, 383u);
    EXPECT_EQ(random.rnd(0), next);
}

// The choice computed in single precision must agree with the exact
// floor(3 * state / 2^24) - 1 for every state the generator can reach.
TEST(RandomTest, ChoiceInSinglePrecisionIsExactForEveryState) {
    RandomState random;
    int mismatches = 0;
    for (std::uint32_t before = 0; before < (1u << 24); ++before) {
        random.state = before;
        const int choice = randomChoice(random);
        const int exact = int((std::uint64_t(random.state) * 3) >> 24) - 1;
        if (choice != exact && ++mismatches < 5) ADD_FAILURE() << "state " << random.state;
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace glyph
