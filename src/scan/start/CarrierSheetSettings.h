// The carrier-sheet (page-combining) settings of a scan: which process mode and page sizes
// the scan uses (the extension application's or the profile's), their mirror in the
// page-combining settings domain, and the page-size record m_A3PageSizeProperty that the
// carrier-sheet image processing reads. Main thread.
#pragma once

#include <optional>

#include "core/ResultCodes.h"
#include "platform/imaging/QvSvcTypes.h"
#include "platform/plist/PlistValue.h"

namespace qv::scan {

struct QVCarrierSheetSettings {
    long processMode = 1;  // 1 spread (two halves united), 2 separate
    long spreadSize = 1;   // "Page Size Code"
    long separateSize = 1; // "Sepa Page Size Code"
    long customCode = 0;   // "Custom Pagesize Code"
};

// Where the choice comes from: the extension application's values when readable (the
// separate size only when the coordinator accepts it), else the profile's.
struct QVCarrierSheetSources {
    bool extApp = false;
    std::optional<long> extMode, extSpread, extSeparate;
    bool extSeparateAccepted = false;
    QVCarrierSheetSettings profile;
};

// getUseA3CarrierSheetSettings: the custom code is the profile's only for mode 2 with the
// separate size 21.
QVCarrierSheetSettings ChooseCarrierSheetSettings(const QVCarrierSheetSources& s);

// The output-size code of the record: mode 1 by the spread size, mode 2 by a custom entry
// (1-based position in the carrier-sheet custom sizes, 0 for none) or the separate size.
int32_t CarrierOutputImageSize(long processMode, long spreadSize, long separateSize, int customEntry);

// writeCurrentCarrierSheetSettings: the four values (or, with fromProfile, the profile's
// four carrier-sheet keys of the open settings store) and customPages (the application-wide
// "CS Custom Pagesizes"; null leaves "Custom Pagesizes" alone) into the page-combining
// domain, synchronised. 0, or 1 when the domain cannot be named or written.
QVResult WriteCurrentCarrierSheetSettings(const QVCarrierSheetSettings& v, const platform::PlistValue* customPages,
                                          bool fromProfile);
// readCurrentCarrierSheetSettings: keys that are missing leave their out-argument alone.
// 0, or 1 when the domain cannot be named.
QVResult ReadCurrentCarrierSheetSettings(QVCarrierSheetSettings* out);

// changeLocalPaperSizeParam: the record from the page-combining settings. The record is
// built from what can be read (process mode 1 by default); the answer is the store's open
// code, so that the caller can tell the user.
QVResult ChangeLocalPaperSizeParam(QV_A3_PAGESIZE_PROPERTY* record);

} // namespace qv::scan
