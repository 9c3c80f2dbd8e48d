/*
 * Turns a flat object into a binary keyed archive and back by way of libplist trees. Writing lays
 * out one "$objects" array whose positions serve as UIDs: the null marker at 0, the root at 1,
 * then the strings, and the class last. Reading goes the other way: the bytes pass a size and
 * structure check before libplist parses them, "$top" leads to the root, and the root's references
 * are looked up in the same array. Owned trees sit in smart pointers, so an early return frees
 * them.
 */
#include "platform/plist/KeyedArchive.h"

#include <cstdlib>
#include <memory>
#include <plist/plist.h>
#include <string_view>

#include "platform/plist/PlistInputCheck.h"

namespace qv::platform {
namespace {

constexpr const char* kArchiver = "NSKeyedArchiver";
// Written into each archive but not compared on reading, unlike the archiver name.
constexpr uint64_t kVersion = 100000;

// Only the root of a tree may be held this way: freeing it frees its children too, so a node
// already put into a dictionary or array must stay a raw pointer.
struct NodeFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using Node = std::unique_ptr<void, NodeFree>;

// Read by length: the copying getter aborts the process on a string holding a NUL. Such a
// string sets *refused (no archive of ours holds one: names, paths and markers are C
// strings); the input check has refused an ASCII one already, which libplist would cut.
std::optional<std::string> StringOf(plist_t node, bool* refused)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    // The pointer is borrowed from the node, so the text is copied out before the tree goes.
    const char* s = plist_get_string_ptr(node, &length);
    if (!s)
        return std::nullopt;
    std::string out(s, length);
    if (out.find('\0') != std::string::npos) {
        *refused = true;
        return std::nullopt;
    }
    return out;
}

} // namespace

PlistData ArchiveKeyedObject(const KeyedObject& object)
{
    // The class name below is taken with front(), which needs at least one entry.
    if (object.classChain.empty())
        return {};
    Node objects(plist_new_array());
    plist_array_append_item(objects.get(), plist_new_string("$null"));
    plist_t root = plist_new_dict();
    // The array owns the root from here on, so the early return for an unsupported field frees it;
    // the raw pointer only goes on filling it.
    plist_array_append_item(objects.get(), root); // UID 1
    uint64_t next = 2;
    for (const auto& [key, value] : object.fields) {
        switch (value.type()) {
        case PlistValue::Type::Boolean:
            plist_dict_set_item(root, key.c_str(), plist_new_bool(*value.boolean() ? 1 : 0));
            break;
        case PlistValue::Type::Integer:
            plist_dict_set_item(root, key.c_str(), plist_new_uint(uint64_t(*value.integer())));
            break;
        case PlistValue::Type::Real:
            plist_dict_set_item(root, key.c_str(), plist_new_real(*value.real()));
            break;
        case PlistValue::Type::String:
            plist_array_append_item(objects.get(), plist_new_string(value.string()->c_str()));
            // The UID must equal the index just appended, so one append goes with one increment:
            // two string fields get 2 and 3, and the class then gets 4.
            plist_dict_set_item(root, key.c_str(), plist_new_uid(next++));
            break;
        default:
            return {};
        }
    }
    // UID 0 is the "$null" string appended first. A key that is also in fields ends up nil, as the
    // later set replaces the earlier one.
    for (const std::string& key : object.nilKeys)
        plist_dict_set_item(root, key.c_str(), plist_new_uid(0));
    // No string is appended after the loop, so next is already the index at which the class
    // dictionary lands below.
    plist_dict_set_item(root, "$class", plist_new_uid(next));
    plist_t cls = plist_new_dict();
    plist_t chain = plist_new_array();
    for (const std::string& name : object.classChain)
        plist_array_append_item(chain, plist_new_string(name.c_str()));
    plist_dict_set_item(cls, "$classes", chain);
    plist_dict_set_item(cls, "$classname", plist_new_string(object.classChain.front().c_str()));
    plist_array_append_item(objects.get(), cls);

    Node archive(plist_new_dict());
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(1));
    plist_dict_set_item(archive.get(), "$archiver", plist_new_string(kArchiver));
    // A copy, because the smart pointer still owns the original; attaching that one would free it
    // twice.
    plist_dict_set_item(archive.get(), "$objects", plist_copy(objects.get()));
    plist_dict_set_item(archive.get(), "$top", top);
    plist_dict_set_item(archive.get(), "$version", plist_new_uint(kVersion));

    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(archive.get(), &bin, &length);
    PlistData out;
    if (bin) {
        out.assign(reinterpret_cast<uint8_t*>(bin), reinterpret_cast<uint8_t*>(bin) + length);
        std::free(bin);
    }
    return out;
}

