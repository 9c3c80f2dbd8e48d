/*
 * Holds the process-wide scan job pointer, which starts out null.
 */
#include "core/services/ScanJobServices.h"

namespace qv {
QVScanJobServices* g_pScanJobServices = nullptr;
} // namespace qv
