/*
 * Assembles the notice from localized texts: the message type chooses the message, notice line and
 * check box, the settings fill in the state of each correction line, and the device code decides
 * on a fourth line.
 */
#include "ui/prefs/EScanNoticeTexts.h"

#include "core/Localization.h"

namespace qv::ui {
namespace {

long Value(const UserInfo& settings, const char* key)
{
    // A missing or non-integer setting reads as 0, which the lines below show as disabled.
    auto it = settings.find(key);
    return it == settings.end() ? 0 : long(it->second.integer().value_or(0));
}

// A correction line: its key is a format whose one object placeholder takes the state.
std::string Line(const char* key, bool enabled)
{
    std::string text = LocalizedString(key);
    const std::string state = LocalizedString(enabled ? "EScanAbout_Enable" : "EScanAbout_Disable");
    // Only the first placeholder is replaced; a text without one is shown unchanged, without the
    // state.
    if (const size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, state);
    return text;
}

} // namespace

EScanNoticeTexts MakeEScanNoticeTexts(int type, const UserInfo& settings)
{
    EScanNoticeTexts t;
    const bool allBlank = type == 2;
    t.message = LocalizedString(allBlank ? "EScanAbout_Content_All_Page_Blank" : "EScanAbout_Content_No_Blank_Excluded");
    if (!allBlank)
        t.notice = LocalizedString("EScanAbout_Content_Notice");
    t.showCheckBox = !allBlank;
    t.blankSkip = Line("EScanAbout_BlankSkip_Msg", Value(settings, "Skip Blank Page") == 1);
    t.deskew = Line("EScanAbout_KataMuki_Msg", Value(settings, "Katamuki Hosei") == 1);
    t.rotation = Line("EScanAbout_MukiHosei_Msg", Value(settings, "Muki Hosei") == 1);
    // Only the low byte counts: 0x11F becomes 31, which gets the document unite line.
    const long device = Value(settings, "Device Type") & 0xFF;
    // Contents correction is on for any nonzero type, whereas the other settings need exactly 1.
    // Devices outside both groups, such as 30 or 150, leave the fourth line unset.
    if ((device >= 31 && device <= 39) || device == 171 || device == 172)
        t.fourth = Line("EScanAbout_DocUnite_Msg", Value(settings, "Document Unite") == 1);
    else if (device >= 40 && device <= 149)
        t.fourth = Line("EScanAbout_ContentCorrection_Msg", Value(settings, "Contents Correction Type") != 0);
    return t;
}

} // namespace qv::ui
