#include "platform/plist/PlistValue.h"

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <plist/plist.h>
#include <sstream>
#include <unistd.h>

#include "platform/folders/FileWrite.h"

namespace qv::platform {
namespace {

// Property-list dates count from 2001-01-01 UTC.
constexpr double kSeconds1970To2001 = 978307200.0;

plist_t ToNode(const PlistValue& v)
{
    switch (v.type()) {
    case PlistValue::Type::Dictionary: {
        plist_t d = plist_new_dict();
        for (const auto& [k, item] : *v.dictionary()) {
            plist_t child = ToNode(item);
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
        double since2001 = v.date()->secondsSince1970 - kSeconds1970To2001;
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

PlistValue FromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        PlistDictionary d;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t child = nullptr;
            plist_dict_next_item(node, it, &key, &child);
            if (!key)
                break;
            d.emplace(key, FromNode(child));
            free(key);
        }
        free(it);
        return PlistValue(std::move(d));
    }
    case PLIST_ARRAY: {
        PlistArray a;
        uint32_t n = plist_array_get_size(node);
        a.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            a.push_back(FromNode(plist_array_get_item(node, i)));
        return PlistValue(std::move(a));
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        PlistValue v(std::string(s ? s : ""));
        free(s);
        return v;
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        return PlistValue(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return PlistValue(d);
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PlistValue(b != 0);
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return PlistValue(PlistDate{sec + usec / 1e6 + kSeconds1970To2001});
    }
    case PLIST_DATA: {
        char* p = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &p, &len);
        PlistData d(reinterpret_cast<uint8_t*>(p), reinterpret_cast<uint8_t*>(p) + len);
        free(p);
        return PlistValue(std::move(d));
    }
    default:
        return PlistValue();
    }
}

} // namespace

std::optional<PlistDate> PlistValue::date() const
{
    if (auto p = std::get_if<PlistDate>(&m_v))
        return *p;
    return std::nullopt;
}

std::optional<bool> PlistValue::boolean() const
{
    if (auto p = std::get_if<bool>(&m_v))
        return *p;
    return std::nullopt;
}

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

std::optional<double> PlistValue::real() const
{
    if (auto p = std::get_if<double>(&m_v))
        return *p;
    if (auto p = std::get_if<int64_t>(&m_v))
        return static_cast<double>(*p);
    return std::nullopt;
}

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

std::optional<PlistValue> PlistValue::fromXml(std::string_view text)
{
    if (text.empty() || text.size() > UINT32_MAX)
        return std::nullopt;
    plist_t node = nullptr;
    plist_from_memory(text.data(), static_cast<uint32_t>(text.size()), &node);
    if (!node)
        return std::nullopt;
    PlistValue v = FromNode(node);
    plist_free(node);
    return v;
}

PlistFileError ReadPlistFile(const std::filesystem::path& file, PlistValue& out)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
        return PlistFileError::NotFound;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return PlistFileError::Unreadable;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad())
        return PlistFileError::Unreadable;
    auto v = PlistValue::fromXml(ss.str());
    if (!v)
        return PlistFileError::Malformed;
    out = std::move(*v);
    return PlistFileError::None;
}

PlistFileError WritePlistFileAtomic(const std::filesystem::path& file, const PlistValue& value)
{
    std::string xml = value.toXml();
    if (xml.empty())
        return PlistFileError::WriteFailed;
    std::string tmpl = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0)
        return PlistFileError::WriteFailed;
    fchmod(fd, 0600);
    bool ok = WriteAll(fd, xml.data(), xml.size());
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok && rename(tmpl.c_str(), file.c_str()) != 0)
        ok = false;
    if (!ok) {
        unlink(tmpl.c_str());
        return PlistFileError::WriteFailed;
    }
    // Make the rename itself durable.
    int dfd = open(file.parent_path().empty() ? "." : file.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return PlistFileError::None;
}

} // namespace qv::platform
