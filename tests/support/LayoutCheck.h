#pragma once

// What the window's layout must keep at any font size, scale and screen:
// the table's positions and sizes at one factor, captions that fit (or are
// elided where the screen leaves no room), no control over another, and a
// window no larger than the screen's available area, status texts shown
// whole. Says what is wrong.

#include "Unit1.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace support {

inline QStringList layoutProblems(const TForm1& form)
{
    QStringList problems;
    const auto problem = [&](const QString& text) { problems << text; };
    const double factor = form.width() / 721.0;
    const QRect available = form.screen()->availableGeometry();
    // Scaled down only where the screen leaves no room, the window's font
    // with it (to whole pixels of text height).
    const bool limited = form.font().pointSizeF() < QApplication::font().pointSizeF();
    const double byText = form.fontMetrics().height() / 13.0;
    if (factor > byText + (limited ? 1 / 13.0 : 0) + 0.01 || (!limited && factor < byText - 0.01))
        problem(QStringLiteral("factor %1 against the text height's %2").arg(factor).arg(byText));
    if (limited && form.width() < available.width() * 0.85 && form.height() < available.height() * 0.85)
        problem(QStringLiteral("scaled down to %1 although the screen has room").arg(factor));
    if (form.width() > available.width() || form.height() > available.height())
        problem(QStringLiteral("window %1x%2 larger than the screen's %3x%4")
                    .arg(form.width())
                    .arg(form.height())
                    .arg(available.width())
                    .arg(available.height()));
    if (form.minimumSize() != form.size())
        problem(QStringLiteral("minimum size is not the layout's size"));
    const auto near = [factor](int got, int design) { return std::abs(got - design * factor) <= 1.5; };
    if (!near(form.height(), 435))
        problem(QStringLiteral("height %1 against %2").arg(form.height()).arg(435 * factor));

    struct Design {
        QWidget* w;
        int x, y, width, height;
        bool widens;
    };
    const std::vector<Design> table{
        {form.Label1, 24, 20, 45, 13, true},
        {form.Edit1, 72, 16, 521, 21, false},
        {form.BitBtn1, 600, 16, 99, 25, true},
        {form.DriveComboBox1, 24, 56, 193, 19, false},
        {form.DirectoryListBox1, 24, 80, 193, 281, false},
        {form.StringGrid1, 224, 56, 473, 305, false},
        {form.RadioButton1, 24, 368, 217, 17, true},
        {form.RadioButton2, 24, 392, 585, 17, true},
    };
    for (const Design& d : table) {
        const QRect g = d.w->geometry();
        const QString name = d.w->objectName();
        if (!near(g.y(), d.y) || !near(g.height(), d.height))
            problem(name + QStringLiteral(" not at the table's height"));
        if (d.w == form.Edit1) {
            // Gives room to a widened label and cancel button.
            if (g.left() < d.x * factor - 1.5 || g.right() > (d.x + d.width) * factor + 1.5)
                problem(name + QStringLiteral(" wider than the table"));
            continue;
        }
        if (d.w == form.BitBtn1) {
            if (!near(g.right() + 1, d.x + d.width))
                problem(name + QStringLiteral(" does not end where the table says"));
        } else if (!near(g.x(), d.x)) {
            problem(name + QStringLiteral(" not at the table's left edge"));
        }
        if (d.widens ? g.width() < d.width * factor - 1.5 : !near(g.width(), d.width))
            problem(name + QStringLiteral(" width %1 against %2").arg(g.width()).arg(d.width * factor));
        if (g.right() >= form.width())
            problem(name + QStringLiteral(" runs past the window"));
        if (d.widens && d.w->sizeHint().width() > g.width()) {
            const auto* button = qobject_cast<const QAbstractButton*>(d.w);
            const bool elided =
                button != nullptr && !button->toolTip().isEmpty() && button->text() != button->toolTip();
            if (!limited || !elided)
                problem(name + QStringLiteral(" caption needs %1, has %2").arg(d.w->sizeHint().width()).arg(g.width()));
        }
    }
    std::vector<QWidget*> controls;
    for (const Design& d : table)
        controls.push_back(d.w);
    controls.push_back(form.StatusBar1);
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j)
            if (controls[i]->geometry().intersects(controls[j]->geometry()))
                problem(controls[i]->objectName() + QStringLiteral(" overlaps ") + controls[j]->objectName());
    if (form.StatusBar1->geometry().bottom() != form.rect().bottom() || form.StatusBar1->width() != form.width())
        problem(QStringLiteral("status bar not along the bottom edge"));
    return problems;
}

// Every text the status panels can show (panel 0 shows none): each is shown
// whole. The panels end at 250 and 450; panel 1 ends later where its widest
// text needs it, and no later than that and a margin as wide as the one
// before the text. An edge lies before its place only where the panels
// after it are no wider than their widest texts need: the window left no
// room. The panels are left showing their widest texts.
inline QStringList statusTextProblems(TForm1& form)
{
    QStringList problems;
    widgets::StatusBar& bar = *form.StatusBar1;
    const double factor = form.width() / 721.0;
    const std::vector<std::pair<int, QStringList>> panels{
        {1,
         {QStringLiteral("Bereit"), QStringLiteral("Suche läuft..."), QStringLiteral("Suche abgeschlossen"),
          QStringLiteral("Suche wegen Fehler abgebrochen"), QStringLiteral("Suche durch Benutzer abgebrochen")}},
        {2, {countText(0), countText(1), countText(99999), countText(1999999999), countText(2147483647)}},
    };
    // Whether a panel is no wider than its widest text and the margins need.
    std::map<int, bool> tight;
    for (const auto& [panel, texts] : panels) {
        QLabel* label = nullptr;
        for (QLabel* each : bar.findChildren<QLabel*>())
            if (bar.panelRect(panel).contains(each->geometry()))
                label = each;
        if (label == nullptr) {
            problems << QStringLiteral("no label in status panel %1").arg(panel);
            continue;
        }
        int widest = 0;
        for (const QString& text : texts) {
            bar.setPanelText(panel, text);
            widest = std::max(widest, label->sizeHint().width());
            if (label->text() != text || label->sizeHint().width() > label->width())
                problems << QStringLiteral("status panel %1 shows \"%2\" as \"%3\", %4 wide for %5")
                                .arg(panel)
                                .arg(text, label->text())
                                .arg(label->width())
                                .arg(label->sizeHint().width());
        }
        tight[panel] = label->width() <= widest + label->indent() + 1;
    }
    const int edges[] = {bar.panelRect(0).right() + 1, bar.panelRect(1).right() + 1};
    if (edges[0] > 250 * factor + 1.5 || (edges[0] < 250 * factor - 1.5 && !(tight[1] && tight[2])))
        problems << QStringLiteral("status panel 0 ends at %1, not at 250").arg(edges[0]);
    if ((edges[1] > 450 * factor + 1.5 && !tight[1]) || (edges[1] < 450 * factor - 1.5 && !tight[2]))
        problems << QStringLiteral("status panel 1 ends at %1, not at 450 nor where its texts need").arg(edges[1]);
    return problems;
}

} // namespace support
