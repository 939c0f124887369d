/*
 * Shows a modal error box captioned with the program's name, or hands text and caption to a hook
 * if one is set. The owner sits in a QPointer, so a destroyed window turns into a null parent.
 */
#include "platform/widgets/ErrorBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {
QPointer<QWidget>& owner()
{
    static QPointer<QWidget> w;
    return w;
}
} // namespace

QString applicationTitleFor(const QString& programFilePath)
{
    // Cut at the first dot, not the last: "/opt/MYTOOL.v2.exe" gives "Mytool".
    QString name = QFileInfo(programFilePath).fileName();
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
    // Compares character codes: letters and digits lie above '.' and get a full stop, while '.'
    // and '!' do not.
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

} // namespace platform
