/*
 * Converts property-list values between their in-memory variant, libplist trees, XML text and
 * files. Reading opens a regular file without blocking, bounds its size, checks the bytes, lets
 * libplist parse them and copies the tree into values, so no libplist node outlives a call.
 * Writing builds a tree, prints it as XML and saves it through a temporary file renamed over the
 * target, so a reader finds the old or the new contents. How soon a save reaches the disk depends
 * on the flush mode. A save cut short can leave its temporary file behind, which a separate sweep
 * finds by its name.
 */
#include "platform/plist/PlistValue.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <plist/plist.h>
#include <unistd.h>

#include "platform/folders/BackgroundFlush.h"
#include "platform/folders/FileWrite.h"
#include "platform/plist/PlistInputCheck.h"

namespace qv::platform {
namespace {

// Property-list dates count from 2001-01-01 UTC.
constexpr double kSeconds1970To2001 = 978307200.0;

// Builds the tree recursively and hands it to the caller, who frees it. A value of type None gives
// null, and containers leave such children out: an array of 1, None, 2 is written with two
// elements, so later indices shift.
plist_t ToNode(const PlistValue& v)
{
    switch (v.type()) {
    case PlistValue::Type::Dictionary: {
        plist_t d = plist_new_dict();
        for (const auto& [k, item] : *v.dictionary()) {
            plist_t child = ToNode(item);
            // The container takes ownership of the child, so only the outermost node is freed
            // later.
            if (child)
                plist_dict_set_item(d, k.c_str(), child);
        }
        return d;
    }
    case PlistValue::Type::Array: {
        plist_t a = plist_new_array();
        for (const auto& item : *v.array()) {
            plist_t child = ToNode(item);
            if (child)
                plist_array_append_item(a, child);
        }
        return a;
    }
    case PlistValue::Type::String:
        return plist_new_string(v.string()->c_str());
    case PlistValue::Type::Integer:
        return plist_new_uint(static_cast<uint64_t>(*v.integer()));
    case PlistValue::Type::Real:
        return plist_new_real(*v.real());
    case PlistValue::Type::Boolean:
        return plist_new_bool(*v.boolean() ? 1 : 0);
    case PlistValue::Type::Date: {
        // libplist keeps the seconds in 32 bits: a date beyond them (another program's
        // binary file may hold any) is written at the nearest end.
        double since2001 = v.date()->secondsSince1970 - kSeconds1970To2001;
        // NaN would pass through the clamp unchanged, and casting it to an integer is undefined;
        // such dates become 2001-01-01.
        if (!std::isfinite(since2001))
            since2001 = 0;
        since2001 = std::clamp(since2001, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
        // Rounding down keeps the microseconds from going negative: -0.25 s becomes -1 s and
        // 750000 µs.
        double whole = std::floor(since2001);
        return plist_new_date(static_cast<int32_t>(whole), static_cast<int32_t>((since2001 - whole) * 1e6));
    }
    case PlistValue::Type::Data: {
        const PlistData& d = *v.data();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case PlistValue::Type::None:
        break;
    }
    return nullptr;
}

// Converts a parsed tree; false for a value libplist should not have let through (the
// input check bounds the nesting, so depth is only a second guard).
bool FromNode(plist_t node, PlistValue& out, size_t depth = 1)
{
    if (depth > kMaxPlistDepth)
        return false;
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        PlistDictionary d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        bool ok = true;
        // A failed child ends the loop through ok rather than by a return, so that the key and the
        // iterator are still freed.
        while (ok) {
            char* key = nullptr;
            plist_t child = nullptr;
            plist_dict_next_item(node, it, &key, &child);
            if (!key)
                break;
            PlistValue v;
            ok = child && FromNode(child, v, depth + 1);
            if (ok)
                d.emplace(key, std::move(v));
            free(key);
        }
        free(it);
        out = PlistValue(std::move(d));
        return ok;
    }
    case PLIST_ARRAY: {
        PlistArray a;
        uint32_t n = plist_array_get_size(node);
        a.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            PlistValue v;
            if (!FromNode(plist_array_get_item(node, i), v, depth + 1))
                return false;
            a.push_back(std::move(v));
        }
        out = PlistValue(std::move(a));
        return true;
    }
    case PLIST_STRING: {
        // By length: a string may hold a NUL, on which the copying getter aborts.
        uint64_t len = 0;
        const char* s = plist_get_string_ptr(node, &len);
        out = PlistValue(s ? std::string(s, len) : std::string());
        return true;
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // Negative numbers arrive as the same 64 bits read unsigned; the cast restores them,
        // 2^64-1 becoming -1.
        out = PlistValue(static_cast<int64_t>(u));
        return true;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        out = PlistValue(d);
        return true;
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        out = PlistValue(b != 0);
        return true;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // For example 10 s and 500000 µs after 2001 give 978307210.5 s since 1970.
        out = PlistValue(PlistDate{sec + usec / 1e6 + kSeconds1970To2001});
        return true;
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const auto* p = reinterpret_cast<const uint8_t*>(plist_get_data_ptr(node, &len));
        out = PlistValue(p ? PlistData(p, p + len) : PlistData());
        return true;
    }
    default:
        // A node type with no counterpart here, such as a UID, becomes None instead of failing the
        // whole document; ToNode would leave it out of a container on the next write.
        out = PlistValue();
        return true;
    }
}

} // namespace

