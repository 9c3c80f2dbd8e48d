/*
 * Turns an error code, a driver code and the scanner types into the finished title, message and
 * help key of the error window. MakeErrorTexts picks key numbers through the two key-number
 * functions, has ErrorKey spell them as text keys, looks the texts up and then fills in numbers,
 * names and separators. Names and separators come from callbacks, and a missing one that a text
 * needs gives up the whole result.
 */
#include "ui/scan/ErrorWindowTexts.h"

#include <cstdio>
#include <vector>

#include "core/Localization.h"
#include "core/ResultCodes.h"
#include "core/apps/ImageConfirmCodes.h"
#include "ui/scan/ErrorWindowRules.h"

namespace qv::ui {
namespace {

bool In(int code, std::initializer_list<int> codes) { return ErrorCodeIn(code, codes); }

bool J620Family(int t) { return (t >= 20 && t <= 29) || (t >= 162 && t <= 169); }
bool PortableFamily(int t) { return (t >= 30 && t <= 39) || t >= 170; }
// The types whose length limits are written with a decimal separator.
bool LongPageType(int t) { return (t >= 14 && t <= 19) || (t >= 22 && t <= 30); }

// The offsets are multiples of 256, so the code stays readable in the key's last two digits: 1
// with type 25 gives 1 + 1280 = 1281, key "00000501". The last return is left for types 31 to 39
// and 170 upward.
long FamilyMessageOffset(int t)
{
    if (t <= 19)
        return 256;
    if (J620Family(t))
        return 1280;
    if (t == 30 || (t >= 40 && t <= 161))
        return 1536;
    return 1792;
}

std::string Hex(uint32_t n)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%.8lx", static_cast<unsigned long>(n));
    return buf;
}

// A title that names the driver's code, without one: its "(%@)" and any other placeholder
// are left out rather than shown as they are.
std::string WithoutCode(std::string title)
{
    for (size_t at; (at = title.find(" (%@)")) != std::string::npos;)
        title.erase(at, 5);
    return FillFormat(title, {});
}

} // namespace

std::string ErrorKey(long n)
{
    char buf[24];
    // The mask keeps a negative number to eight digits where long has 64 bits: -51 becomes
    // "ffffffcd" instead of sixteen digits.
    std::snprintf(buf, sizeof buf, "%.8lx", static_cast<unsigned long>(n) & 0xFFFFFFFFul);
    return buf;
}

// MakeErrorTexts does not call this, so the caller must map the code before putting it into
// ErrorTextFacts.
int ErrorCodeForTexts(int code)
{
    switch (code) {
    case -50010: return 22;
    case -50009: return 38;
    case -50008: return 152;
    case -50007: return 9;
    case -50006: return 36;
    case -50003: return 48;
    default: return code;
    }
}

long ErrorTitleKeyNumber(const ErrorTextFacts& f)
{
    // Code 2 gives key 4098 for type 25, 8194 for type 30 and plain 2 up to type 19.
    if (In(f.code, {2, 8, 21})) {
        if (J620Family(f.hardwareType))
            return f.code + 4096;
        if (f.hardwareType > 19)
            return f.code + 8192;
        return f.code;
    }
    if (f.code == 54)
        return 25;
    return f.code;
}

