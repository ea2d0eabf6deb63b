// The header and type library that the build made from fixtures/sample.idl:
// the header compiles, its classes implement and are called slot by slot as
// the type library says, and the type library holds every type, dispid and
// flag of the source.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kvo/com/typelib.h"
#include "sample_h.h"

namespace {

using kvo::com::TypeData;
using kvo::com::TypeKind;
using kvo::com::TypeLibrary;

// Loads the type library from the path KVO_MIDL_SAMPLE_TLB anew for each test and holds it against
// the compiled header. Two stub classes implement the header's interfaces and record the calls
// they receive. The call tests look up a method's record with func(), take its slot number, and
// call that table entry through slot(), so a header and library that disagree run the wrong method
// or pass the wrong arguments. The remaining tests compare identifiers and the parsed records with
// expected values. Records are used by reference or pointer into the TypeLibrary, so each test
// keeps its own copy alive to the end.
TypeLibrary readSample() {
    std::ifstream in(KVO_MIDL_SAMPLE_TLB, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return kvo::com::parseTypeLibrary(bytes);
}

// Records which method ran; every method answers S_OK.
class GaugeObject : public IGaugeEx {
public:
    // Overwritten by each recorded call, so a test has to check it before making the next one.
    std::string last;
    // Holds the one integer worth checking: channel, size or mode. Methods without such an
    // argument leave the previous value in place.
    LONG lastLong = 0;
    double reading = 0;

    // The IUnknown and IDispatch methods need bodies or the class stays abstract. They don't touch
    // `last`, so a call that lands on one of them by a wrong slot shows up as a stale name.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // A constant count is enough because the tests create the object on the stack; references
    // don't decide its lifetime.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT get_Reading(double* v) override {
        last = "get_Reading";
        *v = reading;
        return S_OK;
    }
    HRESULT put_Reading(double v) override {
        last = "put_Reading";
        reading = v;
        return S_OK;
    }
    // Writes fixed results through `count` and `ok` so the caller can tell that both pointers
    // arrived in their own positions; the label pointer is left unwritten.
    HRESULT Configure(LONG channel, BSTR, LONG* count, BSTR*, VARIANT_BOOL* ok) override {
        last = "Configure";
        lastLong = channel;
        *count = 2;
        *ok = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT Send(BYTE*, ULONG size, IUnknown*, SHORT, FLOAT) override {
        last = "Send";
        lastLong = static_cast<LONG>(size);
        return S_OK;
    }
    HRESULT Attach(IHostSite*) override {
        last = "Attach";
        return S_OK;
    }
    HRESULT Reset() override {
        last = "Reset";
        return S_OK;
    }
    // The answer is ModeIdle whatever came in, so a caller that starts with another value can see
    // the write.
    HRESULT Mode(GaugeMode mode, GaugeMode* old) override {
        last = "Mode";
        lastLong = mode;
        *old = ModeIdle;
        return S_OK;
    }
};

// Keeps a list instead of only the last call, so a single comparison checks the order of the calls
// together with their arguments.
class EventSink : public _IGaugeEvents {
public:
    std::vector<std::string> calls;

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT OnStart(LONG channel) override {
        calls.push_back("OnStart " + std::to_string(channel));
        return S_OK;
    }
    HRESULT OnLevel(LONG channel, double value) override {
        // The cast drops the fraction: 6.0 is recorded as "6", where std::to_string on the double
        // would give "6.000000".
        calls.push_back("OnLevel " + std::to_string(channel) + " " + std::to_string(static_cast<int>(value)));
        return S_OK;
    }
    // The array is never read, which lets the test pass a null pointer for it.
    HRESULT OnData(LONG count, SAFEARRAY*) override {
        calls.push_back("OnData " + std::to_string(count));
        return S_OK;
    }
};

// The entry of an interface table, as a caller that knows only the slot
// number reaches it.
template <class Fn, class Obj>
Fn slot(Obj* object, int index) {
    // Relies on the object beginning with its table pointer, as COM's binary layout requires. Pass
    // a pointer to the interface, not to some other base.
    void** table = *reinterpret_cast<void***>(object);
    // Nothing checks Fn against the real method. It must list the object pointer as an explicit
    // first parameter, followed by the method's exact arguments.
    return reinterpret_cast<Fn>(table[index]);
}

// The name alone is ambiguous for a property, whose getter and setter share it. The kind settles
// it: 1 is a method, 2 a property get, 4 a property put. The result refers into `t`.
const kvo::com::FuncData& func(const TypeData& t, const std::string& name, std::uint8_t invokeKind = 1) {
    for (const auto& f : t.funcs)
        if (f.name == name && f.invokeKind == invokeKind) return f;
    // Throwing makes a missing function fail the test with its name, and spares every caller a
    // null check.
    throw std::runtime_error("no function " + name + " in " + t.name);
}

TEST(GeneratedHeader, IdentifiersMatchTheTypeLibrary) {
    TypeLibrary lib = readSample();
    EXPECT_EQ(lib.libid, LIBID_SampleLib);
    EXPECT_EQ(__uuidof(IGauge), IID_IGauge);
    EXPECT_EQ(__uuidof(IGaugeEx), IID_IGaugeEx);
    EXPECT_EQ(__uuidof(_IGaugeEvents), DIID__IGaugeEvents);
    EXPECT_EQ(__uuidof(Gauge), CLSID_Gauge);
    // A literal anchors the comparison: the checks above would still pass if the header and
    // library shared the same wrong identifier.
    EXPECT_EQ(kvo::win::guidToNarrowString(IID_IGauge), "{6A1F0C2E-3B4D-4E5F-8A9B-0C1D2E3F4A5B}");
    // Asserted, since the next line dereferences the result.
    ASSERT_NE(lib.findType(IID_IGauge), nullptr);
    EXPECT_EQ(lib.findType(IID_IGauge)->name, "IGauge");
    EXPECT_EQ(lib.findType(IID_IGaugeEx)->name, "IGaugeEx");
    EXPECT_EQ(lib.findType(DIID__IGaugeEvents)->name, "_IGaugeEvents");
    EXPECT_EQ(lib.findType(CLSID_Gauge)->name, "Gauge");
    EXPECT_EQ(lib.findType(CLSID_GaugeView)->name, "GaugeView");
}

TEST(GeneratedHeader, InterfaceSlotsFollowTheTypeLibrary) {
    TypeLibrary lib = readSample();
    const TypeData& igauge = *lib.findType("IGauge");
    const TypeData& igaugeEx = *lib.findType("IGaugeEx");
    GaugeObject g;
    // IGauge's slots are used through an IGaugeEx pointer because a derived interface's table
    // begins with its base's entries.
    IGaugeEx* p = &g;

    double value = 0;
    // The put comes first so that the get has 12.5 to return; `value` starts at 0, so the later
    // match proves that it was written.
    slot<HRESULT (*)(IGaugeEx*, double)>(p, func(igauge, "Reading", 4).vtableSlot)(p, 12.5);
    EXPECT_EQ(g.last, "put_Reading");
    slot<HRESULT (*)(IGaugeEx*, double*)>(p, func(igauge, "Reading", 2).vtableSlot)(p, &value);
    EXPECT_EQ(g.last, "get_Reading");
    EXPECT_EQ(value, 12.5);

    LONG count = 0;
    VARIANT_BOOL ok = 0;
    BSTR label = nullptr;
    int configureSlot = func(igauge, "Configure").vtableSlot;
    EXPECT_EQ(configureSlot, 9);  // after IDispatch's seven and the two Reading accessors
    slot<HRESULT (*)(IGaugeEx*, LONG, BSTR, LONG*, BSTR*, VARIANT_BOOL*)>(p, configureSlot)(p, 7, nullptr, &count,
                                                                                           &label, &ok);
    EXPECT_EQ(g.last, "Configure");
    EXPECT_EQ(g.lastLong, 7);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ok, VARIANT_TRUE);

    // 33 differs from the 7 left by Configure, so a stale lastLong can't pass.
    slot<HRESULT (*)(IGaugeEx*, BYTE*, ULONG, IUnknown*, SHORT, FLOAT)>(p, func(igauge, "Send").vtableSlot)(
        p, nullptr, 33, nullptr, 0, 1.0f);
    EXPECT_EQ(g.last, "Send");
    EXPECT_EQ(g.lastLong, 33);
    slot<HRESULT (*)(IGaugeEx*)>(p, func(igaugeEx, "Reset").vtableSlot)(p);
    EXPECT_EQ(g.last, "Reset");
    // Starts as ModeRun so that the ModeIdle written by the stub is a visible change.
    GaugeMode old = ModeRun;
    slot<HRESULT (*)(IGaugeEx*, GaugeMode, GaugeMode*)>(p, func(igaugeEx, "Mode").vtableSlot)(p, ModeHold, &old);
    EXPECT_EQ(g.last, "Mode");
    EXPECT_EQ(g.lastLong, 3);
    EXPECT_EQ(old, ModeIdle);
}

TEST(GeneratedHeader, EventSinkTableIsInDispatchIdOrder) {
    TypeLibrary lib = readSample();
    const TypeData& events = *lib.findType("_IGaugeEvents");
    EventSink sink;
    _IGaugeEvents* p = &sink;
    // Declared as OnLevel(2), OnStart(1), OnData(3): the table runs by dispid.
    EXPECT_EQ(func(events, "OnStart").vtableSlot, 7);
    // Declaration order would put OnLevel at 7; sorting by dispid puts it second, at 8.
    EXPECT_EQ(func(events, "OnLevel").vtableSlot, 8);
    EXPECT_EQ(func(events, "OnData").vtableSlot, 9);
    // Literal slots from here on, so the header's own table order is tested without help from the
    // library.
    slot<HRESULT (*)(_IGaugeEvents*, LONG)>(p, 7)(p, 4);
    slot<HRESULT (*)(_IGaugeEvents*, LONG, double)>(p, 8)(p, 5, 6.0);
    slot<HRESULT (*)(_IGaugeEvents*, LONG, SAFEARRAY*)>(p, 9)(p, 8, nullptr);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"OnStart 4", "OnLevel 5 6", "OnData 8"}));
    EXPECT_EQ(_IGaugeEvents::DISPID_OnStart, 1);
    EXPECT_EQ(_IGaugeEvents::DISPID_OnLevel, 2);
    EXPECT_EQ(_IGaugeEvents::DISPID_OnData, 3);
    // Threshold is a property: it gets an identifier constant, but EventSink has no method to
    // override for it.
    EXPECT_EQ(_IGaugeEvents::DISPID_Threshold, 10);
}

