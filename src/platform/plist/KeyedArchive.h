// The keyed-archive container of property lists: a binary property list whose "$objects"
// hold one root object (its fields by key, its class chain) and the string objects that
// it refers to by UID. Enough for flat objects of scalars and strings, which is all the
// crop-info files carry. Any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/plist/PlistValue.h"

namespace qv::platform {

struct KeyedObject {
    // Most derived first, e.g. {"ImageParam", "NSObject"}.
    std::vector<std::string> classChain;
    // Booleans, integers and reals are stored inline; a string becomes an object of its
    // own referred to by UID. A key of a nil object is left out here and archived as "$null".
    PlistDictionary fields;
    std::vector<std::string> nilKeys;
};

// The archive's bytes; empty when the object has no class or a field of another type.
PlistData ArchiveKeyedObject(const KeyedObject& object);
// The root object of an archive; nullopt for bytes that are no keyed archive (wrong
// container, missing "$top" root, a UID outside "$objects", a root that is no object, a
// string it reads that holds a NUL).
// A field that refers to "$null" is absent; one that refers to a string holds the string.
std::optional<KeyedObject> UnarchiveKeyedObject(const PlistData& bytes);

} // namespace qv::platform
