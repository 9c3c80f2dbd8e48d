/*
 * Holds the process-wide UI coordinator pointer, which starts out null.
 */
#include "core/services/UIControllerServices.h"

namespace qv {
QVUIControllerServices* g_pUIController = nullptr;
} // namespace qv
