// Reads what the scan start needs from the open settings store and, when the target is an
// extension application, from that application's settings file (the static reader the
// start opened), into the plain records of the property array, the snapshot and the
// carrier-sheet choice. Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scan/start/CarrierSheetSettings.h"
#include "scan/start/ScanPropertyArray.h"
#include "scan/start/ScanningSettingSnapshot.h"

namespace qv::scan {

// An extension application's integer setting; nullopt when it cannot be read.
std::optional<long> ExtAppInt(int key);
// A profile setting of the open store (routed: the selected profile, Quick Menu or eScan).
long ProfileInt(uint32_t key, long fallback = 0);

// The settings part of the property array's input.
void ReadScanPropertySettings(bool extApp, uint8_t hardwareType, QVScanPropertyInput* in);
// The carrier-sheet sources (the separate size's acceptance is the caller's).
QVCarrierSheetSources ReadCarrierSheetSources(bool extApp);
// The OCR settings of the snapshot.
QVOcrSettings ReadOcrSettings(bool extApp);
// The compression rates and the continue-scan setting of the snapshot.
void ReadSnapshotSettings(bool extApp, uint8_t hardwareType, QVSnapshotInput* in);

// A configured base file name or save folder that stays where it is meant to: a name with
// no "/" or ":", not beginning with ".", and within 239 characters and 254 bytes with its
// extension; an absolute folder without "." or ".." components, ":" or a component above
// 255 bytes (hidden folders stay allowed: the temporary folders live in one). An empty
// name passes (the naming then uses its default).
bool IsSafeConfiguredName(const std::string& name, size_t extensionLength);
bool IsSafeConfiguredFolder(const std::string& folder);

} // namespace qv::scan