std::optional<PlistDate> PlistValue::date() const
{
    if (auto p = std::get_if<PlistDate>(&m_v))
        return *p;
    return std::nullopt;
}

// Strict, unlike the number getters: an integer 1 is not taken as true.
std::optional<bool> PlistValue::boolean() const
{
    if (auto p = std::get_if<bool>(&m_v))
        return *p;
    return std::nullopt;
}

// Also accepts a real, cut toward zero (2.9 gives 2, -2.9 gives -2). The bound lies just under
// 2^63, about 9.223e18, because casting a larger value or NaN is undefined.
std::optional<int64_t> PlistValue::integer() const
{
    if (auto p = std::get_if<int64_t>(&m_v))
        return *p;
    if (auto p = std::get_if<double>(&m_v)) {
        if (std::isfinite(*p) && std::fabs(*p) < 9.2e18)
            return static_cast<int64_t>(*p);
    }
    return std::nullopt;
}

// Also accepts an integer; beyond 2^53 the result may be rounded.
std::optional<double> PlistValue::real() const
{
    if (auto p = std::get_if<double>(&m_v))
        return *p;
    if (auto p = std::get_if<int64_t>(&m_v))
        return static_cast<double>(*p);
    return std::nullopt;
}

// Null both for a missing key and for a value that is no dictionary. The pointer leads into this
// value's own storage, so it must not be used after the entry is erased or the value replaced.
const PlistValue* PlistValue::find(std::string_view key) const
{
    const PlistDictionary* d = dictionary();
    if (!d)
        return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

PlistValue* PlistValue::find(std::string_view key)
{
    PlistDictionary* d = dictionary();
    if (!d)
        return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

// A None value turns into a dictionary on its first set, so nested settings can be built from an
// empty value. Any other type that is no dictionary is left as it is and gives false.
bool PlistValue::set(std::string_view key, PlistValue value)
{
    if (isNone())
        m_v = PlistDictionary{};
    PlistDictionary* d = dictionary();
    if (!d)
        return false;
    (*d)[std::string(key)] = std::move(value);
    return true;
}

bool PlistValue::erase(std::string_view key)
{
    PlistDictionary* d = dictionary();
    if (!d)
        return false;
    auto it = d->find(key);
    if (it == d->end())
        return false;
    d->erase(it);
    return true;
}

// Empty for a None value, which the writer below reports as EINVAL instead of saving an empty
// file.
std::string PlistValue::toXml() const
{
    plist_t node = ToNode(*this);
    if (!node)
        return {};
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(node, &xml, &len);
    std::string out(xml ? xml : "", xml ? len : 0);
    plist_to_xml_free(xml);
    plist_free(node);
    return out;
}

// Takes binary lists as well as XML, since plist_from_memory tells the formats apart. The cheap
// size tests come first; the one against UINT32_MAX guards the cast below when a caller passes a
// larger maxSize.
std::optional<PlistValue> PlistValue::fromXml(std::string_view text, uint64_t maxSize)
{
    if (text.empty() || text.size() > maxSize || text.size() > UINT32_MAX || !PlistInputAcceptable(text))
        return std::nullopt;
    plist_t node = nullptr;
    plist_from_memory(text.data(), static_cast<uint32_t>(text.size()), &node);
    if (!node)
        return std::nullopt;
    PlistValue v;
    bool ok = FromNode(node, v);
    plist_free(node);
    if (!ok)
        return std::nullopt;
    return v;
}

// out is assigned only on success, so a caller's defaults survive a missing or malformed file.
PlistFileError ReadPlistFile(const std::filesystem::path& file, PlistValue& out)
{
    std::string text;
    if (const PlistFileError e = ReadPlistFileText(file, text); e != PlistFileError::None)
        return e;
    auto v = PlistValue::fromXml(text);
    if (!v)
        return PlistFileError::Malformed;
    out = std::move(*v);
    return PlistFileError::None;
}

PlistFileError ReadPlistFileText(const std::filesystem::path& file, std::string& out, uint64_t maxSize)
{
    // Never blocks: a FIFO (or a link to one) in a file's place is refused below, not waited on.
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // A missing file, or a path that runs through something that is no folder, is kept apart from
    // one that exists but cannot be opened, so a caller can tell a first run from an access
    // problem.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? PlistFileError::NotFound : PlistFileError::Unreadable;
    struct stat st {};
    // Asks the open descriptor, not the path, so the file checked is the one read even if the name
    // is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return PlistFileError::Unreadable;
    }
    // Tested before the buffer is allocated, as its length comes straight from this size.
    if (static_cast<uint64_t>(st.st_size) > maxSize) {
        close(fd);
        return PlistFileError::Malformed;
    }
    // One byte more than its size shows a file that grew while it was read.
    std::string text(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t got = 0;
    // A read may return less than asked for, hence the loop. For a 100-byte file the buffer holds
    // 101: ending at 100 is normal, 101 means it grew and is refused, and 60 means it shrank and
    // is cut to that length.
    while (got < text.size()) {
        ssize_t n = read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return PlistFileError::Unreadable;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got > static_cast<size_t>(st.st_size))
        return PlistFileError::Malformed;
    text.resize(got);
    out = std::move(text);
    return PlistFileError::None;
}

namespace {

// Temporary files of an atomic save: ".<name>.XXXXXX" beside the file.
std::string TemporaryPrefix(const std::filesystem::path& file)
{
    return "." + file.filename().string() + ".";
}

// Shared by the save, which builds the name, and the sweep, which recognises it by length; mkstemp
// itself requires six X at the end.
constexpr size_t kTemporarySuffixLength = 6; // mkstemp's XXXXXX

PlistFileError WriteFailed(int* error, int err)
{
    if (error)
        *error = err;
    return PlistFileError::WriteFailed;
}

} // namespace

PlistFileError WritePlistFileAtomic(const std::filesystem::path& file, const PlistValue& value, int* error,
                                    uint64_t maxSize, PlistFlush flush)
{
    return WritePlistTextAtomic(file, value.toXml(), error, maxSize, flush);
}

// Writes the temporary file, flushes it if asked, closes it and renames it. Each step runs its
// work only while ok holds, and err keeps the first failure, so one place below cleans up and
// reports.
PlistFileError WritePlistTextAtomic(const std::filesystem::path& file, const std::string& xml, int* error,
                                    uint64_t maxSize, PlistFlush flush)
{
    if (error)
        *error = 0;
    if (xml.empty())
        return WriteFailed(error, EINVAL);
    // Never write what ReadPlistFile refuses: the next read would lose the whole file.
    if (xml.size() > maxSize)
        return WriteFailed(error, EFBIG);
    // Placed in the target's own folder because rename cannot move a file across file systems.
    std::string tmpl = (file.parent_path() / (TemporaryPrefix(file) + std::string(kTemporarySuffixLength, 'X'))).string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return WriteFailed(error, errno);
    // The saved file ends up readable by its owner alone, whatever mode the replaced one had.
    fchmod(fd, 0600);
    int err = 0;
    bool ok = WriteAll(fd, xml.data(), xml.size());
    // Saved at once, since the close and unlink that follow may change errno.
    if (!ok)
        err = errno;
    // Without this flush the rename could reach the disk before the data, and a crash would leave
    // the name on incomplete contents.
    if (ok && flush == PlistFlush::BeforeRename && fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    // close stands first in the condition so that it runs after a failure too; its own error
    // counts only when nothing failed earlier.
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // Replacing a file needs no flush of its folder: the data is on disk before the rename,
    // so after a crash the name holds the old or the new contents, never a torn file. Only a
    // new name must reach the disk with its folder.
    struct stat before {};
    // Must be asked before the rename, after which the name exists in any case. lstat does not
    // follow a link, matching rename, which replaces the link itself.
    const bool replacing = ok && ::lstat(file.c_str(), &before) == 0;
    if (ok && rename(tmpl.c_str(), file.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmpl.c_str());
        // EIO stands in when no errno was recorded, so a failure is not reported with error 0.
        return WriteFailed(error, err ? err : EIO);
    }
    if (flush == PlistFlush::InBackground) {
        FlushInBackground(file, !replacing);
        return PlistFileError::None;
    }
    if (replacing)
        return PlistFileError::None;
    // Make the new name itself durable.
    int dfd = open(file.parent_path().empty() ? "." : file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failures here are ignored: the rename has already happened and the new contents are in
    // place.
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return PlistFileError::None;
}

// Matches the temporary file of a save still under way as well, whose rename would then fail, so
// it must not run beside a save of the same file.
int RemoveStaleTemporaries(const std::filesystem::path& file)
{
    const std::string prefix = TemporaryPrefix(file);
    std::error_code ec;
    int removed = 0;
    // A folder that cannot be listed sets ec, so the loop ends and the count so far is returned
    // without an exception.
    for (std::filesystem::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For "a.plist" the prefix ".a.plist." has 9 characters, so only names of exactly 15
        // match; ".a.plist.old" with 12 is kept.
        if (name.size() != prefix.size() + kTemporarySuffixLength || !name.starts_with(prefix))
            continue;
        // Kept apart from ec, which the loop tests, so one file that cannot be removed does not
        // end the sweep.
        std::error_code rmEc;
        if (it->is_regular_file(rmEc) && std::filesystem::remove(it->path(), rmEc))
            ++removed;
    }
    return removed;
}

} // namespace qv::platform
