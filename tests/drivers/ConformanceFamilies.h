// The scanner models the conformance scenarios run on, whatever protocol they speak: each
// row makes a device class (as the scan job controller sees it, a QVDevCtl) and a simulated
// scanner behind the ConformanceScanner interface, and says which scenarios it answers. A
// model joins every scenario by its row.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConformanceScanner.h"
#include "cmdblock/CmdBlockConformanceScanner.h"
#include "devicectl/QVUSBDriver.h"
#include "escape/EscapeConformanceScanner.h"

namespace qv::test {

struct ConformanceRow {
    const char* name;
    uint16_t productId;
    uint8_t hardwareType;
    const char* revision; // as the device reports it once created
    // Sheet-fed with a scan road: the duplex job, a stop, a jam, a multi-feed, an open
    // cover, an empty feeder and an unplug mid-page all run.
    bool sheetJobs;
    // Pulled out: mid-page of a job, else (no scan road yet) during the creation.
    bool unplugMidPage;
    std::function<std::unique_ptr<ConformanceScanner>(const std::filesystem::path& scratch)> makeScanner;
    std::function<std::unique_ptr<QVDevCtl>()> makeDevice;
};

inline ConformanceRow CmdBlockRow(const char* name)
{
    const CmdBlockFamily& f = FamilyNamed(name);
    return {f.name, f.productId, f.hardwareType, "1.05", true, true,
            [&f](const std::filesystem::path&) { return std::make_unique<CmdBlockConformanceScanner>(f); },
            [&f]() -> std::unique_ptr<QVDevCtl> { return f.makeDevice(); }};
}

inline ConformanceRow EscapeRow(const char* name, uint16_t productId, const char* firmwareFile)
{
    return {name, productId, HardwareType(productId), "0B01", true, true,
            [=](const std::filesystem::path& scratch) {
                return std::make_unique<EscapeConformanceScanner>(productId, firmwareFile, scratch);
            },
            [=]() -> std::unique_ptr<QVDevCtl> { return MakeEscapeDevice(productId); }};
}

inline ConformanceRow J2180Row(const char* name, uint16_t productId)
{
    return {name, productId, HardwareType(productId), "0B01", false, false,
            [=](const std::filesystem::path& scratch) {
                return std::make_unique<J2180ConformanceScanner>(productId, scratch);
            },
            [] { return std::make_unique<QVDevCtlJ2180>(); }};
}

inline const std::vector<ConformanceRow>& ConformanceRows()
{
    static const std::vector<ConformanceRow> rows{
        CmdBlockRow("FirstGeneration"),
        CmdBlockRow(kJ840),
        CmdBlockRow(kJ860),
        CmdBlockRow(kKT900),
        EscapeRow("J620", 0x1156, "620MJ_0B01.nal"),
        EscapeRow("J620M", 0x117F, "620M_0B01.nal"),
        EscapeRow("J2460", 0x11ED, "2460_0B01.nal"),
        EscapeRow("J2460i", 0x128D, "2460i_0B01.nal"),
        J2180Row("J2180", 0x1200),
        J2180Row("J2180i", 0x1447),
        // The overhead book scanner scans one page per job in its own loop.
        {kHW400, 0x128E, 40, "1.05", false, true,
         [](const std::filesystem::path&) { return std::make_unique<W730ConformanceScanner>(); },
         [] { return std::make_unique<QVDevCtlW730>(); }},
    };
    return rows;
}

inline std::vector<ConformanceRow> SheetJobRows()
{
    std::vector<ConformanceRow> out;
    for (const ConformanceRow& r : ConformanceRows())
        if (r.sheetJobs)
            out.push_back(r);
    return out;
}

inline const ConformanceRow& RowNamed(const std::string& name)
{
    for (const ConformanceRow& r : ConformanceRows())
        if (name == r.name)
            return r;
    throw std::invalid_argument(name);
}

// One device object of a row on its simulated scanner on the virtual bus; every test ends
// by checking that the scanner accepted everything the driver sent.
class ConformanceBinding {
public:
    ConformanceBinding(const ConformanceRow& row, const std::filesystem::path& scratch)
        : row(row), scanner(row.makeScanner(scratch)), dev(row.makeDevice())
    {
        const uint32_t location = scanner->PlugInto(bus);
        driver = std::make_unique<QVUSBDriver>(0, &bus);
        driver->m_usProductID = row.productId;
        driver->m_ulLocationID = location;
        services.hardware = row.hardwareType;
        dev->m_pobjQVUSBDriver = driver.get();
        dev->m_ucHardWareType = row.hardwareType;
        scanner->SetJobProperties(dev->m_stProp);
    }

    ~ConformanceBinding()
    {
        for (const auto& e : scanner->ProtocolErrors())
            ADD_FAILURE() << row.name << " scanner refused: " << e;
        if (dev->m_bDeviceCreated)
            dev->ReleaseDevice();
    }

    const ConformanceRow& row;
    ButtonRecordingServices services;
    platform::usb::VirtualUsbBus bus;
    std::unique_ptr<ConformanceScanner> scanner;
    std::unique_ptr<QVUSBDriver> driver;
    std::unique_ptr<QVDevCtl> dev;
};

} // namespace qv::test
