// Plain records of the J2180 class: its scan window, its ADF status bits, and the factory
// and effective calibration it keeps per resolution slot. Slot 2 serves every resolution
// up to 300 dpi, slot 3 the rest; slots 0 and 1 are unused (slot 0's shading tables are
// the shading's work copies).
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/escape/EscapeRecords.h"

// A window as the scan preparation computes it and the window blocks read it: the
// escape-code window's fields, then the lines of over-scan, of the shadow at the top edge,
// read beyond the page, and the minimum page length.
struct J2180_WINDOW_INFO : J620_WINDOW_INFO {
    uint32_t dwOverScanLine = 0;
    uint32_t dwStandardShadowLine = 0;
    uint32_t dwOverReadLine = 0;
    uint32_t dwScanMinimumLength = 0;
};

// The two ADF status bytes as the ADF information reply fills them, with the button latch
// applied. Bits nobody reads keep the caller's value.
struct J2180_ADF_INFO {
    uint8_t byStatus0 = 0;  // 0x80 jam, 0x40 and 0x10 no paper, 0x20 cover open
    uint8_t byStatus1 = 0;  // 0x01 button, 0x04 long press, 0x20 recalibrate, 0x40 no further sheet
};
static_assert(sizeof(J2180_ADF_INFO) == 2);

inline constexpr uint8_t kJ2180AdfJam = 0x80;
inline constexpr uint8_t kJ2180AdfNoPaper = 0x40;
inline constexpr uint8_t kJ2180AdfCoverOpen = 0x20;
inline constexpr uint8_t kJ2180AdfNoPaper2 = 0x10;
inline constexpr uint8_t kJ2180AdfButton = 0x01;
inline constexpr uint8_t kJ2180AdfLongPress = 0x04;
inline constexpr uint8_t kJ2180AdfRecalibrate = 0x20;
inline constexpr uint8_t kJ2180AdfNoNextSheet = 0x40;

inline constexpr size_t kJ2180ShdValues = 15904;     // one line at 600 dpi: 2 x 5360 + 5184
inline constexpr uint32_t kJ2180ShdBytes300 = 17824; // 2 x 3160 + 2592 values
inline constexpr uint32_t kJ2180ShdBytes600 = 31808;
inline constexpr int kJ2180Slots = 4;

struct FACTORY_SHD_NEW {
    uint32_t ulShdSize = 0;  // bytes of each table when valid, 0 when absent
    uint16_t uiBfShdTbl[kJ2180ShdValues] = {};
    uint16_t uiWpfShdTbl[kJ2180ShdValues] = {};
    uint16_t uiWsfShdTbl[kJ2180ShdValues] = {};
};

struct FACTORY_CLB_NEW {
    bool bNotFirstLoad[kJ2180Slots] = {};  // the slot's factory AGC was asked for once
    bool bAGCEnable[kJ2180Slots] = {};     // the slot's factory AGC is present and valid
    _AGCDATA stAGCFactory[kJ2180Slots] = {};
    FACTORY_SHD_NEW stShdFactory[kJ2180Slots] = {};
};

struct SHDPRM_NEW {
    uint32_t ulShdSize = 0;
    uint16_t uiBaShdTbl[kJ2180ShdValues] = {};   // black line
    uint16_t uiWsaShdTbl[kJ2180ShdValues] = {};  // white line
};

struct EFFECTIVE_CLB_NEW {
    uint64_t nAGCNextCalcTime[kJ2180Slots] = {};    // seconds; the slot expires then (0: never)
    uint64_t nChgThermistorTime[kJ2180Slots] = {};  // seconds; a temperature change pending until then
    bool bEnable[kJ2180Slots] = {};
    _AGCDATA stAGCPrm[kJ2180Slots] = {};
    SHDPRM_NEW stShdPrm[kJ2180Slots] = {};
    uint8_t byThermistor[kJ2180Slots] = {};
    bool bSend[kJ2180Slots] = {};              // the device holds this slot's calibration
    bool bUpdateAGCShading[kJ2180Slots] = {};  // the slot is up to date
    int32_t dwOccurClbErr[kJ2180Slots] = {};   // 130 or 140 after a failed AGC run, else 0
};

inline int J2180Slot(uint32_t resolution) { return resolution > 300 ? 3 : 2; }
