// The class's gamma tables come from the application's resources; a missing one stops
// the initialisation with the tables read so far kept for the destructor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "drivers/cmdblock/QVDevCtl7342.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

namespace qv {
namespace {

void WriteTable(const std::filesystem::path& file)
{
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 256; ++i)
        out.put(char(i));
}

TEST(QVDevCtl7342Init, ReadsItsFourTablesAndNamesItsProfile)
{
    test::TempHome home;
    const auto dir = home.path() / "res";
    std::filesystem::create_directories(dir);
    test::ScopedEnv env;
    env.Set("QV_RESOURCES_DIR", dir.string());
    for (const char* f : {"Docmode.gmm", "CSNmlMode.gmm", "CSDocMode.gmm"})
        WriteTable(dir / f);

    QVDevCtl7342 dev;
    std::string profile;
    EXPECT_EQ(dev.DoInitailize(&profile), 0xF0000001u); // "Bizmode.gmm" is missing
    EXPECT_EQ(profile, "zk-7342RTW3.icm");
    EXPECT_NE(dev.m_pDocGammaLUT, nullptr);
    EXPECT_NE(dev.m_pCSDocGammaLUT, nullptr);
    EXPECT_EQ(dev.m_pBizCardGammaLUT, nullptr);

    WriteTable(dir / "Bizmode.gmm");
    QVDevCtl7342 complete;
    ASSERT_EQ(complete.DoInitailize(&profile), 0u);
    EXPECT_NE(complete.m_pCSNmlGammaLUT, nullptr);
    EXPECT_NE(complete.m_pBizCardGammaLUT, nullptr);
}

} // namespace
} // namespace qv
