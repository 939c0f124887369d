#include "widgets/QtTexts.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <memory>

// Qt's own texts are German whatever the locale: ctest runs this under
// LANG=C and under LANG=de_DE.UTF-8.
class tst_QtTexts : public QObject {
    Q_OBJECT
private slots:
    void contextMenuIsGerman();
};

namespace {

QStringList contextMenuEntries()
{
    QLineEdit edit;
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList entries;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            entries << action->text().section(QLatin1Char('\t'), 0, 0);
    }
    return entries;
}

} // namespace

void tst_QtTexts::contextMenuIsGerman()
{
    // The locale alone gives Qt's English, German locale or not.
    QCOMPARE(contextMenuEntries().first(), QStringLiteral("&Undo"));
    QVERIFY(widgets::installGermanQtTexts());
    QCOMPARE(contextMenuEntries(),
             (QStringList{QStringLiteral("&Rückgängig"), QStringLiteral("Wieder&herstellen"),
                          QStringLiteral("&Ausschneiden"), QStringLiteral("&Kopieren"), QStringLiteral("Einf&ügen"),
                          QStringLiteral("Löschen"), QStringLiteral("Alles auswählen")}));
}

QTEST_MAIN(tst_QtTexts)
#include "tst_QtTexts.moc"