long ErrorMessageKeyNumber(const ErrorTextFacts& f)
{
    const int c = f.code;
    const int t = f.hardwareType;
    if (c == 54)
        return 281;
    // The pages could not be corrected because the program that does it is not installed:
    // the message names it, whatever the family.
    if (c == 65 && f.unknownCode == kQVErrImageConfirmMissing)
        return kImageConfirmMissingMessage;
    // This goes by the active type, while the family rules below go by the job's hardware type.
    if (c == 41)
        return c + (PortableFamily(f.activeType) ? 512 : 256);
    // The driver code selects the message: 0x10004 gives 547 and 0x20001 gives 803. A value
    // outside the listed ranges, 0x30004 among them, gets the general 291.
    if (c == 35) {
        const uint32_t u = f.unknownCode;
        if (u >= 0x10001 && u <= 0x10004)
            return c + 512;
        if (u == 0x20001 || u == 0x20002 || (u >= 0x30001 && u <= 0x30003) || (u >= 0x30005 && u <= 0x30007))
            return c + 768;
        return c + 256;
    }
    if (In(c, {2, 5, 8, 21})) {
        // The messages name the feed: the chute scanners on Wi-Fi (150..161) are told what
        // their USB kin are, not what the portable scanners' slot wants.
        if (t <= 19 || (t >= 150 && t <= 161))
            return c + 256;
        if (J620Family(t))
            return c + 512;
        if (t >= 40 && t <= 149)
            return c + 1024;
        // Types 30 to 39 and 170 upward are what remains here.
        return c + 768;
    }
    // Types with length limits of their own come first and the rest fall back to the family
    // offset, so 4 with type 30 gives 1028. The same condition stands in MakeErrorTexts as
    // decimalNumbers; the two must change together, or a separator goes into a text chosen by the
    // other rule.
    if (c == 4 || (c == 1 && !f.longPageScan)) {
        if (t >= 14 && t <= 19)
            return c + 512;
        if (t >= 22 && t <= 29)
            return c + 768;
        if (t == 30)
            return c + 1024;
        return c + FamilyMessageOffset(t);
    }
    if (c == 1)
        return c + FamilyMessageOffset(t);
    return c + 256;
}

std::string ErrorHelpKey(long messageKey) { return ErrorKey(messageKey) + "_ErrorHelpURL"; }

bool ErrorTitleNamesDevice(int code)
{
    return In(code, {1, 2, 4, 5, 8, 17, 21, 39, 41, 49, 50, 51, 54, 66, 68, 86, 87, 98, 101, 12290, 12291, 12292, 12294,
                     12295});
}

