// Crop-info files come back from the image-confirmation helper, and their book-model
// files and archived parameters with them: the readers never crash, and what reads is
// written again and reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/plist/PlistValue.h"
#include "scan/crop/BookModelData.h"
#include "scan/crop/CropInfoPlist.h"

using qv::BookModelData;
using qv::CropInfoPlist;
using qv::ImageParam;
using qv::platform::PlistValue;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto root = PlistValue::fromXml(bytes)) {
        if (auto file = CropInfoPlist::FromRoot(*root)) {
            const PlistValue written = file->rootDictionary();
            auto again = CropInfoPlist::FromRoot(written);
            // Compared as text: a NaN skew equals itself only there.
            if (!again || again->rootDictionary().toXml() != written.toXml())
                std::abort();
        }
    }
    const qv::platform::PlistData archive(data, data + size);
    if (auto param = ImageParam::Unarchive(archive))
        if (auto again = ImageParam::Unarchive(param->archive()); !again || again->archive() != param->archive())
            std::abort();
    if (auto model = BookModelData::bookModelWithData(data, size))
        if (BookModelData::dataWithBookModel(model.get()).size() != BookModelData::lengthOfBookModelData())
            std::abort();
    return 0;
}
