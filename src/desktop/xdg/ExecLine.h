#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QChar>
#include <QList>
#include <QString>
#include <optional>

namespace desktop {

// A piece of one Exec word: literal text, or a field code standing outside
// double quotes (code is the letter after '%', null for literal text).
struct ExecPiece {
    QChar code;
    QString text;
};

// One word of an Exec value. quoted: part of it stood in double quotes, so
// it stays an argument even when it comes out empty.
struct ExecWord {
    QList<ExecPiece> pieces;
    bool quoted = false;
};

// Splits an Exec value as written in the desktop file: the string escapes
// (\s \n \t \r \\) are undone first, then words are cut at blanks, double
// quotes group, and inside them \" \` \$ \\ stand for the character. '%'
// inside quotes is plain text. nullopt for an unterminated quote, a lone
// trailing '%', an unknown field code or an empty value.
std::optional<QList<ExecWord>> splitExecLine(const QString& value);

// The program word of an Exec value; empty when the value is unusable or the
// program is not plain text.
QString execProgram(const QString& value);

// What the field codes stand for when one file is opened.
struct ExecContext {
    QByteArray path;     // the file, raw bytes
    QString name;        // %c: the translated Name
    QString icon;        // %i: Icon
    QString desktopFile; // %k: where the desktop entry lies
};

// The argument list (program first, as written) for opening context.path:
// %f %F the path and %u %U its file URL, both byte for byte; %i "--icon"
// and the icon as two arguments (nothing without an icon); %c the name; %k
// the desktop file; %% a '%'; %d %D %n %N %v %m are dropped, and a word
// left empty by them vanishes. When no %f %F %u %U occurs the path is
// appended as last argument: such entries would otherwise start without the
// file, and opening the file is the only reason we start them.
std::optional<QByteArrayList> expandExecLine(const QString& value, const ExecContext& context);

// "file://" and the path's raw bytes percent-encoded ('/' kept), so names
// that are not valid UTF-8 survive the trip through a URL.
QByteArray fileUrlFor(const QByteArray& path);

} // namespace desktop
