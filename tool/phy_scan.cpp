#include "tool/phy_scan.h"

#include "host/hw_binding.h"
#include "hw/adapter_info.h"
#include "hw/dio.h"
#include "hw/mii.h"
#include "hw/serial_lines.h"
#include "tool/errors.h"

namespace tool {

namespace {

// What one read gave: the value when a PHY answered it, and what the bus's record of the
// frame says of it.
struct Read {
    std::optional<uint16_t> value;
    bool lineAnswer = false;    // the library took it for answered, no PHY drove it
    bool noTurnaround = false;  // a PHY drove the data bits only
};

Read ReadRegister(uint32_t ioBase, unsigned address, unsigned reg, const sim::Controller& adapter) {
    const std::vector<sim::MdioFrame>& frames = adapter.observations().mdio;
    const size_t before = frames.size();
    uint16_t value = 0;
    const bool ok = hw::MiiRead(ioBase, static_cast<uint16_t>(address), static_cast<uint16_t>(reg),
                                &value) == hw::kOk;
    const sim::MdioFrame* frame = frames.size() > before ? &frames.back() : nullptr;
    const bool driven = frame != nullptr && frame->read && frame->answered;
    Read r;
    if (ok && driven) {
        r.value = value;
    }
    r.lineAnswer = ok && !driven;
    r.noTurnaround = frame != nullptr && frame->read && frame->dataWithoutTurnaround;
    return r;
}

}  // namespace

bool PhyReading::AnyUnanswered(unsigned registers) const {
    for (unsigned i = 0; i < registers; ++i) {
        if (!reg[i]) {
            return true;
        }
    }
    return false;
}

PhyScan ScanPhys(sim::Machine& machine, const AdapterTarget& target, std::optional<unsigned> only,
                 bool allRegisters) {
    PhyScan scan;
    scan.ioBase = TargetIoBase(machine, target);
    const sim::Controller& adapter = TargetController(machine, target);
    host::HwBinding binding(machine, target.busType, target.bus);
    if (binding.status() != hw::kOk) {
        throw RunFailed(target.location + ": the hardware layer refused its services");
    }
    const uint32_t io = scan.ioBase;
    // The PHYs sit in reset until the controller releases them.
    hw::DioSetBits(io, hw::kSerialIo, hw::line::PhyResetRelease);
    hw::line::Clear(io, hw::line::MgmtDriveEnable);
    scan.idleLow = hw::line::Test(io, hw::line::MgmtData) == 0;
    scan.scanLast = hw::ReadRevisionRegister(io) == hw::kRevision10 ? 30 : 31;
    scan.first = only.value_or(0);
    scan.last = only.value_or(31);

    const unsigned registers = allRegisters ? mii::kRegisters : mii::kPartner + 1;
    for (unsigned address = scan.first; address <= scan.last; ++address) {
        const Read status = ReadRegister(io, address, mii::kStatus, adapter);
        if (!only && !scan.idleLow && !scan.pick && address <= scan.scanLast &&
            (status.value || status.lineAnswer)) {
            scan.pick = address;
        }
        if (status.lineAnswer) {
            scan.lineAnswers.push_back(address);
        }
        if (status.noTurnaround) {
            scan.noTurnaround.push_back(address);
        }
        if (!status.value) {
            continue;
        }
        PhyReading p;
        p.address = address;
        p.firstStatus = *status.value;
        p.reg[mii::kStatus] = ReadRegister(io, address, mii::kStatus, adapter).value;
        for (unsigned reg = 0; reg < registers; ++reg) {
            if (reg != mii::kStatus) {
                p.reg[reg] = ReadRegister(io, address, reg, adapter).value;
            }
        }
        scan.phys.push_back(p);
    }
    return scan;
}

}  // namespace tool
