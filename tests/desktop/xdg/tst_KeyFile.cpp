/*
 * Checks the reading of key files, the format shared by desktop entries and mimeapps.list, one
 * step at a time: cutting the text into groups of keys and values, undoing escapes in a value,
 * splitting a list value, and choosing the key that fits a locale. Each step is fed its own
 * literal input instead of the result of the step before, so a failing row points at one function.
 * The inputs are mostly raw string literals, in which a backslash is a character of the file and
 * not a C++ escape.
 */
#include "desktop/xdg/KeyFile.h"

#include <QtTest>

class tst_KeyFile : public QObject {
    Q_OBJECT

private slots:
    void parseKeyFile_data();
    void parseKeyFile();
    void unescapeValue_data();
    void unescapeValue();
    void splitListValue_data();
    void splitListValue();
    void localizedValue_data();
    void localizedValue();
};

void tst_KeyFile::parseKeyFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // The comment inside the group is indented, so a line has to be recognised as a comment after
    // its leading blanks.
    QTest::addRow("comments and blank lines")
        << QByteArray("# top\n\n[Desktop Entry]\n  # inner\nName=Foo\n") << true << "Desktop Entry"
        << "Name"
        << "Foo";
    // Blanks next to the equals sign are dropped, the one inside the value stays.
    QTest::addRow("blanks around the equals sign") << QByteArray("[G]\nName  =  Foo Bar\n") << true << "G"
                                                   << "Name"
                                                   << "Foo Bar";
    // The carriage return must go with the line end, or the value would be "Foo\r".
    QTest::addRow("CRLF line ends") << QByteArray("[G]\r\nName=Foo\r\n") << true << "G"
                                    << "Name"
                                    << "Foo";
    // The locale suffix stays part of the key; localizedValue() later looks keys up in this form.
    QTest::addRow("localized key") << QByteArray("[G]\nName[de]=Bar\n") << true << "G"
                                   << "Name[de]"
                                   << "Bar";
    // The closing semicolon is kept here because cutting a list into items is left to
    // splitListValue().
    QTest::addRow("MIME type as key") << QByteArray("[Default Applications]\napplication/xml=a.desktop;\n") << true
                                      << "Default Applications"
                                      << "application/xml"
                                      << "a.desktop;";
    // The first value wins, so a plain insert into a hash, which keeps the last one, would break
    // this row.
    QTest::addRow("first of a repeated key") << QByteArray("[G]\nName=One\nName=Two\n") << true << "G"
                                             << "Name"
                                             << "One";
    // The line is cut at its first equals sign; later ones belong to the value.
    QTest::addRow("value holding an equals sign") << QByteArray("[G]\nExec=a --x=1\n") << true << "G"
                                                  << "Exec"
                                                  << "a --x=1";
    QTest::addRow("later group") << QByteArray("[A]\nName=a\n[B]\nName=b\n") << true << "B"
                                 << "Name"
                                 << "b";
    // One malformed line makes the whole content invalid, even though a proper group follows. In
    // the invalid rows the three empty strings are mere fillers that are not compared.
    QTest::addRow("key before any group") << QByteArray("Name=Foo\n[G]\n") << false << ""
                                          << ""
                                          << "";
    QTest::addRow("line without equals sign") << QByteArray("[G]\nName Foo\n") << false << ""
                                              << ""
                                              << "";
    QTest::addRow("unclosed group header") << QByteArray("[G\nName=Foo\n") << false << ""
                                           << ""
                                           << "";
    QTest::addRow("bracket inside group name") << QByteArray("[G[x]]\nName=Foo\n") << false << ""
                                               << ""
                                               << "";
    QTest::addRow("empty key") << QByteArray("[G]\n=Foo\n") << false << ""
                               << ""
                               << "";
}

void tst_KeyFile::parseKeyFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, valid);
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QString, value);

    const std::optional<desktop::KeyFileGroups> groups = desktop::parseKeyFile(content);
    QCOMPARE(groups.has_value(), valid);
    // The groups may be read here because the comparison above has already shown that they exist.
    // A missing group or key would read as an empty string, which differs from the value expected
    // in each valid row.
    if (valid)
        QCOMPARE(groups->value(group).value(key), value);
}

