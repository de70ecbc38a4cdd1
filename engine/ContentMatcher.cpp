#include "ContentMatcher.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define FERRIT_X86 1
#include <immintrin.h>
#else
#define FERRIT_X86 0
#endif

namespace {

using Plan = ContentMatcher::Plan;
constexpr std::size_t npos = ContentMatcher::npos;

bool isUpper(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool isLower(std::uint8_t c) { return c >= 'a' && c <= 'z'; }

// How common a byte is in the files people search (prose, source code, logs,
// some binaries), on a rough scale of 0 (rare) to 255. Only the order matters:
// the filter tests the three rarest bytes of the text, so that few candidates
// reach the full comparison whatever the text begins with.
constexpr std::array<std::uint8_t, 256> byteCommonness() {
    std::array<std::uint8_t, 256> r{};
    for (int c = 0; c < 256; ++c) r[c] = 30;     // control bytes
    for (int c = 0x80; c < 256; ++c) r[c] = 60;  // UTF-8 and binary
    for (int c = '!'; c <= '~'; ++c) r[c] = 90;  // punctuation
    for (int c = 'A'; c <= 'Z'; ++c) r[c] = 110;
    for (int c = 'a'; c <= 'z'; ++c) r[c] = 150;
    for (int c = '0'; c <= '9'; ++c) r[c] = 130;
    const char* lowerByUse = "etaoinsrhldcumfpgwybvkxjqz";
    for (int i = 0; lowerByUse[i] != 0; ++i) {
        const auto c = static_cast<unsigned char>(lowerByUse[i]);
        r[c] = static_cast<std::uint8_t>(245 - 4 * i);
        r[c - 0x20] = static_cast<std::uint8_t>(170 - 3 * i);
    }
    const char* commonPunctuation = ".,;:()_=-\"'/*{}<>[]#";
    for (int i = 0; commonPunctuation[i] != 0; ++i)
        r[static_cast<unsigned char>(commonPunctuation[i])] =
            static_cast<std::uint8_t>(170 - 3 * i);
    r[' '] = 255;
    r['\n'] = 200;
    r['\t'] = 160;
    r['\r'] = 120;
    r[0x00] = 200;
    r[0xFF] = 120;
    r['0'] = 160;
    r['1'] = 150;
    r['2'] = 140;
    return r;
}

constexpr std::array<std::uint8_t, 256> Commonness = byteCommonness();

// A folded letter matches both of its cases.
int commonness(std::uint8_t c, bool folded) {
    return folded ? Commonness[c] + Commonness[c | 0x20] : 2 * Commonness[c];
}

struct Needle {
    const std::uint8_t* text;
    std::size_t length;
    const std::uint8_t* foldMask;
    const Plan* plan;
};

inline bool verify(const Needle& n, const std::uint8_t* at) {
    if (!n.plan->fold) {
        // Most candidates fail at once; a call to memcmp costs more than that.
        if (at[0] != n.text[0]) return false;
        return std::memcmp(at, n.text, n.length) == 0;
    }
    for (std::size_t k = 0; k < n.length; ++k)
        if ((at[k] & n.foldMask[k]) != n.text[k]) return false;
    return true;
}

inline bool probeHits(const ContentMatcher::Probe& p, const std::uint8_t* at) {
    return (at[p.pos] & p.mask) == p.byte;
}

inline bool filterHits(const Plan& p, const std::uint8_t* at) {
    return probeHits(p.probe[0], at) && probeHits(p.probe[1], at) && probeHits(p.probe[2], at);
}

// Candidate starts from..to (inclusive), one at a time.
std::size_t scanScalar(const Needle& n, const std::uint8_t* data, std::size_t from,
                       std::size_t to) {
    for (std::size_t i = from; i <= to; ++i)
        if (filterHits(*n.plan, data + i) && verify(n, data + i)) return i;
    return npos;
}

// memchr on the rarest byte where it need not be folded; a plain loop
// otherwise.
std::size_t findPortable(const Needle& n, const std::uint8_t* data, std::size_t size) {
    if (size < n.length) return npos;
    const Plan& p = *n.plan;
    const std::size_t last = size - n.length;
    if (p.probe[0].mask != 0xFF) return scanScalar(n, data, 0, last);
    const std::size_t pos = p.probe[0].pos;
    std::size_t i = 0;
    while (i <= last) {
        const void* hit = std::memchr(data + i + pos, p.probe[0].byte, last - i + 1);
        if (hit == nullptr) return npos;
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data) - pos;
        if (filterHits(p, data + i) && verify(n, data + i)) return i;
        ++i;
    }
    return npos;
}

#if FERRIT_X86

// Verifies the candidates marked in `bits` (bit k: start base + k), lowest
// first. Kept out of line, so that the filter loops keep their constants in
// registers.
__attribute__((noinline)) std::size_t verifyBits(const Needle& n, const std::uint8_t* data,
                                                 std::size_t base, std::uint32_t bits) {
    while (bits != 0) {
        const std::size_t at = base + static_cast<std::size_t>(__builtin_ctz(bits));
        if (verify(n, data + at)) return at;
        bits &= bits - 1;
    }
    return npos;
}

// The kernels below test 16 or 32 candidate starts per vector. Every load
// ends at or before the last byte: the load for start i and probe position
// pos reads bytes i + pos .. i + pos + 15 (31), where i + 15 (31) is still a
// candidate start, so i + 15 + pos <= size - L + pos <= size - 1. The starts
// left over at the end are covered by one more vector that overlaps the one
// before; the starts it repeats were rejected there and are rejected again.

// The processor's own prefetching falls behind three streams of unaligned
// loads; fetching the two cache lines of a step some way ahead keeps the
// filter at the rate memory delivers. A prefetch beyond the end is harmless
// (it never faults), and the address is formed as an integer so that no
// pointer leaves its buffer.
inline void prefetchAhead(const std::uint8_t* base, std::size_t i) {
    constexpr std::uintptr_t Distance = 2048;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(base) + i + Distance;
    _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(at + 64), _MM_HINT_T0);
}

