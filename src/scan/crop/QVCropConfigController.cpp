/*
 * Reads and edits a crop configuration held in memory as one dictionary, addressing its entries by
 * key number instead of by name. openConfig fills m_cropdict, the getters look values up in it,
 * the setters change it, and nothing reaches disk until saveConfig. Top-level access goes through
 * Find and Set, access to one cropped image through ElementValue and SetInElement. With no
 * configuration open, lookups find nothing and SetInElement, or Set without a target, returns
 * kCropConfigError.
 */
#include "scan/crop/QVCropConfigController.h"

#include <array>

#include "core/files/FileDelete.h"

namespace qv {
namespace {

using platform::PlistArray;
using platform::PlistDictionary;
using platform::PlistValue;

// One table of the key numbers; null where a number has no key.
constexpr std::array<const char*, 46> kKeys = {
    "Original Image Path", "Crop Mode", "Edited Confirm", "Original Image Index", "Scanned Count",
    "Selected Crop Image Index", "Device Type", "Has Tallovex Big Page", "Face", nullptr,
    "Crop Image Info", "Rect", "left upperX", "left upperY", "right upperX",
    "right upperY", "right bottomX", "right bottomY", "left bottomX", "left bottomY",
    "Crop Image Path", "Preview Image Path", "Card Mode Image Path", "Scanning Settings", "Scan Mode",
    "Resolution", "File Format", "Paper Length", "Color Mode", "Erase Shadow",
    "katamuki hosei", "Card Mode", "Moji kukiri", "Mono Level", "Page Size Code",
    "CompressQTbl", "CMCompressQTbl", "Page Size", "Muki hosei", "OCROpenMode",
    "LanguageVersion", "bOCRRun", "OCRLang", nullptr, "Width",
    "Height",
};
// Position of "Crop Image Info" in kKeys. Callers pass positions as key numbers, so the table's
// order is fixed, and the null entries at 9 and 43 keep the later keys in place.
constexpr int kCropImageInfo = 10;

} // namespace

const char* QVCropConfigController::getKeyString(int number)
{
    // Negative numbers wrap to large ones and fail the range test: -1 becomes 65535, well past the
    // 46 entries.
    const auto n = uint16_t(number);
    return n < kKeys.size() ? kKeys[n] : nullptr;
}

uint32_t QVCropConfigController::openConfig(const std::filesystem::path& file)
{
    // Cleared first, so a failed open leaves no configuration rather than the previous one.
    m_cropdict.reset();
    platform::PlistValue root;
    if (file.empty() || platform::ReadPlistFile(file, root) != platform::PlistFileError::None || !root.isDictionary())
        return kCropConfigError;
    m_cropdict = *root.dictionary();
    return 0;
}

uint32_t QVCropConfigController::saveConfig(const std::filesystem::path& file)
{
    // Checked before the deletion below, so a call with nothing to save leaves the existing file
    // in place.
    if (!m_cropdict || file.empty())
        return kCropConfigError;
    std::filesystem::path doomed = file;
    DeleteFile(doomed);
    return platform::WritePlistFileAtomic(file, PlistValue(*m_cropdict)) == platform::PlistFileError::None
               ? 0
               : kCropConfigError;
}

// The result points into m_cropdict and is good only until that entry is replaced or another file
// is opened.
const PlistValue* QVCropConfigController::Find(int number) const
{
    const char* key = getKeyString(number);
    if (!m_cropdict || !key)
        return nullptr;
    auto it = m_cropdict->find(key);
    return it == m_cropdict->end() ? nullptr : &it->second;
}

bool QVCropConfigController::getBoolConfig(int number) const
{
    const PlistValue* v = Find(number);
    // A missing key also gives false, so the caller can't tell it from a stored false.
    return v && v->boolean().value_or(v->integer().value_or(0) != 0);
}

// The output is set to 0 before the lookup, so a failed lookup leaves 0 and not the caller's old
// number. Larger integers keep their low 32 bits: 4294967295 comes out as -1.
uint32_t QVCropConfigController::getIntConfig(int number, int32_t* value) const
{
    if (!value)
        return kCropConfigError;
    *value = 0;
    const PlistValue* v = Find(number);
    if (!v || !v->integer())
        return kCropConfigError;
    *value = int32_t(*v->integer());
    return 0;
}

std::optional<std::string> QVCropConfigController::getStringConfig(int number) const
{
    const PlistValue* v = Find(number);
    return v && v->string() ? std::optional<std::string>(*v->string()) : std::nullopt;
}

uint32_t QVCropConfigController::Set(int number, PlistValue value, PlistDictionary* target)
{
    const char* key = getKeyString(number);
    // A given target takes the value instead of m_cropdict, so a nested dictionary such as the
    // corners can be filled with no configuration open and stored afterwards.
    PlistDictionary* into = target ? target : (m_cropdict ? &*m_cropdict : nullptr);
    if (!into || !key)
        return kCropConfigError;
    (*into)[key] = std::move(value);
    return 0;
}

uint32_t QVCropConfigController::setBoolConfig(int number, bool value, PlistDictionary* target)
{
    return Set(number, PlistValue(value), target);
}

uint32_t QVCropConfigController::setIntConfig(int number, int32_t value, PlistDictionary* target)
{
    return Set(number, PlistValue(int64_t(value)), target);
}

uint32_t QVCropConfigController::setStringConfig(int number, const std::optional<std::string>& value,
                                                 PlistDictionary* target)
{
    if (!value)
        return 0; // nothing to set
    return Set(number, PlistValue(*value), target);
}

uint32_t QVCropConfigController::setDictConfig(int number, const std::optional<PlistDictionary>& value,
                                               PlistDictionary* target)
{
    // Unlike in setStringConfig, a missing value is an error here.
    if (!value)
        return kCropConfigError;
    return Set(number, PlistValue(*value), target);
}

size_t QVCropConfigController::getCropImgCount() const
{
    const PlistValue* list = Find(kCropImageInfo);
    return list && list->array() ? list->array()->size() : 0;
}

const PlistValue* QVCropConfigController::ElementValue(size_t index, int number) const
{
    const PlistValue* list = Find(kCropImageInfo);
    const char* key = getKeyString(number);
    if (!list || !list->array() || index >= list->array()->size() || !key)
        return nullptr;
    return (*list->array())[index].find(key);
}

bool QVCropConfigController::getCropImageBoolInfo(size_t index, int number) const
{
    const PlistValue* v = ElementValue(index, number);
    return v && v->boolean().value_or(false);
}

std::optional<std::string> QVCropConfigController::getCropImageInfo(size_t index, int number) const
{
    const PlistValue* v = ElementValue(index, number);
    return v && v->string() ? std::optional<std::string>(*v->string()) : std::nullopt;
}

std::optional<PlistDictionary> QVCropConfigController::getCropImageRectInfo(size_t index, int number) const
{
    const PlistValue* v = ElementValue(index, number);
    return v && v->dictionary() ? std::optional<PlistDictionary>(*v->dictionary()) : std::nullopt;
}

// Edits a copy of the list and stores it back whole, which also creates the list when the key is
// absent or holds no array. Pointers obtained earlier from ElementValue do not survive this.
uint32_t QVCropConfigController::SetInElement(size_t index, int number, PlistValue value)
{
    const char* key = getKeyString(number);
    if (!m_cropdict || !key)
        return kCropConfigError;
    PlistArray list;
    if (const PlistValue* old = Find(kCropImageInfo); old && old->array())
        list = *old->array();
    if (index < list.size()) {
        list[index].set(key, std::move(value));
    } else {
        // An index past the end appends one element and ignores the gap: with 2 elements, index 7
        // creates element 2. To fill a new element with several calls, take getCropImgCount's
        // value once and reuse it; repeating index 7 would append another.
        PlistValue element = PlistValue::MakeDictionary();
        element.set(key, std::move(value));
        list.push_back(std::move(element));
    }
    (*m_cropdict)[kKeys[kCropImageInfo]] = PlistValue(std::move(list));
    return 0;
}

uint32_t QVCropConfigController::setCropImageBoolInfo(size_t index, int number, bool value)
{
    return SetInElement(index, number, PlistValue(value));
}

uint32_t QVCropConfigController::setCropImageInfo(size_t index, int number, const std::optional<std::string>& value)
{
    if (!value)
        return kCropConfigError;
    return SetInElement(index, number, PlistValue(*value));
}

uint32_t QVCropConfigController::setCropImageRectInfo(size_t index, int number,
                                                      const std::optional<PlistDictionary>& value)
{
    if (!value)
        return kCropConfigError;
    return SetInElement(index, number, PlistValue(*value));
}

} // namespace qv
