#include <map>
#include <memory>
#include <mutex>

#include "kvo/base/threads.h"
#include "kvo/mfc/module_state.h"
#include "kvo/win/codepage.h"
#include "kvo/win/module.h"
#include "kvobase.h"

namespace kvo::base {
namespace {

struct Registry {
    std::mutex lock;
    std::map<DWORD, NamedThreadInfo> running;  // by thread id
};

Registry& registry() {
    static auto* r = new Registry;  // threads may outlive static destruction
    return *r;
}

struct Start {
    LPTHREAD_START_ROUTINE procedure;
    LPVOID argument;
    AFX_MODULE_STATE* moduleState;  // the starter's
};

// Runs the module's procedure in the module state of the code that started
// it, as a framework worker thread does; the thread counts against the
// module (createModuleThread), so the state stays valid while it runs.
DWORD WINAPI namedThreadMain(LPVOID parameter) {
    std::unique_ptr<Start> start(static_cast<Start*>(parameter));
    AFX_MAINTAIN_STATE2 state(start->moduleState);
    struct Unlist {
        DWORD id = GetCurrentThreadId();
        ~Unlist() {
            auto& r = registry();
            std::lock_guard g(r.lock);
            r.running.erase(id);
        }
    } unlist;
    return start->procedure(start->argument);
}

}  // namespace

std::vector<NamedThreadInfo> runningNamedThreads() {
    auto& r = registry();
    std::lock_guard g(r.lock);
    std::vector<NamedThreadInfo> out;
    out.reserve(r.running.size());
    for (const auto& [id, info] : r.running) out.push_back(info);
    return out;
}

}  // namespace kvo::base

HANDLE KvoStartNamedThread(LPCTSTR threadName, LPCTSTR sourceFile, int line, LPTHREAD_START_ROUTINE procedure,
                           LPVOID argument) {
    using namespace kvo::base;
    if (!procedure) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HMODULE owner = kvo::win::moduleOfAddress(reinterpret_cast<const void*>(procedure));
    auto* start = new Start{procedure, argument, AfxGetModuleState()};
    DWORD id = 0;
    // Suspended until it is named and listed, so that the procedure and any
    // diagnostics see it complete from its first instruction.
    HANDLE thread = kvo::win::createModuleThread(owner, namedThreadMain, start, CREATE_SUSPENDED, &id);
    if (!thread) {
        delete start;
        return nullptr;
    }
    NamedThreadInfo info;
    info.name = threadName ? threadName : L"";
    info.sourceFile = sourceFile ? sourceFile : L"";
    info.line = line;
    info.threadId = id;
    info.module = owner;
    kvo::win::setThreadName(thread, info.name);
    {
        auto& r = registry();
        std::lock_guard g(r.lock);
        r.running[id] = std::move(info);
    }
    ResumeThread(thread);
    return thread;
}

HANDLE KvoStartNamedThread(LPCTSTR threadName, const char* sourceFile, int line, LPTHREAD_START_ROUTINE procedure,
                           LPVOID argument) {
    std::wstring source = sourceFile ? kvo::win::fromAnsi(sourceFile) : std::wstring();
    return KvoStartNamedThread(threadName, source.c_str(), line, procedure, argument);
}
