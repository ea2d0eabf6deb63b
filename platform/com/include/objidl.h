// Storage, streams, data transfer and advise sinks: the object-model
// declarations that the control interfaces build on. Only what the controls
// and their hosts pass around is declared; storages and monikers stay
// opaque because nothing here opens one.
#pragma once

#include "kvo/com/automation.h"
#include "kvo/win/geometry_types.h"
#include "unknwn.h"

// Declares the contracts by which objects exchange bytes, save their state, hand over data and
// report changes. A data consumer fills a FORMATETC to say what it wants, IDataObject answers with
// a STGMEDIUM, and an IAdviseSink registered through DAdvise hears about later changes. Persistent
// objects derive from IPersist, so a host can read the class id before it saves the state to an
// IStream. Much of the care needed here is about ownership: who frees a medium, a name or an
// enumerated item depends on the call that produced it.
struct IStorage;  // opaque: no structured storage in this system
struct IMoniker;  // opaque: objects are not named by monikers here
struct IEnumSTATDATA;
struct LOGPALETTE;

using CLIPFORMAT = WORD;
using HMETAFILEPICT = HANDLE;

extern "C++" {
// Declarations only. Without extern, a const object at namespace scope would have internal linkage
// and need an initializer in each source file that includes this.
KVO_API extern const IID IID_ISequentialStream;
KVO_API extern const IID IID_IStorage;
KVO_API extern const IID IID_IStream;
KVO_API extern const IID IID_IPersist;
KVO_API extern const IID IID_IPersistStream;
KVO_API extern const IID IID_IPersistStorage;
KVO_API extern const IID IID_IAdviseSink;
KVO_API extern const IID IID_IDataObject;
KVO_API extern const IID IID_IEnumFORMATETC;
}

// ---- streams -------------------------------------------------------------------

enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

struct STATSTG {
    // Filled by Stat with task memory unless the caller asked for no name; the caller frees it
    // with CoTaskMemFree.
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

struct ISequentialStream : public IUnknown {
    // A read may deliver fewer bytes than cb near the end of the data and still return a success
    // code, so callers go by pcbRead.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) = 0;

protected:
    ~ISequentialStream() = default;
};
KVO_INTERFACE_IID_OBJECT(ISequentialStream, IID_ISequentialStream);

struct IStream : public ISequentialStream {
    // The move is signed while the reported position is absolute and unsigned. In a 100-byte
    // stream, -10 from STREAM_SEEK_END gives position 90; a move of 0 from STREAM_SEEK_CUR just
    // asks where the stream is.
    virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) = 0;
    virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) = 0;
    // The clone works on the same bytes but has its own seek position, so reading from one does
    // not move the other.
    virtual HRESULT Clone(IStream** ppstm) = 0;

protected:
    ~IStream() = default;
};
using LPSTREAM = IStream*;
KVO_INTERFACE_IID_OBJECT(IStream, IID_IStream);

// ---- persistence -----------------------------------------------------------------

struct IPersist : public IUnknown {
    virtual HRESULT GetClassID(CLSID* pClassID) = 0;

protected:
    ~IPersist() = default;
};
KVO_INTERFACE_IID_OBJECT(IPersist, IID_IPersist);

struct IPersistStream : public IPersist {
    // S_OK means changed and S_FALSE means unchanged. Both are success codes, so compare with
    // S_OK; SUCCEEDED would be true either way.
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* pStm) = 0;
    // Pass FALSE for fClearDirty when writing a copy, so that the object still counts as unsaved
    // against its own document.
    virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) = 0;

protected:
    ~IPersistStream() = default;
};
KVO_INTERFACE_IID_OBJECT(IPersistStream, IID_IPersistStream);

struct IPersistStorage : public IPersist {
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT InitNew(IStorage* pStg) = 0;
    virtual HRESULT Load(IStorage* pStg) = 0;
    // Opens a save that SaveCompleted must close; between the two the object may not write to its
    // storage.
    virtual HRESULT Save(IStorage* pStgSave, BOOL fSameAsLoad) = 0;
    virtual HRESULT SaveCompleted(IStorage* pStgNew) = 0;
    virtual HRESULT HandsOffStorage() = 0;

protected:
    ~IPersistStorage() = default;
};
KVO_INTERFACE_IID_OBJECT(IPersistStorage, IID_IPersistStorage);

