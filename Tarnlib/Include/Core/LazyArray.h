// A fixed number of values of which most holders have none set: the values are made at the first
// access that may change one, and until then each reads as a value made by default. A holder
// without values costs one pointer to make, copy, move and destroy. Copies are deep.
#pragma once
#include <array>
#include <cstddef>
#include <memory>

template<class T, size_t N> class LazyArray {
public:
    using Array = std::array<T, N>;

    LazyArray() = default;
    LazyArray(const LazyArray& o) : m_all(o.m_all ? std::make_unique<Array>(*o.m_all) : nullptr) { }
    LazyArray& operator=(const LazyArray& o)
    {
        if (this != &o)
            m_all = o.m_all ? std::make_unique<Array>(*o.m_all) : nullptr;
        return *this;
    }
    LazyArray(LazyArray&&) noexcept = default;
    LazyArray& operator=(LazyArray&&) noexcept = default;

    T& operator[](size_t i) { return Made()[i]; }
    const T& operator[](size_t i) const { return All()[i]; }
    typename Array::const_iterator begin() const { return All().begin(); }
    typename Array::const_iterator end() const { return All().end(); }
    static constexpr size_t size() { return N; }
    // Some value may differ from a value made by default.
    bool IsMade() const { return m_all != nullptr; }
    // Every value back to one made by default.
    void Clear() { m_all.reset(); }
    bool operator==(const LazyArray& o) const { return All() == o.All(); }

private:
    Array& Made()
    {
        if (!m_all)
            m_all = std::make_unique<Array>();
        return *m_all;
    }
    const Array& All() const
    {
        static const Array unset {};
        return m_all ? *m_all : unset;
    }

    std::unique_ptr<Array> m_all;
};
