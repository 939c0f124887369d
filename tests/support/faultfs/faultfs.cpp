// faultfs: a read-only FUSE mirror of a folder that injects faults a real disk
// cannot produce on demand (stale sizes, chosen errno values, stalls).
//
//   faultfs SOURCE_DIR MOUNTPOINT RULES_FILE [LOG_FILE]
//
// Runs in the foreground, multithreaded; exit code 64 means bad arguments or
// rules (nothing was mounted). RULES_FILE holds one rule a line, # comments:
//
//   stale-size NAME BYTES [always]       stat reports BYTES until a read was served past
//                                        it (a cached size that what is read renews), or
//                                        with "always" for ever; reads go to the real end
//   open-error NAME ERRNO COUNT          the first COUNT opens fail with ERRNO
//   read-error NAME ERRNO COUNT [OFFSET] the first COUNT reads at or past OFFSET fail
//   open-delay NAME MILLISECONDS         every open stalls that long
//   read-delay NAME MILLISECONDS         every read stalls that long
//   direct-io NAME                       bypass the page cache, so every read is logged
//   readdir-error ERRNO AFTER [COUNT [DIR]]  listings deliver AFTER names, then fail
//   opendir-error DIR ERRNO COUNT        the first COUNT opens of the folder fail
//   latency MICROSECONDS                 every lookup, getattr, open, read, opendir and
//                                        readdir waits that long, as on a share; requests
//                                        are served on up to 128 threads
//
// NAME is an fnmatch(3) pattern for the base name at any depth ("*" = every
// file), or for the path from the mount root when it holds a "/" ("/a.xml" = only
// the root's a.xml). DIR is "/" (the default: the root), a path from the root, or
// "*" for every folder. ERRNO is a name (EIO) or a number in 1..511, not ENOSYS.
// COUNT is a number or "always", counted per file (per listing for readdir-error).
// Of several rules of a kind, the first that matches and has count left applies.
// AFTER counts names; "." and ".." come first and are not counted; names come in
// byte order. A stall is only cut short by SIGKILL of the waiting thread or by
// shutdown. Names in rules and log escape space, backslash and controls as \ooo.
//
// SIGUSR1 writes what was served since the last one to standard error, in one
// line, and starts counting afresh: the operations by kind, and how many were in
// flight on average and at most ("stats getattr=N open=N read=N opendir=N
// readdir=N ops=N inflight_avg=X inflight_busy_avg=X inflight_max=N seconds=X").
//
// LOG_FILE, one line per call, written at once:
//   open PATH ok|ERRNAME            delay open PATH MS
//   read PATH OFFSET SIZE BYTES|ERRNAME   delay read PATH OFFSET SIZE MS
//   release PATH   opendir PATH ok|ERRNAME   readdir PATH OFFSET COUNT|ERRNAME   releasedir PATH

#define FUSE_USE_VERSION 35
#include <fuse.h>
#include <fuse_lowlevel.h>

#include "FaultFs.h" // for the name escapes tests share

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int usageExit = 64;

struct ErrnoName {
    const char* name;
    int value;
};

