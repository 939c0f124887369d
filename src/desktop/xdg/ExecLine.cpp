/*
 * Turns the Exec value of a desktop entry into a program name or a finished argument list.
 * Splitting does the syntax checks and leaves words made of literal text and field codes. The
 * other two steps start from that result: one joins the text of the first word, the other fills
 * the codes from the context. The file's path stays raw bytes throughout, so it need not be valid
 * UTF-8.
 */
#include "desktop/xdg/ExecLine.h"

#include "desktop/xdg/KeyFile.h"

#include <QFile>

#include <utility>

namespace desktop {

namespace {

bool isKnownFieldCode(QChar c)
{
    return QStringLiteral("fFuUickdDnNvm").contains(c);
}

bool isFileCode(QChar c)
{
    return c == u'f' || c == u'F' || c == u'u' || c == u'U';
}

void appendText(ExecWord& word, QChar c)
{
    // Text after a field code starts a new piece, which keeps the order: --in=%f.bak becomes
    // "--in=", the code f, ".bak".
    if (word.pieces.isEmpty() || !word.pieces.back().code.isNull())
        word.pieces.append({QChar(), QString()});
    word.pieces.back().text.append(c);
}

} // namespace

std::optional<QList<ExecWord>> splitExecLine(const QString& value)
{
    // Both escape layers apply in turn: four backslashes inside quotes in the file are two after
    // this call and one after the quote handling below.
    const QString line = unescapeValue(value);
    QList<ExecWord> words;
    ExecWord word;
    bool inWord = false;
    bool inQuotes = false;

    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuotes) {
            if (c == u'"') {
                inQuotes = false;
            } else if (c == u'\\' && i + 1 < line.size() && QStringLiteral("\"`$\\").contains(line.at(i + 1))) {
                appendText(word, line.at(++i));
            } else {
                appendText(word, c);
            }
            continue;
        }
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                words.append(std::exchange(word, ExecWord()));
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == u'"') {
            inQuotes = true;
            // Remembered for the word as a whole, since "" adds no piece and would otherwise look
            // like nothing.
            word.quoted = true;
        } else if (c == u'%') {
            if (i + 1 >= line.size())
                return std::nullopt;
            const QChar code = line.at(++i);
            if (code == u'%')
                appendText(word, code);
            else if (isKnownFieldCode(code))
                word.pieces.append({code, QString()});
            else
                return std::nullopt;
        } else {
            appendText(word, c);
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (inWord)
        words.append(word);
    // Callers take the first word without checking, so a list that is returned holds at least one.
    if (words.isEmpty())
        return std::nullopt;
    return words;
}

QString execProgram(const QString& value)
{
    const std::optional<QList<ExecWord>> words = splitExecLine(value);
    if (!words)
        return {};
    QString program;
    for (const ExecPiece& piece : words->front().pieces) {
        if (!piece.code.isNull())
            return {};
        program += piece.text;
    }
    return program;
}

std::optional<QByteArrayList> expandExecLine(const QString& value, const ExecContext& context)
{
    const std::optional<QList<ExecWord>> words = splitExecLine(value);
    if (!words)
        return std::nullopt;

    QByteArrayList args;
    bool fileGiven = false;
    for (const ExecWord& word : *words) {
        // Only a bare %i can become two arguments, so it is handled before the pieces are joined
        // into one.
        if (word.pieces.size() == 1 && word.pieces.front().code == u'i' && !word.quoted) {
            if (!context.icon.isEmpty())
                args << QByteArrayLiteral("--icon") << context.icon.toUtf8();
            continue;
        }
        QByteArray arg;
        for (const ExecPiece& piece : word.pieces) {
            const QChar code = piece.code;
            if (code.isNull()) {
                arg += piece.text.toUtf8();
            } else if (isFileCode(code)) {
                fileGiven = true;
                arg += (code == u'f' || code == u'F') ? context.path : fileUrlFor(context.path);
            } else if (code == u'c') {
                arg += context.name.toUtf8();
            } else if (code == u'k') {
                arg += QFile::encodeName(context.desktopFile);
            }
            // The deprecated codes add nothing, nor does %i inside a longer
            // word: it has no sensible two-argument form there.
        }
        // A word such as %d comes out empty and is dropped, while "" stays as an empty argument.
        if (arg.isEmpty() && !word.quoted)
            continue;
        args << arg;
    }
    // Checked before the path is appended; otherwise a value like %d would leave the file itself
    // standing in the program's place.
    if (args.isEmpty())
        return std::nullopt;
    if (!fileGiven)
        args << context.path;
    return args;
}

QByteArray fileUrlFor(const QByteArray& path)
{
    return QByteArrayLiteral("file://") + path.toPercentEncoding("/");
}

} // namespace desktop
