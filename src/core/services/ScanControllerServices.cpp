/*
 * Holds the shared controller pointer, null until published; users must test it.
 */
#include "core/services/ScanControllerServices.h"

namespace qv {
QVScanControllerServices* g_pScanControllerServices = nullptr;
} // namespace qv
