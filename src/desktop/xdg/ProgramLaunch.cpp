#include "desktop/xdg/ProgramLaunch.h"

#include "desktop/xdg/DesktopEntries.h"
#include "desktop/xdg/ExecLine.h"
#include "desktop/xdg/SessionBus.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace desktop {

namespace {

constexpr char busVariable[] = "DBUS_SESSION_BUS_ADDRESS";

bool survivesDecoding(const QByteArray& bytes)
{
    // Bytes that are invalid in the file name encoding are replaced when decoded: under UTF-8 a
    // lone E4 comes back as EF BF BD, so the comparison fails.
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

// Our environment as the started program gets it: without the stand-in
// that only keeps our own process from autolaunching a bus.
std::vector<char*> programEnvironment()
{
    const bool dropBus = busAddressIsStandIn();
    std::vector<char*> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // sizeof counts the closing zero, so one less is the length of the name. The test for '='
        // keeps a longer variable with the same beginning.
        const bool isBus =
            std::strncmp(*entry, busVariable, sizeof busVariable - 1) == 0 && (*entry)[sizeof busVariable - 1] == '=';
        if (!(dropBus && isBus))
            env.push_back(*entry);
    }
    env.push_back(nullptr);
    return env;
}

// The child only makes async-signal-safe calls: everything it touches is
// prepared before the fork. A grandchild runs the program so that nobody
// has to reap it; a close-on-exec pipe tells whether the exec worked.
bool spawnDetachedRaw(const QByteArrayList& argv, const QByteArray& workingDir)
{
    // Holds pointers into argv's own buffers, so argv must stay unchanged until the fork.
    std::vector<char*> args;
    args.reserve(static_cast<size_t>(argv.size()) + 1);
    for (const QByteArray& arg : argv)
        args.push_back(const_cast<char*>(arg.constData()));
    args.push_back(nullptr);
    const char* dir = workingDir.isEmpty() ? nullptr : workingDir.constData();
    std::vector<char*> env = programEnvironment();

    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(status[0]);
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            // The signal mask survives an exec, so signals blocked here would stay blocked in the
            // program.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            // A failed chdir skips the exec, and errno then tells of whichever call failed.
            if (dir == nullptr || chdir(dir) == 0)
                execve(args.front(), args.data(), env.data());
            const int error = errno;
            [[maybe_unused]] const ssize_t written = write(status[1], &error, sizeof error);
            // Unlike exit(), runs none of the exit handlers copied from the parent and flushes
            // none of its buffers.
            _exit(127);
        }
        if (grandchild < 0) {
            const int error = errno;
            [[maybe_unused]] const ssize_t written = write(status[1], &error, sizeof error);
        }
        _exit(0);
    }
    // While the parent held this end open, the read below would never see the end of the pipe.
    close(status[1]);
    bool started = false;
    if (child > 0) {
        int waitStatus = 0;
        // Waits only for the child in between, which exits right after its own fork.
        while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {}
        int error = 0;
        ssize_t got;
        do {
            got = read(status[0], &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        // A successful exec closes the last write end, so the read returns 0 bytes; a failure
        // sends an errno instead.
        started = got == 0;
    }
    close(status[0]);
    return started;
}

} // namespace

bool startDetachedExact(const QByteArrayList& argv, const QString& workingDir)
{
    if (argv.isEmpty())
        return false;
    // One argument that does not survive sends the whole list the raw way.
    if (std::all_of(argv.cbegin(), argv.cend(), survivesDecoding)) {
        QStringList args;
        for (qsizetype i = 1; i < argv.size(); ++i)
            args << QFile::decodeName(argv.at(i));
        QProcess process;
        process.setProgram(QFile::decodeName(argv.front()));
        process.setArguments(args);
        process.setWorkingDirectory(workingDir);
        // With no environment set, QProcess passes ours on unchanged.
        if (busAddressIsStandIn()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QLatin1String(busVariable));
            process.setProcessEnvironment(env);
        }
        return process.startDetached();
    }
    return spawnDetachedRaw(argv, QFile::encodeName(workingDir));
}

bool launchApplication(const DesktopEntry& app, const QByteArray& path, const XdgEnvironment& env)
{
    std::optional<QByteArrayList> argv = expandExecLine(app.exec, {path, app.name, app.icon, app.filePath});
    if (!argv)
        return false;
    const QString program = findProgram(QFile::decodeName(argv->front()), env);
    if (program.isEmpty())
        return false;
    (*argv)[0] = QFile::encodeName(program);
    // The program was resolved first, so a missing one fails here instead of opening a terminal in
    // vain. The result reads: terminal, -e, program, its arguments.
    if (app.terminal) {
        const QString terminal = findProgram(terminalProgram(), env);
        if (terminal.isEmpty())
            return false;
        *argv = QByteArrayList{QFile::encodeName(terminal), QByteArrayLiteral("-e")} + *argv;
    }
    return startDetachedExact(*argv, app.workingDir);
}

} // namespace desktop
