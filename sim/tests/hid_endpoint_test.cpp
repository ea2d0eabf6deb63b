// The HID endpoint, reached from the host side as module code reaches a
// HID box: by device path, output reports written, input reports read
// overlapped.
#include <gtest/gtest.h>

#if KVO_SIM_HAVE_HID
#include <optional>

#include "hidsdi.h"
#include "kvo/sim/echo_model.h"
#include "kvo/sim/hid_endpoint.h"
#include "kvo/win/error.h"
#include "kvo/win/kernel.h"
#include "sim_test_util.h"
#endif

namespace kvo::sim {
namespace {

#if !KVO_SIM_HAVE_HID
TEST(HidEndpoint, NeedsThePlatformVirtualDevice) {
  // Skips instead of leaving the suite empty, so a build without the virtual device still shows in
  // the results that these tests did not run.
  GTEST_SKIP() << "TODO(lead): platform/hid builds no kvo_hid target (kvo::hid::VirtualDevice); "
                  "the HID endpoint is not built";
}
#else

using namespace kvo::sim::testing;
using Report = std::vector<std::uint8_t>;

kvo::hid::VirtualDeviceConfig boxConfig(bool reportIds) {
  kvo::hid::VirtualDeviceConfig c;
  c.vendorId = 0x1234;
  c.productId = 0x5A78;
  c.product = L"SIMBOX";
  // The lengths leave out the id byte, so the reports written and read below have nine bytes.
  c.inputReportLength = 8;
  c.outputReportLength = 8;
  c.reportIds = reportIds;
  return c;
}

// Owns one handle to the device and closes it at the end of its scope. A failed open leaves
// `INVALID_HANDLE_VALUE`, which the tests check before they use it.
struct HostHandle {
  HANDLE h = INVALID_HANDLE_VALUE;
  explicit HostHandle(const std::wstring& path)
      : h(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr)) {}
  ~HostHandle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // The HID call takes a pointer to non-const data, hence the cast.
  bool write(const Report& r) { return HidD_SetOutputReport(h, const_cast<std::uint8_t*>(r.data()), r.size()); }
  // One input report, or nullopt on time-out or failure (error in `error`).
  std::optional<Report> read(DWORD timeoutMs = 2000, DWORD* error = nullptr) {
    // One id byte and eight data bytes, the size of a full input report of `boxConfig`.
    Report buf(9);
    OVERLAPPED ov{};
    // A manual-reset event stays signalled after the wait, so the result can still be fetched from
    // it.
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD n = 0;
    std::optional<Report> out;
    // An overlapped read may also finish at once, when a report is already waiting; then `n` is
    // valid and there is nothing to wait for.
    if (ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &n, &ov)) {
      out = Report(buf.begin(), buf.begin() + n);
    } else if (GetLastError() == ERROR_IO_PENDING) {
      if (WaitForSingleObject(ov.hEvent, timeoutMs) == WAIT_OBJECT_0 && GetOverlappedResult(h, &ov, &n, FALSE)) {
        out = Report(buf.begin(), buf.begin() + n);
      } else {
        // Taken before the calls below, which can set an error of their own.
        if (error) *error = GetLastError();
        // Cancelling only asks for the read to end. The buffer and the `OVERLAPPED` live on this
        // stack frame, so the next call waits until the system has finished with both; returning
        // earlier would let it write into dead memory.
        CancelIo(h);
        GetOverlappedResult(h, &ov, &n, TRUE);
      }
    } else if (error) {
      *error = GetLastError();
    }
    CloseHandle(ov.hEvent);
    return out;
  }
};

TEST(HidEndpoint, EchoesReportsWithAndWithoutReportIds) {
  for (bool ids : {false, true}) {
    SCOPED_TRACE(ids ? "numbered reports" : "unnumbered reports");
    HidEndpoint endpoint(std::make_unique<EchoModel>(), boxConfig(ids));
    EXPECT_EQ(endpoint.describe().rfind("hid 1234:5A78 ", 0), 0u) << endpoint.describe();
    HostHandle host(endpoint.device().devicePath());
    ASSERT_NE(host.h, INVALID_HANDLE_VALUE) << GetLastError();
    // The first byte is the report id, and it has to be 0 on a device without numbered reports.
    const Report report = {static_cast<std::uint8_t>(ids ? 3 : 0), 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(host.write(report)) << GetLastError();
    EXPECT_EQ(host.read(), report);
  }
}

TEST(HidEndpoint, FrameFaultsKeepReportBoundaries) {
  HidEndpoint endpoint(std::make_unique<EchoModel>(), boxConfig(false));
  HostHandle host(endpoint.device().devicePath());
  ASSERT_NE(host.h, INVALID_HANDLE_VALUE);
  // The plan acts on one answer only: nine bytes of garbage come first as a report of their own,
  // then the cut echo. The second write below must come back whole.
  endpoint.faults().set(parseFaultPlan("garbage=9,truncate,times=1"));
  ASSERT_TRUE(host.write({0, 1, 2, 3, 4, 5, 6, 7, 8}));
  const auto garbage = host.read();
  ASSERT_TRUE(garbage);
  EXPECT_EQ(garbage->size(), 9u);
  // Half of the 9-byte report is left, and the host gets that half.
  EXPECT_EQ(host.read(), (Report{0, 1, 2, 3}));
  ASSERT_TRUE(host.write({0, 9, 9, 9, 9, 9, 9, 9, 9}));
  EXPECT_EQ(host.read(), (Report{0, 9, 9, 9, 9, 9, 9, 9, 9}));
  EXPECT_EQ(endpoint.faults().counters().truncatedFrames, 1u);
}

TEST(HidEndpoint, DropUnplugsUntilThePlanChanges) {
  HidEndpoint endpoint(std::make_unique<EchoModel>(), boxConfig(false));
  {
    // The inner block closes this handle before the device is plugged in again.
    HostHandle host(endpoint.device().devicePath());
    ASSERT_NE(host.h, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(host.write({0, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(host.read(), (Report{0, 1, 1, 1, 1, 1, 1, 1, 1}));
    // The device goes right after its next report: whether the host still
    // reads that report is a race, as with a real device pulled out.
    endpoint.faults().set(parseFaultPlan("drop-after=1"));
    ASSERT_TRUE(host.write({0, 4, 4, 4, 4, 4, 4, 4, 4}));
    ASSERT_TRUE(waitFor([&] { return !endpoint.device().plugged(); }));
    DWORD error = 0;
    EXPECT_EQ(host.read(500, &error), std::nullopt);
    EXPECT_EQ(error, DWORD(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_FALSE(host.write({0, 2, 2, 2, 2, 2, 2, 2, 2}));
    // The last error belongs to the thread and is overwritten by later calls, so it is read
    // directly after the failed write.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DEVICE_NOT_CONNECTED));
  }
  // Clearing the plan is the change that lets the device come back, and the return takes a moment,
  // hence the wait.
  endpoint.faults().clear();
  ASSERT_TRUE(waitFor([&] { return endpoint.device().plugged(); }));
  // The old handle belonged to the device that went away, so the host has to open the path again.
  HostHandle host(endpoint.device().devicePath());
  ASSERT_NE(host.h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(host.write({0, 3, 3, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(host.read(), (Report{0, 3, 3, 3, 3, 3, 3, 3, 3}));
  // One session before the unplug and one after it.
  EXPECT_EQ(endpoint.faults().counters().sessions, 2u);
}
#endif

}  // namespace
}  // namespace kvo::sim