void tst_KeyFile::unescapeValue_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("expected");

    QTest::addRow("space") << R"(a\sb)"
                           << "a b";
    QTest::addRow("newline, tab, return") << R"(a\nb\tc\rd)"
                                          << "a\nb\tc\rd";
    // The two backslashes are consumed as a pair and give one, so the s after them is an ordinary
    // letter. Replacing \s first would wrongly produce a backslash and a blank.
    QTest::addRow("backslash") << R"(a\\sb)"
                               << R"(a\sb)";
    // Escaped quotes and dollar signs belong to the quoting rules of Exec lines, so they must pass
    // through this step with their backslash.
    QTest::addRow("other escapes stay") << R"(a\"b\$c)"
                                        << R"(a\"b\$c)";
    // A backslash with nothing after it stays, and reading the character behind it would run past
    // the end of the text.
    QTest::addRow("trailing backslash stays") << R"(ab\)"
                                              << R"(ab\)";
}

void tst_KeyFile::unescapeValue()
{
    QFETCH(QString, raw);
    QFETCH(QString, expected);
    QCOMPARE(desktop::unescapeValue(raw), expected);
}

void tst_KeyFile::splitListValue_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QStringList>("expected");

    // A semicolon at the end closes the last item and does not open an empty one.
    QTest::addRow("trailing semicolon") << "a;b;" << QStringList{"a", "b"};
    QTest::addRow("no trailing semicolon") << "a;b" << QStringList{"a", "b"};
    QTest::addRow("escaped semicolon") << R"(a\;b;c;)" << QStringList{"a;b", "c"};
    QTest::addRow("escaped backslash before separator") << R"(a\\;b)" << QStringList{R"(a\)", "b"};
    QTest::addRow("string escapes in items") << R"(a\sb;)" << QStringList{"a b"};
    // An empty value gives an empty list, not a list holding one empty string.
    QTest::addRow("empty") << "" << QStringList{};
}

void tst_KeyFile::splitListValue()
{
    QFETCH(QString, raw);
    QFETCH(QStringList, expected);
    QCOMPARE(desktop::splitListValue(raw), expected);
}

void tst_KeyFile::localizedValue_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    const QStringList all{"Name", "Name[de]", "Name[de_DE]", "Name[de@euro]", "Name[de_DE@euro]"};
    // The encoding sits between country and modifier and is cut out, so de_DE.UTF-8@euro looks for
    // de_DE@euro.
    QTest::addRow("country and modifier") << all << "de_DE.UTF-8@euro"
                                          << "Name[de_DE@euro]";
    QTest::addRow("country, encoding dropped") << all << "de_DE.UTF-8"
                                               << "Name[de_DE]";
    QTest::addRow("modifier without country") << all << "de@euro"
                                              << "Name[de@euro]";
    // No key for de_AT exists, and Name[de_DE] must not stand in for it, so the language alone
    // decides.
    QTest::addRow("other country falls back to language") << all << "de_AT.UTF-8"
                                                          << "Name[de]";
    // No key has both parts here, so the order of the partial matches shows: language with country
    // comes before language with modifier.
    QTest::addRow("country before modifier-only key")
        << QStringList{"Name", "Name[de@euro]", "Name[de_DE]"} << "de_DE@euro"
        << "Name[de_DE]";
    QTest::addRow("language only") << all << "de"
                                   << "Name[de]";
    QTest::addRow("no German name") << QStringList{"Name", "Name[fr]"} << "de_DE"
                                    << "Name";
    // A name in a foreign language is no fallback; without the plain key the result is empty.
    QTest::addRow("no name at all") << QStringList{"Name[fr]"} << "de_DE"
                                    << "";
}

void tst_KeyFile::localizedValue()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, locale);
    QFETCH(QString, expected);

    QHash<QString, QString> group;
    for (const QString& key : keys)
        group.insert(key, key); // each value names its key
    QCOMPARE(desktop::localizedValue(group, QStringLiteral("Name"), locale), expected);
}

// The functions under test work on plain values, so no application object is created.
QTEST_APPLESS_MAIN(tst_KeyFile)
#include "tst_KeyFile.moc"
