// The property control's method exchange with the station: a method goes
// in, the pages show it, an edit made on a page comes back out, Changed
// tells edits apart from a method merely handed over, and a method edited
// while bound carries the device's configuration and texts to a control
// that is not bound.
#include <gtest/gtest.h>

#include "propctl_fixture.h"

namespace {

using namespace proptest;
namespace drive = kvo::user::drive;
using kvo::sdk::test::FakeDevice;
using kvo::sdk::test::FakeROConfig;
using kvo::sdk::test::FakeRWConfig;

class PropertyMethod : public ::testing::Test {
protected:
    // Starts from -1, a value that no test expects, so a call that writes no answer is told apart
    // from 0 (unchanged), 1 (edited) and 2 (the pages failed).
    short changed(IBaseProperty* control, HRESULT expected = S_OK) {
        short value = -1;
        EXPECT_EQ(control->get_Changed(&value), expected);
        return value;
    }
    PropModule module;
};

// Follows one edit the whole way: 40 is shown, 75 is typed, and get_Changed notices it without a
// separate save. The tree then holds 75 beside the untouched rate of 5, and taking the method
// resets the comparison, so Changed falls back to 0.
TEST_F(PropertyMethod, AnEditOnAPageReachesTheMethodTakenBack) {
    frametest::Hosted<CPropDetectorControl> host;
    ASSERT_EQ(host.activate(), S_OK);
    auto method = methodTree(40.0, 5.0);
    ASSERT_EQ(giveMethod(host.control, method.get()), S_OK);

    HWND range = drive::findById(host.window(), IDC_PROPCTL_RANGE);
    ASSERT_TRUE(range);
    EXPECT_EQ(drive::text(range), L"40");
    EXPECT_EQ(changed(host.control), 0) << "a method handed over is not an edit";

    ASSERT_TRUE(drive::type(range, L"75"));
    EXPECT_EQ(changed(host.control), 1);

    CKeyNode out(L"Method");
    ASSERT_EQ(takeMethod(host.control, out), S_OK);
    EXPECT_EQ(treeRange(out), 75.0);
    EXPECT_EQ(treeRate(out), 5.0);
    EXPECT_EQ(changed(host.control), 0) << "the method taken back is the new reference";
}

TEST_F(PropertyMethod, APageThatRefusesItsDataMakesChangedFail) {
    frametest::Hosted<CPropDetectorControl> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(giveMethod(host.control, methodTree(40.0, 5.0).get()), S_OK);
    // RangePage accepts 0 to 1000, so 5000 is refused as soon as the page has to give up its data.
    ASSERT_TRUE(drive::type(drive::findById(host.window(), IDC_PROPCTL_RANGE), L"5000"));

    drive::Script script;
    // MFC reports a failed range check in a message box; the answer has to be scripted before the
    // call that raises it, or the box would wait for a user.
    script.answer(IDOK);  // the page's refusal
    EXPECT_EQ(changed(host.control, E_FAIL), 2);
    EXPECT_EQ(host.control->InterfaceUpdateData(1), E_FAIL);
    // 0 goes the other way, from the method to the pages, where MFC's range check does not refuse
    // a value.
    EXPECT_EQ(host.control->InterfaceUpdateData(0), S_OK);
}

// The method's text travels through the control's own item (role 5),
// whether or not that item is shown.
TEST_F(PropertyMethod, TheMethodTextIsExchangedWithItsItem) {
    frametest::Hosted<CPropDetectorControl> host;
    ASSERT_EQ(host.activate(), S_OK);
    CPropPool pool;
    pool.SetDefault();
    // The default range is 10000, which the page shows but would refuse on the save below; 40
    // keeps that save from failing for a reason unrelated to the text.
    pool.m_Specific.m_dRange = 40.0;  // inside what the range page accepts
    pool.m_strMethodText = L"isocratic, 20 min";
    CKeyNode method(L"Method");
    pool.Save(&method);
    ASSERT_EQ(giveMethod(host.control, &method), S_OK);
    HWND text = ::GetDlgItem(host.window(), 213);
    EXPECT_EQ(drive::text(text), L"isocratic, 20 min");

    ::SetWindowTextW(text, L"gradient B");
    // Saving the pages comes before the method is taken, so that the new text of the item is in
    // the tree that comes back.
    ASSERT_EQ(host.control->InterfaceUpdateData(1), S_OK);
    CKeyNode out(L"Method");
    ASSERT_EQ(takeMethod(host.control, out), S_OK);
    CPropPool back;
    ASSERT_TRUE(back.Load(&out));
    EXPECT_EQ(back.m_strMethodText, CString(L"gradient B"));
}

TEST_F(PropertyMethod, CountsOtherThanTheTreeFormAreRefused) {
    frametest::Hosted<CPropDetectorControl> host;
    ASSERT_EQ(host.activate(), S_OK);
    auto method = methodTree(40.0, 5.0);
    for (LONG count : {0, 1, 17}) {
        EXPECT_EQ(host.control->SetMethod(reinterpret_cast<BYTE*>(method.get()), count), E_INVALIDARG) << count;
    }
    // The count is checked before the pages are made, so a refused call does not even start
    // creating them.
    EXPECT_EQ(host.control->pagesCreated, 0) << "a refused method changes nothing";

    EXPECT_EQ(host.control->GetMethod(reinterpret_cast<BYTE*>(method.get()), nullptr), E_INVALIDARG);
    EXPECT_EQ(host.control->get_Changed(nullptr), E_INVALIDARG);
    CKeyNode untouched(L"Method");
    LONG count = 0;
    // With a count of 0 the control only tells which form it uses: it answers -1 and leaves the
    // tree empty. A caller has to ask again with -1 to get the method itself.
    EXPECT_EQ(host.control->GetMethod(reinterpret_cast<BYTE*>(&untouched), &count), S_OK);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(untouched.GetChildCount(), 0) << "only -1 asks for the method";
}

TEST_F(PropertyMethod, NoMethodGivesTheDefaultsAndPagesAreMadeOnce) {
    frametest::Hosted<CPropDetectorControl> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(giveMethod(host.control, nullptr), S_OK);
    // The default lies above the page's limit of 1000, yet it is shown, since the limit matters
    // only when the page is saved.
    EXPECT_EQ(drive::text(drive::findById(host.window(), IDC_PROPCTL_RANGE)), L"10000");

    // The second method reuses the pages of the first. Its range of 12 is one the page accepts, so
    // get_Changed below can read the pages and answer 0.
    ASSERT_EQ(giveMethod(host.control, methodTree(12.0, 5.0).get()), S_OK);
    EXPECT_EQ(host.control->pagesCreated, 1);
    EXPECT_EQ(drive::text(drive::findById(host.window(), IDC_PROPCTL_RANGE)), L"12");
    EXPECT_EQ(changed(host.control), 0);

    // The page that asks for no tab has none; the others keep their order.
    HWND tabs = ::GetDlgItem(host.window(), 2060);
    ASSERT_TRUE(tabs);
    // CreatePages adds three pages, but HiddenPage passes false for its tab, which leaves two:
    // Range at index 0 and Rate at index 1.
    EXPECT_EQ(::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
    ASSERT_TRUE(drive::choose(tabs, 1));
    EXPECT_EQ(drive::selectionText(tabs), L"Rate");
    EXPECT_TRUE(drive::isVisible(drive::findById(host.window(), IDC_PROPCTL_RATE)));
}

TEST_F(PropertyMethod, FailedPageCreationIsTriedAgainByTheNextMethod) {
    frametest::Hosted<CPropDetectorControl> host;
    ASSERT_EQ(host.activate(), S_OK);
    host.control->failPages = true;
    EXPECT_EQ(giveMethod(host.control, methodTree(12.0, 5.0).get()), E_FAIL);
    host.control->failPages = false;
    EXPECT_EQ(giveMethod(host.control, methodTree(13.0, 5.0).get()), S_OK);
    // The counter goes up before failPages is looked at, so it counts attempts: the failed one and
    // the one that succeeded.
    EXPECT_EQ(host.control->pagesCreated, 2);
    EXPECT_EQ(drive::text(drive::findById(host.window(), IDC_PROPCTL_RANGE)), L"13");
}

TEST_F(PropertyMethod, WithoutAWindowTheMethodLoadsButThePagesCannotExchange) {
    frametest::Hosted<CPropDetectorControl> host;  // never activated
    kvo::base::AssertCapture asserts;
    // The failure comes from showing the pages, after the tree was loaded. E_FAIL therefore does
    // not mean that the old method is still in place: the pages have been created and the range is
    // already 12.
    EXPECT_EQ(giveMethod(host.control, methodTree(12.0, 5.0).get()), E_FAIL);
    EXPECT_EQ(host.control->pagesCreated, 1);
    EXPECT_EQ(host.control->m_pMethod->range(), 12.0);
    EXPECT_EQ(changed(host.control, E_FAIL), 2);
    EXPECT_EQ(host.control->InterfaceUpdateData(0), E_FAIL);
}

// A method edited on a bound control carries the device's configurations,
// the channel's index and flag and the device's texts; an unbound control
// edits with them and hands them on unchanged.
TEST_F(PropertyMethod, TheStoredConfigurationTravelsToAnUnboundControl) {
    // The device gets its title, serial and texts before a control is bound to it, so that they
    // are there when the bound control writes its method.
    FakeDevice* device = module.addDevice(1);
    ASSERT_TRUE(device);
    device->GetFakeConfig()->m_strTitle = L"Bench 3";
    dynamic_cast<FakeROConfig*>(device->GetROConfig())->m_strSerial = L"SN-77";
    device->SetText(10000, L"Lab Detector");
    device->SetText(10005, L"firmware 2.1");

    // Declared outside the block so that the tree outlives the bound control that fills it.
    CKeyNode edited(L"Method");
    {
        frametest::Hosted<CPropDetectorControl> bound;
        ASSERT_EQ(bound.activate(), S_OK);
        ASSERT_EQ(bound.control->put_Device(1, 0, nullptr), S_OK);
        ASSERT_EQ(giveMethod(bound.control, methodTree(40.0, 5.0).get()), S_OK);
        ASSERT_EQ(takeMethod(bound.control, edited), S_OK);
    }
    // Both start with values the stored configuration must overwrite: the index becomes 0 and the
    // flag true.
    int index = -1;
    bool flag = false;
    FakeRWConfig rw;
    FakeROConfig ro;
    ASSERT_TRUE(ReadStoredConfig(&edited, index, flag, &rw, &ro));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(flag) << "channel 0 speaks for the device";
    EXPECT_EQ(rw.m_strTitle, CString(L"Bench 3"));

    // This control never gets put_Device, so the title, serial and caption it shows have to come
    // from the tree, although device 1 is still registered.
    frametest::Hosted<CPropDetectorControl> unbound;
    ASSERT_EQ(unbound.activate(), S_OK);
    ASSERT_EQ(giveMethod(unbound.control, &edited), S_OK);
    EXPECT_TRUE(unbound.control->m_bFakeConfig);
    EXPECT_EQ(dynamic_cast<FakeRWConfig*>(unbound.control->GetRWConfig())->m_strTitle, CString(L"Bench 3"));
    EXPECT_EQ(dynamic_cast<FakeROConfig*>(unbound.control->GetROConfig())->m_strSerial, CString(L"SN-77"));
    // The caption is built from text 10000, "Lab Detector", followed by the channel's name.
    EXPECT_EQ(drive::text(::GetDlgItem(unbound.window(), 1001)), L"Lab Detector - Detector");

    CKeyNode again(L"Method");
    ASSERT_EQ(takeMethod(unbound.control, again), S_OK);
    FakeRWConfig rwAgain;
    FakeROConfig roAgain;
    // Reset, so that the results of the first reading cannot pass for those of the second.
    index = -1;
    flag = false;
    ASSERT_TRUE(ReadStoredConfig(&again, index, flag, &rwAgain, &roAgain));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(flag);
    EXPECT_EQ(rwAgain.m_strTitle, CString(L"Bench 3"));
    EXPECT_EQ(roAgain.m_strSerial, CString(L"SN-77"));
    CInfoTextMap texts;
    ASSERT_TRUE(ReadInfoTexts(&again, texts));
    CString text;
    // Lookup comes first, so a missing entry fails the check instead of comparing the text left
    // from an earlier lookup.
    EXPECT_TRUE(texts.Lookup(10000, text) && text == L"Lab Detector");
    EXPECT_TRUE(texts.Lookup(10005, text) && text == L"firmware 2.1");
}

TEST_F(PropertyMethod, OnlyABoundControlReportsAChangedMethod) {
    module.addDevice(1);
    frametest::Hosted<CPropDetectorControl> host;
    ASSERT_EQ(host.activate(), S_OK);
    ASSERT_EQ(giveMethod(host.control, methodTree(40.0, 5.0).get()), S_OK);
    CKeyNode out(L"Method");
    // The edit from 40 to 41 is a real change; the count stays 0 below only because no device is
    // bound.
    ASSERT_TRUE(drive::type(drive::findById(host.window(), IDC_PROPCTL_RANGE), L"41"));
    ASSERT_EQ(host.control->InterfaceUpdateData(1), S_OK);
    ASSERT_EQ(takeMethod(host.control, out), S_OK);
    EXPECT_EQ(host.control->methodChanges, 0) << "unbound";

    // Binding comes after the method was given, and the control goes on with it: 42 is typed over
    // 41 and reported once. Taking the method again without an edit leaves the count at 1.
    ASSERT_EQ(host.control->put_Device(1, 1, nullptr), S_OK);
    ASSERT_TRUE(drive::type(drive::findById(host.window(), IDC_PROPCTL_RANGE), L"42"));
    ASSERT_EQ(host.control->InterfaceUpdateData(1), S_OK);
    ASSERT_EQ(takeMethod(host.control, out), S_OK);
    EXPECT_EQ(host.control->methodChanges, 1);
    ASSERT_EQ(takeMethod(host.control, out), S_OK);
    EXPECT_EQ(host.control->methodChanges, 1) << "the same method again is no change";
}

// Each control answers for the interface of its own kind and refuses that of the other.
// IBaseProperty is refused too, even though the helpers here use the controls through that type,
// so a client has to ask for the kind's interface.
TEST_F(PropertyMethod, TheKindInterfaceIsAnsweredTheBaseInterfaceIsNot) {
    frametest::Hosted<CPropDetectorControl> detector;
    frametest::Hosted<CPropPDAControl> pda;
    struct Case {
        IUnknown* object;
        const IID* iid;
        HRESULT expected;
    };
    const Case cases[] = {
        {detector.control->GetUnknown(), &IID_IDetectorProperty, S_OK},
        {detector.control->GetUnknown(), &IID_IBaseProperty, E_NOINTERFACE},
        {detector.control->GetUnknown(), &IID_IPDAProperty, E_NOINTERFACE},
        {detector.control->GetUnknown(), &IID_IOleObject, S_OK},
        {pda.control->GetUnknown(), &IID_IPDAProperty, S_OK},
        {pda.control->GetUnknown(), &IID_IBaseProperty, E_NOINTERFACE},
        {pda.control->GetUnknown(), &IID_IDetectorProperty, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that Release is called only for an interface this case handed
        // out; a successful QueryInterface adds a reference that must be given back.
        IUnknown* answer = nullptr;
        EXPECT_EQ(c.object->QueryInterface(*c.iid, reinterpret_cast<void**>(&answer)), c.expected);
        if (answer) answer->Release();
    }
}

// The station sizes the control from its extent: the template's size.
TEST_F(PropertyMethod, TheExtentIsTheTemplatesSize) {
    frametest::Hosted<CPropDetectorControl> host;
    CComPtr<IOleObject> ole;
    ASSERT_EQ(host.control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
    SIZEL extent{};
    ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    // The template is 480 by 250 dialog units. The expected size goes through whole pixels before
    // it becomes HIMETRIC, the unit of GetExtent, because converting directly could round
    // differently.
    SIZEL pixels{kvo::user::dialogUnitsToPixelsX(480), kvo::user::dialogUnitsToPixelsY(250)};
    SIZEL expected{};
    AtlPixelToHiMetric(&pixels, &expected);
    EXPECT_EQ(extent.cx, expected.cx);
    EXPECT_EQ(extent.cy, expected.cy);
}

TEST_F(PropertyMethod, ReadOnlyIsAnsweredAsOneAndAFactoryWithoutAboutBoxFails) {
    frametest::Hosted<CPropDetectorControl> host;
    kvo::base::AssertCapture asserts;  // no window: nothing to show the pages in
    short value = -1;
    // -1 is VARIANT_TRUE, as an automation client passes it; it is read back as 1, so callers
    // should test for nonzero and not compare with what they put in.
    ASSERT_EQ(host.control->put_ReadOnly(-1), S_OK);
    ASSERT_EQ(host.control->get_ReadOnly(&value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(host.control->get_ReadOnly(nullptr), E_INVALIDARG);
    EXPECT_EQ(host.control->About(), E_FAIL);
}

}  // namespace
