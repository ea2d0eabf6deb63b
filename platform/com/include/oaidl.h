// Type-library interfaces: ITypeLib, ITypeInfo and their records, with the
// loading and registration API (LoadTypeLib, RegisterTypeLib, ...).
//
// The records keep the Windows field order; pointer-sized members are
// native. The interfaces keep the Windows slot order; the methods this
// system has no use for answer E_NOTIMPL.
#pragma once

#include "kvo/com/automation.h"

// Declares the metadata side of automation: how a library describes its types, and how callers
// walk from a library to a type to a single member. A caller gets an ITypeLib from one of the load
// functions, picks an ITypeInfo by index or GUID, reads TYPEATTR for the counts, then fetches a
// FUNCDESC or VARDESC per member. Those records nest ELEMDESC and TYPEDESC, where a tag field says
// which union member is valid. Attribute and descriptor records belong to the object that handed
// them out, so each goes back through the matching Release method of that object.
struct ITypeLib;
struct ITypeInfo;
struct ITypeComp;

using HREFTYPE = DWORD;
using LPTYPELIB = ITypeLib*;
using LPTYPEINFO = ITypeInfo*;

// Stands for the type itself where a member id is expected, so GetDocumentation with this value
// describes the type and not one of its members.
#define MEMBERID_NIL DISPID_UNKNOWN
#define ID_DEFAULTINST (-2)

enum TYPEKIND {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7,
    TKIND_MAX = 8,
};

enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

enum LIBFLAGS { LIBFLAG_FRESTRICTED = 0x1, LIBFLAG_FCONTROL = 0x2, LIBFLAG_FHIDDEN = 0x4, LIBFLAG_FHASDISKIMAGE = 0x8 };

enum REGKIND { REGKIND_DEFAULT = 0, REGKIND_REGISTER = 1, REGKIND_NONE = 2 };

enum FUNCKIND { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL = 1, FUNC_NONVIRTUAL = 2, FUNC_STATIC = 3, FUNC_DISPATCH = 4 };

// Each value is its own bit, unlike the ordinals of FUNCKIND, so kinds can be combined in a flags
// word: either form of property assignment is 4 | 8 = 12.
enum INVOKEKIND {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};

enum CALLCONV {
    CC_FASTCALL = 0,
    CC_CDECL = 1,
    CC_MSCPASCAL = 2,
    // Shares the value 2 with CC_MSCPASCAL, so a switch cannot have a case label for both names.
    CC_PASCAL = CC_MSCPASCAL,
    CC_MACPASCAL = 3,
    CC_STDCALL = 4,
    CC_FPFASTCALL = 5,
    CC_SYSCALL = 6,
    CC_MPWCDECL = 7,
    CC_MPWPASCAL = 8,
    CC_MAX = 9,
};

enum VARKIND { VAR_PERINSTANCE = 0, VAR_STATIC = 1, VAR_CONST = 2, VAR_DISPATCH = 3 };

// Tag for a BINDPTR, which does not record its own active member: 1 selects lpfuncdesc, 2
// lpvardesc and 3 lptcomp.
enum DESCKIND {
    DESCKIND_NONE = 0,
    DESCKIND_FUNCDESC = 1,
    DESCKIND_VARDESC = 2,
    DESCKIND_TYPECOMP = 3,
    DESCKIND_IMPLICITAPPOBJ = 4,
    DESCKIND_MAX = 5,
};

// Bit set stored in TYPEATTR::wTypeFlags. That field is a WORD, so a flag above 0x8000 would be
// cut off.
enum TYPEFLAGS {
    TYPEFLAG_FAPPOBJECT = 0x1,
    TYPEFLAG_FCANCREATE = 0x2,
    TYPEFLAG_FLICENSED = 0x4,
    TYPEFLAG_FPREDECLID = 0x8,
    TYPEFLAG_FHIDDEN = 0x10,
    TYPEFLAG_FCONTROL = 0x20,
    TYPEFLAG_FDUAL = 0x40,
    TYPEFLAG_FNONEXTENSIBLE = 0x80,
    TYPEFLAG_FOLEAUTOMATION = 0x100,
    TYPEFLAG_FRESTRICTED = 0x200,
    TYPEFLAG_FAGGREGATABLE = 0x400,
    TYPEFLAG_FREPLACEABLE = 0x800,
    TYPEFLAG_FDISPATCHABLE = 0x1000,
    TYPEFLAG_FREVERSEBIND = 0x2000,
    TYPEFLAG_FPROXY = 0x4000,
};

