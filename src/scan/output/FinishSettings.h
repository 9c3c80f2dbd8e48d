// The settings the end of a scan reads: from the extension application's settings when the
// job runs for one (and it has the key), else from the profile. Main thread, with the
// settings store open (the scan start opened it; the finish closes it).
#pragma once

#include "scan/output/ResultFileNaming.h"

namespace qv {

class QVScanController;

struct QVFinishSettings {
    bool extApp = false;   // the job's settings come from an extension application
    int continueScan = 0;  // "Continue Scan" (the portable models: "Continue Scan For J2180")
    int cardMode = 0;      // the extension application's "CardMode"
    int fileFormat = kFileFormatPdf;
    int searchable = 0;    // "PDFSearchable"; 0 for any format but PDF
    int markerOCR = 0;     // the extension application's "Marker OCR"
    int rename = 0;        // "Rename"
    int fileIndexStart = 1;
};

QVFinishSettings ReadFinishSettings(QVScanController& c);

} // namespace qv
