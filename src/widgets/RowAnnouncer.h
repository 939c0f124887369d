#pragma once

class QAbstractItemView;

namespace widgets {

// Tells assistive technology (AT-SPI) of the rows added to and removed from
// view's model, as object:row-inserted and object:row-deleted events of the
// view. Qt reports these changes to its accessibility bridge, but the bridge
// of Qt before 6.5 drops them; from 6.5 on it sends them itself, and this
// sends nothing. Only while assistive technology is active.
void announceRowChanges(QAbstractItemView* view);

} // namespace widgets
