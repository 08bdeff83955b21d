#pragma once

#include <QElapsedTimer>
#include <QListWidget>

namespace pinpost::ui {

// The host-name list: unsorted, one selectable entry, one line an entry cut at the right edge,
// a vertical scroll bar only while the entries do not fit. Typing selects the first entry that
// begins with the letters typed; letters less than kTypeAheadMs apart extend the prefix.
class TsListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr qint64 kTypeAheadMs = 500;

    explicit TsListBox(QWidget* parent = nullptr);

    void keyboardSearch(const QString& search) override;

private:
    QString m_prefix;
    QElapsedTimer m_lastKey;
};

} // namespace pinpost::ui
