// A byte buffer whose growth leaves the new bytes unset (a plain vector zeroes them): for the
// play's buffers that are written right after they grow, once per block, so the zeroing would
// be a pass over every sample for nothing.
#pragma once
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

template<class T> struct DefaultInitAllocator : std::allocator<T> {
    template<class U> struct rebind {
        using other = DefaultInitAllocator<U>;
    };
    DefaultInitAllocator() = default;
    template<class U> DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept { }
    // Growth default-initialises: nothing for bytes.
    template<class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template<class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using ByteBuf = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;