std::optional<ErrorTexts> MakeErrorTexts(const ErrorTextFacts& f, const ErrorTextSources& s)
{
    // Without a text callback the application's localisation is used, but without a name or
    // separator callback the value counts as missing.
    auto text = [&](const std::string& key) { return s.text ? s.text(key) : LocalizedString(key); };
    auto name = [&](int type) { return s.deviceName ? s.deviceName(type) : std::nullopt; };
    auto nameByFormat = [&](int type) { return s.deviceNameByFormat ? s.deviceNameByFormat(type) : std::nullopt; };
    auto separator = [&](bool decimal) { return s.numberSeparator ? s.numberSeparator(decimal) : std::nullopt; };
    ErrorTexts out;
    const int c = f.code;

    // The title.
    if (f.unknownCode != 0 && (c == 34 || c == 32)) {
        // Only a driver code other than 0 leads here; without one, 32 and 34 take the ordinary
        // title key below.
        const char* head = c == 34 ? "UNKNOWERRHEAD" : "TIMEOUTHEAD";
        const char* tail = c == 34 ? "UNKNOWERRTAIL" : "TIMEOUTTAIL";
        out.title = text(head) + Hex(f.unknownCode) + text(tail);
    } else if (In(c, {7, 9, 18, 19, 35, 65, 112, 113})) {
        out.titleKey = c;
        out.title = f.unknownCode != 0 ? FillFormat(text(ErrorKey(c)), {Hex(f.unknownCode)})
                                       : WithoutCode(text(ErrorKey(c)));
    } else {
        out.titleKey = ErrorTitleKeyNumber(f);
        std::string key = ErrorKey(out.titleKey);
        // Active types 31 to 39 and 170 upward have their own title for code 1. Only the looked-up
        // key gets the prefix; titleKey stays 1.
        if (c == 1 && (PortableFamily(f.activeType) && f.activeType != 30))
            key = "kT300_" + key;
        out.title = text(key);
        if (c == 54) {
            const auto n = name(f.disconnectedType);
            if (!n)
                return std::nullopt;
            out.title = FillFormat(out.title, {*n});
        } else if (c == 152) {
            out.title = FillFormat(out.title, {std::to_string(c)});
        } else if (c == 55 || c == 56 || c == 12292) {
            const auto n = nameByFormat(c == 12292 ? f.activeType : f.deviceType);
            if (!n)
                return std::nullopt;
            out.title = FillFormat(out.title, {*n});
        } else if (c == 98) {
            const auto n = name(f.activeType > 39 ? f.firstType : f.secondType);
            if (!n)
                return std::nullopt;
            out.title = FillFormat(out.title, {*n});
        }
    }

    // The message and its help key.
    out.messageKey = ErrorMessageKeyNumber(f);
    out.helpKey = ErrorHelpKey(out.messageKey);
    out.message = text(ErrorKey(out.messageKey));

    // Numbers and names inside the texts.
    const bool decimalNumbers = c == 4 || (c == 1 && !f.longPageScan);
    // Code 40 asks for the separator with decimal false, the length limits with true. It is
    // fetched once and goes into both title and message.
    if (c == 40 || (decimalNumbers && LongPageType(f.hardwareType))) {
        const auto sep = separator(c != 40);
        if (!sep)
            return std::nullopt;
        out.title = FillFormat(out.title, {*sep});
        out.message = FillFormat(out.message, {*sep});
    }
    if (c == 100 || c == 101) {
        const auto sep = separator(true);
        // The name is only required to exist here; its value is not put into the text.
        if (!sep || !name(f.hardwareType))
            return std::nullopt;
        // With "." as separator the limit reads "50.8"; 100 takes it once, 101 twice.
        const std::string limit = FillFormat("50%@8", {*sep});
        out.message = FillFormat(out.message, c == 100 ? std::vector<std::string>{limit}
                                                       : std::vector<std::string>{limit, limit});
    } else if (c == 152 && s.tempFolderRefusal) {
        // An empty reason leaves the ordinary message of 152, key number 408, in place.
        if (const std::string why = s.tempFolderRefusal(); !why.empty())
            out.message = FillFormat(text("TempFolderRefused"), {why});
    } else if (c == 22 && !f.lostFolder.empty() &&
               (int32_t(f.unknownCode) == kFnfErr || int32_t(f.unknownCode) == kAccessDeniedErr)) {
        // The driver code is held unsigned, so a negative result such as -43 arrives as 0xFFFFFFD5
        // and has to be cast back before it is compared.
        const char* reason = int32_t(f.unknownCode) == kFnfErr ? "KeptFolderMissing" : "KeptFolderRefused";
        out.message = FillFormat(text("SaveFolderLostMsg"), {f.lostFolder, text(reason), f.keptIn});
    } else if (c == 38 && !f.lostFolder.empty()) {
        // Only the save folder's disk is full: the job's pages go elsewhere.
        out.message = FillFormat(text("SaveFolderLostMsg"), {f.lostFolder, text("KeptDiskFull"), f.keptIn});
    } else if (c == -51 || c == 151) {
        // The key is offset but the number shown is the code itself: -51 looks up 205, "000000cd",
        // and fills in "-51".
        out.message = FillFormat(out.message, {std::to_string(c)});
    } else if (c == 55 || c == 56) {
        const auto n = nameByFormat(f.deviceType);
        if (!n)
            return std::nullopt;
        out.message = FillFormat(out.message, {*n, *n});
    }

    // Two scanners: the heading says which one.
    if (f.deviceType >= 150 && ErrorTitleNamesDevice(c)) {
        // The name is appended after the title's own placeholders are filled, so that filling
        // never touches it.
        const auto n = name(f.hardwareType);
        if (!n)
            return std::nullopt;
        out.title += FillFormat(text("DeviceName"), {*n});
    }
    return out;
}

} // namespace qv::ui
