// The property-list value type: dictionary, array, string, integer, real, boolean,
// date and data, with XML read and write (libplist underneath) and atomic save.
// Dictionaries keep their keys sorted, so a saved file is deterministic.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/plist/PlistInputCheck.h"

namespace qv::platform {

class PlistValue;
using PlistDictionary = std::map<std::string, PlistValue, std::less<>>;
using PlistArray = std::vector<PlistValue>;
using PlistData = std::vector<uint8_t>;

// A date as seconds since 1970-01-01 UTC. XML keeps whole seconds.
struct PlistDate {
    double secondsSince1970 = 0;
    bool operator==(const PlistDate&) const = default;
};

class PlistValue {
public:
    enum class Type { None, Dictionary, Array, String, Integer, Real, Boolean, Date, Data };

    PlistValue() = default;
    PlistValue(PlistDictionary d) : m_v(std::move(d)) {}
    PlistValue(PlistArray a) : m_v(std::move(a)) {}
    PlistValue(std::string s) : m_v(std::move(s)) {}
    PlistValue(const char* s) : m_v(std::string(s)) {}
    PlistValue(int v) : m_v(static_cast<int64_t>(v)) {}
    PlistValue(unsigned v) : m_v(static_cast<int64_t>(v)) {}
    PlistValue(int64_t v) : m_v(v) {}
    PlistValue(double v) : m_v(v) {}
    PlistValue(bool v) : m_v(v) {}
    PlistValue(PlistDate d) : m_v(d) {}
    PlistValue(PlistData d) : m_v(std::move(d)) {}

    static PlistValue MakeDictionary() { return PlistValue(PlistDictionary{}); }
    static PlistValue MakeArray() { return PlistValue(PlistArray{}); }

    Type type() const { return static_cast<Type>(m_v.index()); }
    bool isNone() const { return type() == Type::None; }
    bool isDictionary() const { return type() == Type::Dictionary; }
    bool isArray() const { return type() == Type::Array; }
    bool isString() const { return type() == Type::String; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isBoolean() const { return type() == Type::Boolean; }
    bool isNumber() const { return isInteger() || isReal(); }

    // Typed access; the pointer forms answer nullptr for another type.
    const PlistDictionary* dictionary() const { return std::get_if<PlistDictionary>(&m_v); }
    PlistDictionary* dictionary() { return std::get_if<PlistDictionary>(&m_v); }
    const PlistArray* array() const { return std::get_if<PlistArray>(&m_v); }
    PlistArray* array() { return std::get_if<PlistArray>(&m_v); }
    const std::string* string() const { return std::get_if<std::string>(&m_v); }
    const PlistData* data() const { return std::get_if<PlistData>(&m_v); }
    std::optional<PlistDate> date() const;
    std::optional<bool> boolean() const;
    // Integers, and reals truncated toward zero.
    std::optional<int64_t> integer() const;
    // Reals, and integers widened.
    std::optional<double> real() const;

    // Dictionary helpers: nullptr when this is no dictionary or the key is absent.
    const PlistValue* find(std::string_view key) const;
    PlistValue* find(std::string_view key);
    // Sets key (turning a None value into a dictionary first); false when this is another type.
    bool set(std::string_view key, PlistValue value);
    bool erase(std::string_view key);

    bool operator==(const PlistValue&) const = default;

    // XML property-list text; empty string for a None value.
    std::string toXml() const;
    // Parses an XML (or binary) property list; nullopt when the text is no property list,
    // is longer than maxSize or fails PlistInputAcceptable.
    static std::optional<PlistValue> fromXml(std::string_view text, uint64_t maxSize = kMaxPlistFileSize);

private:
    std::variant<std::monostate, PlistDictionary, PlistArray, std::string, int64_t, double, bool, PlistDate,
                 PlistData>
        m_v;
};

enum class PlistFileError { None, NotFound, Unreadable, Malformed, WriteFailed };

// Reads a property-list file (XML or binary). A file larger than kMaxPlistFileSize, or one
// that PlistInputAcceptable refuses, is Malformed.
PlistFileError ReadPlistFile(const std::filesystem::path& file, PlistValue& out);
// The bytes of a property-list file as ReadPlistFile takes them (a regular file, never
// waited on, at most maxSize bytes, else Malformed), for a reader that parses only what
// changed.
PlistFileError ReadPlistFileText(const std::filesystem::path& file, std::string& text,
                                 uint64_t maxSize = kMaxPlistFileSize);
// When a write's flush to the disk is made.
enum class PlistFlush {
    BeforeRename, // on the writing thread, before the file takes its name
    InBackground, // after the rename, on the flushing thread (BackgroundFlush.h): for a
                  // thread that must not wait on the disk, where a crash of the machine
                  // soon after may leave the file empty
};

// Writes the file as XML through a temporary file in the same folder, fsync and rename, so
// a reader sees either the old or the new file whole. Files are created with mode 0600.
// On failure *error (when given) holds the errno that stopped it (EFBIG: the XML would
// exceed maxSize).
PlistFileError WritePlistFileAtomic(const std::filesystem::path& file, const PlistValue& value,
                                    int* error = nullptr, uint64_t maxSize = kMaxPlistFileSize,
                                    PlistFlush flush = PlistFlush::BeforeRename);
// The same for text that is the XML of a value already (value.toXml()), for a writer that
// keeps what it wrote.
PlistFileError WritePlistTextAtomic(const std::filesystem::path& file, const std::string& xml,
                                    int* error = nullptr, uint64_t maxSize = kMaxPlistFileSize,
                                    PlistFlush flush = PlistFlush::BeforeRename);
// Removes the temporary files that saves of file left when they were killed; call it only
// while no save of file can run (under the file's lock). Answers how many went.
int RemoveStaleTemporaries(const std::filesystem::path& file);

} // namespace qv::platform