// ---- data transfer ------------------------------------------------------------------

// DVTARGETDEVICE is variable-length; only pointers to it are passed.
struct DVTARGETDEVICE {
    // Size of the whole block including the tail. The four offsets count bytes from the start of
    // the struct, and 0 means that the item is absent.
    DWORD tdSize;
    WORD tdDriverNameOffset;
    WORD tdDeviceNameOffset;
    WORD tdPortNameOffset;
    WORD tdExtDevmodeOffset;
    BYTE tdData[1];
};

enum DVASPECT : DWORD { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 };

// Bit values, because FORMATETC::tymed may offer several media at once, such as TYMED_HGLOBAL |
// TYMED_ISTREAM = 5. STGMEDIUM::tymed names just the one in use.
enum TYMED : DWORD {
    TYMED_NULL = 0,
    TYMED_HGLOBAL = 1,
    TYMED_FILE = 2,
    TYMED_ISTREAM = 4,
    TYMED_ISTORAGE = 8,
    TYMED_GDI = 16,
    TYMED_MFPICT = 32,
    TYMED_ENHMF = 64,
};

enum ADVF : DWORD {
    ADVF_NODATA = 1,
    ADVF_PRIMEFIRST = 2,
    ADVF_ONLYONCE = 4,
    ADVF_DATAONSTOP = 64,
};

struct FORMATETC {
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    // -1 requests the whole of the data, the usual value for content; 0 would name a particular
    // piece.
    LONG lindex;
    DWORD tymed;
};
using LPFORMATETC = FORMATETC*;

// The handle-or-pointer union keeps the Windows order; its width is that
// of a pointer here.
struct STGMEDIUM {
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HMETAFILEPICT hMetaFilePict;
        HENHMETAFILE hEnhMetaFile;
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
        IStorage* pstg;
    };
    // Decides who frees the medium. When null, the receiver frees the handle or pointer according
    // to tymed; otherwise the provider keeps control and is told through Release on this pointer.
    // ReleaseStgMedium follows the same rule.
    IUnknown* pUnkForRelease;
};
using LPSTGMEDIUM = STGMEDIUM*;

struct IEnumFORMATETC : public IUnknown {
    // Fewer items than asked for gives S_FALSE, which is still a success code, so a loop has to
    // test for S_OK or use the fetched count.
    virtual HRESULT Next(ULONG celt, FORMATETC* rgelt, ULONG* pceltFetched) = 0;
    virtual HRESULT Skip(ULONG celt) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC** ppenum) = 0;

protected:
    ~IEnumFORMATETC() = default;
};
KVO_INTERFACE_IID_OBJECT(IEnumFORMATETC, IID_IEnumFORMATETC);

// The notifications return void, so a sink has no way to report failure to the sender.
struct IAdviseSink : public IUnknown {
    virtual void OnDataChange(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) = 0;
    virtual void OnViewChange(DWORD dwAspect, LONG lindex) = 0;
    virtual void OnRename(IMoniker* pmk) = 0;
    virtual void OnSave() = 0;
    virtual void OnClose() = 0;

protected:
    ~IAdviseSink() = default;
};
using LPADVISESINK = IAdviseSink*;
KVO_INTERFACE_IID_OBJECT(IAdviseSink, IID_IAdviseSink);

struct IDataObject : public IUnknown {
    virtual HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
    // The caller supplies the medium here and the object fills it, whereas GetData has the object
    // allocate one that the caller must then release.
    virtual HRESULT GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* pformatetc) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* pformatectIn, FORMATETC* pformatetcOut) = 0;
    // With fRelease TRUE a successful call passes ownership of the medium to the object, and the
    // caller must not free it afterwards; with FALSE the caller keeps it.
    virtual HRESULT SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
    virtual HRESULT EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
    // The value stored in pdwConnection is the only handle for ending the connection through
    // DUnadvise, so the caller has to keep it.
    virtual HRESULT DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink, DWORD* pdwConnection) = 0;
    virtual HRESULT DUnadvise(DWORD dwConnection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** ppenumAdvise) = 0;

protected:
    ~IDataObject() = default;
};
using LPDATAOBJECT = IDataObject*;
KVO_INTERFACE_IID_OBJECT(IDataObject, IID_IDataObject);
