// Painting through device contexts on the window's pixels: backgrounds,
// control drawing, owner draw, and PNG snapshots.
#include <cairo.h>

#include <filesystem>
#include <vector>

#include "kvo/user/drive.h"
#include "kvo/win/resource.h"
#include "test_support.h"

using namespace usertest;
namespace drive = kvo::user::drive;

namespace {

// Builds one control for a dialog template and adds the child and visible styles that each control
// here needs. Position and size are in dialog units, not pixels.
kvo::res::DialogControl paintControl(const wchar_t* cls, const wchar_t* text, int id, DWORD style, short x, short y,
                                     short cx, short cy) {
    kvo::res::DialogControl c;
    c.className = cls;
    c.text = text;
    c.id = static_cast<DWORD>(id);
    c.style = style | WS_CHILD | WS_VISIBLE;
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    return c;
}

// Looks through the client area and stops at the first pixel whose red, green and blue are all
// below 80. Strongly coloured pixels do not count: pure blue fails on its channel of 255. An empty
// client area gives false.
bool anyDark(HWND h) {
    RECT r;
    GetClientRect(h, &r);
    for (LONG y = 0; y < r.bottom; ++y)
        for (LONG x = 0; x < r.right; ++x) {
            COLORREF c = kvo::user::pixel(h, POINT{x, y});
            if (GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80) return true;
        }
    return false;
}

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        // A writable array rather than a pointer to a literal, because mkdtemp replaces the X
        // characters in place.
        char tmpl[] = "/tmp/kvo_user_paint_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

TEST_F(WindowTest, BitmapStaticShowsItsPicture) {
    HWND top = own(CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, nullptr, nullptr,
                                   nullptr, nullptr));
    HWND picture = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, 10, 10, 60, 40, top,
                                   reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_TRUE(picture);
    // A 20 x 10 picture, blue over red halves (32 bits per pixel, top row first).
    std::vector<DWORD> bits(20 * 10);
    // Each DWORD holds red in bits 16 to 23 and blue in the lowest byte, the reverse of a
    // COLORREF. So 0x000000FF is compared with RGB(0, 0, 255) below. Rows 0 to 4 are blue, and
    // rows 5 to 9 are red.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) bits[y * 20 + x] = y < 5 ? 0x000000FF : 0x00FF0000;
    HBITMAP bitmap = CreateBitmap(20, 10, 1, 32, bits.data());
    ASSERT_TRUE(bitmap);
    SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    // Setting the image only asks for a repaint; the pixels can be read once the pending messages
    // have run.
    drive::pump();
    EXPECT_EQ(kvo::user::pixel(picture, POINT{3, 2}), RGB(0, 0, 255));
    EXPECT_EQ(kvo::user::pixel(picture, POINT{3, 7}), RGB(255, 0, 0));
    EXPECT_EQ(kvo::user::pixel(picture, POINT{40, 30}), GetSysColor(COLOR_3DFACE)) << "outside the picture";

    // Centred on request.
    SetWindowLongW(picture, GWL_STYLE, GetWindowLongW(picture, GWL_STYLE) | SS_CENTERIMAGE);
    // The changed style alone does not redraw the control. Erasing as well removes the old picture
    // from the top left corner, which is checked below.
    InvalidateRect(picture, nullptr, TRUE);
    drive::pump();
    // The 60 x 40 control centres the 20 x 10 picture at (60 - 20) / 2 = 20 and (40 - 10) / 2 =
    // 15. The point (21, 16) is therefore pixel (1, 1) of the blue half, while (3, 2) now shows
    // background.
    EXPECT_EQ(kvo::user::pixel(picture, POINT{21, 16}), RGB(0, 0, 255));
    EXPECT_EQ(kvo::user::pixel(picture, POINT{3, 2}), GetSysColor(COLOR_3DFACE));
    // The window goes before the bitmap, so the control never refers to a deleted picture.
    DestroyWindow(top);
    DeleteObject(bitmap);
}

}  // namespace

