// A localised text used as a format with one integer (an error code) in it. The text is
// data, never handed to printf whole: only its first integer conversion is filled in, "%%"
// becomes "%", and any other conversion stays as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::app {

std::string TextWithCode(std::string_view format, int64_t value);

} // namespace qv::app
