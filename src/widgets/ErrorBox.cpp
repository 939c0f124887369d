/*
 * Prepares the text and caption of an error and shows them in a modal box. showErrorBox() builds
 * both strings before it looks at the hook, so the hook gets exactly what the box would show. The
 * owner window and the hook are function-local statics, one of each for the whole process, reached
 * through references.
 */
#include "widgets/ErrorBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QStyle>
#include <QWidget>

namespace widgets {

namespace {
// A QPointer turns null when its widget is destroyed, so a later box has no parent instead of a
// dangling one.
QPointer<QWidget>& owner()
{
    static QPointer<QWidget> w;
    return w;
}

// Beside the caption the title bar holds an icon and three buttons.
int captionReserve(const QWidget& box)
{
    return 4 * box.style()->pixelMetric(QStyle::PM_TitleBarButtonSize) + 3 * box.fontMetrics().height();
}
} // namespace

QString applicationTitleFor(const QString& programFilePath)
{
    QString name = QFileInfo(programFilePath).fileName();
    // Cut at the first dot, not the last: "SUCHE.neu.exe" becomes "SUCHE" here and "Suche" below.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString applicationTitle()
{
    return applicationTitleFor(QCoreApplication::applicationFilePath());
}

QString errorBoxText(const QString& message)
{
    // Letters and digits have higher codes than the full stop, '!' a lower one: "Disk full" gains
    // a stop, "Disk full." and "Disk full!" stay as they are.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + QLatin1Char('.');
    return message;
}

void showErrorBox(const QString& message)
{
    const QString text = errorBoxText(message);
    const QString caption = applicationTitle();
    if (errorBoxHook()) {
        errorBoxHook()(text, caption);
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner().data());
    // Wide enough for its caption beside the window manager's buttons: a
    // short message would otherwise make the title read "Su…m".
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int title = QFontMetrics(QApplication::font()).horizontalAdvance(caption) * 3 / 2;
        // A spacer without height in a new row across all columns raises only the box's minimum
        // width. The grid takes ownership of it.
        grid->addItem(new QSpacerItem(title + captionReserve(box), 0), grid->rowCount(), 0, 1, grid->columnCount());
    }
    box.exec();
}

void setErrorBoxOwner(QWidget* w)
{
    owner() = w;
}

ErrorBoxHook& errorBoxHook()
{
    static ErrorBoxHook hook;
    return hook;
}

} // namespace widgets
