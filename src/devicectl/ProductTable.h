// The one table of the maker's USB scanners: product id, hardware-type code, the device
// class that serves it and the controller's slot for it (1 sheet-fed, 2 overhead). The
// watcher's arrival filter, the hardware type of a transport and the controller's attach
// all read it.
#pragma once

#include <cstdint>
#include <span>

namespace qv {

enum class QVDeviceClass : uint8_t { k7342, kJ840, kJ860, kJ620, kJ2460, kJ2460i, kJ2180, kJ3960, kW730 };

struct QVProductRow {
    uint16_t productId;
    uint8_t hardwareType;
    QVDeviceClass deviceClass;
    uint8_t slot;
};

std::span<const QVProductRow> ProductTable();
// The row of a product id, or nullptr.
const QVProductRow* FindProduct(uint16_t productId);

} // namespace qv