constexpr ErrnoName errnoNames[] = {
    {"EPERM", EPERM},
    {"ENOENT", ENOENT},
    {"EINTR", EINTR},
    {"EIO", EIO},
    {"ENXIO", ENXIO},
    {"E2BIG", E2BIG},
    {"EBADF", EBADF},
    {"EAGAIN", EAGAIN},
    {"EWOULDBLOCK", EWOULDBLOCK},
    {"ENOMEM", ENOMEM},
    {"EACCES", EACCES},
    {"EFAULT", EFAULT},
    {"EBUSY", EBUSY},
    {"EEXIST", EEXIST},
    {"EXDEV", EXDEV},
    {"ENODEV", ENODEV},
    {"ENOTDIR", ENOTDIR},
    {"EISDIR", EISDIR},
    {"EINVAL", EINVAL},
    {"ENFILE", ENFILE},
    {"EMFILE", EMFILE},
    {"ETXTBSY", ETXTBSY},
    {"EFBIG", EFBIG},
    {"ENOSPC", ENOSPC},
    {"ESPIPE", ESPIPE},
    {"EROFS", EROFS},
    {"EMLINK", EMLINK},
    {"EPIPE", EPIPE},
    {"ERANGE", ERANGE},
    {"EDEADLK", EDEADLK},
    {"ENAMETOOLONG", ENAMETOOLONG},
    {"ENOLCK", ENOLCK},
    {"ENOTEMPTY", ENOTEMPTY},
    {"ELOOP", ELOOP},
    {"ENODATA", ENODATA},
    {"EOVERFLOW", EOVERFLOW},
    {"EILSEQ", EILSEQ},
    {"EOPNOTSUPP", EOPNOTSUPP},
    {"ENOTSUP", ENOTSUP},
    {"ECONNABORTED", ECONNABORTED},
    {"ECONNRESET", ECONNRESET},
    {"ENOTCONN", ENOTCONN},
    {"ETIMEDOUT", ETIMEDOUT},
    {"EHOSTDOWN", EHOSTDOWN},
    {"EHOSTUNREACH", EHOSTUNREACH},
    {"ESTALE", ESTALE},
    {"EREMOTEIO", EREMOTEIO},
    {"EDQUOT", EDQUOT},
    {"ECANCELED", ECANCELED},
    {"ENOMEDIUM", ENOMEDIUM},
    {"EMEDIUMTYPE", EMEDIUMTYPE},
    {"EKEYEXPIRED", EKEYEXPIRED},
};

std::string errnoName(int value)
{
    for (const auto& entry : errnoNames) {
        if (entry.value == value)
            return entry.name;
    }
    return "E" + std::to_string(value);
}

enum class Kind {
    StaleSize,
    OpenError,
    ReadError,
    ReaddirError,
    OpendirError,
    OpenDelay,
    ReadDelay,
    DirectIo,
    Latency
};

constexpr long long unlimited = -1;

struct Rule {
    Kind kind{};
    std::string pattern;
    int error = 0;
    long long count = unlimited;
    long long value = 0;                   // bytes, milliseconds, microseconds, offset or entry count, by kind
    bool always = false;                   // stale-size: never renewed
    std::map<std::string, long long> used; // per path, so "first COUNT" holds for every matching file
};

struct State {
    int sourceFd = -1;
    int logFd = -1;
    std::vector<Rule> rules;
    std::mutex mutex;                  // guards Rule::used and sizeRenewed
    std::set<std::string> sizeRenewed; // stale-size paths served past their stale size
    long long latencyMicroseconds = 0; // of every operation, from a latency rule
};

State state;

// What was served since the last report: the operations by kind, and how many
// were in flight over time (a share's latency included).
class Traffic {
public:
    enum Op { Getattr, Open, Read, Opendir, Readdir, Kinds };

    void begin(Op op)
    {
        const std::lock_guard lock(mutex_);
        advance();
        ++count_[op];
        most_ = std::max(most_, ++inFlight_);
    }

    void end()
    {
        const std::lock_guard lock(mutex_);
        advance();
        --inFlight_;
    }

    // The line SIGUSR1 writes; counting starts afresh.
    std::string takeReport()
    {
        const std::lock_guard lock(mutex_);
        advance();
        static constexpr const char* names[Kinds] = {"getattr", "open", "read", "opendir", "readdir"};
        std::ostringstream line;
        line << "stats";
        long long total = 0;
        for (int op = 0; op < Kinds; ++op) {
            line << ' ' << names[op] << '=' << count_[op];
            total += count_[op];
        }
        const double seconds = std::chrono::duration<double>(last_ - since_).count();
        line << " ops=" << total << " inflight_avg=" << (seconds > 0 ? area_ / seconds : 0.0)
             << " inflight_busy_avg=" << (busy_ > 0 ? area_ / busy_ : 0.0) << " inflight_max=" << most_
             << " seconds=" << seconds << '\n';
        count_ = {};
        most_ = inFlight_;
        area_ = busy_ = 0;
        since_ = last_;
        return line.str();
    }

private:
    void advance()
    {
        const auto now = std::chrono::steady_clock::now();
        const double span = std::chrono::duration<double>(now - last_).count();
        area_ += span * inFlight_;
        if (inFlight_ > 0)
            busy_ += span;
        last_ = now;
    }

