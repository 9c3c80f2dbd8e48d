#include "core/services/ShellGlobals.h"

namespace qv {
bool g_bIsEnglishLanguageVersion = true;
uint64_t g_uiHostID = 0;
} // namespace qv
