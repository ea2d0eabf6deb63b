// What the station knows of each instrument model it can run: the module
// library, the subdevice classes it creates, how the module's user
// configuration names the LAN connection, and the bundled simulator.
// Everything model-specific lives in this one table; a new module adds a row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kvo/win/guid.h"

class CKeyNode;

namespace kvo::station {

enum class SubdeviceInterface {
    Detector,  // IDetector with IDetectorEvents: channel data
    Spectral,  // IPDA with IPDAEvents: spectra
    // IFRC with IFRCEvents: a fraction collector. It has no data buffer:
    // the station feeds it a detector signal through its information
    // interface's signal inputs and reads its result table.
    Collector,
    // ILC with ILCEvents: a pump channel. It has no data buffer either: the
    // station hands it a gradient method and reads its flow and pressure.
    Pump,
    // IThermostat (IKvoBase with no method of its own) with
    // IThermostatEvents: a column thermostat. No data buffer: the station
    // sends it a set point and waits for the column to be ready.
    Thermostat,
    // IAuxiliary (IKvoBase with no method of its own) with
    // IAuxiliaryEvents: a signal box. No data buffer: its signals come
    // through the information interface, its input edges as input events.
    Auxiliary,
};

struct SubdeviceClass {
    std::string name;  // "Detector", also the folder name in method files
    GUID clsid{};
    SubdeviceInterface itf = SubdeviceInterface::Detector;
    // `station show`: the word after --subdevice, and the classes of the
    // kind's method property control and monitor control.
    std::string shortName;
    GUID propertyClsid{};
    GUID monitorClsid{};
};

// How the LAN search reaches a model's instruments: the family's own
// request on the LAN, or the queries of the XPort serial-to-Ethernet module
// in front of the instrument.
enum class DiscoveryKind {
    Family,
    XPort,
    // Both searches, the XPort's first: instruments of the model come with
    // either kind of Ethernet module (the family's DALVE module answers
    // with any generation digit after its tag).
    XPortAndDalve,
};

// A device dialog that a user opens from the master's monitor panel: the
// window's word ("info", "log", "scan"), the panel's command button that opens
// it, and what it is called in messages.
struct MonitorDialog {
    std::string window;
    int command = 0;
    std::string what;
    // Empty: the dialog saves its document as RTF through its own "Save To
    // File". Otherwise the command goes straight to the module's file dialog
    // (the window photographed), and the document is what the module writes
    // to the file given there, a file of this extension (".txt").
    std::string savedAs{};
};

struct ModelProfile {
    std::string name;        // as typed after `station run`
    std::string moduleFile;  // the library, looked up beside the station's lib folder
    std::string simModel;    // the bundled simulator's model name
    // Subdevice classes, the master first: the station attaches the device
    // through it and sends the run-control codes to it.
    std::vector<SubdeviceClass> subdevices;

    // The LAN connection in the user configuration ("RWConfig" node).
    std::uint16_t lanPort = 0;
    bool lanPortSettable = false;  // false: the module fixes the port
    std::wstring interfaceKey;     // selects serial line or LAN
    long lanInterfaceValue = 0;
    std::wstring tcpPipeNode;  // child node of the TCP pipe settings
    std::wstring addressKey;   // IPv4 address, first octet in the most significant byte
    std::wstring portKey;

    // The serial line in the user configuration (empty serialPipeNode: the
    // module has none). The port is a COM number, which the platform maps
    // to a device path through the setting KVO_COM<n>.
    long serialInterfaceValue = 0;
    std::wstring serialPipeNode;
    std::wstring serialPortKey;
    std::wstring baudKey;
    // Where the module's method check finds the line too slow for a method
    // (its words name the baud rate): the rates the instrument's line runs
    // at, slowest first (its setup dialog's search), whether one of them
    // carries the data `method` asks for (the checked channel's method as a
    // key tree; null: whether it does is not known here), and what else a
    // user may change instead of the rate.
    std::vector<long> serialLineRates;
    std::function<bool(long rate, const CKeyNode& method)> lineCarries;
    std::string lessDataOnTheLine;
    // The module reaches its instrument only over the serial line: the
    // bundled simulator then sits on an in-process serial pair mapped to a
    // COM port, and no LAN setting is made (tcpPipeNode stays empty).
    bool simOnSerialLine = false;
    // A collector the module does not command: it follows the collector's
    // own run on its instrument's inputs. The station feeds it no signal; it
    // writes the collector's event table (events.csv) and its signal
    // (signal.csv) for --seconds.
    bool collectorFollowsInputs = false;
    // In demo mode the module simulates its instrument's state but parses
    // no data, so a demo run records none (the monitors show the simulated
    // state): an empty run is then what the module does, not a failure.
    bool demoSendsData = true;
    // The instrument is a USB HID box: the bundled simulator is a virtual
    // HID device in this process (with --reports, a report script of the
    // user's); the module finds it by its ids, so no connection is set.
    bool simOnHid = false;
    // Where the user configuration names the box's serial number (its HID
    // pipe node and key): the station names the bundled box there, so that
    // no other box attached is taken. Empty: any box with the ids.
    std::wstring hidPipeNode;
    std::wstring hidSerialKey;

    // Identification in the read-only configuration ("ROConfig" node), for
    // the plot's title.
    std::wstring instrumentNameKey;
    std::wstring serialNumberKey;

    // The warnings by which the module tells that the instrument's numbering
    // of its data started over (a restart, or numbers that jumped further
    // than the time allows): counted in the run's summary, as a loss.
    std::vector<long> numberingRestartCodes;
    // The warnings by which the module tells that the instrument did not
    // take a setting of the method: told on the terminal as they come.
    std::vector<long> settingRefusedCodes;
    // The warnings by which the module tells that it dropped points the
    // instrument sent beyond the time (faster than the method's rate): they
    // are in no file, so the run's summary counts them as a loss.
    std::vector<long> droppedPointCodes;

    // The dialogs behind the master's monitor panel (`station show|report`).
    std::vector<MonitorDialog> monitorDialogs;

    // LAN discovery (`station discover`): which search finds the model's
    // instruments; for the family search the tag a reply must carry; the
    // type filter (one prefix, or "|"-separated alternatives) and the data
    // port probed on each instrument found.
    DiscoveryKind discoveryKind = DiscoveryKind::Family;
    std::string discoveryTag;
    std::wstring discoveryFilter;
    bool discoveryFilterAlternatives = false;
    std::uint16_t discoveryPort = 0;
};

// A model whose master is a fraction collector (`station run` feeds it a
// signal file and writes its fractions instead of a chromatogram).
bool isCollector(const ModelProfile& profile);
// A collector that follows its instrument's inputs: fed no signal, its
// events and signal written for a given time.
bool followsInputs(const ModelProfile& profile);
// A collector the station feeds a detector signal (--signal).
bool takesSignal(const ModelProfile& profile);
// A model whose master is a pump channel (`station run` runs a gradient
// method and writes the pump's flow, pressure and composition).
bool isPump(const ModelProfile& profile);
// A model whose master is a column thermostat (`station run` sends the set
// point and writes the column's temperature and readiness).
bool isThermostat(const ModelProfile& profile);
// A model whose master is an auxiliary signal box (`station run` records its
// signals and its input edges).
bool isSignalBox(const ModelProfile& profile);

const std::vector<ModelProfile>& modelProfiles();
// Null for a model the station does not know.
const ModelProfile* findModelProfile(std::string_view name);
// "tavra" or "a, b" for messages.
std::string modelNames();

}  // namespace kvo::station
