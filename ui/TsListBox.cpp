#include "TsListBox.h"

namespace pinpost::ui {

TsListBox::TsListBox(QWidget* parent) : QListWidget(parent) {
    setSortingEnabled(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone); // long names are cut, not shortened with an ellipsis
    setWordWrap(false);
    setUniformItemSizes(true);
}

// Qt's own search uses the application-wide keyboard interval; the list keeps its own so the
// rest of the program is untouched.
void TsListBox::keyboardSearch(const QString& search) {
    if (search.isEmpty())
        return;
    if (!m_lastKey.isValid() || m_lastKey.elapsed() >= kTypeAheadMs)
        m_prefix.clear();
    m_lastKey.restart();
    m_prefix += search;
    for (int row = 0; row < count(); ++row) {
        if (item(row)->text().startsWith(m_prefix, Qt::CaseInsensitive)) {
            setCurrentRow(row);
            scrollToItem(item(row));
            return;
        }
    }
}

} // namespace pinpost::ui
