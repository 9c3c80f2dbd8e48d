// What the road tests share: turning the main loop until something happened, and the PDFs
// a scan left in a folder.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "support/ServeEvents.h"

namespace qv::test {

// Turns the main loop until done() or the time (real ms) is up; false when it ran out.
inline bool TurnUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        ServeEventsFor(5);
    }
    return true;
}

inline std::vector<std::filesystem::path> PdfsIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> pdfs;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".pdf")
            pdfs.push_back(it->path());
    return pdfs;
}

} // namespace qv::test
