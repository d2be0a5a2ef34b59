#include "tool/pci_tree.h"

#include <cstdio>

#include "bus/pci_registers.h"

namespace tool {

namespace {

struct Bus {
    unsigned number = 0;
    std::vector<const PciFunctionView*> devices;
};

struct Bridge {
    const PciFunctionView* device = nullptr;  // nullptr: the host bridge
    unsigned secondary = 0, subordinate = 0;
    std::vector<Bus> buses;  // the secondary bus first, then others as devices appear
};

std::string Hex2(const char* format, unsigned a, unsigned b = 0) {
    char text[32];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

class Drawing {
  public:
    Drawing(const std::vector<PciFunctionView>& functions,
            const std::function<bool(const PciFunctionView&)>& selected, bool names, Naming naming)
        : selected_(selected), names_(names), naming_(naming) {
        bridges_.push_back({nullptr, 0, 0xFF, {}});
        for (const PciFunctionView& f : functions) {
            if (IsBridge(f)) {
                bridges_.push_back({&f,
                                    f.bytes[bus::kPciSecondaryBusOffset],
                                    f.bytes[bus::kPciSubordinateBusOffset],
                                    {}});
            }
        }
        for (Bridge& b : bridges_) {
            b.buses.push_back({b.secondary, {}});
        }
        for (const PciFunctionView& f : functions) {
            Insert(f, 0);
        }
    }

    std::string Draw() {
        ShowBridge(bridges_[0], 0);
        return out_;
    }

  private:
    // A bus that no bridge of its own holds goes to the last bridge, in device order, whose
    // secondary..subordinate range covers it; the bridges' own nesting is not consulted.
    void Insert(const PciFunctionView& f, size_t bridge) {
        Bridge& b = bridges_[bridge];
        for (Bus& bus : b.buses) {
            if (bus.number == f.bus) {
                bus.devices.push_back(&f);
                return;
            }
        }
        if (bridge == 0) {
            for (size_t c = bridges_.size() - 1; c > 0; --c) {
                if (bridges_[c].secondary <= f.bus && f.bus <= bridges_[c].subordinate) {
                    Insert(f, c);
                    return;
                }
            }
        }
        b.buses.push_back({f.bus, {&f}});
    }

    const Bridge* BridgeOf(const PciFunctionView* f) const {
        for (size_t i = 1; i < bridges_.size(); ++i) {
            if (bridges_[i].device == f) {
                return &bridges_[i];
            }
        }
        return nullptr;
    }

    bool DeviceChosen(const PciFunctionView* d) const {
        if (!selected_ || selected_(*d)) {
            return true;
        }
        if (const Bridge* b = BridgeOf(d)) {
            for (const Bus& bus : b->buses) {
                if (BusChosen(bus)) {
                    return true;
                }
            }
        }
        return false;
    }

    bool BusChosen(const Bus& bus) const {
        if (!selected_) {
            return true;
        }
        for (const PciFunctionView* d : bus.devices) {
            if (DeviceChosen(d)) {
                return true;
            }
        }
        return false;
    }

    size_t Put(size_t at, const std::string& text) {
        line_.resize(at);
        line_ += text;
        return line_.size();
    }

    // The line up to at goes out; what stays of it for the lines below keeps only the
    // vertical strokes.
    void PrintLine(size_t at) {
        line_.resize(at);
        out_ += line_ + "\n";
        for (char& c : line_) {
            c = c == '+' || c == '|' ? '|' : ' ';
        }
    }

    void ShowBridge(const Bridge& b, size_t at) {
        at = Put(at, "-");
        if (b.buses.size() == 1) {
            if (!BusChosen(b.buses[0])) {
                PrintLine(at);
                return;
            }
            if (b.device == nullptr) {
                at = Put(at, Hex2("[0000:%02x]-", b.buses[0].number));
            }
            ShowBus(b.buses[0], at);
            return;
        }
        bool shown = false;
        for (size_t i = 0; i < b.buses.size(); ++i) {
            if (BusChosen(b.buses[i])) {
                bool last = i + 1 == b.buses.size();
                ShowBus(b.buses[i], Put(at, Hex2(last ? "\\-[0000:%02x]-" : "+-[0000:%02x]-",
                                                 b.buses[i].number)));
                shown = true;
            }
        }
        if (!shown) {
            PrintLine(at);
        }
    }

    void ShowBus(const Bus& bus, size_t at) {
        if (bus.devices.empty()) {
            PrintLine(at);
        } else if (bus.devices.size() == 1) {
            if (DeviceChosen(bus.devices[0])) {
                ShowDevice(*bus.devices[0], Put(at, "--"));
            } else {
                PrintLine(at);
            }
        } else {
            bool shown = false;
            for (size_t i = 0; i < bus.devices.size(); ++i) {
                if (DeviceChosen(bus.devices[i])) {
                    ShowDevice(*bus.devices[i],
                               Put(at, i + 1 == bus.devices.size() ? "\\-" : "+-"));
                    shown = true;
                }
            }
            if (!shown) {
                PrintLine(at);
            }
        }
    }

    void ShowDevice(const PciFunctionView& d, size_t at) {
        at = Put(at, Hex2("%02x.%x", d.device, d.function));
        if (const Bridge* b = BridgeOf(&d)) {
            at = Put(at, b->secondary == 0 ? "-"
                         : b->secondary == b->subordinate
                             ? Hex2("-[%02x]-", b->secondary)
                             : Hex2("-[%02x-%02x]-", b->secondary, b->subordinate));
            ShowBridge(*b, at);
            return;
        }
        if (names_) {
            at = Put(at, "  " + DeviceText(ConfigWord(d, bus::kPciVendorIdOffset),
                                           ConfigWord(d, bus::kPciDeviceIdOffset), naming_));
        }
        PrintLine(at);
    }

    const std::function<bool(const PciFunctionView&)>& selected_;
    bool names_;
    Naming naming_;
    std::vector<Bridge> bridges_;
    std::string line_, out_;
};

}  // namespace

std::string DrawTree(const std::vector<PciFunctionView>& functions,
                     const std::function<bool(const PciFunctionView&)>& selected, bool names,
                     Naming naming) {
    return Drawing(functions, selected, names, naming).Draw();
}

}  // namespace tool
