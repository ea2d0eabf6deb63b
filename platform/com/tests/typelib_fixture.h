// A small type library built in code, shaped like a module's: a dual
// interface, an interface deriving from it, an event dispinterface whose
// methods are declared out of dispid order, an enum and two coclasses.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "kvo/com/typelib.h"
#include "kvo/win/settings.h"

namespace typelib_fixture {

// Fixed ids let a test look a type up by guid and compare what comes back. The library's own ids
// differ in their second field and last byte, so no two are equal. The enum is given no guid, so
// it is found by name.
inline constexpr GUID kLibId = {0x1A2B3C4D, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr GUID kIidMeter = {0x1A2B3C4D, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};
inline constexpr GUID kIidMeterEx = {0x1A2B3C4D, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
inline constexpr GUID kDiidEvents = {0x1A2B3C4D, 0x0004, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x04}};
inline constexpr GUID kClsidMeter = {0x1A2B3C4D, 0x0005, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x05}};
inline constexpr GUID kClsidPanel = {0x1A2B3C4D, 0x0006, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x06}};
inline constexpr GUID kIidPrivate = {0x1A2B3C4D, 0x0007, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x07}};
inline constexpr GUID kIidDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

inline kvo::com::TypeDesc scalar(std::uint16_t vt) {
    kvo::com::TypeDesc t;
    t.vt = vt;
    return t;
}

// Type 26 (VT_PTR) has no meaning alone: its target sits in inner[0]. pointerTo(scalar(5)) is a
// pointer to a double, and each further call wraps one more level around it.
inline kvo::com::TypeDesc pointerTo(kvo::com::TypeDesc inner) {
    kvo::com::TypeDesc t;
    t.vt = 26;
    t.inner.push_back(std::move(inner));
    return t;
}

// Gives each method the result type 25 (VT_HRESULT); a caller that needs another sets it
// afterwards, as the event methods do. The invoke value is 1 for a method, 2 for a property get
// and 4 for a property put.
inline kvo::com::FuncData func(const char* name, std::int32_t memid, std::uint16_t slot, std::uint8_t invoke,
                               std::uint8_t kind, std::vector<kvo::com::ParamData> params) {
    kvo::com::FuncData f;
    f.name = name;
    f.memid = memid;
    f.vtableSlot = slot;
    f.invokeKind = invoke;
    f.funcKind = kind;
    f.result = scalar(25);
    f.params = std::move(params);
    return f;
}

