// The audits of edited OrvexDAD methods: which setting gives which sentence,
// in which order, only the configured channels' wavelengths, the range in
// plain and scaled units, and the spectral slice.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DetectorUnits.h"
#include "OrvexDAD_DetectorMethodChanges.h"
#include "OrvexDAD_DetectorPoolMethod.h"
#include "OrvexDAD_PDADetectorMethodChanges.h"
#include "OrvexDAD_PDADetectorPoolMethod.h"
#include "orvexdad_audit_ids.h"

namespace {

// One method holds the shared part together with the specific part of both detector kinds, so a
// single edit type serves both audits. OdRecord passes on only the pair the chosen audit takes,
// common with channel or common with spectral.
struct OdAuditMethod {
    COrvexDADCommonDetectorMethod common;
    COrvexDAD_DetectorSpecificMethod channel;
    COrvexDAD_PDADetectorSpecificMethod spectral;
};
using OdAuditEdit = std::function<void(OdAuditMethod&)>;
using OdAuditList = std::vector<std::pair<UINT, std::wstring>>;

// A fixed starting method, so that every message's old value is known.
OdAuditMethod OdAuditStart() {
    OdAuditMethod m;
    m.common.SetDefault();
    m.common.m_dRate = 5.0;
    const long wavelengths[] = {254, 220, 280, 310};
    for (int i = 0; i < COrvexDADCommonDetectorMethod::CHANNELS; ++i) m.common.m_nWavelength[i] = wavelengths[i];
    m.common.m_nTimeConstant = 3;
    m.common.m_nLampState = COrvexDADCommonDetectorMethod::LAMP_KEEP;
    m.common.m_nAutozero = 0;
    m.channel.SetDefault();
    m.channel.m_dRange = 5000;
    // The spectral part stays at its class defaults, so the 200 and 800 nm that OdSpectralCases
    // expects as old values are those defaults, and other defaults would break its texts.
    m.spectral.SetDefault();
    return m;
}

// Runs one audit over the start method and an edited one and returns its messages in the order the
// sink received them. The channel count and the units reach the channel audit only; the spectral
// branch ignores them.
OdAuditList OdRecord(bool spectral, const OdAuditEdit& edit, int channels = 4, const CDetectorUnits& units = {}) {
    const OdAuditMethod from = OdAuditStart();
    OdAuditMethod to = OdAuditStart();
    if (edit) edit(to);
    OdAuditList seen;
    const OrvexDADMethodChangeSink sink = [&](UINT id, const CString& t) { seen.emplace_back(id, t.GetString()); };
    if (spectral)
        RecordOrvexDADSpectralChanges({from.common, from.spectral}, {to.common, to.spectral}, sink);
    else
        RecordOrvexDADChannelChanges({from.common, from.channel}, {to.common, to.channel}, channels, units, sink);
    return seen;
}

struct OdAuditCase {
    const char* name;
    OdAuditEdit change;
    UINT id;
    std::wstring text;
};

// Each field changed alone gives exactly its one message; listed in the
// audit's order, so that changing all of them at once must give this order.
const std::vector<OdAuditCase>& OdChannelCases() {
    using M = OdAuditMethod;
    // The entries must change different fields, because OdExpectSingleAndOrdered also applies all
    // of them to one method. The time constant is an index into named choices: the start value 3
    // reads 1 s and 0 reads 0.3 s.
    static const std::vector<OdAuditCase> cases = {
        {"range", [](M& m) { m.channel.m_dRange = 2000; }, IDS_ORVEXDAD_CHG_RANGE,
         L"Range was changed from 5000 to 2000 mV."},
        {"rate", [](M& m) { m.common.m_dRate = 2.5; }, IDS_ORVEXDAD_CHG_RATE,
         L"Rate was changed from 5.00 to 2.50 Hz."},
        {"time constant", [](M& m) { m.common.m_nTimeConstant = 0; }, IDS_ORVEXDAD_CHG_TIME_CONST,
         L"Time constant was changed from \"1 s\" to \"0.3 s\"."},
        {"wavelength A", [](M& m) { m.common.m_nWavelength[0] = 260; }, IDS_ORVEXDAD_CHG_WAVELENGTH,
         L"WavelengthA was changed from 254 to 260 nm."},
        {"wavelength B", [](M& m) { m.common.m_nWavelength[1] = 280; }, IDS_ORVEXDAD_CHG_WAVELENGTH,
         L"WavelengthB was changed from 220 to 280 nm."},
        {"wavelength C", [](M& m) { m.common.m_nWavelength[2] = 300; }, IDS_ORVEXDAD_CHG_WAVELENGTH,
         L"WavelengthC was changed from 280 to 300 nm."},
        {"wavelength D", [](M& m) { m.common.m_nWavelength[3] = 350; }, IDS_ORVEXDAD_CHG_WAVELENGTH,
         L"WavelengthD was changed from 310 to 350 nm."},
        {"lamp", [](M& m) { m.common.m_nLampState = COrvexDADCommonDetectorMethod::LAMP_OFF; },
         IDS_ORVEXDAD_CHG_LAMP_STATE, L"Lamp state was changed from \"Keep State\" to \"Turn Off\"."},
        {"autozero", [](M& m) { m.common.m_nAutozero = 1; }, IDS_ORVEXDAD_CHG_AUTOZERO,
         L"Autozero was changed from \"No\" to \"Yes\"."},
    };
    return cases;
}

const std::vector<OdAuditCase>& OdSpectralCases() {
    using M = OdAuditMethod;
    // Rate and time constant live in the common part, so the spectral audit reports them too,
    // ahead of its own scan limits. Index 7 of the time constants reads 16 s.
    static const std::vector<OdAuditCase> cases = {
        {"rate", [](M& m) { m.common.m_dRate = 1.0; }, IDS_ORVEXDAD_CHG_RATE,
         L"Rate was changed from 5.00 to 1.00 Hz."},
        {"time constant", [](M& m) { m.common.m_nTimeConstant = 7; }, IDS_ORVEXDAD_CHG_TIME_CONST,
         L"Time constant was changed from \"1 s\" to \"16 s\"."},
        {"start", [](M& m) { m.spectral.m_nWLStart = 220; }, IDS_ORVEXDAD_CHG_SCAN_START,
         L"Scan start wavelength was changed from 200 to 220 nm."},
        {"end", [](M& m) { m.spectral.m_nWLEnd = 600; }, IDS_ORVEXDAD_CHG_SCAN_END,
         L"Scan end wavelength was changed from 800 to 600 nm."},
    };
    return cases;
}

// Takes each case alone first, then all together. The single runs prove id and text; the combined
// run needs only the texts to prove the order and that no message displaces another.
void OdExpectSingleAndOrdered(bool spectral, const std::vector<OdAuditCase>& cases) {
    // The empty braces make an empty edit, which OdRecord skips, so two equal methods must give no
    // message at all.
    EXPECT_TRUE(OdRecord(spectral, {}).empty());
    for (const OdAuditCase& c : cases) {
        SCOPED_TRACE(c.name);
        const OdAuditList seen = OdRecord(spectral, c.change);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].first, c.id);
        EXPECT_EQ(seen[0].second, c.text);
    }
    const OdAuditList all = OdRecord(spectral, [&](OdAuditMethod& m) {
        for (const OdAuditCase& c : cases) c.change(m);
    });
    ASSERT_EQ(all.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(all[i].second, cases[i].text) << cases[i].name;
}

