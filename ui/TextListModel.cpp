/*
 * Feeds a flat list of strings to Qt views, wrapping each change in the model notifications that
 * keep attached views in step.
 */
#include "TextListModel.h"

namespace pinpost::ui {

int TextListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_texts.size());
}

QVariant TextListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_texts[index.row()];
    return {};
}

Qt::ItemFlags TextListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void TextListModel::Append(QString text) {
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    m_texts.append(std::move(text));
    endInsertRows();
}

void TextListModel::Clear() {
    beginResetModel();
    // Assigning a fresh list drops the old buffer, whereas clear() may keep its capacity.
    m_texts = QList<QString>();
    endResetModel();
}

} // namespace pinpost::ui
