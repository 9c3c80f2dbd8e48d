// The crop-editor exchange file "CropInfo.plist": its reader and writer by key number
// (0 to 45). The crop editor is another program: it gets the page's images and corners,
// a few indices of the page in the job and a copy of the scan settings. Results are 0 or
// 0xC0000001 unless noted. Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/plist/PlistValue.h"

namespace qv {

inline constexpr uint32_t kCropConfigError = 0xC0000001;

class QVCropConfigController {
public:
    // getKeyString: — the key of a number (taken as 16 bits); null for 9, 43 and above 45.
    static const char* getKeyString(int number);

    uint32_t openConfig(const std::filesystem::path& file);
    void resetConfig() { m_cropdict = platform::PlistDictionary{}; }
    // Deletes the file and writes the dictionary there as XML.
    uint32_t saveConfig(const std::filesystem::path& file);
    void closeConfig() { m_cropdict.reset(); }
    bool isOpen() const { return m_cropdict.has_value(); }
    const platform::PlistDictionary* dictionary() const { return m_cropdict ? &*m_cropdict : nullptr; }

    bool getBoolConfig(int number) const;
    // The value as a signed 32-bit integer; *value is 0 on failure.
    uint32_t getIntConfig(int number, int32_t* value) const;
    std::optional<std::string> getStringConfig(int number) const;

    // Into target, or into the open dictionary when target is null.
    uint32_t setBoolConfig(int number, bool value, platform::PlistDictionary* target = nullptr);
    uint32_t setIntConfig(int number, int32_t value, platform::PlistDictionary* target = nullptr);
    uint32_t setStringConfig(int number, const std::optional<std::string>& value,
                             platform::PlistDictionary* target = nullptr);
    uint32_t setDictConfig(int number, const std::optional<platform::PlistDictionary>& value,
                           platform::PlistDictionary* target = nullptr);

    // "Crop Image Info": the element count and each element's keys.
    size_t getCropImgCount() const;
    bool getCropImageBoolInfo(size_t index, int number) const;
    std::optional<std::string> getCropImageInfo(size_t index, int number) const;
    std::optional<platform::PlistDictionary> getCropImageRectInfo(size_t index, int number) const;
    // A new element (an index at or past the end) always goes to the end.
    uint32_t setCropImageBoolInfo(size_t index, int number, bool value);
    uint32_t setCropImageInfo(size_t index, int number, const std::optional<std::string>& value);
    uint32_t setCropImageRectInfo(size_t index, int number, const std::optional<platform::PlistDictionary>& value);

private:
    const platform::PlistValue* Find(int number) const;
    const platform::PlistValue* ElementValue(size_t index, int number) const;
    uint32_t SetInElement(size_t index, int number, platform::PlistValue value);
    uint32_t Set(int number, platform::PlistValue value, platform::PlistDictionary* target);

    std::optional<platform::PlistDictionary> m_cropdict;
};

} // namespace qv
