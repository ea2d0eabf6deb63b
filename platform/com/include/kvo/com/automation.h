// Automation types: BSTR, VARIANT, SAFEARRAY, DISPPARAMS, EXCEPINFO and
// IDispatch, with the allocation API of the automation library.
//
// BSTR: a 4-byte byte count sits right before the text, the text is
// NUL-terminated; the pointer handed out points at the text. wchar_t is 4
// bytes on Linux, so the byte count is 4 x the length in characters.
#pragma once

#include "unknwn.h"

using VARTYPE = USHORT;
using DATE = double;

// A fixed-point amount: the 64-bit integer is the value times 10000, so 1.25 is stored as 12500.
// Lo and Hi are its halves, and their order matches a little-endian int64.
union CY {
    struct {
        ULONG Lo;
        LONG Hi;
    };
    LONGLONG int64;
};
static_assert(sizeof(CY) == 8);

// The value is the 96-bit integer Hi32:Lo64 divided by 10 to the power of scale, with the sign
// kept apart: 12345 with scale 2 is 123.45. wReserved comes first so that it can lie over the type
// tag of a VARIANT.
struct DECIMAL {
    USHORT wReserved;
    BYTE scale;
    BYTE sign;
    ULONG Hi32;
    ULONGLONG Lo64;
};
static_assert(sizeof(DECIMAL) == 16);

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_PTR = 26,
    VT_SAFEARRAY = 27,
    VT_CARRAY = 28,
    VT_USERDEFINED = 29,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_RECORD = 36,
    VT_INT_PTR = 37,
    VT_UINT_PTR = 38,
    // From here on the values are flag bits combined with a base type: an array of BSTR is 0x2000
    // | 8 = 0x2008.
    VT_VECTOR = 0x1000,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_RESERVED = 0x8000,
    VT_ILLEGAL = 0xffff,
    VT_ILLEGALMASKED = 0x0fff,
    // Strips the flag bits: 0x2008 & 0x0fff gives 8, VT_BSTR.
    VT_TYPEMASK = 0x0fff,
};

struct IDispatch;
struct ITypeInfo;  // declared with the type-library API
struct IRecordInfo;

// One dimension. Its upper bound is lLbound + cElements - 1, so 5 elements from -2 run to 2.
struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
using LPSAFEARRAYBOUND = SAFEARRAYBOUND*;

// rgsabound holds the bounds right-most dimension first, as on Windows:
// dimension nDim (1-based, left to right) is rgsabound[cDims - nDim].
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    // Raised by SafeArrayLock and SafeArrayAccessData and lowered by their counterparts, so each
    // call needs its partner before the array can be destroyed or resized.
    ULONG cLocks;
    PVOID pvData;
    // Declared with one entry but used as cDims entries running on past the struct. sizeof covers
    // only the first, so a descriptor for three dimensions needs room for two more.
    SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
// This flag and the next three mark elements that own something, a string, a reference or a nested
// VARIANT, which must be released one by one when the array is destroyed.
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800

// The Windows layout: a 24-byte record on 64-bit, type tag first, value at +8.
struct VARIANT {
    union {
        struct {
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            // Only the member that matches vt is meaningful. With VT_BYREF set the matching
            // pointer member is used, and the memory it points at belongs to someone else.
            union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                BYTE* pbVal;
                SHORT* piVal;
                LONG* plVal;
                LONGLONG* pllVal;
                FLOAT* pfltVal;
                DOUBLE* pdblVal;
                VARIANT_BOOL* pboolVal;
                SCODE* pscode;
                CY* pcyVal;
                DATE* pdate;
                BSTR* pbstrVal;
                IUnknown** ppunkVal;
                IDispatch** ppdispVal;
                SAFEARRAY** pparray;
                VARIANT* pvarVal;
                PVOID byref;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                // A decimal by reference goes here. One held by value is too large for this union
                // beside the tag and uses decVal below.
                DECIMAL* pdecVal;
                CHAR* pcVal;
                USHORT* puiVal;
                ULONG* pulVal;
                ULONGLONG* pullVal;
                INT* pintVal;
                UINT* puintVal;
                // Two pointers make this the largest member: 16 bytes after the 8-byte tag area
                // give the 24-byte record.
                struct {
                    PVOID pvRecord;
                    IRecordInfo* pRecInfo;
                };
            };
        };
        // Overlays the whole record from offset 0, so its wReserved shares storage with vt.
        // Storing a decimal overwrites the tag; set vt to VT_DECIMAL afterwards.
        DECIMAL decVal;
    };
};
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
using LPVARIANTARG = VARIANT*;
static_assert(sizeof(VARIANT) == 24, "VARIANT is 24 bytes on 64-bit Windows");
static_assert(offsetof(VARIANT, lVal) == 8 && offsetof(VARIANT, vt) == 0);

