// `station extension`: the class identifiers read from a device's text 117,
// and the command line.
#include "kvo/station/extension_command.h"

#include <gtest/gtest.h>

#include "kvo/station/cli.h"

namespace kvo::station {
namespace {

// Gives the braced, upper-case form of a class identifier, so that the tests can compare
// identifiers as strings and print them on a mismatch.
std::string Text(const CLSID& clsid) {
    LPOLESTR text = nullptr;
    // "?" equals no expected identifier, so a failed conversion shows up as a mismatch.
    if (FAILED(StringFromCLSID(clsid, &text))) return "?";
    std::string result;
    // Narrowing each character loses nothing, as the text holds only hexadecimal digits, hyphens
    // and braces.
    for (const wchar_t* p = text; *p; ++p) result += static_cast<char>(*p);
    // StringFromCLSID hands over memory that the caller must free with the COM task allocator.
    CoTaskMemFree(text);
    return result;
}

// The text is split at "|" and a part that is no whole braced identifier is passed over without an
// error, so "Other|{...}" still gives one.
TEST(ExtensionCommand, ClassIdsOfTheDeviceText) {
    const std::string a = "{82269700-1E5E-4107-A0CB-691A826FBCD6}";
    const std::string b = "{CE740398-71A1-4182-BDBC-BF87BB53087F}";
    const struct {
        const char* name;
        std::wstring text;
        std::vector<std::string> ids;
    } cases[] = {
        {"one alone", L"{82269700-1E5E-4107-A0CB-691A826FBCD6}", {a}},
        {"after a text", L"Other|{82269700-1E5E-4107-A0CB-691A826FBCD6}", {a}},
        {"two", L"{82269700-1E5E-4107-A0CB-691A826FBCD6}|{CE740398-71A1-4182-BDBC-BF87BB53087F}", {a, b}},
        {"blanks around", L" {82269700-1E5E-4107-A0CB-691A826FBCD6} |", {a}},
        {"lower case", L"{82269700-1e5e-4107-a0cb-691a826fbcd6}", {a}},
        {"empty", L"", {}},
        {"no braces", L"82269700-1E5E-4107-A0CB-691A826FBCD6", {}},
        {"cut short", L"{82269700-1E5E-4107-A0CB-691A826FBCD}", {}},
        {"not hexadecimal", L"{8226970X-1E5E-4107-A0CB-691A826FBCD6}", {}},
        {"only separators", L"||", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> ids;
        // The identifiers are compared in the order found. Going back through Text evens out the
        // case, which is why the lower-case row expects the same string as the first.
        for (const CLSID& id : extensionClassIds(c.text)) ids.push_back(Text(id));
        EXPECT_EQ(ids, c.ids) << c.name;
    }
}

TEST(ExtensionCommand, CommandLine) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool ok;
        // Compared only for accepted lines; in the refused rows Demo merely fills the field.
        RunTarget target;
        // A part of the message, looked for only when the line is refused.
        const char* errorPart;
    } cases[] = {
        {"demo by default", {"extension", "gantu"}, true, RunTarget::Demo, ""},
        {"another target", {"extension", "gantu", "--sim"}, true, RunTarget::Simulator, ""},
        {"no model", {"extension"}, false, RunTarget::Demo, "extension needs a model"},
        {"unknown model", {"extension", "nosuch"}, false, RunTarget::Demo, "unknown model nosuch"},
        {"two models", {"extension", "gantu", "heliq"}, false, RunTarget::Demo, "not also heliq"},
        {"unknown option", {"extension", "gantu", "--out", "x"}, false, RunTarget::Demo,
         "unknown extension option --out"},
        {"two targets", {"extension", "gantu", "--demo", "--sim"}, false, RunTarget::Demo, "choose one of"},
    };
    for (const auto& c : cases) {
        const ParsedCommandLine parsed = parseCommandLine(c.args);
        // An assertion, because the accepted rows dereference the command below.
        ASSERT_EQ(parsed.command.has_value(), c.ok) << c.name << ": " << parsed.error;
        if (!c.ok) {
            EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << c.name << ": " << parsed.error;
            continue;
        }
        EXPECT_EQ(parsed.command->kind, CommandKind::Extension) << c.name;
        // The extension options are optional within the command and must be present before they
        // are read.
        ASSERT_TRUE(parsed.command->extension) << c.name;
        EXPECT_EQ(parsed.command->extension->model, "gantu") << c.name;
        EXPECT_EQ(parsed.command->extension->instrument.target, c.target) << c.name;
    }
    EXPECT_NE(usageText().find("extension MODEL"), std::string::npos);
    EXPECT_NE(commandUsageText(CommandKind::Extension).find("text 117"), std::string::npos);
}

}  // namespace
}  // namespace kvo::station
