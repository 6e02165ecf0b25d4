#include "OutputFile.h"

#include "Failure.h"
#include "FileKind.h"
#include "FileName.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/random.h>
#include <unistd.h>
#include <vector>

namespace fluxanohost
{
// The temporary file that a terminating signal removes. Only what a signal handler may touch.
namespace
{
volatile sig_atomic_t g_armed = 0;
char g_temporaryPath[PATH_MAX + 64];

// Signals whose default action ends the process and that come from outside (a user, a terminal,
// a pipe's reader, a time or CPU limit): the temporary file goes and the host exits with 128 + the
// signal number. The real-time signals join them at run time.
const int kRequestSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGALRM,
    SIGUSR1,   SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Signals of a fault in the process itself: the temporary file goes, then the signal takes its
// course (a sanitizer's report, the default action and its core dump), so a crash stays a crash.
const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

sigset_t g_handledSet; // every signal whose handler removes the temporary file
struct sigaction g_previousFaultAction[NSIG];

void removeArmedTemporary()
{
    if (g_armed)
        ::unlink(g_temporaryPath);
    g_armed = 0;
}

extern "C" void removeTemporaryAndExit(int signal)
{
    removeArmedTemporary();
    ::_exit(128 + signal);
}

extern "C" void removeTemporaryOnFault(int signal, siginfo_t* info, void* context)
{
    removeArmedTemporary();
    const struct sigaction& previous = g_previousFaultAction[signal];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr)
        previous.sa_sigaction(signal, info, context);
    else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
        previous.sa_handler(signal);
    else
    {
        // The handler was reset on entry (SA_RESETHAND): the signal, held until this returns,
        // then ends the process as it would have; a fault recurs when its instruction runs again.
        ::raise(signal);
    }
}

bool ignoredByTheCaller(int signal, struct sigaction& previous)
{
    ::sigaction(signal, nullptr, &previous);
    return previous.sa_handler == SIG_IGN; // as under nohup: the user asked for it to be ignored
}

void installSignalHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    sigemptyset(&g_handledSet);
    std::vector<int> requests(std::begin(kRequestSignals), std::end(kRequestSignals));
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        requests.push_back(s);
    for (int s : requests)
    {
        struct sigaction previous = {};
        if (ignoredByTheCaller(s, previous))
            continue;
        struct sigaction action = {};
        action.sa_handler = removeTemporaryAndExit;
        sigfillset(&action.sa_mask);
        ::sigaction(s, &action, nullptr);
        sigaddset(&g_handledSet, s);
    }
    for (int s : kFaultSignals)
    {
        if (ignoredByTheCaller(s, g_previousFaultAction[s]))
            continue;
        struct sigaction action = {};
        action.sa_sigaction = removeTemporaryOnFault;
        action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
        sigfillset(&action.sa_mask);
        ::sigaction(s, &action, nullptr);
        sigaddset(&g_handledSet, s);
    }
    // Beyond a file-size limit the write fails with EFBIG, which is reported and cleaned up,
    // instead of the signal ending the process with the temporary file left behind.
    ::signal(SIGXFSZ, SIG_IGN);
}

// Holds the handled signals while the temporary file's existence and g_armed are changed together,
// so none finds the file made and not yet armed. A fault cannot arise in so little code; a fault
// signal sent from outside then waits the few instructions until it can clean up.
class SignalsHeld
{
public:
    SignalsHeld() { ::pthread_sigmask(SIG_BLOCK, &g_handledSet, &m_previous); }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }

private:
    sigset_t m_previous;
};

std::string randomName()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[12];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
    {
        std::random_device device;
        for (auto& b : bytes)
            b = static_cast<unsigned char>(device());
    }
    std::string name = ".fluxano-";
    for (unsigned char b : bytes)
        name += kLetters[b % (sizeof kLetters - 1)];
    return name + ".tmp";
}
} // namespace