    std::mutex mutex_; // guards everything below
    std::array<long long, Kinds> count_{};
    int inFlight_ = 0;
    int most_ = 0;
    double area_ = 0; // in-flight operations times seconds
    double busy_ = 0; // seconds with one or more in flight
    std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_ = since_;
};

Traffic traffic;

// One operation served: counted while it lasts, after the share's latency.
class Serving {
public:
    explicit Serving(Traffic::Op op)
    {
        traffic.begin(op);
        if (state.latencyMicroseconds > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(state.latencyMicroseconds));
    }
    ~Serving() { traffic.end(); }
    Serving(const Serving&) = delete;
    Serving& operator=(const Serving&) = delete;
};

using faultfs::escape;

void logLine(const std::string& line)
{
    if (state.logFd < 0)
        return;
    const std::string withEnd = line + '\n';
    // One write per line with O_APPEND: lines from concurrent requests never interleave.
    const ssize_t ignored = ::write(state.logFd, withEnd.data(), withEnd.size());
    (void)ignored;
}

const char* relative(const char* path)
{
    return path[1] == '\0' ? "." : path + 1;
}

bool nameMatches(const std::string& pattern, std::string_view path)
{
    const std::string rel(path.substr(1));
    if (pattern.find('/') != std::string::npos) {
        const std::string_view trimmed =
            pattern.front() == '/' ? std::string_view(pattern).substr(1) : std::string_view(pattern);
        return fnmatch(std::string(trimmed).c_str(), rel.c_str(), FNM_PATHNAME) == 0;
    }
    const auto slash = rel.rfind('/');
    const std::string base = slash == std::string::npos ? rel : rel.substr(slash + 1);
    return fnmatch(pattern.c_str(), base.c_str(), 0) == 0;
}

bool dirMatches(const std::string& pattern, std::string_view path)
{
    if (path == "/")
        return pattern == "/" || pattern == "*";
    return pattern != "/" && nameMatches(pattern, path);
}

// The first rule of a kind that matches and still has count left; it is used up by one.
Rule* takeRule(Kind kind, std::string_view path, bool directory, long long offset = 0)
{
    std::lock_guard lock(state.mutex);
    for (auto& rule : state.rules) {
        if (rule.kind != kind)
            continue;
        if (!(directory ? dirMatches(rule.pattern, path) : nameMatches(rule.pattern, path)))
            continue;
        if (kind == Kind::ReadError && offset < rule.value)
            continue;
        if (rule.count != unlimited) {
            auto& used = rule.used[std::string(path)];
            if (used >= rule.count)
                continue;
            ++used;
        }
        return &rule;
    }
    return nullptr;
}

const Rule* findRule(Kind kind, std::string_view path)
{
    for (const auto& rule : state.rules) {
        if (rule.kind == kind && nameMatches(rule.pattern, path))
            return &rule;
    }
    return nullptr;
}

// Whether the thread that made the request is being killed (SIGKILL, or a core dump
// of its process). A request the daemon has read can only end by its reply, so the
// caller could not even die before the stall was over.
bool callerDying()
{
    std::ifstream in("/proc/" + std::to_string(fuse_get_context()->pid) + "/status");
    if (!in)
        return true;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) {
            const auto mask = std::strtoull(line.c_str() + 7, nullptr, 16);
            if (mask & (1ULL << (SIGKILL - 1)))
                return true;
        }
    }
    return false;
}

// Like a hard network mount: other signals do not cut it short, so the delay is a lower bound.
// It does end when the session shuts down, so a stall never holds up an unmount.
void stall(long long milliseconds)
{
    auto* session = fuse_get_session(fuse_get_context()->fuse);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!fuse_session_exited(session) && !(fuse_interrupted() && callerDying())) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(10)));
    }
}

// ---- rules file ----

std::optional<long long> parseNumber(std::string_view token)
{
    long long value = 0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc() || end != token.data() + token.size() || value < 0)
        return std::nullopt;
    return value;
}

