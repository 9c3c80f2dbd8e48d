#include "core/files/DeleteFileMode.h"

namespace qv {

int DELETE_FILE_MODE = 0;

} // namespace qv
