// The collector object's information interface as the station drives it in
// a run: the first item group clears, describes and feeds the signal inputs
// (the samples through a moveable global-memory handle, bounded by its
// size), the output signals give back the level and slope of signal 0, and
// the table queries read the result table.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <oleauto.h>
#include <winuser.h>

#include "COMPemra_FRC.h"
#include "PemraFactory.h"
#include "kvo/base/assert.h"
#include "pemra_app_fixture.h"
#include "pemra_test_collector.h"

namespace {

using pemra_worker_test::PemraTestCollector;

// Puts a PemraTestCollector where the station expects the module's collector, so a test can drive
// the COM interface and look at the same object from inside. The fixture's dynamic_cast depends on
// this override.
class PemraInfoFactory : public CPemraFactory {
public:
    CSubDevice* CreateSubDevice(CDevice* device, REFCLSID kind) override {
        if (!IsEqualGUID(kind, PEMRA_CLSID_FRC)) return nullptr;
        auto* sub = new PemraTestCollector;
        // Init ties the collector to its device before the caller gets to see it.
        sub->Init(device);
        return sub;
    }
};

// A moveable block holding `values`, as the station hands its samples over.
struct SampleBlock {
    // A moveable block has no fixed address, so it is locked just for the copy and unlocked again
    // before the handle is passed on.
    explicit SampleBlock(const std::vector<double>& values) {
        handle = GlobalAlloc(GMEM_MOVEABLE, values.size() * sizeof(double));
        auto* p = static_cast<double*>(GlobalLock(handle));
        std::copy(values.begin(), values.end(), p);
        GlobalUnlock(handle);
    }
    // The block stays the test's own throughout: one handle is applied several times and freed
    // once, here.
    ~SampleBlock() { GlobalFree(handle); }
    LONG token() const { return static_cast<LONG>(reinterpret_cast<std::uintptr_t>(handle)); }
    HGLOBAL handle;
};

// Holds both ends of the path under test: m_pInfo, the interface the station calls, and
// m_pCollector, the object whose filters, clock and result table show what the calls did. Either
// may be null after construction, so the tests assert them before use.
class PemraComFrcInfoTest : public PemraRegisteredModule<PemraInfoFactory> {
protected:
    PemraComFrcInfoTest() : m_pCollector(dynamic_cast<PemraTestCollector*>(Collector())) {
        // CreateInstance hands back an object with a reference count of zero. QueryInterface takes
        // the first reference, and the Release in the destructor gives it back.
        CComObject<COMPemra_FRC>* object = nullptr;
        if (CComObject<COMPemra_FRC>::CreateInstance(&object) == S_OK)
            object->QueryInterface(IID_IInfo, reinterpret_cast<void**>(&m_pInfo));
        if (m_pCollector) {
            // One signal name and one table row with index 0 make Detector A the only signal the
            // method uses. Filter length 1 means no smoothing, so the expected levels can be read
            // straight off the samples.
            m_pCollector->m_Method.m_ExtSignalDataArr = {L"Detector A"};
            FCTableRow row;
            row.Index = 0;
            row.Filter = 1;
            m_pCollector->m_Method.m_FCTable = {row};
        }
    }
    ~PemraComFrcInfoTest() override {
        if (m_pInfo) m_pInfo->Release();
    }
    HRESULT Describe(LONG id, const wchar_t* name) {
        // Strings passed into a COM call remain the caller's, so they are freed here whatever the
        // call returned.
        BSTR n = SysAllocString(name), unit = SysAllocString(L"mV"), text = SysAllocString(L"detector signal");
        const HRESULT hr = m_pInfo->DescribeItem1(1, 0, id, n, unit, text, VARIANT_TRUE, 0.0, 0.0, 0.0, 0.0);
        SysFreeString(n);
        SysFreeString(unit);
        SysFreeString(text);
        return hr;
    }
    // Level and slope of a signal's filter; false before its first sample.
    bool Level(long id, double& level, double& slope) {
        return m_pCollector->Signals().Filters().GetSignalLevel(id, &level, &slope);
    }

