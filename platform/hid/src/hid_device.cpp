// HID devices behind CreateFile: one FileObject per open handle with its own
// input-report queue, fed by a reader thread (hidraw, through hidapi) or
// directly by an in-process VirtualDevice. Also the setupapi enumeration.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <hidapi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <cwctype>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "hidsdi.h"
#include "kvo/hid/hid.h"
#include "kvo/win/error.h"
#include "kvo/win/kernel.h"
#include "setupapi.h"

namespace kvo::hid {

namespace {
// Declared ahead because VirtualState keeps weak pointers to open handles. The definition follows
// in the same unnamed namespace, so both name one type.
class HidHandle;
}

namespace detail {

// State shared by a VirtualDevice and the sources of its open handles, so it outlives the device
// while a handle is still open. config, caps, id and path are written in the VirtualDevice
// constructor before the state is registered and stay fixed after it, which is why they are read
// without a lock. The other fields are read and written under lock.
struct VirtualState {
    VirtualDeviceConfig config;
    ReportDescriptorInfo caps;
    unsigned id = 0;
    std::wstring path;
    mutable std::mutex lock;
    bool plugged = true;
    // Weak, because a handle owns its source and the source owns this state. Strong pointers here
    // would close a cycle and keep them all alive.
    std::vector<std::weak_ptr<HidHandle>> handles;
    VirtualDevice::OutputHandler output;
    VirtualDevice::FeatureGetter featureGet;
    VirtualDevice::FeatureSetter featureSet;
    std::map<std::uint8_t, std::vector<std::uint8_t>> features;  // payloads by id
    std::vector<std::uint8_t> lastInput;                           // with the id byte
};

}  // namespace detail

namespace {

// The same GUID is spelled out as lower-case text at the end of makePath(); the two must stay
// equal, or the listed paths would name another class than the enumeration answers.
constexpr GUID kHidClassGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr const wchar_t* kPathPrefix = L"\\\\?\\hid#";
constexpr std::size_t kDefaultInputBuffers = 32;
// The most a hidraw read hands over (the kernel's report buffer).
constexpr std::size_t kMaxInputReportBytes = 4096;

// Builds the path that openDevice() takes apart again. %04x gives four digits for a 16-bit id, so
// the head is 30 characters and fits the buffer. Vendor 0x03eb, product 0x2013 and instance v1
// give \\?\hid#vid_03eb&pid_2013#kvo&v1# followed by the GUID in braces.
std::wstring makePath(std::uint16_t vid, std::uint16_t pid, const std::wstring& instance) {
    wchar_t head[64];
    std::swprintf(head, 64, L"\\\\?\\hid#vid_%04x&pid_%04x#kvo&", vid, pid);
    return head + instance + L"#{4d1e55b2-f16f-11cf-88cb-001111000030}";
}

struct Identity {
    std::uint16_t vid = 0, pid = 0, version = 0;
    std::wstring product, manufacturer, serial;
};

// Where an open handle's reports come from and go to.
class Source {
public:
    virtual ~Source() = default;
    virtual Identity identity() = 0;
    virtual ReportDescriptorInfo caps() = 0;
    // Reports in the Windows form: the id byte first.
    virtual bool writeOutput(const std::uint8_t* report, std::size_t size, DWORD* error) = 0;
    // On the way in, report[0] names the report wanted; the payload is written behind it.
    // getInput() works the same way. On false, *error holds the code the caller passes to
    // SetLastError.
    virtual bool getFeature(std::uint8_t* report, std::size_t size, DWORD* error) = 0;
    virtual bool setFeature(const std::uint8_t* report, std::size_t size, DWORD* error) = 0;
    virtual bool getInput(std::uint8_t* report, std::size_t size, DWORD* error) = 0;
    // Does nothing by default: a virtual device pushes into its handles from the caller's thread,
    // and only a source with its own reader thread has something to start and stop. stop() may be
    // called several times.
    virtual void start(HidHandle*) {}
    virtual void stop() {}
};

// One open handle. Reports enter through deliver() and leave through read(). A report is queued
// only when no overlapped read is waiting, and an overlapped read waits only when the queue is
// empty; both decisions are made under lock_, so a report cannot slip in between them.
class HidHandle final : public win::FileObject {
public:
    // The capabilities are fetched through source_, not through the parameter, which has been
    // moved from by then. This relies on source_ being declared before caps_.
    HidHandle(std::shared_ptr<Source> source, bool io) : source_(std::move(source)), io_(io), caps_(source_->caps()) {}
    // Ends the reader thread while the queue and lock it delivers into still exist. Leaving that
    // to the source's own destructor would be too late: source_ is declared first, so it is
    // destroyed last.
    ~HidHandle() override { source_->stop(); }

    const char* kindName() const override { return "hid"; }

    void onLastHandleClosed() override {
        // Comes before lock_ is taken, since stop() may join a reader that is itself waiting for
        // lock_ in deliver(); joining with the lock held would deadlock.
        source_->stop();
        {
            std::lock_guard g(lock_);
            // Wakes blocking reads, which then end with ERROR_OPERATION_ABORTED unless a report is
            // queued for them.
            closed_ = true;
            changed_.notify_all();
        }
        pending_.cancelAll();
    }

