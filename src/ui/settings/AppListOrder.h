// The two orders of the application list. The window keeps the memory order (viewers,
// then extension applications, then listed applications); the application pop-up shows
// the viewers without the photo viewers first, then the maker's own extension applications,
// then the photo viewers, then the rest. Positions count list entries from 1; 0 is no
// application in both orders. Plain functions, any thread.
#pragma once

#include <vector>

#include "platform/plist/PlistValue.h"

namespace qv::ui {

struct AppListCounts {
    int viewers = 0;            // n: pre-installed viewers
    int viewersWithoutPhoto = 0; // a
    int makerExtApps = 0;        // c: the first c extension applications are the maker's
};

// getAppIndexOfUIByMemoryIndex and getAppIndexInMemoryByUIIndex, without the "+ 1".
int AppIndexOfUIByMemoryIndex(int memoryPosition, const AppListCounts& k);
int AppIndexInMemoryByUIIndex(int uiPosition, const AppListCounts& k);
// getApplistOfUIFromMemory: the entries (memory order) reordered as the pop-up shows them.
platform::PlistArray ApplistOfUIFromMemory(const platform::PlistArray& memory, const AppListCounts& k);

} // namespace qv::ui