std::optional<long long> parseCount(std::string_view token)
{
    if (token == "always")
        return unlimited;
    return parseNumber(token);
}

std::optional<int> parseErrno(std::string_view token)
{
    int value = 0;
    if (auto number = parseNumber(token)) {
        if (*number > INT_MAX)
            return std::nullopt;
        value = static_cast<int>(*number);
    } else {
        for (const auto& entry : errnoNames) {
            if (token == entry.name)
                value = entry.value;
        }
    }
    // The kernel refuses replies outside 1..511 and leaves the request pending; ENOSYS
    // tells it to stop sending that operation at all.
    if (value <= 0 || value >= 512 || value == ENOSYS)
        return std::nullopt;
    return value;
}

bool parseRules(const char* file, std::string& message)
{
    std::ifstream in(file);
    if (!in) {
        message = std::string("cannot read rules file ") + file + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::vector<std::string> tokens;
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            if (word.front() == '#')
                break;
            tokens.push_back(word);
        }
        if (tokens.empty())
            continue;
        const auto fail = [&](const std::string& why) {
            message = std::string(file) + ":" + std::to_string(number) + ": " + why + ": " + line;
            return false;
        };
        const auto argc = tokens.size() - 1;
        const std::string& verb = tokens[0];
        Rule rule;
        if (verb == "stale-size" && argc == 3) {
            if (tokens[3] != "always")
                return fail("expected NAME BYTES [always]");
            rule.always = true;
        }
        if (verb == "stale-size" || verb == "open-delay" || verb == "read-delay") {
            if (argc != 2 && !(rule.always && argc == 3))
                return fail("expected NAME and a number");
            rule.kind = verb == "stale-size" ? Kind::StaleSize
                : verb == "open-delay"       ? Kind::OpenDelay
                                             : Kind::ReadDelay;
            rule.pattern = faultfs::detail::unescapeOctal(tokens[1]);
            const auto value = parseNumber(tokens[2]);
            if (!value)
                return fail("not a number: " + tokens[2]);
            rule.value = *value;
        } else if (verb == "open-error" || verb == "read-error") {
            const bool read = verb == "read-error";
            if (argc != 3 && !(read && argc == 4))
                return fail(read ? "expected NAME ERRNO COUNT [OFFSET]" : "expected NAME ERRNO COUNT");
            rule.kind = read ? Kind::ReadError : Kind::OpenError;
            rule.pattern = faultfs::detail::unescapeOctal(tokens[1]);
            const auto error = parseErrno(tokens[2]);
            const auto count = parseCount(tokens[3]);
            if (!error)
                return fail("not an errno in 1..511 other than ENOSYS: " + tokens[2]);
            if (!count)
                return fail("not a count: " + tokens[3]);
            rule.error = *error;
            rule.count = *count;
            if (argc == 4) {
                const auto offset = parseNumber(tokens[4]);
                if (!offset)
                    return fail("not an offset: " + tokens[4]);
                rule.value = *offset;
            }
        } else if (verb == "readdir-error") {
            if (argc < 2 || argc > 4)
                return fail("expected ERRNO AFTER [COUNT [DIR]]");
            rule.kind = Kind::ReaddirError;
            const auto error = parseErrno(tokens[1]);
            const auto after = parseNumber(tokens[2]);
            if (!error)
                return fail("not an errno in 1..511 other than ENOSYS: " + tokens[1]);
            if (!after)
                return fail("not a number: " + tokens[2]);
            rule.error = *error;
            rule.value = *after;
            if (argc >= 3) {
                const auto count = parseCount(tokens[3]);
                if (!count)
                    return fail("not a count: " + tokens[3]);
                rule.count = *count;
            }
            rule.pattern = argc == 4 ? faultfs::detail::unescapeOctal(tokens[4]) : "/";
        } else if (verb == "opendir-error") {
            if (argc != 3)
                return fail("expected DIR ERRNO COUNT");
            rule.kind = Kind::OpendirError;
            rule.pattern = faultfs::detail::unescapeOctal(tokens[1]);
            const auto error = parseErrno(tokens[2]);
            const auto count = parseCount(tokens[3]);
            if (!error)
                return fail("not an errno in 1..511 other than ENOSYS: " + tokens[2]);
            if (!count)
                return fail("not a count: " + tokens[3]);
            rule.error = *error;
            rule.count = *count;
        } else if (verb == "latency") {
            if (argc != 1)
                return fail("expected MICROSECONDS");
            rule.kind = Kind::Latency;
            const auto value = parseNumber(tokens[1]);
            if (!value)
                return fail("not a number: " + tokens[1]);
            rule.value = *value;
        } else if (verb == "direct-io") {
            if (argc != 1)
                return fail("expected NAME");
            rule.kind = Kind::DirectIo;
            rule.pattern = faultfs::detail::unescapeOctal(tokens[1]);
        } else {
            return fail("unknown rule " + verb);
        }
        state.rules.push_back(std::move(rule));
    }
    return true;
}

