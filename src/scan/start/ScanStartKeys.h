// Key numbers of the settings the scan start reads or changes, shared by its files.
#pragma once

#include <cstdint>

namespace qv::scan::keys {

// Settings-store keys the start names by number.
enum : uint32_t {
    kFileNamingMethod = 3,
    kFileIndexStart = 6,
    kDoMarkerOCR = 21,
    kPDFSearchable = 23,
    kFileSplit = 19,
    kSplitPageNumber = 20,
    kAutoConnect = 76,
};

// Application-wide settings.
enum : int {
    kMainCheckGlazePaper = 99,
    kMainFirstConnect = 100,
    kMainCSCustomPagesizes = 125,
    kMainEScanMode = 129,
    kMainEScanModeForHW400 = 130,
};

} // namespace qv::scan::keys
