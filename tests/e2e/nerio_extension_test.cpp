// `station extension nerio` as the program: the station attaches the box,
// reads the extension's class identifier from the device's text 117,
// creates the extension through the module's class object, connects it to
// its instrument window and disconnects it again. The extension names the
// window "Nerio" and nothing else, answers E_NOTIMPL to both calls and gives
// the window's reference back. The box is reached over USB HID only, so
// nothing here binds an address.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "show_support.h"

namespace kvo::e2e {
namespace {

class NerioExtension : public StationCommandTest {
protected:
    NerioExtension() : StationCommandTest("nerio", KVO_NERIO_MODULE) {}
};

TEST_F(NerioExtension, ConnectsAsTheStationDoesAndNamesTheWindow) {
    const ProcessResult r = run("extension", {"--demo"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = {
        "extension {82269700-1E5E-4107-A0CB-691A826FBCD6}\n",
        "OnConnection: 0x80004001 (E_NOTIMPL",
        "extension info: name \"Nerio\", flags 0, type 0, instance none, toolbar \"\" 0/0\n",
        "OnDisconnection: 0x80004001 (E_NOTIMPL",
    };
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << r.out;
        at = found + line.size();
    }
    EXPECT_EQ(r.out.find("extension info:", r.out.find("extension info:") + 1), std::string::npos)
        << "the window was named once:\n" << r.out;
    EXPECT_EQ(r.err.find("kept"), std::string::npos) << r.err;
}

TEST_F(NerioExtension, AStationCommandLineWithoutAModelIsAUsageError) {
    const ProcessResult r = station({"extension"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("extension needs a model"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kvo::e2e