class OutputFile::Stream : public juce::OutputStream
{
public:
    explicit Stream(OutputFile& file) : m_file(file) {}
    void flush() override {}
    bool setPosition(juce::int64 position) override
    {
        m_position = position;
        return true;
    }
    juce::int64 getPosition() override { return m_position; }
    bool write(const void* data, size_t bytes) override
    {
        if (m_file.m_error != 0)
            return false;
        auto* p = static_cast<const char*>(data);
        while (bytes > 0)
        {
            const ssize_t done = ::pwrite(m_file.m_fd, p, bytes, static_cast<off_t>(m_position));
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
            {
                m_file.m_error = done < 0 ? errno : EIO;
                return false;
            }
            p += done;
            bytes -= static_cast<size_t>(done);
            m_position += done;
        }
        return true;
    }

private:
    OutputFile& m_file;
    juce::int64 m_position = 0;
};

std::string outputFileNamed(const std::string& name)
{
    if (name.empty())
        throw Failure{kExitFile, "cannot write '': " + systemError(ENOENT)};
    const std::string path = absoluteName(name);
    const std::string last = lastPartOf(name);
    if (!last.empty() && last != "." && last != "..")
        return path;

    struct stat st;
    std::string reason;
    if (::stat(path.c_str(), &st) == 0)
        reason = S_ISDIR(st.st_mode) ? "it is a directory" : systemError(ENOTDIR);
    else // as the system answers a file created under such a name
        reason = systemError(errno == ENOENT ? ENOTDIR : errno);
    throw Failure{kExitFile, "cannot write '" + path + "': " + reason};
}

namespace
{
// The first folder on path that is not there, as the system walks it; path itself when each is.
std::string firstMissingFolder(const std::string& path)
{
    for (auto end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1))
    {
        const std::string part = path.substr(0, end);
        struct stat st;
        if (::stat(part.c_str(), &st) != 0 && errno == ENOENT)
            return part;
    }
    return path;
}

// As many links in a row as the system follows before it answers ELOOP.
constexpr int kMostLinksInARow = 40;
} // namespace

