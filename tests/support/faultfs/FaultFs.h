/*
 * Runs the faultfs program as a child process that mounts a source folder at a temporary mount
 * point, and reads back the log it writes. The constructor checks what the machine offers, writes
 * the rules, starts the child and polls until the mount shows up or the child exits. A failure on
 * the way is kept as a text instead of thrown, so callers ask available() before they use a path.
 * The destructor unmounts, ends the child and then deletes the working files, in that order.
 * Systems other than Linux get a class that is never available.
 */
#pragma once

// Mounts faultfs over a source folder for the lifetime of the object, for tests
// that need file system faults a real disk does not produce on demand.
//
//   faultfs::FaultFs fs(SUCH_FAULTFS, sourceDir, "open-error a.xml EINTR 1\n");
//   if (fs.rulesRejected()) FAIL() << fs.whyUnavailable();
//   if (!fs.available()) GTEST_SKIP() << fs.whyUnavailable();
//   ... fs.path("a.xml"), fs.logLines() ...
//
// Never blocks a test for long: the mount wait and the shutdown are bounded, and
// faultfs gets SIGTERM when the thread that created this object dies.
// Rules syntax and log format: see the top of faultfs.cpp.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace faultfs {

// A name as rules and log lines spell it: bytes up to space, backslash and DEL as \ooo.
inline std::string escape(std::string_view name)
{
    // The loop variable is unsigned, so bytes from 0x80 up do not count as below space and UTF-8
    // names pass unchanged. "a b" becomes a\040b. The buffer holds a backslash, three digits and
    // the terminating zero.
    std::string out;
    for (unsigned char c : name) {
        if (c <= ' ' || c == '\\' || c == 0x7f) {
            char buffer[5];
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

#if defined(__linux__)

namespace detail {

// Turns the \ooo escapes of mountinfo back into bytes: \040 gives 0 * 64 + 4 * 8 + 0 = 32, a
// space. A backslash without three octal digits after it is kept as it stands.
inline std::string unescapeOctal(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7' && text[i + 2] >= '0'
            && text[i + 2] <= '7' && text[i + 3] >= '0' && text[i + 3] <= '7') {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// mountinfo asks nothing of the file system, so a daemon that is not serving yet cannot hang the check.
inline bool fuseMountedAt(const std::string& mountPoint)
{
    std::ifstream in("/proc/self/mountinfo");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (!(fields >> id >> parent >> device >> root >> point))
            continue;
        // A varying number of optional fields comes before the " - ", so the type cannot be found
        // by counting fields. It is the first word after the separator.
        const auto separator = line.find(" - ");
        if (separator == std::string::npos)
            continue;
        std::istringstream rest(line.substr(separator + 3));
        std::string type;
        rest >> type;
        // Searching backwards from position 0 tests for a prefix, so both "fuse" and
        // "fuse.something" match. The mount point is compared unescaped, since a temporary folder
        // may have a space in its path.
        if (type.rfind("fuse", 0) == 0 && unescapeOctal(point) == mountPoint)
            return true;
    }
    return false;
}

// Gives the first executable match in PATH order, or an empty string when there is none. An empty
// entry stands for the current directory.
inline std::string onPath(const char* program)
{
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // With <= an empty entry after a trailing colon is still looked at. After the last entry, end
    // is dirs.size() and start moves one past it, which ends the loop.
    while (start <= dirs.size()) {
        const auto end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = (end > start ? dirs.substr(start, end - start) : ".") + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// A file that cannot be opened reads as empty, so callers cannot tell it from an empty one.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline bool writeFile(const std::string& path, std::string_view text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushed before the result is taken, because a full disk may show only when the buffered
    // bytes are written.
    return static_cast<bool>(out.flush());
}

// Polls instead of blocking, so a child stuck in the kernel cannot hang the caller.
inline bool reapWithin(pid_t pid, std::chrono::milliseconds limit, int& status)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t result = ::waitpid(pid, &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, which counts as done; status then
        // keeps the value the caller gave it. The first check comes before the deadline test, so
        // even a limit of 0 looks once.
        if (result == pid || (result < 0 && errno == ECHILD))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// fork/exec without a shell; the child keeps no descriptor of ours and the default signal
// handling (libfuse installs its SIGTERM handler only over SIG_DFL).
inline pid_t spawn(const std::vector<std::string>& args, int outFd, bool dieWithParent)
{
    // Built before the fork: in a process with several threads the child may not allocate memory
    // until it execs. The pointers borrow from args, which outlives their use.
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Taken before the fork so that the child can tell whether its parent is still the same one.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) {
        if (nullFd >= 0)
            ::close(nullFd);
        return pid;
    }
    if (dieWithParent) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no death signal would ever come. A changed
        // parent id shows that case, and the child gives up.
        if (::getppid() != parent)
            ::_exit(127);
    }
    if (nullFd >= 0)
        ::dup2(nullFd, STDIN_FILENO);
    // Without an output descriptor both output streams go to /dev/null. The copies made by dup2 do
    // not carry the close-on-exec flag, so they survive the exec.
    const int out = outFd >= 0 ? outFd : nullFd;
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
    }
    // When close_range fails, as on a kernel without it, descriptors 3 to 1023 are closed one by
    // one.
    if (::close_range(3, ~0U, 0) != 0) {
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
    }
    // A blocked signal stays blocked across exec, and an ignored one stays ignored. Without this
    // reset the SIGTERM that stop() sends might have no effect.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
        ::signal(sig, SIG_DFL);
    ::execv(argv[0], argv.data());
    // Reached only when exec failed. The text lands in the child's error file, which the
    // constructor adds to its reason. _exit skips the parent's exit handlers and leaves its copied
    // stdio buffers unwritten.
    static const char message[] = "faultfs: exec failed\n";
    const ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    ::_exit(127);
}

} // namespace detail

// Owns the child process, the mount and the temporary folder, hence no copies: two owners would
// stop and delete the same things.
class FaultFs {
public:
    FaultFs(std::string binary, std::string sourceDir, std::string_view rules,
            std::chrono::milliseconds mountTimeout = std::chrono::seconds(10))
    {
        if (binary.empty()) {
            why_ = "faultfs was not built (libfuse3 development files or pkg-config were missing at configure time)";
            return;
        }
        if (::access(binary.c_str(), X_OK) != 0) {
            why_ = "faultfs binary not found or not executable: " + binary;
            return;
        }
        // Opening the device, rather than testing that it exists, also finds missing permission
        // and a missing driver.
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) {
            why_ = std::string("cannot open /dev/fuse: ") + std::strerror(errno);
            return;
        }
        ::close(fuse);
        if (::geteuid() != 0 && detail::onPath("fusermount3").empty()) {
            why_ = "fusermount3 not found on PATH (Debian: fuse3), needed to mount without root";
            return;
        }
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp replaces the XXXXXX in this string in place, so pattern holds the real folder
        // name afterwards. An empty TMPDIR counts as unset.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/faultfs-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            why_ = "cannot create a temporary folder in " + pattern + ": " + std::strerror(errno);
            return;
        }
        // mountinfo shows the resolved path.
        if (char* real = ::realpath(pattern.c_str(), nullptr)) {
            dir_ = real;
            std::free(real);
        } else {
            dir_ = pattern;
        }
        const std::string mountPoint = dir_ + "/mnt";
        rulesFile_ = dir_ + "/rules";
        logFile_ = dir_ + "/log";
        errFile_ = dir_ + "/stderr";
        if (::mkdir(mountPoint.c_str(), 0755) != 0 || !detail::writeFile(rulesFile_, rules)) {
            why_ = "cannot prepare " + dir_ + ": " + std::strerror(errno);
            removeFiles();
            return;
        }
        // Set before the child starts, so that stop() can undo a mount even when the constructor
        // gives up waiting for it.
        mountDir_ = mountPoint;
        const int errFd = ::open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        child_ = detail::spawn({binary, sourceDir, mountPoint, rulesFile_, logFile_}, errFd, true);
        if (errFd >= 0)
            ::close(errFd);
        if (child_ < 0) {
            why_ = std::string("cannot start faultfs: ") + std::strerror(errno);
            child_ = 0;
            removeFiles();
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + mountTimeout;
        for (;;) {
            int status = 0;
            // The exit is checked before the mount, so a child that has already ended is reported
            // at once instead of after the full timeout.
            if (::waitpid(child_, &status, WNOHANG) == child_) {
                // The child has been reaped and its id may be reused, so stop() must not signal
                // it.
                child_ = 0;
                // Exit code 64 marks refused arguments; any other ending, such as 127 from a
                // failed exec, is reported as an early exit.
                rejected_ = WIFEXITED(status) && WEXITSTATUS(status) == 64;
                why_ = (rejected_ ? "faultfs rejected its arguments: "
                                  : "faultfs exited before the mount appeared (" + describe(status) + "): ")
                    + detail::readFile(errFile_);
                removeFiles();
                return;
            }
            if (detail::fuseMountedAt(mountPoint))
                break;
            if (std::chrono::steady_clock::now() >= deadline) {
                // The error file is read before stop(), which deletes it.
                why_ = "the faultfs mount did not appear within " + std::to_string(mountTimeout.count())
                    + " ms: " + detail::readFile(errFile_);
                stop();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Set only once the mount is visible, and this is what makes available() true.
        mountPoint_ = mountPoint;
    }

    ~FaultFs() { stop(); }

    FaultFs(const FaultFs&) = delete;
    FaultFs& operator=(const FaultFs&) = delete;

    bool available() const { return !mountPoint_.empty(); }
    const std::string& whyUnavailable() const { return why_; }
    // A test bug (bad rule, missing source folder) rather than a machine without FUSE.
    bool rulesRejected() const { return rejected_; }
    const std::string& mountPoint() const { return mountPoint_; }
    // Needs a mount: while mountPoint_ is empty, "a.xml" would give "/a.xml" in the root folder.
    std::string path(std::string_view relative) const { return mountPoint_ + "/" + std::string(relative); }

    // Complete lines only: faultfs may be writing the next one.
    std::vector<std::string> logLines() const
    {
        std::vector<std::string> lines;
        if (logFile_.empty())
            return lines;
        const std::string text = detail::readFile(logFile_);
        std::size_t start = 0;
        // Text after the last newline is left out, so "x\ny" gives only "x". A later call reads
        // the file from the start again and picks up the finished line.
        for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    // For events that come after the call that caused them (release is sent when the
    // kernel gets round to it). A bound, not a timing expectation: false means it never came.
    bool waitForLog(const std::function<bool(const std::vector<std::string>&)>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // The condition gets the whole log since the start, so a line written before this call
            // satisfies it too. It is tested before the deadline, at least once.
            if (condition(logLines()))
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    bool waitForLogLine(std::string_view line, std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        return waitForLog(
            [line](const std::vector<std::string>& lines) {
                // The whole line must match; waitForLogPrefix takes the beginning of one.
                // Capturing the view is enough because waitForLog is done with the lambda when it
                // returns.
                for (const auto& each : lines) {
                    if (each == line)
                        return true;
                }
                return false;
            },
            limit);
    }

    // What faultfs served since the last call (its SIGUSR1 report): the
    // count of each kind of operation ("getattr", "open", "read", "opendir",
    // "readdir", "ops") and the figures on those in flight; empty when no
    // report came.
    std::map<std::string, double> traffic() const
    {
        // Collects the reports written so far. One without its newline is still being written and
        // is not counted.
        const auto reports = [this] {
            const std::string text = detail::readFile(errFile_);
            std::vector<std::string> lines;
            std::size_t at = 0;
            for (auto found = text.find("stats ", at); found != std::string::npos; found = text.find("stats ", at)) {
                const auto end = text.find('\n', found);
                if (end == std::string::npos)
                    break;
                lines.push_back(text.substr(found, end - found));
                at = end;
            }
            return lines;
        };
        // Counted before the signal goes out, so that one more report than this means a new one
        // has come.
        const std::size_t before = reports().size();
        ::kill(child_, SIGUSR1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reports().size() == before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const std::vector<std::string> lines = reports();
        std::map<std::string, double> figures;
        if (lines.size() == before)
            return figures;
        // The 6 skips "stats ". From "stats open=2 read=5" the map gets open = 2 and read = 5;
        // words without an equals sign are passed over.
        std::istringstream words(lines.back().substr(6));
        for (std::string word; words >> word;) {
            const auto equals = word.find('=');
            if (equals != std::string::npos)
                figures[word.substr(0, equals)] = std::stod(word.substr(equals + 1));
        }
        return figures;
    }

    // A line that starts with prefix.
    bool waitForLogPrefix(std::string_view prefix, std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        return waitForLog(
            [prefix](const std::vector<std::string>& lines) {
                return std::any_of(lines.begin(), lines.end(),
                                   [prefix](const std::string& each) { return each.starts_with(prefix); });
            },
            limit);
    }

private:
    static std::string describe(int status)
    {
        if (WIFEXITED(status))
            return "exit code " + std::to_string(WEXITSTATUS(status));
        if (WIFSIGNALED(status))
            return std::string("signal ") + strsignal(WTERMSIG(status));
        return "status " + std::to_string(status);
    }

    // Does nothing when no FUSE mount is listed at the folder, so stop() can call it twice. Root
    // unmounts directly; without root, or if that fails, fusermount3 does it.
    void detach() const
    {
        if (mountDir_.empty() || !detail::fuseMountedAt(mountDir_))
            return;
        if (::geteuid() == 0 && ::umount2(mountDir_.c_str(), MNT_DETACH) == 0)
            return;
        const std::string fusermount = detail::onPath("fusermount3");
        if (fusermount.empty())
            return;
        // -z asks for a lazy unmount, like MNT_DETACH: the mount leaves the tree at once even
        // while files on it are open.
        const pid_t pid = detail::spawn({fusermount, "-u", "-z", mountDir_}, -1, false);
        int status = 0;
        if (pid > 0 && !detail::reapWithin(pid, std::chrono::seconds(10), status)) {
            ::kill(pid, SIGKILL);
            detail::reapWithin(pid, std::chrono::seconds(10), status);
        }
    }

    // Detach first so nothing new reaches the daemon, then stop it; SIGTERM also ends
    // any stall it is serving.
    void stop()
    {
        detach();
        if (child_ > 0) {
            int status = 0;
            ::kill(child_, SIGTERM);
            // SIGTERM gets ten seconds before SIGKILL, and the wait after that is bounded too, so
            // a child that cannot be ended does not hang the test.
            if (!detail::reapWithin(child_, std::chrono::seconds(10), status)) {
                ::kill(child_, SIGKILL);
                detail::reapWithin(child_, std::chrono::seconds(10), status);
            }
            child_ = 0;
        }
        // The mount may have appeared after the first check, for instance when the constructor
        // timed out just before it, so it is looked for again once the child has been dealt with.
        detach();
        mountPoint_.clear();
        removeFiles();
    }

    // The files and the mount folder go before the folder that holds them, as rmdir removes only
    // empty folders. Clearing the names makes a second call harmless, which happens when the
    // destructor runs after a failed constructor.
    void removeFiles()
    {
        for (const auto* file : {&rulesFile_, &logFile_, &errFile_}) {
            if (!file->empty())
                ::unlink(file->c_str());
        }
        if (!mountDir_.empty())
            ::rmdir(mountDir_.c_str());
        if (!dir_.empty())
            ::rmdir(dir_.c_str());
        rulesFile_.clear();
        logFile_.clear();
        errFile_.clear();
        mountDir_.clear();
        dir_.clear();
    }

    std::string why_;
    bool rejected_ = false;
    // 0 while there is no child to signal or reap.
    pid_t child_ = 0;
    std::string dir_;
    // The folder to unmount and remove, known before the mount exists; mountPoint_ is filled only
    // while the mount is usable.
    std::string mountDir_;
    std::string mountPoint_;
    std::string rulesFile_;
    std::string logFile_;
    std::string errFile_;
};

#else

// Takes the same constructor arguments, so a test that skips when available() is false compiles
// here unchanged. Nothing is started, and the waits return false at once.
class FaultFs {
public:
    FaultFs(std::string, std::string, std::string_view, std::chrono::milliseconds = std::chrono::seconds(10)) {}
    bool available() const { return false; }
    const std::string& whyUnavailable() const { return why_; }
    bool rulesRejected() const { return false; }
    const std::string& mountPoint() const { return mountPoint_; }
    std::string path(std::string_view) const { return {}; }
    std::vector<std::string> logLines() const { return {}; }
    bool waitForLog(const std::function<bool(const std::vector<std::string>&)>&,
                    std::chrono::milliseconds = std::chrono::seconds(10)) const
    {
        return false;
    }
    bool waitForLogLine(std::string_view, std::chrono::milliseconds = std::chrono::seconds(10)) const { return false; }

private:
    std::string why_ = "faultfs needs FUSE on Linux";
    std::string mountPoint_;
};

#endif

} // namespace faultfs