    // Takes the oldest queued report, or waits for one: an overlapped read is parked in pending_,
    // a blocking one sleeps on changed_. The buffer must hold a full report by the descriptor's
    // length, even if the next report happens to be shorter.
    BOOL read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* ov) override {
        if (!io_) return failWith(ERROR_ACCESS_DENIED);
        if (caps_.inputReportByteLength == 0) return failWith(ERROR_INVALID_FUNCTION);
        if (size < caps_.inputReportByteLength) return failWith(ERROR_INVALID_USER_BUFFER);
        // Held from the test for an empty queue until the read is parked or asleep. Without that,
        // a report arriving in between would be queued and the parked read would go on waiting for
        // a later one.
        std::unique_lock g(lock_);
        if (gone_) return failWith(ERROR_DEVICE_NOT_CONNECTED);
        if (queue_.empty()) {
            if (ov) return pending_.add(buffer, size, ov);  // completed by deliver()
            changed_.wait(g, [&] { return !queue_.empty() || gone_ || closed_; });
            // An empty queue after the wait means the handle was disconnected or closed. A report
            // still queued at closing is handed over first.
            if (queue_.empty()) return failWith(gone_ ? ERROR_DEVICE_NOT_CONNECTED : ERROR_OPERATION_ABORTED);
        }
        // A report comes as long as the device sent it; one longer than the
        // buffer fills it and the rest is lost, as the overlapped path does.
        const std::vector<std::uint8_t> r = std::move(queue_.front());
        queue_.pop_front();
        // With a 9-byte buffer, a 5-byte report gives *done = 5 and TRUE. A 12-byte report gives
        // *done = 9 and FALSE with ERROR_MORE_DATA, and its last 3 bytes are gone because the
        // report has already left the queue.
        const std::size_t copied = std::min<std::size_t>(r.size(), size);
        std::memcpy(buffer, r.data(), copied);
        *done = static_cast<DWORD>(copied);
        if (copied < r.size()) return failWith(ERROR_MORE_DATA);
        return TRUE;
    }

    // Completes before returning, so the OVERLAPPED is not used. Exactly one report goes out: with
    // an output length of 9, a 64-byte buffer sends its first 9 bytes and *done is 9, while an
    // 8-byte buffer is refused.
    BOOL write(const void* buffer, DWORD size, DWORD* done, OVERLAPPED*) override {
        if (!io_) return failWith(ERROR_ACCESS_DENIED);
        // Asks the handle and not just the source: a virtual device that was replugged accepts
        // writes again, but handles opened before the unplug must keep failing.
        if (isGone()) return failWith(ERROR_DEVICE_NOT_CONNECTED);
        if (caps_.outputReportByteLength == 0) return failWith(ERROR_INVALID_FUNCTION);
        if (size < caps_.outputReportByteLength) return failWith(ERROR_INVALID_USER_BUFFER);
        DWORD error = 0;
        if (!source_->writeOutput(static_cast<const std::uint8_t*>(buffer), caps_.outputReportByteLength, &error))
            return failWith(error);
        *done = caps_.outputReportByteLength;
        return TRUE;
    }

    BOOL cancelIo() override {
        // Covers just the requests issued by the calling thread and reports success even when
        // there were none, unlike cancelIoEx().
        pending_.cancelThread(GetCurrentThreadId());
        return TRUE;
    }

    BOOL cancelIoEx(OVERLAPPED* ov) override {
        // A null OVERLAPPED means every pending read of this handle. Zero cancelled requests is a
        // failure with ERROR_NOT_FOUND.
        const std::size_t n = ov ? pending_.cancelRequest(ov) : pending_.cancelAll();
        return n ? TRUE : failWith(ERROR_NOT_FOUND);
    }

    // One input report (Windows form) from the device.
    void deliver(std::vector<std::uint8_t> report) {
        std::lock_guard g(lock_);
        if (gone_ || closed_) return;
        // A waiting overlapped read gets the report directly, so it must be tried before the
        // queue. The report is moved into the queue only when no read took it.
        if (pending_.completeNext(report.data(), static_cast<DWORD>(report.size()))) return;
        queue_.push_back(std::move(report));
        while (queue_.size() > capacity_) queue_.pop_front();  // the oldest goes
        changed_.notify_all();
    }

    // Final for this handle, as nothing sets gone_ back to false. Reports not yet read are
    // dropped, so the next read sees the error at once.
    void disconnect() {
        {
            std::lock_guard g(lock_);
            gone_ = true;
            queue_.clear();
            changed_.notify_all();
        }
        // Runs after gone_ is set: from then on read() refuses new requests, so none can be parked
        // behind this call and be left waiting.
        pending_.failAll(ERROR_DEVICE_NOT_CONNECTED);
    }

    bool isGone() {
        std::lock_guard g(lock_);
        return gone_;
    }
    // Drops what has been queued; overlapped reads that are waiting stay pending and take the next
    // report.
    void flush() {
        std::lock_guard g(lock_);
        queue_.clear();
    }
    // Takes effect at once on what is already queued: with 32 reports waiting, a new capacity of 8
    // drops the 24 oldest. The allowed range is checked by HidD_SetNumInputBuffers, not here.
    void setCapacity(std::size_t n) {
        std::lock_guard g(lock_);
        capacity_ = n;
        while (queue_.size() > capacity_) queue_.pop_front();
    }
    std::size_t capacity() {
        std::lock_guard g(lock_);
        return capacity_;
    }

    // The reference is good only while the caller holds the handle's shared_ptr, as the HidD calls
    // do through hidHandle().
    Source& source() { return *source_; }
    const ReportDescriptorInfo& caps() const { return caps_; }
    bool canIo() const { return io_; }

private:
    static BOOL failWith(DWORD error) {
        SetLastError(error);
        return FALSE;
    }

