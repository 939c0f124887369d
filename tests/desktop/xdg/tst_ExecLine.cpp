/*
 * Checks how the Exec value of a desktop entry becomes an argument list, which program it names,
 * and how a path turns into a file URL. Each test function reads the rows that its _data twin lays
 * out, so a new case is a new row. File paths and expected arguments travel as QByteArray because
 * file names on Linux need not be valid UTF-8, while the Exec text itself is a QString. The
 * results are compared as plain lists and strings, so the programs and files named here need not
 * exist.
 */
#include "desktop/xdg/ExecLine.h"

#include <QtTest>

class tst_ExecLine : public QObject {
    Q_OBJECT

private slots:
    void expand_data();
    void expand();
    void rejected_data();
    void rejected();
    void program_data();
    void program();
    void fileUrl_data();
    void fileUrl();
};

namespace {
// The blank is deliberate: a path substituted before the words are split would arrive as two
// arguments, and the URL form has to turn it into %20.
const QByteArray path = "/d/x y.xml";
const QByteArray url = "file:///d/x%20y.xml";
} // namespace

void tst_ExecLine::expand_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QByteArray>("filePath");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QByteArrayList>("expected");

    // addRow() formats its text like printf, so "%%f" shows up as %f in the test log. The Exec
    // strings streamed in are not formatted and carry single percent signs.
    QTest::addRow("%%f") << "prog %f" << path << "" << QByteArrayList{"prog", path};
    QTest::addRow("%%F") << "prog %F" << path << "" << QByteArrayList{"prog", path};
    QTest::addRow("%%u") << "prog %u" << path << "" << QByteArrayList{"prog", url};
    QTest::addRow("%%U") << "prog --open %U" << path << "" << QByteArrayList{"prog", "--open", url};
    // The code is replaced in place and the result stays one argument, blank included.
    QTest::addRow("%%f inside a word") << "prog --file=%f" << path << "" << QByteArrayList{"prog", "--file=" + path};
    // %i yields two arguments, the option and the icon name. With an empty icon, as in the next
    // row, it yields none, not even an empty one.
    QTest::addRow("%%i with an icon") << "prog %i %f" << path << "editor"
                                      << QByteArrayList{"prog", "--icon", "editor", path};
    QTest::addRow("%%i without an icon") << "prog %i %f" << path << "" << QByteArrayList{"prog", path};
    // %c and %k take the fixed name and entry path that expand() puts into the context. "Text
    // Editor" stays one argument despite its blank.
    QTest::addRow("%%c") << "prog --title %c %f" << path << ""
                         << QByteArrayList{"prog", "--title", "Text Editor", path};
    QTest::addRow("%%k") << "prog --from %k %f" << path << ""
                         << QByteArrayList{"prog", "--from", "/apps/editor.desktop", path};
    QTest::addRow("%%%%") << "prog 100%% %f" << path << "" << QByteArrayList{"prog", "100%", path};
    // A word made up of nothing but a dropped code vanishes entirely; an empty string in its place
    // would reach the program as an extra argument.
    QTest::addRow("deprecated codes dropped")
        << "prog %d %D %n %N %v %m %f" << path << "" << QByteArrayList{"prog", path};
    QTest::addRow("deprecated code inside a word")
        << "prog -x%d %f" << path << "" << QByteArrayList{"prog", "-x", path};
    // An Exec line without a file code still has to open the file, so the path becomes the last
    // argument.
    QTest::addRow("no file code: path appended")
        << "prog --new-window" << path << "" << QByteArrayList{"prog", "--new-window", path};
    QTest::addRow("quoted program with blank")
        << R"("/opt/my prog/run" %f)" << path << "" << QByteArrayList{"/opt/my prog/run", path};
    QTest::addRow("quoted argument with blanks")
        << R"(prog "a  b" c %f)" << path << "" << QByteArrayList{"prog", "a  b", "c", path};
    // Two layers of escapes are undone in turn. The value's own come first, so \\" becomes \",
    // then the quoting rules turn \" into a bare quote. Likewise four backslashes become two and
    // then one.
    QTest::addRow("quote escapes") << R"(prog "say \\"hi\\"" "\\$HOME" "\\`x\\`" "a\\\\b" %f)" << path << ""
                                   << QByteArrayList{"prog", R"(say "hi")", "$HOME", "`x`", R"(a\b)", path};
    // After the first layer \\q is \q. Inside quotes a backslash escapes just certain characters,
    // and q is not among them, so both characters stay.
    QTest::addRow("other backslash in quotes stays")
        << R"(prog "a\\qb" %f)" << path << "" << QByteArrayList{"prog", R"(a\qb)", path};
    QTest::addRow("string escape \\s inside quotes")
        << R"(prog "a\sb" %f)" << path << "" << QByteArrayList{"prog", "a b", path};
    // \s turns into a blank before the line is cut into words, so outside quotes it separates
    // arguments, while in the row above the quotes hold it together.
    QTest::addRow("string escape \\s splits words")
        << R"(prog a\sb %f)" << path << "" << QByteArrayList{"prog", "a", "b", path};
    QTest::addRow("tab escape separates") << R"(prog\ta %f)" << path << "" << QByteArrayList{"prog", "a", path};
    QTest::addRow("quotes joined to a word")
        << R"(prog --name="a b" %f)" << path << "" << QByteArrayList{"prog", "--name=a b", path};
    // A quoted code is neither expanded nor counted as a file code, which is why the path is still
    // appended at the end.
    QTest::addRow("field code in quotes is text")
        << R"(prog "%f" "%u")" << path << "" << QByteArrayList{"prog", "%f", "%u", path};
    QTest::addRow("empty quoted argument kept") << R"(prog "" %f)" << path << "" << QByteArrayList{"prog", "", path};
    QTest::addRow("runs of blanks") << "  prog   -a    %f  " << path << "" << QByteArrayList{"prog", "-a", path};
    QTest::addRow("shell characters are plain text")
        << "prog ;|&<>*? %f" << path << "" << QByteArrayList{"prog", ";|&<>*?", path};
    // The bytes ff and fe are not valid UTF-8. A detour through QString would replace them and the
    // program would get the name of another file.
    QTest::addRow("raw bytes for %%f") << "prog %f" << QByteArray("/d/\xff\xfe name;$(x).xml") << ""
                                       << QByteArrayList{"prog", "/d/\xff\xfe name;$(x).xml"};
    // Each byte is encoded by itself: ff gives %FF, # gives %23, % gives %25 and ? gives %3F.
    QTest::addRow("raw bytes for %%u") << "prog %u" << QByteArray("/d/\xff#%?.xml") << ""
                                       << QByteArrayList{"prog", "file:///d/%FF%23%25%3F.xml"};
    QTest::addRow("two file codes") << "prog %f --also %u" << path << "" << QByteArrayList{"prog", path, "--also", url};
}