TEST(GeneratedTypeLibrary, HoldsTheLibraryAndItsCoclasses) {
    TypeLibrary lib = readSample();
    EXPECT_EQ(lib.name, "SampleLib");
    EXPECT_EQ(lib.doc, "Sample 1.2 Type Library");
    EXPECT_EQ(lib.majorVersion, 1);
    EXPECT_EQ(lib.minorVersion, 2);
    EXPECT_EQ(lib.syskind, 3);

    auto coclasses = lib.coclasses();
    // Asserted because the elements are indexed below, in a fixed order.
    ASSERT_EQ(coclasses.size(), 2u);
    const TypeData& gauge = *coclasses[0];
    EXPECT_EQ(gauge.name, "Gauge");
    EXPECT_EQ(gauge.doc, "Gauge Class");
    EXPECT_EQ(gauge.flags, 0x2);  // can create
    ASSERT_EQ(gauge.impls.size(), 3u);
    EXPECT_EQ(gauge.impls[0].ref.name, "IGauge");
    EXPECT_EQ(gauge.impls[0].flags, 0x1);  // default
    EXPECT_EQ(gauge.impls[1].ref.name, "IGaugeEx");
    EXPECT_EQ(gauge.impls[1].flags, 0);
    EXPECT_EQ(gauge.impls[2].ref.name, "_IGaugeEvents");
    EXPECT_EQ(gauge.impls[2].flags, 0x3);  // default, source
    EXPECT_EQ(coclasses[1]->name, "GaugeView");
    EXPECT_EQ(coclasses[1]->flags, 0x2 | 0x20);  // can create, control

    // Everything the library names, and what those name in turn, is in it;
    // the interface declared outside and never named is not.
    std::vector<std::string> names;
    for (const TypeData& t : lib.types) names.push_back(std::string(kvo::com::typeKindName(t.kind)) + " " + t.name);
    // Sorting makes the order within the library irrelevant. The comparison is exact, so an extra
    // type fails as well as a missing one, and a new entry belongs at its sorted place, kind
    // first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"coclass Gauge", "coclass GaugeView", "dispinterface _IGaugeEvents",
                                               "enum GaugeMode", "interface IAuxOutside", "interface IGauge",
                                               "interface IGaugeEx", "interface IHostSite"}));
}

