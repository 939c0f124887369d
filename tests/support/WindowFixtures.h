#pragma once

// Shared pieces of the window tests: real folders with files, a window
// started in such a folder, and recorders for what the program shows and
// opens.

#include "SearchRun.h"
#include "Unit1.h"
#include "platform/SysCalls.h"
#include "search/ahead/SearchAhead.h"
#include "search/feed/FileFeed.h"
#include "search/feed/NameOrder.h"
#include "support/CallsOverride.h"
#include "support/Files.h"
#include "widgets/ErrorBox.h"
#include "widgets/NativeText.h"
#ifndef _WIN32
#include "support/Descriptors.h"
#endif

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace support {

// Every window test runs twice, the second time with SUCH_TEST_BACKEND=sync:
// the files read through the ring, and through plain calls.
inline const bool backendChosen = [] {
    if (qgetenv("SUCH_TEST_BACKEND") == "sync")
        search::FileFeed::preferredBackend() = search::FileFeed::Backend::Sync;
    return true;
}();

// The names of a folder's *.xml entries in name order, the order of the run.
inline QList<widgets::NativeText> nameOrder(const widgets::NativeText& folder)
{
    QList<widgets::NativeText> names;
#ifdef _WIN32
    WIN32_FIND_DATAW entry;
    const HANDLE find =
        ::FindFirstFileW((QStringLiteral("\\\\?\\") + folder + "\\*.xml").toStdWString().c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                names << QString::fromWCharArray(entry.cFileName);
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
#else
    if (DIR* d = ::opendir(folder.constData())) {
        while (dirent* e = ::readdir(d)) {
            const QByteArray name = e->d_name;
            if (name.size() >= 4 && name.right(4).toLower() == ".xml")
                names << name;
        }
        ::closedir(d);
    }
#endif
    std::sort(names.begin(), names.end(), [](const widgets::NativeText& a, const widgets::NativeText& b) {
        return search::nameBefore(widgets::toNativeString(a), widgets::toNativeString(b));
    });
    return names;
}

// The error a refused access gives: errno on Linux, the system's error
// code on Windows.
#ifdef _WIN32
inline constexpr int accessDenied = ERROR_ACCESS_DENIED;
#else
inline constexpr int accessDenied = EACCES;
#endif

// Runs f inside the next pass of pending messages, i.e. while a run started
// right after this call lets messages run after its first file. Queued on
// the window while there is one: a test that ends early drops what it left
// queued with its window, before the locals f uses are gone.
inline void queue(std::function<void()> f)
{
    QObject* context = Form1 != nullptr ? static_cast<QObject*>(Form1) : qApp;
    QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
}

// Runs f in the pass of pending messages that follows the n-th entry the
// next runs take: the workers read ahead, so a run's first pass comes while
// it waits for its first file. Left unused, it goes with the Session.
inline void queueAfterEntries(int n, std::function<void()> f)
{
    // The run calls a copy of the hook, so the count is kept outside it.
    afterEntryHook() = [n, f = std::move(f), taken = std::make_shared<int>(0)]() mutable {
        if (++*taken < n)
            return;
        queue(std::move(f));
        afterEntryHook() = nullptr;
    };
}

// Until no worker searches for a run any more: workers of a run that gave up
// finish the file at hand on their own, through the test's seams.
inline void waitForWorkers()
{
    for (int i = 0; i < 10000 && !search::SearchAhead::settled(); ++i) {
        QCoreApplication::processEvents();
        QTest::qSleep(1);
    }
}

// Keeps the process's current directory for the test's duration.
class CwdGuard {
public:
    CwdGuard() : saved_(QDir::currentPath()) {}
    ~CwdGuard() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

// Error boxes are recorded, not shown.
class ErrorBoxes {
public:
    QStringList texts;
    QStringList captions;

private:
    const platform::ScopedRestore<widgets::ErrorBoxHook> hook_{widgets::errorBoxHook(),
                                                               [this](const QString& text, const QString& caption) {
                                                                   texts << text;
                                                                   captions << caption;
                                                               }};
};

// Records every path the program opens, on whichever thread (on Windows in
// its plain form, the call takes the extended one); a path in `failing`
// fails with the given error (errno on Linux, the system's error code on
// Windows): an access error cannot be made on disk when running as root.
// Set `failing` before the run that is to meet it. Each open can be made to
// take delayMs, as on a slow disk: the workers then open no more than a few
// files while a test's pass runs.
#ifdef _WIN32
// A path the program opens, without the extended form's \\?\ in front.
inline QString plainPath(const wchar_t* path)
{
    QString plain = QString::fromWCharArray(path);
    if (plain.startsWith(QStringLiteral("\\\\?\\")))
        plain.remove(0, 4);
    return plain;
}
#endif

class OpenRecorder {
public:
    explicit OpenRecorder(int delayMs = 0) : delayMs_(delayMs)
    {
        current() = this;
#ifdef _WIN32
        platform::sys::calls().createFile = [](const wchar_t* path, DWORD access, DWORD share, DWORD disposition) {
            if (const int error = current()->record(plainPath(path))) {
                ::SetLastError(static_cast<DWORD>(error));
                return INVALID_HANDLE_VALUE;
            }
            return platform::sys::realCalls().createFile(path, access, share, disposition);
        };
#else
        platform::sys::calls().openAt = [](int folder, const char* path, int flags) {
            if (const int error = current()->record(QByteArray::fromStdString(support::openedPath(folder, path)))) {
                errno = error;
                return -1;
            }
            return platform::sys::realCalls().openAt(folder, path, flags);
        };
#endif
    }
    ~OpenRecorder()
    {
        waitForWorkers();
        current() = nullptr;
    }
    OpenRecorder(const OpenRecorder&) = delete;
    OpenRecorder& operator=(const OpenRecorder&) = delete;

    // In the order the opens began; the workers' opens interleave.
    QList<widgets::NativeText> opened() const
    {
        const std::lock_guard guard(lock_);
        return opened_;
    }
    QList<QPair<widgets::NativeText, int>> failing;

private:
    static OpenRecorder*& current()
    {
        static OpenRecorder* self = nullptr;
        return self;
    }
    // The error the open of path is to fail with, 0 for none.
    int record(const widgets::NativeText& path)
    {
        if (delayMs_ > 0)
            QTest::qSleep(delayMs_);
        const std::lock_guard guard(lock_);
        opened_ << path;
        for (const auto& [failingPath, error] : failing) {
            if (failingPath == path)
                return error;
        }
        return 0;
    }
    const int delayMs_;
    mutable std::mutex lock_;
    QList<widgets::NativeText> opened_;
    support::CallsOverride restore_;
};

// Runs `action` (on the worker's thread) just before the program opens the
// file at `path`, once: a file or folder taken away between the listing and
// the open, at a moment no timing could hit.
class BeforeOpen {
public:
    BeforeOpen(widgets::NativeText path, std::function<void()> action)
        : path_(std::move(path))
        , action_(std::move(action))
    {
        current() = this;
#ifdef _WIN32
        platform::sys::calls().createFile = [](const wchar_t* file, DWORD access, DWORD share, DWORD disposition) {
            current()->reached(plainPath(file));
            return platform::sys::realCalls().createFile(file, access, share, disposition);
        };
#else
        platform::sys::calls().openAt = [](int folder, const char* file, int flags) {
            current()->reached(QByteArray::fromStdString(support::openedPath(folder, file)));
            return platform::sys::realCalls().openAt(folder, file, flags);
        };
#endif
    }
    ~BeforeOpen()
    {
        waitForWorkers();
        current() = nullptr;
    }
    BeforeOpen(const BeforeOpen&) = delete;
    BeforeOpen& operator=(const BeforeOpen&) = delete;

private:
    static BeforeOpen*& current()
    {
        static BeforeOpen* self = nullptr;
        return self;
    }
    void reached(const widgets::NativeText& file)
    {
        if (file == path_ && !done_.exchange(true))
            action_();
    }

    widgets::NativeText path_;
    std::function<void()> action_;
    std::atomic<bool> done_{false};
    support::CallsOverride restore_;
};

// The grid's data rows as the system holds the names (an empty row 1 gives
// an empty list).
inline QList<widgets::NativeText> rows(const TForm1& form)
{
    QList<widgets::NativeText> r;
    for (int row = 1; row < form.StringGrid1->rowCount(); ++row)
        if (!form.StringGrid1->cell(row).isEmpty())
            r << form.StringGrid1->cell(row);
    return r;
}

// A window started in a fresh temporary folder (the process's current
// directory at start-up, as for the real program).
struct Session {
    QTemporaryDir dir;
    widgets::NativeText folder;
    CwdGuard cwd;
    std::unique_ptr<TForm1> form;

    Session() { folder = nativePath(dir.path()); }
    widgets::NativeText path(const widgets::NativeText& name) const { return folder + separator + name; }
    // What FolderPrefix is while the window lists the folder.
    widgets::NativeText prefix() const { return folder + separator; }
    void file(const widgets::NativeText& name, const QByteArray& content) { QVERIFY(writeFile(path(name), content)); }
    TForm1& start()
    {
        QDir::setCurrent(dir.path());
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        return *form;
    }
    ~Session()
    {
        afterEntryHook() = nullptr;
        Form1 = nullptr;
        form.reset();
        QCoreApplication::processEvents();
        // QTemporaryDir cannot remove names that are not valid UTF-8.
        support::removeTree(folder);
    }
};

// The window of s, shown and active, with text searched for.
inline TForm1& searchShown(Session& s, const QString& text)
{
    TForm1& form = s.start();
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form))
        qWarning("the window did not become active");
    form.Edit1->setText(text);
    return form;
}

inline QString panel(const TForm1& form, int i)
{
    return form.StatusBar1->panelText(i);
}

inline QString count(int n)
{
    return QString::number(n) + QStringLiteral(" Elemente gefunden");
}

// A burst of text changes, each queued by the one before it, so that the
// run a change starts takes the next one in its first pass: the runs nest
// as deep as they may. Even changes write `even`, odd ones `odd`.
class ChangeBurst {
public:
    ChangeBurst(TForm1& form, int changes, QString even, QString odd)
        : form_(form)
        , changes_(changes)
        , even_(std::move(even))
        , odd_(std::move(odd))
    {
    }

    // Sets `first`, whose run takes change 0; returns with the outermost run.
    void start(const QString& first)
    {
        queue([this] { change(0); });
        form_.Edit1->setText(first);
        // The program is sound either way: the main loop would take a
        // change a pass left queued. Said, so that a log shows it.
        if (made < changes_)
            qInfo("changes left to the main loop: %d", changes_ - made);
    }

    double stackPerLevel() const { return double(stackAt_.at(1) - stackAt_.at(MaxRunDepth)) / (MaxRunDepth - 1); }

    int made = 0;
    int deepest = 0;

private:
    void change(int i)
    {
        if (i + 1 < changes_)
            queue([this, i] { change(i + 1); });
        ++made;
        // The frame address, not a local's: a sanitizer build may keep
        // locals on a stack of its own on the heap.
        stackAt_.emplace(CurrentRunDepth(), quintptr(__builtin_frame_address(0)));
        deepest = std::max(deepest, CurrentRunDepth());
        form_.Edit1->setText(i % 2 ? odd_ : even_);
    }

    TForm1& form_;
    int changes_;
    QString even_;
    QString odd_;
    std::map<int, quintptr> stackAt_;
};

} // namespace support
