// The Pemra device's own state: what Init sets, the digital input and output
// sets it declares, and that the status block, masks and flags it keeps for
// the poll are handed out as copies.
#include <gtest/gtest.h>

#include "PemraDevice.h"
#include "pemra_wire_peer.h"

namespace {

using namespace pemra_wire;

TEST(PemraDevice, InitLeavesAnIdleCollectorUnderRemoteControl) {
    PemraWireModule module;
    AFX_MAINTAIN_STATE2 scope(module.State());
    CPemraDevice& device = *module.Device();
    const PEMRA_STATUS_BLOCK block = device.GetStatusBlock();
    EXPECT_EQ(block.Status.State, PEMRA_STATE_IDLE);
    // Remote control is what the record says; no mode was found to give
    // back on leaving it.
    EXPECT_EQ(block.Status.Reserved45, PEMRA_MODE_REMOTE);
    EXPECT_EQ(block.RememberedMode, 0);
    EXPECT_TRUE(block.ReportInputs);
    EXPECT_EQ(block.Status.Tube, 0);
    EXPECT_TRUE(device.IsFirstPoll());
    EXPECT_EQ(device.GetDeviceProperty(), 100);
    EXPECT_EQ(device.IsIndivisible(), 3);
    EXPECT_TRUE(device.GetErrorMask().IsEmpty());
    BYTE mask = 0;
    EXPECT_TRUE(device.GetInputMask(&mask));
    EXPECT_EQ(mask, 0x07);
    EXPECT_TRUE(device.GetOutputMask(&mask));
    EXPECT_EQ(mask, 0x01);
    long inputs = 0, outputs = 0, second = 0;
    device.GetInputCount(&inputs);
    device.GetOutputCount(&outputs, &second);
    EXPECT_EQ(inputs, 3);
    EXPECT_EQ(outputs, 1);
    EXPECT_NE(dynamic_cast<CPemraProtocol*>(device.GetProtocol()), nullptr);
}

TEST(PemraDevice, StatusAndMasksChangeOnlyThroughTheirSetters) {
    PemraWireModule module;
    AFX_MAINTAIN_STATE2 scope(module.State());
    CPemraDevice& device = *module.Device();
    PEMRA_STATUS status;
    status.State = PEMRA_STATE_RUNNING;
    status.Tube = 12;
    device.SetStatus(status);
    device.SetRememberedMode(2);
    PEMRA_STATUS_BLOCK copy = device.GetStatusBlock();
    EXPECT_EQ(copy.Status.Tube, 12);
    EXPECT_EQ(copy.RememberedMode, 2);
    EXPECT_TRUE(copy.ReportInputs);  // the status setter leaves the flag alone
    copy.Status.Tube = 99;
    EXPECT_EQ(device.GetStatusBlock().Status.Tube, 12);

    CBitMask64 errors, warnings;
    errors.Set(63);
    warnings.Set(1);
    device.SetMasks(errors, warnings);
    EXPECT_TRUE(device.GetErrorMask().IsSet(63));
    EXPECT_TRUE(device.GetWarningMask().IsSet(1));
    EXPECT_FALSE(device.GetWarningMask().IsSet(63));
}

}  // namespace
