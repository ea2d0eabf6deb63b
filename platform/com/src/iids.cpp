// The interface identifiers of the standard interfaces, defined once here.
#include "objbase.h"
#include "ocidl.h"
#include "oleauto.h"

namespace {
// The common tail of the OLE-defined identifiers: {xxxxxxxx-0000-0000-C000-000000000046}.
constexpr GUID ole(DWORD data1, WORD data2 = 0) {
    return GUID{data1, data2, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}
// The connection-point family: {B196B2xx-BAB4-101A-B69C-00AA00341D07}.
constexpr GUID cp(DWORD data1) { return GUID{data1, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}}; }
}  // namespace

const IID IID_IUnknown = ole(0x00000000);
const IID IID_IClassFactory = ole(0x00000001);
const IID IID_IMalloc = ole(0x00000002);
const IID IID_IEnumUnknown = ole(0x00000100);
const IID IID_IEnumString = ole(0x00000101);
const IID IID_IPersist = ole(0x0000010C);
const IID IID_IDispatch = ole(0x00020400);
const IID IID_ITypeInfo = ole(0x00020401);
const IID IID_ITypeLib = ole(0x00020402);
const IID IID_IEnumVARIANT = ole(0x00020404);
const IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_IProvideClassInfo = cp(0xB196B283);
const IID IID_IConnectionPointContainer = cp(0xB196B284);
const IID IID_IEnumConnectionPoints = cp(0xB196B285);
const IID IID_IConnectionPoint = cp(0xB196B286);
const IID IID_IEnumConnections = cp(0xB196B287);
const IID IID_IProvideClassInfo2 = {0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
