// Prints of the SDK runtime: the print base every module print derives
// from, the module-side base with its text map, and the map in which a
// subdevice object keeps its print objects.
//
// A print runs in steps the station drives through IKvoPrint:
// PreparePrinting (the print says which page it starts on and that it
// can print), BeginPrinting (the print lays itself out and counts its
// pages; the base writes the last page into the print dialog's maximum
// page), PrintPage for each page, EndPrinting. Device contexts are the
// framework's CDC; drawing uses its m_hDC.
#pragma once

#include <afxwin.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "DataClass.h"
#include "kvo/mfc/print_info.h"

class CDevice;
class CBasePoolMethod;
class CSubDeviceRWConfig;
class CSubDeviceROConfig;

class KVO_API CSDKPrint {
public:
    CSDKPrint();
    CSDKPrint(const CSDKPrint&) = delete;
    CSDKPrint& operator=(const CSDKPrint&) = delete;

    // ---- slots in the order the modules and IKvoPrint use them -----------------
    // The printed channel's configuration records; the module knows their classes.
    virtual CSubDeviceRWConfig* GetSubDeviceRWConfig() = 0;
    virtual CSubDeviceROConfig* GetSubDeviceROConfig() = 0;
    virtual ~CSDKPrint();
    // The parent window and the printed subdevice kind (the factory, first).
    virtual void Init(HWND hParent, REFCLSID kind);
    // The print type (the factory, second); false refuses the type and the
    // factory deletes the object. The base accepts every type.
    virtual bool Create(long printType);
    // The printed channel's subdevice index; negative values are refused.
    virtual bool SetPrintValue(long value);
    virtual long GetPrintValue() const;
    // The print rectangle the station placed the print in, per page. The
    // base keeps one rectangle for all pages.
    virtual void GetPrintRect(UINT nPage, RECT* rectPrint);
    virtual void MovePrintRect(UINT nPage, POINT* movePrint);
    virtual void SetPrintRect(UINT nPage, RECT* rectPrint, RECT* rectDraw);
    // Where the printout ends on its last page (x 0, y the end offset).
    virtual POINT GetEndOffset();
    virtual UINT GetLastPage();
    // The rectangle the station may use when it moves or sizes the print:
    // the new one, normalized and grown to the print's minimum size.
    virtual RECT ValidPrintRect(UINT nPage, RECT* rectOld, RECT* rectNew);
    // The station changed paper or margins: the layout is counted anew.
    virtual void PrintLayoutChange(CDC* pDC, CPrintInfo* pInfo);
    virtual bool NotifyPrint();
    virtual bool IsModified();
    // Base: false without print information or while disabled; otherwise
    // the first page comes from the print information (its offset page + 1),
    // the print counts one page until it is laid out, the print dialog's
    // page range is widened to include it, and true.
    virtual bool PreparePrinting(CPrintInfo* pInfo);
    virtual SIZE GetMinSize(CDC* pDC, CPrintInfo* pInfo);
    // Base: the print font is made ready for the device context (a default
    // 10 point font when none was set), the page count is 1, the last page
    // and the dialog's maximum page follow, the print is prepared.
    virtual void BeginPrinting(CDC* pDC, CPrintInfo* pInfo);
    // Base: nothing (the module draws).
    virtual void PrintPage(CDC* pDC, CPrintInfo* pInfo);
    virtual void EndPrinting(CDC* pDC, CPrintInfo* pInfo);
    // Font 0 is the print's text font; null resets it to the default. Other
    // indexes are refused.
    virtual bool SetPrintFont(int nIndex, const LOGFONT* pFont);
    virtual int GetFirstPage() const;
    virtual int GetPageCount() const;
    virtual void SetEnabled(bool enabled);

    // ---- what module prints use -------------------------------------------------------
    // The printed method and device (the COM layer sets them for the pair).
    void SetPrintSource(CBasePoolMethod* method, CDevice* device);
    CBasePoolMethod* GetPrintSource() const { return m_pPrintSource; }
    CDevice* GetPrintDevice() const { return m_pDevice; }
    CRWConfig* GetRWConfig() const;
    CROConfig* GetROConfig() const;
    // The pages the layout needs: sets the page count and the last page and
    // writes the last page into the print dialog's maximum page.
    void SetPageCount(CPrintInfo* pInfo, int pages);
    // Whether `page` of the print information is one of this print's.
    bool IsOwnPage(UINT page) const;
    HWND GetParentWindow() const { return m_hParent; }
    const CLSID& GetKind() const { return m_Kind; }
    long GetPrintType() const { return m_nPrintType; }

    int m_nSubDeviceIndex = 0;
    int m_nFontHeight = 0;       // logical height of the print font (0: not set yet)
    CString m_strFontFace;
    int m_nOffsetX = 0;          // the two layout values of the print table
    int m_nOffsetY = 0;
    int m_nFirstPage = 1;
    int m_nLastPage = 1;
    int m_nPageCount = 1;
    bool m_bPrepared = false;
    bool m_bPrintMethod = false;
    bool m_bEnabled = true;
    int m_nEndOffset = 0;
    bool m_bModified = false;

protected:
    // The default text font: 10 point in the context's logical units.
    void MakeDefaultFont(CDC* pDC);

    HWND m_hParent = nullptr;
    CLSID m_Kind{};
    long m_nPrintType = 0;
    CRect m_rectPrint;
    CRect m_rectDraw;
    bool m_bFontSet = false;
    CBasePoolMethod* m_pPrintSource = nullptr;
    CDevice* m_pDevice = nullptr;
};

