// The detector protocol bases: a module's protocol built over a subdevice
// reaches it, answers its own operations and keeps the bases' defaults.
#include <gtest/gtest.h>

#include <memory>

#include "Format.h"
#include "PDADetectorProtocol.h"
#include "pool_fixture.h"

namespace {

using namespace sdkframe_test;

// The smallest protocol a module could supply: it overrides the operations below with fixed or
// echoed answers and inherits the rest, so the test can tell base behaviour from module behaviour.
class ModulePDAProtocol : public CPDADetectorProtocol {
public:
    using CPDADetectorProtocol::CPDADetectorProtocol;
    bool TestFormat(int) override {
        CLittleEndianFormat format(this);
        // The format writes into the protocol it was given. The word 0xF1CD becomes the bytes CD
        // F1 in the request, which makes its length 2.
        return format.PutWord(0xF1CD);
    }
    bool RefreshIdentification(bool) override { return true; }
    bool PrepareRun(bool, CBasePoolMethod*) override { return true; }
    bool QueryReady(bool master) override { return master; }
    bool ReadMethodFromInstrument(bool, CBasePoolMethod*) override { return false; }
    bool WriteMethodToInstrument(bool, CBasePoolMethod*) override { return false; }
    bool SpareRequest1(int) override { return false; }
    bool SpareRequest2(int) override { return false; }
    bool ApplyDetectorValue(bool, long value) override { return value != 0; }
};

TEST(DetectorProtocol, AModulesProtocolServesItsSubdeviceThroughEveryView) {
    BareDevice device;
    BareSubDevice sub(&device);
    auto protocol = std::make_unique<ModulePDAProtocol>(&sub);
    EXPECT_EQ(protocol->GetSubDevice(), &sub);
    // Neither request is overridden above, so both answers are the bases' defaults.
    EXPECT_TRUE(protocol->DetectorRequest1(0));
    EXPECT_TRUE(protocol->DetectorRequest2(5));
    ASSERT_TRUE(protocol->TestFormat(0));
    EXPECT_EQ(protocol->GetRequestLength(), 2);
    const BYTE* request = protocol->GetRequest();
    EXPECT_EQ(request[0], 0xCD) << "little-endian words, low byte first";
    EXPECT_EQ(request[1], 0xF1);

    // The runtime reaches the protocol through its views.
    ISubDeviceProtocol* view = protocol.get();
    EXPECT_EQ(view->PollStatus(true), 1) << "the runtime's poll: an inactive subdevice";
    EXPECT_TRUE(view->QueryReady(true));
    // The views are reached from one another by dynamic_cast, which works because they are all
    // parts of one complete object.
    IDetectorProtocol* detector = dynamic_cast<IDetectorProtocol*>(view);
    ASSERT_NE(detector, nullptr);
    EXPECT_TRUE(detector->ApplyDetectorValue(true, 3));
    EXPECT_NE(dynamic_cast<IPDADetectorProtocol*>(view), nullptr);
    EXPECT_NE(dynamic_cast<CDetectorProtocol*>(detector), nullptr);
    // Deleting through the runtime's view runs the whole chain.
    protocol.release();
    // The unique_ptr has given up ownership just before, so this is the only delete. It goes
    // through an interface pointer and relies on that interface's virtual destructor.
    delete view;
}

}  // namespace
