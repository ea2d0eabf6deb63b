// The channel method's fields across threads: the stream writes the last
// absorbance while the poll reads the fields to send and a page writes its
// edits. Each read is whole (never half of one write), and a streamed value
// never undoes an edit.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "UlmarDAD_DetectorPoolMethod.h"

namespace {

TEST(UlmarDADMethodFieldsThreads, ReadsAreWholeAndTheStreamLeavesTheEditsAlone) {
    CUlmarDAD_DetectorPoolMethod pool(FALSE);
    IUlmarDADMethodFields& fields = pool;
    constexpr int kWrites = 2000;
    // Every edit keeps wavelength = 200 + threshold = 200 + half width, so a
    // torn read shows as a mismatch.
    auto edit = [](int k) {
        ULMARDAD_METHOD_FIELDS f;
        f.DThreshold = k;
        f.HalfWidth = k;
        f.Wavelength = 200.0 + k;
        return f;
    };
    fields.SetUlmarDADFields(edit(0));
    std::atomic<bool> torn{false};
    std::atomic<bool> editUndone{false};

    std::thread stream([&] {
        for (int i = 1; i <= kWrites; ++i) fields.SetAbsorbance(i);
    });
    std::thread page([&] {
        for (int k = 1; k <= kWrites; ++k) {
            ULMARDAD_METHOD_FIELDS f = edit(k);
            // A page edits the settings and keeps the absorbance it read.
            f.Absorbance = fields.GetUlmarDADFields().Absorbance;
            fields.SetUlmarDADFields(f);
        }
    });
    double lastWavelength = 200.0;
    for (int r = 0; r < kWrites; ++r) {
        const ULMARDAD_METHOD_FIELDS f = fields.GetUlmarDADFields();
        if (f.Wavelength != 200.0 + f.DThreshold || f.HalfWidth != static_cast<LONG>(f.DThreshold)) torn = true;
        if (f.Wavelength < lastWavelength) editUndone = true;  // edits only move forward
        lastWavelength = f.Wavelength;
    }
    stream.join();
    page.join();
    EXPECT_FALSE(torn.load());
    EXPECT_FALSE(editUndone.load()) << "an edit was undone";
    const ULMARDAD_METHOD_FIELDS last = fields.GetUlmarDADFields();
    EXPECT_EQ(last.Wavelength, 200.0 + kWrites) << "the stream left the last edit alone";
    EXPECT_EQ(last.HalfWidth, kWrites);
}

}  // namespace
