/*
 * Checks how the run command's arguments become options or an error message, and that the model
 * table those options are judged against is consistent. The parser hands back a result whose
 * options are empty when the arguments are refused, with the reason in the error text. The tests
 * therefore assert the options before reading through them, and many of them stream the error so
 * that a failure shows the parser's own reason. Later tests feed the same parsing through the
 * whole command line, then walk the model table to check which connection keys go together.
 */
#include <gtest/gtest.h>

#include "kvo/station/cli.h"
#include "kvo/station/models.h"
#include "kvo/station/run_options.h"

namespace kvo::station {
namespace {

TEST(RunOptions, DefaultsToTheBundledSimulatorForTenSeconds) {
    // With no target, time or path given, the defaults alone decide; the output directory and the
    // port stay unset rather than taking a placeholder value.
    const ParsedRunOptions parsed = parseRunOptions({"tavra"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->model, "tavra");
    EXPECT_EQ(parsed.options->target, RunTarget::Simulator);
    EXPECT_DOUBLE_EQ(parsed.options->seconds, 10.0);
    EXPECT_FALSE(parsed.options->outDir);
    EXPECT_FALSE(parsed.options->port);
}

TEST(RunOptions, ReadsEveryOptionInBothSpellings) {
    // The model stands between the options here, so its place on the line is free. Values come
    // both as "--name=value" and as the next argument, and each spelling has to end in the same
    // field.
    const ParsedRunOptions parsed =
        parseRunOptions({"--tcp=10.1.2.3", "tavra", "--config", "c.json", "--method=m.json", "--seconds", "2.5",
                         "--out", "dir", "--module", "lib.so", "--quiet"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const RunOptions& o = *parsed.options;
    EXPECT_EQ(o.target, RunTarget::Tcp);
    EXPECT_EQ(o.host, "10.1.2.3");
    EXPECT_EQ(o.configFile, "c.json");
    EXPECT_EQ(o.methodFile, "m.json");
    EXPECT_DOUBLE_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.outDir, "dir");
    EXPECT_EQ(o.modulePath, "lib.so");
    EXPECT_TRUE(o.quiet);
}

TEST(RunOptions, SerialLineForceAndVerbose) {
    const ParsedRunOptions parsed =
        parseRunOptions({"tavra", "--serial", "/dev/pts/3", "--baud=230400", "--force", "--verbose"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->target, RunTarget::Serial);
    EXPECT_EQ(parsed.options->serialDevice, "/dev/pts/3");
    EXPECT_EQ(parsed.options->baud, 230400);
    EXPECT_TRUE(parsed.options->force);
    EXPECT_TRUE(parsed.options->verbose);
    EXPECT_FALSE(parsed.options->quiet);
    // The help says in one line what --tcp takes, and names the modules with a serial line.
    const std::string help = runHelpText();
    // The two leading spaces and the trailing one pin the search to the option's own entry in the
    // help, not to a mention of --tcp elsewhere. The line is then cut at the next newline, so that
    // the wording and the 80 column limit are checked on that one line.
    const auto tcp = help.find("  --tcp ADDRESS ");
    ASSERT_NE(tcp, std::string::npos) << help;
    const std::string tcpLine = help.substr(tcp, help.find('\n', tcp) - tcp);
    EXPECT_NE(tcpLine.find("IPv4 address"), std::string::npos) << tcpLine;
    EXPECT_LE(tcpLine.size(), 80u) << tcpLine;
    // The match ends right after the first name, so tavra has to lead this list; further models
    // may follow it.
    EXPECT_NE(help.find("modules with a serial connection: tavra"), std::string::npos) << help;
    for (const char* code : {"0 run complete", "3 complete with gaps", "4 stopped by the user", "1 failure", "2 usage"})
        EXPECT_NE(help.find(code), std::string::npos) << code;
}

TEST(RunOptions, TargetsAndSimulatorAddress) {
    auto demo = parseRunOptions({"tavra", "--demo"});
    ASSERT_TRUE(demo.options);
    EXPECT_EQ(demo.options->target, RunTarget::Demo);
    auto sim = parseRunOptions({"tavra", "--sim", "--sim-address", "127.0.0.120"});
    ASSERT_TRUE(sim.options) << sim.error;
    EXPECT_EQ(sim.options->simAddress, "127.0.0.120");
    // The module fixes its LAN port: naming that very port is harmless.
    auto samePort = parseRunOptions({"tavra", "--tcp", "127.0.0.9:10001"});
    // The port is set because it was named, while the run without an address above leaves it
    // unset. Another port, such as 502 for the same model, is refused in the table further down.
    ASSERT_TRUE(samePort.options) << samePort.error;
    EXPECT_EQ(samePort.options->port, 10001);
}

// A USB HID box's bundled simulator plays a report script of the user's.
TEST(RunOptions, TheBundledHidBoxTakesAReportScript) {
    // No target is named, yet --reports is accepted: the simulator is the default target, and that
    // is the one the script goes with.
    const ParsedRunOptions parsed = parseRunOptions({"rilohid", "--reports=box.txt", "--seconds", "3"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->target, RunTarget::Simulator);
    EXPECT_EQ(parsed.options->reportsFile, "box.txt");
}

TEST(RunOptions, RefusesWhatCannotBeRun) {
    struct Case {
        std::vector<std::string> args;
        std::string error;  // a part of the message
    };
    const Case cases[] = {
        {{}, "run needs a model"},
        {{"--demo"}, "run needs a model"},
        {{"nosuch"}, "unknown model nosuch"},
        {{"tavra", "tavra"}, "one model"},
        {{"tavra", "--demo", "--sim"}, "choose one of"},
        {{"tavra", "--tcp", "1.2.3.4", "--demo"}, "choose one of"},
        {{"tavra", "--tcp"}, "--tcp needs"},
        {{"tavra", "--tcp", "host.example"}, "no IPv4 address"},
        {{"orvexdad", "--tcp", "127.0.0.9"}, "has no LAN connection"},
        {{"tavra", "--tcp", "1.2.3.256"}, "no IPv4 address"},
        {{"tavra", "--tcp", "1.2.3.4:0"}, "bad port"},
        {{"tavra", "--tcp", "1.2.3.4:70000"}, "bad port"},
        {{"tavra", "--tcp", "1.2.3.4:502"}, "fixes the LAN port at 10001"},
        {{"tavra", "--seconds", "0"}, "--seconds"},
        {{"tavra", "--seconds", "-1"}, "--seconds"},
        {{"tavra", "--seconds", "nan"}, "--seconds"},
        {{"tavra", "--seconds", "5s"}, "--seconds"},
        {{"tavra", "--seconds", "100000"}, "--seconds"},
        {{"tavra", "--seconds"}, "--seconds"},
        {{"tavra", "--out"}, "--out needs a path"},
        {{"tavra", "--config="}, "--config needs a path"},
        {{"tavra", "--sim-address", "10.0.0.1"}, "loopback"},
        {{"tavra", "--demo", "--sim-address", "127.0.0.5"}, "--sim only"},
        {{"tavra", "--demo=1"}, "takes no value"},
        {{"tavra", "--bogus"}, "unknown run option --bogus"},
        {{"tavra", "--serial"}, "--serial needs a device path"},
        {{"tavra", "--serial", "/dev/ttyS0", "--tcp", "1.2.3.4"}, "choose one of"},
        {{"tavra", "--baud", "115200"}, "--baud goes with --serial only"},
        {{"tavra", "--serial", "/dev/ttyS0", "--baud", "12345"}, "--baud needs one of"},
        {{"tavra", "--serial", "/dev/ttyS0", "--baud", "fast"}, "--baud needs one of"},
        {{"tavra", "--quiet", "--verbose"}, "choose one of --quiet and --verbose"},
        {{"tavra", "--force=yes"}, "takes no value"},
        {{"pemra"}, "--signal FILE.csv names it"},
        {{"pemra", "--demo", "--method", "m.json"}, "--signal FILE.csv names it"},
        {{"pemra", "--signal"}, "--signal needs a path"},
        {{"pemra", "--signal", "s.csv", "--seconds", "5"}, "the signal file sets the length"},
        {{"tavra", "--signal", "s.csv"}, "--signal goes with a fraction collector only (pemra)"},
        {{"nerio", "--signal", "s.csv"}, "--signal goes with a fraction collector only (pemra)"},
        {{"tavra", "--reports", "r.txt"}, "--reports goes with --sim of a USB HID box only (nerio, rilohid)"},
        {{"rilohid", "--demo", "--reports", "r.txt"}, "--reports goes with --sim of a USB HID box only"},
        {{"nerio", "--demo", "--reports", "r.txt"}, "--reports goes with --sim of a USB HID box only"},
        {{"rilohid", "--reports"}, "--reports needs a path"},
        {{"rilohid", "--tcp", "127.0.19.1"}, "has no LAN connection"},
        {{"rilohid", "--serial", "/dev/ttyS0"}, "has no serial connection"},
    };
    for (const Case& c : cases) {
        const ParsedRunOptions parsed = parseRunOptions(c.args);
        // The arguments joined by spaces identify the row in a failure message. EXPECT rather than
        // ASSERT is used below, so one failing row does not hide the rest.
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_FALSE(parsed.options) << joined;
        // Only a part of the message is compared, so its wording can grow around that part; a
        // refusal for a different reason still fails.
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << joined << "-> " << parsed.error;
    }
}

TEST(RunOptions, ACollectorRunTakesItsSignalFile) {
    const ParsedRunOptions parsed =
        parseRunOptions({"pemra", "--tcp", "10.0.0.5", "--method", "m.json", "--signal=run/chromatogram.csv"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->signalFile, "run/chromatogram.csv");
    EXPECT_EQ(parsed.options->target, RunTarget::Tcp);
    // The lookup gives a null pointer for an unknown name, so dereferencing it directly relies on
    // these models being in the table.
    EXPECT_TRUE(isCollector(*findModelProfile("pemra")));
    EXPECT_FALSE(isCollector(*findModelProfile("tavra")));
    EXPECT_NE(runHelpText().find("--signal FILE.csv"), std::string::npos);
}

// A collector that follows its own run takes a length and, on the bundled
// box, a report script; it is fed no signal.
TEST(RunOptions, AFollowingCollectorRunsForItsSecondsWithTheBoxsScript) {
    const ParsedRunOptions parsed = parseRunOptions({"nerio", "--sim", "--reports=box.txt", "--seconds", "5"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->reportsFile, "box.txt");
    EXPECT_EQ(parsed.options->seconds, 5.0);
    EXPECT_EQ(parsed.options->target, RunTarget::Simulator);
    EXPECT_FALSE(parsed.options->signalFile);
    const ModelProfile& nerio = *findModelProfile("nerio");
    EXPECT_TRUE(isCollector(nerio));
    // Being a collector does not by itself mean taking a signal file: nerio follows inputs and
    // takes none, pemra is the reverse. This is why --signal is refused for nerio as it is for a
    // detector.
    EXPECT_TRUE(followsInputs(nerio));
    EXPECT_FALSE(takesSignal(nerio));
    EXPECT_TRUE(takesSignal(*findModelProfile("pemra")));
    EXPECT_FALSE(followsInputs(*findModelProfile("pemra")));
    ASSERT_TRUE(parseRunOptions({"nerio", "--demo"}).options) << "demo mode needs no script";
    EXPECT_NE(runHelpText().find("--reports FILE"), std::string::npos);
}

TEST(RunOptions, Ipv4AddressesKeepTheFirstOctetMostSignificant) {
    // The first octet lands in the top byte: 10, 1, 2, 3 give 0x0A, 0x01, 0x02, 0x03, hence
    // 0x0A010203. A byte-swapped result would be 0x0302010A.
    EXPECT_EQ(parseIpv4("10.1.2.3"), 0x0A010203u);
    EXPECT_EQ(parseIpv4("127.0.0.100"), 0x7F000064u);
    // All ones is a valid address, so that value cannot double as the mark of a failed parse.
    EXPECT_EQ(parseIpv4("255.255.255.255"), 0xFFFFFFFFu);
    // A range check alone would let some of these through: "-0" and "+2" come to 0 and 2 in a
    // number parser that accepts signs. A leading zero is refused too, since some address parsers
    // read it as octal.
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1..2.3", "01.2.3.4", "a.b.c.d", "1.2.3.-4", " 1.2.3.4",
                            "55.-0.0.77", "1.+2.3.4"})
        EXPECT_FALSE(parseIpv4(bad)) << bad;
}

TEST(RunCommandLine, RunTakesTheRestOfTheLine) {
    // The registry option stands before the command word and belongs to the whole line; what
    // follows "run" goes to the run options.
    const ParsedCommandLine parsed = parseCommandLine({"--registry", "/tmp/r", "run", "tavra", "--demo"});
    ASSERT_TRUE(parsed.command) << parsed.error;
    EXPECT_EQ(parsed.command->kind, CommandKind::Run);
    ASSERT_TRUE(parsed.command->run);
    EXPECT_EQ(parsed.command->run->target, RunTarget::Demo);
    EXPECT_EQ(parsed.command->registryDir, "/tmp/r");

    // A bad run option refuses the whole command line, and the message still names the option at
    // fault.
    const ParsedCommandLine bad = parseCommandLine({"run", "tavra", "--seconds", "x"});
    EXPECT_FALSE(bad.command);
    EXPECT_NE(bad.error.find("--seconds"), std::string::npos);
    EXPECT_NE(usageText().find("run MODEL"), std::string::npos);
}

TEST(ModelProfiles, EveryModelNamesItsMasterAndConnectionKeys) {
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(modelProfiles().empty());
    for (const ModelProfile& profile : modelProfiles()) {
        // Addresses are compared, not contents: the lookup has to point into this same table, and
        // two profiles sharing a name would fail because one name can give only one address.
        EXPECT_EQ(findModelProfile(profile.name), &profile);
        // The assertion has to stop the test here, because front() on an empty list is undefined.
        ASSERT_FALSE(profile.subdevices.empty()) << profile.name;
        // The master is a detector, or a collector that stands alone.
        EXPECT_NE(profile.subdevices.front().itf, SubdeviceInterface::Spectral) << profile.name;
        if (isCollector(profile)) {
            EXPECT_EQ(profile.subdevices.size(), 1u) << profile.name;
        }
        // A model without LAN reaches its instrument, and its simulator, over the serial line.
        if (profile.simOnSerialLine) {
            EXPECT_TRUE(profile.tcpPipeNode.empty()) << profile.name;
            EXPECT_FALSE(profile.serialPipeNode.empty()) << profile.name;
        } else if (profile.simOnHid) {
            // A USB HID box is found by its ids: no connection to set; a box
            // the configuration can name is named by its serial number.
            EXPECT_TRUE(profile.tcpPipeNode.empty()) << profile.name;
            EXPECT_TRUE(profile.serialPipeNode.empty()) << profile.name;
            // Both are empty or both are set: a node without its serial number key, or the key
            // without a node, fails.
            EXPECT_EQ(profile.hidPipeNode.empty(), profile.hidSerialKey.empty()) << profile.name;
        } else {
            EXPECT_FALSE(profile.interfaceKey.empty()) << profile.name;
            EXPECT_FALSE(profile.tcpPipeNode.empty()) << profile.name;
            EXPECT_FALSE(profile.addressKey.empty()) << profile.name;
            EXPECT_NE(profile.lanPort, 0) << profile.name;
        }
        // This holds outside the branches above because a model with LAN settings may have a
        // serial line as well; whenever one is present, its port and baud keys are needed.
        if (!profile.serialPipeNode.empty()) {
            EXPECT_FALSE(profile.serialPortKey.empty()) << profile.name;
            EXPECT_FALSE(profile.baudKey.empty()) << profile.name;
        }
        // Starting j after i compares each pair once and never an entry with itself: three
        // subdevices give (0,1), (0,2) and (1,2). The class ids only have to differ within one
        // profile; two models may share one as far as this check goes.
        for (std::size_t i = 0; i < profile.subdevices.size(); ++i)
            for (std::size_t j = i + 1; j < profile.subdevices.size(); ++j)
                EXPECT_FALSE(IsEqualGUID(profile.subdevices[i].clsid, profile.subdevices[j].clsid)) << profile.name;
    }
    EXPECT_EQ(findModelProfile("Tavra"), nullptr);  // names are exact
}

}  // namespace
}  // namespace kvo::station
