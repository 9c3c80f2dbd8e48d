// How the error window's buttons end the scan, by code: Continue offered, the delete
// question, the stop outcomes and what Continue does when the scanner cannot go on.
#include "ui/scan/ErrorWindowRules.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::ui;

TEST(ErrorRules, ContinueByCode)
{
    for (int code : {1, 2, 4, 5, 8, 17, 21, 39, 41, 49, 50, 51, 66, 68, 86, 87, 98, 101, 12290, 12291, 12292, 12294,
                     12295})
        EXPECT_TRUE(ErrorContinueAllowed(code, false)) << code;
    for (int code : {0, 3, 9, 22, 24, 34, 36, 40, 42, 48, 55, 56, 65, 97, 99, 128, 12293, -50006})
        EXPECT_FALSE(ErrorContinueAllowed(code, false)) << code;
    // 54 is the one code here tried with both values of the second argument: true takes Continue
    // away, whereas the lists above pass false.
    EXPECT_TRUE(ErrorContinueAllowed(54, false));
    EXPECT_FALSE(ErrorContinueAllowed(54, true));
}

TEST(ErrorRules, DeleteQuestionNeedsPagesThatWouldBeLost)
{
    // The second argument is the number of scanned pages: with 0 nothing can be lost and no
    // question is asked. The codes in the loop below do not ask even with 3 pages.
    EXPECT_TRUE(ErrorStopAsksDelete(5, 3));
    EXPECT_FALSE(ErrorStopAsksDelete(5, 0));
    EXPECT_TRUE(ErrorStopAsksDelete(1, 1));
    // Pages kept by a failed correction or combine are the user's to delete or keep.
    EXPECT_TRUE(ErrorStopAsksDelete(65, 3));
    EXPECT_FALSE(ErrorStopAsksDelete(65, 0));
    for (int code : {9, 22, 36, 39, 40, 48, -50010, -50009, -50008, -50007, -50006, -50003})
        EXPECT_FALSE(ErrorStopAsksDelete(code, 3)) << code;
}

TEST(ErrorRules, StopOutcomesByCode)
{
    // By position, the first value asks for the crop handling, the second discards the pages, the
    // fourth is the launch, and the fifth is set in the rows for code 39 alone. Crop handling done
    // before is not repeated: code 5 gives crop at first, but keepLaunch when cropBefore is true.
    const StopOutcome discard{false, true, false, false, false};
    const StopOutcome keep{false, false, false, false, false};
    const StopOutcome keepLaunch{false, false, false, true, false};
    const StopOutcome crop{true, false, false, true, false};
    struct Case {
        int code;
        bool cropBefore;
        StopOutcome out;
    } const cases[] = {
        {65, false, discard},     {-50010, true, discard},  {-50007, false, discard},
        {97, false, keep},        {99, true, keep},         {12293, false, keep},
        {-50006, false, keepLaunch}, {-50003, false, keepLaunch},
        {9, false, keepLaunch},   {36, false, crop},        {36, true, keepLaunch},
        {40, false, crop},        {48, false, crop},        {22, false, keepLaunch},
        {5, false, crop},         {5, true, keepLaunch},    {3, false, crop},
        {39, false, {true, false, false, true, true}},      {39, true, {false, false, false, true, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorStopOutcome(c.code, c.cropBefore), c.out) << c.code << " crop before " << c.cropBefore;
    // A Yes discards the pages with the fourth value true, unlike discard above, where it is
    // false.
    EXPECT_EQ(ErrorDeleteAnswerYes(), (StopOutcome{false, true, false, true, false}));
    EXPECT_EQ(ErrorDeleteAnswerNo(5, false), crop);
    EXPECT_EQ(ErrorDeleteAnswerNo(5, true), keepLaunch);
    // No after 65 keeps the pages as scanned: the crop handling that failed is not run again.
    EXPECT_EQ(ErrorDeleteAnswerNo(65, false), keepLaunch);
    EXPECT_EQ(ErrorDeleteAnswerNo(65, true), keepLaunch);
}

TEST(ErrorRules, ContinueWhenTheScannerCannotGoOn)
{
    ContinueFacts ready;
    ready.connecting = true;
    EXPECT_EQ(ErrorContinueStep(ready), ContinueStep{});

    // Each group of checks starts again from ready, so the flags of one do not reach the next; an
    // error code of 0 means that scanning can go on.
    ContinueFacts f = ready;
    f.multiDevError = true;
    EXPECT_EQ(ErrorContinueStep(f).errorCode, 24);
    f = ready;
    f.eScanMode = true;
    EXPECT_EQ(ErrorContinueStep(f).errorCode, 12292);
    f.supportsEScan = true;
    EXPECT_EQ(ErrorContinueStep(f).errorCode, 0);
    f = ready;
    f.ocrWanted = true;
    f.languagePackage = false;
    EXPECT_EQ(ErrorContinueStep(f), (ContinueStep{12295, 0, true, false}));
    f.languageErrorShown = true; // shown once per job
    EXPECT_EQ(ErrorContinueStep(f).errorCode, 0);

    // connecting is left at its default, and the flags pile up without a reset: each later one
    // must win over those already set. The order of rank is therefore occupyStatus, mobile, cloud,
    // sleep, battery, Wi-Fi, and 54 when nothing else is known. In the last step occupyStatus 1
    // gives 55 although mobileOccupied, which gave 56 just before, is still true.
    ContinueFacts gone;
    EXPECT_EQ(ErrorContinueStep(gone).errorCode, 54);
    gone.wifiDisconnected = true;
    EXPECT_EQ(ErrorContinueStep(gone), (ContinueStep{35, 0x10004, false, true}));
    gone.batteryRanOut = true;
    EXPECT_EQ(ErrorContinueStep(gone), (ContinueStep{12291, 0, false, true}));
    gone.lostInSleep = true;
    EXPECT_EQ(ErrorContinueStep(gone).errorCode, 128);
    gone.cloudOccupied = true;
    EXPECT_EQ(ErrorContinueStep(gone).errorCode, 55);
    gone.mobileOccupied = true;
    EXPECT_EQ(ErrorContinueStep(gone).errorCode, 56);
    gone.occupyStatus = 1;
    EXPECT_EQ(ErrorContinueStep(gone).errorCode, 55);
}

} // namespace
