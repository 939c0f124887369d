// The program's own images: the same whatever icon theme the desktop has,
// and the red cross of the cancel kind (grey when disabled).

#include "widgets/DirectoryListBox.h"
#include "widgets/Glyphs.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using widgets::FolderGlyph;

class tst_Glyphs : public QObject {
    Q_OBJECT
private slots:
    void sameUnderEveryTheme();
    void cancelCross();
};

namespace {

// A device pixel ratio of 1.0 makes size the edge in real pixels, and one fixed format lets the
// images be compared with == and read by alpha.
QImage image(const QIcon& icon, int size, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(QSize(size, size), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The order gives the index that a failed comparison prints: 0 is cancel, 1 open, 2 current, 3
// closed.
std::vector<QImage> allGlyphs(int size)
{
    return {image(widgets::cancelGlyph(), size), image(widgets::folderGlyph(FolderGlyph::Open), size),
            image(widgets::folderGlyph(FolderGlyph::Current), size),
            image(widgets::folderGlyph(FolderGlyph::Closed), size)};
}

// A theme that has every icon the controls could have asked for, all green.
void makeGreenTheme(const QString& root)
{
    QDir(root).mkpath(QStringLiteral("green/16x16/actions"));
    QDir(root).mkpath(QStringLiteral("green/16x16/places"));
    QFile index(root + QStringLiteral("/green/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=green\nDirectories=16x16/actions,16x16/places\n"
                "[16x16/actions]\nSize=16\nType=Fixed\n[16x16/places]\nSize=16\nType=Fixed\n");
    // Closing writes out what is buffered, so the index is complete before the theme is looked up.
    index.close();
    QImage green(16, 16, QImage::Format_ARGB32);
    green.fill(Qt::green);
    for (const char* name : {"actions/dialog-cancel", "places/folder", "places/folder-open", "places/folder-visiting"})
        QVERIFY(green.save(root + QStringLiteral("/green/16x16/") + QLatin1String(name) + QStringLiteral(".png")));
}

} // namespace

void tst_Glyphs::sameUnderEveryTheme()
{
    const std::vector<QImage> before = allGlyphs(16);
    QTemporaryDir themes;
    makeGreenTheme(themes.path());
    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("green"));
    // Proves that the green theme is really found; without this, equal images below would show
    // nothing.
    QVERIFY(QIcon::hasThemeIcon(QStringLiteral("folder")));
    const std::vector<QImage> after = allGlyphs(16);
    // Built while the green theme is set, so an icon taken from the theme would come out green.
    widgets::DirectoryListBox list;
    const QImage item = image(list.item(0)->icon(), 16);
    // Put back before the comparisons, because a failed one returns at once and would leave the
    // green theme set for later tests.
    QIcon::setThemeName(savedTheme);
    QIcon::setThemeSearchPaths(savedPaths);

    for (std::size_t i = 0; i < before.size(); ++i)
        QVERIFY2(before[i] == after[i], qPrintable(QString::number(i)));
    QVERIFY(item == image(widgets::folderGlyph(FolderGlyph::Open), 16));
}

void tst_Glyphs::cancelCross()
{
    for (const int size : {16, 24, 48}) {
        const QImage normal = image(widgets::cancelGlyph(), size);
        const QImage disabled = image(widgets::cancelGlyph(), size, QIcon::Disabled);
        int red = 0;
        int coloured = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QColor n = normal.pixelColor(x, y);
                const QColor d = disabled.pixelColor(x, y);
                // A pixel counts as red when it is nearly opaque and its red is more than twice
                // its green and twice its blue: 200, 40, 40 counts, 200, 120, 40 does not.
                red += n.alpha() > 200 && n.red() > 2 * n.green() && n.red() > 2 * n.blue();
                coloured += d.alpha() > 200 && std::abs(d.red() - d.blue()) > 16;
            }
        }
        // More than a tenth of the square: at size 16, 256 / 10 gives 25, so at least 26 pixels
        // must be red.
        QVERIFY2(red > size * size / 10, qPrintable(QString::number(size)));
        QCOMPARE(coloured, 0);
        // A cross: the corners and the centre are drawn, the middle of each edge is not.
        QVERIFY(normal.pixelColor(size / 2, size / 2).alpha() > 200);
        QVERIFY(normal.pixelColor(size / 4, size / 4).alpha() > 200);
        // At size 16 this is the pixel (8, 2), in the gap between the upper arms, which must be
        // fully transparent.
        QCOMPARE(normal.pixelColor(size / 2, size / 8).alpha(), 0);
    }
}

QTEST_MAIN(tst_Glyphs)
#include "tst_Glyphs.moc"
