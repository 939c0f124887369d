/*
 * Answers 0 to the hint for dialog button icons, whatever the widget, and leaves other hints to
 * QProxyStyle.
 */
#include "widgets/ClassicStyle.h"

namespace widgets {

int ClassicStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const
{
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace widgets
