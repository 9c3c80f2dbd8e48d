// A host for the crop message and the crop-mode choice that records what they ask of the
// application and answers from its fields.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/scan/CropWindowHost.h"

namespace qv::test {

// Answers come straight from public fields that a test fills in before the call, while most
// requests append one short line to a shared log in call order. Settings are the only state that a
// call writes and a later call reads back. Recording a request therefore leaves the other answers
// as they were: logging a close does not alter what activeScan returns.
class FakeCropHost : public ui::CropWindowHost {
public:
    bool activeScan() override { return active; }
    void setCropReportOff() override { log.push_back("report off"); }
    void updateDockIcon() override {}
    void cropMsgWindowCloseCallBack() override { log.push_back("closed"); }
    int sendEvent(const std::string& bundleId, int code) override
    {
        log.push_back("event " + bundleId + " " + std::to_string(code));
        return 0;
    }
    void openHelp(const std::string& key) override { log.push_back("help " + key); }
    std::vector<std::shared_ptr<QV_SHEET_IMG>> sheets() override { return sheetList; }
    int bookDivideType() override { return divide; }
    bool eScanWithoutCorrectionCheck() override { return eScanNoCheck; }
    // Hands out one fixed path without touching the disk. Passed on to launchImgConfirm, this list
    // is logged with a count of 1.
    std::optional<std::vector<std::filesystem::path>> cropInfoFiles() override { return std::vector<std::filesystem::path>{"/t/CropInfo_0.plist"}; }
    void setCropModeForQVCrop(int mode) override { log.push_back("mode " + std::to_string(mode)); }
    uint32_t setPlistByModeForCrop(int mode) override
    {
        log.push_back("rewrite " + std::to_string(mode));
        return 0;
    }
    uint32_t launchImgConfirm(const std::optional<std::vector<std::filesystem::path>>& files, const std::string& type) override
    {
        // An absent list and an empty one both log 0, so the entry cannot tell them apart.
        log.push_back("confirm " + type + " " + std::to_string(files ? files->size() : 0));
        return launchResult;
    }
    void endJobWithResult(uint32_t code) override { log.push_back("error " + std::to_string(code)); }
    int checkImageCombine(bool) override { return combineAnswer; }
    void startImageCombine() override { log.push_back("combine"); }
    // Only the first flag reaches the log; the other two are dropped.
    void finishScan(bool discard, bool, bool) override { log.push_back(discard ? "finish discard" : "finish"); }
    void setWindowTypeWhenWindowClose() override { log.push_back("type 0"); }
    // Looking before indexing keeps a read from inserting a zero entry, so an unset key answers -1
    // each time.
    int mainSetting(int key) override { return settings.count(key) ? settings[key] : -1; }
    void setMainSetting(int key, int value) override { settings[key] = value; }

    bool active = false;
    int divide = 0;
    bool eScanNoCheck = false;
    uint32_t launchResult = 0;
    int combineAnswer = 0;
    std::vector<std::shared_ptr<QV_SHEET_IMG>> sheetList;
    std::map<int, int> settings;
    std::vector<std::string> log;
};

} // namespace qv::test
