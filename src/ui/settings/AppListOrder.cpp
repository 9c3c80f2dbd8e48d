/*
 * Converts positions, and the list itself, between memory order and pop-up order by swapping two
 * neighbouring blocks: photo viewers and the maker's extension applications.
 */
#include "ui/settings/AppListOrder.h"

namespace qv::ui {

int AppIndexOfUIByMemoryIndex(int p, const AppListCounts& k)
{
    const int n = k.viewers, a = k.viewersWithoutPhoto, c = k.makerExtApps;
    // Without photo viewers both orders agree.
    if (n - a <= 0)
        return p;
    if (p > a && p <= n)
        return p + c;
    // With n = 3, a = 2, c = 2, memory position 4 becomes 3, and photo viewer 3 becomes 5.
    if (p > n && p <= n + c)
        return p - (n - a);
    return p;
}

int AppIndexInMemoryByUIIndex(int p, const AppListCounts& k)
{
    const int n = k.viewers, a = k.viewersWithoutPhoto, c = k.makerExtApps;
    if (n - a <= 0)
        return p;
    if (p > a && p <= a + c)
        return p + (n - a);
    if (p > a + c && p <= n + c)
        return p - c;
    return p;
}

platform::PlistArray ApplistOfUIFromMemory(const platform::PlistArray& memory, const AppListCounts& k)
{
    const int n = k.viewers, a = k.viewersWithoutPhoto, c = k.makerExtApps;
    platform::PlistArray ui;
    ui.reserve(memory.size());
    for (int i = 0; i < int(memory.size()); ++i) {
        // Advances with i, so the inserted entries keep their own order.
        const int at = a + i - n;
        if (i >= n && i < n + c && at < int(ui.size()))
            ui.insert(ui.begin() + at, memory[size_t(i)]);
        else
            ui.push_back(memory[size_t(i)]);
    }
    return ui;
}

} // namespace qv::ui
