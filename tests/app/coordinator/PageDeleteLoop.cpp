// Fills the job folders with pages and deletes them in the background as a job's end does,
// over and over until it is killed, for the start-up test that kills such a run at random
// moments. A program of its own, started afresh: a child forked from the test's process would
// inherit the locks its other threads (Qt's, the desktop lookups') hold at the fork, and a
// log line or a delete that needs one of them waits forever.
//
// Usage: qv_test_page_delete_loop FD — writes one byte to FD once the first pages are
// written. HOME and the XDG folders come from the test.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/files/BackgroundDelete.h"
#include "core/files/TempFolders.h"
#include "scan/output/SheetBookkeeping.h"
#include "support/TempHome.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const int ready = std::atoi(argv[1]);
    const std::string page(8192, 'p');
    for (unsigned round = 0;; ++round) {
        for (const char* folder : qv::kJobTempFolders) {
            std::string path;
            if (qv::GetTempFolder(&path, folder) != 0)
                return 3;
            for (int i = 0; i < 30; ++i)
                qv::test::WriteFile(std::filesystem::path(path) / ("page" + std::to_string(i) + ".jpg"), page);
        }
        if (round == 0) {
            if (write(ready, "r", 1) != 1)
                return 4;
            close(ready);
        }
        for (const char* folder : qv::kJobTempFolders)
            qv::DeleteTempFolderInBackground(folder);
        qv::WaitForBackgroundDeletes();
    }
}