// ---- operations ----

void* opInit(fuse_conn_info*, fuse_config* config)
{
    // Every stat must reach us: a cached size would hide a stale-size rule and a
    // cached lookup would hide a changed source.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->use_ino = 1;
    config->kernel_cache = 0;
    return nullptr;
}

int opGetattr(const char* path, struct stat* st, fuse_file_info* fi)
{
    const Serving serving(Traffic::Getattr);
    const int result =
        fi ? ::fstat(static_cast<int>(fi->fh), st) : ::fstatat(state.sourceFd, relative(path), st, AT_SYMLINK_NOFOLLOW);
    if (result != 0)
        return -errno;
    if (S_ISREG(st->st_mode)) {
        const auto* rule = findRule(Kind::StaleSize, path);
        const std::lock_guard lock(state.mutex);
        if (rule != nullptr && (rule->always || state.sizeRenewed.count(path) == 0)) {
            st->st_size = rule->value;
            st->st_blocks = (rule->value + 511) / 512;
        }
    }
    return 0;
}

int opReadlink(const char* path, char* buffer, size_t size)
{
    const Serving serving(Traffic::Getattr);
    if (size == 0)
        return -EINVAL;
    const ssize_t length = ::readlinkat(state.sourceFd, relative(path), buffer, size - 1);
    if (length < 0)
        return -errno;
    buffer[length] = '\0';
    return 0;
}

int opOpen(const char* path, fuse_file_info* fi)
{
    const Serving serving(Traffic::Open);
    if ((fi->flags & O_ACCMODE) != O_RDONLY || (fi->flags & O_TRUNC))
        return -EROFS;
    if (const auto* delay = takeRule(Kind::OpenDelay, path, false)) {
        logLine("delay open " + escape(path) + " " + std::to_string(delay->value));
        stall(delay->value);
    }
    if (const auto* rule = takeRule(Kind::OpenError, path, false)) {
        logLine("open " + escape(path) + " " + errnoName(rule->error));
        return -rule->error;
    }
    const int fd = ::openat(state.sourceFd, relative(path), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        logLine("open " + escape(path) + " " + errnoName(error));
        return -error;
    }
    fi->fh = static_cast<uint64_t>(fd);
    // Without direct_io the kernel serves reads from its cache, clipped at the reported size.
    fi->direct_io = findRule(Kind::StaleSize, path) || findRule(Kind::ReadError, path)
        || findRule(Kind::ReadDelay, path) || findRule(Kind::DirectIo, path);
    fi->keep_cache = 0;
    logLine("open " + escape(path) + " ok");
    return 0;
}

