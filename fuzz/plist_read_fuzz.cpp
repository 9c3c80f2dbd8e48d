// Property-list bytes as a file of another program holds them: the parse never crashes,
// and whatever parses is written back as XML that parses again (what we save we can read).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/plist/PlistValue.h"

using qv::platform::PlistValue;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::optional<PlistValue> v = PlistValue::fromXml(bytes);
    if (!v)
        return 0;
    std::string xml = v->toXml();
    if (xml.size() <= qv::platform::kMaxPlistFileSize && !v->isNone() && !PlistValue::fromXml(xml))
        std::abort();
    return 0;
}