struct Sse2Filter {
    const std::uint8_t* at[3];  // data + probe position
    __m128i byte[3];
    __m128i mask[3];
};

Sse2Filter sse2Filter(const Plan& p, const std::uint8_t* data) {
    Sse2Filter f;
    for (int k = 0; k < 3; ++k) {
        f.at[k] = data + p.probe[k].pos;
        f.byte[k] = _mm_set1_epi8(static_cast<char>(p.probe[k].byte));
        f.mask[k] = _mm_set1_epi8(static_cast<char>(p.probe[k].mask));
    }
    return f;
}

template <bool Masked>
inline __m128i sse2Probe(const Sse2Filter& f, int k, std::size_t i) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f.at[k] + i));
    return _mm_cmpeq_epi8(Masked ? _mm_and_si128(x, f.mask[k]) : x, f.byte[k]);
}

template <bool Masked>
inline __m128i sse2Hits(const Sse2Filter& f, std::size_t i) {
    return _mm_and_si128(_mm_and_si128(sse2Probe<Masked>(f, 0, i), sse2Probe<Masked>(f, 1, i)),
                         sse2Probe<Masked>(f, 2, i));
}

template <bool Masked>
inline std::uint32_t sse2Candidates(const Sse2Filter& f, std::size_t i) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(sse2Hits<Masked>(f, i)));
}

// Masked: some probe is a letter that is folded. Without, the AND is left out.
template <bool Masked>
std::size_t findSse2(const Needle& n, const std::uint8_t* data, std::size_t size) {
    const std::size_t starts = size - n.length + 1;
    const Sse2Filter f = sse2Filter(*n.plan, data);
    std::size_t i = 0;
    for (; i + 128 <= starts; i += 128) {
        prefetchAhead(f.at[0], i);
        for (std::size_t half = 0; half < 128; half += 64) {
            const std::size_t j = i + half;
            const __m128i a = sse2Hits<Masked>(f, j);
            const __m128i b = sse2Hits<Masked>(f, j + 16);
            const __m128i c = sse2Hits<Masked>(f, j + 32);
            const __m128i d = sse2Hits<Masked>(f, j + 48);
            const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
            if (_mm_movemask_epi8(any) == 0) continue;
            const __m128i parts[4] = {a, b, c, d};
            for (std::size_t k = 0; k < 4; ++k) {
                const auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(parts[k]));
                if (bits == 0) continue;
                const std::size_t at = verifyBits(n, data, j + 16 * k, bits);
                if (at != npos) return at;
            }
        }
    }
    for (; i + 16 <= starts; i += 16) {
        const std::uint32_t bits = sse2Candidates<Masked>(f, i);
        if (bits == 0) continue;
        const std::size_t at = verifyBits(n, data, i, bits);
        if (at != npos) return at;
    }
    if (i < starts) return verifyBits(n, data, starts - 16, sse2Candidates<Masked>(f, starts - 16));
    return npos;
}

