/*
 * Turns the settings and the outcome of a scan into the flat dictionary of a usage record. Values
 * are translated from the application's numbering into the record's, largely through Map and small
 * literal tables. Nothing is kept between calls and the context is only read. Apart from
 * SerialNumber each key is always written, so a setting that is switched off, such as
 * PageCntSplit, shows as 0 and is not left out.
 */
#include "app/events/UsageInfoRecord.h"

#include <initializer_list>
#include <utility>

namespace qv::app {
namespace {

bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

// The first matching pair wins, and a value the table lacks gives otherwise: with {{2, 1}, {3, 3},
// {4, 2}} and 0, 4 becomes 2 and 7 becomes 0.
int Map(int v, std::initializer_list<std::pair<int, int>> table, int otherwise)
{
    for (const auto& [from, to] : table)
        if (v == from)
            return to;
    return otherwise;
}

// Several codes may share a result: 19, 35 and 112 all become 13. An unlisted code gives 0, just
// as no error does; ScanResult, which tests the raw code, still tells the two apart.
int ScanErrorCode(int e)
{
    return Map(e,
               {{68, 1}, {2, 2}, {1, 3}, {50, 4}, {51, 5}, {16, 6}, {67, 7}, {102, 8}, {64, 10}, {8, 11}, {21, 11},
                {66, 12}, {19, 13}, {35, 13}, {112, 13}, {49, 14}, {25, 15}, {54, 15}, {12291, 15}, {7, 16},
                {12289, 17}, {57, 18}, {55, 19}, {56, 19}, {42, 20}, {4, 21}},
               0);
}

} // namespace

// The fallback differs from key to key: a brightness level outside the table gives 5, an unlisted
// compression value 3, an unlisted naming method 10. QMMode is 0 only with the quick menu off;
// when it is on, an unlisted preset gives 4.
platform::PlistValue CreateInfoForCollectTool(const UsageContext& c)
{
    const QV_SCANNING_SETTING& s = c.settings;
    const int t = c.hardwareType;
    platform::PlistValue r = platform::PlistValue::MakeDictionary();
    auto set = [&r](const char* key, int64_t v) { r.set(key, v); };
    r.set("DeviceName", c.deviceName);
    // Over Wi-Fi the serial number is written for types 32 to 39 and 172 only; without Wi-Fi the
    // type does not matter. Type 20 over Wi-Fi yields a record without the key.
    if (c.serialNumber && (!c.overWifi || In(t, 32, 39) || t == 172))
        r.set("SerialNumber", *c.serialNumber);
    set("ConnectType", c.overWifi ? (c.wifiMode == 1 ? 2 : 1) : 0);
    set("QMMode", c.quickMenuOn ? Map(c.quickMenuPreset, {{2, 1}, {3, 2}, {4, 3}}, 4) : 0);
    set("Resolution", In(s.iResolution, 1, 4) ? s.iResolution : 0);
    set("ColorMode", Map(s.iColorMode, {{2, 1}, {3, 3}, {4, 2}}, 0));
    set("ScanSide", s.iScanMode == 2 ? 1 : 0);
    set("Mukihosei", s.iIsDoMukihosei == 1 ? Map(s.iMukihoseiMode, {{1, 5}, {2, 3}, {3, 7}, {4, 2}, {5, 6}, {6, 4}}, 1) : 0);
    set("BlankSkip", s.iBlankSkip != 0 ? 1 : 0);
    // Chooses which of two settings fills ContinueScan: types 30 to 39 and those above 169 use
    // iContinue4J2180, the others iContinueScan. Type 169 still belongs to the others.
    const bool portable = In(t, 30, 39) || t > 169;
    set("ContinueScan", (portable ? s.iContinue4J2180 : s.iContinueScan) != 0 ? 1 : 0);
    set("BleedThrough", s.iReduceBleedThrough == 1 ? 1 : 0);
    set("BrightnessSetting", Map(s.iMonoLevel,
                                 {{23, 0}, {46, 1}, {69, 2}, {92, 3}, {115, 4}, {161, 6}, {184, 7}, {207, 8},
                                  {230, 9}, {255, 10}},
                                 5));
    set("DocMode", s.iMojikukiri == 1 ? 1 : 0);
    set("KataMuki", s.iKatamukihosei == 1 ? 1 : 0);
    set("UwaMuki", 0);
    set("DocUnite", s.iDocuniteMode == 1 ? 1 : 0);
    set("FileFormat", s.iFileFormat == 2 ? 1 : 0);
    set("Marker", s.iIsDoMarkerOCR == 1 ? (s.iOCRMode != 0 ? 1 : 2) : 0);
    set("SearchablePDF", s.iIsDoSearchablePDF == 1 ? (s.iSearchablePDFMode != 0 ? 1 : 2) : 0);
    set("OCRLanguage", s.iIsDoSearchablePDF == 1 ? c.ocrSdkLanguage : 0);
    set("PageCntSplit", s.iPageCntSplit == 1 ? s.iPageSplitCnt : 0);
    set("OutputMode", 0);
    set("FilePassword", 0);
    set("PageSize", Map(s.iPageSizeCode,
                        {{1, 1}, {2, 4}, {3, 8}, {4, 9}, {5, 2}, {6, 12}, {7, 5}, {13, 3}, {52, 6}, {53, 7},
                         {32770, 99}, {32823, 11}, {32824, 13}, {32833, 10}},
                        0));
    set("MultiFeed", Map(s.iMultiFeed, {{0, 1}, {2, 2}}, 0));
    // For these types the three Uint keys are 0, whatever the settings hold.
    const bool noUnit = In(t, 20, 29) || In(t, 40, 149) || In(t, 162, 169);
    // One size feeds two keys: 18 to 20 become unit sizes 1 to 3, 2 to 17 become separate sizes 1
    // to 16, and 21 becomes 99. Size 19 gives 2 and 0, size 5 gives 0 and 4.
    const int unitSize = s.iUintProcessPageSize;
    set("UintProcessMode", !noUnit && s.iUintProcessMode == 2 ? 1 : 0);
    set("UintPageSize_Unit", noUnit ? 0 : Map(unitSize, {{18, 1}, {19, 2}, {20, 3}}, 0));
    set("UintPageSize_Seperate", noUnit ? 0 : In(unitSize, 2, 17) ? unitSize - 1 : unitSize == 21 ? 99 : 0);
    set("PaperType", Map(s.iPaperType, {{0, 2}, {2, 1}}, 0));
    set("DarkMode", s.iDarkMode == 1 ? 1 : 0);
    set("BookDivideType", s.iBookDivideType == 1 || s.iBookDivideType == 2 ? s.iBookDivideType : 0);
    set("BookPreCorrection", s.iBookPreCorrection == 1 ? 1 : 0);
    set("MultiPreCorrection", s.iMultiPreCorrection == 1 ? 1 : 0);
    set("ContentsCorrection", s.iDoContentsCorrection == 1 && In(s.iContentsCorrection, 1, 3) ? s.iContentsCorrection : 0);
    set("ContinueScanCondition", s.iContinueScanSetting == 1 ? (s.iContinueScanMode == 1 ? 2 : 1) : 0);
    set("StartScanWaitTime", s.iStartScanSetting == 1 ? s.iStartScanTime : 0);
    set("SenmeiHosei", s.iSenmeiHosei == 1 ? 1 : 0);
    set("TimerScanWaitTime", s.iContinueScanTime);
    set("Compression", Map(s.iCompressQTbl, {{788, 1}, {450, 2}, {286, 4}, {0, 5}}, 3));
    set("ScanSheetCount", int64_t(c.scannedSheets));
    set("ScanResult", c.lastScanError != 0 ? 1 : 0);
    set("ScanError", ScanErrorCode(c.lastScanError));
    set("eScanMode", s.iEScanMode);
    set("FileNamingMethod", Map(c.namingMethod, {{2, 13}, {3, c.counterDigits}, {4, 12}}, 10));
    set("Rename", s.iRename);
    set("BusPower", c.usbPowered && (In(t, 20, 29) || In(t, 162, 169)) ? 1 : 0);
    return r;
}

} // namespace qv::app
