#pragma once

// Where the host's output goes (the rendered audio, the editor's picture), and how it gets there
// without ever leaving a partial or a misplaced file:
//   - the name is the system's: relative to the current folder, never rewritten ("..", "~" and a
//     trailing slash mean what they mean to the system);
//   - an existing output must be a regular file the user may write (a read-only one is refused,
//     even for root); a symbolic link is followed, so the link stays and its target is replaced;
//     a directory, device, FIFO or socket is refused, also where a link leads to one that has no
//     name (a pipe behind /dev/stdout);
//   - the host follows links itself, so it applies the rule the system applies in a folder that
//     is sticky and writable by all (as /tmp): a link there is followed only when it belongs to
//     the user or to the folder's owner;
//   - the audio is written to a temporary file in the target's directory, created exclusively
//     under an unpredictable name of fixed length (never through a link), with the target's
//     permissions where it existed, and renamed over the target only when complete;
//   - a failure, or a signal whose default action would end the process while the file is
//     written, removes the temporary file; after a signal from outside (SIGINT, SIGTERM, SIGHUP,
//     SIGPIPE, SIGXCPU, ...) the process exits with 128 + the signal number, while a fault
//     (SIGSEGV, SIGABRT, ...) still ends it as a crash. Signals the caller ignored stay ignored.
// Runs on the main thread only; one output is written at a time.

#include <JuceHeader.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace fluxanohost
{
// The output a name from the command line stands for, absolute (see FileName.h). A name that can
// only be a folder ("out.wav/", "out.wav/.", "..") is refused with the system's reason, whatever
// is there, and so is an empty name. Throws a Failure.
std::string outputFileNamed(const std::string& name);

class OutputFile
{
public:
    // Checks the output name (absolute, or relative to the current folder; used as it stands);
    // throws a Failure that says what is wrong with it. input, when given, is the clip's file,
    // which the output must not be (whatever the path's spelling or links).
    OutputFile(const std::string& name, const struct stat* input = nullptr,
               const std::string& inputName = {});
    ~OutputFile(); // removes the temporary file unless it was committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file; throws a Failure when it cannot be made.
    void create();
    // A stream that writes to the temporary file and can seek back (for the WAV header). Write
    // errors are kept: see failed() and failure().
    std::unique_ptr<juce::OutputStream> stream();
    bool failed() const { return m_error != 0; }
    // "cannot write 'NAME': " and the system's reason for the first failed write.
    std::string failure() const;
    // Makes the temporary file durable and renames it over the target; throws a Failure.
    void commit();

    const std::string& name() const { return m_name; } // the output as the user named it
    const std::string& temporaryPath() const { return m_temporary; }

private:
    class Stream;
    [[noreturn]] void fail(const std::string& reason) const;
    void followLinks();
    void checkLinkMayBeFollowed(const std::string& link, const struct stat& linkStat) const;
    void removeTemporary();

    std::string m_name;      // as given, for messages
    std::string m_target;    // what is replaced: the link's target where the name is a link
    std::string m_directory; // the target's directory, where the temporary file is made
    bool m_targetExists = false;
    struct stat m_targetStat = {};
    std::string m_temporary;
    int m_fd = -1;
    int m_error = 0;
    bool m_committed = false;
};
} // namespace fluxanohost
