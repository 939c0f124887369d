#include "widgets/RowAnnouncer.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QLibraryInfo>
#include <QVersionNumber>

namespace widgets {

namespace {

// What Qt's bridge names its connection to the accessibility bus and the
// objects on it: the events must come from that connection and name the
// view by the bridge's own path, or no client can tell what they are about.
const QString bridgeConnection = QStringLiteral("a11y");
const QString objectPathPrefix = QStringLiteral("/org/a11y/atspi/accessible/");

bool bridgeDropsRowChanges()
{
    static const bool drops = QLibraryInfo::version() < QVersionNumber(6, 5);
    return drops;
}

// As the bridge sends every event: kind, two numbers, a value, and the
// application that sends it.
void sendRowEvent(QAbstractItemView* view, const QString& member, int first, int last)
{
    if (!QAccessible::isActive() || !bridgeDropsRowChanges())
        return;
    QDBusConnection bus(bridgeConnection);
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view);
    if (!bus.isConnected() || table == nullptr)
        return;
    QDBusMessage event = QDBusMessage::createSignal(objectPathPrefix + QString::number(QAccessible::uniqueId(table)),
                                                    QStringLiteral("org.a11y.atspi.Event.Object"), member);
    QDBusArgument application;
    application.beginStructure();
    application << bus.baseService() << QDBusObjectPath(objectPathPrefix + QStringLiteral("root"));
    application.endStructure();
    event << QString() << first << last - first + 1 << QVariant::fromValue(QDBusVariant(QString()))
          << QVariant::fromValue(application);
    bus.send(event);
}

} // namespace

void announceRowChanges(QAbstractItemView* view)
{
    QAbstractItemModel* model = view->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, [view](const QModelIndex&, int first, int last) {
        sendRowEvent(view, QStringLiteral("RowInserted"), first, last);
    });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, [view](const QModelIndex&, int first, int last) {
        sendRowEvent(view, QStringLiteral("RowDeleted"), first, last);
    });
}

} // namespace widgets
