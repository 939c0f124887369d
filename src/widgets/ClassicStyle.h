#pragma once

#include <QProxyStyle>

namespace widgets {

// The desktop's style with the classic controls' manners: dialog buttons
// carry no icons (some icon themes put an arrow on "OK").
class ClassicStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};

} // namespace widgets
