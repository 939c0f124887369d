#include "widgets/WindowAccessible.h"

#include <QAccessibleWidget>
#include <QList>
#include <QWidget>

namespace widgets {

namespace {

class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.active = widget()->isActiveWindow();
        return s;
    }
};

// The windows presented, each while it lives: once it has said it is
// destroyed, Qt's own factory (which gives a widget in its destructor no
// interface) answers for it again.
QList<const QObject*>& windows()
{
    static QList<const QObject*> list;
    return list;
}

QAccessibleInterface* windowAccessible(const QString&, QObject* object)
{
    return windows().contains(object) ? new WindowAccessible(static_cast<QWidget*>(object)) : nullptr;
}

} // namespace

void presentAsWindow(QWidget* window)
{
    QAccessible::installFactory(windowAccessible);
    windows().append(window);
    QObject::connect(window, &QObject::destroyed, [window] { windows().removeAll(window); });
}

} // namespace widgets
