// The device side of the reply fuzz targets: a scanner on the virtual bus that accepts every
// block the host writes and answers each read with the next reply of the input. A reply is
// a two-byte big-endian length and that many bytes; length 0xFFFF answers the read with a
// time-out, 0xFFFE with a stalled pipe. Once the input runs out every read times out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "devicectl/QVUSBDriver.h"
#include "platform/usb/VirtualUsbBus.h"

namespace qv::fuzz {

class InputReader {
public:
    void Reset(std::span<const uint8_t> input) { m_input = input; }
    bool Empty() const { return m_input.empty(); }
    uint8_t Byte()
    {
        if (m_input.empty())
            return 0;
        const uint8_t b = m_input[0];
        m_input = m_input.subspan(1);
        return b;
    }
    std::span<const uint8_t> Take(size_t n)
    {
        n = std::min(n, m_input.size());
        const auto out = m_input.first(n);
        m_input = m_input.subspan(n);
        return out;
    }

private:
    std::span<const uint8_t> m_input;
};

class ReplyDevice final : public platform::usb::VirtualUsbDevice {
public:
    ReplyDevice(InputReader& input, uint16_t productId) : m_input(input), m_productId(productId) {}
    uint16_t VendorId() const override { return uint16_t(kQVVendorId); }
    uint16_t ProductId() const override { return m_productId; }
    uint32_t OnBulkWrite(uint8_t, const uint8_t*, uint32_t length, uint32_t* transferred, uint32_t) override
    {
        *transferred = length;
        return 0;
    }
    uint32_t OnBulkRead(uint8_t, uint8_t* buffer, uint32_t capacity, uint32_t* transferred, uint32_t) override
    {
        *transferred = 0;
        if (m_input.Empty())
            return platform::usb::kUsbErrTimeout;
        const uint16_t length = uint16_t(m_input.Byte() << 8 | m_input.Byte());
        if (length == 0xFFFF)
            return platform::usb::kUsbErrTimeout;
        if (length == 0xFFFE)
            return platform::usb::kUsbErrPipeStalled;
        const auto reply = m_input.Take(length);
        // A device never sends more than the host asked for; USB cuts the rest.
        const auto n = uint32_t(std::min<size_t>(reply.size(), capacity));
        std::copy_n(reply.begin(), n, buffer);
        *transferred = n;
        return 0;
    }

private:
    InputReader& m_input;
    uint16_t m_productId;
};

} // namespace qv::fuzz