    std::shared_ptr<Source> source_;
    const bool io_;
    const ReportDescriptorInfo caps_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::vector<std::uint8_t>> queue_;
    std::size_t capacity_ = kDefaultInputBuffers;
    bool gone_ = false;
    bool closed_ = false;
    win::PendingReads pending_;
};

// ---- virtual devices ----------------------------------------------------------

std::mutex g_virtualLock;
// Guarded by g_virtualLock. The map is created on first use and never freed, so VirtualDevice
// objects with static lifetime can still register early and remove themselves late in the program.
// Entries are weak and do not keep a device alive.
std::map<unsigned, std::weak_ptr<detail::VirtualState>>& virtualDevices() {
    static auto* m = new std::map<unsigned, std::weak_ptr<detail::VirtualState>>;
    return *m;
}
unsigned g_nextVirtualId = 1;  // guarded by g_virtualLock

// Serves a handle from the shared VirtualState. Handlers are copied under the state's lock and
// called after it is released, so a handler may itself call the device, for example
// pushInputReport() to answer a command; with the lock held that would deadlock.
class VirtualSource final : public Source {
public:
    explicit VirtualSource(std::shared_ptr<detail::VirtualState> s) : s_(std::move(s)) {}

    Identity identity() override {
        const auto& c = s_->config;
        return {c.vendorId, c.productId, c.versionNumber, c.product, c.manufacturer, c.serialNumber};
    }
    ReportDescriptorInfo caps() override { return s_->caps; }

    bool writeOutput(const std::uint8_t* report, std::size_t size, DWORD* error) override {
        VirtualDevice::OutputHandler handler;
        {
            std::lock_guard g(s_->lock);
            if (!s_->plugged) return fail(error, ERROR_DEVICE_NOT_CONNECTED);
            handler = s_->output;
        }
        // The first byte is the report id and the rest the payload, so a 9-byte report reaches the
        // handler as an id and 8 bytes. Without a handler the report is accepted and dropped.
        if (handler) handler(report[0], std::span(report + 1, size - 1));
        return true;
    }

    bool getFeature(std::uint8_t* report, std::size_t size, DWORD* error) override {
        const std::size_t len = s_->caps.featureReportByteLength;
        if (len == 0) return fail(error, ERROR_INVALID_FUNCTION);
        if (size < len) return fail(error, ERROR_INVALID_USER_BUFFER);
        VirtualDevice::FeatureGetter getter;
        std::vector<std::uint8_t> payload;
        {
            std::lock_guard g(s_->lock);
            if (!s_->plugged) return fail(error, ERROR_DEVICE_NOT_CONNECTED);
            getter = s_->featureGet;
            // Payload stored by setFeature() for this id. It stays empty if none was set, and is
            // replaced below when a getter is installed.
            if (auto it = s_->features.find(report[0]); it != s_->features.end()) payload = it->second;
        }
        if (getter) payload = getter(report[0]);
        // Pads with zeros or cuts to the length the capabilities promise. With a feature length of
        // 5, a getter that answers 2 bytes yields those 2 and 2 zeros, and an unset report yields
        // 4 zeros.
        payload.resize(len - 1);
        std::memcpy(report + 1, payload.data(), payload.size());
        return true;
    }

    bool setFeature(const std::uint8_t* report, std::size_t size, DWORD* error) override {
        const std::size_t len = s_->caps.featureReportByteLength;
        if (len == 0) return fail(error, ERROR_INVALID_FUNCTION);
        if (size < len) return fail(error, ERROR_INVALID_USER_BUFFER);
        VirtualDevice::FeatureSetter setter;
        {
            std::lock_guard g(s_->lock);
            if (!s_->plugged) return fail(error, ERROR_DEVICE_NOT_CONNECTED);
            setter = s_->featureSet;
            // Stored only without a setter; with one, the setter decides what to keep. Bytes of
            // the buffer beyond the report's length are ignored.
            if (!setter) s_->features[report[0]].assign(report + 1, report + len);
        }
        // A setter that answers false turns into ERROR_GEN_FAILURE for the host.
        if (setter && !setter(report[0], std::span(report + 1, len - 1))) return fail(error, ERROR_GEN_FAILURE);
        return true;
    }

    bool getInput(std::uint8_t* report, std::size_t size, DWORD* error) override {
        const std::size_t len = s_->caps.inputReportByteLength;
        if (len == 0) return fail(error, ERROR_INVALID_FUNCTION);
        if (size < len) return fail(error, ERROR_INVALID_USER_BUFFER);
        std::lock_guard g(s_->lock);
        if (!s_->plugged) return fail(error, ERROR_DEVICE_NOT_CONNECTED);
        const std::uint8_t id = report[0];
        // Clears the payload first, so a shorter last report leaves zeros behind it and a report
        // id that was not the last one pushed answers zeros instead of old buffer contents.
        std::memset(report + 1, 0, len - 1);
        if (!s_->lastInput.empty() && s_->lastInput[0] == id)
            std::memcpy(report, s_->lastInput.data(), std::min(len, s_->lastInput.size()));
        return true;
    }

private:
    static bool fail(DWORD* error, DWORD code) {
        *error = code;
        return false;
    }
    std::shared_ptr<detail::VirtualState> s_;
};

// ---- hidraw devices -------------------------------------------------------------

std::once_flag g_hidapiInit;
// hid_init() is tried once for the process. If it fails, the result sticks and no hidraw devices
// are listed or opened, while virtual ones still work.
bool hidapiReady() {
    static bool ok = false;
    std::call_once(g_hidapiInit, [] { ok = hid_init() == 0; });
    return ok;
}

struct RawInfo {
    std::string node;  // /dev/hidrawN
    Identity identity;
};

std::vector<RawInfo> enumerateRaw() {
    std::vector<RawInfo> out;
    if (!hidapiReady()) return out;
    hid_device_info* list = hid_enumerate(0, 0);
    for (hid_device_info* d = list; d; d = d->next) {
        // Keeps only nodes named /dev/hidraw..., because presentPaths() cuts off /dev/ to form the
        // instance and openDevice() puts it back to find the node.
        if (!d->path || std::strncmp(d->path, "/dev/hidraw", 11) != 0) continue;
        RawInfo r;
        r.node = d->path;
        r.identity.vid = d->vendor_id;
        r.identity.pid = d->product_id;
        r.identity.version = d->release_number;
        // hidapi leaves these pointers null when a string is unavailable, and building a wstring
        // from null is undefined. Such a string stays empty here, which copyString() relies on for
        // the serial number.
        if (d->product_string) r.identity.product = d->product_string;
        if (d->manufacturer_string) r.identity.manufacturer = d->manufacturer_string;
        if (d->serial_number) r.identity.serial = d->serial_number;
        out.push_back(std::move(r));
    }
    hid_free_enumeration(list);
    return out;
}

// Reads the report descriptor from the kernel and parses it. The answer is empty when the node
// cannot be opened, an ioctl fails or the parser rejects the bytes; the caller cannot tell these
// apart.
std::optional<ReportDescriptorInfo> rawCaps(const std::string& node) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    int size = 0;
    hidraw_report_descriptor desc{};
    std::optional<ReportDescriptorInfo> caps;
    // The size is checked against HID_MAX_DESCRIPTOR_SIZE because it becomes the length of the
    // span over desc.value below.
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
        // HIDIOCGRDESC takes the wanted size as input in the same struct it fills.
        desc.size = static_cast<__u32>(size);
        if (::ioctl(fd, HIDIOCGRDESC, &desc) == 0) {
            auto parsed = parseReportDescriptor(std::span(desc.value, desc.size));
            if (parsed.ok) caps = parsed.info;
        }
    }
    ::close(fd);
    return caps;
}

