#include <filesystem>
#include <string>
#include <vector>

#include "DataClass.h"
#include "SDKFunctions.h"
#include "kvo/serial/serial.h"
#include "kvo/win/settings.h"
#include "kvobase.h"

namespace {

constexpr int kLastPort = 255;  // COM1 .. COM255, as the port layer accepts

// A port is present when its setting names something that can be opened
// now: an existing device path or a live in-process pair.
bool portPresent(int number) {
    const auto target = kvo::win::setting("KVO_COM" + std::to_string(number));
    if (!target || target->empty()) return false;
    if (target->rfind("pair:", 0) == 0) return kvo::serial::SerialPair::find(target->substr(5)) != nullptr;
    std::error_code ec;
    return std::filesystem::exists(*target, ec);
}

void addPort(HWND combo, long number, bool present) {
    CString text;
    if (present)
        text.Format(L"COM%ld", number);
    else
        text.Format(L"COM%ld (not present)", number);
    const LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
    if (index >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(number));
}

// Items are found by their port number, never by position: a combo box
// with CBS_SORT puts "COM10" before "COM2".
void selectPort(HWND combo, long number) {
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == number) {
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return;
        }
    }
}

}  // namespace

int KvoFillSerialPortCombo(HWND combo, const CBaseSerialPipeConfig& config) {
    if (!KVO_ASSERT(combo && IsWindow(combo))) return 0;
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);

    std::vector<long> present;
    for (int n = 1; n <= kLastPort; ++n)
        if (portPresent(n)) present.push_back(n);

    const long configured = config.m_nPort >= 1 && config.m_nPort <= kLastPort ? config.m_nPort : -1;
    bool configuredListed = configured < 0;
    for (long n : present) {
        // An absent configured port goes where its number puts it.
        if (!configuredListed && configured < n) {
            addPort(combo, configured, false);
            configuredListed = true;
        }
        addPort(combo, n, true);
        if (n == configured) configuredListed = true;
    }
    if (!configuredListed) addPort(combo, configured, false);

    if (configured > 0)
        selectPort(combo, configured);
    else if (!present.empty())
        selectPort(combo, present.front());
    return static_cast<int>(present.size());
}

int KvoFillSerialPortCombo(HWND combo, const CBaseSerialPipeConfig* config) {
    if (!KVO_ASSERT(config)) return 0;
    return KvoFillSerialPortCombo(combo, *config);
}

long KvoGetSerialPortFromCombo(HWND combo) {
    if (!KVO_ASSERT(combo && IsWindow(combo))) return -1;
    const LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (index < 0) return -1;
    const LRESULT data = SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
    return data >= 1 && data <= kLastPort ? static_cast<long>(data) : -1;
}

void KvoReleaseSerialPortCombo(HWND combo) {
    if (combo && IsWindow(combo)) SendMessageW(combo, CB_RESETCONTENT, 0, 0);
}
