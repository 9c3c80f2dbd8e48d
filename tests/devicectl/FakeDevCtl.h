// A minimal scanner class for testing the base class: every pure operation answers a
// scriptable result and is counted; the EEPROM image is a settable buffer.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "devicectl/QVDevCtl.h"
#include "devicectl/QVDeviceLock.h"

namespace qv::test {

// Besides the base class it implements the two side interfaces, so the occupancy and carrier sheet
// paths of QVDevCtl end in this object too. Most operations go through Call, which ties the
// recorded name and the scripted result to the same string. Operations with output parameters
// mostly leave them untouched; the exceptions fill them from the public fields or with fixed
// numbers.
class FakeDevCtl : public QVDevCtl, public QVHardwareStatusSource, public QVA3SheetHolder {
public:
    // Results by operation name; absent means 0.
    std::map<std::string, QVResult> results;
    // Holds the names in call order, including operations that were scripted to fail. Tests clear
    // it between phases; Initialize already leaves "DoInitailize" in it.
    std::vector<std::string> calls;
    // The last value given for each property ID, kept even when the write is scripted to fail.
    std::map<uint16_t, QV_PROPVALUE> custWrites;
    // A test may resize it; E2TRead hands out no more than its size.
    std::vector<uint8_t> eeprom = std::vector<uint8_t>(512, 0);
    QVResult mapError = 0xD0040001; // what DoCheckReturnError answers
    QVOccupancyFlags occupancy;
    std::string profile = "test.icc";
    bool a3Pending = true;
    int a3StopCleanups = 0;

    // Records before it looks up the result, so a failing step shows in calls as well. The lookup
    // uses find, because operator[] would add an entry to results.
    QVResult Call(const char* name)
    {
        calls.push_back(name);
        auto it = results.find(name);
        return it == results.end() ? 0 : it->second;
    }

    // Names the profile even when the scripted result is a failure; Initialize then needs that
    // file to exist.
    QVResult DoInitailize(std::string* name) override
    {
        *name = profile;
        return Call("DoInitailize");
    }
    QVResult DoCreateDevice() override { return Call("DoCreateDevice"); }
    QVResult DoReleaseDevice() override { return Call("DoReleaseDevice"); }
    QVResult DoReadCustProps(uint16_t, QV_PROPVALUE*) override { return Call("DoReadCustProps"); }
    QVResult DoWriteCustProp(uint16_t id, QV_PROPVALUE value) override
    {
        custWrites[id] = value;
        // The result is scripted per property, under a key such as "DoWriteCustProp7" for ID 7,
        // while calls gets the name without the ID. An entry without a number has no effect here.
        auto it = results.find("DoWriteCustProp" + std::to_string(id));
        calls.push_back("DoWriteCustProp");
        return it == results.end() ? 0 : it->second;
    }
    QVResult CreateMainScanThread() override { return Call("CreateMainScanThread"); }
    QVResult DoCheckDeviceCondition() override { return Call("DoCheckDeviceCondition"); }
    QVResult DoCheckScanReady() override { return Call("DoCheckScanReady"); }
    QVResult DoButtonDectect(bool*) override { return Call("DoButtonDectect"); }
    // Answers mapError whatever code comes in and does not look at results, so tests script the
    // mapping through the field.
    QVResult DoCheckReturnError(QVResult) override
    {
        calls.push_back("DoCheckReturnError");
        return mapError;
    }
    // Records the direction and then runs the real base code, whose result is returned; an entry
    // in results cannot make this call fail.
    QVResult DoBatch(bool on) override
    {
        calls.push_back(on ? "DoBatch(true)" : "DoBatch(false)");
        return QVDevCtl::DoBatch(on);
    }
    QVResult DoCheckPropList() override { return Call("DoCheckPropList"); }
    QVResult DoScanModeSetting() override { return Call("DoScanModeSetting"); }
    QVResult DoSetWindowInfo() override { return Call("DoSetWindowInfo"); }
    QVResult DoADFCheck() override { return Call("DoADFCheck"); }
    QVResult DoSendLUTTable() override { return Call("DoSendLUTTable"); }
    QVResult DoTryLampOn() override { return Call("DoTryLampOn"); }
    QVResult DoLoadPaper(bool*, bool*) override { return Call("DoLoadPaper"); }
    QVResult DoStartScan() override { return Call("DoStartScan"); }
    QVResult DoGetImageData(char**, uint32_t*, char**, uint32_t*) override { return Call("DoGetImageData"); }
    QVResult DoAdjustmentAfterPageScan(bool, QV_IMAGEDATA_INFO*) override { return Call("DoAdjustmentAfterPageScan"); }
    QVResult DoScanDelay(bool, uint64_t*) override { return Call("DoScanDelay"); }
    QVResult DoClearDeviceDataBuf(bool) override { return Call("DoClearDeviceDataBuf"); }
    QVResult DoStartImageProcessing(ImageDescription**, QV_IMAGE_PARAMS*) override { return Call("DoStartImageProcessing"); }
    QVResult DoFinishImageProcessing() override { return Call("DoFinishImageProcessing"); }
    // The key is shorter than the method name: script and look for "DoPrepareOption".
    QVResult DoPrepareOptionImageProcessParams(QV_SCAN_IMAGE*, void**) override { return Call("DoPrepareOption"); }
    QVResult DoSingleFacePreProcess(QVIMG**, ImageDescription**, bool, QV_IMAGE_PARAMS*) override
    {
        return Call("DoSingleFacePreProcess");
    }
    QVResult DoDistortion(QVIMG**, ImageDescription**, bool) override { return Call("DoDistortion"); }
    // Three different numbers, so that a mixed-up order of the counters would show. They are
    // written even when the result is a failure.
    QVResult DoGetCount(uint32_t* a, uint32_t* b, uint32_t* c) override
    {
        *a = 111;
        *b = 222;
        *c = 333;
        return Call("DoGetCount");
    }
    // Each value other than 1 counts as "DoClearCount(2)", both in calls and as the key in
    // results.
    QVResult DoClearCount(uint8_t which) override { return Call(which == 1 ? "DoClearCount(1)" : "DoClearCount(2)"); }
    QVResult DoCheckQTThreadSafe() override { return Call("DoCheckQTThreadSafe"); }
    bool IsA3CarrierSheetSize(uint32_t) override { return false; }
    // Copies only on success, and then the smaller of the two sizes: a request for 1024 bytes from
    // the default image gives 512 and sets got to 512. On failure the buffer and got stay as they
    // were.
    QVResult E2TRead(char* buffer, uint32_t length, uint32_t* got) override
    {
        QVResult rc = Call("E2TRead");
        if (rc == 0) {
            uint32_t n = std::min<uint32_t>(length, uint32_t(eeprom.size()));
            std::copy_n(eeprom.begin(), n, buffer);
            *got = n;
        }
        return rc;
    }
    QVResult GetHardwareStatus(QVOccupancyFlags* flags) override
    {
        *flags = occupancy;
        return Call("GetHardwareStatus");
    }
    // This and the next method leave no entry in calls; tests read a3Pending and a3StopCleanups
    // instead.
    void ClearA3FirstHalf() override { a3Pending = false; }
    void DeleteLastScannedA3SheetImageWhenStopScan() override { ++a3StopCleanups; }
};

} // namespace qv::test
