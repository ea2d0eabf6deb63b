#include <gtest/gtest.h>

#include "KeyNode.h"
#include "kvo/station/config_check.h"

namespace kvo::station {
namespace {

// A small user configuration as a module reports it.
CKeyNode tavraConfiguration() {
    CKeyNode rw(L"RWConfig");
    rw.SetValue(L"ClassName", L"TavraRWConfig");
    rw.SetValue(L"Channels", 4L);
    rw.SetValue(L"MathChannels", 0L);
    rw.SetValue(L"EnablePDA", 1L);
    rw.AddChild(L"CTCPPipeConfig 0")->SetValue(L"Address", 0x7F000001L);
    return rw;
}

TEST(ConfigurationRefusals, NameEachKeyTheModuleLacksAndEachValueItsDialogRefuses) {
    const CKeyNode own = tavraConfiguration();
    EXPECT_TRUE(configurationRefusals(own, own).empty()) << "the module's own configuration passes";
    const struct {
        const char* what;
        void (*change)(CKeyNode&);
        std::vector<std::string> refusals;
    } cases[] = {
        // Keys compare without regard to case, as the module reads them.
        {"another case", [](CKeyNode& rw) { rw.SetValue(L"enablepda", 0L); }, {}},
        {"a typo", [](CKeyNode& rw) { rw.SetValue(L"EnablePAD", 0L); },
         {"EnablePAD is not a key the module knows (its keys: ClassName, Channels, MathChannels, EnablePDA)"}},
        {"a typo one level down", [](CKeyNode& rw) { rw.FindChild(L"CTCPPipeConfig 0")->SetValue(L"Adress", 1L); },
         {"CTCPPipeConfig 0/Adress is not a key the module knows (keys of CTCPPipeConfig 0: Address)"}},
        {"too many channels", [](CKeyNode& rw) { rw.SetValue(L"Channels", 9L); },
         {"Channels is 9; the setup dialog allows 1 to 8"}},
        {"no channel", [](CKeyNode& rw) { rw.SetValue(L"Channels", 0L); },
         {"Channels is 0; the setup dialog allows 1 to 8"}},
        {"a flag of 2", [](CKeyNode& rw) { rw.SetValue(L"EnablePDA", 2L); },
         {"EnablePDA is 2; the setup dialog allows 0 or 1"}},
        {"the ends of a range", [](CKeyNode& rw) { rw.SetValue(L"Channels", 8L), rw.SetValue(L"MathChannels", 2L); },
         {}},
    };
    for (const auto& c : cases) {
        CKeyNode given = own;
        c.change(given);
        EXPECT_EQ(configurationRefusals(given, own), c.refusals) << c.what;
    }
}

// The ranges are the module's: another module's configuration with a key of
// the same name is held to its own dialog's.
TEST(ConfigurationRefusals, RangesAreThoseOfTheConfigurationsModule) {
    CKeyNode own(L"RWConfig");
    own.SetValue(L"ClassName", L"ORVEXDADRWConfig");
    own.SetValue(L"Channels", 4L);
    CKeyNode given = own;
    given.SetValue(L"Channels", 6L);
    EXPECT_EQ(configurationRefusals(given, own),
              std::vector<std::string>{"Channels is 6; the setup dialog allows 1 to 4"});
}

}  // namespace
}  // namespace kvo::station
