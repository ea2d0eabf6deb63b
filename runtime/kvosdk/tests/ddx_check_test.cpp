// Check-box exchange with truth values and with bits of a flag byte.
#include <gtest/gtest.h>

#include <afxwin.h>

#include "SDKFunctions.h"
#include "dialog_fixture.h"

namespace {

using namespace sdktest;

class CheckExchange : public DialogFunctions {
protected:
    void exchange(bool save, bool* value, int id = kCheck) {
        CDataExchange dx(CWnd::FromHandle(dialog_), save ? TRUE : FALSE);
        KvoDDXCheck(&dx, id, value);
    }
    void exchange(bool save, BYTE* flags, BYTE mask, int id) {
        CDataExchange dx(CWnd::FromHandle(dialog_), save ? TRUE : FALSE);
        KvoDDXCheck(&dx, id, flags, mask);
    }
    UINT checked(int id) const { return IsDlgButtonChecked(dialog_, id); }
};

TEST_F(CheckExchange, TruthValueBothWays) {
    bool value = true;
    exchange(false, &value);
    EXPECT_EQ(checked(kCheck), static_cast<UINT>(BST_CHECKED));
    ASSERT_TRUE(drive::click(item(kCheck)));  // the user unticks it
    exchange(true, &value);
    EXPECT_FALSE(value);
    BOOL wide = TRUE;
    CDataExchange store(CWnd::FromHandle(dialog_), TRUE);
    KvoDDXCheck(&store, kCheck, &wide);
    EXPECT_EQ(wide, FALSE);
}

TEST_F(CheckExchange, ThirdStateLeavesTheValue) {
    CheckDlgButton(dialog_, kTriState, BST_INDETERMINATE);
    for (bool start : {true, false}) {
        bool value = start;
        exchange(true, &value, kTriState);
        EXPECT_EQ(value, start);
    }
}

TEST_F(CheckExchange, FlagBitsChangeAloneInTheirByte) {
    // Two boxes on bits of one byte, as the sound settings use four.
    const int boxes[] = {kCheck, kTriState};
    const BYTE masks[] = {0x02, 0x04};
    BYTE flags = 0xA2;  // bit 1 set, bit 2 clear, high bits set
    for (int i = 0; i < 2; ++i) exchange(false, &flags, masks[i], boxes[i]);
    EXPECT_EQ(checked(kCheck), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(checked(kTriState), static_cast<UINT>(BST_UNCHECKED));
    CheckDlgButton(dialog_, kCheck, BST_UNCHECKED);
    CheckDlgButton(dialog_, kTriState, BST_CHECKED);
    for (int i = 0; i < 2; ++i) exchange(true, &flags, masks[i], boxes[i]);
    EXPECT_EQ(flags, 0xA4);
    EXPECT_EQ(asserts_.count(), 0u);
    exchange(true, &flags, 0, kCheck);  // no bit to exchange: a programming error
    EXPECT_EQ(flags, 0xA4);
    EXPECT_EQ(asserts_.count(), 1u);
}

}  // namespace
