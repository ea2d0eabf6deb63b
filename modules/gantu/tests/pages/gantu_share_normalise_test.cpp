// The composition the auxiliary pump's page makes whole when the user leaves
// a share: the share left is kept, the others are cut where they pass 100,
// the rest goes to the last other channel in use, and channels beyond the
// count hold nothing; with four channels and A kept it is the pump
// protocol's rule.
#include <gtest/gtest.h>

#include "GantuWire.h"

namespace {

struct GantuShareCase {
    const char* name;
    int count;
    int held;
    double in[GANTU_CHANNELS];
    double out[GANTU_CHANNELS];
};

const GantuShareCase kGantuShareCases[] = {
    {"TwoChannelsRestToB", 2, 0, {70.04, 10, 0, 0}, {70.04, 29.96, 0, 0}},
    {"LastChannelKeptRestToA", 2, 1, {90, 45, 0, 0}, {55, 45, 0, 0}},
    {"OneChannelTakesAll", 1, 0, {40, 0, 0, 0}, {100, 0, 0, 0}},
    {"KeptShareClampedOthersCut", 3, 2, {20, 30, 150, 5}, {0, 0, 100, 0}},
    {"NegativeDroppedRestToLastOther", 3, 1, {-5, 40, 10, 7}, {0, 40, 60, 0}},
    {"FourChannelsAsTheProtocol", 4, 0, {33.3, 33.3, 33.3, 0}, {33.3, 33.3, 33.3, 0.1}},
    {"HeldOutsideTheCountIsA", 2, 5, {70, 50, 0, 0}, {70, 30, 0, 0}},
    {"CountAboveFourIsFour", 9, 3, {10, 10, 10, 40}, {10, 10, 40, 40}},
};

TEST(GantuShareNormaliseTest, CompositionMadeWholeWithTheHeldShareKept) {
    for (const GantuShareCase& c : kGantuShareCases) {
        SCOPED_TRACE(c.name);
        double shares[GANTU_CHANNELS] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        GantuNormaliseShares(shares, c.count, c.held);
        for (int i = 0; i < GANTU_CHANNELS; ++i) EXPECT_NEAR(shares[i], c.out[i], 1e-9) << i;
    }
}

}  // namespace