TEST(OrvexDADMethodChanges, ChannelFieldsGiveOneMessageEachInFieldOrder) {
    OdExpectSingleAndOrdered(false, OdChannelCases());
}

TEST(OrvexDADMethodChanges, SpectralFieldsGiveOneMessageEachInFieldOrder) {
    OdExpectSingleAndOrdered(true, OdSpectralCases());
    // The channels' own settings are not the spectral detector's to report.
    EXPECT_TRUE(OdRecord(true, [](OdAuditMethod& m) {
                    // Wavelength A goes from 254 to 300 and autozero from 0 to 1, which the
                    // channel audit would report; here the list must stay empty.
                    m.common.m_nWavelength[0] = 300;
                    m.common.m_nLampState = 1;
                    m.common.m_nAutozero = 1;
                }).empty());
}

TEST(OrvexDADMethodChanges, OnlyTheConfiguredChannelsWavelengthsAreReported) {
    const OdAuditEdit allFour = [](OdAuditMethod& m) {
        // Each wavelength moves by 1 nm, 254 to 255 for A, so all four differ and the channel
        // count alone decides how many are reported.
        for (long& wl : m.common.m_nWavelength) wl += 1;
    };
    for (const int channels : {0, 1, 2, 4}) {
        SCOPED_TRACE(channels);
        const OdAuditList seen = OdRecord(false, allFour, channels);
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(channels));
        // The word Wavelength is ten characters long, so index 10 is the channel letter: with two
        // channels the messages must carry A and then B.
        for (int i = 0; i < channels; ++i) EXPECT_EQ(seen[i].second[10], static_cast<wchar_t>(L'A' + i));
    }
    // A count above the method's four channels reads no further.
    EXPECT_EQ(OdRecord(false, allFour, 9).size(), 4u);
}

TEST(OrvexDADMethodChanges, RangeInScaledUnitsNamesBothUnits) {
    CDetectorUnits units;
    // Only the coefficient is set. The stored 5000 and 2000 times 0.001 give the 5 and 2 shown
    // first, and the stored pair follows in brackets under an id of its own.
    units.m_dCoefToUnits = 0.001;  // shown in V, stored in mV
    const OdAuditList seen = OdRecord(
        false, [](OdAuditMethod& m) { m.channel.m_dRange = 2000; }, 4, units);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, UINT{IDS_ORVEXDAD_CHG_RANGE_SCALED});
    EXPECT_EQ(seen[0].second, L"Range was changed from 5 to 2 V (5000 to 2000 mV).");
    // A broken coefficient shows the stored values alone rather than a product.
    units.m_dCoefToUnits = 1e40;
    // With 1e40 the product for 5000 would be 5e43, still a finite double, so a test for infinity
    // would not be enough to choose the plain sentence.
    const OdAuditList broken = OdRecord(
        false, [](OdAuditMethod& m) { m.channel.m_dRange = 2000; }, 4, units);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].second, L"Range was changed from 5000 to 2000 mV.");
}

TEST(OrvexDADMethodChanges, ChoicesOutsideTheirListsAreNamedByTheirNumber) {
    // One value lies above its list and one below zero, so both ends of the lookup are covered;
    // the old choice is still named by its text.
    const OdAuditList seen = OdRecord(false, [](OdAuditMethod& m) {
        m.common.m_nTimeConstant = 12;
        m.common.m_nLampState = -1;
    });
    const OdAuditList expected = {
        {IDS_ORVEXDAD_CHG_TIME_CONST, L"Time constant was changed from \"1 s\" to \"12\"."},
        {IDS_ORVEXDAD_CHG_LAMP_STATE, L"Lamp state was changed from \"Keep State\" to \"-1\"."}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