void tst_ExecLine::expand()
{
    QFETCH(QString, exec);
    QFETCH(QByteArray, filePath);
    QFETCH(QString, icon);
    QFETCH(QByteArrayList, expected);

    const desktop::ExecContext context{filePath, QStringLiteral("Text Editor"), icon,
                                       QStringLiteral("/apps/editor.desktop")};
    const std::optional<QByteArrayList> args = desktop::expandExecLine(exec, context);
    // QVERIFY leaves the function on failure, so the dereference below is not reached with an
    // empty result.
    QVERIFY(args.has_value());
    QCOMPARE(*args, expected);
}

void tst_ExecLine::rejected_data()
{
    QTest::addColumn<QString>("exec");

    QTest::addRow("empty") << "";
    QTest::addRow("only blanks") << "   ";
    QTest::addRow("unterminated quote") << R"(prog "a b %f)";
    QTest::addRow("lone percent at the end") << "prog %";
    QTest::addRow("unknown field code") << "prog %x";
    // Once the codes are dropped no word is left to be the program. Appending the path to the
    // empty list would make the file itself the command.
    QTest::addRow("only dropped codes") << "%d %v";
}

void tst_ExecLine::rejected()
{
    QFETCH(QString, exec);
    // Just the path is set; name, icon and entry path stay empty, as the rows fail whatever they
    // hold.
    QVERIFY(!desktop::expandExecLine(exec, {path, {}, {}, {}}).has_value());
}

void tst_ExecLine::program_data()
{
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("expected");

    QTest::addRow("bare name") << "gedit %U"
                               << "gedit";
    QTest::addRow("quoted path with blank") << R"("/opt/my app/bin" %f)"
                                            << "/opt/my app/bin";
    // A program name that depends on a field code counts as no name, and the answer is an empty
    // string. The same goes for a code inside the word, as in prog%c below.
    QTest::addRow("field code as program") << "%f"
                                           << "";
    QTest::addRow("program with a field code") << "prog%c %f"
                                               << "";
    // The raw literal holds an opening quote and no closing one, so the line has no valid first
    // word.
    QTest::addRow("broken quoting") << R"("prog)"
                                    << "";
}

void tst_ExecLine::program()
{
    QFETCH(QString, exec);
    QFETCH(QString, expected);
    QCOMPARE(desktop::execProgram(exec), expected);
}

void tst_ExecLine::fileUrl_data()
{
    QTest::addColumn<QByteArray>("filePath");
    QTest::addColumn<QByteArray>("expected");

    QTest::addRow("plain") << QByteArray("/a/b.xml") << QByteArray("file:///a/b.xml");
    // Slashes stay as separators, while the other reserved characters in the name are encoded,
    // even ; & = and +.
    QTest::addRow("reserved characters") << QByteArray("/a b/#?%;&=+.xml")
                                         << QByteArray("file:///a%20b/%23%3F%25%3B%26%3D%2B.xml");
    // Encoding works on bytes, not characters: the one letter is two bytes in UTF-8 and gives two
    // escapes.
    QTest::addRow("UTF-8") << QByteArray("/ä.xml") << QByteArray("file:///%C3%A4.xml");
    QTest::addRow("invalid UTF-8") << QByteArray("/\xff\x80.xml") << QByteArray("file:///%FF%80.xml");
    QTest::addRow("newline") << QByteArray("/a\nb") << QByteArray("file:///a%0Ab");
}

void tst_ExecLine::fileUrl()
{
    QFETCH(QByteArray, filePath);
    QFETCH(QByteArray, expected);
    QCOMPARE(desktop::fileUrlFor(filePath), expected);
}

QTEST_GUILESS_MAIN(tst_ExecLine)
#include "tst_ExecLine.moc"
