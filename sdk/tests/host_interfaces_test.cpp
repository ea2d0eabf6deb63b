// The generated host-interface header: identifiers as the station fixes
// them, slot orders, dispatch identifiers, and a module library that
// imports the shared interfaces.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "HostPrintInfo.h"
#include "KvoHost_h.h"
#include "kvo/com/typelib.h"
#include "module_sample_h.h"
#include "objbase.h"

namespace {

// Holds the generated interface headers to their binary contract: identifiers, virtual table
// positions, event dispatch numbers, the contents of a module's type library and the layout of a
// print record. The tests share no state, so their order does not matter. The two largest walk a
// table of rows and print the row's name when a comparison fails. Two helpers make opaque values
// comparable: text() gives a GUID's braced form and slot() turns a member pointer into a table
// index. StringFromGUID2 returns 39 on success, 38 characters plus the terminator, which fits the
// buffer of 40.
std::wstring text(const GUID& g) {
    wchar_t buf[40] = {};
    EXPECT_EQ(StringFromGUID2(g, buf, 40), 39);
    return buf;
}

TEST(HostInterfaces, IdentifiersEqualTheStationsTexts) {
    // iid refers to the header's constant while text is an independent literal, so a changed
    // identifier shows up as a mismatch. The literals need upper-case hex digits, because
    // StringFromGUID2 writes them so and the comparison is exact.
    struct Row {
        const char* name;
        const IID& iid;
        const wchar_t* text;
    } rows[] = {
        {"IKvoBase", IID_IKvoBase, L"{2017183C-2A57-11D4-8F29-0080AD0A1617}"},
        {"IDetector", IID_IDetector, L"{20171840-2A57-11D4-8F29-0080AD0A1617}"},
        {"IPDA", IID_IPDA, L"{27A81712-447F-4D1D-B4CD-68C9184D464A}"},
        {"IDigIO", IID_IDigIO, L"{AA2D34F3-396F-4966-8B40-C7426AB0592D}"},
        {"IInfo", IID_IInfo, L"{1089DECA-EC23-4BD8-A92D-6E94ACAEFFB8}"},
        {"ISequenceExt", IID_ISequenceExt, L"{94222110-71D0-499E-8E0D-5A62A86AE474}"},
        {"IVialIdentification", IID_IVialIdentification, L"{50FF79AE-672E-44DA-878B-E3BB7F9936E7}"},
        {"IKvoPrint", IID_IKvoPrint, L"{E315FE95-05C8-428D-AF87-F1BF98D13BA1}"},
        {"IDetectorEvents", DIID_IDetectorEvents, L"{20171842-2A57-11D4-8F29-0080AD0A1617}"},
        {"IPDAEvents", DIID_IPDAEvents, L"{2A12BDE7-29A7-4928-9414-EECB3171F515}"},
        {"IErrors", DIID_IErrors, L"{25BE3EF3-DD35-4347-BA08-48BD3383B9AE}"},
        {"IBaseProperty", IID_IBaseProperty, L"{207682A0-4597-4DC0-B6C3-C07019C6F1B8}"},
        {"IDetectorProperty", IID_IDetectorProperty, L"{20171846-2A57-11D4-8F29-0080AD0A1617}"},
        {"IPDAProperty", IID_IPDAProperty, L"{2A05C183-9903-483F-8ABE-A72AC045C409}"},
        {"IMonitor", IID_IMonitor, L"{2554C1D4-5B60-4C01-B63C-7FA32AC6B002}"},
        {"ILC", IID_ILC, L"{20171858-2A57-11D4-8F29-0080AD0A1617}"},
        {"ILCEvents", DIID_ILCEvents, L"{2017185A-2A57-11D4-8F29-0080AD0A1617}"},
        {"IBaseOldProperty", IID_IBaseOldProperty, L"{207682B0-4597-4DC0-B6C3-C07019C6F1B8}"},
        {"ILCProperty", IID_ILCProperty, L"{2017185E-2A57-11D4-8F29-0080AD0A1617}"},
        {"IThermostat", IID_IThermostat, L"{29B782B1-7AD7-4BCE-884C-3FAD98DEBE16}"},
        {"IThermostatEvents", DIID_IThermostatEvents, L"{269A19AE-224E-4707-B481-07830B367B2B}"},
        {"IThermostatProperty", IID_IThermostatProperty, L"{2C4ECDB8-7E86-4265-810C-420041FA5BA0}"},
        {"IAuxiliary", IID_IAuxiliary, L"{3951BD34-0FB9-4515-A12F-C6081C967B12}"},
        {"IAuxiliaryEvents", DIID_IAuxiliaryEvents, L"{7ADD5AB2-7260-43EB-81C4-05BEA3F43077}"},
        {"IAuxiliaryProperty", IID_IAuxiliaryProperty, L"{42636378-A2B9-44C9-9FD3-ADC4E55C86F9}"},
    };
    for (const Row& r : rows) EXPECT_EQ(text(r.iid), r.text) << r.name;
    // __uuidof takes the identifier attached to the type, not the named constant. The two must
    // agree, or callers using one form would ask for a different interface than callers using the
    // other.
    EXPECT_TRUE(IsEqualIID(__uuidof(IDetector), IID_IDetector));
    EXPECT_TRUE(IsEqualIID(__uuidof(IErrors), DIID_IErrors));
}

// The slot of a virtual operation, read from its member pointer (the
// Itanium C++ ABI stores 1 + the byte offset in the table). Slot 0 is
// QueryInterface.
template <class C, class R, class... A>
std::size_t slot(R (C::*method)(A...)) {
    // The two words of a member function pointer. ptr carries the table offset plus one for a
    // virtual function; adj, the adjustment of the object pointer, plays no part in the slot.
    struct Rep {
        std::uintptr_t ptr;
        std::ptrdiff_t adj;
    };
    // Stops the build where member pointers have another size, since the copy below would then
    // read past the pointer or miss part of it.
    static_assert(sizeof(method) == sizeof(Rep));
    Rep rep;
    // Copies the bytes because reading the member pointer through an unrelated struct type would
    // break the aliasing rules.
    std::memcpy(&rep, &method, sizeof rep);
    // The low bit marks a virtual function. Without it ptr is a code address and the result below
    // means nothing; the expectation only records the failure, and the function still returns a
    // number.
    EXPECT_EQ(rep.ptr & 1u, 1u) << "not a virtual operation";
    // With 8-byte pointers, slot 3 lies at offset 24, so ptr is 25 and (25 - 1) / 8 gives 3. With
    // 4-byte pointers ptr is 13 and the result is the same.
    return (rep.ptr - 1) / sizeof(void*);
}

TEST(HostInterfaces, OperationsSitInTheirSlots) {
#if !defined(__x86_64__) && !defined(__i386__)
    // Other ABIs may keep the virtual mark elsewhere; ARM puts it in adj. The skip returns from
    // the test, so slot() is not called there.
    GTEST_SKIP() << "member pointers are read in the x86 form of the C++ ABI";
#endif
    // Slots count inherited operations too. The three of IUnknown put IDigIO's first at 3, the
    // four more of IDispatch put IErrors::OnError at 7, and IDetector and IPDA have operations at
    // 35, one past IKvoBase::SetRunLengthTime at 34. Inserting or reordering an operation in a
    // base therefore shifts the slots of the interfaces derived from it.
    struct Row {
        const char* name;
        std::size_t actual, expected;
    } rows[] = {
        {"IKvoBase::About", slot(&IKvoBase::About), 3},
        {"IKvoBase::AddDev", slot(&IKvoBase::AddDev), 10},
        {"IKvoBase::GetChannelName", slot(&IKvoBase::GetChannelName), 15},
        {"IKvoBase::CheckMethodEx", slot(&IKvoBase::CheckMethodEx), 21},
        {"IKvoBase::get_IsDev", slot(&IKvoBase::get_IsDev), 28},
        {"IKvoBase::SetRunLengthTime", slot(&IKvoBase::SetRunLengthTime), 34},
        {"IDetector::GetRange", slot(&IDetector::GetRange), 35},
        {"IDetector::GetData", slot(&IDetector::GetData), 42},
        {"IDetector::SetEvent", slot(&IDetector::SetEvent), 47},
        {"IDetector::GetBaseUnitX", slot(&IDetector::GetBaseUnitX), 51},
        {"IPDA::ApplyMethod", slot(&IPDA::ApplyMethod), 35},
        {"IPDA::GetSpectrumRange", slot(&IPDA::GetSpectrumRange), 39},
        {"IPDA::GetBaseUnitZ", slot(&IPDA::GetBaseUnitZ), 44},
        {"IDigIO::GetDigIOCount", slot(&IDigIO::GetDigIOCount), 3},
        {"IDigIO::GetInputValue", slot(&IDigIO::GetInputValue), 10},
        {"IDigIO::SetDigIOFlag", slot(&IDigIO::SetDigIOFlag), 15},
        {"IInfo::GetEventCount", slot(&IInfo::GetEventCount), 3},
        {"IInfo::IsInfoAvailable", slot(&IInfo::IsInfoAvailable), 12},
        {"IInfo::DescribeItem3", slot(&IInfo::DescribeItem3), 22},
        {"IInfo::ApplyItem4", slot(&IInfo::ApplyItem4), 26},
        {"ISequenceExt::GetSequenceFlag", slot(&ISequenceExt::GetSequenceFlag), 3},
        {"ISequenceExt::Reserved5", slot(&ISequenceExt::Reserved5), 8},
        {"IVialIdentification::IdentifyVial", slot(&IVialIdentification::IdentifyVial), 3},
        {"IKvoPrint::CreatePrint", slot(&IKvoPrint::CreatePrint), 3},
        {"IKvoPrint::SetPrintRect", slot(&IKvoPrint::SetPrintRect), 6},
        {"IKvoPrint::MovePrintRect", slot(&IKvoPrint::MovePrintRect), 7},
        {"IKvoPrint::GetMinSize", slot(&IKvoPrint::GetMinSize), 15},
        {"IKvoPrint::SetPrintFont", slot(&IKvoPrint::SetPrintFont), 20},
        {"IErrors::OnError", slot(&IErrors::OnError), 7},
        {"IErrors::OnBarcodeID", slot(&IErrors::OnBarcodeID), 12},
        {"IDetectorEvents::OnData", slot(&IDetectorEvents::OnData), 12},
        {"IDetectorEvents::OnEndData", slot(&IDetectorEvents::OnEndData), 14},
        {"IPDAEvents::OnDriverStarted", slot(&IPDAEvents::OnDriverStarted), 13},
        {"IBaseProperty::About", slot(&IBaseProperty::About), 3},
        {"IBaseProperty::put_ReadOnly", slot(&IBaseProperty::put_ReadOnly), 8},
        {"IBaseProperty::put_Device", slot(&IBaseProperty::put_Device), 10},
        {"IBaseProperty::get_Visible", slot(&IBaseProperty::get_Visible), 12},
        {"IDetectorProperty::GetRange", slot(&IDetectorProperty::GetRange), 13},
        {"IDetectorProperty::SetDetectorName", slot(&IDetectorProperty::SetDetectorName), 23},
        {"IPDAProperty::SetPDAName", slot(&IPDAProperty::SetPDAName), 13},
        {"IMonitor::GetCurrentState", slot(&IMonitor::GetCurrentState), 8},
        {"IMonitor::get_Visible", slot(&IMonitor::get_Visible), 10},
        {"ILC::OldMethod", slot(&ILC::OldMethod), 35},
        {"ILC::SetMethod", slot(&ILC::SetMethod), 36},
        {"ILC::GetFlow", slot(&ILC::GetFlow), 39},
        {"ILC::SetAuxiliaryPump", slot(&ILC::SetAuxiliaryPump), 43},
        {"ILCEvents::OnStateChanged", slot(&ILCEvents::OnStateChanged), 11},
        {"IBaseOldProperty::OldMethod", slot(&IBaseOldProperty::OldMethod), 13},
    };
    for (const Row& r : rows) EXPECT_EQ(r.actual, r.expected) << r.name;
}

TEST(HostInterfaces, EventDispatchIdentifiers) {
    // These are the numbers a caller passes to IDispatch::Invoke, separate from the table slots.
    // Where both are checked here, the slot is the number plus 6: OnError has 1 and slot 7,
    // OnStateChanged 5 and slot 11.
    EXPECT_EQ(IErrors::DISPID_OnError, 1);
    EXPECT_EQ(IErrors::DISPID_OnEvent, 3);
    EXPECT_EQ(IErrors::DISPID_OnBarcodeID, 6);
    EXPECT_EQ(IDetectorEvents::DISPID_OnData, 6);
    EXPECT_EQ(IDetectorEvents::DISPID_OnDriverStarted, 7);
    EXPECT_EQ(IPDAEvents::DISPID_OnEndData, 8);
    EXPECT_EQ(ILCEvents::DISPID_OnAuxiliarySignal, 4);
    EXPECT_EQ(ILCEvents::DISPID_OnStateChanged, 5);
}

// A module library that imports the shared interfaces describes the
// interfaces its coclasses name (with their bases) and nothing of the
// interfaces that stay outside every type library.
TEST(HostInterfaces, AModuleLibraryImportsTheSharedInterfaces) {
    kvo::com::TypeLibrary lib = kvo::com::loadTypeLibraryFile(KVO_SDK_MODULE_SAMPLE_TLB);
    // Events and property interfaces must be found as well as the device interfaces; the
    // identifier's text names the one that is absent.
    for (const IID* iid : {&IID_IKvoBase, &IID_IDetector, &IID_IPDA, &DIID_IDetectorEvents, &DIID_IPDAEvents,
                           &DIID_IErrors, &IID_IBaseProperty, &IID_IDetectorProperty, &IID_IMonitor})
        EXPECT_NE(lib.findType(*iid), nullptr) << text(*iid);
    // A null result is the expected answer here: these interfaces must not be pulled in by the
    // import.
    for (const IID* iid : {&IID_IKvoPrint, &IID_IDigIO, &IID_IInfo, &IID_ISequenceExt, &IID_IVialIdentification})
        EXPECT_EQ(lib.findType(*iid), nullptr) << text(*iid);
    const kvo::com::TypeData* detector = lib.findType(IID_IDetector);
    // Ends the test before the null pointer would be dereferenced.
    ASSERT_NE(detector, nullptr);
    // Only IDetector's own operations are listed, slots 35 to 51, which makes 51 - 35 + 1 = 17.
    // The assertion also ensures front() has an element.
    ASSERT_EQ(detector->funcs.size(), 17u);
    EXPECT_EQ(detector->funcs.front().name, "GetRange");
    // The library must give the same slot as the C++ header, although the list itself starts at
    // GetRange: inherited operations still count.
    EXPECT_EQ(detector->funcs.front().vtableSlot, 35);
    EXPECT_TRUE(IsEqualGUID(CLSID_CclsSample_Detector, __uuidof(CclsSample_Detector)));
}

TEST(HostInterfaces, PrintRecordKeepsTheStationsFieldOrder) {
    EXPECT_LT(offsetof(HostPrintInfo, m_pPD), offsetof(HostPrintInfo, m_bDocObject));
    // Distances between fields are compared, not absolute offsets, so the size of what precedes
    // the first field does not enter. A field added between the two would change the distance.
    EXPECT_EQ(offsetof(HostPrintInfo, m_nNumPreviewPages) - offsetof(HostPrintInfo, m_bDocObject), 20u);
    EXPECT_EQ(offsetof(HostPrintInfo, m_dwFlags) - offsetof(HostPrintInfo, m_rectDraw), 20u);
}

}  // namespace
