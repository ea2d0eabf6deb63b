// Menus as data, popup menus answered by the responder, and accelerators.
#include "kvo/user/drive.h"
#include "kvo/win/resource.h"
#include "test_support.h"

using namespace usertest;
namespace drive = kvo::user::drive;

namespace {
// Searches the recorded messages from the newest back, so after several commands the latest one is
// returned. With no WM_COMMAND on record the result has all bits set, and its low word 0xFFFF
// equals none of the command IDs used in these tests.
WPARAM lastCommand() {
    for (auto it = seen().rbegin(); it != seen().rend(); ++it)
        if (it->msg == WM_COMMAND) return it->wParam;
    return ~WPARAM(0);
}
}  // namespace

TEST_F(WindowTest, MenuItemsStatesAndPopups) {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    ASSERT_TRUE(AppendMenuW(file, MF_STRING, 100, L"&Open"));
    ASSERT_TRUE(AppendMenuW(file, MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(AppendMenuW(file, MF_STRING | MF_GRAYED, 101, L"&Save"));
    // Inserting at position 0 pushes the earlier items down. The order becomes 99, 100, separator,
    // 101, which is why the positions checked below are 0, 1 and 3.
    ASSERT_TRUE(InsertMenuW(file, 0, MF_BYPOSITION | MF_STRING, 99, L"&New"));
    ASSERT_TRUE(AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File"));
    EXPECT_FALSE(AppendMenuW(bar, MF_POPUP, 0x1234, L"bad")) << "a popup must be a menu";

    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(GetSubMenu(bar, 0), file);
    struct Case {
        int position;
        UINT id;
    };
    for (auto c : {Case{0, 99}, Case{1, 100}, Case{3, 101}}) EXPECT_EQ(GetMenuItemID(file, c.position), c.id);
    EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1)) << "a popup has no command";
    wchar_t text[16];
    // The count of 5 includes the ampersand of "&Open" but not the terminating null.
    EXPECT_EQ(GetMenuStringW(bar, 100, text, 16, MF_BYCOMMAND), 5) << "commands are found inside popups";
    EXPECT_STREQ(text, L"&Open");
    EXPECT_EQ(GetMenuState(bar, 101, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    // CheckMenuItem returns the state before the call: first 0 for an unchecked item, then
    // MF_CHECKED left by the first call.
    EXPECT_EQ(CheckMenuItem(bar, 100, MF_CHECKED), 0u);
    EXPECT_EQ(CheckMenuItem(bar, 100, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(EnableMenuItem(bar, 101, MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(GetMenuState(bar, 101, MF_BYCOMMAND) & MF_GRAYED, 0u);
    // No item has the ID 555, and -1 tells that apart from a previous state of 0.
    EXPECT_EQ(CheckMenuItem(bar, 555, MF_CHECKED), static_cast<DWORD>(-1));
    // Position 1 is "&Open", since "&New" was inserted ahead of it.
    ASSERT_TRUE(DeleteMenu(file, 1, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(file), 3);
    ASSERT_TRUE(DestroyMenu(bar));
    EXPECT_FALSE(IsMenu(file)) << "a menu takes its popups along";
}

TEST_F(WindowTest, PopupMenuChoiceReachesTheOwnerAsCommand) {
    HWND owner = own(makeWindow(nullptr, 0, WS_VISIBLE));
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 200, L"Copy");
    AppendMenuW(menu, MF_STRING | MF_GRAYED, 201, L"Paste");
    drive::Script script;
    // Each answer serves one popup, in order: 200 is chosen, 201 is refused because it is grayed,
    // and 200 goes to the TPM_RETURNCMD call. The fourth popup finds the script used up.
    script.menu(200).menu(201).menu(200);
    seen().clear();
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 10, 10, 0, owner, nullptr));
    // The chosen command is posted, so it reaches the owner's window procedure, and with it the
    // record, only once the queue is pumped.
    drive::pump();
    auto cmds = only({WM_COMMAND});
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(LOWORD(lastCommand()), 200);
    EXPECT_FALSE(TrackPopupMenu(menu, 0, 10, 10, 0, owner, nullptr)) << "a grayed item cannot be chosen";
    EXPECT_EQ(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, owner, nullptr), 200);
    // Pumping again gives a wrongly posted command the chance to show up; without it the unchanged
    // count below would prove nothing.
    drive::pump();
    EXPECT_EQ(only({WM_COMMAND}).size(), 1u) << "TPM_RETURNCMD answers instead of posting";
    // This has to be checked before the next popup, which is there to run past the end of the
    // script and be listed as unexpected.
    EXPECT_TRUE(script.finished());
    EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr));
    EXPECT_EQ(script.unexpected(), std::vector<std::wstring>{L"popup menu"});
    DestroyMenu(menu);
}

TEST_F(WindowTest, MenusAndAcceleratorsFromResources) {
    // The handle is just a number that serves as the key for the registered image. The load calls
    // and the final unregisterImages must use the same value.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(static_cast<ULONG_PTR>(0x7B000000));
    kvo::res::MenuTemplate mt;
    kvo::res::MenuItem popup{MF_POPUP, 0, L"&Edit", {{MF_STRING, 300, L"Cu&t", {}}, {MF_SEPARATOR, 0, L"", {}}}};
    mt.items.push_back(popup);
    std::vector<std::byte> accel;
    // Appends a 16-bit value with its low byte first: 300 is 0x012C and becomes the bytes 0x2C,
    // 0x01.
    auto put16 = [&](WORD v) {
        accel.push_back(static_cast<std::byte>(v & 0xFF));
        accel.push_back(static_cast<std::byte>(v >> 8));
    };
    // Each accelerator takes four words: flags, key, command and a zero pad, so the two entries
    // fill 16 bytes. The bit 0x80 marks the last entry of the table.
    for (auto [flags, key, cmd] : {std::tuple{FVIRTKEY | FCONTROL, WORD('X'), WORD(300)},
                                   std::tuple{FVIRTKEY | 0x80, WORD(VK_F5), WORD(301)}}) {
        put16(static_cast<WORD>(flags));
        put16(key);
        put16(cmd);
        put16(0);
    }
    kvo::res::ResourceImageBuilder b;
    b.add(kvo::res::ResId(RT_MENU), kvo::res::ResId(WORD(1)), 0, mt.encode());
    b.add(kvo::res::ResId(RT_ACCELERATOR), kvo::res::ResId(WORD(2)), 0, accel);
    // The image must be registered before LoadMenuW and LoadAcceleratorsW can find anything under
    // this handle.
    kvo::res::registerImage(module, kvo::res::ResourceImage::parse(b.build()));

    HMENU menu = LoadMenuW(module, MAKEINTRESOURCE(1));
    ASSERT_TRUE(menu);
    HMENU edit = GetSubMenu(menu, 0);
    ASSERT_TRUE(edit);
    EXPECT_EQ(GetMenuItemCount(edit), 2);
    EXPECT_EQ(GetMenuItemID(edit, 0), 300u);
    DestroyMenu(menu);

    HACCEL table = LoadAcceleratorsW(module, MAKEINTRESOURCE(2));
    ASSERT_TRUE(table);
    // With a null buffer the call copies nothing and returns the number of entries.
    EXPECT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 2);
    ACCEL copy[2];
    ASSERT_EQ(CopyAcceleratorTableW(table, copy, 2), 2);
    EXPECT_EQ(copy[1].key, VK_F5);
    EXPECT_EQ(copy[1].cmd, 301);
    EXPECT_EQ(copy[1].fVirt, FVIRTKEY) << "the end marker is not part of the entry";

    HWND w = own(makeWindow());
    struct Case {
        UINT msg;
        WPARAM key;
        std::vector<int> held;
        bool translated;
        WORD cmd;
    };
    // Modifiers must match exactly: the Ctrl+X entry fires neither for a bare X nor for
    // Ctrl+Shift+X. F5 fires on the key press but not on its release.
    for (const auto& c : std::vector<Case>{{WM_KEYDOWN, 'X', {VK_CONTROL}, true, 300},
                                           {WM_KEYDOWN, 'X', {}, false, 0},
                                           {WM_KEYDOWN, 'X', {VK_CONTROL, VK_SHIFT}, false, 0},
                                           {WM_KEYDOWN, VK_F5, {}, true, 301},
                                           {WM_KEYUP, VK_F5, {}, false, 0}}) {
        for (int k : c.held) kvo::user::setKeyDown(k, true);
        seen().clear();
        MSG m{w, c.msg, c.key, 0, 0, {}};
        EXPECT_EQ(TranslateAcceleratorW(w, table, &m) != 0, c.translated) << c.key;
        auto cmds = only({WM_COMMAND});
        EXPECT_EQ(cmds.size(), c.translated ? 1u : 0u);
        if (c.translated && !cmds.empty()) {
            EXPECT_EQ(LOWORD(lastCommand()), c.cmd);
            EXPECT_EQ(HIWORD(lastCommand()), 1) << "accelerator commands carry 1";
        }
        // The key state outlives the loop pass, so a key left down here would change the outcome
        // of the next case.
        for (int k : c.held) kvo::user::setKeyDown(k, false);
    }
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    // A destroyed table reports zero entries.
    EXPECT_EQ(CopyAcceleratorTableW(table, nullptr, 0), 0);
    kvo::res::unregisterImages(module);
}
