// Entry and exit marker records of the escape-code operations: "<name> start" now and
// "<name> end" on every exit, written when the trace mask is above 15.
#pragma once

namespace qv::escape {

class Marker {
public:
    explicit Marker(const char* function);
    ~Marker();
    Marker(const Marker&) = delete;
    Marker& operator=(const Marker&) = delete;
    // Leaves without the end marker.
    void Cancel() { m_function = nullptr; }

private:
    const char* m_function;
};

// The 0xFFF0 record with 8 zero bytes and text, under the same gate.
void WriteMarkerRecord(const char* text);

} // namespace qv::escape
