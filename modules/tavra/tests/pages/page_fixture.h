// A method page as the property control holds it, without the control: a
// stand-in owner with the helper window the page is created in and the
// configurations the page asks for, a pool method with its own common part,
// and the page made, shown and saved as the sheet does it.
#pragma once

#include <memory>

#include "TavraCommonDetectorMethod.h"
#include "TavraROConfig.h"
#include "Tavra_DetectorRWConfig.h"
#include "Tavra_MathDetectorRWConfig.h"
#include "kvo/base/assert.h"
#include "pages_fixture.h"
#include "tavra_test_module.h"

namespace pages_test {

// What a page uses of its property control.
class TestProperty {
public:
    TestProperty() {
        m_HelperDlg.CreateEx(0, L"STATIC", L"sheet", WS_POPUP | WS_VISIBLE, 0, 0, 800, 400, nullptr, nullptr);
    }
    ~TestProperty() {
        if (m_HelperDlg.GetSafeHwnd()) m_HelperDlg.DestroyWindow();
        drive::pump();
        CWnd::DeleteTempMap();
    }
    CSubDeviceRWConfig* GetSubDeviceRWConfig() { return m_pRW; }
    CROConfig* GetROConfig() { return m_pRO; }

    CWnd m_HelperDlg;
    CSubDeviceRWConfig* m_pRW = nullptr;
    CROConfig* m_pRO = nullptr;
};

template <template <class> class PageTemplate, class Pool>
class PageTest : public ::testing::Test {
protected:
    using Page = PageTemplate<TestProperty>;

    PageTest() {
        owner_.m_pRW = &detectorRW_;
        owner_.m_pRO = &ro_;
        ro_.SetFW(L"2.0.0");
    }
    ~PageTest() override {
        if (page_ && page_->GetSafeHwnd()) page_->DestroyWindow();
        page_.reset();
        module_.setDemo(false);
        drive::pump();
    }

    // Makes the page in the owner's window, as the sheet inserts it.
    void open(bool readOnly = false) {
        kvo::user::clearMessageBoxLog();
        if (page_ && page_->GetSafeHwnd()) page_->DestroyWindow();
        page_ = std::make_unique<Page>(&owner_, &pool_);
        page_->SetReadOnly(readOnly);
        ASSERT_TRUE(page_->Create(page_->GetTemplateID(), &owner_.m_HelperDlg));
        page_->ShowWindow(SW_SHOW);
        drive::pump();
    }
    // The sheet's save of the page; false when the page refused.
    bool save() { return page_->UpdateData(TRUE) == TRUE; }
    void reload() { page_->UpdateData(FALSE); }

    HWND item(int id) const { return ::GetDlgItem(page_->GetSafeHwnd(), id); }
    std::wstring selected(int id) const { return drive::selectionText(item(id)); }
    int count(int id) const { return static_cast<int>(::SendMessage(item(id), CB_GETCOUNT, 0, 0)); }
    bool enabled(int id) const { return drive::isEnabled(item(id)); }
    bool readOnlyEdit(int id) const { return (::GetWindowLongW(item(id), GWL_STYLE) & ES_READONLY) != 0; }
    std::wstring text(int id) const { return drive::text(item(id)); }

    CTavraCommonDetectorMethod& common() { return *pool_.GetTavraCommon(); }
    TAVRA_CONFIG_PARS& config() { return common().m_ConfigPars; }

    tavra_test::TavraTestModule module_;
    CTavra_DetectorRWConfig detectorRW_;
    CTavraROConfig ro_;
    TestProperty owner_;
    Pool pool_{FALSE};
    std::unique_ptr<Page> page_;
};

}  // namespace pages_test
