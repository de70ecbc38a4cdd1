/*
 * Works out whether access times may be left alone and sets the flag for it, at open or
 * afterwards.
 */
#include "AccessTime.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace accesstime {

int openFlag(bool ask) {
#ifdef O_NOATIME
    return ask ? O_NOATIME : 0;
#else
    (void)ask;
    return 0;
#endif
}

bool mayKeepAny() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    // Where the capabilities cannot be read, being root decides instead.
    if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
    // The set is split into 32-bit words: CAP_FOWNER, number 3, is bit 3 of word 0.
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

void keepOnOpenFile(int fd, int statusFlags, uid_t owner, uid_t user) {
    const int flag = openFlag(true);
    if (flag != 0 && owner == user) ::fcntl(fd, F_SETFL, statusFlags | flag);
}

}  // namespace accesstime
