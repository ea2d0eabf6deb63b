/*
 * Plays the far end of a device link in memory. Write cuts the outgoing bytes into lines, logs
 * them and queues each reply with the time it falls due; push adds the test's lines to the same
 * queue, and Read hands out the front entry once its time has come. One mutex guards the queue and
 * the pipe's other non-atomic state. exchangeLine carries one request and its reply through a
 * protocol object, and Connect is two such exchanges in a row.
 */
#include "scripted_link.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "Format.h"
#include "kvo/net/wsa_errors.h"

namespace kvo::sdktest {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// ---- ScriptedPipe ---------------------------------------------------------------------

bool ScriptedPipe::Open() {
    std::function<void()> hook;
    {
        std::lock_guard g(m_Lock);
        m_Due.clear();
        m_Partial.clear();
        hook = m_OnOpen;
    }
    // Runs without the lock, so the hook may call push or setRefused without deadlock; the queue
    // is already cleared, so lines it pushes survive the opening.
    if (hook) hook();
    m_bBreak = false;
    m_bOpen = true;
    ++opens;
    return CPipe::Open();
}

void ScriptedPipe::Close() {
    m_bOpen = false;
    m_Arrived.notify_all();
}

CString& ScriptedPipe::GetAddressText(CString& text) {
    text = L"scripted:1";
    return text;
}

bool ScriptedPipe::Write(const BYTE* data, DWORD length, DWORD* written) {
    std::lock_guard g(m_Lock);
    m_Partial.append(reinterpret_cast<const char*>(data), length);
    // One write may hold several lines or part of one: "ID\nCA" logs "ID" and keeps "CA" for the
    // next write.
    for (std::size_t lf; (lf = m_Partial.find('\n')) != std::string::npos;) {
        const std::string line = m_Partial.substr(0, lf);
        m_Partial.erase(0, lf + 1);
        m_Requests.push_back(line);
        // Lines met with silence are still logged, but do not use up dropReplies.
        if (!answering) continue;
        if (dropReplies > 0) {
            --dropReplies;
            continue;
        }
        const bool refused = !m_Refused.empty() && line.rfind(m_Refused, 0) == 0;
        m_Due.push_back({Clock::now() + std::chrono::milliseconds(replyDelayMs.load()),
                         "re:" + line + (refused ? " ERR" : "") + "\n"});
    }
    if (written) *written = length;
    return true;
}

bool ScriptedPipe::Read(BYTE* buffer, DWORD capacity, DWORD* read) {
    if (read) *read = 0;
    if (m_bBreak.exchange(false)) {
        m_bOpen = false;
        ReportError(this, 1, 12, PIPE_ERROR_READ, WSAECONNRESET, IDS_PIPE_READ_FAILED, L"scripted:1");
    }
    std::unique_lock g(m_Lock);
    const Clock::time_point until = Clock::now() + 5ms;
    for (;;) {
        if (!m_Due.empty() && m_Due.front().at <= Clock::now()) break;
        // A reply due in 2 ms ends the wait then; one due in 50 ms leaves the 5 ms limit to end
        // it, with success and zero bytes read.
        const Clock::time_point wake = m_Due.empty() ? until : std::min(until, m_Due.front().at);
        if (Clock::now() >= until) return true;
        m_Arrived.wait_until(g, wake);
    }
    std::string& bytes = m_Due.front().bytes;
    const std::size_t n = std::min<std::size_t>(capacity, bytes.size());
    std::memcpy(buffer, bytes.data(), n);
    // The rest stays at the front for the next read: with a capacity of 4, "re:ID\n" leaves as
    // "re:I", then "D\n".
    bytes.erase(0, n);
    if (bytes.empty()) m_Due.pop_front();
    if (read) *read = static_cast<DWORD>(n);
    return true;
}

void ScriptedPipe::setRefused(const std::string& prefix) {
    std::lock_guard g(m_Lock);
    m_Refused = prefix;
}

void ScriptedPipe::setOnOpen(std::function<void()> hook) {
    std::lock_guard g(m_Lock);
    m_OnOpen = std::move(hook);
}

void ScriptedPipe::push(const std::string& line) {
    {
        std::lock_guard g(m_Lock);
        m_Due.push_back({Clock::now(), line + "\n"});
    }
    m_Arrived.notify_all();
}

std::vector<std::string> ScriptedPipe::requests() const {
    std::lock_guard g(m_Lock);
    return m_Requests;
}

bool StreamLineProtocol::IsStreamFrame(const BYTE* frame, int length) {
    return length >= 3 && std::memcmp(frame, "st:", 3) == 0;
}

// ---- exchanges and the device protocol --------------------------------------------------

bool exchangeLine(CDevice* device, const std::string& line, DWORD timeoutMs, std::string* reply, int flags) {
    CIndivisibleDeviceProtocol protocol(device);
    CANSIFormat(&protocol).WriteText(CString((line + "\n").c_str()));
    // Without an answer `reply` stays untouched; a refusal below still fills it.
    if (!protocol.SendAndWait(0, timeoutMs, flags)) return false;
    int length = 0;
    const BYTE* bytes = protocol.GetReply(&length);
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (reply) *reply = text;
    if (text.size() >= 4 && text.compare(text.size() - 4, 4, " ERR") == 0) {
        protocol.NoteRefused(L"refused by the script");
        return false;
    }
    return true;
}

bool ScriptedDeviceProtocol::Connect(CROConfig*) {
    if (!exchangeLine(GetDevice(), "ID", 1000)) return false;
    // Real time, not the host's movable clock.
    std::this_thread::sleep_for(20ms);
    return exchangeLine(GetDevice(), "CAP", 1000);
}

bool ScriptedDeviceProtocol::ParseStream(int) {
    ++frames;
    if (onFrame) onFrame();
    return true;
}

// ---- ScriptedHost ---------------------------------------------------------------------------

ScriptedHost::ScriptedHost() : protocol(device()) {}

std::unique_ptr<IPipe> ScriptedHost::createPipe(int index) {
    if (index > 0) return nullptr;
    auto made = std::make_unique<ScriptedPipe>();
    // Copied once: later changes to the host's delay do not reach this pipe.
    made->replyDelayMs = replyDelayMs.load();
    pipe = made.get();
    return made;
}

void ScriptedHost::reportDeviceError(int severity, long code, const CString& text) {
    std::lock_guard g(m_Lock);
    m_Reports.push_back({severity, code, std::wstring(text.GetString())});
}

std::vector<ScriptedHost::Report> ScriptedHost::reports() const {
    std::lock_guard g(m_Lock);
    return m_Reports;
}

}  // namespace kvo::sdktest