enum FUNCFLAGS {
    FUNCFLAG_FRESTRICTED = 0x1,
    FUNCFLAG_FSOURCE = 0x2,
    FUNCFLAG_FBINDABLE = 0x4,
    FUNCFLAG_FREQUESTEDIT = 0x8,
    FUNCFLAG_FDISPLAYBIND = 0x10,
    FUNCFLAG_FDEFAULTBIND = 0x20,
    FUNCFLAG_FHIDDEN = 0x40,
    FUNCFLAG_FUSESGETLASTERROR = 0x80,
    FUNCFLAG_FDEFAULTCOLLELEM = 0x100,
    FUNCFLAG_FUIDEFAULT = 0x200,
    FUNCFLAG_FNONBROWSABLE = 0x400,
    FUNCFLAG_FREPLACEABLE = 0x800,
    FUNCFLAG_FIMMEDIATEBIND = 0x1000,
};

// Not interchangeable with FUNCFLAGS, although many names and bits coincide. Bit 0x1 means
// read-only here but restricted on a function, and restricted is 0x80 here, where a function has
// FUNCFLAG_FUSESGETLASTERROR. Test each word with its own set.
enum VARFLAGS {
    VARFLAG_FREADONLY = 0x1,
    VARFLAG_FSOURCE = 0x2,
    VARFLAG_FBINDABLE = 0x4,
    VARFLAG_FREQUESTEDIT = 0x8,
    VARFLAG_FDISPLAYBIND = 0x10,
    VARFLAG_FDEFAULTBIND = 0x20,
    VARFLAG_FHIDDEN = 0x40,
    VARFLAG_FRESTRICTED = 0x80,
    VARFLAG_FDEFAULTCOLLELEM = 0x100,
    VARFLAG_FUIDEFAULT = 0x200,
    VARFLAG_FNONBROWSABLE = 0x400,
    VARFLAG_FREPLACEABLE = 0x800,
    VARFLAG_FIMMEDIATEBIND = 0x1000,
};

#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2
#define IMPLTYPEFLAG_FRESTRICTED 0x4
#define IMPLTYPEFLAG_FDEFAULTVTABLE 0x8

// Bits combine per parameter: an out parameter that is also the return value carries 0x02 | 0x08 =
// 0x0A.
#define PARAMFLAG_NONE 0x00
#define PARAMFLAG_FIN 0x01
#define PARAMFLAG_FOUT 0x02
#define PARAMFLAG_FLCID 0x04
#define PARAMFLAG_FRETVAL 0x08
#define PARAMFLAG_FOPT 0x10
#define PARAMFLAG_FHASDEFAULT 0x20
#define PARAMFLAG_FHASCUSTDATA 0x40

// The IDL names reuse the parameter bits because IDLDESC and PARAMDESC share a union in ELEMDESC,
// so both views of the flags word have to agree.
#define IDLFLAG_NONE PARAMFLAG_NONE
#define IDLFLAG_FIN PARAMFLAG_FIN
#define IDLFLAG_FOUT PARAMFLAG_FOUT
#define IDLFLAG_FLCID PARAMFLAG_FLCID
#define IDLFLAG_FRETVAL PARAMFLAG_FRETVAL

struct ARRAYDESC;

// Recursive description of a type, with vt choosing the union member. A pointer to a user-defined
// type is VT_PTR with lptdesc leading to a second TYPEDESC, whose vt is VT_USERDEFINED and whose
// hreftype is then resolved with GetRefTypeInfo. For a simple type such as VT_I4 the union carries
// nothing and must not be followed.
struct TYPEDESC {
    union {
        TYPEDESC* lptdesc;    // VT_PTR, VT_SAFEARRAY
        ARRAYDESC* lpadesc;   // VT_CARRAY
        HREFTYPE hreftype;    // VT_USERDEFINED
    };
    VARTYPE vt;
};

struct ARRAYDESC {
    TYPEDESC tdescElem;
    USHORT cDims;
    // Really cDims entries long; the declared length of 1 is a placeholder. Three dimensions need
    // room for two more bounds after the struct, so sizeof(ARRAYDESC) is too small for an
    // allocation or a copy.
    SAFEARRAYBOUND rgbounds[1];
};

struct IDLDESC {
    ULONG_PTR dwReserved;
    USHORT wIDLFlags;
};
using LPIDLDESC = IDLDESC*;

struct PARAMDESCEX {
    ULONG cBytes;
    VARIANTARG varDefaultValue;
};
using LPPARAMDESCEX = PARAMDESCEX*;

