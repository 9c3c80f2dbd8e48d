// The names a model goes by: the run command's list gives each simulated model's short name
// and the name the application shows, and that name is the one of the version window, the
// device notices and the PDF's Creator, written alike for every family.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/coordinator/DeviceNames.h"
#include "app/shell/SimulatedScannerRun.h"
#include "core/util/ModelComment.h"
#include "sim/demo/SimulatedRun.h"
#include "ui/prefs/FileVersionTexts.h"

namespace {

using qv::app::SimulatedScannerRun;

// The name the run command's list gives after a model's short name; empty when it lists none.
std::string ListedName(const std::string& model)
{
    std::istringstream lines(SimulatedScannerRun::HelpText());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first != model || line.rfind("  ", 0) != 0)
            continue;
        std::string rest;
        std::getline(words >> std::ws, rest);
        return rest.substr(0, rest.find("  ("));
    }
    return {};
}

TEST(SimulatedModelNames, TheRunListNamesEachModelAsTheApplicationShowsIt)
{
    const auto models = qv::sim::SimulatedRun::Models();
    ASSERT_GE(models.size(), 19u);
    for (const std::string& model : models) {
        SCOPED_TRACE(model);
        const int type = qv::sim::SimulatedRun::HardwareType(model);
        ASSERT_GE(type, 0);
        const std::string listed = ListedName(model);
        // Every family's model after the family's name, as the version window writes it.
        ASSERT_EQ(listed.rfind("Quorvane ", 0), 0u) << listed;
        EXPECT_EQ(qv::ui::ScannerTypeText(type), listed);
        // The notices name the model without the family's name, and so does the PDF's Creator.
        const std::string name = listed.substr(9);
        EXPECT_EQ(qv::app::CreateDeviceName(type).value_or(""), name);
        const auto code = uint8_t(type);
        EXPECT_EQ(qv::GetCommentWithHardWareType(&code), " #" + name);
    }
    EXPECT_EQ(ListedName("zk-7342"), "Quorvane zk-7342RTW2M");
    EXPECT_EQ(ListedName("J2740"), "Quorvane J2740M");
    EXPECT_EQ(ListedName("kT900-wifi"), "Quorvane kT900");
    EXPECT_NE(SimulatedScannerRun::HelpText().find("Quorvane J2740M  (eScan firmware)\n"), std::string::npos);
}

} // namespace
