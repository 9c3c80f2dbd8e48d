/*
 * Keeps the scanner models in a constant table and finds a row by a linear search on the product
 * id. The rows have static storage, so returned pointers and spans stay valid and are not to be
 * freed.
 */
#include "devicectl/ProductTable.h"

#include <algorithm>

namespace qv {

namespace {
using C = QVDeviceClass;
// Product ids are unique, hardware types are not: 0x114F and 0x132B are both type 16 but have
// different classes.
constexpr QVProductRow kRows[] = {
    {0x1096, 0, C::k7342, 1},   {0x10E6, 1, C::k7342, 1},   {0x10F2, 2, C::k7342, 1},
    {0x10FE, 10, C::kJ840, 1},  {0x1155, 11, C::kJ840, 1},  {0x1135, 12, C::kJ840, 1},
    {0x116F, 13, C::kJ840, 1},  {0x11A2, 14, C::kJ860, 1},  {0x128C, 15, C::kJ860, 1},
    {0x114F, 16, C::kJ860, 1},  {0x1156, 20, C::kJ620, 1},  {0x117F, 21, C::kJ620, 1},
    {0x11ED, 22, C::kJ2460, 1}, {0x128D, 23, C::kJ2460i, 1}, {0x1200, 30, C::kJ2180, 1},
    {0x1447, 31, C::kJ2180, 1}, {0x132B, 16, C::kJ3960, 1}, {0x13F4, 32, C::kJ3960, 1},
    {0x128E, 40, C::kW730, 2},
};
} // namespace

std::span<const QVProductRow> ProductTable()
{
    return kRows;
}

const QVProductRow* FindProduct(uint16_t productId)
{
    auto it = std::find_if(std::begin(kRows), std::end(kRows),
                           [&](const QVProductRow& r) { return r.productId == productId; });
    return it == std::end(kRows) ? nullptr : &*it;
}

} // namespace qv