TEST_F(WindowTest, DialogPaintsBackgroundControlsAndSnapshot) {
    kvo::res::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 160;
    t.cy = 90;
    t.caption = L"Paint";
    t.controls = {
        paintControl(L"STATIC", L"Label", 10, SS_LEFT, 5, 5, 40, 10),
        paintControl(L"STATIC", L"", 11, SS_LEFT, 50, 5, 40, 10),
        paintControl(L"EDIT", L"text", 12, WS_BORDER, 5, 20, 60, 12),
        paintControl(L"BUTTON", L"Check", 13, BS_AUTOCHECKBOX, 5, 40, 60, 10),
        paintControl(L"LISTBOX", L"", 14, WS_BORDER, 80, 20, 60, 40),
        paintControl(L"BUTTON", L"OK", IDOK, BS_DEFPUSHBUTTON, 100, 70, 50, 14),
    };
    HWND d = own(CreateDialogIndirectParamW(nullptr, &t, nullptr, nullptr, 0));
    ASSERT_TRUE(d);
    HWND list = GetDlgItem(d, 14);
    for (const wchar_t* s : {L"one", L"two"}) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // Selects the second row, "two", whose highlight is sampled further down.
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    // Sets the check mark before the snapshot and the pixel checks are made.
    drive::click(GetDlgItem(d, 13));

    TempDir dir;
    auto png = dir.path / "dialog.png";
    ASSERT_TRUE(kvo::user::snapshot(d, png));
    cairo_surface_t* img = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(img), CAIRO_STATUS_SUCCESS);
    RECT wr;
    GetWindowRect(d, &wr);
    // The dialog has a caption, so the picture is compared with the whole window rectangle and not
    // with the client area.
    EXPECT_EQ(cairo_image_surface_get_width(img), wr.right - wr.left);
    EXPECT_EQ(cairo_image_surface_get_height(img), wr.bottom - wr.top);
    cairo_surface_destroy(img);

    struct Case {
        HWND window;
        POINT at;
        COLORREF expect;
        const char* what;
    };
    RECT dc;
    GetClientRect(d, &dc);
    // The points are chosen to miss text, which would change the colour: x 70 lies right of "text"
    // in the edit field and x 50 right of the list's short words. In the list, y 24 falls in the
    // selected second row and y 40 below both rows.
    for (auto c : {Case{d, POINT{dc.right - 3, 3}, GetSysColor(COLOR_3DFACE), "dialog background"},
                   Case{GetDlgItem(d, 12), POINT{70, 5}, GetSysColor(COLOR_WINDOW), "edit field"},
                   Case{list, POINT{50, 16 + 8}, GetSysColor(COLOR_HIGHLIGHT), "selected row"},
                   Case{list, POINT{50, 40}, GetSysColor(COLOR_WINDOW), "empty list area"}}) {
        EXPECT_EQ(kvo::user::pixel(c.window, c.at), c.expect) << c.what;
    }
    EXPECT_TRUE(anyDark(GetDlgItem(d, 10))) << "the label's text is drawn";
    EXPECT_FALSE(anyDark(GetDlgItem(d, 11))) << "an empty label draws no text";
    EXPECT_TRUE(anyDark(GetDlgItem(d, 13))) << "check mark and text";
    // A point outside the client area gives CLR_INVALID rather than a colour of the frame.
    EXPECT_EQ(kvo::user::pixel(d, POINT{-1, -1}), CLR_INVALID);

    // A snapshot of a single control has the control's size.
    auto part = dir.path / "ok.png";
    ASSERT_TRUE(kvo::user::snapshot(GetDlgItem(d, IDOK), part));
    img = cairo_image_surface_create_from_png(part.c_str());
    RECT br;
    GetWindowRect(GetDlgItem(d, IDOK), &br);
    EXPECT_EQ(cairo_image_surface_get_width(img), br.right - br.left);
    cairo_surface_destroy(img);
}

TEST_F(WindowTest, DialogBackgroundTakesItsCtlColorDlgBrush) {
    kvo::res::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE;
    t.cx = 60;
    t.cy = 30;
    // Static so that the dialog procedure, a lambda without captures, can reach it.
    static HBRUSH tint = CreateSolidBrush(RGB(0x20, 0x80, 0x40));
    DLGPROC proc = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR {
        // For WM_CTLCOLORDLG a dialog procedure returns the brush itself as its result. FALSE for
        // other messages leaves them to the default handling.
        return msg == WM_CTLCOLORDLG ? reinterpret_cast<INT_PTR>(tint) : FALSE;
    };
    HWND tinted = own(CreateDialogIndirectParamW(nullptr, &t, nullptr, proc, 0));
    HWND plain = own(CreateDialogIndirectParamW(nullptr, &t, nullptr, nullptr, 0));
    ASSERT_TRUE(tinted && plain);
    // Paints both dialogs at once, so their pixels can be read without running a message loop.
    UpdateWindow(tinted);
    UpdateWindow(plain);
    EXPECT_EQ(kvo::user::pixel(tinted, POINT{5, 5}), RGB(0x20, 0x80, 0x40));
    EXPECT_EQ(kvo::user::pixel(plain, POINT{5, 5}), GetSysColor(COLOR_3DFACE)) << "no answer: the class brush";
}

TEST_F(WindowTest, OwnerDrawGetsADeviceContextThatDraws) {
    // The window procedure below cannot capture, so the colour and the counter are static. The
    // counter is set back to zero for repeated runs.
    static COLORREF fill = RGB(10, 200, 30);
    static int draws = 0;
    draws = 0;
    WNDCLASSW wc{};
    wc.lpszClassName = L"KvoOwnerDrawParent";
    // A system colour is passed as a class brush by its index plus one, which keeps index 0 apart
    // from a null brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_DRAWITEM) {
            auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
            ++draws;
            if (di->hDC) {
                HBRUSH b = CreateSolidBrush(fill);
                // rcItem covers the button in the coordinates of the given device context, so the
                // fill reaches the point (10, 10) checked below.
                FillRect(di->hDC, &di->rcItem, b);
                DeleteObject(b);
            }
            return TRUE;
        }
        return DefWindowProcW(h, m, wp, lp);
    };
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND top = own(CreateWindowExW(0, L"KvoOwnerDrawParent", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                   nullptr, nullptr, nullptr));
    HWND b = CreateWindowExW(0, L"Button", L"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 20, 20, 40, 30, top,
                             reinterpret_cast<HMENU>(5), nullptr, nullptr);
    ASSERT_TRUE(b);
    drive::pump();
    // A button may be drawn more than once while messages are pumped, so only a minimum is
    // required.
    EXPECT_GE(draws, 1);
    EXPECT_EQ(kvo::user::pixel(b, POINT{10, 10}), fill);
    EXPECT_EQ(kvo::user::pixel(top, POINT{5, 5}), GetSysColor(COLOR_WINDOW)) << "the class brush erased the parent";
    // The window is destroyed here rather than left to the fixture, because its class cannot be
    // unregistered while a window still uses it.
    DestroyWindow(top);
    UnregisterClassW(L"KvoOwnerDrawParent", nullptr);
}
