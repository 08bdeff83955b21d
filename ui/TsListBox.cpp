#include "TsListBox.h"

#include "TextListModel.h"

#include <algorithm>

namespace pinpost::ui {

TsListBox::TsListBox(QWidget* parent) : QListView(parent), m_entries(new TextListModel(this)) {
    setModel(m_entries);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTextElideMode(Qt::ElideNone); // long names are cut, not shortened with an ellipsis
    setWordWrap(false);
    // Every row is one line of the same font: the layout need not measure each entry.
    setUniformItemSizes(true);
}

int TsListBox::Count() const {
    return m_entries->rowCount();
}

QString TsListBox::EntryText(int row) const {
    return m_entries->Text(row);
}

void TsListBox::AddEntry(std::string_view utf8) {
    // No character takes more than four bytes, so these bytes hold the first kMaxEntryLength
    // characters whole, and a character cut at their end lands past the limit. The rest of a
    // huge text is never converted.
    const std::size_t bytes = std::min(utf8.size(), std::size_t{4} * kMaxEntryLength);
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(bytes));
    if (text.size() > kMaxEntryLength)
        text.truncate(text.at(kMaxEntryLength - 1).isHighSurrogate() ? kMaxEntryLength - 1
                                                                     : kMaxEntryLength);
    m_entries->Append(std::move(text));
}

void TsListBox::Clear() {
    m_entries->Clear();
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
    for (int row = 0; row < Count(); ++row) {
        if (m_entries->Text(row).startsWith(m_prefix, Qt::CaseInsensitive)) {
            const QModelIndex entry = m_entries->index(row);
            setCurrentIndex(entry);
            scrollTo(entry);
            return;
        }
    }
}

} // namespace pinpost::ui