TEST(GeneratedTypeLibrary, DescribesInterfacesMembersAndParameters) {
    TypeLibrary lib = readSample();
    const TypeData& igauge = *lib.findType("IGauge");
    EXPECT_EQ(igauge.kind, TypeKind::Interface);
    // Compared as a whole, 0x11C0, so an unexpected extra flag fails too.
    EXPECT_EQ(igauge.flags, 0x40 | 0x100 | 0x80 | 0x1000);  // dual, oleautomation, nonextensible, dispatchable
    EXPECT_EQ(igauge.doc, "IGauge Interface");
    ASSERT_EQ(igauge.impls.size(), 1u);
    // Index -1 marks a base that isn't among this library's own types and is known by name;
    // IHostSite below has an index of 0 or more.
    EXPECT_EQ(igauge.impls[0].ref.index, -1);
    EXPECT_EQ(igauge.impls[0].ref.name, "IDispatch");
    // Four names but five functions, since Reading counts once as a get and once as a put.
    ASSERT_EQ(igauge.funcs.size(), 5u);

    const auto& get = func(igauge, "Reading", 2);
    EXPECT_EQ(get.memid, 1);
    EXPECT_EQ(get.doc, "Current reading");
    EXPECT_EQ(get.result.vt, 25);  // HRESULT
    ASSERT_EQ(get.params.size(), 1u);
    EXPECT_EQ(get.params[0].flags, 0x2 | 0x8);  // out, retval
    EXPECT_EQ(get.params[0].type.vt, 26);       // pointer to
    EXPECT_EQ(get.params[0].type.inner.at(0).vt, 5);  // double
    EXPECT_EQ(func(igauge, "Reading", 4).memid, 1);

    const auto& configure = func(igauge, "Configure");
    EXPECT_EQ(configure.memid, 2);
    EXPECT_EQ(configure.funcKind, 1);  // pure virtual
    // One expected parameter. An innerVt of 0 means the type isn't a pointer, and the check of the
    // inner type is skipped.
    struct P {
        const char* name;
        std::uint16_t vt;
        std::uint16_t innerVt;
        std::uint16_t flags;
    };
    // Type codes: 3 long, 8 BSTR, 11 VARIANT_BOOL, 26 pointer to the inner type. Flags add up: 1
    // in, 2 out, 8 retval. So {"ok", 26, 11, 10} is a VARIANT_BOOL* marked out and retval, and
    // "label" with 3 is in and out.
    const P configureParams[] = {{"channel", 3, 0, 1}, {"name", 8, 0, 1}, {"count", 26, 3, 2},
                                 {"label", 26, 8, 3}, {"ok", 26, 11, 10}};
    ASSERT_EQ(configure.params.size(), std::size(configureParams));
    for (std::size_t i = 0; i < std::size(configureParams); ++i) {
        SCOPED_TRACE(configureParams[i].name);
        EXPECT_EQ(configure.params[i].name, configureParams[i].name);
        EXPECT_EQ(configure.params[i].type.vt, configureParams[i].vt);
        if (configureParams[i].innerVt) {
            EXPECT_EQ(configure.params[i].type.inner.at(0).vt, configureParams[i].innerVt);
        }
        EXPECT_EQ(configure.params[i].flags, configureParams[i].flags);
    }
    const auto& send = func(igauge, "Send");
    EXPECT_EQ(send.params[0].type.vt, 26);
    EXPECT_EQ(send.params[0].type.inner.at(0).vt, 17);  // BYTE*
    EXPECT_EQ(send.params[1].type.vt, 19);              // unsigned long
    // IUnknown* has a code of its own and no pointer wrapper, which is why IUnknown** further down
    // is 26 around 13.
    EXPECT_EQ(send.params[2].type.vt, 13);              // IUnknown*
    EXPECT_EQ(send.params[3].type.vt, 2);               // short
    EXPECT_EQ(send.params[4].type.vt, 4);               // float
    const auto& attach = func(igauge, "Attach");
    ASSERT_EQ(attach.params[0].type.vt, 26);
    EXPECT_EQ(attach.params[0].type.inner.at(0).vt, 29);  // IHostSite, a type of this library
    EXPECT_EQ(attach.params[0].type.inner.at(0).ref.name, "IHostSite");
    EXPECT_GE(attach.params[0].type.inner.at(0).ref.index, 0);

    const TypeData& igaugeEx = *lib.findType("IGaugeEx");
    // Compares addresses: baseOf must return the very element held in `lib`, not an equal copy.
    EXPECT_EQ(lib.baseOf(igaugeEx), &igauge);
    // IDispatch takes slots 0 to 6 and IGauge's five functions 7 to 11, so the first one added by
    // IGaugeEx is 12.
    EXPECT_EQ(func(igaugeEx, "Reset").vtableSlot, 12);
    const auto& mode = func(igaugeEx, "Mode");
    // An enum passed by value is 29 directly, without the pointer level that IHostSite has.
    EXPECT_EQ(mode.params[0].type.vt, 29);
    EXPECT_EQ(mode.params[0].type.ref.name, "GaugeMode");

    const auto& ping = func(*lib.findType("IAuxOutside"), "Ping");
    // int and long keep separate codes, 22 and 3, although both are 32 bits wide on Windows.
    EXPECT_EQ(ping.params[0].type.vt, 22);  // int
    EXPECT_EQ(ping.params[1].type.vt, 16);  // char
    EXPECT_EQ(ping.params[2].type.vt, 17);  // unsigned char
    EXPECT_EQ(ping.params[3].type.vt, 26);  // IUnknown**
    EXPECT_EQ(ping.params[3].type.inner.at(0).vt, 13);
}

