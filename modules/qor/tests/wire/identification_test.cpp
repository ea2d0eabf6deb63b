// Identification and lamp hours against both simulated instruments, the
// repeated device-type request, and the optional texts.
#include <gtest/gtest.h>

#include <string>

#include "QorModel.h"
#include "qor_model_link.h"

namespace {

using qor_test::ModelLinkProtocol;
using qor_test::QorTestDevice;

// Turns an MFC string into a standard one, so that comparisons go by content and a failure prints
// readable text.
std::wstring str(const CString& text) { return text.GetString(); }

// Holds all seven outputs of one identification, so a test can preset a single field and see
// afterwards whether the read wrote it.
struct Identity {
    CString devName, model, serial, firmware, oemName, aSpec, vfdName;
    bool Read(CQorProtocol& protocol) {
        return protocol.ReadIdentification(&devName, &model, &serial, &firmware, &oemName, &aSpec, &vfdName);
    }
};

TEST(QorIdentification, BothInstruments) {
    struct Case {
        kvo::sim::qor::Options options;
        const wchar_t *devName, *model, *serial, *firmware, *oemName, *aSpec, *vfdName;
    } cases[] = {
        {kvo::sim::qor::series18(), L"Qor18DAD800", L"SQX7", L"18-0042", L"1.05", L"Qor18DAD800", L"", L"QOR18"},
        {kvo::sim::qor::olderTwoChannel(), L"QorUV2", L"2A", L"07-0815", L"3.12", L"QorUV2", L"E", L""},
    };
    for (const auto& c : cases) {
        QorTestDevice device;
        ModelLinkProtocol protocol(&device, c.options);
        Identity id;
        // The preset shows that a refused display name is emptied, not left over: the older
        // instrument must turn "stale" into an empty text, while the series-18 one replaces it
        // with QOR18.
        id.vfdName = L"stale";
        ASSERT_TRUE(id.Read(protocol)) << c.options.deviceType;
        EXPECT_EQ(str(id.devName), c.devName);
        EXPECT_EQ(str(id.model), c.model);
        EXPECT_EQ(str(id.serial), c.serial);
        EXPECT_EQ(str(id.firmware), c.firmware);
        EXPECT_EQ(str(id.oemName), c.oemName) << "a lower-case extended name gives way to the device type";
        EXPECT_EQ(str(id.aSpec), c.aSpec);
        EXPECT_EQ(str(id.vfdName), c.vfdName) << "XNrERR leaves the display name empty";
    }
}

TEST(QorIdentification, SkipsWhatIsNotAskedAndRetriesTheDeviceType) {
    QorTestDevice device;
    ModelLinkProtocol protocol(&device);
    // Only the first answer is lost, so the device type is asked twice and the model once. The
    // null outputs cause no request, which is why the list ends at #MDr.
    protocol.m_nLoseAnswers = 1;
    CString devName, model;
    ASSERT_TRUE(protocol.ReadIdentification(&devName, &model, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(protocol.m_Sent, (std::vector<std::string>{"#DTr\n", "#DTr\n", "#MDr\n"}));
    EXPECT_EQ(str(model), L"SQX7");

    // The request is repeated once only, so losing both answers uses up the attempts and the read
    // fails.
    protocol.m_nLoseAnswers = 2;
    EXPECT_FALSE(protocol.ReadIdentification(&devName, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        << "two lost answers: no instrument";
}

TEST(QorIdentification, ForeignInstrumentsAreNotDriven) {
    // The list covers names of other families, a name differing only in its lower-case first
    // letter, and an empty reply. "Pimo" fails here although a Pimo name containing 18 is an
    // accepted type.
    for (const char* type : {"Pimo", "Tavra", "qor18", ""}) {
        QorTestDevice device;
        auto options = kvo::sim::qor::series18();
        options.deviceType = type;
        ModelLinkProtocol protocol(&device, options);
        CString devName(L"kept");
        EXPECT_FALSE(protocol.ReadIdentification(&devName, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
            << type;
        // The caller's text must survive a rejection, so the name may be handed out only after the
        // type has been accepted.
        EXPECT_EQ(str(devName), L"kept") << type;
    }
}

// A refused model code or serial number is no answer: the instrument is not
// driven on a code "ERR" (two channels, no spectra) it never gave.
TEST(QorIdentification, ARefusedRequiredQueryFailsTheIdentification) {
    for (const char* refused : {"MDr", "SNr"}) {
        QorTestDevice device;
        auto options = kvo::sim::qor::series18();
        // The list names the queries to refuse by their command letters; the others are still
        // answered, so the chain gets as far as the refused one.
        options.refused = {refused};
        ModelLinkProtocol protocol(&device, options);
        Identity id;
        id.model = L"kept";
        EXPECT_FALSE(id.Read(protocol)) << refused;
        EXPECT_EQ(protocol.LastSent(), "#" + std::string(refused) + "\n") << "nothing asked behind the refusal";
        // The model is checked only when its own query is refused. With SNr refused, the model has
        // already been read by then and "kept" no longer has to stand.
        if (std::string(refused) == "MDr") {
            EXPECT_EQ(str(id.model), L"kept");
        }
    }
}

TEST(QorIdentification, LampHoursAndLampId) {
    QorTestDevice device;
    ModelLinkProtocol protocol(&device);
    double hours = 0;
    CString lampId;
    ASSERT_TRUE(protocol.ReadLampHours(&hours, &lampId));
    EXPECT_DOUBLE_EQ(hours, 123.45);
    EXPECT_EQ(str(lampId), L"D2-7731");
    // The lamp identification is a request of its own, sent after the hours. With a null output it
    // is left out, so #LLr stays the last request.
    ASSERT_TRUE(protocol.ReadLampHours(&hours, nullptr));
    EXPECT_EQ(protocol.LastSent(), "#LLr\n") << "no lamp identification asked";
}

}  // namespace
