#include "PackedDateTime.h"

namespace packed {

std::uint32_t fromModificationTime(std::time_t seconds) {
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        // Out of the C library's range: far past or far future.
        return seconds < 0 ? Earliest : Latest;
    }
    const long long year = local.tm_year + 1900LL;
    if (year < 1980) return Earliest;
    if (year > 2107) return Latest;
    return pack(static_cast<int>(year), local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min) |
           static_cast<std::uint32_t>(local.tm_sec / 2);
}

}  // namespace packed
