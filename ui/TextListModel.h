#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace pinpost::ui {

// Texts, one a row, in the order they were appended: shown and selectable, never edited. Each
// row is the bare string, so a list of hundreds of thousands of entries costs little more than
// its text (an item of a QListWidget costs several times a short one).
class TextListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // `row` must be below rowCount().
    const QString& Text(int row) const { return m_texts[row]; }
    void Append(QString text);
    // Removes every row and gives their memory back.
    void Clear();

private:
    QList<QString> m_texts;
};

} // namespace pinpost::ui
