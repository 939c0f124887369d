#pragma once

// Process environment variables changed for one scope: the code under test
// reads them (the XDG folders, the session bus), and the next test must
// find them as they were.

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <optional>

namespace support {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment()
    {
        // Backwards, so that a variable changed twice ends as it began.
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
            if (it->value)
                qputenv(it->name.constData(), *it->value);
            else
                qunsetenv(it->name.constData());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const char* name, const QByteArray& value)
    {
        save(name);
        qputenv(name, value);
    }
    void unset(const char* name)
    {
        save(name);
        qunsetenv(name);
    }

private:
    struct Saved {
        QByteArray name;
        std::optional<QByteArray> value;
    };

    void save(const char* name)
    {
        saved_.append({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
    }

    QList<Saved> saved_;
};

} // namespace support
