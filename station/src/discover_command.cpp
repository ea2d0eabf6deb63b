// The station reaches module code only through COM. The LAN search is the
// exception: it is a shared unit that modules compile in for their
// configuration dialogs, and the station compiles the same unit in directly,
// so that `discover` works without loading a module or opening a dialog.
#include <winsock2.h>

#include "kvo/station/discover_command.h"

#include <algorithm>
#include <array>

#include "DevSearchList.h"
#include "XPortSearch.h"
#include "XPortSocketLink.h"
#include "kvo/station/commands.h"
#include "kvo/station/models.h"
#include "kvo/station/run_options.h"
#include "kvo/station/text.h"

namespace kvo::station {

namespace {

ParsedDiscoverOptions usageError(std::string message) { return {std::nullopt, std::move(message)}; }

constexpr std::size_t kColumns = 7;
using Row = std::array<std::string, kColumns>;

void printTable(std::ostream& out, const std::vector<Row>& rows) {
    std::array<std::size_t, kColumns> width{};
    for (const Row& row : rows)
        for (std::size_t c = 0; c < kColumns; ++c) width[c] = std::max(width[c], row[c].size());
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < kColumns; ++c) {
            line += row[c];
            if (c + 1 < kColumns) line += std::string(width[c] - row[c].size() + 2, ' ');
        }
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << "\n";
    }
}

// Every text of a reply came from whoever answered on the LAN.
std::string text(const CString& value) { return printable(std::wstring_view(value.GetString())); }

}  // namespace

ParsedDiscoverOptions parseDiscoverOptions(const std::vector<std::string>& args) {
    DiscoverOptions options;
    bool modelGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--broadcast" || arg.rfind("--broadcast=", 0) == 0) {
            std::string address;
            if (arg == "--broadcast") {
                if (i + 1 >= args.size()) return usageError("--broadcast needs an IPv4 address");
                address = args[++i];
            } else {
                address = arg.substr(std::string("--broadcast=").size());
            }
            if (!parseIpv4(address)) return usageError("--broadcast needs an IPv4 address, not '" + address + "'");
            if (options.broadcast) return usageError("--broadcast given twice");
            options.broadcast = address;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-') return usageError("unknown discover option " + arg);
        if (modelGiven) return usageError("discover takes one model");
        if (!findModelProfile(arg)) return usageError("unknown model " + arg + " (known: " + modelNames() + ")");
        options.model = arg;
        modelGiven = true;
    }
    if (!modelGiven) return usageError("discover needs a model (" + modelNames() + ")");
    return {options, {}};
}

std::string discoverUsageText() {
    return "  discover MODEL [--broadcast ADDRESS]\n"
           "                       search the LAN for the model's instruments and list\n"
           "                       them; the request goes to ADDRESS (default\n"
           "                       255.255.255.255, or KVO_BROADCAST_IPV4)\n";
}

namespace {

// The found instruments in one table, whichever search found them.
template <class List>
int listFound(List& list, int count, int failedAddresses, std::ostream& out, std::ostream& err) {
    if (failedAddresses > 0)
        err << "station: " << failedAddresses << " local address(es) could not send the discovery request\n";
    if (count == 0) {
        err << "station: " << printableMessage(text(CDevSearch::GetNoneFoundText())) << "\n";
        return ExitFailure;
    }
    std::vector<Row> rows{{"Index", "Name", "Type", "Serial number", "MAC address", "IP address", "Note"}};
    int index = 0;
    for (POSITION p = list.GetHeadPosition(); p; ++index) {
        const CDevSearch& found = list.GetNext(p);
        rows.push_back({std::to_string(index), text(found.m_strName), text(found.m_strType), text(found.m_strSerial),
                        text(found.m_strMac), text(found.m_strAddress), text(found.GetNoteText())});
    }
    printTable(out, rows);
    return ExitOk;
}

int runFamilyDiscovery(const ModelProfile& profile, const DiscoverOptions& options, std::ostream& out,
                       std::ostream& err) {
    CDevSearchList list(DevSearchVariant{profile.discoveryTag.c_str(), profile.discoveryFilterAlternatives});
    if (options.broadcast) list.SetBroadcastAddress(widen(*options.broadcast).c_str());
    const int count = list.FindDevices(profile.discoveryFilter.c_str(), profile.discoveryPort);
    return listFound(list, count, list.GetFailedAddressCount(), out, err);
}

// The XPort search into `list`; answers the local addresses that could not send.
int findXPortDevices(const ModelProfile& profile, const DiscoverOptions& options, CDevSearchRecords& list,
                     std::ostream& err) {
    CXPortSocketLink link;
    if (options.broadcast) link.SetBroadcastAddress(widen(*options.broadcast).c_str());
    CXPortSearch search(link);
    search.Find(list, profile.discoveryFilter.c_str(), profile.discoveryPort);
    if (search.GetIgnoredDatagramCount() > 0)
        err << "station: " << search.GetIgnoredDatagramCount() << " datagram(s) were no XPort reply and were ignored\n";
    return search.GetFailedAddressCount();
}

int runXPortDiscovery(const ModelProfile& profile, const DiscoverOptions& options, std::ostream& out,
                      std::ostream& err) {
    CDevSearchRecords list;
    const int failed = findXPortDevices(profile, options, list, err);
    return listFound(list, static_cast<int>(list.GetCount()), failed, out, err);
}

// Both searches one after the other, as the model's own setup dialog merges
// them: what the XPort search found first, then what the DALVE search found
// (any generation of the family's module) from a sender not listed yet, so
// that an instrument both searches reach is listed once, as its XPort
// answered. A failure to send on one local address counts for each search
// that met it.
int runXPortAndDalveDiscovery(const ModelProfile& profile, const DiscoverOptions& options, std::ostream& out,
                              std::ostream& err) {
    CDevSearchRecords merged;
    const int failed = findXPortDevices(profile, options, merged, err);
    CDevSearchList dalve(kDevSearchDalve);
    if (options.broadcast) dalve.SetBroadcastAddress(widen(*options.broadcast).c_str());
    dalve.FindDevices(profile.discoveryFilter.c_str(), profile.discoveryPort);
    for (POSITION p = dalve.GetHeadPosition(); p;) {
        CDevSearch& found = dalve.GetNext(p);
        bool listed = false;
        for (POSITION q = merged.GetHeadPosition(); q && !listed;)
            listed = merged.GetNext(q).m_strAddress == found.m_strAddress;
        if (!listed) merged.AddTail(found);
    }
    return listFound(merged, static_cast<int>(merged.GetCount()), failed + dalve.GetFailedAddressCount(), out, err);
}

}  // namespace

int runDiscovery(const DiscoverOptions& options, std::ostream& out, std::ostream& err) {
    const ModelProfile* profile = findModelProfile(options.model);
    const bool searchable = profile && (profile->discoveryKind != DiscoveryKind::Family || !profile->discoveryTag.empty());
    if (!searchable) {
        // Unavailable, as a window a module lacks is to show: 2, not a failure.
        err << "station: " << printable(options.model) << " has no LAN discovery\n";
        return ExitUsage;
    }
    if (profile->discoveryKind == DiscoveryKind::XPort) return runXPortDiscovery(*profile, options, out, err);
    if (profile->discoveryKind == DiscoveryKind::XPortAndDalve)
        return runXPortAndDalveDiscovery(*profile, options, out, err);
    return runFamilyDiscovery(*profile, options, out, err);
}

}  // namespace kvo::station
