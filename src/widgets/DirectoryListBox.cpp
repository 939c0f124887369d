#include "widgets/DirectoryListBox.h"

#include "platform/Folders.h"
#include "widgets/FocusItemDelegate.h"
#include "widgets/Glyphs.h"
#include "widgets/HandlerAdapter.h"
#include "widgets/Volumes.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>

#include <algorithm>
#include <utility>
#include <vector>

namespace widgets {

namespace {

// Rows are 16 px high at a text height of 13 px and grow with the font.
int rowHeight(const QFontMetrics& metrics)
{
    return 16 * metrics.height() / 13;
}

int iconExtent(const QFontMetrics& metrics)
{
    return rowHeight(metrics) - 2;
}

// Indents each row by its depth and gives all rows the same height.
class IndentDelegate : public FocusItemDelegate {
public:
    using FocusItemDelegate::FocusItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem indented(option);
        indented.rect.setLeft(option.rect.left() + indentOf(option, index));
        FocusItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize natural = QStyledItemDelegate::sizeHint(option, index);
        return {natural.width() + indentOf(option, index), rowHeight(option.fontMetrics)};
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const int extent = iconExtent(option->fontMetrics);
        option->decorationSize = {extent, extent};
    }

private:
    static int indentOf(const QStyleOptionViewItem& option, const QModelIndex& index)
    {
        return index.data(DirectoryListBox::DepthRole).toInt() * rowHeight(option.fontMetrics) / 2;
    }
};

// The subfolders of dir sorted without regard to case (ties by their bytes).
std::vector<NativeText> sortedSubfolders(const NativeText& dir)
{
    std::vector<std::pair<QString, NativeText>> found;
    for (const platform::NativeString& name : platform::subfolderNames(toNativeString(dir))) {
        const NativeText native = toNativeText(name);
        found.emplace_back(decodeName(native), native);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    std::vector<NativeText> names;
    names.reserve(found.size());
    for (auto& entry : found)
        names.push_back(std::move(entry.second));
    return names;
}

} // namespace

DirectoryListBox::DirectoryListBox(QWidget* parent)
    : QListWidget(parent)
    , directory_(toNativeText(platform::currentDirectory()))
{
    setItemDelegate(new IndentDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    pathIcon_ = folderGlyph(FolderGlyph::Open);
    currentIcon_ = folderGlyph(FolderGlyph::Current);
    subfolderIcon_ = folderGlyph(FolderGlyph::Closed);
    fill();
}

NativeText DirectoryListBox::directory() const
{
    return directory_;
}

void DirectoryListBox::setDirectory(const NativeText& path)
{
    if (path == directory_)
        return;
    // A folder that cannot be entered leaves the highlight where the list
    // still is.
    auto stay = qScopeGuard([this] { highlightCurrentFolder(); });
    // The path as the system spells it: no "..", no trailing '/', no links.
    const NativeText now = toNativeText(platform::changeDirectory(toNativeString(path)));
    stay.dismiss();
    if (now == directory_)
        return;
    directory_ = now;
    fill();
    // A slot may run a whole search or move the folder again; nothing here
    // may rely on this object's state after the signal.
    emit changed();
}

void DirectoryListBox::setDrive(const NativeText& rootPath)
{
    if (volumeRootOf(directory_) == rootPath)
        return;
    setDirectory(volumeEntryFolder(rootPath));
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && currentItem()) {
        event->accept();
        open(currentItem());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DirectoryListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QListWidgetItem* hit = itemAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && hit) {
        event->accept();
        open(hit);
        return;
    }
    QListWidget::mouseDoubleClickEvent(event);
}

void DirectoryListBox::open(const QListWidgetItem* item)
{
    // Copied: the refill deletes the item.
    const NativeText path = item->data(PathRole).value<NativeText>();
    guarded([this, &path] { setDirectory(path); });
}

void DirectoryListBox::fill()
{
    clear();
    currentRow_ = -1;
    if (directory_.isEmpty())
        return;
    const platform::NativeString directory = toNativeString(directory_);
    int depth = -1;
    for (const platform::FolderOnPath& folder : platform::foldersDownTo(directory))
        addEntry(decodeName(toNativeText(folder.name)), toNativeText(folder.path), ++depth, pathIcon_);
    currentRow_ = count() - 1;
    item(currentRow_)->setIcon(currentIcon_);
    for (const NativeText& name : sortedSubfolders(directory_))
        addEntry(decodeName(name), toNativeText(platform::pathIn(directory, toNativeString(name))), depth + 1,
                 subfolderIcon_);
    highlightCurrentFolder();
}

void DirectoryListBox::highlightCurrentFolder()
{
    if (QListWidgetItem* current = item(currentRow_)) {
        setCurrentItem(current);
        scrollToItem(current);
    }
}

void DirectoryListBox::addEntry(const QString& text, const NativeText& path, int depth, const QIcon& icon)
{
    auto* entry = new QListWidgetItem(icon, text);
    entry->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    entry->setData(PathRole, path);
    entry->setData(DepthRole, depth);
    // What the indent shows, for assistive technology: Qt's bridge of 6.4
    // passes on no attributes (no "level"), but an item's description.
    entry->setData(Qt::AccessibleDescriptionRole, QStringLiteral("Ebene %1").arg(depth + 1));
    addItem(entry);
}

} // namespace widgets
