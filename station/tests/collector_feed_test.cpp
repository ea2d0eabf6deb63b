#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <oleauto.h>

#include "KeyNode.h"
#include "kvo/station/collector_feed.h"
#include "kvo/station/text.h"

namespace kvo::station {
namespace {

// A collector's information interface as the station sees it: it records
// the signal-input calls (reading each sample block through its token) and
// answers a result table the test fills.
class ScriptedCollectorInfo : public IInfo {
public:
    struct Call {
        long id = 0;
        std::vector<double> samples;
    };
    std::vector<std::string> described;  // "id:name:unit"
    int clears = 0;
    std::vector<Call> calls;
    // Returned by DescribeItem1 after it has recorded the call, so a refused description still
    // shows up in described.
    HRESULT describeAnswer = S_OK;
    std::vector<std::vector<std::string>> rows;
    // Name and value type of each column; GetColumnInfo returns the pair's second part as the
    // type.
    std::vector<std::pair<std::string, long>> columns = {{"No.", 4}, {"Tube", 4}, {"Volume", 5}};
    int tableCounts = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // A plain counter without deletion, because the tests create this object on the stack. It
    // starts at 1 for the test's own reference, so a feed that holds one more shows as 2.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    long refs() const { return m_refs; }

    HRESULT STDMETHODCALLTYPE TestItem1(LONG, LONG, LONG) override {
        ++clears;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DescribeItem1(LONG, LONG, LONG id, BSTR name, BSTR unit, BSTR, VARIANT_BOOL, DOUBLE,
                                            DOUBLE, DOUBLE, DOUBLE) override {
        described.push_back(std::to_string(id) + ":" + narrow(name) + ":" + narrow(unit));
        return describeAnswer;
    }
    HRESULT STDMETHODCALLTYPE ApplyItem1(LONG, LONG, LONG id, LONG token, LONG count) override {
        // The token is a global memory handle squeezed into a LONG. Going through ULONG first
        // keeps a token with its top bit set from being sign-extended when it is widened to
        // pointer size.
        const auto handle = reinterpret_cast<HGLOBAL>(static_cast<std::uintptr_t>(static_cast<ULONG>(token)));
        // The count is checked for being positive before the cast, since a negative one would turn
        // into a huge SIZE_T. The block may be larger than needed but not smaller: 2 samples need
        // at least 16 bytes.
        if (count <= 0 || GlobalSize(handle) < static_cast<SIZE_T>(count) * sizeof(double)) return E_INVALIDARG;
        const auto* samples = static_cast<const double*>(GlobalLock(handle));
        if (!samples) return E_INVALIDARG;
        // The samples are copied while the block is locked, as the pointer must not be used after
        // GlobalUnlock. The call is recorded before the answer is chosen, so blocks for the
        // refused input 7 appear in calls too.
        calls.push_back({id, std::vector<double>(samples, samples + count)});
        GlobalUnlock(handle);
        return id == 7 ? E_FAIL : S_OK;  // input 7 is one the collector refuses
    }
    HRESULT STDMETHODCALLTYPE GetTableCount(LONG, LONG, LONG* count) override {
        ++tableCounts;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTableInfo(LONG, LONG, LONG index, LONG* id, BSTR* name, BSTR*, LONG* r,
                                           LONG* c) override {
        // There is a single table, at index 0 and with id 3. The column and cell calls below
        // accept that id and not the index, so a caller mixing up the two gets E_FAIL.
        if (index != 0) return E_FAIL;
        *id = 3;
        *name = SysAllocString(L"Fractions");
        *r = static_cast<LONG>(rows.size());
        *c = static_cast<LONG>(columns.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetColumnInfo(LONG, LONG, LONG table, LONG col, LONG* type, LONG*, LONG*, LONG*, LONG*,
                                            BSTR* name, BSTR*) override {
        if (table != 3) return E_FAIL;
        *type = columns.at(static_cast<std::size_t>(col)).second;
        *name = SysAllocString(widen(columns.at(static_cast<std::size_t>(col)).first).c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCellValue(LONG, LONG, LONG table, LONG row, LONG col, BSTR* value,
                                           LONG* style) override {
        if (table != 3) return E_FAIL;
        // at() throws for a row or column outside the scripted table, so reading past the end
        // fails the test instead of returning an empty cell.
        const std::string& cell = rows.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(col));
        *value = SysAllocString(widen(cell).c_str());
        *style = 1;
        return S_OK;
    }

    // From here on the methods only make the class concrete; a feed that came to depend on one of
    // them would get E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE GetEventCount(LONG, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEventInfo(LONG, LONG, LONG, LONG*, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSignalCount(LONG, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSignalInfo(LONG, LONG, LONG, LONG*, LONG*, BSTR*, BSTR*, SHORT*, DOUBLE*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetSignalData(LONG, LONG, LONG, LONG*, DOUBLE*, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsInfoAvailable(LONG, LONG, LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeviceText(LONG, LONG, LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetInfoHandle(LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TestItem2(LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DescribeItem2(LONG, LONG, LONG, LONG, BSTR, BSTR, BSTR, VARIANT_BOOL, DOUBLE) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ApplyItem2(LONG, LONG, LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TestItem3(LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DescribeItem3(LONG, LONG, LONG, BSTR, BSTR, BSTR, VARIANT_BOOL, DOUBLE, DOUBLE, DOUBLE,
                                            DOUBLE, LONG, LONG, DOUBLE) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ApplyItem3(LONG, LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TestItem4(LONG, LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DescribeItem4(LONG, LONG, LONG, BSTR, BSTR, BSTR, VARIANT_BOOL, DOUBLE, DOUBLE, DOUBLE,
                                            DOUBLE, DOUBLE, DOUBLE) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE ApplyItem4(LONG, LONG, LONG, DOUBLE, LONG, LONG, LONG) override { return E_NOTIMPL; }

private:
    long m_refs = 1;
};

SignalTable feedTable(const std::string& text) {
    // Parses from memory; "feed.csv" is just the name handed to the reader, and no such file is
    // opened.
    std::istringstream in(text);
    return readSignalTable(in, "feed.csv");
}

TEST(CollectorFeed, DescribesEachInputAndFeedsTheRunsBetweenLostSamples) {
    ScriptedCollectorInfo info;
    // UV has no sample in row 1 and RI none in row 3, so each signal has one gap at a different
    // place.
    const SignalTable table = feedTable("time_min,UV [mV],RI\n0,1,10\n1,,11\n2,3,12\n3,4,\n");
    {
        CollectorFeed feed(&info, 1, 0);
        EXPECT_EQ(info.refs(), 2);
        // Each pair is a signal column followed by the collector's input id: column 0 (UV) goes to
        // input 0 and column 1 (RI) to input 7, the one that refuses.
        const std::vector<SignalInput> inputs = {{0, 0}, {1, 7}};
        std::vector<std::string> remarks;
        EXPECT_EQ(feed.defineInputs(table, inputs, remarks), "");
        EXPECT_TRUE(remarks.empty());
        EXPECT_EQ(info.clears, 1);
        EXPECT_EQ(info.described, (std::vector<std::string>{"0:UV:mV", "7:RI:"}));

        SignalReplay replay(table);
        // Rows 0 and 1, then 2 and 3: every sample once, in order, never a
        // lost one; the refused input's samples are counted.
        EXPECT_EQ(feed.feed(replay, replay.due(1.0), inputs), 2u);
        // The return value counts refused samples: 10 and 11 in the first call make 2, and here
        // only 12 makes 1, because RI is lost in row 3.
        EXPECT_EQ(feed.feed(replay, replay.due(3.0), inputs), 1u);
        ASSERT_EQ(info.calls.size(), 4u);
        EXPECT_EQ(info.calls[0].id, 0);
        EXPECT_EQ(info.calls[0].samples, (std::vector<double>{1}));
        EXPECT_EQ(info.calls[1].id, 7);
        EXPECT_EQ(info.calls[1].samples, (std::vector<double>{10, 11}));
        EXPECT_EQ(info.calls[2].id, 0);
        EXPECT_EQ(info.calls[2].samples, (std::vector<double>{3, 4}));
        EXPECT_EQ(info.calls[3].samples, (std::vector<double>{12}));

        // A description the collector answers false is a remark, not a failure.
        info.describeAnswer = E_FAIL;
        // The remarks list is still empty at this point, so exactly one entry must come from this
        // call, while the returned error text stays empty.
        EXPECT_EQ(feed.defineInputs(table, {{0, 0}}, remarks), "");
        ASSERT_EQ(remarks.size(), 1u);
        EXPECT_NE(remarks[0].find("no fraction row of the method names the signal UV"), std::string::npos);
        info.describeAnswer = E_INVALIDARG;
        // E_INVALIDARG, unlike E_FAIL above, makes defineInputs return an error text.
        EXPECT_NE(feed.defineInputs(table, {{0, 0}}, remarks).find("refused the signal input UV"), std::string::npos);
    }
    EXPECT_EQ(info.refs(), 1) << "the feed keeps no reference past its life";
}

TEST(CollectorFeed, ReadsTheResultTableRowByRowEachOnce) {
    ScriptedCollectorInfo info;
    CollectorFeed feed(&info, 1, 0);
    std::vector<FractionColumn> columns;
    ASSERT_TRUE(feed.describeTable(columns));
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[1].name, "Tube");
    EXPECT_EQ(columns[2].valueType, 5);
    // The table exists but has no rows yet; that gives an empty result and must not spoil the
    // later reads.
    EXPECT_TRUE(feed.newRows().empty());
    info.rows = {{"1", "1", "0.5"}};
    EXPECT_EQ(feed.newRows(), (std::vector<std::vector<std::string>>{{"1", "1", "0.5"}}));
    EXPECT_TRUE(feed.newRows().empty());
    info.rows.push_back({"2", "2", "0.25"});
    info.rows.push_back({"3", "3", "0.75"});
    // The table now holds three rows and one was handed out before, so only rows 2 and 3 come
    // back, in table order.
    const auto rows = feed.newRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "2");
    EXPECT_EQ(rows[1][1], "3");
    EXPECT_EQ(feed.rowsRead(), 3u);
    // Each read starts the table enumeration anew, as the collector requires.
    EXPECT_EQ(info.tableCounts, 5);
}

TEST(CollectorFeed, TheMethodNamesItsSignals) {
    CKeyNode method(L"Method");
    CKeyNode* frc = method.AddChild(L"FRC");
    CKeyNode* list = frc->AddChild(L"DB_ExtSignalDataArr");
    // The array node holds its length under Count and its entries under their decimal index, "0"
    // and "1".
    list->SetValue(L"Count", 2L);
    list->SetValue(L"0", std::wstring(L"Detector A"));
    list->SetValue(L"1", std::wstring(L"UV"));
    EXPECT_EQ(methodSignalNames(method), (std::vector<std::string>{"Detector A", "UV"}));
    // A count beyond the names stops at the last name there is.
    list->SetValue(L"Count", 1000000L);
    EXPECT_EQ(methodSignalNames(method).size(), 2u);
    // Without the FRC branch there is nothing to walk, and the answer is an empty list.
    CKeyNode empty(L"Method");
    EXPECT_TRUE(methodSignalNames(empty).empty());
}

}  // namespace
}  // namespace kvo::station