// The order of the push_back calls is part of the data. A TypeRef index of 0 or more is a position
// in lib.types, and the tests index the same positions, so add new types at the end. Index -1
// means a type outside the library, which must then carry its own guid and name.
inline kvo::com::TypeLibrary sampleLibrary() {
    using namespace kvo::com;
    TypeLibrary lib;
    lib.libid = kLibId;
    lib.majorVersion = 1;
    lib.minorVersion = 10;  // registry keys show it as "a"
    lib.lcid = 0;
    lib.name = "MeterLib";
    lib.doc = "Meter 1.0 Type Library";

    TypeData meter;  // 0
    meter.kind = TypeKind::Interface;
    meter.guid = kIidMeter;
    meter.name = "IMeter";
    meter.doc = "IMeter Interface";
    meter.flags = 0x40 | 0x100 | 0x1000;  // dual, oleautomation, dispatchable
    meter.impls.push_back({TypeRef{-1, kIidDispatch, "IDispatch"}, 0});
    // Getter and setter share the name and memid 1, and only the invoke kind (2 or 4) tells them
    // apart. Slots start at 7 because IDispatch, with IUnknown's three methods, fills 0 to 6.
    meter.funcs.push_back(func("Value", 1, 7, 2, 1, {{"pVal", pointerTo(scalar(5)), 0x2 | 0x8}}));
    meter.funcs.push_back(func("Value", 1, 8, 4, 1, {{"newVal", scalar(5), 0x1}}));
    meter.funcs.push_back(func("Zero", 2, 9, 1, 1, {{"channel", scalar(3), 0x1}, {"label", scalar(8), 0x1}}));
    meter.funcs[0].doc = "Current value";
    lib.types.push_back(meter);

    TypeData meterEx;  // 1
    meterEx.kind = TypeKind::Interface;
    meterEx.guid = kIidMeterEx;
    meterEx.name = "IMeterEx";
    meterEx.flags = 0x100 | 0x1000;
    // Refers to types[0], IMeter, with guid and name left blank for the parser to fill in. Its
    // last slot is 9, so Reset takes 10.
    meterEx.impls.push_back({TypeRef{0, {}, ""}, 0});
    meterEx.funcs.push_back(func("Reset", 0x60030000, 10, 1, 1, {}));
    lib.types.push_back(meterEx);

    TypeData events;  // 2
    events.kind = TypeKind::Dispatch;
    events.guid = kDiidEvents;
    events.name = "_IMeterEvents";
    events.flags = 0x1000;
    events.impls.push_back({TypeRef{-1, kIidDispatch, "IDispatch"}, 0});
    events.funcs.push_back(func("OnLevel", 2, 8, 1, 4, {{"channel", scalar(3), 1}, {"level", scalar(5), 1}}));
    events.funcs.push_back(func("OnStart", 1, 7, 1, 4, {{"channel", scalar(3), 1}}));
    // Event methods return nothing, so the HRESULT set by func is replaced by 24 (VT_VOID).
    events.funcs[0].result = scalar(24);
    events.funcs[1].result = scalar(24);
    VarData threshold;
    threshold.name = "Threshold";
    threshold.memid = 10;
    threshold.type = scalar(3);
    threshold.varKind = 3;
    events.vars.push_back(threshold);
    lib.types.push_back(events);

    TypeData mode;  // 3
    mode.kind = TypeKind::Enum;
    mode.name = "MeterMode";
    // Gives ModeIdle = 0 with memid 0x40000000 and ModeRun = 5 with memid 0x40000001. As 0 is a
    // real value here, hasValue has to say that one is present.
    for (int i = 0; i < 2; ++i) {
        VarData v;
        v.name = i ? "ModeRun" : "ModeIdle";
        v.memid = 0x40000000 + i;
        v.type = scalar(3);
        v.varKind = 2;
        v.hasValue = true;
        v.value = i * 5;
        mode.vars.push_back(v);
    }
    lib.types.push_back(mode);

    TypeData coMeter;  // 4
    coMeter.kind = TypeKind::CoClass;
    coMeter.guid = kClsidMeter;
    coMeter.name = "Meter";
    coMeter.doc = "Meter Class";
    coMeter.flags = 0x2;
    coMeter.impls.push_back({TypeRef{0, {}, ""}, 0x1});
    coMeter.impls.push_back({TypeRef{1, {}, ""}, 0});
    // Flags 0x3 join default (0x1) and source (0x2): the coclass fires these events rather than
    // implementing them. IMeter above is the default incoming interface.
    coMeter.impls.push_back({TypeRef{2, {}, ""}, 0x3});
    lib.types.push_back(coMeter);

    TypeData panel;  // 5
    panel.kind = TypeKind::CoClass;
    panel.guid = kClsidPanel;
    panel.name = "MeterPanel";
    panel.flags = 0x2 | 0x20;
    panel.impls.push_back({TypeRef{0, {}, ""}, 0x1});
    lib.types.push_back(panel);

    TypeData priv;  // 6: not an automation interface, never registered
    priv.kind = TypeKind::Interface;
    priv.guid = kIidPrivate;
    priv.name = "IPrivate";
    priv.impls.push_back({TypeRef{-1, {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}, "IUnknown"}, 0});
    priv.funcs.push_back(func("Ping", 0x60010000, 3, 1, 1, {}));
    lib.types.push_back(priv);
    return lib;
}

// A fresh folder per test, removed at the end; also the registry's home.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the final name over the XXXXXX in place, so the pattern must be a
        // writable string that outlives the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "kvo-typelib-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the test program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Points the registry setting at a folder of its own while it lives. The destructor body runs
// before dir_ is destroyed, so the setting is withdrawn before the folder goes. The setting has
// one name for all instances, so keep only one alive at a time.
class RegistryDir {
public:
    RegistryDir() { kvo::win::setSetting("KVO_REGISTRY_DIR", (dir_.path() / "registry").string()); }
    ~RegistryDir() { kvo::win::setSetting("KVO_REGISTRY_DIR", std::nullopt); }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    TempDir dir_;
};

}  // namespace typelib_fixture
