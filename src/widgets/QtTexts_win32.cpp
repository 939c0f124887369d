#include "widgets/QtTexts.h"

#include <QCoreApplication>
#include <QTranslator>

// The translation is a resource of this static library: its registration
// must be pulled in, and Q_INIT_RESOURCE names it outside of any namespace.
static void registerTranslations()
{
    Q_INIT_RESOURCE(qt_translations);
}

namespace widgets {

bool installGermanQtTexts()
{
    registerTranslations();
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral(":/translations/qtbase_de.qm"))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace widgets
