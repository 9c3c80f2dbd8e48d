// A J2180 (or J2180i) object bound to the simulated escape-code scanner in its J2180 form:
// the escape-code fixture with the J2180 class, and the device's factory data at hand.
#pragma once

#include <array>
#include <vector>

#include "drivers/escape/EscapeFixture.h"
#include "drivers/j2180/QVDevCtlJ2180.h"

namespace qv::test {

template <uint16_t ProductId = 0x1200>
class J2180TestT : public EscapeTestOf<QVDevCtlJ2180> {
protected:
    J2180TestT() : EscapeTestOf<QVDevCtlJ2180>(ProductId) {}

    using Factory = sim::SimJ2180Part::Factory;

    // Factory data of both slots, made on the sensor as it is now.
    void SetFactory(Factory kind2, Factory kind3)
    {
        Model().WithJ2180([&](sim::SimJ2180Part& j, sim::SimEscapeSensor& s) {
            j.SetFactory(2, kind2, s);
            j.SetFactory(3, kind3, s);
        });
    }
    template <typename F>
    auto J2180(F&& f)
    {
        decltype(f(std::declval<sim::SimJ2180Part&>())) out{};
        Model().WithJ2180([&](sim::SimJ2180Part& j, sim::SimEscapeSensor&) { out = f(j); });
        return out;
    }
};

using J2180Test = J2180TestT<0x1200>;
using J2180iTest = J2180TestT<0x1447>;

} // namespace qv::test
