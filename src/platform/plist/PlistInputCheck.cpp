// The checks of PlistInputCheck.h: a nesting count over the XML tags, and a walk over the
// object table of a binary property list with an explicit stack (never recursion).
#include "platform/plist/PlistInputCheck.h"

#include <algorithm>
#include <vector>

namespace qv::platform {
namespace {

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr size_t kTrailerSize = 32;

// The end of the tag opened at text[i] == '<' (the index of its '>'), honouring quoted
// attribute values as libplist does; npos when the tag never ends.
size_t TagEnd(std::string_view t, size_t i)
{
    char quote = 0;
    for (size_t j = i + 1; j < t.size(); ++j) {
        char c = t[j];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return j;
        }
    }
    return std::string_view::npos;
}

bool XmlAcceptable(std::string_view t)
{
    // U+0000 is no XML character; libplist would keep it inside a key.
    if (t.find('\0') != std::string_view::npos)
        return false;
    constexpr size_t kMaxElementDepth = kMaxPlistDepth + 1; // <plist> itself
    size_t depth = 0;
    size_t i = 0;
    while ((i = t.find('<', i)) != std::string_view::npos) {
        std::string_view rest = t.substr(i);
        std::string_view end;
        if (rest.starts_with("<?"))
            end = "?>";
        else if (rest.starts_with("<!--"))
            end = "-->";
        else if (rest.starts_with("<![CDATA["))
            end = "]]>";
        else if (rest.starts_with("<!"))
            end = ">";
        if (!end.empty()) {
            size_t e = t.find(end, i + 2);
            if (e == std::string_view::npos)
                return false;
            i = e + end.size();
            continue;
        }
        size_t e = TagEnd(t, i);
        if (e == std::string_view::npos)
            return false;
        if (rest.starts_with("</")) {
            if (depth > 0)
                --depth;
        } else if (t[e - 1] != '/' && ++depth > kMaxElementDepth) {
            return false;
        }
        i = e + 1;
    }
    return true;
}

// Big-endian unsigned of n (1..8) bytes.
uint64_t BigEndian(const unsigned char* p, size_t n)
{
    uint64_t v = 0;
    for (size_t k = 0; k < n; ++k)
        v = (v << 8) | p[k];
    return v;
}

class BinaryWalk {
public:
    BinaryWalk(std::string_view b, bool stringsFreeOfNul)
        : m_p(reinterpret_cast<const unsigned char*>(b.data())), m_size(b.size()), m_stringsFreeOfNul(stringsFreeOfNul)
    {
    }

    bool Run()
    {
        if (m_size < kBinaryMagic.size() + kTrailerSize)
            return false;
        const unsigned char* trailer = m_p + m_size - kTrailerSize;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_objects = BigEndian(trailer + 8, 8);
        const uint64_t top = BigEndian(trailer + 16, 8);
        m_table = BigEndian(trailer + 24, 8);
        m_dataEnd = m_size - kTrailerSize;
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || m_objects == 0 ||
            top >= m_objects || m_table < kBinaryMagic.size() || m_table > m_dataEnd ||
            m_objects > (m_dataEnd - m_table) / m_offsetSize)
            return false;
        m_state.assign(m_objects, State{});
        if (m_stringsFreeOfNul && !FreeOfNul(top))
            return false;
        return Walk(top);
    }

private:
    struct State {
        uint8_t mark = 0;        // 0 not seen, 1 on the path, 2 done
        bool nulChecked = false; // a string already found free of NUL
        uint32_t depth = 0;
        uint64_t nodes = 0;
    };
    struct Container {
        uint64_t refs = 0;   // offset of the first reference
        uint64_t count = 0;  // references (keys and values of a dictionary)
        uint64_t keys = 0;   // the first keys references are dictionary keys
        bool isContainer = false;
    };
    struct Frame {
        uint64_t object;
        Container c;
        uint64_t next = 0;
        uint32_t deepest = 0;
        uint64_t nodes = 1;
    };

    bool ObjectOffset(uint64_t object, uint64_t& off) const
    {
        off = BigEndian(m_p + m_table + object * m_offsetSize, m_offsetSize);
        return off >= kBinaryMagic.size() && off < m_dataEnd;
    }

