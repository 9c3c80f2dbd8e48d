/*
 * Keeps one maker slot for each window and notifier kind; registering fills or replaces a slot,
 * and Make runs its maker anew on every call and hands the result to the caller.
 */
#include "app/windows/WindowFactory.h"

#include <array>

#include "app/bridge/MainThreadCheck.h"

namespace qv::app {
namespace {

struct Makers {
    // Indexed by the enum value without a range check; Count is the array size, not a valid kind.
    std::array<WindowFactory::Maker, size_t(WindowKind::Count)> windows;
    std::array<WindowFactory::NotifierMaker, size_t(NotifierKind::Count)> notifiers;
};

Makers& Registry()
{
    // Created on first use, so the table exists whichever caller comes first.
    static Makers m;
    return m;
}

} // namespace

void WindowFactory::Register(WindowKind kind, Maker maker)
{
    AssertMainThread("WindowFactory::Register");
    Registry().windows[size_t(kind)] = std::move(maker);
}

void WindowFactory::RegisterNotifier(NotifierKind kind, NotifierMaker maker)
{
    AssertMainThread("WindowFactory::RegisterNotifier");
    Registry().notifiers[size_t(kind)] = std::move(maker);
}

// Every slot is empty afterwards, so Available answers false until a kind is registered again.
void WindowFactory::Clear() { Registry() = Makers{}; }

bool WindowFactory::Available(WindowKind kind) { return bool(Registry().windows[size_t(kind)]); }
bool WindowFactory::Available(NotifierKind kind) { return bool(Registry().notifiers[size_t(kind)]); }

std::unique_ptr<CoordinatedWindow> WindowFactory::Make(WindowKind kind, const WindowMakeContext& ctx)
{
    const Maker& m = Registry().windows[size_t(kind)];
    return m ? m(ctx) : nullptr;
}

std::unique_ptr<MessageNotifierPort> WindowFactory::Make(NotifierKind kind)
{
    const NotifierMaker& m = Registry().notifiers[size_t(kind)];
    return m ? m() : nullptr;
}

} // namespace qv::app
