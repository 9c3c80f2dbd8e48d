// What the conformance scenarios ask of a simulated scanner, whatever protocol it speaks:
// sheets to feed, faults to strike mid-page or in an exchange, and the checks that depend on
// how the scanner renders and sends a sheet. An adapter per simulator kind answers it.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devicectl/QVDevCtl.h"
#include "platform/usb/VirtualUsbBus.h"

namespace qv::test {

enum class SheetLength { kA4, kShort }; // kShort: any length the job takes quickly
enum class PageFault { kJam, kMultiFeed };

class ConformanceScanner {
public:
    virtual ~ConformanceScanner() = default;

    // Plugs the scanner into the bus; returns its location.
    virtual uint32_t PlugInto(platform::usb::VirtualUsbBus& bus) = 0;
    // The job this scanner's scenarios scan (resolution, faces, compression).
    virtual void SetJobProperties(QV_PROP_BLOCK& p) = 0;

    // Three duplex sheets in the feeder.
    virtual void LoadThreeSheets(SheetLength length) = 0;
    virtual int SheetsLeft() = 0;
    virtual void SetCoverOpen(bool open) = 0;
    // Called with the index of each sheet the scanner feeds.
    virtual void SetFeedHook(std::function<void(int sheet)> hook) = 0;
    // The fault strikes half-way into the given sheet's page.
    virtual void ScriptPageFault(int sheet, PageFault fault) = 0;
    // The identification reply comes cut short.
    virtual void ScriptShortIdentityReply() = 0;
    // Pulled out in the middle of a page of the job about to start; returns the pages the
    // job still delivers before it.
    virtual size_t ScriptUnplugMidPage() = 0;
    // Pulled out in the middle of the device's creation.
    virtual void ScriptUnplugInCreation() {}

    // The size of a page of the A4 job and how far the page search may trim it.
    virtual cv::Size PageSize() const = 0;
    virtual int PageSizeTolerance() const { return 0; }
    // The pages of a duplex sheet against the sheet loaded.
    virtual void ExpectSheet(const cv::Mat& front, const cv::Mat& back, int sheet) = 0;
    virtual void BeforeDuplexJob() {}
    // What the scanner saw of a whole duplex job.
    virtual void ExpectDuplexJobDone() = 0;
    // Checks of a created device beyond the identity.
    virtual void ExpectCreated(QVDevCtl&) {}

    // What the scanner refused of what the host sent.
    virtual std::vector<std::string> ProtocolErrors() = 0;
    // The host's last exchange was cut off by a fault the test made.
    virtual void ForgiveCutExchange() {}
};

} // namespace qv::test
