#pragma once

// How the host words what is wrong with a file, in its refusals.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace fluxanohost
{
// "it is a directory", or "it is a FIFO, not a regular file" and the like, for a file that is not
// regular (links already followed).
inline std::string notARegularFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "it is a directory";
    const char* kind = S_ISFIFO(mode)   ? "a FIFO"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                                        : "something else";
    return std::string("it is ") + kind + ", not a regular file";
}

// The system's reason, in the host's words for those a user meets most.
inline std::string systemError(int error)
{
    switch (error)
    {
    case ENOENT:
        return "no such file";
    case EACCES:
        return "permission denied";
    case ENOTDIR:
        return "not a directory";
    default:
        return std::strerror(error);
    }
}
} // namespace fluxanohost