int opRead(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi)
{
    const Serving serving(Traffic::Read);
    const std::string where = escape(path) + " " + std::to_string(offset) + " " + std::to_string(size);
    if (const auto* delay = takeRule(Kind::ReadDelay, path, false)) {
        logLine("delay read " + where + " " + std::to_string(delay->value));
        stall(delay->value);
    }
    if (const auto* rule = takeRule(Kind::ReadError, path, false, offset)) {
        logLine("read " + where + " " + errnoName(rule->error));
        return -rule->error;
    }
    size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(static_cast<int>(fi->fh), buffer + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            logLine("read " + where + " " + errnoName(error));
            return -error;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    logLine("read " + where + " " + std::to_string(done));
    if (const auto* rule = findRule(Kind::StaleSize, path); rule != nullptr && offset + off_t(done) > rule->value) {
        const std::lock_guard lock(state.mutex);
        state.sizeRenewed.insert(path);
    }
    return static_cast<int>(done);
}

int opRelease(const char* path, fuse_file_info* fi)
{
    ::close(static_cast<int>(fi->fh));
    logLine("release " + escape(path));
    return 0;
}

struct Entry {
    std::string name;
    ino_t inode;
    mode_t type;
};

struct DirHandle {
    std::vector<Entry> entries; // ".", ".." and then the names in byte order, so AFTER is predictable
    std::size_t failAt = 0;
    int error = 0; // 0: the listing ends normally
};

int opOpendir(const char* path, fuse_file_info* fi)
{
    const Serving serving(Traffic::Opendir);
    if (const auto* rule = takeRule(Kind::OpendirError, path, true)) {
        logLine("opendir " + escape(path) + " " + errnoName(rule->error));
        return -rule->error;
    }
    const int fd = ::openat(state.sourceFd, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        logLine("opendir " + escape(path) + " " + errnoName(error));
        return -error;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    auto handle = std::make_unique<DirHandle>();
    // glibc's readdir skips entries whose inode is 0, so these need real ones.
    struct stat self {};
    struct stat parent {};
    ::fstat(fd, &self);
    ::fstatat(fd, "..", &parent, 0);
    handle->entries.push_back({".", self.st_ino ? self.st_ino : 1, S_IFDIR});
    handle->entries.push_back({"..", parent.st_ino ? parent.st_ino : 1, S_IFDIR});
    std::vector<Entry> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        mode_t type = DTTOIF(entry->d_type);
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = st.st_mode & S_IFMT;
        }
        names.push_back({std::string(name), entry->d_ino, type});
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    handle->entries.insert(handle->entries.end(), names.begin(), names.end());
    handle->failAt = handle->entries.size();
    if (const auto* rule = takeRule(Kind::ReaddirError, path, true)) {
        // AFTER counts real names; "." and ".." always come first.
        handle->failAt = std::min<std::size_t>(handle->entries.size(), static_cast<std::size_t>(rule->value) + 2);
        handle->error = rule->error;
    }
    fi->fh = reinterpret_cast<uint64_t>(handle.release());
    logLine("opendir " + escape(path) + " ok");
    return 0;
}

int opReaddir(const char* path, void* buffer, fuse_fill_dir_t filler, off_t offset, fuse_file_info* fi,
              fuse_readdir_flags)
{
    const Serving serving(Traffic::Readdir);
    auto* handle = reinterpret_cast<DirHandle*>(fi->fh);
    auto index = static_cast<std::size_t>(offset);
    // The error comes on a call of its own: one that delivered entries would have them
    // returned by getdents and the error dropped.
    if (handle->error != 0 && index >= handle->failAt) {
        logLine("readdir " + escape(path) + " " + std::to_string(offset) + " " + errnoName(handle->error));
        return -handle->error;
    }
    std::size_t delivered = 0;
    for (; index < handle->failAt; ++index) {
        const auto& entry = handle->entries[index];
        struct stat st {};
        st.st_ino = entry.inode;
        st.st_mode = entry.type;
        if (filler(buffer, entry.name.c_str(), &st, static_cast<off_t>(index + 1), static_cast<fuse_fill_dir_flags>(0))
            != 0)
            break;
        ++delivered;
    }
    logLine("readdir " + escape(path) + " " + std::to_string(offset) + " " + std::to_string(delivered));
    return 0;
}

int opReleasedir(const char* path, fuse_file_info* fi)
{
    delete reinterpret_cast<DirHandle*>(fi->fh);
    logLine("releasedir " + escape(path));
    return 0;
}

int opStatfs(const char*, struct statvfs* st)
{
    return ::fstatvfs(state.sourceFd, st) == 0 ? 0 : -errno;
}

// The mount is read-only already; these answer anyone who gets past that.
int refuseMknod(const char*, mode_t, dev_t)
{
    return -EROFS;
}
int refuseMkdir(const char*, mode_t)
{
    return -EROFS;
}
int refusePath(const char*)
{
    return -EROFS;
}
int refuseTwoPaths(const char*, const char*)
{
    return -EROFS;
}
int refuseRename(const char*, const char*, unsigned int)
{
    return -EROFS;
}
int refuseChmod(const char*, mode_t, fuse_file_info*)
{
    return -EROFS;
}
int refuseChown(const char*, uid_t, gid_t, fuse_file_info*)
{
    return -EROFS;
}
int refuseTruncate(const char*, off_t, fuse_file_info*)
{
    return -EROFS;
}
int refuseWrite(const char*, const char*, size_t, off_t, fuse_file_info*)
{
    return -EROFS;
}
int refuseSetxattr(const char*, const char*, const char*, size_t, int)
{
    return -EROFS;
}
int refuseRemovexattr(const char*, const char*)
{
    return -EROFS;
}
int refuseCreate(const char*, mode_t, fuse_file_info*)
{
    return -EROFS;
}
int refuseFallocate(const char*, int, off_t, off_t, fuse_file_info*)
{
    return -EROFS;
}

fuse_operations operations()
{
    fuse_operations ops{};
    ops.init = opInit;
    ops.getattr = opGetattr;
    ops.readlink = opReadlink;
    ops.open = opOpen;
    ops.read = opRead;
    ops.release = opRelease;
    ops.opendir = opOpendir;
    ops.readdir = opReaddir;
    ops.releasedir = opReleasedir;
    ops.statfs = opStatfs;
    ops.mknod = refuseMknod;
    ops.mkdir = refuseMkdir;
    ops.unlink = refusePath;
    ops.rmdir = refusePath;
    ops.symlink = refuseTwoPaths;
    ops.link = refuseTwoPaths;
    ops.rename = refuseRename;
    ops.chmod = refuseChmod;
    ops.chown = refuseChown;
    ops.truncate = refuseTruncate;
    ops.write = refuseWrite;
    ops.setxattr = refuseSetxattr;
    ops.removexattr = refuseRemovexattr;
    ops.create = refuseCreate;
    ops.fallocate = refuseFallocate;
    return ops;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR MOUNTPOINT RULES_FILE [LOG_FILE]\n", argv[0]);
        return usageExit;
    }
    state.sourceFd = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (state.sourceFd < 0) {
        std::fprintf(stderr, "faultfs: cannot open source folder %s: %s\n", argv[1], std::strerror(errno));
        return usageExit;
    }
    std::string message;
    if (!parseRules(argv[3], message)) {
        std::fprintf(stderr, "faultfs: %s\n", message.c_str());
        return usageExit;
    }
    if (argc == 5) {
        state.logFd = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (state.logFd < 0) {
            std::fprintf(stderr, "faultfs: cannot open log file %s: %s\n", argv[4], std::strerror(errno));
            return usageExit;
        }
    }
    for (const Rule& rule : state.rules) {
        if (rule.kind == Kind::Latency)
            state.latencyMicroseconds = rule.value;
    }
    // Reports on SIGUSR1 come from a thread of their own, which alone takes it.
    sigset_t report;
    sigemptyset(&report);
    sigaddset(&report, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &report, nullptr);
    std::thread([report] {
        for (int signal = 0; sigwait(&report, &signal) == 0;) {
            const std::string line = traffic.takeReport();
            const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
            (void)ignored;
        }
    }).detach();
    std::string program = argv[0];
    std::string foreground = "-f";
    std::string option = "-o";
    std::string options = "ro,default_permissions,fsname=faultfs,subtype=faultfs";
    // A share answers many requests at once: the file system is not to be the bound.
    if (state.latencyMicroseconds > 0)
        options += ",max_threads=128";
    std::string mountPoint = argv[2];
    char* fuseArgv[] = {program.data(), foreground.data(), option.data(), options.data(), mountPoint.data(), nullptr};
    const fuse_operations ops = operations();
    return fuse_main(5, fuseArgv, &ops, nullptr);
}