std::optional<KeyedObject> UnarchiveKeyedObject(const PlistData& bytes)
{
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The size limit also keeps the uint32_t cast below from cutting the length. Passing true
    // refuses strings with a NUL before libplist can shorten them.
    if (bytes.size() < 8 || bytes.size() > kMaxPlistFileSize || view.substr(0, 6) != "bplist" ||
        !PlistInputAcceptable(view, true))
        return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_bin(view.data(), uint32_t(view.size()), &parsed);
    // Takes ownership before the result is tested, so the returns below need no cleanup.
    Node archive(parsed);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT)
        return std::nullopt;
    bool refused = false;
    // An absent or non-string value gives nullopt, which also compares unequal to the name.
    if (StringOf(plist_dict_get_item(parsed, "$archiver"), &refused) != kArchiver)
        return std::nullopt;
    plist_t objects = plist_dict_get_item(parsed, "$objects");
    plist_t top = plist_dict_get_item(parsed, "$top");
    if (!objects || plist_get_node_type(objects) != PLIST_ARRAY || !top || plist_get_node_type(top) != PLIST_DICT)
        return std::nullopt;
    const uint32_t count = plist_array_get_size(objects);
    // Gives a node borrowed from the array, or null when the reference is no UID or lies past the
    // end: with 4 objects, UID 3 resolves and UID 4 does not.
    auto resolve = [&](plist_t uidNode) -> plist_t {
        if (!uidNode || plist_get_node_type(uidNode) != PLIST_UID)
            return nullptr;
        uint64_t uid = 0;
        plist_get_uid_val(uidNode, &uid);
        return uid < count ? plist_array_get_item(objects, uint32_t(uid)) : nullptr;
    };
    plist_t root = resolve(plist_dict_get_item(top, "root"));
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    plist_t cls = resolve(plist_dict_get_item(root, "$class"));
    if (!cls || plist_get_node_type(cls) != PLIST_DICT)
        return std::nullopt;

    KeyedObject out;
    if (plist_t chain = plist_dict_get_item(cls, "$classes"); chain && plist_get_node_type(chain) == PLIST_ARRAY) {
        for (uint32_t i = 0; i < plist_array_get_size(chain); ++i)
            if (auto name = StringOf(plist_array_get_item(chain, i), &refused))
                out.classChain.push_back(*name);
    }
    // Without a usable class list the single "$classname" stands in, so a returned object has at
    // least one class, as archiving it again requires.
    if (out.classChain.empty()) {
        auto name = StringOf(plist_dict_get_item(cls, "$classname"), &refused);
        if (!name)
            return std::nullopt;
        out.classChain.push_back(*name);
    }

    plist_dict_iter it = nullptr;
    plist_dict_new_iter(root, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        // A null key marks the end. The key is the caller's to free, while the value still belongs
        // to the tree.
        plist_dict_next_item(root, it, &key, &value);
        if (!key)
            break;
        std::string name(key);
        std::free(key);
        if (name == "$class" || !value)
            continue;
        switch (plist_get_node_type(value)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(value, &b);
            out.fields[name] = PlistValue(b != 0);
            break;
        }
        case PLIST_UINT: {
            uint64_t v = 0;
            plist_get_uint_val(value, &v);
            out.fields[name] = PlistValue(int64_t(v));
            break;
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(value, &d);
            out.fields[name] = PlistValue(d);
            break;
        }
        case PLIST_UID: {
            plist_t target = resolve(value);
            // Nil is told by the text "$null", not by UID 0. A target that is no string, such as a
            // nested object, leaves the key out of both fields and nilKeys.
            if (auto s = StringOf(target, &refused); s && *s != "$null")
                out.fields[name] = PlistValue(*s);
            else if (s)
                out.nilKeys.push_back(name);
            break;
        }
        default: break;
        }
    }
    free(it);
    // Tested after the loop because a refused string looks like a missing one to the code above,
    // and its field would be dropped unnoticed.
    if (refused)
        return std::nullopt;
    return out;
}

} // namespace qv::platform
