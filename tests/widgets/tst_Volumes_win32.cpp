// The volumes of Windows: the text a drive is shown with, the drive of a
// path, and the folder a drive is entered at.

#include "support/Files.h"
#include "widgets/Volumes.h"

#include <QTest>

using widgets::Volume;

// Tables check the two text rules, and a live check covers the entry folder. The text table passes
// made-up volumes to volumeText, so its rows need no such drive on the machine. The path table
// passes plain strings to volumeRootOf. The last test chains volumeRootOf and volumeEntryFolder on
// the process's real current folder.
class tst_Volumes : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void rootOfPath_data();
    void rootOfPath();
    void entryFolderOfCurrentDrive();
};

void tst_Volumes::text_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("share");
    QTest::addColumn<QString>("text");

    const auto k = [](Volume::Kind kind) { return int(kind); };
    // The root loses its backslash and the label is shown in lower case within brackets; an empty
    // label, as in the next row, drops the brackets too.
    QTest::addRow("fixed with label") << QStringLiteral("c:\\") << k(Volume::Kind::Fixed) << QStringLiteral("SYSTEM")
                                      << QString() << QStringLiteral("c: [system]");
    QTest::addRow("fixed without label") << QStringLiteral("d:\\") << k(Volume::Kind::Fixed) << QString() << QString()
                                         << QStringLiteral("d:");
    QTest::addRow("label with umlaut") << QStringLiteral("e:\\") << k(Volume::Kind::Fixed) << QStringLiteral("GRÖSSE")
                                       << QString() << QStringLiteral("e: [grösse]");
    // Lower-casing has to work on Unicode: U+0141 becomes U+0142 and U+03A9 becomes U+03C9, with
    // no detour through a code page that would lose them.
    QTest::addRow("label no code page holds")
        << QStringLiteral("g:\\") << k(Volume::Kind::Fixed) << QStringLiteral("\u0141\u00d3D\u0179 \u03a9") << QString()
        << QStringLiteral("g: [\u0142\u00f3d\u017a \u03c9]");
    // The volume does carry a label here, and the text must still leave it out.
    QTest::addRow("removable: no label asked") << QStringLiteral("a:\\") << k(Volume::Kind::Removable)
                                               << QStringLiteral("STICK") << QString() << QStringLiteral("a:");
    // The share takes the place of the label "Daten" and stands without brackets. With an empty
    // share, as in the next row, the label is used again.
    QTest::addRow("network drive by its share")
        << QStringLiteral("x:\\") << k(Volume::Kind::Network) << QStringLiteral("Daten")
        << QStringLiteral("\\\\SERVER\\Share") << QStringLiteral("x: \\\\server\\share");
    QTest::addRow("network drive without share") << QStringLiteral("y:\\") << k(Volume::Kind::Network)
                                                 << QStringLiteral("Netz") << QString() << QStringLiteral("y: [netz]");
    QTest::addRow("CD") << QStringLiteral("f:\\") << k(Volume::Kind::Optical) << QStringLiteral("CD_ROM") << QString()
                        << QStringLiteral("f: [cd_rom]");
    QTest::addRow("RAM disk") << QStringLiteral("r:\\") << k(Volume::Kind::Ram) << QString() << QString()
                              << QStringLiteral("r:");
}

void tst_Volumes::text()
{
    QFETCH(QString, root);
    QFETCH(int, kind);
    QFETCH(QString, label);
    QFETCH(QString, share);
    QFETCH(QString, text);

    // The braces fill Volume in its own member order, with the label before the kind, unlike the
    // columns above.
    QCOMPARE(widgets::volumeText({root, label, Volume::Kind(kind), share}), text);
}

void tst_Volumes::rootOfPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");

    QTest::addRow("folder") << QStringLiteral("C:\\Daten\\xml") << QStringLiteral("c:\\");
    QTest::addRow("drive root") << QStringLiteral("Z:\\") << QStringLiteral("z:\\");
    QTest::addRow("lower case") << QStringLiteral("d:\\a") << QStringLiteral("d:\\");
    // A share path has no drive letter, so the root is empty, as it is for an empty path.
    QTest::addRow("share") << QStringLiteral("\\\\server\\share\\a") << QString();
    QTest::addRow("none") << QString() << QString();
}

void tst_Volumes::rootOfPath()
{
    QFETCH(QString, path);
    QFETCH(QString, root);

    QCOMPARE(widgets::volumeRootOf(path), root);
}

// The current drive resolves to the current folder itself.
void tst_Volumes::entryFolderOfCurrentDrive()
{
    const QString cwd = support::currentFolder();
    // From C:\Daten\xml the root is c:\, and entering it must give C:\Daten\xml back, not the
    // drive's top folder. The comparison is case-sensitive, so the lower-cased root must not leak
    // into the result. The test has to run from a drive with a letter, since a share yields no
    // root.
    QCOMPARE(widgets::volumeEntryFolder(widgets::volumeRootOf(cwd)), cwd);
}

QTEST_MAIN(tst_Volumes)
#include "tst_Volumes_win32.moc"
