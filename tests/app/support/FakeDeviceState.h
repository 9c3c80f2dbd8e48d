// A device-state port with set values: the current device list, its facts, who holds the
// scanner, a battery reading, and a record of the power-off bridge calls.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/coordinator/DeviceStatePort.h"

namespace qv::test {

class FakeDeviceState : public app::DeviceStatePort {
public:
    std::vector<int> currentDeviceTypes() override { return types; }
    app::DeviceFacts deviceFacts(size_t index) override
    {
        app::DeviceFacts f;
        if (index < types.size()) {
            f.hardwareType = types[index];
            f.powerType = index < powerTypes.size() ? powerTypes[index] : 0;
        }
        return f;
    }
    int slotHardwareType(int slot) override { return slot == 1 ? slot1 : slot2; }
    bool slotOpen(int slot) override { return (slot == 1 ? slot1 : slot2) >= 0; }
    int slot1ConnectKind() override { return slot1 >= 0 ? connectKind : 0; }
    app::DeviceOccupancy occupancy() override { return occ; }
    uint32_t getBatteryInfo(uint32_t* state, uint32_t* level) override
    {
        ++batteryReads;
        if (batteryResult == 0 && batteryLevel >= 0) {
            *state = batteryState;
            *level = uint32_t(batteryLevel);
        }
        return batteryResult;
    }
    bool deviceNotConnectBySleep() override { return notConnectBySleep; }
    bool deviceSleep() override { return sleeping; }
    bool slot1SupportsEScan() override { return false; }
    int devicesSupportEscan() override { return eScanSupport; }
    void setDevicesSupportEscanValue(int) override {}
    uint32_t setDeviceShouldSleep(bool flag, int minutes, int type, bool wait) override
    {
        return PowerCall("sleep " + std::to_string(flag) + " " + std::to_string(minutes) + " " + std::to_string(type), wait);
    }
    uint32_t setBatteryShouldSave(bool flag, int minutes, int type, bool wait) override
    {
        return PowerCall("save " + std::to_string(flag) + " " + std::to_string(minutes) + " " + std::to_string(type), wait);
    }
    uint32_t resetPowerOffTimer(int type, bool wait) override { return PowerCall("reset " + std::to_string(type), wait); }
    // A power-off bridge call: while lockBusyCalls lasts, one asked not to wait answers busy
    // ("busy <call>" recorded); waitingPowerCalls counts those that would wait.
    uint32_t PowerCall(std::string call, bool wait)
    {
        waitingPowerCalls += wait ? 1 : 0;
        if (!wait && lockBusyCalls > 0) {
            --lockBusyCalls;
            calls.push_back("busy " + call);
            return 0xE0020002;
        }
        calls.push_back(std::move(call));
        return 0;
    }

    uint32_t setScannerCanConnectCallBackWithPort(uint16_t port) override
    {
        calls.push_back("port " + std::to_string(port));
        return portResult;
    }
    void closeWifiConnection() override { calls.push_back("closeWifi"); }
    // At once, unless the test holds the keychain's answer (keychainAnswer) to give it later.
    void askManagerKeychainItemExist(std::function<void(bool exists)> answer) override
    {
        if (holdKeychainAnswer)
            keychainAnswer = std::move(answer);
        else
            answer(keychainItem);
    }
    uint32_t getManipulateCount(int which, int32_t* count) override
    {
        *count = counterReadResult == 0 ? counters[size_t(which - 1)] : 0;
        return counterReadResult;
    }
    uint32_t resetManipulateCount(int which) override
    {
        calls.push_back("reset counter " + std::to_string(which));
        if (turnedOff)
            return 25;
        counters[size_t(which - 1)] = 0;
        return 0;
    }
    bool manipulateWndDeviceTurnOff() override { return turnedOff; }
    void clearManipulateWndDeviceTurnOff() override { turnedOff = false; }

    // Puts the devices of types into the slots (overhead in slot 2) and the current list.
    void Connect(std::vector<int> t)
    {
        types = t;
        slot1 = slot2 = -1;
        for (int type : t)
            (type >= 40 ? slot2 : slot1) = type;
    }

    std::vector<int> types;
    std::vector<int> powerTypes;
    int slot1 = -1, slot2 = -1;
    int connectKind = 1;
    app::DeviceOccupancy occ;
    uint32_t batteryResult = 0;
    uint32_t batteryState = 1;
    int batteryLevel = 100;
    int batteryReads = 0;
    bool notConnectBySleep = false;
    bool sleeping = false;
    int eScanSupport = 0;
    std::vector<std::string> calls;
    int lockBusyCalls = 0;
    int waitingPowerCalls = 0;
    uint32_t portResult = 0;
    bool keychainItem = false;
    bool holdKeychainAnswer = false;
    std::function<void(bool exists)> keychainAnswer;
    int32_t counters[3] = {0, 0, 0};
    uint32_t counterReadResult = 0; // every counter read answers it
    bool turnedOff = false;             // m_bManipulateWndDeviceTurnOff
};

} // namespace qv::test
