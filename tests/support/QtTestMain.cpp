// The main of the test suites that need Qt: one QApplication for the whole run, on the
// offscreen platform that the suites' environment asks for. Listing the tests (as their
// discovery does, without that environment) needs no application.
#include <QApplication>

#include <memory>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QApplication> app;
    if (!GTEST_FLAG_GET(list_tests)) {
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    return RUN_ALL_TESTS();
}
