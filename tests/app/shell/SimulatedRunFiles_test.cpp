// What the run command names after a scan: the files the scan wrote into the save folder,
// a file put in place of an older one of the same name among them.
#include <cstdio>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include "app/shell/SimulatedScannerRun.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using qv::app::FilesWrittenSince;
using qv::app::SavedFilesIn;

TEST(SimulatedRunFiles, NewFilesAndFilesPutInPlaceOfOlderOnesAreTheScans)
{
    qv::test::TempHome home;
    const fs::path folder = home.path() / "Pictures";
    fs::create_directories(folder);
    std::ofstream(folder / "Contract.pdf") << "the user's older contract";
    std::ofstream(folder / "Untouched.pdf") << "left alone";
    const auto before = SavedFilesIn(folder);
    ASSERT_EQ(before.size(), 2u);

    // The scan's rename replaces Contract.pdf and writes a second file.
    std::ofstream(folder / ".scan.pdf") << "the scan";
    ASSERT_EQ(::rename((folder / ".scan.pdf").c_str(), (folder / "Contract.pdf").c_str()), 0);
    std::ofstream(folder / "Invoice.pdf") << "the scan's second file";

    auto written = FilesWrittenSince(before, folder);
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<fs::path>{folder / "Contract.pdf", folder / "Invoice.pdf"}));
    EXPECT_TRUE(FilesWrittenSince(SavedFilesIn(folder), folder).empty());
}

} // namespace
