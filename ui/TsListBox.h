#pragma once

#include <QElapsedTimer>
#include <QListView>
#include <string_view>

namespace pinpost::ui {

class TextListModel;

// The host-name list: unsorted, one selectable entry, one line an entry cut at the right edge,
// a vertical scroll bar only while the entries do not fit. Typing selects the first entry that
// begins with the letters typed; letters less than kTypeAheadMs apart extend the prefix.
// Entries are bare texts in a model of the list's own, so a hostile page's hundreds of
// thousands of names cost little more than their text.
class TsListBox : public QListView {
    Q_OBJECT
public:
    static constexpr qint64 kTypeAheadMs = 500;
    // The most of one entry the list keeps, in UTF-16 units. A DNS name is at most 253
    // characters, and the list's right edge cuts a line after a few dozen, so nothing a user
    // could see is lost; a hostile page's megabyte name costs no more than this to hold, lay
    // out and paint.
    static constexpr int kMaxEntryLength = 256;

    explicit TsListBox(QWidget* parent = nullptr);

    int Count() const;
    // The text of entry `row` (below Count()).
    QString EntryText(int row) const;
    // Appends one entry after the last, from UTF-8 text, cut to kMaxEntryLength without
    // splitting a character.
    void AddEntry(std::string_view utf8);
    // Removes every entry.
    void Clear();

    void keyboardSearch(const QString& search) override;

private:
    TextListModel* m_entries;
    QString m_prefix;
    QElapsedTimer m_lastKey;
};

} // namespace pinpost::ui
