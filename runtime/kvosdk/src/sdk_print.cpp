// The print base and the module-side print base.
#include "SDKPrint.h"

#include <algorithm>

#include "Device.h"

namespace {
constexpr int kDefaultPoints = 10;
const wchar_t kDefaultFace[] = L"Tahoma";
}  // namespace

CSDKPrint::CSDKPrint() : m_strFontFace(kDefaultFace) {}

CSDKPrint::~CSDKPrint() = default;

void CSDKPrint::Init(HWND hParent, REFCLSID kind) {
    m_hParent = hParent;
    m_Kind = kind;
}

bool CSDKPrint::Create(long printType) {
    m_nPrintType = printType;
    return true;
}

bool CSDKPrint::SetPrintValue(long value) {
    // A negative value is refused and the previous index stays.
    if (value < 0) return false;
    m_nSubDeviceIndex = static_cast<int>(value);
    return true;
}

long CSDKPrint::GetPrintValue() const { return m_nSubDeviceIndex; }

void CSDKPrint::GetPrintRect(UINT, RECT* rectPrint) {
    if (rectPrint) *rectPrint = m_rectPrint;
}

void CSDKPrint::MovePrintRect(UINT, POINT* movePrint) {
    if (!movePrint) return;
    m_rectPrint.OffsetRect(movePrint->x, movePrint->y);
    m_bModified = true;
}

void CSDKPrint::SetPrintRect(UINT, RECT* rectPrint, RECT* rectDraw) {
    // Both rectangles are in and out: the caller gets back the normalized and clipped values that
    // were stored. Either may be null, which leaves the stored one as it was.
    if (rectPrint) {
        m_rectPrint = *rectPrint;
        m_rectPrint.NormalizeRect();
        *rectPrint = m_rectPrint;
    }
    if (rectDraw) {
        // The drawing area is what the print rectangle leaves of it.
        CRect draw(*rectDraw);
        draw.NormalizeRect();
        // Clipping happens only when a print rectangle comes with the same call; two that do not
        // overlap leave an empty drawing area.
        if (rectPrint) draw.IntersectRect(draw, m_rectPrint);
        m_rectDraw = draw;
        *rectDraw = m_rectDraw;
    }
    m_bModified = true;
}

POINT CSDKPrint::GetEndOffset() { return POINT{0, m_nEndOffset}; }

UINT CSDKPrint::GetLastPage() { return static_cast<UINT>(std::max(m_nLastPage, 0)); }

RECT CSDKPrint::ValidPrintRect(UINT, RECT* rectOld, RECT* rectNew) {
    // Falls back from the new rectangle to the old one, then to an empty one.
    CRect result(rectNew ? *rectNew : (rectOld ? *rectOld : RECT{}));
    result.NormalizeRect();
    SIZE minimum = GetMinSize(nullptr, nullptr);
    // Growth keeps the left and top edges: with a minimum width of 200, a rectangle from 10 to 110
    // becomes 10 to 210. The zero minimum of GetMinSize below changes nothing.
    if (result.Width() < minimum.cx) result.right = result.left + minimum.cx;
    if (result.Height() < minimum.cy) result.bottom = result.top + minimum.cy;
    return result;
}

void CSDKPrint::PrintLayoutChange(CDC*, CPrintInfo*) {
    m_bPrepared = false;
    m_bModified = true;
}

bool CSDKPrint::NotifyPrint() { return true; }

bool CSDKPrint::IsModified() { return m_bModified; }