TEST(GeneratedTypeLibrary, DispinterfaceAndEnumMembers) {
    TypeLibrary lib = readSample();
    const TypeData& events = *lib.findType("_IGaugeEvents");
    EXPECT_EQ(events.kind, TypeKind::Dispatch);
    EXPECT_EQ(events.doc, "_IGaugeEvents Interface");
    ASSERT_EQ(events.funcs.size(), 3u);
    // The function list keeps the source order even though slots follow the dispid: OnLevel is
    // first here, yet sits in slot 8.
    EXPECT_EQ(events.funcs[0].name, "OnLevel");
    EXPECT_EQ(events.funcs[0].memid, 2);
    EXPECT_EQ(events.funcs[1].memid, 1);
    EXPECT_EQ(events.funcs[2].memid, 3);  // from #define DISPID_ONDATA
    EXPECT_EQ(events.funcs[0].funcKind, 4);  // dispatch
    // The library describes the event as returning void, while the header's method for it returns
    // HRESULT.
    EXPECT_EQ(events.funcs[0].result.vt, 24);  // void
    EXPECT_EQ(events.funcs[2].params[1].type.vt, 27);  // SAFEARRAY(double)
    EXPECT_EQ(events.funcs[2].params[1].type.inner.at(0).vt, 5);
    // The property is stored as a variable, so it doesn't add to the three functions above.
    ASSERT_EQ(events.vars.size(), 1u);
    EXPECT_EQ(events.vars[0].name, "Threshold");
    EXPECT_EQ(events.vars[0].memid, 10);

    const TypeData& mode = *lib.findType("GaugeMode");
    EXPECT_EQ(mode.kind, TypeKind::Enum);
    ASSERT_EQ(mode.vars.size(), 3u);
    EXPECT_EQ(mode.vars[0].value, 0);
    // The gap tells values from positions, which would run 0, 1, 2.
    EXPECT_EQ(mode.vars[1].value, 2);
    EXPECT_EQ(mode.vars[2].name, "ModeHold");
    EXPECT_EQ(mode.vars[2].value, 3);
    EXPECT_EQ(ModeHold, 3);
}

}  // namespace