    PemraTestCollector* m_pCollector;
    IInfo* m_pInfo = nullptr;
};

TEST_F(PemraComFrcInfoTest, SignalInputsAreDescribedAndFedThroughTheHandle) {
    ASSERT_NE(m_pInfo, nullptr);
    ASSERT_NE(m_pCollector, nullptr);
    // TestItem1 is the call that clears the group, whatever its name suggests. The order is then
    // DescribeItem1 for each signal and ApplyItem1 for its samples.
    EXPECT_EQ(m_pInfo->TestItem1(1, 0, 0), S_OK);
    EXPECT_EQ(Describe(0, L"Detector A"), S_OK);
    // Kept, but no row of the method names it.
    EXPECT_EQ(Describe(1, L"Detector B"), E_FAIL);

    SampleBlock samples({1.0, 2.0, 5.0});
    EXPECT_EQ(m_pInfo->ApplyItem1(1, 0, 0, samples.token(), 3), S_OK);
    double level = 0.0, slope = 0.0;
    ASSERT_TRUE(Level(0, level, slope));
    EXPECT_EQ(level, 5.0);  // filter length 1: the last sample
    // The slope is the step between the last two samples, 5.0 - 2.0.
    EXPECT_EQ(slope, 3.0);
    // Signal 1 accepts data although its description returned E_FAIL. The count of 2 leaves the
    // block's third sample unread, so the level below is 2.0 and not 5.0.
    EXPECT_EQ(m_pInfo->ApplyItem1(1, 0, 1, samples.token(), 2), S_OK);
    ASSERT_TRUE(Level(1, level, slope));
    EXPECT_EQ(level, 2.0);

    // A signal never described is refused; so is every one after a clear.
    EXPECT_EQ(m_pInfo->ApplyItem1(1, 0, 7, samples.token(), 3), E_FAIL);
    // The refused call must not have set up a filter for signal 7 along the way.
    EXPECT_FALSE(Level(7, level, slope));
    EXPECT_EQ(m_pInfo->TestItem1(1, 0, 0), S_OK);
    EXPECT_EQ(m_pInfo->ApplyItem1(1, 0, 0, samples.token(), 3), E_FAIL);
}

// The value, group-3 and group-4 inputs: cleared, described, and their data
// taken for an input described since the last clear, refused otherwise.
TEST_F(PemraComFrcInfoTest, TheOtherInputGroupsTakeDataForTheirDescribedInputs) {
    ASSERT_NE(m_pInfo, nullptr);
    BSTR name = SysAllocString(L"Pressure"), unit = SysAllocString(L"bar"), text = SysAllocString(L"pump");
    SampleBlock samples({1.0, 2.0});
    IInfo* info = m_pInfo;
    // One row per input group, so the same sequence of checks runs on all three. The lambdas
    // capture by reference, so the strings and the sample block have to outlive the loop.
    const struct {
        const char* group;
        std::function<HRESULT()> clear;
        std::function<HRESULT(LONG)> describe, apply;
    } groups[] = {
        {"value", [&] { return info->TestItem2(1, 0, 0); },
         [&](LONG id) { return info->DescribeItem2(1, 0, id, 0, name, unit, text, VARIANT_TRUE, 1.5); },
         [&](LONG id) { return info->ApplyItem2(1, 0, id, 0, samples.token(), 2); }},
        {"group 3", [&] { return info->TestItem3(1, 0, 0); },
         [&](LONG id) {
             return info->DescribeItem3(1, 0, id, name, unit, text, VARIANT_FALSE, 1.0, 2.0, 3.0, 4.0, 5, 6, 7.0);
         },
         [&](LONG id) { return info->ApplyItem3(1, 0, id, 0, 0); }},
        {"group 4", [&] { return info->TestItem4(1, 0, 0); },
         [&](LONG id) {
             return info->DescribeItem4(1, 0, id, name, unit, text, VARIANT_FALSE, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0);
         },
         [&](LONG id) { return info->ApplyItem4(1, 0, id, 2.5, 0, 0, 0); }},
    };
    for (const auto& g : groups) {
        SCOPED_TRACE(g.group);
        EXPECT_EQ(g.clear(), S_OK);
        EXPECT_EQ(g.apply(3), E_FAIL) << "not described";
        EXPECT_EQ(g.describe(3), S_OK);
        EXPECT_EQ(g.apply(3), S_OK);
        // Input 4 was never described, so describing input 3 must not open the whole group.
        EXPECT_EQ(g.apply(4), E_FAIL);
        EXPECT_EQ(g.clear(), S_OK);
        EXPECT_EQ(g.apply(3), E_FAIL) << "cleared";
    }
    // Each group keeps its own inputs: the signal inputs are not touched.
    ASSERT_EQ(m_pInfo->TestItem1(1, 0, 0), S_OK);
    ASSERT_EQ(Describe(0, L"Detector A"), S_OK);
    // Clearing the value group comes between describing signal 0 and feeding it. The feed succeeds
    // only if the groups are kept apart.
    EXPECT_EQ(groups[0].clear(), S_OK);
    EXPECT_EQ(m_pInfo->ApplyItem1(1, 0, 0, samples.token(), 2), S_OK);
    SysFreeString(name);
    SysFreeString(unit);
    SysFreeString(text);
}

// Checks that the sample count is held against the real size of the block before anything is read.
// A refusal has to leave the filter untouched and raise exactly one assertion report.
TEST_F(PemraComFrcInfoTest, ABlockThatCannotHoldTheCountIsRefusedWholeAndReported) {
    ASSERT_NE(m_pInfo, nullptr);
    ASSERT_NE(m_pCollector, nullptr);
    ASSERT_EQ(m_pInfo->TestItem1(1, 0, 0), S_OK);
    ASSERT_EQ(Describe(0, L"Detector A"), S_OK);
    SampleBlock three({7.0, 8.0, 9.0});
    // Freed again at once, which leaves a handle value that no longer stands for a block.
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 8 * sizeof(double));
    const LONG freedToken = static_cast<LONG>(reinterpret_cast<std::uintptr_t>(freed));
    GlobalFree(freed);
    // Three doubles take 24 bytes and the first case asks for 32. In the second, 0x7fffffff
    // doubles come to about 16 GB, a byte count that does not fit in 32 bits.
    const struct {
        const char* name;
        LONG token, count;
    } cases[] = {
        {"one sample more than the block holds", three.token(), 4},
        {"a count past any block", three.token(), 0x7fffffff},
        {"a freed handle", freedToken, 1},
        {"no handle", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each case, so the count of 1 belongs to that case alone.
        kvo::base::AssertCapture reports;
        EXPECT_EQ(m_pInfo->ApplyItem1(1, 0, 0, c.token, c.count), E_FAIL);
        EXPECT_EQ(reports.count(), 1u);
        double level = 0.0, slope = 0.0;
        // Signal 0 is described once, ahead of the loop, so samples let in by one case would show
        // up in the later ones too.
        EXPECT_FALSE(Level(0, level, slope)) << "samples of a refused block were filtered";
    }
    // No samples at all is no fault: the signal is known.
    EXPECT_EQ(m_pInfo->ApplyItem1(1, 0, 0, 0, 0), S_OK);
}

TEST_F(PemraComFrcInfoTest, TheLevelOfSignalZeroComesBackAsAnOutputSignal) {
    ASSERT_NE(m_pInfo, nullptr);
    ASSERT_NE(m_pCollector, nullptr);
    LONG count = 0;
    ASSERT_EQ(m_pInfo->GetSignalCount(1, 0, &count), S_OK);
    ASSERT_EQ(count, 2);
    std::vector<std::wstring> names;
    std::vector<LONG> ids;
    // The two outputs sit at indices 4 and 5. Index 6 is asked for as well, to prove that the list
    // ends there.
    for (LONG index : {4, 5, 6}) {
        LONG id = -1, type = 0;
        // Both start as null because they are freed after a failed call too, and SysFreeString
        // does nothing with null.
        BSTR name = nullptr, units = nullptr;
        SHORT scalable = 0;
        DOUBLE coef = 1.0;
        const HRESULT hr = m_pInfo->GetSignalInfo(1, 0, index, &id, &type, &name, &units, &scalable, &coef);
        if (hr == S_OK) {
            names.emplace_back(name);
            ids.push_back(id);
            EXPECT_EQ(type, 5);
            EXPECT_EQ(coef, 0.001);
        } else {
            EXPECT_EQ(index, 6) << "a third output signal";
        }
        SysFreeString(name);
        SysFreeString(units);
    }
    ASSERT_EQ(names.size(), 2u);
    // rfind with position 0 is a test for the prefix. What follows the prefix is left open.
    EXPECT_EQ(names[0].rfind(L"Level1 ", 0), 0u) << names[0];
    EXPECT_EQ(names[1].rfind(L"Slope1 ", 0), 0u) << names[1];

    ASSERT_EQ(m_pInfo->TestItem1(1, 0, 0), S_OK);
    ASSERT_EQ(Describe(0, L"Detector A"), S_OK);
    // The clock is set before the samples arrive because the output point takes its time from it.
    m_pCollector->SetMinutes(0.25);
    SampleBlock samples({3.0, 4.0});
    ASSERT_EQ(m_pInfo->ApplyItem1(1, 0, 0, samples.token(), 2), S_OK);
    // Goes in as the room in the two arrays and comes back as the number of points written.
    LONG points = 10;
    DOUBLE times[10] = {}, values[10] = {};
    // The level output was described under index 4.
    ASSERT_EQ(m_pInfo->GetSignalData(1, 0, 4, &points, times, values), S_OK);
    // Two samples in one call yield a single point, which holds the level after the last of them,
    // 4.0 at 0.25 minutes.
    ASSERT_EQ(points, 1);
    EXPECT_EQ(times[0], 0.25);
    EXPECT_EQ(values[0], 4.0);
}

TEST_F(PemraComFrcInfoTest, TheResultTableIsReadThroughTheTableQueries) {
    ASSERT_NE(m_pInfo, nullptr);
    ASSERT_NE(m_pCollector, nullptr);
    // The arguments are not in column order: the volume comes before the tube's text here, but the
    // table shows the text in column 5 and the volume in column 6.
    m_pCollector->ResultTable().AddResultRow(0.5, 0.75, 3, L"Peak", 0.25, L"A3");
    m_pCollector->ResultTable().AddResultRow(1.0, 1.5, 4, L"Peak", 0.5, L"A4");
    LONG tables = 0;
    ASSERT_EQ(m_pInfo->GetTableCount(1, 0, &tables), S_OK);
    ASSERT_EQ(tables, 1);
    LONG tableId = -1, rows = 0, cols = 0;
    BSTR name = nullptr, description = nullptr;
    ASSERT_EQ(m_pInfo->GetTableInfo(1, 0, 0, &tableId, &name, &description, &rows, &cols), S_OK);
    SysFreeString(name);
    SysFreeString(description);
    EXPECT_EQ(rows, 2);
    // Six values per row plus the row number the table puts in front.
    EXPECT_EQ(cols, 7);
    const struct {
        LONG row, col;
        const wchar_t* value;
    } cells[] = {{1, 0, L"2"}, {1, 1, L"1"}, {1, 2, L"1.5"}, {0, 3, L"Peak"}, {0, 4, L"3"}, {1, 5, L"A4"}, {0, 6, L"0.25"}};
    for (const auto& c : cells) {
        BSTR value = nullptr;
        LONG style = 0;
        EXPECT_EQ(m_pInfo->GetCellValue(1, 0, tableId, c.row, c.col, &value, &style), S_OK);
        EXPECT_EQ(std::wstring(value ? value : L"<null>"), c.value) << c.row << "," << c.col;
        SysFreeString(value);
    }
    kvo::base::AssertCapture reports;
    BSTR value = nullptr;
    LONG style = 0;
    // The table has two rows, so row 5 must be refused.
    EXPECT_EQ(m_pInfo->GetCellValue(1, 0, tableId, 5, 0, &value, &style), E_FAIL);
    SysFreeString(value);
    // A second enumeration starts anew: the table is described again.
    ASSERT_EQ(m_pInfo->GetTableCount(1, 0, &tables), S_OK);
    EXPECT_EQ(m_pInfo->GetTableInfo(1, 0, 0, &tableId, &name, &description, &rows, &cols), S_OK);
    SysFreeString(name);
    SysFreeString(description);
}

}  // namespace
