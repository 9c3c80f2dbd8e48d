// A store test for the application lists and the extension-application registry: the
// desktop knows no viewer application, and the host services are restored afterwards.
#pragma once

#include <optional>

#include "settings/StoreFixture.h"
#include "settings/extapp/ExtAppServices.h"

namespace qv::test {

class ExtAppStoreTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        settings::ExtAppServices().findViewer = [](long) { return std::optional<settings::QVFoundViewer>(); };
    }

    settings::ScopedExtAppServices services;
};

} // namespace qv::test
