// The table of the numbered settings and the key-name operations.
#include "settings/ConfigKinds.h"

#include <array>

namespace qv::settings {
namespace {

using T = QVKeyType;
using C = QVKeyClass;
using R = QVKeyRule;
// The two int32 limits stand for "no bound": a key whose rule ignores min and max, or whose range
// is open at one end, carries them.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// A profile int key with a default and an accepted range.
constexpr QVConfigKindInfo P(const char* n, int32_t def, int32_t lo, int32_t hi, int32_t repl)
{
    // The numbers come in the order default, lowest, highest, replacement. The replacement may
    // differ from the default: key 35 starts at 2, accepts 0..2 and falls back to 0, so neither
    // can be derived from the other. Profile keys are not marked required, since that flag
    // concerns the top level of a family dictionary.
    return {n, T::Int, C::Profile, true, false, false, R::Range, def, lo, hi, repl};
}
constexpr QVConfigKindInfo PRule(const char* n, T t, R rule, int32_t def = 0, bool mayBeAbsent = false)
{
    // The bounds stay wide open because the rule judges the value. A default of 0 here may be a
    // mere placeholder, as rule-based defaults are computed by the reset.
    return {n, t, C::Profile, true, false, mayBeAbsent, rule, def, kMin, kMax, 0};
}
// A family (device) or shared top-level int key that must be present.
constexpr QVConfigKindInfo Top(const char* n, bool device, int32_t def, int32_t lo, int32_t hi, int32_t repl,
                               R rule = R::Range)
{
    // One argument sets both the class and the device flag, so the two cannot disagree.
    return {n, T::Int, device ? C::Device : C::Shared, device, true, false, rule, def, lo, hi, repl};
}
// A top-level key that may be absent and is not range-checked.
constexpr QVConfigKindInfo Opt(const char* n, T t, bool device)
{
    // Not required, may be absent and unchecked: a missing key is normal here, and min, max and
    // replacement have no effect.
    return {n, t, device ? C::Device : C::Shared, device, false, true, R::Unchecked, 0, kMin, kMax, 0};
}
// An entry that mainly gives a number its stored name. With the default arguments it has neither a
// type nor a storage class that the family dictionaries use.
constexpr QVConfigKindInfo Named(const char* n, T t = T::None, C c = C::NamedOnly, int32_t def = 0)
{
    return {n, t, c, false, false, true, R::Unchecked, def, kMin, kMax, 0};
}

// Built at compile time, so an index of kConfigKindCount or above stops the build. Slots that are
// not assigned keep a null name, which is how the look-ups recognise a number that names nothing.
// The index is the key number callers pass and the string is the name in the stored settings:
// changing a string makes values stored under the old one unreachable.
constexpr std::array<QVConfigKindInfo, kConfigKindCount> MakeTable()
{
    std::array<QVConfigKindInfo, kConfigKindCount> t{};
    t[0] = P("Non Viewer", 0, 0, 1, 0);
    t[1] = PRule("Application ID", T::Int, R::AppId);
    t[2] = PRule("Save Folder", T::String, R::Str);
    t[3] = P("File naming method", 1, 1, 4, 1);
    t[4] = PRule("File name head", T::String, R::ShortString);
    t[5] = P("File index digits", 3, 0, 6, 3);
    // Lowest and highest are both 1, so 1 is the one value accepted; a stored 5 is replaced by 1.
    t[6] = P("File index start", 1, 1, 1, 1);
    t[7] = P("Resolutions", 1, 1, 5, 1);
    t[8] = P("Color Mode", 1, 1, 4, 1);
    t[9] = P("Button Defination", 1, 1, 2, 1);
    t[10] = P("MMR2", 0, -5, 5, 0);
    t[11] = P("Document mode", 0, 0, 1, 0);
    t[12] = P("Skip Blank Page", 1, 0, 1, 1);
    t[13] = P("Katamuki Hosei", 0, 0, 1, 1);
    t[14] = P("Muki Hosei", 1, 0, 7, 1);
    t[15] = P("HighQualityImage", 0, 0, 1, 0);
    t[16] = P("Reduce Bleed Through", 0, 0, 1, 0);
    t[17] = P("BW Brightness Setting", 0, 0, 1, 0);
    t[18] = P("File Format", 1, 1, 2, 1);
    t[19] = P("File Split", 0, 0, 1, 0);
    t[20] = P("Split Page Number", 1, 1, kMax, 1);
    t[21] = P("DoMarkerOCR", 0, 0, 1, 1);
    t[22] = P("MarkerMode", 1, 0, 1, 1);
    t[23] = P("PDFSearchable", 0, 0, 1, 0);
    t[24] = P("PDFPageOcr", 1, 0, 1, 1);
    t[25] = PRule("PDFLagOcr", T::Int, R::LanguageId);
    // Keys 26 and 27 share one stored name but not one range. A stored 13 is within 1..15 for key
    // 27, but under key 26 it is above 11 and becomes 1. The key number must therefore suit the
    // family whose dictionary is read. Keys 28 and 29 share a name in the same way.
    t[26] = P("Page Size Code", 1, 1, 11, 1);
    t[27] = P("Page Size Code", 1, 1, 15, 1);
    t[28] = PRule("Custom Pagesize Code", T::Int, R::CustomSize);
    t[29] = PRule("Custom Pagesize Code", T::Int, R::CustomSize);
    t[30] = P("Paper Type", 0, 0, 2, 0);
    t[31] = P("Book Divide Type", 0, 0, 2, 0);
    t[32] = P("Pre Correction", 1, 0, 1, 1);
    t[33] = P("Multi crop", 1, 0, 1, 1);
    t[34] = P("Mixed Paper Size Scan", 0, 0, 1, 0);
    t[35] = P("Mixed Paper Size Scan With Multifeed", 2, 0, 2, 0);
    t[36] = P("QTbl", 3, 1, 5, 3);
    t[37] = P("Continue Scan", 0, 0, 1, 0);
    t[38] = P("Continue Scan For J2180", 1, 0, 1, 1);
    t[39] = P("CS Process Mode", 1, 1, 2, 1);
    t[40] = PRule("CS Page Size Code", T::Int, R::CSPageSize, 1);
    t[41] = PRule("CS Sepa Page Size Code", T::Int, R::CSSepaPageSize, 1);
    t[42] = PRule("CS Custom Pagesize Code", T::Int, R::CSCustomSize);
    t[43] = PRule("Setting Name", T::String, R::Str);
    t[44] = PRule("Extension App Settings", T::Dictionary, R::Dict, 0, true);
    t[45] = P("Rename", 0, 0, 1, 0);
    t[46] = PRule("AppSettingsFolder", T::String, R::Unchecked, 0, true);
    t[47] = P("First TimesScan Interval", 4, 1, 10, 4);
    t[48] = P("Second TimesScan Interval", 4, 0, 10, 4);
    t[49] = P("HW400 ContinueScan Mode", 0, 0, 1, 0);
    t[50] = P("HW400 ContinueScan Setting", 0, 0, 1, 0);
    t[51] = P("HW400 StartScan Setting", 0, 0, 1, 0);
    t[52] = P("Dark Mode", 0, 0, 1, 0);
    t[53] = P("Contents Correction Setting", 1, 0, 1, 1);
    t[54] = P("Contents Correction Type", 1, 0, 2, 1);
    t[55] = P("Document Unite", 1, 0, 1, 1);
    t[57] = Top("Multifeed Delete Scanned File", false, 0, 0, 1, 0);
    t[58] = Top("Setting Index", true, 0, 0, kMax, 0); // upper bound: the profile count
    t[59] = Top("First Launch Notevault2", true, 0, kMin, kMax, 0, R::Any);
    t[60] = Top("First Launch Notevault1", true, 0, kMin, kMax, 0, R::Any);
    t[61] = Top("First Launch Photos", true, 0, kMin, kMax, 0, R::Any);
    t[62] = Opt("First Launch List", T::Array, true);
    t[63] = Top("TAB ID", false, 1, 1, 6, 1);
    t[64] = Top("Escan TAB ID", false, 1, 1, 6, 1);
    // The default -1 lies outside the accepted range 0..kMax on purpose of the table's logic: a
    // stored -1 fails the range and is replaced by -1, so it survives verification unchanged, as
    // does the same pair in keys 66, 72 and 73.
    t[65] = Top("Setting Window left", false, -1, 0, kMax, -1);
    t[66] = Top("Setting Window top", false, -1, 0, kMax, -1);
    t[67] = Top("Compress Rate 1", false, 788, 0, 1024, 788);
    t[68] = Top("Compress Rate 2", false, 450, 0, 1024, 450);
    t[69] = Top("Compress Rate 3", false, 389, 0, 1024, 389);
    t[70] = Top("Compress Rate 4", false, 286, 0, 1024, 286);
    t[71] = Top("Compress Rate 5", false, 0, 0, 1024, 0);
    t[72] = Top("Status window left", false, -1, 0, kMax, -1);
    t[73] = Top("Status window top", false, -1, 0, kMax, -1);
    t[74] = Top("Show Content View", false, 0, 0, 1, 0);
    t[75] = Top("Show Scan Window", false, 1, 0, 1, 1);
    t[76] = Top("Auto Connect", false, 1, 0, 1, 1);
    t[77] = Opt("Predefine App List", T::Array, false);
    t[78] = Opt("Application List", T::Array, false);
    // Same stored name as key 80, but this one is shared and key 80 is kept per family, so the
    // number decides which dictionary is used.
    t[79] = Opt("Custom Pagesizes", T::Array, false);
    t[80] = Opt("Custom Pagesizes", T::Array, true);
    t[81] = Opt("Extension App List", T::Array, false);
    t[82] = Opt("Quickmenu Settings", T::Dictionary, true);
    t[83] = Opt("EScan Settings", T::Dictionary, true);
    t[84] = Opt("Scanning Settings", T::Array, true);
    t[85] = Opt("Custom App Index", T::Int, false);
    t[86] = Opt("Extern App Index", T::Int, false);
    t[87] = Top("Quickmenu Mode", true, 1, 0, 1, 1);
    t[88] = Top("Quickmenu Mode index", true, 2, 1, 4, 2);
    t[89] = Top("EScan Quickmenu Mode", true, 1, 0, 1, 1);
    t[90] = Top("EScan Quickmenu Mode index", true, 1, 1, 4, 2);
    t[92] = Named("Quorvane QMPreSettings", T::Array, C::Memory);
    t[93] = Named("Crop Report", T::Int, C::Preferences);
    t[94] = Named("Device Type", T::Int, C::Preferences);
    t[95] = Named("Last Connected Devices");
    // Shared like the Top entries, yet not required: its absence is no verification error.
    t[96] = Named("Connect Message", T::Int, C::Shared, 1);
    t[97] = Named("PowerOff", T::Int, C::Shared, 1);
    t[98] = Named("PowerOffTime", T::Int, C::Shared, 240);
    t[109] = Named("Auto Connect Wifi");
    t[110] = Named("Wifi Info");
    t[111] = Named("PC Wifi Window Left");
    t[112] = Named("PC Wifi Window Top");
    t[113] = Named("Specified IP");
    t[114] = Named("Reception Port");
    // The trailing space belongs to the name: GetKeyString appends "HW400" directly to it, giving
    // "Settings For HW400".
    t[119] = Named("Settings For ", T::Dictionary, C::Preferences);
    return t;
}

constexpr std::array<QVConfigKindInfo, kConfigKindCount> kTable = MakeTable();
// ConfigKindInfo returns a reference, so the empty answer must be an object that outlives the
// call.
const QVConfigKindInfo kNothing{};

} // namespace

const QVConfigKindInfo& ConfigKindInfo(uint32_t key)
{
    // The key is unsigned, so this single comparison covers every number outside the table.
    return key < kTable.size() ? kTable[key] : kNothing;
}

std::optional<std::string> GetKeyString(short key)
{
    // Negative numbers are turned away before the cast to unsigned, which would make 4294967295 of
    // -1.
    if (key < 0)
        return std::nullopt;
    const char* name = ConfigKindInfo(static_cast<uint32_t>(key)).name;
    if (!name)
        return std::nullopt;
    return std::string(name);
}

std::optional<std::string> GetKeyString(short key, unsigned char deviceType)
{
    auto s = GetKeyString(key);
    // The suffix goes on whatever key is asked for, not just "Settings For ", so callers pass the
    // device type only where the stored name really carries it.
    if (s && deviceType == kDeviceTypeW730)
        *s += "HW400";
    return s;
}

int IsInDeviceSettingsDictionary(unsigned long key)
{
    // The range is tested before the cast: where unsigned long has 64 bits, 0x100000000 would
    // otherwise be cut to 0 and pass for key 0. IsSharedKey builds on this answer, so the device
    // flag in the table also decides which numbers above 56 count as shared.
    return key <= kLastConfigKind && ConfigKindInfo(static_cast<uint32_t>(key)).device ? 1 : 0;
}

} // namespace qv::settings
