// The base of the tests that run the station in their own process: sockets
// and COM are started once per suite, as the station program starts them.
#pragma once

#include <gtest/gtest.h>
#include <objbase.h>
#include <winsock2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KeyNode.h"
#include "e2e_support.h"
#include "kvo/base/keytree_json.h"
#include "kvo/station/commands.h"
#include "run_files.h"
#include "wait_for.h"

namespace kvo::e2e {

class InProcessStationTest : public E2eTest {
protected:
    static void SetUpTestSuite() {
        WSADATA data{};
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    static void TearDownTestSuite() {
        CoUninitialize();
        WSACleanup();
    }
};

// `station run MODEL` in this process against a module under test, each run
// into a fresh folder of its own.
class StationRunTest : public InProcessStationTest {
protected:
    StationRunTest(std::string model, std::string module, std::string csv)
        : m_model(std::move(model)), m_module(std::move(module)), m_csv(std::move(csv)) {}

    int runInProcess(std::vector<std::string> args) {
        m_out = m_folder / ("run-" + std::to_string(++m_runs));
        // Quiet unless the test asks for the verbose log.
        const bool verbose = std::find(args.begin(), args.end(), "--verbose") != args.end();
        args.insert(args.begin(), {"run", m_model, "--module", m_module, "--out", m_out.string()});
        if (!verbose) args.push_back("--quiet");
        std::ostringstream o, e;
        const int code = kvo::station::runStation(args, o, e);
        m_stderr = e.str();
        return code;
    }

    // As runInProcess, with `act` done on a thread of its own once the run's
    // CSV file holds `rows` rows.
    int runActingAfterRows(std::size_t rows, const std::function<void()>& act, std::vector<std::string> args) {
        const std::filesystem::path csv = m_folder / ("run-" + std::to_string(m_runs + 1)) / m_csv;
        std::atomic<bool> done{false};
        std::thread actor([&] {
            kvo::test::waitFor([&] { return done.load() || readCsv(csv).rows.size() >= rows; },
                               std::chrono::seconds(30));
            if (!done.load()) act();
        });
        const int code = runInProcess(std::move(args));
        done = true;
        actor.join();
        return code;
    }

    const std::string m_model, m_module, m_csv;
    std::filesystem::path m_out;
    int m_runs = 0;
    std::string m_stderr;
};

// A pump example's method with its high pressure limit set to 5 MPa, then
// written as a user might get it wrong: the key misspelt ("MaxPresure"),
// left out, or the value written as text ("5,0"); saved as `file`.
enum class LimitSlip { Misspelt, LeftOut, AsText };
inline std::filesystem::path pumpMethodWithSlip(const std::filesystem::path& examples,
                                                const std::filesystem::path& file, LimitSlip slip) {
    std::unique_ptr<CKeyNode> methods = kvo::base::loadKeyTreeFile(examples / "method.json");
    CKeyNode* lc = methods->FindChild(L"LC");
    EXPECT_NE(lc, nullptr);
    if (!lc) return file;
    lc->RemoveChild(L"MaxPressure");
    if (slip == LimitSlip::Misspelt) lc->SetValue(L"MaxPresure", 5.0);
    if (slip == LimitSlip::AsText) lc->SetValue(L"MaxPressure", L"5,0");
    kvo::base::saveKeyTreeFile(file, *methods);
    return file;
}

// Each slip, the exit code of its run and what the station says of it, for
// the pump's module `title` whose own limit is `ownLimit` ("40 MPa"):
// misspelt or text, the run stops before the pump is touched; left out, it
// runs with the module's limit.
struct LimitSlipCase {
    LimitSlip slip;
    int exitCode;
    std::string said;
};
inline std::vector<LimitSlipCase> limitSlipCases(const std::string& title, const std::string& ownLimit) {
    return {{LimitSlip::Misspelt, 1, "LC/MaxPresure is not a key of the " + title + " method: is it LC/MaxPressure?"},
            {LimitSlip::LeftOut, 0, "LC/MaxPressure is not in the method; the module's " + ownLimit + " is used"},
            {LimitSlip::AsText, 1, "LC/MaxPressure holds the text \"5,0\" where the " + title + " method wants a number"}};
}

}  // namespace kvo::e2e
