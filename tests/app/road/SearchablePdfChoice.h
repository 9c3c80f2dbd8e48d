// What the settings window's Apply stores when the user turns searchable PDF on with the
// quick menu on (the default): the selected preset is copied to the custom settings, which
// become the selection, with searchable PDF. The caller has opened the configuration of the
// connected model; it is saved and closed here.
#pragma once

#include <gtest/gtest.h>

#include "app/coordinator/QVUIController.h"
#include "settings/ConfigKinds.h"
#include "settings/NConfigMethods.h"
#include "settings/lists/QuickMenuSettings.h"

namespace qv::test {

inline void ChooseSearchablePdfInTheQuickMenu(app::QVUIController& ui)
{
    using settings::NConfigMethods;
    long quickMenu = 0, preset = 0;
    NConfigMethods::GetConfig(settings::kQuickmenuMode, &quickMenu);
    NConfigMethods::GetConfig(settings::kQuickmenuModeIndex, &preset);
    ASSERT_EQ(quickMenu, 1);
    ui.setQuickMenu(true, int(preset));
    if (preset != 1)
        settings::SetQMPredefToQMCustom(static_cast<unsigned long>(preset));
    ui.setQuickMenu(true, 1);
    NConfigMethods::SetConfig(settings::kQuickmenuModeIndex, 1L);
    NConfigMethods::SetConfig(23, 1L); // "PDFSearchable"
    ASSERT_EQ(NConfigMethods::SaveConfig(), 0u);
    NConfigMethods::CloseConfig();
}

} // namespace qv::test
