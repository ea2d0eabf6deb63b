#include "Pipe.h"

#include <chrono>
#include <thread>

CDemoPipe::CDemoPipe() = default;
CDemoPipe::~CDemoPipe() = default;

bool CDemoPipe::Open() { return CPipe::Open(); }

bool CDemoPipe::Write(const BYTE* data, DWORD length, DWORD* written) {
    TraceData(PIPE_TRACE_SENT, data, length);
    if (written) *written = length;
    return true;
}

bool CDemoPipe::Read(BYTE*, DWORD, DWORD* read) {
    // A reader polls in a loop; without the wait it would spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (read) *read = 0;
    return true;
}

CString& CDemoPipe::GetAddressText(CString& text) {
    text = L"DEMO";
    return text;
}
