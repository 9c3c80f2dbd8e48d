/*
 * Decides from an error code and a few flags what the error window's buttons do to an interrupted
 * scan. Code lists answer the yes or no questions, and the Stop and delete-answer functions mostly
 * start from one base outcome and change single fields. No state is kept and nothing is carried
 * out here: the caller acts on the returned values.
 */
#include "ui/scan/ErrorWindowRules.h"


namespace qv::ui {
namespace {

bool In(int code, std::initializer_list<int> codes) { return ErrorCodeIn(code, codes); }

// In field order only launch is set: finish, keep the pages, skip validation.
constexpr StopOutcome kFinishKeepLaunch{false, false, false, true, false};

} // namespace

bool ErrorCodeIn(int code, std::initializer_list<int> codes)
{
    for (int c : codes)
        if (c == code)
            return true;
    return false;
}

bool ErrorContinueAllowed(int code, bool multiDevError)
{
    if (code == 54)
        return !multiDevError;
    return In(code, {1, 2, 4, 5, 8, 17, 21, 39, 41, 49, 50, 51, 66, 68, 86, 87, 98, 101, 12290, 12291, 12292, 12294,
                     12295});
}

bool ErrorStopKeepsScan(int code) { return In(code, {36, 39, 40, 48}); }

bool ErrorHidesSheetCount(int code) { return code == 97 || code == 99; }

bool ErrorStopAsksDelete(int code, uint32_t pages)
{
    // 65 asks too: its pages are whole, only their correction or combining failed, and
    // Stop must not throw them away unasked.
    return pages != 0 && !In(code, {9, 22, 36, 39, 40, 48, -50010, -50009, -50008, -50007, -50006, -50003});
}

bool ErrorCancelsWifiRead(int code) { return In(code, {4, 5, 39, 41, 66, 68, 86, 87, 98, 101, 12290}); }

StopOutcome ErrorStopOutcome(int code, bool cropOpenedBefore)
{
    if (In(code, {65, -50010, -50009, -50008, -50007}))
        return {false, true, false, false, false};
    if (In(code, {97, 99, 12293}))
        return {false, false, false, false, false};
    if (In(code, {-50006, -50003}))
        return kFinishKeepLaunch;
    const bool firstGroup = In(code, {9, 36, 39, 40, 48});
    StopOutcome out = kFinishKeepLaunch;
    out.markSheetsForContinue = code == 39;
    // In the first group only 9 finishes at once, outside it only 22; the other codes go to the
    // crop handling unless it was opened before. So 39 with cropOpenedBefore false gives toCrop,
    // launch and markSheetsForContinue.
    const bool finish = cropOpenedBefore || (firstGroup ? code == 9 : code == 22);
    out.toCrop = !finish;
    return out;
}

StopOutcome ErrorDeleteAnswerYes() { return {false, true, false, true, false}; }

StopOutcome ErrorDeleteAnswerNo(int code, bool cropOpenedBefore)
{
    StopOutcome out = kFinishKeepLaunch;
    out.toCrop = !cropOpenedBefore && code != 65;
    return out;
}

ContinueStep ErrorContinueStep(const ContinueFacts& f)
{
    // The first cause that holds wins, so the order of these tests is the priority of the errors.
    if (f.multiDevError)
        return {24, 0, false, false};
    // While the device is connected, the occupied, sleep and Wi-Fi flags below are not looked at.
    if (f.connecting) {
        if (f.eScanMode && !f.supportsEScan)
            return {12292, 0, false, false};
        if (f.ocrWanted && !f.languagePackage && !f.languageErrorShown)
            return {12295, 0, true, false};
        return {};
    }
    if (f.mobileOccupied)
        return {f.occupyStatus == 0 ? 56 : 55, 0, false, false};
    if (f.cloudOccupied)
        return {55, 0, false, false};
    if (f.lostInSleep)
        return {128, 0, false, false};
    // 0x10004 goes with 35 as its driver code, and ErrorMessageKeyNumber turns that pair into
    // message 35 + 512 = 547.
    if (f.wifiDisconnected)
        return {f.batteryRanOut ? 12291 : 35, f.batteryRanOut ? 0u : 0x10004u, false, true};
    return {54, 0, false, false};
}

} // namespace qv::ui
