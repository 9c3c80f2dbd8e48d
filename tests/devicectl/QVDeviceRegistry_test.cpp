/*
 * Checks that a device reference, a slot number with a generation, stands for one attachment and
 * not for a slot or an object. Attach hands the reference out and Resolve turns it back into the
 * pointer until Detach ends the attachment; attaching the same object again gives a new reference
 * and does not revive the old one. The last test sends a reference through a property-list value
 * and back.
 */
#include "devicectl/QVDeviceRegistry.h"

#include <gtest/gtest.h>

namespace {

using namespace qv;

// The registry never reads a device; distinct addresses are enough.
QVDevCtl* Dev(int i)
{
    // The index must stay between 0 and 3, and the pointers must not be dereferenced, since they
    // point at plain ints.
    static int storage[4];
    return reinterpret_cast<QVDevCtl*>(&storage[i]);
}

TEST(DeviceRegistry, AReferenceResolvesOnlyWhileItsAttachmentLasts)
{
    QVDeviceRegistry r;
    const QVDeviceRef a = r.Attach(1, Dev(0));
    const QVDeviceRef b = r.Attach(2, Dev(1));
    EXPECT_EQ(r.Resolve(a), Dev(0));
    EXPECT_EQ(r.Resolve(b), Dev(1));
    EXPECT_EQ(r.Current(1), a);

    r.Detach(1);
    EXPECT_EQ(r.Resolve(a), nullptr);
    EXPECT_EQ(r.Current(1), QVDeviceRef{});
    // The same object attached again is a new attachment.
    const QVDeviceRef again = r.Attach(1, Dev(0));
    EXPECT_NE(again, a);
    EXPECT_EQ(r.Resolve(a), nullptr);
    EXPECT_EQ(r.Resolve(again), Dev(0));
    // A reference to slot 1 never resolves to slot 2's device.
    EXPECT_EQ(r.Resolve({2, a.generation}), nullptr);
    EXPECT_EQ(r.Resolve(b), Dev(1));
}

TEST(DeviceRegistry, BadSlotsAndEmptyReferencesResolveToNothing)
{
    QVDeviceRegistry r;
    EXPECT_EQ(r.Attach(0, Dev(0)), QVDeviceRef{});
    EXPECT_EQ(r.Attach(3, Dev(0)), QVDeviceRef{});
    EXPECT_EQ(r.Attach(1, nullptr), QVDeviceRef{});
    r.Attach(1, Dev(2));
    // {1, 0} names the occupied slot, but generation 0 matches no attachment.
    for (QVDeviceRef ref : {QVDeviceRef{}, QVDeviceRef{1, 0}, QVDeviceRef{0, 1}, QVDeviceRef{3, 1}})
        EXPECT_EQ(r.Resolve(ref), nullptr);
    r.Detach(0);
    r.Detach(9);
}

TEST(DeviceRegistry, ReferencesTravelAsUserInformationValues)
{
    // A generation close to the 32-bit limit shows that none of its high bits are lost or spill
    // into the slot.
    const QVDeviceRef ref{2, 0xFFFFFFF0u};
    const platform::PlistValue v = DeviceRefToValue(ref);
    EXPECT_EQ(DeviceRefFromValue(&v), ref);
    // Text and floating-point values are refused for their type, -1 and 1 << 41 for their range.
    const platform::PlistValue bad[] = {platform::PlistValue("2"), platform::PlistValue(int64_t(-1)),
                                        platform::PlistValue(int64_t(1) << 41), platform::PlistValue(2.0)};
    for (const auto& b : bad)
        EXPECT_FALSE(DeviceRefFromValue(&b));
    EXPECT_FALSE(DeviceRefFromValue(nullptr));
}

} // namespace
