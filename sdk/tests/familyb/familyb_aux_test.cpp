// The family-B object's auxiliary interfaces: IDigIO's line ranges, IInfo's
// counts, defaults and device texts, ISequenceExt's fixed answers, and
// IKvoPrint's print map with its keys and the print record's round trip.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "HostPrintInfo.h"
#include "familyb_fixture.h"

using comtest::Outcome;
using fbtest::FamilyBObject;

namespace {

// The model's device has two inputs and three outputs. Every IDigIO row
// takes 0 <= Index < count: a value read at Index == count would reach one
// line past the last.
TEST_F(FamilyBObject, DigitalLinesAcceptOnlyExistingIndexes) {
    IDigIO* dio = query<IDigIO>(IID_IDigIO);
    ASSERT_NE(dio, nullptr);
    // The line calls below name device 1, which must be added first; an unknown device gets
    // E_INVALIDARG, as the last check shows.
    ASSERT_EQ(object->AddDev(1, -1), S_OK);
    CComBSTR pump(L"Pump valve");
    BYTE value = 0;
    BSTR name = nullptr;
    // Wraps the two name getters. The getter runs first, as the argument; the returned string is
    // then freed and the pointer cleared, so repeated calls neither leak nor free a string twice.
    // A refused call leaves null, which SysFreeString accepts.
    auto takeName = [&](HRESULT hr) {
        SysFreeString(name);
        name = nullptr;
        return hr;
    };
    struct FbLine {
        const char* name;
        std::function<HRESULT(long)> call;
        // The number of lines, and so also the first index that must be refused.
        long count;
    };
    const std::vector<FbLine> rows = {
        {"GetInputValue", [&](long i) { return dio->GetInputValue(1, i, &value); }, 2},
        {"GetOutputValue", [&](long i) { return dio->GetOutputValue(1, i, &value); }, 3},
        {"SetInputName", [&](long i) { return dio->SetInputName(1, i, pump); }, 2},
        {"SetOutputName", [&](long i) { return dio->SetOutputName(1, i, pump); }, 3},
        {"GetInputName", [&](long i) { return takeName(dio->GetInputName(1, i, &name)); }, 2},
        {"GetOutputName", [&](long i) { return takeName(dio->GetOutputName(1, i, &name)); }, 3},
    };
    // Tries both sides of each limit. With a count of 2, indexes -1 and 2 are refused while 0 and
    // 1 are accepted.
    for (const FbLine& row : rows) {
        EXPECT_EQ(row.call(-1), E_INVALIDARG) << row.name;
        EXPECT_EQ(row.call(0), S_OK) << row.name;
        EXPECT_EQ(row.call(row.count - 1), S_OK) << row.name;
        EXPECT_EQ(row.call(row.count), E_INVALIDARG) << row.name << " at the count";
    }
    // Index 1 is the last input, named by the SetInputName row in the loop, so the name must have
    // been stored.
    ASSERT_EQ(dio->GetInputName(1, 1, &name), S_OK);
    EXPECT_STREQ(name, L"Pump valve");
    SysFreeString(name);

    // Both start at 9, a value not expected back, so the checks prove that the call wrote them.
    BYTE in = 9, out = 9;
    ASSERT_EQ(dio->GetDigIOCount(1, &in, &out), S_OK);
    // The expected bytes 0x03 and 0x05 are not the plain line counts, which are 2 and 3 in the
    // rows above.
    EXPECT_EQ(in, 0x03);
    EXPECT_EQ(out, 0x05);
    LONG defIn = 0, defOut = 0;
    ASSERT_EQ(dio->GetDefaultDigIO(1, &defIn, &defOut), S_OK);
    EXPECT_EQ(defIn, -1);
    EXPECT_EQ(defOut, -1);
    // One valid pointer is not enough: the asserted expression requires both.
    EXPECT_EQ(dio->GetDefaultDigIO(1, &defIn, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_asserts.reports().back().expression, L"DefDIn && DefDOut");
    EXPECT_EQ(dio->GetInputValue(1, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_asserts.reports().back().expression, L"Value");
    EXPECT_EQ(dio->GetDigIOCount(2, &in, &out), E_INVALIDARG) << "no device 2";
    dio->Release();
}

TEST_F(FamilyBObject, InformationCountsDefaultsAndTexts) {
    IInfo* info = query<IInfo>(IID_IInfo);
    ASSERT_NE(info, nullptr);
    LONG count = -1;
    EXPECT_EQ(info->GetEventCount(1, 0, &count), E_INVALIDARG) << "no channel";
    EXPECT_EQ(info->GetEventCount(1, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(m_asserts.reports().back().expression, L"Count");
    ASSERT_EQ(object->AddDev(1, -1), S_OK);

    // Forgets the calls made while the device was added, so the list below holds only what
    // GetEventCount caused. The order matters: the events are prepared before they are counted.
    m_module.script.calls.clear();
    ASSERT_EQ(info->GetEventCount(1, 0, &count), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(m_module.script.calls, (std::vector<std::string>{"PrepareEvents", "GetEventCount"}));

    // hidden and disabled start at 5 because 0 is the expected answer and would otherwise prove
    // nothing.
    LONG type = 0, width = 0, decimals = 0, hidden = 5, disabled = 5;
    BSTR name = nullptr, tooltip = nullptr;
    ASSERT_EQ(info->GetColumnInfo(1, 0, 4, 1, &type, &width, &decimals, &hidden, &disabled, &name, &tooltip), S_OK);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(decimals, 2);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(disabled, 0);
    EXPECT_STREQ(name, L"Volume");
    // The caller owns both returned strings and frees them.
    SysFreeString(name);
    SysFreeString(tooltip);

    // A negative channel asks the device alone, even where channel 0 exists.
    BSTR text = SysAllocString(L"in");
    // The BSTR goes in and comes out: "in" becomes "in/device", and the next call starts from that
    // result and ends at "in/device/channel 0". Only the last string is freed here, since
    // replacing an in/out string is the callee's duty.
    ASSERT_EQ(info->GetDeviceText(1, -1, 118, &text), S_OK);
    EXPECT_STREQ(text, L"in/device");
    ASSERT_EQ(info->GetDeviceText(1, 0, 118, &text), S_OK);
    EXPECT_STREQ(text, L"in/device/channel 0");
    SysFreeString(text);
    EXPECT_EQ(info->GetDeviceText(1, 0, 118, nullptr), E_INVALIDARG);
    info->Release();
}

TEST_F(FamilyBObject, SequenceExtensionAnswersFixedValues) {
    ISequenceExt* sequence = query<ISequenceExt>(IID_ISequenceExt);
    ASSERT_NE(sequence, nullptr);
    // Starts at 9 so that the 0 must have been written by the call. Device 77 was never added,
    // which shows that the answer depends on no device.
    LONG flag = 9;
    EXPECT_EQ(sequence->GetSequenceFlag(77, 3, &flag), S_OK) << "no device needed";
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(sequence->GetSequenceFlag(77, 3, nullptr), E_INVALIDARG);
    EXPECT_EQ(sequence->Reserved1(0, 0, 0, 0, 0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(sequence->Reserved2(0, 0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(sequence->Reserved3(0, 0, 0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(sequence->Reserved4(0, 0, 0, 0), E_NOTIMPL);
    EXPECT_EQ(sequence->Reserved5(0, 0, 0, 0), E_NOTIMPL);
    sequence->Release();
}

// One print object per (DevNo, channel) under the key DevNo x 4294967295 +
// channel, so that device 1 channel -1 and device 1 channel 2 stay apart.
TEST_F(FamilyBObject, PrintMapKeysPairsAndKeepsOneObjectEach) {
    IKvoPrint* print = query<IKvoPrint>(IID_IKvoPrint);
    ASSERT_NE(print, nullptr);
    HostPrintInfo host{};
    EXPECT_EQ(print->CreatePrint(1, 2, 0, nullptr), E_INVALIDARG);
    struct FbPair {
        long devNo, channel;
        std::int64_t key;
    };
    // The keys come to 4294967297, 4294967294 and 8589934590. The LL suffix makes the sums 64-bit;
    // the product would not fit in 32 bits.
    const FbPair pairs[] = {{1, 2, 4294967295LL + 2}, {1, -1, 4294967295LL - 1}, {2, 0, 2 * 4294967295LL}};
    for (const FbPair& p : pairs) ASSERT_EQ(print->CreatePrint(p.devNo, p.channel, 0, &host), S_OK);
    EXPECT_EQ(m_module.script.printsMade, 3);
    // The pair (1, 2) again with type 7 instead of 0: the count of made objects must stay at 3.
    ASSERT_EQ(print->CreatePrint(1, 2, 7, &host), S_OK);
    EXPECT_EQ(m_module.script.printsMade, 3) << "the pair's object is kept, the new type ignored";
    for (const FbPair& p : pairs) {
        CSDKPrint* byKey = nullptr;
        // Looks up by the computed number and not by the pair, which pins the key formula itself.
        ASSERT_TRUE(m_pObject->PrintMap().Lookup(p.key, byKey)) << p.devNo << "/" << p.channel;
        EXPECT_NE(byKey, nullptr);
    }
    CSDKPrint* a = nullptr;
    CSDKPrint* b = nullptr;
    m_pObject->PrintMap().Lookup(pairs[0].key, a);
    m_pObject->PrintMap().Lookup(pairs[1].key, b);
    EXPECT_NE(a, b);

    // A release keeps the key with no object; the steps then refuse.
    EXPECT_EQ(print->ReleasePrint(1, 2), S_OK);
    // The second release finds the key without an object and still succeeds, so releasing twice is
    // allowed.
    EXPECT_EQ(print->ReleasePrint(1, 2), S_OK);
    EXPECT_EQ(print->ReleasePrint(9, 9), S_OK) << "never had a print object";
    EXPECT_TRUE(m_pObject->PrintMap().HasKey(1, 2));
    CDC dc;
    // The record is valid here, so the refusal comes from the released object.
    EXPECT_EQ(print->PrintPage(1, 2, &dc, &host), E_INVALIDARG);
    // The pair (1, -1) still has its object, so only the null record can be the reason for
    // refusal.
    EXPECT_EQ(print->EndPrinting(1, -1, &dc, nullptr), E_INVALIDARG) << "a null record is refused, not read";
    EXPECT_EQ(print->BeginPrinting(1, -1, &dc, nullptr), E_INVALIDARG);
    EXPECT_EQ(print->NotifyPrint(1, -1), S_OK);
    print->Release();
}

// The station's record goes into the module's and comes back as the print
// left it; a refused preparation leaves the station's record alone.
TEST_F(FamilyBObject, PrintRecordTravelsIntoTheModulesRecordAndBack) {
    IKvoPrint* print = query<IKvoPrint>(IID_IKvoPrint);
    ASSERT_NE(print, nullptr);
    CPrintDialog dialog{FALSE};
    // The range starts as 1 to 1, so the 9 read later can only have come from the print.
    dialog.m_pd.nMinPage = 1;
    dialog.m_pd.nMaxPage = 1;
    HostPrintInfo host{};
    // The record only points to the dialog, so the dialog has to outlive every call that uses the
    // record.
    host.m_pPD = &dialog;
    host.m_nCurPage = 5;
    host.m_rectDraw = RECT{1, 2, 300, 400};
    ASSERT_EQ(print->CreatePrint(1, 0, 0, &host), S_OK);
    CSDKPrint* made = m_pObject->PrintMap().GetPrint(1, 0);
    // The cast reaches the scripted print's m_nSeenCurPage and m_SeenDraw, which show what the
    // module's record held during the call.
    auto* scripted = dynamic_cast<comtest::ScriptPrint*>(made);
    ASSERT_NE(scripted, nullptr);

    ASSERT_EQ(print->PreparePrinting(1, 0, &host), S_OK);
    // The print saw the station's 5 although the station's record reads 2 afterwards: values are
    // copied in before the step and back after it.
    EXPECT_EQ(scripted->m_nSeenCurPage, 5u);
    EXPECT_EQ(scripted->m_SeenDraw.right, 300);
    EXPECT_EQ(host.m_nCurPage, 2u) << "the print's page came back";
    EXPECT_EQ(dialog.m_pd.nMaxPage, 9) << "and its page range, through the station's dialog";

    m_module.script.outcome = Outcome::No;
    // Set to 4, unlike the 2 that the print left before, so an unwanted copy back would be
    // noticed.
    host.m_nCurPage = 4;
    EXPECT_EQ(print->PreparePrinting(1, 0, &host), E_FAIL);
    EXPECT_EQ(host.m_nCurPage, 4u) << "copied back only on success";
    print->Release();
}

}  // namespace
