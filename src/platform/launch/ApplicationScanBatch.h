// A batch of application look-ups on one thread: while one lives, that thread's look-ups by
// id or by name list the desktop entries of the applications folders once, at the first
// look-up, instead of once each (a refresh of the extension applications looks up a dozen).
// An entry added or removed meanwhile is seen once the outermost batch has ended. Batches
// nest; each thread has its own.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv::platform {

class ApplicationScanBatch {
public:
    struct Entry {
        std::filesystem::path file;
        std::string id; // the desktop file id
    };

    ApplicationScanBatch();
    ~ApplicationScanBatch();
    ApplicationScanBatch(const ApplicationScanBatch&) = delete;
    ApplicationScanBatch& operator=(const ApplicationScanBatch&) = delete;

    // The listing of the batch on this thread, made by list at the first call of the batch;
    // nullptr when no batch lives on this thread.
    static const std::vector<Entry>* Listing(const std::function<std::vector<Entry>()>& list);
};

} // namespace qv::platform
