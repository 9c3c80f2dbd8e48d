// The results a scan ends with when the image-confirmation helper cannot take its pages (the
// user interface's error 65, with the helper's and the combine's other 0xB001/0xB002 codes).
#pragma once

#include "core/ResultCodes.h"

inline constexpr QVResult kQVErrImageConfirmLaunch = 0xB001FFFF;  // it could not be started
inline constexpr QVResult kQVErrImageConfirmMissing = 0xB001FFFE; // it is not installed

// What a scan reports when the helper's launch answered `launched` (not 0): a missing
// program is named as such, every other failure is a failed start.
inline constexpr QVResult ImageConfirmLaunchError(QVResult launched)
{
    return launched == kQVErrImageConfirmMissing ? kQVErrImageConfirmMissing : kQVErrImageConfirmLaunch;
}
