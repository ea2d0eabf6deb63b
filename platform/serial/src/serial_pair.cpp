/*
 * Joins the two ends of an in-process serial cable through one shared PairChannel. A registry maps
 * each name to a weak pointer, so a port opened by name reaches the channel its SerialPair holds,
 * and the channel lives until both ends have let go. Bytes for the host queue in toHost, bytes
 * from it in toDevice; writers append and wake, readers wait on the same condition variable. The
 * registry lock and the channel lock are taken one after the other, never nested.
 */
#include <map>
#include <stdexcept>

#include "kvo/serial/serial.h"
#include "pair_channel.h"

namespace kvo::serial {
namespace {

std::mutex g_registryLock;
std::map<std::string, std::weak_ptr<detail::PairChannel>>& registry() {
    // Never destroyed: ports may look pairs up from static destructors.
    static auto* r = new std::map<std::string, std::weak_ptr<detail::PairChannel>>;
    return *r;
}

}  // namespace

SerialPair::SerialPair(std::string name) : name_(std::move(name)), channel_(std::make_shared<detail::PairChannel>()) {
    std::lock_guard g(g_registryLock);
    auto& r = registry();
    auto it = r.find(name_);
    // An expired entry counts as free; only a live channel blocks the name. The throw comes before
    // the map is changed.
    if (it != r.end() && !it->second.expired()) throw std::invalid_argument("serial pair name in use: " + name_);
    r[name_] = channel_;
}

SerialPair::~SerialPair() {
    {
        std::lock_guard g(g_registryLock);
        auto it = registry().find(name_);
        // The entry must be erased by hand: an open host port still holds the channel, so the weak
        // pointer would not expire and the name would stay taken.
        if (it != registry().end() && it->second.lock() == channel_) registry().erase(it);
    }
    std::lock_guard g(channel_->lock);
    channel_->farGone = true;
    channel_->changed.notify_all();
}

std::shared_ptr<detail::PairChannel> SerialPair::find(const std::string& name) {
    std::lock_guard g(g_registryLock);
    auto it = registry().find(name);
    return it == registry().end() ? nullptr : it->second.lock();
}

void SerialPair::write(std::span<const std::uint8_t> bytes) {
    std::lock_guard g(channel_->lock);
    channel_->toHost.insert(channel_->toHost.end(), bytes.begin(), bytes.end());
    channel_->changed.notify_all();
}

void SerialPair::write(std::string_view bytes) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> SerialPair::read(std::size_t max, std::chrono::milliseconds timeout) {
    std::unique_lock g(channel_->lock);
    // The result is not needed: after a time-out the queue is empty, n is 0 and the answer is an
    // empty vector.
    channel_->changed.wait_for(g, timeout, [&] { return !channel_->toDevice.empty(); });
    const std::size_t n = std::min(max, channel_->toDevice.size());
    std::vector<std::uint8_t> out(channel_->toDevice.begin(), channel_->toDevice.begin() + static_cast<long>(n));
    channel_->toDevice.erase(channel_->toDevice.begin(), channel_->toDevice.begin() + static_cast<long>(n));
    return out;
}

std::vector<std::uint8_t> SerialPair::readExactly(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock g(channel_->lock);
    // On time-out the bytes that did come are still taken: asked for 8 with 3 queued, this answers
    // 3.
    channel_->changed.wait_for(g, timeout, [&] { return channel_->toDevice.size() >= count; });
    const std::size_t n = std::min(count, channel_->toDevice.size());
    std::vector<std::uint8_t> out(channel_->toDevice.begin(), channel_->toDevice.begin() + static_cast<long>(n));
    channel_->toDevice.erase(channel_->toDevice.begin(), channel_->toDevice.begin() + static_cast<long>(n));
    return out;
}

std::size_t SerialPair::available() const {
    std::lock_guard g(channel_->lock);
    return channel_->toDevice.size();
}

namespace {
// The member pointer picks the line, so the four setters share one locked write and wake.
void setLine(detail::PairChannel& c, bool detail::PairChannel::*line, bool on) {
    std::lock_guard g(c.lock);
    c.*line = on;
    c.changed.notify_all();
}
}  // namespace

void SerialPair::setCts(bool on) { setLine(*channel_, &detail::PairChannel::cts, on); }
void SerialPair::setDsr(bool on) { setLine(*channel_, &detail::PairChannel::dsr, on); }
void SerialPair::setRing(bool on) { setLine(*channel_, &detail::PairChannel::ring, on); }
void SerialPair::setDcd(bool on) { setLine(*channel_, &detail::PairChannel::dcd, on); }

bool SerialPair::dtr() const {
    std::lock_guard g(channel_->lock);
    return channel_->dtr;
}
bool SerialPair::rts() const {
    std::lock_guard g(channel_->lock);
    return channel_->rts;
}
bool SerialPair::breakOn() const {
    std::lock_guard g(channel_->lock);
    return channel_->brk;
}
bool SerialPair::hostOpen() const {
    std::lock_guard g(channel_->lock);
    return channel_->hostOpen;
}
LineSettings SerialPair::lineSettings() const {
    std::lock_guard g(channel_->lock);
    return channel_->line;
}

}  // namespace kvo::serial
