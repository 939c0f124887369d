/*
 * Shows one list whose program rows each carry an index into apps_, and starts the chosen program
 * when the dialog is accepted. The constructor fills the list first, then connects its signals and
 * sets the button's state once by hand. A double click and the "Öffnen" button both end in
 * accept(), which maps the current row back to its entry and hands it to launchApplication. Rows
 * and apps_ grow together in addApplication, so the stored indexes hold only while nothing in
 * apps_ is removed or reordered.
 */
#include "desktop/xdg/ProgramChooser.h"

#include "desktop/xdg/ProgramLaunch.h"
#include "widgets/ErrorBox.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace desktop {

namespace {

// Set on program rows only. A heading has no such value and would read as 0, the first program, so
// check the row's flags before using it.
constexpr int appIndexRole = Qt::UserRole;

QIcon iconFor(const QString& icon, const QIcon& fallback)
{
    if (icon.isEmpty())
        return fallback;
    // A QIcon made from a missing file would draw nothing, hence the check before the path is
    // used.
    if (QDir::isAbsolutePath(icon))
        return QFileInfo(icon).isFile() ? QIcon(icon) : fallback;
    return QIcon::fromTheme(icon, fallback);
}

} // namespace

ProgramChooser::ProgramChooser(const QByteArray& path, const ApplicationChoice& choice, const XdgEnvironment& env,
                               QWidget* parent)
    : QDialog(parent)
    , path_(path)
    , env_(env)
    , list_(new QListWidget(this))
    , openButton_(new QPushButton(QStringLiteral("Öffnen"), this))
{
    setWindowTitle(QStringLiteral("Öffnen mit"));
    // For "/tmp/a.txt" the last slash is at 4, so the name starts at 5; without a slash, -1 + 1
    // takes the whole path.
    const QString fileName = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
    auto* label = new QLabel(QStringLiteral("Programm für „%1“ wählen:").arg(fileName), this);
    // Keeps a file name that contains markup, such as "<b>x", from being shown as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);

    list_->setObjectName(QStringLiteral("programList"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    fillList(choice);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(list_);
    layout->addWidget(makeButtons());

    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (item->flags() & Qt::ItemIsSelectable)
            accept();
    });
    connect(list_, &QListWidget::currentItemChanged, this, &ProgramChooser::updateOpenButton);
    // fillList selected its row before the signal was connected, so the button has not heard of it
    // yet; this also covers an empty list.
    updateOpenButton();
    resize(420, 460);
}

// The registered applications, then under a heading every other one; the
// first application is selected.
void ProgramChooser::fillList(const ApplicationChoice& choice)
{
    const QIcon fallback =
        QIcon::fromTheme(QStringLiteral("application-x-executable"), style()->standardIcon(QStyle::SP_FileIcon));
    for (const DesktopEntry& app : choice.registered)
        addApplication(app, fallback);
    if (!choice.others.isEmpty()) {
        addHeading(QStringLiteral("Alle Programme"));
        for (const DesktopEntry& app : choice.others)
            addApplication(app, fallback);
    }
    // Row 0 is the heading when nothing is registered, so the first selectable row is searched
    // for; then it is row 1.
    for (int row = 0; row < list_->count(); ++row) {
        if (list_->item(row)->flags() & Qt::ItemIsSelectable) {
            list_->setCurrentRow(row);
            break;
        }
    }
}

void ProgramChooser::addApplication(const DesktopEntry& app, const QIcon& fallback)
{
    auto* item = new QListWidgetItem(iconFor(app.icon, fallback), app.name, list_);
    // Taken before the append, so it is the entry's own index. Row numbers would not do: after two
    // registered programs and the heading, the next program is in row 3 but has index 2.
    item->setData(appIndexRole, int(apps_.size()));
    item->setToolTip(app.id);
    apps_.append(app);
}

// A heading with room above it, not squeezed between the icons of the rows
// around it; it cannot be chosen.
void ProgramChooser::addHeading(const QString& text)
{
    auto* header = new QListWidgetItem(text, list_);
    header->setFlags(Qt::NoItemFlags);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setTextAlignment(Qt::AlignLeft | Qt::AlignBottom);
    const QFontMetrics metrics(bold);
    // The heading is already in the list here, so a count above 1 means that row 0 is a program
    // whose height can be measured. With a row height of 20 and a font height of 16 the heading
    // becomes 36 high.
    const int rowHeight = std::max(list_->count() > 1 ? list_->sizeHintForRow(0) : 0, list_->iconSize().height());
    header->setSizeHint(QSize(metrics.horizontalAdvance(header->text()) + 2 * metrics.height(),
                              std::max(rowHeight, metrics.height()) + metrics.height()));
}

QDialogButtonBox* ProgramChooser::makeButtons()
{
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(openButton_, QDialogButtonBox::AcceptRole);
    buttons->addButton(new QPushButton(QStringLiteral("Abbrechen"), this), QDialogButtonBox::RejectRole);
    openButton_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &ProgramChooser::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ProgramChooser::reject);
    return buttons;
}

void ProgramChooser::accept()
{
    const QListWidgetItem* item = list_->currentItem();
    // No current row means an empty list or no selection; the dialog then stays open.
    if (item == nullptr || !(item->flags() & Qt::ItemIsSelectable))
        return;
    const DesktopEntry& app = apps_.at(item->data(appIndexRole).toInt());
    if (!launchApplication(app, path_, env_)) {
        widgets::showErrorBox(QStringLiteral("„%1“ konnte nicht gestartet werden").arg(app.name));
        return;
    }
    QDialog::accept();
}

void ProgramChooser::updateOpenButton()
{
    const QListWidgetItem* item = list_->currentItem();
    openButton_->setEnabled(item != nullptr && (item->flags() & Qt::ItemIsSelectable));
}

} // namespace desktop
