// The search's rules over a scripted link with a clock of its own: the
// queries and waits per local address, pairing by sender address, the
// maker and name filter, the probe states, and what a bad interface or a
// bad datagram costs. No socket is opened; virtual time makes the module's
// own waits cheap to check.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "XPortSearch.h"
#include "kvo/sim/discovery.h"

namespace {

using kvo::sim::Bytes;
using kvo::sim::XPortIdentity;
using kvo::sim::xportAddressReply;
using kvo::sim::xportDescriptionReply;

// One datagram the network holds for a local address: it becomes ready
// `afterMs` after the description query went out.
struct ScriptedDatagram {
    std::wstring sender;
    Bytes bytes;
    DWORD afterMs = 0;
};

// Plays the network and the clock from tables that a test fills before the search. Opening
// remembers the local address, the description query loads that address's datagrams into a queue,
// and polling releases them as virtual time passes. Time moves in PauseMs and in probes of silent
// hosts, nowhere else, so the stamps in the event log are exact and can be compared as text.
class ScriptedXPortLink : public IXPortSearchLink {
public:
    std::vector<std::wstring> locals;
    std::map<std::wstring, std::vector<ScriptedDatagram>> network;  // by local address
    std::set<std::wstring> cannotOpen;
    std::set<std::wstring> cannotSendFrom;
    std::set<std::wstring> pollFailsOn;
    std::set<std::pair<std::wstring, int>> listening;  // TCP (address, port) that accept
    std::set<std::wstring> silent;                     // hosts whose probes wait out their time
    // What happened, in order, with the virtual time in ms.
    std::vector<std::string> events;
    // Up on a successful open, down on the matching close; the tests expect 0 after a search,
    // whichever way it ended.
    int openSockets = 0;

    CString GetLocalIpAddress(int index) override {
        // The empty string past the last entry is how the search learns that there are no more
        // addresses.
        return index >= 0 && index < static_cast<int>(locals.size()) ? CString(locals[index].c_str()) : CString();
    }
    bool OpenBroadcastSocket(LPCTSTR localAddress, int localPort) override {
        // Logged before the refusal below, so an open that fails still leaves its event.
        log("open " + narrow(localAddress) + ":" + std::to_string(localPort));
        if (cannotOpen.count(localAddress)) return false;
        // A non-empty address doubles as the mark of an open socket, so tests must not use an
        // empty local address.
        m_Local = localAddress;
        ++openSockets;
        return true;
    }
    bool SendBroadcast(const BYTE* data, int length, int port) override {
        char hex[16];
        // The fourth byte tells the two queries apart, F6 and E2; a datagram of any other length
        // is logged as 00.
        std::snprintf(hex, sizeof hex, "%02X", length == 4 ? data[3] : 0);
        log(std::string("send ") + hex + " to " + std::to_string(port));
        if (cannotSendFrom.count(m_Local)) return false;
        // Address replies are loaded here too, not at the first query, so one time origin serves
        // the whole script. With the default waits the second query goes out at 1500, and afterMs
        // 3100 means ready at 4600. The clear drops what an earlier window left unread.
        if (length == 4 && data[3] == 0xE2) {
            m_Pending.clear();
            for (const ScriptedDatagram& d : network[m_Local]) m_Pending.push_back({d, m_Now + d.afterMs});
        }
        return true;
    }
    int PollDatagram() override {
        if (pollFailsOn.count(m_Local)) return -1;
        // Looks at the front entry alone, so a script must list its datagrams by rising afterMs;
        // an early one behind a late one would wait for it.
        return !m_Pending.empty() && m_Pending.front().readyAt <= m_Now ? 1 : 0;
    }
    int ReceiveDatagram(BYTE* buffer, int size, CString& sender) override {
        // Needs a non-empty queue: call it only after PollDatagram gave 1. The entry is removed
        // before the length check, so an oversized datagram is used up and the next poll moves on.
        const ScriptedDatagram d = m_Pending.front().datagram;
        m_Pending.pop_front();
        sender = d.sender.c_str();
        // As recvfrom does: a datagram longer than the buffer is an error.
        if (static_cast<int>(d.bytes.size()) > size) return -1;
        std::copy(d.bytes.begin(), d.bytes.end(), buffer);
        return static_cast<int>(d.bytes.size());
    }
    void CloseSocket() override {
        // A repeated close, or one after a failed open, neither logs nor lowers the count.
        if (m_Local.empty()) return;
        log("close");
        --openSockets;
        m_Local.clear();
    }
    bool ProbeTcpPort(LPCTSTR address, int port, DWORD timeoutMs) override {
        log("probe " + narrow(address) + ":" + std::to_string(port) + " " + std::to_string(timeoutMs));
        // A silent host costs its full time-out. Any other host accepts or refuses at once, with
        // the clock standing still.
        if (silent.count(address)) m_Now += timeoutMs;
        return listening.count({address, port}) > 0;
    }
    DWORD NowMs() override { return m_Now; }
    void PauseMs(DWORD ms) override {
        // The idle pauses are many; only the others are worth an event.
        if (ms != m_IdleMs) log("pause " + std::to_string(ms));
        // Time advances for unlogged idle pauses too, or a reply window would never end.
        m_Now += ms;
    }

