// The command lines of `station show` and `station report`: what each
// accepts, what it refuses with which message, and the exit code 2 of a
// usage error (in this process: no module is loaded for any of these).
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kvo/station/cli.h"
#include "kvo/station/commands.h"
#include "kvo/station/report_command.h"
#include "kvo/station/show_command.h"

namespace kvo::station {
namespace {

using Args = std::vector<std::string>;

// Each row is parsed on its own and its window, subdevice, target, output file and settle time are
// compared. The rows also vary the form of a line: an option may stand before the model, as in
// "--settle 0 tavra config", and a value may follow as the next word or after an equals sign.
TEST(ShowOptions, AcceptedLines) {
    struct Case {
        Args args;
        ShowWindow window;
        std::string subdevice;
        RunTarget target;
        std::string out;  // the file written
        // Rows without --settle expect 1000, the default. The row with 0 shows that zero is a
        // valid wait and is not taken for "not given".
        long settleMs;
    };
    // A row that names no connection expects the simulator, and one that names no subdevice
    // expects detector. The pda rows expect -pda before the extension, while the math row expects
    // m.png because --out replaces the whole name.
    const Case cases[] = {
        {{"tavra", "monitor"}, ShowWindow::Monitor, "detector", RunTarget::Simulator, "tavra-monitor.png", 1000},
        {{"tavra", "method", "--subdevice", "pda", "--demo"}, ShowWindow::Method, "pda", RunTarget::Demo,
         "tavra-method-pda.png", 1000},
        {{"tavra", "monitor", "--subdevice=math", "--out=m.png"}, ShowWindow::Monitor, "math", RunTarget::Simulator,
         "m.png", 1000},
        {{"--settle", "0", "tavra", "config", "--tcp", "127.0.0.9"}, ShowWindow::Config, "detector", RunTarget::Tcp,
         "tavra-config.png", 0},
        {{"tavra", "config", "--subdevice", "pda"}, ShowWindow::Config, "pda", RunTarget::Simulator,
         "tavra-config-pda.png", 1000},
        {{"tavra", "log", "--sim", "--sim-address", "127.0.0.120", "--settle=250"}, ShowWindow::Log, "detector",
         RunTarget::Simulator, "tavra-log.png", 250},
        {{"tavra", "about", "--demo"}, ShowWindow::About, "detector", RunTarget::Demo, "tavra-about.png", 1000},
        {{"tavra", "monitor", "--serial", "/dev/ttyUSB0", "--baud", "460800"}, ShowWindow::Monitor, "detector",
         RunTarget::Serial, "tavra-monitor.png", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const ParsedShowOptions parsed = parseShowOptions(c.args);
        // This has to be an ASSERT because the next line dereferences the options. The message
        // reads args[1], so a row needs at least two words; in the row that starts with --settle
        // it prints "0", not the window.
        ASSERT_TRUE(parsed.options) << c.args[1] << ": " << parsed.error;
        const ShowOptions& o = *parsed.options;
        EXPECT_EQ(o.model, "tavra");
        EXPECT_EQ(o.window, c.window);
        EXPECT_EQ(o.subdevice, c.subdevice);
        EXPECT_EQ(o.instrument.target, c.target);
        // The file is unset when the line has no --out, and the default name then stands in.
        // value_or evaluates its argument in either case, so defaultShowFile also runs for the row
        // that gives m.png.
        EXPECT_EQ(o.out.value_or(defaultShowFile(o)), c.out);
        EXPECT_EQ(o.settle.count(), c.settleMs);
    }
    // The table compares the target but not the device or the rate, so both are read here, in the
    // equals form and for a second model.
    const ParsedShowOptions serial = parseShowOptions({"ubra", "monitor", "--serial=/dev/pts/4", "--baud=9600"});
    ASSERT_TRUE(serial.options) << serial.error;
    EXPECT_EQ(serial.options->instrument.serialDevice, "/dev/pts/4");
    EXPECT_EQ(serial.options->instrument.baud, 9600);
}

// Without --out a window is written under the name the help gives: the
// model's first subdevice goes unnamed, another is named; and `report
// MODEL method` does not take the name of `show MODEL method`'s photograph.
TEST(ShowOptions, DefaultFileNamesAreThoseTheHelpGives) {
    const struct {
        Args args;
        std::string file;
    } shows[] = {
        {{"gantu", "monitor"}, "gantu-monitor.png"},
        {{"pemra", "method"}, "pemra-method.png"},
        {{"tavra", "monitor", "--subdevice", "detector"}, "tavra-monitor.png"},
        {{"orvexdad", "monitor", "--subdevice", "pda"}, "orvexdad-monitor-pda.png"},
    };
    for (const auto& c : shows) {
        const ParsedShowOptions parsed = parseShowOptions(c.args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        // The name follows the subdevice that is chosen, not whether the option was typed:
        // "--subdevice detector" still gives tavra-monitor.png, while pda on orvexdad gives
        // orvexdad-monitor-pda.png.
        EXPECT_EQ(defaultShowFile(*parsed.options), c.file);
    }
    const std::string help = showUsageText();
    EXPECT_NE(help.find("./gantu-monitor.png"), std::string::npos) << help;
    EXPECT_NE(help.find("./tavra-monitor-pda.png"), std::string::npos) << help;
    for (const std::string model : {"tavra", "gantu"}) {
        const ParsedShowOptions show = parseShowOptions({model, "method"});
        const ParsedReportOptions report = parseReportOptions({model, "method"});
        // Both results are checked in one step since the next line dereferences both.
        ASSERT_TRUE(show.options && report.options);
        // Were the two names equal, running one command after the other in the same folder would
        // overwrite the first picture. The report's name carries -report, as in
        // tavra-method-report.png.
        EXPECT_NE(defaultShowFile(*show.options), defaultReportFile(*report.options)) << model;
    }
    // The help of every command that takes --tcp says the module fixes the port.
    for (const std::string& text : {usageText(), showUsageText()}) {
        EXPECT_EQ(text.find("HOST[:PORT]"), std::string::npos);
        EXPECT_NE(text.find("--serial DEVICE [--baud N]"), std::string::npos);
    }
}

// An option's value starts after its first equals sign and is then split again into key and value:
// "--sim-set=serial=77" leaves "serial=77", which becomes serial and 77. Repeated options add up
// in the order given.
TEST(ShowOptions, InstrumentOptionsAreReadWithTheirValues) {
    const ParsedShowOptions parsed = parseShowOptions(
        {"tavra", "monitor", "--sim-set", "name=Ta{v}ra\\", "--sim-set=serial=77", "--module", "/x/lib.so",
         "--config", "c.json", "--config-set", "MathChannels=2", "--config-set=Channels=-1"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const InstrumentOptions& i = parsed.options->instrument;
    // The count is asserted first because the lines below index the vector, which is undefined
    // beyond its end.
    ASSERT_EQ(i.simSettings.size(), 2u);
    // The parentheses around the pair are needed: the preprocessor does not group by braces or
    // angle brackets, so the commas would otherwise split the macro's arguments. Braces and the
    // backslash in the value come through unchanged.
    EXPECT_EQ(i.simSettings[0], (std::pair<std::string, std::string>{"name", "Ta{v}ra\\"}));
    EXPECT_EQ(i.simSettings[1], (std::pair<std::string, std::string>{"serial", "77"}));
    EXPECT_EQ(i.modulePath, "/x/lib.so");
    EXPECT_EQ(i.configFile, "c.json");
    ASSERT_EQ(i.configValues.size(), 2u);
    // Config values are stored as numbers, not text, and may be negative as the next row shows.
    // "one" and an empty value are refused in RefusedLinesSayWhy.
    EXPECT_EQ(i.configValues[0], (std::pair<std::string, long>{"MathChannels", 2}));
    EXPECT_EQ(i.configValues[1], (std::pair<std::string, long>{"Channels", -1}));

    // This needs a line of its own, because --sim-set is accepted with the simulator only and
    // cannot be joined with --tcp.
    const ParsedShowOptions tcp = parseShowOptions({"tavra", "monitor", "--tcp", "127.0.0.9:10001"});
    ASSERT_TRUE(tcp.options) << tcp.error;
    EXPECT_EQ(tcp.options->instrument.host, "127.0.0.9");
    EXPECT_EQ(tcp.options->instrument.port, 10001);
}

TEST(ShowOptions, RefusedLinesSayWhy) {
    const struct {
        Args args;
        // A fragment that must occur somewhere in the error, so a row may give just the telling
        // part, such as "choose one of". Rows sharing a fragment probe different edges: ports 0
        // and 99999 are both "bad port", whereas 10002 is a proper port that the module does not
        // use.
        const char* message;
    } cases[] = {
        {{}, "show needs a model"},
        {{"tavra"}, "show needs a window"},
        {{"qux", "monitor"}, "unknown model qux"},
        {{"tavra", "graph"}, "unknown window graph (windows: monitor, method, config, info, log, scan, purge, about)"},
        {{"tavra", "monitor", "extra"}, "not also extra"},
        {{"tavra", "monitor", "--subdevice", "pump"}, "unknown subdevice pump (detector, math, pda)"},
        {{"tavra", "monitor", "--subdevice"}, "--subdevice needs a name"},
        {{"tavra", "about", "--subdevice", "pda"}, "--subdevice goes with monitor, method and config only"},
        {{"tavra", "info", "--subdevice", "detector"}, "--subdevice goes with monitor, method and config only"},
        {{"tavra", "purge", "--subdevice", "detector"}, "--subdevice goes with monitor, method and config only"},
        {{"tavra", "monitor", "--out"}, "--out needs a file name"},
        {{"tavra", "monitor", "--settle", "-1"}, "--settle needs milliseconds"},
        {{"tavra", "monitor", "--settle", "60001"}, "--settle needs milliseconds"},
        {{"tavra", "monitor", "--settle", "1s"}, "--settle needs milliseconds"},
        {{"tavra", "monitor", "--demo", "--sim"}, "choose one of --demo, --sim, --tcp and --serial"},
        {{"tavra", "monitor", "--tcp", "127.0.0.9", "--serial", "/dev/ttyS0"}, "choose one of"},
        {{"tavra", "monitor", "--serial"}, "--serial needs a device path"},
        {{"tavra", "monitor", "--serial", "/dev/ttyS0", "--baud", "1234"}, "--baud needs one of 1200, 2400"},
        {{"tavra", "monitor", "--baud", "115200"}, "--baud goes with --serial only"},
        {{"nerio", "monitor", "--serial", "/dev/ttyS0"}, "the nerio module has no serial connection"},
        {{"tavra", "monitor", "--demo=1"}, "--demo takes no value"},
        {{"tavra", "monitor", "--tcp", "host"}, "host is no IPv4 address"},
        {{"tavra", "monitor", "--tcp", "127.0.0.9:0"}, "bad port"},
        {{"tavra", "monitor", "--tcp", "127.0.0.9:99999"}, "bad port"},
        {{"tavra", "monitor", "--tcp", "127.0.0.9:10002"}, "fixes the LAN port at 10001"},
        {{"tavra", "monitor", "--sim-address", "10.0.0.1"}, "needs a loopback address"},
        {{"tavra", "monitor", "--demo", "--sim-address", "127.0.0.2"}, "--sim-address goes with --sim only"},
        {{"tavra", "monitor", "--demo", "--sim-set", "name=x"}, "--sim-set goes with --sim only"},
        {{"tavra", "monitor", "--sim-set", "=x"}, "--sim-set needs KEY=VALUE"},
        {{"tavra", "monitor", "--sim-set", "name"}, "--sim-set needs KEY=VALUE"},
        {{"tavra", "monitor", "--seconds", "3"}, "unknown show option --seconds"},
        {{"tavra", "monitor", "--config-set", "MathChannels=one"}, "--config-set needs KEY=NUMBER"},
        {{"tavra", "monitor", "--config-set", "MathChannels="}, "--config-set needs KEY=NUMBER"},
        {{"tavra", "monitor", "--config"}, "--config needs a path"},
    };
    for (const auto& c : cases) {
        const ParsedShowOptions parsed = parseShowOptions(c.args);
        // The row is named by its message, not its words, since the first row has no words to
        // index. Nothing is dereferenced afterwards, so EXPECT lets the remaining rows run.
        EXPECT_FALSE(parsed.options) << c.message;
        EXPECT_NE(parsed.error.find(c.message), std::string::npos) << parsed.error;
    }
}

// The default extension depends on the report and the model: tavra's info and scan give .rtf, its
// method report gives .png, and ulmardad's scan gives .txt. A subdevice other than the first is
// added after "-report".
TEST(ReportOptions, AcceptedAndRefusedLines) {
    const struct {
        Args args;
        ReportKind kind;
        std::string out;
    } accepted[] = {
        {{"tavra", "info"}, ReportKind::Info, "tavra-info.rtf"},
        {{"tavra", "log", "--demo", "--out", "l.rtf"}, ReportKind::Log, "l.rtf"},
        {{"tavra", "scan"}, ReportKind::Scan, "tavra-scan.rtf"},
        {{"tavra", "method"}, ReportKind::Method, "tavra-method-report.png"},
        {{"tavra", "method", "--subdevice", "math"}, ReportKind::Method, "tavra-method-report-math.png"},
        {{"ulmardad", "scan", "--serial", "/dev/pts/9", "--force"}, ReportKind::Scan, "ulmardad-scan.txt"},
    };
    for (const auto& c : accepted) {
        const ParsedReportOptions parsed = parseReportOptions(c.args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->kind, c.kind);
        EXPECT_EQ(parsed.options->out.value_or(defaultReportFile(*parsed.options)), c.out);
    }
    // The options of show are not all taken over: --settle is unknown here, and --subdevice is
    // refused for info although the method report accepts it.
    const struct {
        Args args;
        const char* message;
    } refused[] = {
        {{"tavra"}, "report needs a report"},
        {{"tavra", "chromatogram"}, "unknown report chromatogram"},
        {{"tavra", "info", "--subdevice", "pda"}, "--subdevice goes with the method report only"},
        {{"tavra", "info", "--settle", "5"}, "unknown report option --settle"},
        {{"tavra", "info", "--tcp", "127.0.0.1", "--demo"}, "choose one of"},
    };
    for (const auto& c : refused) {
        const ParsedReportOptions parsed = parseReportOptions(c.args);
        EXPECT_FALSE(parsed.options) << c.message;
        EXPECT_NE(parsed.error.find(c.message), std::string::npos) << parsed.error;
    }
}

// The first half checks only how a whole line is sorted into a command; the second half runs it
// through runStation and checks the exit code and which stream gets the text.
TEST(ShowOptions, TheCommandLineDispatchesAndUsageErrorsExitWithTwo) {
    // --registry belongs to the program, not to show, so it stands before the command and is kept
    // beside the show options.
    const ParsedCommandLine show = parseCommandLine({"--registry", "/tmp/r", "show", "tavra", "monitor"});
    ASSERT_TRUE(show.command) << show.error;
    EXPECT_EQ(show.command->kind, CommandKind::Show);
    // The kind alone does not prove that the show options were filled in, so they are checked
    // separately.
    ASSERT_TRUE(show.command->show);
    EXPECT_EQ(show.command->registryDir, "/tmp/r");
    const ParsedCommandLine report = parseCommandLine({"report", "tavra", "log"});
    ASSERT_TRUE(report.command) << report.error;
    EXPECT_EQ(report.command->kind, CommandKind::Report);

    // Args is spelled out for each element because a loop over nested bare braces has no type to
    // deduce.
    for (const Args& args : {Args{"show", "tavra", "graph"}, Args{"report", "tavra"}}) {
        // New streams for each turn keep the first command's error text from satisfying the check
        // on the second.
        std::ostringstream out, err;
        EXPECT_EQ(runStation(args, out, err), ExitUsage);
        // A usage error leaves standard output empty, so a caller that reads the output never
        // takes the message for a result.
        EXPECT_EQ(out.str(), "");
        // The error's line and where the command's help is.
        EXPECT_NE(err.str().find("(`station " + args.front() + " -h` shows the usage)"), std::string::npos) << err.str();
    }
    // Help that was asked for is a success: it goes to the output stream and exits with ExitOk,
    // unlike the usage errors above.
    std::ostringstream out, err;
    EXPECT_EQ(runStation({"--help"}, out, err), ExitOk);
    EXPECT_NE(out.str().find("show MODEL WINDOW"), std::string::npos);
    EXPECT_NE(out.str().find("report MODEL info|log|scan|method"), std::string::npos);
}

}  // namespace
}  // namespace kvo::station