OutputFile::OutputFile(const std::string& name, const struct stat* input, const std::string& inputName)
    : m_name(name), m_target(name)
{
    struct stat link;
    if (::lstat(m_name.c_str(), &link) != 0)
    {
        if (errno != ENOENT)
            fail(systemError(errno));
        m_directory = folderOf(m_name);
        struct stat st;
        if (::stat(m_directory.c_str(), &st) != 0)
            fail("there is no folder '" + firstMissingFolder(m_directory) + "'");
        if (!S_ISDIR(st.st_mode))
            fail("'" + m_directory + "' is not a folder");
        return;
    }

    m_targetStat = link;
    if (S_ISLNK(link.st_mode))
        followLinks();
    m_targetExists = true;
    m_directory = folderOf(m_target);

    if (!S_ISREG(m_targetStat.st_mode))
        fail(notARegularFile(m_targetStat.st_mode));
    if (input && input->st_dev == m_targetStat.st_dev && input->st_ino == m_targetStat.st_ino)
        throw Failure{kExitUsage, "the output would overwrite the input '" + inputName + "'"};
    // Root may write any file: the mode bits still say whether the user meant it to be written.
    if (::faccessat(AT_FDCWD, m_target.c_str(), W_OK, AT_EACCESS) != 0)
        fail(errno == EROFS ? "it is on a read-only file system" : "it is read-only");
    if ((m_targetStat.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        fail("it is read-only");
}

// Follows the link m_name to what it leads to, link by link as the system does, so that the
// temporary file is made beside the target and the rename replaces the target, not the link.
void OutputFile::followLinks()
{
    std::string path = m_name;
    struct stat st = m_targetStat;
    for (int links = 0; S_ISLNK(st.st_mode); ++links)
    {
        if (links == kMostLinksInARow)
            fail(systemError(ELOOP));
        checkLinkMayBeFollowed(path, st);
        std::vector<char> content(PATH_MAX + 1);
        const ssize_t length = ::readlink(path.c_str(), content.data(), content.size());
        if (length < 0)
            fail(systemError(errno));
        if (static_cast<size_t>(length) == content.size())
            fail(systemError(ENAMETOOLONG));
        const std::string next(content.data(), static_cast<size_t>(length));
        // A relative link is read from the link's own folder, as the system reads it.
        const std::string folder = folderOf(path);
        path = !next.empty() && next[0] == '/' ? next : (folder == "/" ? "" : folder) + "/" + next;
        if (::lstat(path.c_str(), &st) != 0)
        {
            const int error = errno;
            // A link of the system's own (/dev/stdout, /proc/self/fd/N) may lead to something
            // without a name: a pipe, a socket, a deleted file. The system follows it: ask it.
            struct stat there;
            if (::stat(m_name.c_str(), &there) == 0 && !S_ISREG(there.st_mode))
                fail(notARegularFile(there.st_mode));
            fail(error == ENOENT ? "it is a symbolic link to a file that does not exist"
                                 : systemError(error));
        }
    }
    m_target = path;
    m_targetStat = st;
}

// In a folder that is sticky and writable by all (as /tmp), anyone may plant a link under any
// name. The system follows such a link only when it belongs to the follower or to the folder's
// owner (fs.protected_symlinks); the host follows links itself, so it keeps the same rule.
void OutputFile::checkLinkMayBeFollowed(const std::string& link, const struct stat& linkStat) const
{
    const std::string folder = folderOf(link);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        fail(systemError(errno));
    const bool shared = (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
    if (!shared || linkStat.st_uid == ::geteuid() || linkStat.st_uid == st.st_uid)
        return;
    fail("the link '" + link + "' is not followed: it lies in '" + folder +
         "', a sticky folder anyone may write in, and belongs to uid " + std::to_string(linkStat.st_uid) +
         ", neither you nor the folder's owner");
}

OutputFile::~OutputFile()
{
    if (!m_committed)
        removeTemporary();
}

void OutputFile::fail(const std::string& reason) const
{
    throw Failure{kExitFile, "cannot write '" + m_name + "': " + reason};
}

std::string OutputFile::failure() const
{
    return "cannot write '" + m_name + "': " + std::strerror(m_error);
}

void OutputFile::create()
{
    installSignalHandlers();
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt)
    {
        const std::string path = m_directory + "/" + randomName();
        if (path.size() >= sizeof g_temporaryPath)
            fail("the folder's path is too long");
        SignalsHeld held;
        // O_EXCL never follows a link and never opens what is already there; the kernel applies
        // the umask to a new file's mode, as for any file the user creates.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            fail("cannot create a file in '" + m_directory + "': " + std::strerror(errno));
        }
        m_fd = fd;
        m_temporary = path;
        std::strcpy(g_temporaryPath, path.c_str());
        g_armed = 1;
    }
    if (m_fd < 0)
        fail("cannot create a file in '" + m_directory + "'");
    if (m_targetExists)
    {
        // The replacement keeps the mode of the file it replaces, and its owner where the user may
        // give it away (root may; others keep the mode alone).
        if (::fchown(m_fd, m_targetStat.st_uid, m_targetStat.st_gid) != 0)
        {
        }
        ::fchmod(m_fd, m_targetStat.st_mode & 0777);
    }
}

std::unique_ptr<juce::OutputStream> OutputFile::stream()
{
    return std::make_unique<Stream>(*this);
}

void OutputFile::commit()
{
    if (m_error == 0 && ::fsync(m_fd) != 0)
        m_error = errno;
    if (::close(m_fd) != 0 && m_error == 0)
        m_error = errno;
    m_fd = -1;
    if (m_error != 0)
    {
        const std::string message = failure();
        removeTemporary();
        throw Failure{kExitFile, message};
    }
    SignalsHeld held;
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
    {
        const int error = errno;
        removeTemporary();
        fail(std::string("the file could not be put in place: ") + std::strerror(error));
    }
    g_armed = 0;
    m_committed = true;
}

void OutputFile::removeTemporary()
{
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_temporary.empty())
        return;
    SignalsHeld held;
    ::unlink(m_temporary.c_str());
    g_armed = 0;
    m_temporary.clear();
}
} // namespace fluxanohost