    // The element count of the object at off (its marker's low nibble, or the integer
    // that follows it); pos is moved past the count.
    bool Count(uint64_t off, uint64_t& count, uint64_t& pos) const
    {
        const unsigned info = m_p[off] & 0x0F;
        pos = off + 1;
        if (info != 0x0F) {
            count = info;
            return true;
        }
        if (pos >= m_dataEnd || (m_p[pos] & 0xF0) != 0x10 || (m_p[pos] & 0x0F) > 3)
            return false;
        const size_t n = size_t{1} << (m_p[pos] & 0x0F);
        if (n > m_dataEnd - pos - 1)
            return false;
        count = BigEndian(m_p + pos + 1, n);
        pos += 1 + n;
        return true;
    }

    bool Describe(uint64_t object, Container& c) const
    {
        uint64_t off = 0;
        if (!ObjectOffset(object, off))
            return false;
        const unsigned type = m_p[off] >> 4;
        if (type != 0xA && type != 0xC && type != 0xD)
            return true; // a leaf: libplist checks its bounds itself
        uint64_t count = 0, pos = 0;
        if (!Count(off, count, pos))
            return false;
        const uint64_t perRef = type == 0xD ? 2 * uint64_t{m_refSize} : m_refSize;
        if (count > (m_dataEnd - pos) / perRef)
            return false;
        c.isContainer = true;
        c.refs = pos;
        c.count = type == 0xD ? 2 * count : count;
        c.keys = type == 0xD ? count : 0;
        return true;
    }

    // A string with no NUL (U+0000) in it; any other object passes. libplist hands a
    // dictionary key over as a C string, and an ASCII string cut at its NUL.
    bool FreeOfNul(uint64_t object)
    {
        State& s = m_state[object];
        if (s.nulChecked)
            return true;
        uint64_t off = 0;
        if (!ObjectOffset(object, off))
            return false;
        const unsigned type = m_p[off] >> 4;
        if (type == 0x5 || type == 0x6 || type == 0x7) { // ASCII, UTF-16, UTF-8 strings
            uint64_t count = 0, pos = 0;
            if (!Count(off, count, pos))
                return false;
            const uint64_t unit = type == 0x6 ? 2 : 1;
            if (count > (m_dataEnd - pos) / unit)
                return false;
            for (uint64_t k = 0; k < count; ++k) {
                const unsigned char* u = m_p + pos + k * unit;
                if (u[0] == 0 && (unit == 1 || u[1] == 0))
                    return false;
            }
        }
        s.nulChecked = true; // another type is refused by libplist as a key
        return true;
    }

    bool Push(std::vector<Frame>& stack, uint64_t object)
    {
        if (stack.size() >= kMaxPlistDepth)
            return false;
        Frame f{object, {}};
        if (!Describe(object, f.c))
            return false;
        m_state[object].mark = 1;
        stack.push_back(f);
        return true;
    }

    bool Walk(uint64_t top)
    {
        std::vector<Frame> stack;
        stack.reserve(kMaxPlistDepth);
        if (!Push(stack, top))
            return false;
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next == f.c.count) {
                State& s = m_state[f.object];
                s.mark = 2;
                s.depth = f.deepest + 1;
                s.nodes = f.nodes;
                stack.pop_back();
                if (!stack.empty()) {
                    Frame& parent = stack.back();
                    parent.deepest = std::max(parent.deepest, s.depth);
                    parent.nodes += s.nodes;
                    if (parent.nodes > m_size)
                        return false;
                }
                continue;
            }
            const uint64_t child = BigEndian(m_p + f.c.refs + f.next * m_refSize, m_refSize);
            const bool isKey = f.next < f.c.keys;
            ++f.next;
            if (child >= m_objects || ((isKey || m_stringsFreeOfNul) && !FreeOfNul(child)))
                return false;
            State& s = m_state[child];
            if (s.mark == 1)
                return false; // a cycle
            if (s.mark == 2) {
                f.deepest = std::max(f.deepest, s.depth);
                f.nodes += s.nodes;
                if (f.nodes > m_size)
                    return false;
                continue;
            }
            if (!Push(stack, child))
                return false;
        }
        return true;
    }

    const unsigned char* m_p;
    uint64_t m_size;
    bool m_stringsFreeOfNul;
    uint64_t m_offsetSize = 0;
    uint64_t m_refSize = 0;
    uint64_t m_objects = 0;
    uint64_t m_table = 0;
    uint64_t m_dataEnd = 0;
    std::vector<State> m_state;
};

} // namespace

bool PlistInputAcceptable(std::string_view bytes, bool stringsFreeOfNul)
{
    if (bytes.size() >= kBinaryMagic.size() && bytes.starts_with(kBinaryMagic))
        return BinaryWalk(bytes, stringsFreeOfNul).Run();
    return XmlAcceptable(bytes);
}

} // namespace qv::platform
