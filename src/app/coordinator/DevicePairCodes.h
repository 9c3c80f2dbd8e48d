// Two connected scanners are reported as one device type: both hardware types plus 100, the
// second device of a pair always the overhead scanner (40); and the small device-type answers
// of the coordinator. Plain functions, any thread.
#pragma once

namespace qv::app {

inline constexpr int kOverheadType = 40;
inline constexpr int kPairBase = 150;

int GetMultiDeviceType(int device1, int device2);
// The sheet-fed type of a known pair code; any other value unchanged.
int GetDevice1TypeForDeviceType(int deviceType);
// 40 for a known pair code; -1 otherwise.
int GetDevice2TypeForDeviceType(int deviceType);

// Half of an A3 carrier-sheet scan still pending on a J2180-family scanner.
bool IsJ2180A3Half(int hardwareType, int scanFinishFlag);

// An extension application's separate carrier-sheet size is offered for this page-size code:
// every code but 10..15, and all of them under the German user interface (language id 11).
bool IsExtAppCSSepaPageSizeEnabled(long pageSizeCode, int languageId);

} // namespace qv::app
