#pragma once

#include <cstddef>

/// Address space kept back under a limit on it (RLIMIT_AS), so that memory
/// that ran out can still be said: a box needs a few MiB (its window's
/// buffer, its text's layout) just when the search has taken all there was.
/// The reserve is only mapped, never touched, so it costs no memory; it is
/// let go of right before what says the failure is made, and taken again
/// after. Without a limit it is never taken.
class MemoryReserve {
public:
    static constexpr std::size_t Bytes = 16 << 20;

    MemoryReserve() = default;
    ~MemoryReserve() { letGo(); }
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;

    /// Takes the reserve where there is a limit and it is not held; where it
    /// cannot be had now, nothing (the next take() tries again).
    void take();
    void letGo();
    bool held() const { return m_reserve != nullptr; }

    /// While one lives, the reserve is let go of; it is taken again after.
    class Spent {
    public:
        explicit Spent(MemoryReserve& reserve) : m_reserve(reserve) { m_reserve.letGo(); }
        ~Spent() { m_reserve.take(); }
        Spent(const Spent&) = delete;
        Spent& operator=(const Spent&) = delete;

    private:
        MemoryReserve& m_reserve;
    };

private:
    void* m_reserve = nullptr;
};