// The base of the module prints: the operations that need no knowledge of
// the module, and the station's texts for the print (key 10000: a title
// that replaces the module's own).
class KVO_API CSDKPrintOEM : public CSDKPrint {
public:
    CSDKPrintOEM();
    ~CSDKPrintOEM() override;

    bool NotifyPrint() override { return true; }
    bool IsModified() override { return m_bModified; }
    // A module print ends its own way; the base keeps nothing to end.
    void EndPrinting(CDC* pDC, CPrintInfo* pInfo) override;

    // The names the module factories use for the first two slots.
    void SetPrintTarget(HWND hParent, REFCLSID kind) { Init(hParent, kind); }
    bool SetPrintType(long printType) { return Create(printType); }

    // A text by key: false and `text` emptied when the map has none.
    bool GetPrintText(int key, CString& text) const;
    void SetPrintText(int key, LPCTSTR text) { m_TextMap.SetAt(key, text); }
    CTextMap& GetTextMap() { return m_TextMap; }

protected:
    CTextMap m_TextMap;
};

class CPumpGradient;
class CLCSpecificMethod;

// The base of the pump method prints: the printed method's gradient and
// pump part, and flows and pressures in the printed channel's user units.
class KVO_API CLCPrintOEM : public CSDKPrintOEM {
public:
    CLCPrintOEM();
    ~CLCPrintOEM() override;

    // The printed method's gradient (its common part) and pump part; null
    // without a printed method or when its parts are of other classes.
    CPumpGradient* GetGradient() const;
    CLCSpecificMethod* GetLCSpecific() const;
    // The units of the printed channel's user configuration; null without
    // one (values then print in ml/min and MPa).
    const CUserUnits* GetUserUnits();
    // "<number> <unit>": a flow given in ml/min or a pressure given in MPa,
    // converted to the user's unit; `numberFormat` formats the number
    // ("%.6g" by default, "%.1lf", ...). A value that is not finite prints
    // as "---".
    CString FormatFlow(double mlPerMin, LPCTSTR numberFormat = L"%.6g");
    CString FormatPressure(double mpa, LPCTSTR numberFormat = L"%.6g");

private:
    CString FormatQuantity(double value, long quantity, LPCTSTR numberFormat);
};

// The print object behind the station's extension print interface: a
// module print with no channel of its own that prints the custom data the
// station hands it (a key tree kept with the station's file). The
// interface's print steps are the base's under the names it calls them by.
class KVO_API CSDKExtensionPrint : public CSDKPrintOEM {
public:
    CSDKExtensionPrint();
    ~CSDKExtensionPrint() override;

    CSubDeviceRWConfig* GetSubDeviceRWConfig() override { return nullptr; }
    CSubDeviceROConfig* GetSubDeviceROConfig() override { return nullptr; }

    // Keeps a copy of the station's data (so the station may free or reuse
    // its tree) with its three identifying texts; a later call replaces it.
    // False, keeping nothing, for a null tree. The print is modified.
    virtual bool SetCustomData(LPCTSTR signature, LPCTSTR dataName, LPCTSTR description, const CKeyNode* data);
    // The kept copy; null before the first SetCustomData.
    const CKeyNode* GetCustomData() const { return m_pCustomData.get(); }
    const CString& GetSignature() const { return m_strSignature; }
    const CString& GetDataName() const { return m_strDataName; }
    const CString& GetDescription() const { return m_strDescription; }

    bool OnPMPreparePrinting(CPrintInfo* pInfo) { return PreparePrinting(pInfo); }
    void OnPMBeginPrinting(CDC* pDC, CPrintInfo* pInfo) { BeginPrinting(pDC, pInfo); }
    void OnPMPrint(CDC* pDC, CPrintInfo* pInfo) { PrintPage(pDC, pInfo); }
    void OnPMEndPrinting(CDC* pDC, CPrintInfo* pInfo) { EndPrinting(pDC, pInfo); }

private:
    std::unique_ptr<CKeyNode> m_pCustomData;
    CString m_strSignature;
    CString m_strDataName;
    CString m_strDescription;
};

// The print objects of a subdevice object, one per (DevNo, channel) pair.
// The key is DevNo x 4294967295 + channel in signed 64-bit arithmetic, as
// every part of the station's print protocol computes it. A stored object
// belongs to the map: Release deletes it and leaves the key with no
// object, storing another object for a pair deletes the one it replaces,
// and the map deletes what it still holds when it goes. All operations
// are guarded: the station may print from several threads.
class KVO_API CSDKPrintMap {
public:
    CSDKPrintMap() = default;
    ~CSDKPrintMap();
    CSDKPrintMap(const CSDKPrintMap&) = delete;
    CSDKPrintMap& operator=(const CSDKPrintMap&) = delete;

    static std::int64_t MakeKey(long devNo, long channel) {
        return static_cast<std::int64_t>(devNo) * 4294967295LL + static_cast<std::int64_t>(channel);
    }

    // The object of the pair; null when none is stored.
    CSDKPrint* GetPrint(long devNo, long channel) const;
    // Stores `print` for the pair (null only marks the key); an object
    // stored before for the pair is deleted first unless it is the same.
    void SetPrint(long devNo, long channel, CSDKPrint* print);
    // Deletes the pair's object and leaves its key with null; false when
    // no object was stored.
    bool ReleasePrint(long devNo, long channel);
    // Deletes every stored object and empties the map.
    void RemoveAll();

    // The framework map's view of the same entries.
    BOOL Lookup(std::int64_t key, CSDKPrint*& value) const;
    INT_PTR GetCount() const;
    bool HasKey(long devNo, long channel) const;

private:
    mutable std::mutex m_Lock;
    std::unordered_map<std::int64_t, CSDKPrint*> m_Map;
};
