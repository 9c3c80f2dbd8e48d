// A password held in memory: its bytes live inside the object (never on a heap block that a
// later allocation could hand out with the password still in it) and are wiped whenever the
// object lets go of them: on assignment, clear and destruction. Scanner passwords are at most
// 63 bytes; a longer text is refused.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include <string.h>

namespace qv {

class SecretBuffer {
public:
    static constexpr size_t kCapacity = 63;

    SecretBuffer() = default;
    SecretBuffer(const SecretBuffer& other) { assign(other.view()); }
    SecretBuffer& operator=(const SecretBuffer& other)
    {
        if (this != &other)
            assign(other.view());
        return *this;
    }
    ~SecretBuffer() { clear(); }

    // False (and empty) for a text longer than kCapacity.
    bool assign(std::string_view text)
    {
        clear();
        if (text.size() > kCapacity)
            return false;
        text.copy(m_bytes.data(), text.size());
        m_size = text.size();
        return true;
    }
    void clear()
    {
        ::explicit_bzero(m_bytes.data(), m_bytes.size());
        m_size = 0;
    }
    std::string_view view() const { return {m_bytes.data(), m_size}; }
    size_t size() const { return m_size; }

private:
    std::array<char, kCapacity> m_bytes{};
    size_t m_size = 0;
};

} // namespace qv
