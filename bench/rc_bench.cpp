// Compiling a resource script of about 2000 lines (defines, string tables,
// dialogs, a menu), against a floor of copying the same bytes. The ratio
// counter is compile time / copy time per byte.
#include <benchmark/benchmark.h>

#include "floor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "kvo/rc/compiler.h"

namespace {

// Shaped like a module's script: a resource header of defines, string
// tables, and dialog templates with the usual controls.
const std::string& sampleScript() {
    // Built once, on the first call, and then shared by the floor and the compile benchmark, so
    // both handle the same bytes. The parts add up to 2052 lines: 953 of defines and header, 653
    // for the string table, 400 for the dialogs and 46 for the menu.
    static const std::string script = [] {
        std::string s;
        for (int i = 0; i < 650; ++i)
            s += "#define IDS_TEXT_" + std::to_string(i) + " " + std::to_string(1000 + i) + "\n";
        for (int i = 0; i < 300; ++i)
            s += "#define IDC_CTRL_" + std::to_string(i) + " " + std::to_string(5000 + i) + "\n";
        s += "#include \"afxres.h\"\nLANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n#pragma code_page(1250)\n";
        s += "STRINGTABLE\nBEGIN\n";
        // Each string uses a define from the first loop. The C++ escaping leaves a hex escape,
        // doubled quotes and a backslash-n in the script, so the compiler has escapes to decode in
        // every entry.
        for (int i = 0; i < 650; ++i)
            s += "    IDS_TEXT_" + std::to_string(i) + " \"Detector channel " + std::to_string(i) +
                 ": wavelength %d nm, \\xB0C, \"\"quoted\"\"\\n\"\n";
        s += "END\n";
        for (int d = 0; d < 20; ++d) {
            s += std::to_string(100 + d) + " DIALOGEX 0, 0, 320, 200\n";
            s += "STYLE DS_SETFONT | DS_FIXEDSYS | WS_CHILD | WS_SYSMENU\nFONT 8, \"MS Shell Dlg\", 400, 0, 0x1\n";
            s += "BEGIN\n";
            for (int c = 0; c < 15; ++c) {
                // Numbers run on across dialogs: dialog 19, control 14 gives 19 * 15 + 14 = 299,
                // the last IDC_CTRL_ define. More dialogs or controls need more defines above.
                std::string id = "IDC_CTRL_" + std::to_string(d * 15 + c);
                // Cycles through five statement forms, three of each per dialog. Rows are 12 units
                // apart, so the last starts at 14 * 12 = 168, inside the dialog's height of 200.
                switch (c % 5) {
                case 0: s += "    LTEXT \"Label\", IDC_STATIC, 7, " + std::to_string(c * 12) + ", 60, 8\n"; break;
                case 1: s += "    EDITTEXT " + id + ", 70, " + std::to_string(c * 12) + ", 60, 12, ES_AUTOHSCROLL | NOT WS_BORDER, WS_EX_CLIENTEDGE\n"; break;
                case 2: s += "    COMBOBOX " + id + ", 140, " + std::to_string(c * 12) + ", 60, 80, CBS_DROPDOWNLIST | WS_VSCROLL\n"; break;
                case 3: s += "    CONTROL \"\", " + id + ", \"SysListView32\", LVS_REPORT | LVS_SINGLESEL | WS_BORDER, 7, " + std::to_string(c * 12) + ", 200, 40\n"; break;
                default: s += "    AUTOCHECKBOX \"Enable\", " + id + ", 210, " + std::to_string(c * 12) + ", 60, 10\n"; break;
                }
            }
            s += "END\n";
        }
        s += "200 MENU\nBEGIN\n    POPUP \"&File\"\n    BEGIN\n";
        for (int i = 0; i < 40; ++i) s += "        MENUITEM \"Item " + std::to_string(i) + "\", " + std::to_string(3000 + i) + "\n";
        s += "    END\nEND\n";
        return s;
    }();
    return script;
}

void BM_CopyFloor(benchmark::State& state) { kvo::bench::runCopyFloor(state, sampleScript()); }
// Registered ahead of the compile benchmark: while no floor is stored, reportRatio leaves the
// ratio counter out.
BENCHMARK(BM_CopyFloor);

void BM_CompileScript(benchmark::State& state) {
    const std::string& bytes = sampleScript();
    kvo::rc::Options options;
    options.allowFileAccess = false;
    // The clock starts at construction, so the script must be built before this line or its
    // construction would count as compile time.
    kvo::bench::ByteTimer timer(bytes.size());
    std::size_t imageSize = 0;
    for (auto _ : state) {
        auto result = kvo::rc::compileText(bytes, "bench.rc", options);
        // The input never changes, so the size kept from the last iteration stands for all of
        // them.
        imageSize = result.image.size();
        benchmark::DoNotOptimize(result.image.data());
        timer.iteration();
    }
    std::size_t lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["image_bytes"] = static_cast<double>(imageSize);
    kvo::bench::reportRatio(state, timer);
}
BENCHMARK(BM_CompileScript);

}  // namespace