bool CSDKPrint::PreparePrinting(CPrintInfo* pInfo) {
    // The page range calls below go through m_pPD, so a print info without it is refused.
    if (!pInfo || !pInfo->m_pPD || !m_bEnabled) return false;
    // Pages already taken come first: an offset of 3 makes page 4 the first one here. One page is
    // assumed until SetPageCount gives the real number.
    m_nFirstPage = pInfo->m_nOffsetPage + 1;
    if (m_nFirstPage < 1) m_nFirstPage = 1;
    m_nPageCount = 1;
    m_nLastPage = m_nFirstPage;
    m_bPrepared = false;
    // The job's range is only widened here, never narrowed, so pages claimed earlier stay in it. A
    // minimum of 0 counts as not yet set.
    if (pInfo->GetMinPage() == 0 || pInfo->GetMinPage() > static_cast<UINT>(m_nFirstPage))
        pInfo->SetMinPage(static_cast<UINT>(m_nFirstPage));
    if (pInfo->GetMaxPage() < static_cast<UINT>(m_nLastPage)) pInfo->SetMaxPage(static_cast<UINT>(m_nLastPage));
    return true;
}

SIZE CSDKPrint::GetMinSize(CDC*, CPrintInfo*) { return SIZE{0, 0}; }

void CSDKPrint::BeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
    // MakeDefaultFont leaves m_bFontSet false, so without a chosen font the height is worked out
    // again for the device of every job.
    if (!m_bFontSet || m_nFontHeight == 0) MakeDefaultFont(pDC);
    m_nEndOffset = 0;
    // Needs m_nFirstPage from PreparePrinting. A longer printout has to call SetPageCount again
    // after this, or it stays at one page.
    SetPageCount(pInfo, 1);
    m_bPrepared = true;
    m_bModified = false;
}

void CSDKPrint::PrintPage(CDC*, CPrintInfo*) {}

void CSDKPrint::EndPrinting(CDC*, CPrintInfo*) { m_bPrepared = false; }

bool CSDKPrint::SetPrintFont(int nIndex, const LOGFONT* pFont) {
    // Index 0 is the only font slot. A null font returns to the default face and clears the
    // height, so that BeginPrinting computes a new one.
    if (nIndex != 0) return false;
    if (!pFont) {
        m_bFontSet = false;
        m_nFontHeight = 0;
        m_strFontFace = kDefaultFace;
        return true;
    }
    // Zero is the mark for "no height yet" in BeginPrinting, so it cannot be accepted as a chosen
    // height.
    if (pFont->lfHeight == 0) return false;
    m_nFontHeight = pFont->lfHeight;
    // The search is bounded by the array, because a face name that fills it completely would have
    // no terminator to stop at.
    const std::size_t length = std::find(std::begin(pFont->lfFaceName), std::end(pFont->lfFaceName), L'\0') -
                               std::begin(pFont->lfFaceName);
    m_strFontFace = length ? CString(pFont->lfFaceName, static_cast<int>(length)) : CString(kDefaultFace);
    m_bFontSet = true;
    return true;
}

int CSDKPrint::GetFirstPage() const { return m_nFirstPage; }

int CSDKPrint::GetPageCount() const { return m_nPageCount; }

void CSDKPrint::SetEnabled(bool enabled) { m_bEnabled = enabled; }

void CSDKPrint::SetPrintSource(CBasePoolMethod* method, CDevice* device) {
    m_pPrintSource = method;
    m_pDevice = device;
    m_bPrintMethod = method != nullptr;
}

CRWConfig* CSDKPrint::GetRWConfig() const { return m_pDevice ? m_pDevice->GetRWConfig() : nullptr; }

CROConfig* CSDKPrint::GetROConfig() const { return m_pDevice ? m_pDevice->GetROConfig() : nullptr; }

void CSDKPrint::SetPageCount(CPrintInfo* pInfo, int pages) {
    // At least one page is kept, so the last page never falls below the first. First page 4 with 3
    // pages gives 4 + 3 - 1 = 6.
    m_nPageCount = std::max(pages, 1);
    m_nLastPage = m_nFirstPage + m_nPageCount - 1;
    if (pInfo && pInfo->m_pPD) pInfo->SetMaxPage(static_cast<UINT>(m_nLastPage));
}

bool CSDKPrint::IsOwnPage(UINT page) const {
    return page >= static_cast<UINT>(m_nFirstPage) && page <= static_cast<UINT>(m_nLastPage);
}