bool masked(const Plan& p) {
    return p.probe[0].mask != 0xFF || p.probe[1].mask != 0xFF || p.probe[2].mask != 0xFF;
}

std::size_t findSse2(const Needle& n, const std::uint8_t* data, std::size_t size) {
    if (size < n.length) return npos;
    if (size - n.length + 1 < 16) return scanScalar(n, data, 0, size - n.length);
    return masked(*n.plan) ? findSse2<true>(n, data, size) : findSse2<false>(n, data, size);
}

struct Avx2Filter {
    const std::uint8_t* at[3];
    __m256i byte[3];
    __m256i mask[3];
};

__attribute__((target("avx2"))) inline Avx2Filter avx2Filter(const Plan& p,
                                                             const std::uint8_t* data) {
    Avx2Filter f;
    for (int k = 0; k < 3; ++k) {
        f.at[k] = data + p.probe[k].pos;
        f.byte[k] = _mm256_set1_epi8(static_cast<char>(p.probe[k].byte));
        f.mask[k] = _mm256_set1_epi8(static_cast<char>(p.probe[k].mask));
    }
    return f;
}

template <bool Masked>
__attribute__((target("avx2"))) inline __m256i avx2Probe(const Avx2Filter& f, int k,
                                                         std::size_t i) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.at[k] + i));
    return _mm256_cmpeq_epi8(Masked ? _mm256_and_si256(x, f.mask[k]) : x, f.byte[k]);
}

template <bool Masked>
__attribute__((target("avx2"))) inline __m256i avx2Hits(const Avx2Filter& f, std::size_t i) {
    return _mm256_and_si256(
        _mm256_and_si256(avx2Probe<Masked>(f, 0, i), avx2Probe<Masked>(f, 1, i)),
        avx2Probe<Masked>(f, 2, i));
}

__attribute__((target("avx2"))) inline std::uint32_t avx2Bits(__m256i hits) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
}

// Four vectors per step while there is room, so that enough loads are in
// flight to keep up with memory.
template <bool Masked>
__attribute__((target("avx2"))) std::size_t findAvx2(const Needle& n, const std::uint8_t* data,
                                                     std::size_t size) {
    const std::size_t starts = size - n.length + 1;
    const Avx2Filter f = avx2Filter(*n.plan, data);
    std::size_t i = 0;
    for (; i + 128 <= starts; i += 128) {
        prefetchAhead(f.at[0], i);
        const __m256i a = avx2Hits<Masked>(f, i);
        const __m256i b = avx2Hits<Masked>(f, i + 32);
        const __m256i c = avx2Hits<Masked>(f, i + 64);
        const __m256i d = avx2Hits<Masked>(f, i + 96);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
        if (_mm256_testz_si256(any, any)) continue;
        const __m256i parts[4] = {a, b, c, d};
        for (std::size_t k = 0; k < 4; ++k) {
            const std::uint32_t bits = avx2Bits(parts[k]);
            if (bits == 0) continue;
            const std::size_t at = verifyBits(n, data, i + 32 * k, bits);
            if (at != npos) return at;
        }
    }
    for (; i + 32 <= starts; i += 32) {
        const std::uint32_t bits = avx2Bits(avx2Hits<Masked>(f, i));
        if (bits == 0) continue;
        const std::size_t at = verifyBits(n, data, i, bits);
        if (at != npos) return at;
    }
    if (i < starts)
        return verifyBits(n, data, starts - 32, avx2Bits(avx2Hits<Masked>(f, starts - 32)));
    return npos;
}

std::size_t findAvx2(const Needle& n, const std::uint8_t* data, std::size_t size) {
    if (size < n.length) return npos;
    if (size - n.length + 1 < 32) return findSse2(n, data, size);
    return masked(*n.plan) ? findAvx2<true>(n, data, size) : findAvx2<false>(n, data, size);
}

#endif  // FERRIT_X86

ContentMatcher::Kernel detectBest() {
#if FERRIT_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return ContentMatcher::Kernel::Avx2;
    return ContentMatcher::Kernel::Sse2;
#else
    return ContentMatcher::Kernel::Portable;
#endif
}

}  // namespace