// Serves a handle from a hidraw node. dev_ is owned and closed here; it is null when the handle
// was opened without read or write access, and then the report calls fail while identity() and
// caps() still answer.
class RawSource final : public Source {
public:
    RawSource(RawInfo info, ReportDescriptorInfo caps, hid_device* dev)
        : info_(std::move(info)), caps_(caps), dev_(dev) {}
    ~RawSource() override {
        // The reader uses dev_, so it must have ended before hid_close().
        stop();
        if (dev_) hid_close(dev_);
    }

    Identity identity() override { return info_.identity; }
    ReportDescriptorInfo caps() override { return caps_; }

    // hid_write() expects the id byte first, 0 for unnumbered reports, which is the Windows
    // layout, so the buffer goes out unchanged.
    bool writeOutput(const std::uint8_t* report, std::size_t size, DWORD* error) override {
        std::lock_guard g(ioLock_);
        if (!dev_ || hid_write(dev_, report, size) < 0) return fail(error);
        return true;
    }
    // hidapi reads the wanted report id from report[0]. The byte count it answers is dropped,
    // since the HidD calls only tell success or failure.
    bool getFeature(std::uint8_t* report, std::size_t size, DWORD* error) override {
        std::lock_guard g(ioLock_);
        if (!dev_ || hid_get_feature_report(dev_, report, size) < 0) return fail(error);
        return true;
    }
    bool setFeature(const std::uint8_t* report, std::size_t size, DWORD* error) override {
        std::lock_guard g(ioLock_);
        if (!dev_ || hid_send_feature_report(dev_, report, size) < 0) return fail(error);
        return true;
    }
    bool getInput(std::uint8_t* report, std::size_t size, DWORD* error) override {
        std::lock_guard g(ioLock_);
        if (!dev_ || hid_get_input_report(dev_, report, size) < 0) return fail(error);
        return true;
    }

    void start(HidHandle* handle) override {
        // No thread without an open device or without input reports; read() refuses such handles
        // anyway.
        if (!dev_ || caps_.inputReportByteLength == 0) return;
        stop_ = false;
        reader_ = std::thread([this, handle] { readLoop(handle); });
    }
    void stop() override {
        stop_ = true;
        // A thread cannot join itself, hence the comparison of ids. After a join reader_ is no
        // longer joinable, so the later calls from the handle's and the source's destructors pass
        // straight through.
        if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
    }

private:
    void readLoop(HidHandle* handle) {
        // hidraw leaves out the id byte of unnumbered reports; Windows has a 0 there.
        const std::size_t at = caps_.reportIds ? 0 : 1;
        // Room for more than a report: one of another length than the
        // descriptor's reaches the host as it came, for it to refuse.
        std::vector<std::uint8_t> buf(kMaxInputReportBytes + 1);
        while (!stop_) {
            // The 100 ms limit is what lets the loop notice stop_ on a silent device, so closing a
            // handle can wait about that long. An answer of 0 means the time ran out without a
            // report.
            const int n = hid_read_timeout(dev_, buf.data() + at, buf.size() - at, 100);
            if (n < 0) {
                handle->disconnect();
                return;
            }
            if (n == 0) continue;
            // An unnumbered 8-byte report is read in from buf[1] and becomes 9 bytes with a 0 in
            // front; a numbered one is read from buf[0] and already starts with its id.
            std::vector<std::uint8_t> report(buf.begin(), buf.begin() + static_cast<long>(at + n));
            if (!caps_.reportIds) report[0] = 0;
            handle->deliver(std::move(report));
        }
    }

    static bool fail(DWORD* error) {
        *error = ERROR_DEVICE_NOT_CONNECTED;
        return false;
    }

