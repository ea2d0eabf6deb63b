// The interface identifiers of the standard interfaces, defined once here.
#include "objbase.h"
#include "ocidl.h"
#include "oleauto.h"

namespace {
// The common tail of the OLE-defined identifiers: {xxxxxxxx-0000-0000-C000-000000000046}.
constexpr GUID ole(DWORD data1, WORD data2 = 0) {
    // Varies just the first two fields and fixes the rest, so ole(0x00020400) yields
    // {00020400-0000-0000-C000-000000000046}. Callers that leave out data2 get 0 there.
    return GUID{data1, data2, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}
// The connection-point family: {B196B2xx-BAB4-101A-B69C-00AA00341D07}.
constexpr GUID cp(DWORD data1) { return GUID{data1, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}}; }
}  // namespace

// A const at namespace scope has internal linkage in C++ unless an earlier declaration says
// extern, so the headers must declare these names for other files to link against them. The values
// come from constant expressions, so they are ready before any dynamic initialiser runs.
const IID IID_IUnknown = ole(0x00000000);
const IID IID_IClassFactory = ole(0x00000001);
const IID IID_IMalloc = ole(0x00000002);
const IID IID_IEnumUnknown = ole(0x00000100);
const IID IID_IEnumString = ole(0x00000101);
const IID IID_IPersist = ole(0x0000010C);
const IID IID_IStorage = ole(0x0000000B);
const IID IID_IStream = ole(0x0000000C);
const IID IID_IPersistStream = ole(0x00000109);
const IID IID_IPersistStorage = ole(0x0000010A);
const IID IID_IViewObject = ole(0x0000010D);
const IID IID_IDataObject = ole(0x0000010E);
const IID IID_IAdviseSink = ole(0x0000010F);
const IID IID_IOleObject = ole(0x00000112);
const IID IID_IOleInPlaceObject = ole(0x00000113);
const IID IID_IOleWindow = ole(0x00000114);
const IID IID_IOleInPlaceUIWindow = ole(0x00000115);
const IID IID_IOleInPlaceFrame = ole(0x00000116);
const IID IID_IOleInPlaceActiveObject = ole(0x00000117);
const IID IID_IOleClientSite = ole(0x00000118);
const IID IID_IOleInPlaceSite = ole(0x00000119);
const IID IID_IViewObject2 = ole(0x00000127);
const IID IID_IEnumFORMATETC = ole(0x00000103);
// Shares neither helper's tail, so it is spelled out in full, unlike IStream above.
const IID IID_ISequentialStream = {0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
const IID IID_IDispatch = ole(0x00020400);
const IID IID_ITypeInfo = ole(0x00020401);
const IID IID_ITypeLib = ole(0x00020402);
const IID IID_IEnumVARIANT = ole(0x00020404);
// This identifier and the next have the same last eight bytes but differ in both leading fields.
const IID IID_IErrorInfo = {0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
const IID IID_ISupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
// cp() takes the whole first field, so each caller repeats the B196B2 prefix and changes just the
// last byte.
const IID IID_IProvideClassInfo = cp(0xB196B283);
const IID IID_IConnectionPointContainer = cp(0xB196B284);
const IID IID_IEnumConnectionPoints = cp(0xB196B285);
const IID IID_IConnectionPoint = cp(0xB196B286);
const IID IID_IEnumConnections = cp(0xB196B287);
const IID IID_IOleControl = cp(0xB196B288);
const IID IID_IOleControlSite = cp(0xB196B289);
// The run skips 0xB196B28A, so these values cannot be produced by counting up.
const IID IID_ISpecifyPropertyPages = cp(0xB196B28B);
const IID IID_IOleInPlaceObjectWindowless = {0x1C2056CC, 0x5EF4, 0x101B, {0x8B, 0xC8, 0x00, 0xAA, 0x00, 0x3E, 0x3B, 0x29}};
const IID IID_IOleInPlaceSiteEx = {0x9C2CAD80, 0x3424, 0x11CF, {0xB6, 0x70, 0x00, 0xAA, 0x00, 0x4C, 0xD6, 0xD8}};
const IID IID_IViewObjectEx = {0x3AF24292, 0x0C96, 0x11CE, {0xA0, 0xCF, 0x00, 0xAA, 0x00, 0x60, 0x0A, 0xB8}};
const IID IID_IPersistStreamInit = {0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
const IID IID_IQuickActivate = {0xCF51ED10, 0x62FE, 0x11CF, {0xBF, 0x86, 0x00, 0xA0, 0xC9, 0x03, 0x48, 0x36}};
// Not part of the cp() family, although IProvideClassInfo is.
const IID IID_IProvideClassInfo2 = {0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