ContentMatcher::ContentMatcher(std::string_view text) : m_text(text) {
    m_foldMask.reserve(m_text.size());
    for (const char c : m_text)
        m_foldMask.push_back(isUpper(static_cast<std::uint8_t>(c)) ? 0xDF : 0xFF);
    m_exact = makePlan(false);
    m_folded = makePlan(true);
}

ContentMatcher::Plan ContentMatcher::makePlan(bool fold) const {
    Plan plan;
    plan.fold = fold;
    if (m_text.empty()) return plan;
    const auto* text = reinterpret_cast<const std::uint8_t*>(m_text.data());
    const std::size_t length = m_text.size();
    if (fold)
        for (std::size_t k = 0; k < length; ++k)
            if (isLower(text[k])) plan.impossible = true;

    // Greedy: each probe takes a position not taken yet, preferring a byte
    // not tested yet (a second test of the same byte filters little), then
    // the rarest byte, then the farthest from the probes already placed
    // (neighbouring bytes go together in words).
    std::size_t taken[3] = {};
    int count = 0;
    auto score = [&](std::size_t k) { return commonness(text[k], fold && isUpper(text[k])); };
    auto isTaken = [&](std::size_t k) {
        return std::find(taken, taken + count, k) != taken + count;
    };
    auto newByte = [&](std::size_t k) {
        for (int j = 0; j < count; ++j)
            if (text[taken[j]] == text[k]) return false;
        return true;
    };
    auto distance = [&](std::size_t k) {
        std::size_t d = length;
        for (int j = 0; j < count; ++j) d = std::min(d, k > taken[j] ? k - taken[j] : taken[j] - k);
        return d;
    };
    for (; count < 3 && static_cast<std::size_t>(count) < length; ++count) {
        std::size_t best = length;
        for (std::size_t k = 0; k < length; ++k) {
            if (isTaken(k)) continue;
            if (best == length) {
                best = k;
                continue;
            }
            if (newByte(k) != newByte(best)) {
                if (newByte(k)) best = k;
            } else if (score(k) != score(best)) {
                if (score(k) < score(best)) best = k;
            } else if (distance(k) > distance(best)) {
                best = k;
            }
        }
        taken[count] = best;
    }
    for (int j = 0; j < 3; ++j) {
        const std::size_t k = taken[std::min(j, count - 1)];
        plan.probe[j].pos = k;
        plan.probe[j].byte = text[k];
        plan.probe[j].mask = fold ? m_foldMask[k] : 0xFF;
    }
    return plan;
}

std::size_t ContentMatcher::find(const unsigned char* data, std::size_t size, bool fold) const {
    if (m_text.empty()) return 0;
    const Plan& plan = fold ? m_folded : m_exact;
    if (plan.impossible) return npos;
    if (m_text.size() == 1 && plan.probe[0].mask == 0xFF) {
        const void* hit = size > 0 ? std::memchr(data, plan.probe[0].byte, size) : nullptr;
        return hit == nullptr
                   ? npos
                   : static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - data);
    }
    return findWith(best(), data, size, fold);
}

std::size_t ContentMatcher::findWith(Kernel kernel, const unsigned char* data, std::size_t size,
                                     bool fold) const {
    if (m_text.empty()) return 0;
    const Plan& plan = fold ? m_folded : m_exact;
    if (plan.impossible) return npos;
    const Needle needle{reinterpret_cast<const std::uint8_t*>(m_text.data()), m_text.size(),
                        m_foldMask.data(), &plan};
    switch (kernel) {
#if FERRIT_X86
        case Kernel::Avx2:
            return findAvx2(needle, data, size);
        case Kernel::Sse2:
            return findSse2(needle, data, size);
#else
        case Kernel::Avx2:
        case Kernel::Sse2:
#endif
        case Kernel::Portable:
            break;
    }
    return findPortable(needle, data, size);
}

bool ContentMatcher::available(Kernel kernel) {
    switch (kernel) {
        case Kernel::Portable:
            return true;
        case Kernel::Sse2:
            return FERRIT_X86 != 0;
        case Kernel::Avx2:
            return detectBest() == Kernel::Avx2;
    }
    return false;
}

ContentMatcher::Kernel ContentMatcher::best() {
    static const Kernel kernel = detectBest();
    return kernel;
}
