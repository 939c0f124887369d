// The handler adapter: an I/O error that ends a handler is shown in the
// error box and goes no further; the next handler runs.

#include "platform/InOutError.h"
#include "platform/ScopedRestore.h"
#include "widgets/ErrorBox.h"
#include "widgets/HandlerAdapter.h"

#include <QTest>

namespace {

// Windows' code for a file another program holds open for writing: no text
// of the table.
constexpr int kSharingViolation = 32;

} // namespace

class tst_HandlerAdapter : public QObject {
    Q_OBJECT
private slots:
    void showsTheErrorAndReturns();
};

void tst_HandlerAdapter::showsTheErrorAndReturns()
{
    QStringList shown;
    const platform::ScopedRestore hook(widgets::errorBoxHook(), [&](const QString& t, const QString&) { shown << t; });
    bool after = false;
    widgets::guarded([] { throw platform::EInOutError::fromCode(kSharingViolation); });
    after = true;
    widgets::guarded([] {});
    QVERIFY(after);
    QCOMPARE(shown, QStringList{QStringLiteral("E/A-Fehler 32.")});
}

QTEST_MAIN(tst_HandlerAdapter)
#include "tst_HandlerAdapter.moc"