struct PARAMDESC {
    // Valid only when wParamFlags contains PARAMFLAG_FHASDEFAULT; test the flag before following
    // the pointer.
    LPPARAMDESCEX pparamdescex;
    USHORT wParamFlags;
};
using LPPARAMDESC = PARAMDESC*;

struct ELEMDESC {
    TYPEDESC tdesc;
    // Both views hold a pointer-wide field followed by a USHORT, which puts wIDLFlags and
    // wParamFlags at the same offset.
    union {
        IDLDESC idldesc;
        PARAMDESC paramdesc;
    };
};
using LPELEMDESC = ELEMDESC*;

struct TYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    // The three counts bound the index arguments of ITypeInfo: cFuncs for GetFuncDesc, cVars for
    // GetVarDesc and cImplTypes for GetRefTypeOfImplType. With cFuncs 5 the valid indexes are 0 to
    // 4.
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    // Meaningful only when typekind is TKIND_ALIAS, where it describes the aliased type.
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
};
using LPTYPEATTR = TYPEATTR*;

struct FUNCDESC {
    MEMBERID memid;
    SCODE* lprgscode;
    // Array of cParams entries. The return type is not among them; it is in elemdescFunc.
    ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft;  // byte offset of the slot in the interface table
    SHORT cScodes;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
};
using LPFUNCDESC = FUNCDESC*;

struct VARDESC {
    MEMBERID memid;
    LPOLESTR lpstrSchema;
    // Selected by varkind: VAR_CONST uses lpvarValue and VAR_PERINSTANCE uses the offset oInst.
    // Following lpvarValue for an instance field would treat a small offset as an address.
    union {
        ULONG oInst;
        VARIANT* lpvarValue;
    };
    ELEMDESC elemdescVar;
    WORD wVarFlags;
    VARKIND varkind;
};
using LPVARDESC = VARDESC*;

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};
using LPTLIBATTR = TLIBATTR*;

union BINDPTR {
    FUNCDESC* lpfuncdesc;
    VARDESC* lpvardesc;
    ITypeComp* lptcomp;
};

// Describes one type. Method order fixes the table slots: after the three of IUnknown, GetTypeAttr
// is slot 3, so inserting or reordering a method breaks callers built against the old layout.
struct ITypeInfo : public IUnknown {
    virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
    virtual HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
    // The member's own name comes first and its parameter names follow, so a function with 3
    // parameters needs room for 4 strings. The caller frees each returned BSTR.
    virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
    // First half of a two-step lookup: the handle returned here goes to GetRefTypeInfo on the same
    // object, as an HREFTYPE has no meaning to another ITypeInfo.
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
    virtual HRESULT Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                     BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                                WORD* pwOrdinal) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) = 0;
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) = 0;
    virtual HRESULT GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
    virtual void ReleaseVarDesc(VARDESC* pVarDesc) = 0;

protected:
    // Protected so that code holding an interface pointer cannot delete it; lifetime ends through
    // Release.
    ~ITypeInfo() = default;
};
KVO_INTERFACE_IID_OBJECT(ITypeInfo, IID_ITypeInfo);

struct ITypeLib : public IUnknown {
    // Returns the count itself and not an HRESULT, so it must not be put through SUCCEEDED or
    // FAILED.
    virtual UINT GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
    virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;
    // The index is signed, unlike in GetTypeInfo, because -1 asks for the documentation of the
    // library itself.
    virtual HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                     BSTR* pBstrHelpFile) = 0;
    virtual HRESULT IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) = 0;
    // pcFound works both ways: on entry the capacity of ppTInfo and rgMemId, on return the number
    // of matches stored. Leaving it unset makes the capacity random.
    virtual HRESULT FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                             USHORT* pcFound) = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;

protected:
    ~ITypeLib() = default;
};
KVO_INTERFACE_IID_OBJECT(ITypeLib, IID_ITypeLib);

extern "C" {
// A .tlb file, or a module file whose TYPELIB resource #1 (or #N for a path
// ending in "\N") holds the library. LoadTypeLib registers the library only
// when the name has no folder part, as Windows does.
KVO_API HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
// Makes registration the caller's explicit choice; REGKIND_NONE loads the library without
// registering it.
KVO_API HRESULT LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib);
KVO_API HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);
// On success the caller owns the returned path and frees it with SysFreeString.
KVO_API HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, BSTR* lpbstrPathName);
// Writes HKEY_CLASSES_ROOT\TypeLib\{LIBID}\<maj>.<min> and Interface\{IID}
// for the library's automation interfaces.
KVO_API HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
// Removes what RegisterTypeLib wrote; the LIBID key goes when nothing else
// remains under it.
KVO_API HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
}