    RawInfo info_;
    ReportDescriptorInfo caps_;
    hid_device* dev_;
    // Lets one write or feature call at a time use dev_. The reader does not take it, so writes
    // need not wait out its poll.
    std::mutex ioLock_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

// ---- enumeration and opening ------------------------------------------------------

std::vector<std::wstring> presentPaths() {
    // A snapshot of the devices present now. g_virtualLock is taken before a state's own lock;
    // code that ever needs both must keep that order to avoid a deadlock.
    std::vector<std::wstring> out;
    for (const auto& r : enumerateRaw()) {
        const std::string n = r.node.substr(std::strlen("/dev/"));
        out.push_back(makePath(r.identity.vid, r.identity.pid, std::wstring(n.begin(), n.end())));
    }
    std::lock_guard g(g_virtualLock);
    for (const auto& [id, weak] : virtualDevices()) {
        auto s = weak.lock();
        if (!s) continue;
        std::lock_guard sg(s->lock);
        if (s->plugged) out.push_back(s->path);
    }
    return out;
}

// Callers may pass a path in other case than makePath() wrote it; the marks searched for in
// openDevice() are lower-case.
std::wstring lower(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

HANDLE failOpen(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// Opens a path made by makePath(). The instance between #kvo& and the next # picks the kind: v and
// a number for a virtual device, hidraw and a number for a kernel node. A path without the #kvo&
// mark answers nullptr instead of INVALID_HANDLE_VALUE, and no error is set.
HANDLE openDevice(const std::wstring& path, DWORD access, DWORD, DWORD) {
    const std::wstring p = lower(path);
    const std::size_t mark = p.find(L"#kvo&");
    if (mark == std::wstring::npos) return nullptr;
    const std::size_t end = p.find(L'#', mark + 5);
    // In the path with vid_03eb&pid_2013 and instance v1, the mark is at 25 and the closing # at
    // 32, so the instance starts at 30 and is 32 - 25 - 5 = 2 characters long.
    const std::wstring instance = p.substr(mark + 5, end == std::wstring::npos ? std::wstring::npos : end - mark - 5);
    // Access 0 opens a handle for queries only: attributes and strings can be read from it, but
    // ReadFile and WriteFile are refused.
    const bool io = access & (GENERIC_READ | GENERIC_WRITE | GENERIC_ALL);

    if (instance.size() > 1 && instance[0] == L'v') {
        std::shared_ptr<detail::VirtualState> state;
        {
            std::lock_guard g(g_virtualLock);
            // Text that is not a number converts to 0, which finds nothing because ids start at 1.
            const unsigned id = static_cast<unsigned>(std::wcstoul(instance.c_str() + 1, nullptr, 10));
            if (auto it = virtualDevices().find(id); it != virtualDevices().end()) state = it->second.lock();
        }
        if (!state) return failOpen(ERROR_FILE_NOT_FOUND);
        auto handle = std::make_shared<HidHandle>(std::make_shared<VirtualSource>(state), io);
        {
            std::lock_guard g(state->lock);
            // The plugged test and the entry in the list happen under one lock, so an unplug() at
            // the same moment either makes this open fail or finds the handle and disconnects it.
            if (!state->plugged) return failOpen(ERROR_FILE_NOT_FOUND);
            // Closed handles leave expired entries behind; clearing them at each open keeps the
            // list from growing.
            std::erase_if(state->handles, [](const auto& w) { return w.expired(); });
            state->handles.push_back(handle);
        }
        return win::insertHandle(handle);
    }
    // The instance becomes a file name under /dev, so digits alone may follow hidraw: hidraw3
    // gives /dev/hidraw3, while plain hidraw ends in ERROR_FILE_NOT_FOUND.
    if (instance.rfind(L"hidraw", 0) == 0 && instance.size() > 6 &&
        std::all_of(instance.begin() + 6, instance.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
        const std::string node = "/dev/" + std::string(instance.begin(), instance.end());
        if (::access(node.c_str(), F_OK) != 0) return failOpen(ERROR_FILE_NOT_FOUND);
        std::optional<RawInfo> info;
        for (auto& r : enumerateRaw())
            if (r.node == node) info = std::move(r);
        if (!info) return failOpen(ERROR_FILE_NOT_FOUND);
        auto caps = rawCaps(node);
        // Reading and writing depend on the report lengths, so a device without usable
        // capabilities is refused. A query-only handle goes on with zeroed capabilities.
        if (io && !caps) return failOpen(ERROR_ACCESS_DENIED);
        hid_device* dev = nullptr;
        if (io) {
            dev = hid_open_path(node.c_str());
            if (!dev) return failOpen(ERROR_ACCESS_DENIED);
        }
        auto source = std::make_shared<RawSource>(std::move(*info), caps.value_or(ReportDescriptorInfo{}), dev);
        auto handle = std::make_shared<HidHandle>(source, io);
        // Started only once the handle exists, because the reader delivers into it through a plain
        // pointer. The handle stops the reader before it goes away.
        source->start(handle.get());
        return win::insertHandle(handle);
    }
    return failOpen(ERROR_FILE_NOT_FOUND);
}

// Its global object makes openDevice() the opener for the HID prefix when the program loads and
// replaces it with an empty one at the end.
struct OpenerRegistration {
    OpenerRegistration() { win::registerDeviceOpener(kPathPrefix, openDevice); }
    ~OpenerRegistration() { win::registerDeviceOpener(kPathPrefix, {}); }
} g_opener;

// The shared_ptr keeps the handle object alive for the length of a call even if another thread
// closes the handle meanwhile. The error is already set on null, so callers just return FALSE.
std::shared_ptr<HidHandle> hidHandle(HANDLE h) {
    auto p = win::lookupHandleAs<HidHandle>(h);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

// ---- setupapi device lists ----------------------------------------------------------

struct DeviceInfoSet {
    std::vector<std::wstring> paths;
};
std::mutex g_setLock;
// Addresses of the sets given out and not yet destroyed, guarded by g_setLock. An HDEVINFO is
// looked up here before it is dereferenced.
std::set<DeviceInfoSet*>& liveSets() {
    static auto* s = new std::set<DeviceInfoSet*>;
    return *s;
}

// Call with g_setLock held, and keep holding it while using the result, or another thread could
// delete the set. The cast pointer is only compared until it is found.
DeviceInfoSet* findSet(HDEVINFO h) {
    auto* set = static_cast<DeviceInfoSet*>(h);
    return liveSets().count(set) ? set : nullptr;
}

struct PreparsedData {
    ReportDescriptorInfo caps;
};
std::mutex g_preparsedLock;
// Plays the same part for preparsed data as liveSets() does for device lists, guarded by
// g_preparsedLock.
std::set<PreparsedData*>& livePreparsed() {
    static auto* s = new std::set<PreparsedData*>;
    return *s;
}

}  // namespace

// ---- VirtualDevice --------------------------------------------------------------

VirtualDevice::VirtualDevice(VirtualDeviceConfig config) : state_(std::make_shared<detail::VirtualState>()) {
    auto& s = *state_;
    s.config = std::move(config);
    ReportDescriptorInfo caps;
    caps.usagePage = s.config.usagePage;
    caps.usage = s.config.usage;
    caps.reportIds = s.config.reportIds;
    // Adds the id byte that Windows lengths count: an 8-byte payload gives 9, and 0 stays 0 to say
    // that no such report exists.
    auto len = [](std::uint16_t payload) -> std::uint16_t { return payload ? payload + 1 : 0; };
    caps.inputReportByteLength = len(s.config.inputReportLength);
    caps.outputReportByteLength = len(s.config.outputReportLength);
    caps.featureReportByteLength = len(s.config.featureReportLength);
    caps.linkCollectionNodes = 1;
    if (!s.config.reportDescriptor.empty()) {
        auto parsed = parseReportDescriptor(s.config.reportDescriptor);
        // Thrown before the device is registered, so a rejected descriptor leaves no entry behind.
        if (!parsed.ok) throw std::invalid_argument("virtual HID device: bad report descriptor: " + parsed.error);
        // The parsed result replaces all the values set above. reportIds is copied back into
        // config because pushInputReport() looks there.
        caps = parsed.info;
        s.config.reportIds = caps.reportIds;
    }
    s.caps = caps;
    std::lock_guard g(g_virtualLock);
    // Ids count up instead of being reused, so the path of a destroyed device does not lead to a
    // later one. The state enters the map last, when it is complete.
    s.id = g_nextVirtualId++;
    s.path = makePath(s.config.vendorId, s.config.productId, L"v" + std::to_wstring(s.id));
    virtualDevices()[s.id] = state_;
}

VirtualDevice::~VirtualDevice() {
    // Disconnects open handles first. They may outlive this object and share its state, and from
    // here on find it unplugged.
    unplug();
    std::lock_guard g(g_virtualLock);
    virtualDevices().erase(state_->id);
}

std::wstring VirtualDevice::devicePath() const { return state_->path; }

void VirtualDevice::pushInputReport(std::span<const std::uint8_t> report) {
    const std::size_t len = state_->caps.inputReportByteLength;
    if (len == 0) return;
    // The report keeps the length it was sent with (up to what hidraw can
    // hand over): a device that sends a short or long report is seen doing
    // so, as a host reading hidraw sees it.
    std::vector<std::uint8_t> r;
    if (!state_->config.reportIds) r.push_back(0);
    r.insert(r.end(), report.begin(), report.end());
    if (r.size() > kMaxInputReportBytes) r.resize(kMaxInputReportBytes);
    std::vector<std::shared_ptr<HidHandle>> targets;
    {
        std::lock_guard g(state_->lock);
        if (!state_->plugged) return;
        // Kept for HidD_GetInputReport, even when no handle is open.
        state_->lastInput = r;
        for (auto& w : state_->handles)
            if (auto h = w.lock()) targets.push_back(std::move(h));
    }
    // Runs after the state's lock is released, on strong pointers, so a handle closed meanwhile
    // stays valid; its deliver() then ignores the report.
    for (auto& h : targets) h->deliver(r);
}

void VirtualDevice::onOutputReport(OutputHandler handler) {
    std::lock_guard g(state_->lock);
    state_->output = std::move(handler);
}

void VirtualDevice::onFeatureReport(FeatureGetter get, FeatureSetter set) {
    std::lock_guard g(state_->lock);
    state_->featureGet = std::move(get);
    state_->featureSet = std::move(set);
}

void VirtualDevice::unplug() {
    std::vector<std::shared_ptr<HidHandle>> targets;
    {
        std::lock_guard g(state_->lock);
        state_->plugged = false;
        for (auto& w : state_->handles)
            if (auto h = w.lock()) targets.push_back(std::move(h));
        // Forgets the old handles, so reports pushed after replug() reach only handles opened
        // since, and openHandles() no longer counts the earlier ones.
        state_->handles.clear();
    }
    for (auto& h : targets) h->disconnect();
}

void VirtualDevice::replug() {
    std::lock_guard g(state_->lock);
    state_->plugged = true;
}

bool VirtualDevice::plugged() const {
    std::lock_guard g(state_->lock);
    return state_->plugged;
}

std::size_t VirtualDevice::openHandles() const {
    std::lock_guard g(state_->lock);
    return static_cast<std::size_t>(
        std::count_if(state_->handles.begin(), state_->handles.end(), [](const auto& w) { return !w.expired(); }));
}

}  // namespace kvo::hid

using kvo::hid::hidHandle;

// C linkage comes from the declarations in the headers.

// ---- setupapi ---------------------------------------------------------------------

HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, PCWSTR, HWND, DWORD flags) {
    if (!classGuid && !(flags & DIGCF_ALLCLASSES)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto* set = new kvo::hid::DeviceInfoSet;
    // Another class GUID still gives a valid but empty set, whose enumeration ends at once. The
    // paths are fixed here: a device plugged in later needs a new set.
    if (!classGuid || IsEqualGUID(*classGuid, kvo::hid::kHidClassGuid)) set->paths = kvo::hid::presentPaths();
    std::lock_guard g(kvo::hid::g_setLock);
    kvo::hid::liveSets().insert(set);
    return set;
}

BOOL SetupDiEnumDeviceInterfaces(HDEVINFO h, PSP_DEVINFO_DATA, const GUID* interfaceGuid, DWORD index,
                                 PSP_DEVICE_INTERFACE_DATA data) {
    std::lock_guard g(kvo::hid::g_setLock);
    auto* set = kvo::hid::findSet(h);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!interfaceGuid || !data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
        SetLastError(!data ? DWORD(ERROR_INVALID_PARAMETER) : DWORD(ERROR_INVALID_USER_BUFFER));
        return FALSE;
    }
    // ERROR_NO_MORE_ITEMS is the normal end for callers that count the index up from 0.
    if (!IsEqualGUID(*interfaceGuid, kvo::hid::kHidClassGuid) || index >= set->paths.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    data->InterfaceClassGuid = kvo::hid::kHidClassGuid;
    data->Flags = SPINT_ACTIVE;
    // Shifted by one so that 0 can mean not filled in: index 0 is stored as 1, and the detail call
    // refuses a zeroed structure.
    data->Reserved = static_cast<ULONG_PTR>(index) + 1;  // which path the detail call answers
    return TRUE;
}

BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO h, PSP_DEVICE_INTERFACE_DATA data,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize, PDWORD requiredSize,
                                      PSP_DEVINFO_DATA devInfo) {
    std::lock_guard g(kvo::hid::g_setLock);
    auto* set = kvo::hid::findSet(h);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!data || data->Reserved == 0 || data->Reserved > set->paths.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::wstring& path = set->paths[data->Reserved - 1];
    // Counted from the offset of DevicePath, as sizeof already includes one character. A path of
    // 71 characters needs the offset plus 72 WCHARs, the last for the terminator.
    const DWORD needed =
        static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) + (path.size() + 1) * sizeof(WCHAR));
    // Set before the buffer is judged, so callers can ask with a null detail, allocate, and call
    // again.
    if (requiredSize) *requiredSize = needed;
    if (detail && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    if (!detail || detailSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    if (devInfo && devInfo->cbSize == sizeof(SP_DEVINFO_DATA)) {
        devInfo->ClassGuid = kvo::hid::kHidClassGuid;
        devInfo->DevInst = static_cast<DWORD>(data->Reserved);
    }
    return TRUE;
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO h) {
    std::lock_guard g(kvo::hid::g_setLock);
    auto* set = kvo::hid::findSet(h);
    if (!set) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Leaves the registry before the delete, so a second call with the same handle fails with
    // ERROR_INVALID_HANDLE instead of freeing twice.
    kvo::hid::liveSets().erase(set);
    delete set;
    return TRUE;
}

// ---- HidD / HidP --------------------------------------------------------------------

void HidD_GetHidGuid(LPGUID guid) {
    if (guid) *guid = kvo::hid::kHidClassGuid;
}

BOOLEAN HidD_GetAttributes(HANDLE device, PHIDD_ATTRIBUTES attributes) {
    auto h = hidHandle(device);
    if (!h) return FALSE;
    if (!attributes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto id = h->source().identity();
    attributes->Size = sizeof(HIDD_ATTRIBUTES);
    attributes->VendorID = id.vid;
    attributes->ProductID = id.pid;
    attributes->VersionNumber = id.version;
    return TRUE;
}

namespace {
// Shared by the three string calls, which pass the Identity member to copy. The terminator counts,
// so a 3-character string needs room for 4 WCHARs; a buffer too small fails and is left untouched.
BOOLEAN copyString(HANDLE device, PVOID buffer, ULONG bytes, std::wstring kvo::hid::Identity::*which) {
    auto h = hidHandle(device);
    if (!h) return FALSE;
    const std::wstring s = h->source().identity().*which;
    if (!buffer || (s.size() + 1) * sizeof(WCHAR) > bytes) {
        SetLastError(ERROR_INVALID_USER_BUFFER);
        return FALSE;
    }
    // An empty serial number is reported as missing, while an empty product or manufacturer string
    // succeeds with just the terminator.
    if (s.empty() && which == &kvo::hid::Identity::serial) {
        SetLastError(ERROR_INVALID_PARAMETER);  // the device has no serial number string
        return FALSE;
    }
    std::memcpy(buffer, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
    return TRUE;
}
}  // namespace

BOOLEAN HidD_GetProductString(HANDLE device, PVOID buffer, ULONG bytes) {
    return copyString(device, buffer, bytes, &kvo::hid::Identity::product);
}
BOOLEAN HidD_GetManufacturerString(HANDLE device, PVOID buffer, ULONG bytes) {
    return copyString(device, buffer, bytes, &kvo::hid::Identity::manufacturer);
}
BOOLEAN HidD_GetSerialNumberString(HANDLE device, PVOID buffer, ULONG bytes) {
    return copyString(device, buffer, bytes, &kvo::hid::Identity::serial);
}

BOOLEAN HidD_GetPreparsedData(HANDLE device, PHIDP_PREPARSED_DATA* preparsed) {
    auto h = hidHandle(device);
    if (!h) return FALSE;
    if (!preparsed) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A copy of the capabilities, so the data stays usable after the device handle is closed. The
    // caller owns it until HidD_FreePreparsedData.
    auto* p = new kvo::hid::PreparsedData{h->caps()};
    std::lock_guard g(kvo::hid::g_preparsedLock);
    kvo::hid::livePreparsed().insert(p);
    *preparsed = reinterpret_cast<PHIDP_PREPARSED_DATA>(p);
    return TRUE;
}

BOOLEAN HidD_FreePreparsedData(PHIDP_PREPARSED_DATA preparsed) {
    auto* p = reinterpret_cast<kvo::hid::PreparsedData*>(preparsed);
    std::lock_guard g(kvo::hid::g_preparsedLock);
    // erase() both checks the pointer and removes it, so an unknown or already freed one is
    // refused before the delete.
    if (!kvo::hid::livePreparsed().erase(p)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    delete p;
    return TRUE;
}

NTSTATUS HidP_GetCaps(PHIDP_PREPARSED_DATA preparsed, PHIDP_CAPS caps) {
    auto* p = reinterpret_cast<kvo::hid::PreparsedData*>(preparsed);
    // Held until the copy is done, so a concurrent HidD_FreePreparsedData cannot delete the data
    // halfway. Failure is told by the returned status; the last error is not set.
    std::lock_guard g(kvo::hid::g_preparsedLock);
    if (!caps || !kvo::hid::livePreparsed().count(p)) return HIDP_STATUS_INVALID_PREPARSED_DATA;
    const auto& c = p->caps;
    std::memset(caps, 0, sizeof *caps);
    caps->Usage = c.usage;
    caps->UsagePage = c.usagePage;
    caps->InputReportByteLength = c.inputReportByteLength;
    caps->OutputReportByteLength = c.outputReportByteLength;
    caps->FeatureReportByteLength = c.featureReportByteLength;
    caps->NumberLinkCollectionNodes = c.linkCollectionNodes;
    caps->NumberInputButtonCaps = c.inputButtonCaps;
    caps->NumberInputValueCaps = c.inputValueCaps;
    caps->NumberInputDataIndices = c.inputDataIndices;
    caps->NumberOutputButtonCaps = c.outputButtonCaps;
    caps->NumberOutputValueCaps = c.outputValueCaps;
    caps->NumberOutputDataIndices = c.outputDataIndices;
    caps->NumberFeatureButtonCaps = c.featureButtonCaps;
    caps->NumberFeatureValueCaps = c.featureValueCaps;
    caps->NumberFeatureDataIndices = c.featureDataIndices;
    return HIDP_STATUS_SUCCESS;
}

BOOLEAN HidD_SetNumInputBuffers(HANDLE device, ULONG n) {
    auto h = hidHandle(device);
    if (!h) return FALSE;
    if (n < 2 || n > 512) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    h->setCapacity(n);
    return TRUE;
}

BOOLEAN HidD_GetNumInputBuffers(HANDLE device, PULONG n) {
    auto h = hidHandle(device);
    if (!h) return FALSE;
    if (!n) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *n = static_cast<ULONG>(h->capacity());
    return TRUE;
}

BOOLEAN HidD_FlushQueue(HANDLE device) {
    auto h = hidHandle(device);
    if (!h) return FALSE;
    h->flush();
    return TRUE;
}

namespace {
// The control-transfer calls share their checks.
template <class F>
BOOLEAN control(HANDLE device, PVOID buffer, ULONG length, F&& f) {
    auto h = hidHandle(device);
    if (!h) return FALSE;
    if (!buffer || length == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Handles that saw an unplug stay dead even if the device was plugged in again, which the
    // source alone would not notice.
    if (h->isGone()) {
        SetLastError(ERROR_DEVICE_NOT_CONNECTED);
        return FALSE;
    }
    DWORD error = 0;
    if (!f(*h, static_cast<std::uint8_t*>(buffer), length, &error)) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}
}  // namespace

BOOLEAN HidD_SetOutputReport(HANDLE device, PVOID buffer, ULONG length) {
    return control(device, buffer, length, [](kvo::hid::HidHandle& h, std::uint8_t* b, ULONG n, DWORD* e) {
        // Same rules as HidHandle::write(): one report of the exact length goes out, however large
        // the buffer is.
        const ULONG len = h.caps().outputReportByteLength;
        if (len == 0) return *e = ERROR_INVALID_FUNCTION, false;
        if (n < len) return *e = ERROR_INVALID_USER_BUFFER, false;
        return h.source().writeOutput(b, len, e);
    });
}

BOOLEAN HidD_GetInputReport(HANDLE device, PVOID buffer, ULONG length) {
    return control(device, buffer, length, [](kvo::hid::HidHandle& h, std::uint8_t* b, ULONG n, DWORD* e) {
        // Passes the full buffer length on; checking it against the report length is left to the
        // source, as in the two feature calls below.
        return h.source().getInput(b, n, e);
    });
}

BOOLEAN HidD_GetFeature(HANDLE device, PVOID buffer, ULONG length) {
    return control(device, buffer, length, [](kvo::hid::HidHandle& h, std::uint8_t* b, ULONG n, DWORD* e) {
        return h.source().getFeature(b, n, e);
    });
}

BOOLEAN HidD_SetFeature(HANDLE device, PVOID buffer, ULONG length) {
    return control(device, buffer, length, [](kvo::hid::HidHandle& h, std::uint8_t* b, ULONG n, DWORD* e) {
        return h.source().setFeature(b, n, e);
    });
}
