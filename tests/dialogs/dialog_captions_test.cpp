// Every caption of every dialog template fits its control. The templates were
// laid out for the dialog fonts their scripts name; a face drawn wider than the
// one they were laid out for cuts "Detector Configuration" to "ctor Configur".
// Each library's templates are read from the built file, created by the window
// system, and each button and static text is measured in the font its control
// was given, in the room the control draws it in.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kvo/win/codepage.h"
#include "kvo/win/resource.h"

namespace {

std::vector<std::filesystem::path> dialogLibraries() {
    std::vector<std::filesystem::path> files;
    std::stringstream list(KVO_DIALOG_LIBRARIES);
    for (std::string file; std::getline(list, file, '|');)
        if (!file.empty()) files.emplace_back(file);
    return files;
}

std::wstring upper(std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

std::string narrow(const std::wstring& s) { return kvo::win::toUtf8(s); }

// Where and how a control draws its caption (as the window system paints
// buttons and static texts); `text` empty when the control shows no caption.
struct CaptionRoom {
    std::wstring text;
    int width = 0, height = 0;
    UINT format = 0;
};

CaptionRoom roomOf(const kvo::res::DialogControl& c, const RECT& client) {
    CaptionRoom room;
    if (c.textOrdinal || c.text.empty()) return room;
    const int w = client.right - client.left, h = client.bottom - client.top;
    const std::wstring cls = upper(c.className);
    if (cls == L"BUTTON") {
        const DWORD type = c.style & BS_TYPEMASK;
        const bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW ||
                          (c.style & BS_PUSHLIKE);
        if (push) {
            // Inside the raised edge, two pixels each side.
            room = {c.text, w - 4, h - 4, (c.style & BS_MULTILINE) ? UINT(DT_WORDBREAK) : UINT(DT_SINGLELINE)};
        } else if (type == BS_GROUPBOX) {
            room = {L" " + c.text + L" ", w - 16, h, DT_SINGLELINE};
        } else {
            room = {c.text, w - 17, h, DT_SINGLELINE};  // after the 13-pixel mark and its 4-pixel gap
        }
    } else if (cls == L"STATIC") {
        const DWORD type = c.style & SS_TYPEMASK;
        if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP)
            return room;
        const bool single = type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP || (c.style & SS_CENTERIMAGE);
        room = {c.text, w, h, single ? UINT(DT_SINGLELINE) : UINT(DT_WORDBREAK)};
        if (c.style & SS_NOPREFIX) room.format |= DT_NOPREFIX;
    }
    return room;
}

// The caption's failure to fit, or empty when it fits: wider than the room, or
// wrapped onto more lines than the control's height holds (at least one).
std::string misfit(HDC dc, const CaptionRoom& room) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    RECT r{0, 0, room.width, 0};
    DrawTextW(dc, room.text.c_str(), static_cast<int>(room.text.size()), &r, room.format | DT_CALCRECT);
    const int width = r.right - r.left, lines = tm.tmHeight > 0 ? (r.bottom - r.top) / tm.tmHeight : 1;
    const int linesHeld = std::max(1, room.height / std::max(1, static_cast<int>(tm.tmHeight)));
    std::ostringstream why;
    if (width > room.width) why << "needs " << width << " px, has " << room.width;
    if ((room.format & DT_WORDBREAK) && lines > linesHeld)
        why << "wraps onto " << lines << " lines, room for " << linesHeld;
    return why.str();
}

INT_PTR CALLBACK quietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Captions a module puts over its template's text at run time, the longest one
// each control shows: (library, dialog, control) -> caption.
struct RuntimeCaption {
    const char* library;
    WORD dialog;
    DWORD control;
    const wchar_t* caption;
};
constexpr RuntimeCaption kRuntimeCaptions[] = {
    // The monitors' status button: "<kind> Configuration".
    {"libKvoVakuTavra.so", 1101, 214, L"Detector Configuration"},
    {"libKvoVakuTavra.so", 1102, 214, L"PDA Detector Configuration"},
    {"libKvoVakuTavra.so", 1103, 214, L"Detector Configuration"},
};

// The caption the control shows: the run-time one where the module sets one.
std::wstring shownCaption(const std::string& library, const kvo::res::ResId& dialog,
                          const kvo::res::DialogControl& control) {
    for (const RuntimeCaption& r : kRuntimeCaptions)
        if (library == r.library && !dialog.isName() && dialog.ordinal() == r.dialog && control.id == r.control)
            return r.caption;
    return control.text;
}

TEST(DialogCaptions, EveryCaptionFitsItsControl) {
    const auto libraries = dialogLibraries();
    ASSERT_FALSE(libraries.empty());
    int dialogs = 0, captions = 0;
    for (const auto& file : libraries) {
        const kvo::res::ResourceImage image = kvo::res::ResourceImage::fromFile(file);
        for (const kvo::res::ResourceEntry& entry : image.entries()) {
            if (entry.type.isName() || entry.type.ordinal() != 5) continue;  // RT_DIALOG
            kvo::res::DialogTemplate t = kvo::res::DialogTemplate::parse(entry.data);
            const std::string where = file.filename().string() + " dialog " + entry.name.toString();
            // Only the captions are under test: the controls of other classes
            // (a module's own, the grid, the rich edit) stay out, so the
            // dialog comes up without the module that registers them. A
            // child page stands alone as a pop-up.
            std::vector<kvo::res::DialogControl> original;
            for (const auto& c : t.controls) {
                const std::wstring cls = upper(c.className);
                if (cls != L"BUTTON" && cls != L"STATIC") continue;
                original.push_back(c);
                original.back().text = shownCaption(file.filename().string(), entry.name, c);
            }
            t.controls = original;
            for (std::size_t i = 0; i < t.controls.size(); ++i) t.controls[i].id = static_cast<DWORD>(1000 + i);
            t.style = (t.style & ~(WS_CHILD | DS_CONTROL | WS_VISIBLE)) | WS_POPUP;
            HWND dlg = CreateDialogIndirectParamW(nullptr, &t, nullptr, quietDialog, 0);
            ASSERT_NE(dlg, nullptr) << where;
            ++dialogs;
            HDC dc = CreateCompatibleDC(nullptr);
            for (std::size_t i = 0; i < original.size(); ++i) {
                HWND ctl = GetDlgItem(dlg, static_cast<int>(1000 + i));
                ASSERT_NE(ctl, nullptr) << where << " control " << i;
                RECT client;
                GetClientRect(ctl, &client);
                const CaptionRoom room = roomOf(original[i], client);
                if (room.text.empty()) continue;
                ++captions;
                HFONT font = reinterpret_cast<HFONT>(SendMessageW(ctl, WM_GETFONT, 0, 0));
                ASSERT_NE(font, nullptr) << where;
                HGDIOBJ old = SelectObject(dc, font);
                const std::string why = misfit(dc, room);
                SelectObject(dc, old);
                EXPECT_EQ(why, "") << where << ", control " << static_cast<LONG>(original[i].id)
                                   << " \"" << narrow(original[i].text) << "\" ("
                                   << narrow(original[i].className) << ")";
            }
            DeleteDC(dc);
            DestroyWindow(dlg);
        }
    }
    // The walk reached the templates: a library list or a reader that found
    // nothing would pass every caption vacuously.
    EXPECT_GE(dialogs, static_cast<int>(libraries.size()));
    EXPECT_GT(captions, dialogs);
}

}  // namespace
