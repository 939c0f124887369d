/*
 * Checks how an input or output error gets its code and its German text. There are two ways in:
 * fromErrno translates a C error by its meaning, and fromCode takes a code as it is and looks up
 * its text. Both fall back to a text with the bare number when they know none. Each way has a
 * parameterised test with a table of cases, and the single tests cover encoding, catching and the
 * plain constructor.
 */
#include "platform/InOutError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using platform::EInOutError;

namespace {

struct ErrnoCase {
    // Becomes part of the test's name, for which GoogleTest accepts only letters, digits and
    // underscores, each name once per table.
    const char* name;
    int err;
    // For an errno without a mapping this is the errno itself.
    int code;
    std::string message;
};

class FromErrno : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(FromErrno, MapsByMeaning)
{
    const ErrnoCase& c = GetParam();
    const EInOutError e = EInOutError::fromErrno(c.err);
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.message(), c.message);
    // what() has to give the same text as message(), since a handler for std::exception sees
    // nothing else.
    EXPECT_STREQ(e.what(), c.message.c_str());
}

// Several errors share one code, such as ENOENT alone for a missing file but four for an invalid
// name. The code therefore does not determine the text: EACCES and EIO both end with code 5, one
// as "Dateizugriff verweigert", the other as "E/A-Fehler 5". The exception has to carry its
// message along.
INSTANTIATE_TEST_SUITE_P(
    Table, FromErrno,
    ::testing::Values(ErrnoCase{"NoEntry", ENOENT, platform::kFileNotFound, "Datei nicht gefunden"},
                      ErrnoCase{"NotADirectory", ENOTDIR, platform::kInvalidName, "Ungültiger Dateiname"},
                      ErrnoCase{"NameTooLong", ENAMETOOLONG, platform::kInvalidName, "Ungültiger Dateiname"},
                      ErrnoCase{"LinkLoop", ELOOP, platform::kInvalidName, "Ungültiger Dateiname"},
                      ErrnoCase{"Invalid", EINVAL, platform::kInvalidName, "Ungültiger Dateiname"},
                      ErrnoCase{"ProcessFiles", EMFILE, platform::kTooManyOpenFiles, "Zu viele geöffnete Dateien"},
                      ErrnoCase{"SystemFiles", ENFILE, platform::kTooManyOpenFiles, "Zu viele geöffnete Dateien"},
                      ErrnoCase{"Access", EACCES, platform::kAccessDenied, "Dateizugriff verweigert"},
                      ErrnoCase{"Permission", EPERM, platform::kAccessDenied, "Dateizugriff verweigert"},
                      // EIO has the number of the access code but not its meaning.
                      ErrnoCase{"InputOutput", EIO, EIO, "E/A-Fehler 5"},
                      ErrnoCase{"BadDescriptor", EBADF, EBADF, "E/A-Fehler 9"},
                      ErrnoCase{"IsDirectory", EISDIR, EISDIR, "E/A-Fehler 21"},
                      ErrnoCase{"NoSpace", ENOSPC, ENOSPC, "E/A-Fehler 28"},
                      ErrnoCase{"ReadOnlyFs", EROFS, EROFS, "E/A-Fehler 30"}),
    [](const ::testing::TestParamInfo<ErrnoCase>& info) { return info.param.name; });

struct CodeCase {
    const char* name;
    int code;
    std::string message;
};

class FromCode : public ::testing::TestWithParam<CodeCase> {};

TEST_P(FromCode, TableText)
{
    const CodeCase& c = GetParam();
    const EInOutError e = EInOutError::fromCode(c.code);
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.message(), c.message);
    // The free function and the exception have to agree on the text.
    EXPECT_EQ(platform::inOutMessage(c.code), c.message);
}

// Zero, negative numbers and gaps between known codes, such as 103, are no special cases: they
// keep their number and get the general text.
INSTANTIATE_TEST_SUITE_P(Table, FromCode,
                         ::testing::Values(CodeCase{"FileNotFound", 2, "Datei nicht gefunden"},
                                           CodeCase{"InvalidName", 3, "Ungültiger Dateiname"},
                                           CodeCase{"TooManyFiles", 4, "Zu viele geöffnete Dateien"},
                                           CodeCase{"AccessDenied", 5, "Dateizugriff verweigert"},
                                           CodeCase{"ReadPastEnd", 100, "Versuch hinter dem Dateiende zu lesen"},
                                           CodeCase{"NoSpace", 101, "Zu wenig Speicherplatz"},
                                           CodeCase{"BadNumber", 106, "Ungültige numerische Eingabe"},
                                           CodeCase{"Zero", 0, "E/A-Fehler 0"}, CodeCase{"One", 1, "E/A-Fehler 1"},
                                           CodeCase{"BetweenTableCodes", 103, "E/A-Fehler 103"},
                                           CodeCase{"Large", 12345, "E/A-Fehler 12345"},
                                           CodeCase{"Negative", -1, "E/A-Fehler -1"}),
                         [](const ::testing::TestParamInfo<CodeCase>& info) { return info.param.name; });

TEST(EInOutError, MessagesAreUtf8)
{
    // The bytes are written out so that the check does not depend on how the compiler reads this
    // source. In the next text the literal is split after \xb6, because a hex escape takes in
    // every hex digit that follows and would swallow the "ff".
    EXPECT_EQ(platform::inOutMessage(3), "Ung\xc3\xbcltiger Dateiname");
    EXPECT_EQ(platform::inOutMessage(4),
              "Zu viele ge\xc3\xb6"
              "ffnete Dateien");
}

TEST(EInOutError, CaughtAsStdException)
{
    try {
        // Thrown as its own type and caught through a reference to the base, so the text must come
        // from the overridden what().
        throw EInOutError::fromErrno(ENOENT);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Datei nicht gefunden");
        return;
    }
    ADD_FAILURE() << "not caught";
}

TEST(EInOutError, KeepsGivenCodeAndMessage)
{
    // 42 has no table text, so a constructor that looked the message up would not return this one.
    const EInOutError e(42, "eigener Text");
    EXPECT_EQ(e.code(), 42);
    EXPECT_EQ(e.message(), "eigener Text");
}

} // namespace