    // Must equal the idle pause the search is given, or every poll of a window adds an event and
    // the expected logs no longer match.
    void setIdlePause(DWORD ms) { m_IdleMs = ms; }

private:
    struct Pending {
        ScriptedDatagram datagram;
        // Absolute virtual time, fixed when the query goes out.
        DWORD readyAt;
    };
    static std::string narrow(LPCTSTR text) { return CStringA(text).GetString(); }
    void log(const std::string& what) { events.push_back(std::to_string(m_Now) + " " + what); }

    std::wstring m_Local;
    std::deque<Pending> m_Pending;
    // Stamps count from here, which is why each expected log begins at 1000.
    DWORD m_Now = 1000;
    DWORD m_IdleMs = 100;
};

XPortIdentity Instrument(const std::string& deviceText, const std::string& serial, std::uint8_t macLast) {
    XPortIdentity identity;
    identity.deviceText = deviceText;
    identity.serial = serial;
    // The other five bytes keep the simulator's default, so the MACs in these tests differ in
    // their last pair alone.
    identity.mac[5] = macLast;
    return identity;
}

ScriptedDatagram AddressFrom(const wchar_t* sender, const XPortIdentity& identity, DWORD afterMs = 0) {
    return {sender, xportAddressReply(identity), afterMs};
}

ScriptedDatagram DescriptionFrom(const wchar_t* sender, const XPortIdentity& identity, DWORD afterMs = 0) {
    return {sender, xportDescriptionReply(identity), afterMs};
}

struct Found {
    std::wstring address, device, serial, mac;
    int state;
    // Compares all five members, so one expectation covers a whole listing, its order included.
    bool operator==(const Found&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints readable records when a listing
// differs.
std::ostream& operator<<(std::ostream& out, const Found& f) {
    return out << CStringA(f.address.c_str()).GetString() << " " << CStringA(f.device.c_str()).GetString() << " "
               << CStringA(f.serial.c_str()).GetString() << " " << CStringA(f.mac.c_str()).GetString() << " "
               << f.state;
}

std::vector<Found> Listed(const CDevSearchRecords& list) {
    std::vector<Found> out;
    // GetNext returns the current record and moves the position on; it becomes null after the last
    // one, which ends the loop.
    for (POSITION p = list.GetHeadPosition(); p;) {
        const CDevSearch& r = list.GetNext(p);
        EXPECT_EQ(r.m_nFound, 1);
        out.push_back({r.m_strAddress.GetString(), r.m_strDevice.GetString(), r.m_strSerial.GetString(),
                       r.m_strMac.GetString(), r.m_nProbeResult});
    }
    return out;
}

std::vector<Found> Search(ScriptedXPortLink& link, LPCTSTR filter, int port = 0) {
    CXPortSearch search(link);
    CDevSearchRecords list;
    CDevSearch stale;
    // A record left in the list beforehand: the count check below holds only if Find empties the
    // list first.
    list.AddTail(stale);
    const int count = search.Find(list, filter, port);
    EXPECT_EQ(count, static_cast<int>(list.GetCount()));
    EXPECT_EQ(link.openSockets, 0);
    return Listed(list);
}

// Both have the right maker, and they differ in name, serial and MAC, so a record mixed from two
// replies shows up in the comparison.
const XPortIdentity kUlvo = Instrument("Vaku;Ulvo UV-1", "U0001", 0x01);
const XPortIdentity kPemra = Instrument("Vaku;Pemra FC", "P0002", 0x02);

TEST(XPortSearchRules, QueriesAndWaitsOfOneLocalAddress) {
    ScriptedXPortLink link;
    link.locals = {L"127.0.3.1"};
    // The second query goes out at 1500 and the window lasts 3200, so it closes at 4700. The
    // description is ready at 4600 and counts; the pair from .61 becomes ready just at 4700 and
    // does not.
    link.network[L"127.0.3.1"] = {AddressFrom(L"127.0.3.60", kUlvo), DescriptionFrom(L"127.0.3.60", kUlvo, 3100),
                                  // Too late: the window closed.
                                  AddressFrom(L"127.0.3.61", kUlvo, 3200), DescriptionFrom(L"127.0.3.61", kUlvo, 3200)};
    CXPortSearch search(link);
    CDevSearchRecords list;
    ASSERT_EQ(search.Find(list, L"Ulvo", 10001), 1);
    EXPECT_EQ(search.GetTimes().replyWindowMs, 3200u);
    // The socket is closed before the first probe. Nothing listens here, so the configuration port
    // is tried after the instrument port, and both stamps stay at 4700 because a refusal takes no
    // virtual time.
    const std::vector<std::string> expected = {
        "1000 open 127.0.3.1:28672", "1000 send F6 to 30718", "1000 pause 500", "1500 send E2 to 30718",
        "4700 close",               "4700 probe 127.0.3.60:10001 350", "4700 probe 127.0.3.60:30718 350"};
    EXPECT_EQ(link.events, expected);
}

TEST(XPortSearchRules, ShortenedTimesAreUsed) {
    ScriptedXPortLink link;
    link.locals = {L"127.0.3.1"};
    // Has to match the third value given to SetTimes below.
    link.setIdlePause(5);
    link.network[L"127.0.3.1"] = {AddressFrom(L"127.0.3.60", kUlvo), DescriptionFrom(L"127.0.3.60", kUlvo)};
    CXPortSearch search(link);
    // The values are the pause between queries, the reply window, the idle pause and the probe
    // time-out. That puts the second query at 1000 + 20 = 1020 and the close at 1020 + 300 = 1320,
    // with 50 shown on each probe.
    search.SetTimes({20, 300, 5, 50});
    CDevSearchRecords list;
    ASSERT_EQ(search.Find(list, nullptr, 10001), 1);
    const std::vector<std::string> expected = {
        "1000 open 127.0.3.1:28672", "1000 send F6 to 30718", "1000 pause 20", "1020 send E2 to 30718",
        "1320 close",               "1320 probe 127.0.3.60:10001 50", "1320 probe 127.0.3.60:30718 50"};
    EXPECT_EQ(link.events, expected);
}

TEST(XPortSearchRules, RepliesPairBySenderAddress) {
    struct Case {
        const char* what;
        std::vector<ScriptedDatagram> datagrams;
        std::vector<Found> found;
    };
    // State 0 because Search asks for no probe unless a port is given.
    const Found ulvoAt60{L"127.0.3.60", L"Vaku;Ulvo UV-1", L"U0001", L"00:20:4A:10:20:01", 0};
    // A listing needs both kinds of reply from one sender, in either order, and the first of each
    // kind wins: a second address reply carrying Pemra's MAC must leave the MAC ending in 01.
    // Records come in the order in which the address replies arrived, not sorted, so .61 precedes
    // .60 in the last case.
    const Case cases[] = {
        {"one instrument", {AddressFrom(L"127.0.3.60", kUlvo), DescriptionFrom(L"127.0.3.60", kUlvo)}, {ulvoAt60}},
        {"description first", {DescriptionFrom(L"127.0.3.60", kUlvo), AddressFrom(L"127.0.3.60", kUlvo, 40)}, {ulvoAt60}},
        {"address reply alone", {AddressFrom(L"127.0.3.60", kUlvo)}, {}},
        {"description alone", {DescriptionFrom(L"127.0.3.60", kUlvo)}, {}},
        {"description from another sender",
         {AddressFrom(L"127.0.3.60", kUlvo), DescriptionFrom(L"127.0.3.61", kUlvo)},
         {}},
        {"one record per sender, from its first address reply",
         {AddressFrom(L"127.0.3.60", kUlvo), AddressFrom(L"127.0.3.60", kPemra), DescriptionFrom(L"127.0.3.60", kUlvo)},
         {ulvoAt60}},
        {"the first description counts",
         {DescriptionFrom(L"127.0.3.60", kUlvo), DescriptionFrom(L"127.0.3.60", kPemra),
          AddressFrom(L"127.0.3.60", kUlvo)},
         {ulvoAt60}},
        {"two instruments in address order",
         {AddressFrom(L"127.0.3.61", kPemra), AddressFrom(L"127.0.3.60", kUlvo), DescriptionFrom(L"127.0.3.60", kUlvo),
          DescriptionFrom(L"127.0.3.61", kPemra)},
         {{L"127.0.3.61", L"Vaku;Pemra FC", L"P0002", L"00:20:4A:10:20:02", 0}, ulvoAt60}},
    };
    for (const Case& c : cases) {
        ScriptedXPortLink link;
        link.locals = {L"127.0.3.1"};
        link.network[L"127.0.3.1"] = c.datagrams;
        EXPECT_EQ(Search(link, nullptr), c.found) << c.what;
    }
}

TEST(XPortSearchRules, OnlyTheMakersInstrumentsWhoseNameStartsWithTheFilter) {
    struct Case {
        const char* deviceText;
        const wchar_t* filter;
        bool listed;
    };
    // The maker is checked even without a filter, so "Other;Ulvo UV-1" stays out with null. The
    // text starting with 0xFF reads as empty and therefore has no maker either.
    const Case cases[] = {
        {"Vaku;Ulvo UV-1", L"Ulvo", true},   {"Vaku;Ulvo UV-1", nullptr, true},  {"Vaku;Pemra FC", L"Ulvo", false},
        {"Vaku;Pemra FC", nullptr, true},    {"Vaku;ulvo UV-1", L"Ulvo", false}, {"Other;Ulvo UV-1", L"Ulvo", false},
        {"Other;Ulvo UV-1", nullptr, false}, {"Ulvo UV-1", nullptr, false},      {"\xFFVaku;Ulvo", nullptr, false},
    };
    for (const Case& c : cases) {
        const XPortIdentity identity = Instrument(c.deviceText, "S1", 0x07);
        ScriptedXPortLink link;
        link.locals = {L"127.0.3.1"};
        link.network[L"127.0.3.1"] = {AddressFrom(L"127.0.3.60", identity), DescriptionFrom(L"127.0.3.60", identity)};
        EXPECT_EQ(Search(link, c.filter).size(), c.listed ? 1u : 0u)
            << c.deviceText << " / " << (c.filter ? CStringA(c.filter).GetString() : "null");
    }
}

TEST(XPortSearchRules, ProbeStates) {
    struct Case {
        const char* what;
        int port;
        std::set<std::pair<std::wstring, int>> listening;
        int state;
        std::size_t probes;
    };
    // The instrument port is tried first and an acceptance ends the probing, hence 1 probe against
    // 2. The third case has a listener on another address, which must not count, and port 0 skips
    // probing although something listens.
    const Case cases[] = {
        {"instrument port accepts", 10001, {{L"127.0.3.60", 10001}, {L"127.0.3.60", 30718}}, DEVSEARCH_ONLINE, 1},
        {"only the configuration port accepts", 10001, {{L"127.0.3.60", 30718}}, DEVSEARCH_USED, 2},
        {"neither accepts", 10001, {{L"127.0.3.61", 10001}}, DEVSEARCH_UNREACHABLE, 2},
        {"no port asked", 0, {{L"127.0.3.60", 10001}}, DEVSEARCH_NOT_PROBED, 0},
    };
    for (const Case& c : cases) {
        ScriptedXPortLink link;
        link.locals = {L"127.0.3.1"};
        link.listening = c.listening;
        link.network[L"127.0.3.1"] = {AddressFrom(L"127.0.3.60", kUlvo), DescriptionFrom(L"127.0.3.60", kUlvo)};
        const std::vector<Found> found = Search(link, L"Ulvo", c.port);
        ASSERT_EQ(found.size(), 1u) << c.what;
        EXPECT_EQ(found[0].state, c.state) << c.what;
        std::size_t probes = 0;
        // Adds 1 for each event that contains the word, since the comparison yields a bool.
        for (const std::string& e : link.events) probes += e.find(" probe ") != std::string::npos;
        EXPECT_EQ(probes, c.probes) << c.what;
    }
}

// Raises the cancel flag once the virtual clock reaches `cancelAt`, as
// another thread would while the search waits.
class CancellingXPortLink : public ScriptedXPortLink {
public:
    std::atomic<bool> cancel{false};
    DWORD cancelAt = 0;
    // The clock moves first, so the flag goes up at the end of the pause that reaches cancelAt.
    // With the default of 0, the first pause would raise it.
    void PauseMs(DWORD ms) override {
        ScriptedXPortLink::PauseMs(ms);
        if (NowMs() >= cancelAt) cancel.store(true);
    }
};

TEST(XPortSearchRules, ACancelEndsTheWindowAndSkipsTheRest) {
    CancellingXPortLink link;
    link.locals = {L"127.0.3.1", L"127.0.3.2"};
    // The window opens at 1500 and idles in steps of 100, so the flag rises at 1800. The replies
    // due after 1000 would be ready at 2500 and are never read.
    link.cancelAt = 1800;
    // This port would give DEVSEARCH_ONLINE if it were probed, so the unprobed state below shows
    // that the cancel skipped the probe.
    link.listening = {{L"127.0.3.60", 10001}};
    link.network[L"127.0.3.1"] = {AddressFrom(L"127.0.3.60", kUlvo), DescriptionFrom(L"127.0.3.60", kUlvo),
                                  AddressFrom(L"127.0.3.61", kPemra, 1000), DescriptionFrom(L"127.0.3.61", kPemra, 1000)};
    link.network[L"127.0.3.2"] = {AddressFrom(L"127.0.3.62", kUlvo), DescriptionFrom(L"127.0.3.62", kUlvo)};
    CXPortSearch search(link);
    search.SetCancelFlag(&link.cancel);
    CDevSearchRecords list;
    // What came before the cancel is paired, unprobed; nothing after it.
    ASSERT_EQ(search.Find(list, nullptr, 10001), 1);
    EXPECT_EQ(Listed(list), (std::vector<Found>{{L"127.0.3.60", L"Vaku;Ulvo UV-1", L"U0001",
                                                 L"00:20:4A:10:20:01", DEVSEARCH_NOT_PROBED}}));
    // The open socket is still closed, and the second local address never gets an open.
    const std::vector<std::string> expected = {"1000 open 127.0.3.1:28672", "1000 send F6 to 30718", "1000 pause 500",
                                               "1500 send E2 to 30718", "1800 close"};
    EXPECT_EQ(link.events, expected);
    EXPECT_EQ(link.openSockets, 0);
}

TEST(XPortSearchRules, EveryLocalAddressIsSearchedInTurn) {
    ScriptedXPortLink link;
    link.locals = {L"127.0.3.1", L"127.0.3.2"};
    // Replies arrive on the interface they answer: pairing spans them.
    link.network[L"127.0.3.1"] = {AddressFrom(L"127.0.3.60", kUlvo)};
    // The description of .60 arrives here, while its address reply came in through the first
    // interface, so replies must be kept across windows and paired at the end.
    link.network[L"127.0.3.2"] = {DescriptionFrom(L"127.0.3.60", kUlvo), AddressFrom(L"127.0.3.61", kPemra),
                                  DescriptionFrom(L"127.0.3.61", kPemra)};
    const std::vector<Found> found = Search(link, nullptr);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].address, L"127.0.3.60");
    EXPECT_EQ(found[1].address, L"127.0.3.61");
    std::vector<std::string> opens;
    for (const std::string& e : link.events)
        if (e.find(" open ") != std::string::npos || e.find(" close") != std::string::npos) opens.push_back(e);
    // Each address takes 500 + 3200 = 3700 ms: 1000 to 4700, then 4700 to 8400. The first socket
    // closes before the second opens.
    const std::vector<std::string> expected = {"1000 open 127.0.3.1:28672", "4700 close", "4700 open 127.0.3.2:28672",
                                               "8400 close"};
    EXPECT_EQ(opens, expected);
}

TEST(XPortSearchRules, ABadInterfaceIsSkippedAndCounted) {
    struct Case {
        const char* what;
        void (*spoil)(ScriptedXPortLink&);
        int failed;
    };
    // A refused open and a refused query each count as one failed address.
    const Case cases[] = {
        {"socket cannot open", [](ScriptedXPortLink& l) { l.cannotOpen.insert(L"127.0.3.1"); }, 1},
        {"queries cannot go out", [](ScriptedXPortLink& l) { l.cannotSendFrom.insert(L"127.0.3.1"); }, 1},
        // A poll error ends that address's window; it did send its queries.
        {"poll fails", [](ScriptedXPortLink& l) { l.pollFailsOn.insert(L"127.0.3.1"); }, 0},
    };
    for (const Case& c : cases) {
        ScriptedXPortLink link;
        link.locals = {L"127.0.3.1", L"127.0.3.2"};
        // This instrument would be listed as well if the spoiled interface worked, so a single
        // record from .61 shows that the first was passed over and the second still searched.
        link.network[L"127.0.3.1"] = {AddressFrom(L"127.0.3.60", kPemra), DescriptionFrom(L"127.0.3.60", kPemra)};
        link.network[L"127.0.3.2"] = {AddressFrom(L"127.0.3.61", kUlvo), DescriptionFrom(L"127.0.3.61", kUlvo)};
        c.spoil(link);
        CXPortSearch search(link);
        CDevSearchRecords list;
        ASSERT_EQ(search.Find(list, nullptr, 0), 1) << c.what;
        EXPECT_EQ(list.GetHead().m_strAddress, CString(L"127.0.3.61")) << c.what;
        EXPECT_EQ(search.GetFailedAddressCount(), c.failed) << c.what;
        // Matters most when the queries fail: the socket is open by then and must be closed on
        // that path too.
        EXPECT_EQ(link.openSockets, 0) << c.what;
    }
    ScriptedXPortLink none;
    CXPortSearch search(none);
    CDevSearchRecords list;
    EXPECT_EQ(search.Find(list, nullptr, 10001), 0);
    // Without local addresses nothing is opened, sent or probed, even though a port was asked for.
    EXPECT_TRUE(none.events.empty());
}

TEST(XPortSearchRules, MalformedDatagramsAreIgnoredAndCounted) {
    Bytes shortAddress = xportAddressReply(kUlvo);
    shortAddress.resize(29);
    Bytes oversized = xportDescriptionReply(kUlvo);
    oversized.resize(513);
    Bytes noDeviceText = xportDescriptionReply(kUlvo);
    noDeviceText[97] = 0;
    ScriptedXPortLink link;
    link.locals = {L"127.0.3.1"};
    // Five bad datagrams come before the true pair: 29 bytes, 513 bytes, no device text, an empty
    // one and 300 bytes without a signature. Three kinds of damage come from the instrument's own
    // address and must not block its later replies.
    link.network[L"127.0.3.1"] = {{L"127.0.3.60", shortAddress},  {L"127.0.3.60", oversized},
                                  {L"127.0.3.60", noDeviceText},  {L"127.0.3.60", Bytes{}},
                                  {L"127.0.3.62", Bytes(300, 0xFF)}, AddressFrom(L"127.0.3.60", kUlvo),
                                  DescriptionFrom(L"127.0.3.60", kUlvo)};
    CXPortSearch search(link);
    CDevSearchRecords list;
    ASSERT_EQ(search.Find(list, L"Ulvo", 0), 1);
    EXPECT_EQ(list.GetHead().m_strDevice, CString(L"Vaku;Ulvo UV-1"));
    EXPECT_EQ(search.GetIgnoredDatagramCount(), 5);
}

// Any host on the LAN may answer as often as it likes, from as many
// addresses as it likes: what the search keeps and how long it takes stay
// bounded.
TEST(XPortSearchRules, AFloodOfRepliesIsBounded) {
    ScriptedXPortLink link;
    link.locals = {L"127.0.3.1"};
    std::vector<ScriptedDatagram>& datagrams = link.network[L"127.0.3.1"];
    // One sender with 10,000 address replies is one instrument.
    for (int i = 0; i < 10000; ++i) datagrams.push_back(AddressFrom(L"127.0.3.60", i ? kPemra : kUlvo));
    datagrams.push_back(DescriptionFrom(L"127.0.3.60", kUlvo));
    // Past the cap of a window, new senders are counted, not kept.
    constexpr int kOthers = CXPortSearch::kMaxRepliesPerWindow + 100;
    for (int i = 0; i < kOthers; ++i) {
        const std::wstring sender = L"127.1." + std::to_wstring(i / 250) + L"." + std::to_wstring(i % 250);
        datagrams.push_back(AddressFrom(sender.c_str(), kUlvo));
    }
    // Comes when the window is already full, so it is counted as ignored like the senders beyond
    // the cap.
    datagrams.push_back(DescriptionFrom(L"127.0.3.61", kPemra));
    CXPortSearch search(link);
    CDevSearchRecords list;
    ASSERT_EQ(search.Find(list, nullptr, 0), 1);
    EXPECT_EQ(Listed(list), (std::vector<Found>{{L"127.0.3.60", L"Vaku;Ulvo UV-1", L"U0001", L"00:20:4A:10:20:01", 0}}));
    // The address reply and the description of .60 take two places, which leaves the cap minus 2
    // for the others. With 100 more senders than the cap, that makes 102 refused, plus the late
    // description: 103. The repeated address replies of .60 are not in the count.
    EXPECT_EQ(search.GetIgnoredDatagramCount(), kOthers + 1 - (CXPortSearch::kMaxRepliesPerWindow - 2));
}

// Each instrument has its own probe time: a host that neither accepts nor
// refuses, listed first, costs its own two time-outs and leaves the
// instruments after it their notes.
TEST(XPortSearchRules, EachInstrumentHasItsOwnProbeTime) {
    ScriptedXPortLink link;
    link.locals = {L"127.0.3.1"};
    link.silent = {L"127.0.3.60"};
    // One host accepts on the instrument port, one on the configuration port alone, so the states
    // after the silent host differ.
    link.listening = {{L"127.0.3.61", 10001}, {L"127.0.3.62", 30718}};
    const XPortIdentity used = Instrument("Vaku;Ulvo UV-1", "U0003", 0x03);
    link.network[L"127.0.3.1"] = {AddressFrom(L"127.0.3.60", kUlvo), DescriptionFrom(L"127.0.3.60", kUlvo),
                                  AddressFrom(L"127.0.3.61", kPemra), DescriptionFrom(L"127.0.3.61", kPemra),
                                  AddressFrom(L"127.0.3.62", used), DescriptionFrom(L"127.0.3.62", used)};
    CXPortSearch search(link);
    CDevSearchRecords list;
    ASSERT_EQ(search.Find(list, nullptr, 10001), 3);
    const std::vector<Found> found = Listed(list);
    EXPECT_EQ(found[0].state, DEVSEARCH_UNREACHABLE);
    EXPECT_EQ(found[1].state, DEVSEARCH_ONLINE);
    EXPECT_EQ(found[2].state, DEVSEARCH_USED);
    // The probes come last in the log: two for the silent host, one for the host that accepts at
    // once and two for the last. The silent one uses up 4700 to 5400, and the others then take no
    // time but still get the full 350.
    const std::vector<std::string> probes(link.events.end() - 5, link.events.end());
    EXPECT_EQ(probes, (std::vector<std::string>{"4700 probe 127.0.3.60:10001 350", "5050 probe 127.0.3.60:30718 350",
                                                "5400 probe 127.0.3.61:10001 350", "5400 probe 127.0.3.62:10001 350",
                                                "5400 probe 127.0.3.62:30718 350"}));
}

// A flood of senders that neither accept nor refuse is probed until the cap:
// each probe keeps its own time-out, the last one gets what is left, and
// the records past the cap keep state 0.
TEST(XPortSearchRules, AllProbesTogetherEndAtTheCap) {
    ScriptedXPortLink link;
    link.locals = {L"127.0.3.1"};
    for (int i = 0; i < 100; ++i) {
        const std::wstring sender = L"127.0.4." + std::to_wstring(i);
        link.silent.insert(sender);
        link.network[L"127.0.3.1"].push_back(AddressFrom(sender.c_str(), kUlvo));
        link.network[L"127.0.3.1"].push_back(DescriptionFrom(sender.c_str(), kUlvo));
    }
    CXPortSearch search(link);
    // The fifth value caps all probes together at 2000 ms; it starts counting when the window
    // closes at 4700, so probing ends at 6700.
    search.SetTimes({500, 3200, 100, 350, 2000});
    CDevSearchRecords list;
    ASSERT_EQ(search.Find(list, nullptr, 10001), 100);
    // The queries, the window and the cap.
    EXPECT_EQ(link.NowMs(), 1000u + 500 + 3200 + 2000);
    // A silent host takes 700 ms, so the first two end at 6100 and the third's first probe at
    // 6450. Its second probe gets the remaining 250 instead of 350.
    EXPECT_EQ(link.events.back(), "6450 probe 127.0.4.2:30718 250");
    const std::vector<Found> found = Listed(list);
    // Three hosts were probed on both ports before the time ran out; the other 97 are still
    // listed, with their state untouched.
    for (std::size_t i = 0; i < found.size(); ++i)
        EXPECT_EQ(found[i].state, i < 3 ? DEVSEARCH_UNREACHABLE : DEVSEARCH_NOT_PROBED) << i;
}

}  // namespace