void CSDKPrint::MakeDefaultFont(CDC* pDC) {
    int height = kDefaultPoints;
    if (pDC && pDC->m_hDC) {
        // 10 points in device pixels, then into the context's logical units,
        // so that the font has its size under any mapping mode.
        POINT extent[2] = {{0, 0}, {0, MulDiv(kDefaultPoints, pDC->GetDeviceCaps(LOGPIXELSY), 72)}};
        // Converting two points and taking their difference cancels the origin of the mapping; the
        // absolute value below covers modes whose y axis points up. At 600 dpi the extent is 10 *
        // 600 / 72, rounded to 83 pixels.
        pDC->DPtoLP(extent, 2);
        height = std::abs(extent[1].y - extent[0].y);
    }
    // A negative LOGFONT height asks for the character height instead of the cell height. The
    // lower bound of 1 keeps a coarse mapping from yielding 0, which would read as "not set".
    m_nFontHeight = -std::max(height, 1);
}

// ---- CSDKPrintOEM ---------------------------------------------------------------

CSDKPrintOEM::CSDKPrintOEM() = default;

CSDKPrintOEM::~CSDKPrintOEM() = default;

void CSDKPrintOEM::EndPrinting(CDC*, CPrintInfo*) {}

bool CSDKPrintOEM::GetPrintText(int key, CString& text) const {
    // Emptied first, so a key without an entry does not leave the caller's old text in place.
    text.Empty();
    return m_TextMap.Lookup(key, text);
}

// ---- CSDKPrintMap ---------------------------------------------------------------

CSDKPrintMap::~CSDKPrintMap() { RemoveAll(); }

// The map keeps ownership. The lock covers only the search, so the pointer is valid only until
// SetPrint, ReleasePrint or RemoveAll deletes that print.
CSDKPrint* CSDKPrintMap::GetPrint(long devNo, long channel) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    auto it = m_Map.find(MakeKey(devNo, channel));
    return it == m_Map.end() ? nullptr : it->second;
}

void CSDKPrintMap::SetPrint(long devNo, long channel, CSDKPrint* print) {
    CSDKPrint* replaced = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        CSDKPrint*& slot = m_Map[MakeKey(devNo, channel)];
        // Storing the same pointer again must not delete it, as the slot would then hold a dead
        // object. Otherwise the map takes over the new print and deletes the old one.
        if (slot != print) replaced = slot;
        slot = print;
    }
    delete replaced;  // outside the lock: a print's destructor is module code
}

bool CSDKPrintMap::ReleasePrint(long devNo, long channel) {
    CSDKPrint* released = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        auto it = m_Map.find(MakeKey(devNo, channel));
        if (it == m_Map.end() || !it->second) return false;
        // The entry stays with a null pointer: HasKey and GetCount still see it, GetPrint returns
        // null, and a second release returns false.
        released = std::exchange(it->second, nullptr);
    }
    delete released;
    return true;
}

void CSDKPrintMap::RemoveAll() {
    std::unordered_map<std::int64_t, CSDKPrint*> held;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        // Taking the whole content out under the lock lets the destructors run without it, and one
        // that calls back into the map finds it empty instead of deadlocking.
        held.swap(m_Map);
    }
    for (auto& entry : held) delete entry.second;
}

// TRUE means that the key exists; value can still be null after ReleasePrint. On a miss value is
// left untouched.
BOOL CSDKPrintMap::Lookup(std::int64_t key, CSDKPrint*& value) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    auto it = m_Map.find(key);
    if (it == m_Map.end()) return FALSE;
    value = it->second;
    return TRUE;
}

INT_PTR CSDKPrintMap::GetCount() const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return static_cast<INT_PTR>(m_Map.size());
}

bool CSDKPrintMap::HasKey(long devNo, long channel) const {
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Map.count(MakeKey(devNo, channel)) != 0;
}