// Accessor macros as the Windows header offers them.
#define V_VT(X) ((X)->vt)
// Yields the masked bit, not 0 or 1: for VT_BYREF | VT_I4 the result is 0x4000. Test it for
// non-zero.
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_ISARRAY(X) (V_VT(X) & VT_ARRAY)
// This and the macros below pick a member without looking at vt, so the caller checks or sets the
// tag. They expand to an lvalue and can be assigned to.
#define V_UI1(X) ((X)->bVal)
#define V_I2(X) ((X)->iVal)
#define V_I4(X) ((X)->lVal)
#define V_I8(X) ((X)->llVal)
#define V_R4(X) ((X)->fltVal)
#define V_R8(X) ((X)->dblVal)
#define V_BOOL(X) ((X)->boolVal)
#define V_BSTR(X) ((X)->bstrVal)
#define V_UNKNOWN(X) ((X)->punkVal)
#define V_DISPATCH(X) ((X)->pdispVal)
#define V_ARRAY(X) ((X)->parray)
#define V_ERROR(X) ((X)->scode)
#define V_INT(X) ((X)->intVal)
#define V_UINT(X) ((X)->uintVal)
#define V_UI4(X) ((X)->ulVal)
#define V_DATE(X) ((X)->date)

// Arguments are stored last first: for f(a, b, c), rgvarg[0] is c and rgvarg[2] is a. Named
// arguments occupy the front of rgvarg, matched by index with rgdispidNamedArgs.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    // When set, the strings may not be filled in yet; the receiver calls this before reading them.
    // The receiver also frees the three BSTRs.
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};
using LPEXCEPINFO = EXCEPINFO*;

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
// In a property put the new value travels as a named argument carrying this DISPID.
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
// These are bits and may be combined: a caller that cannot tell a method from a property get
// passes 0x1 | 0x2 = 3.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_NEUTRAL 0x0000

// VariantChangeType flags.
#define VARIANT_NOVALUEPROP 0x01
#define VARIANT_ALPHABOOL 0x02
#define VARIANT_NOUSEROVERRIDE 0x04
#define VARIANT_LOCALBOOL 0x10

extern "C++" {
KVO_API extern const IID IID_IDispatch;
KVO_API extern const IID IID_ITypeInfo;
KVO_API extern const IID IID_ITypeLib;
KVO_API extern const IID IID_IEnumVARIANT;
KVO_API extern const IID IID_IErrorInfo;
KVO_API extern const IID IID_ISupportErrorInfo;
}

// Declaration order fixes the table slots: after the three of IUnknown these take 3 to 6, Invoke
// being 6. Reordering or inserting a method breaks every caller built against the table.
struct IDispatch : public IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    // rgszNames[0] is the member name and any further entries are its parameter names; rgDispId
    // needs room for cNames results.
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

protected:
    // Protected and non-virtual: deleting through an interface pointer does not compile, so
    // lifetime goes through Release, and no destructor entries are added to the table.
    ~IDispatch() = default;
};
using LPDISPATCH = IDispatch*;
KVO_INTERFACE_IID_OBJECT(IDispatch, IID_IDispatch);

struct IEnumVARIANT : public IUnknown {
    // Answers S_FALSE when fewer than celt items were left; pCeltFetched then tells how many
    // entries of rgVar are valid, and the caller clears those.
    virtual HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;

protected:
    ~IEnumVARIANT() = default;
};
KVO_INTERFACE_IID_OBJECT(IEnumVARIANT, IID_IEnumVARIANT);

struct IErrorInfo : public IUnknown {
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;

protected:
    ~IErrorInfo() = default;
};
KVO_INTERFACE_IID_OBJECT(IErrorInfo, IID_IErrorInfo);

struct ISupportErrorInfo : public IUnknown {
    // S_OK says that errors from methods of riid come with an error object; S_FALSE says they do
    // not.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};
KVO_INTERFACE_IID_OBJECT(ISupportErrorInfo, IID_ISupportErrorInfo);

extern "C" {
// BSTR
KVO_API BSTR SysAllocString(const OLECHAR* psz);
KVO_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// len counts bytes, not characters: with the 4-byte wchar_t, three characters are 12.
KVO_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
KVO_API INT SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
KVO_API INT SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
KVO_API void SysFreeString(BSTR bstrString);
KVO_API UINT SysStringLen(BSTR pbstr);
KVO_API UINT SysStringByteLen(BSTR bstr);

// VARIANT
KVO_API void VariantInit(VARIANTARG* pvarg);
// Releases what the tag says is owned and leaves VT_EMPTY. The VARIANT must have been initialised,
// since a garbage tag would be acted on; data behind VT_BYREF is not freed.
KVO_API HRESULT VariantClear(VARIANTARG* pvarg);
KVO_API HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
// Unlike VariantCopy, which copies a VT_BYREF pointer as it is, this follows the pointer and
// stores the value itself.
KVO_API HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
KVO_API HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);
KVO_API HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                                    VARTYPE vt);

// SAFEARRAY
KVO_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
KVO_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
KVO_API HRESULT SafeArrayDestroy(SAFEARRAY* psa);
KVO_API HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
KVO_API UINT SafeArrayGetDim(SAFEARRAY* psa);
KVO_API UINT SafeArrayGetElemsize(SAFEARRAY* psa);
KVO_API HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
KVO_API HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
KVO_API HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
KVO_API HRESULT SafeArrayLock(SAFEARRAY* psa);
KVO_API HRESULT SafeArrayUnlock(SAFEARRAY* psa);
// Locks the array as well as returning the data pointer, which is to be used only until the
// matching SafeArrayUnaccessData.
KVO_API HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
KVO_API HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// rgIndices[0] indexes the left-most dimension (dimension 1).
KVO_API HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
KVO_API HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
}
