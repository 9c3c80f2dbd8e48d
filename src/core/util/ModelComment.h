// The model comment that every output PDF carries in its creator text (" #J2180").
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The comment of the pointed-to hardware type, or of the scan controller's current one
// when hardwareType is null. Any thread.
const char* GetCommentWithHardWareType(const uint8_t* hardwareType);
// Appends comment to text unless text holds it already: 0 when appended, else the
// position of the existing occurrence (0 too when it starts the text); -50 and nothing
// done when either is null.
int AppendComment(std::string* text, const std::string* comment);

} // namespace qv
