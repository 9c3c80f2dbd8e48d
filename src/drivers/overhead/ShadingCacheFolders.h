// The two folders of the shading cache files: the local domain's, used only when it
// exists, then the user's, created when missing.
#pragma once

namespace qv::overhead {

inline constexpr int kShadingPathSize = 771;

// Zeroes both buffers, then fills each with its folder's UTF-8 path, or leaves it empty when
// the folder is missing (local), cannot be made (user) or its path does not fit.
void GetSHDPath(char* localPath, int localSize, char* userPath, int userSize);

} // namespace qv::overhead
