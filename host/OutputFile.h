#pragma once

// Where the rendered audio goes, and how it gets there without ever leaving a partial or a
// misplaced file:
//   - an existing output must be a regular file the user may write (a read-only one is refused,
//     even for root); a symbolic link is followed, so the link stays and its target is replaced;
//     a directory, device, FIFO or socket is refused;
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
// The output that name (absolute, or relative to folder) stands for. A name that can only be a
// folder ("out.wav/", "out.wav/.", "..") is refused with the system's reason, whatever is there:
// JUCE's File drops a trailing slash and resolves "." and "..", which would make "take.wav/" the
// file take.wav. Throws a Failure.
juce::File outputFileNamed(const juce::File& folder, const std::string& name);

class OutputFile
{
public:
    // Checks the output path; throws a Failure that says what is wrong with it. input, when given,
    // is the clip's file, which the output must not be (whatever the path's spelling or links).
    OutputFile(const juce::File& requested, const struct stat* input = nullptr,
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
