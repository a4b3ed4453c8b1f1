/*
 * Holds the prompts as JSON and serves them under the roles of ToolListModel; after n prompts, row
 * n is the "Load more" row while there is one. The selection is kept by name, so it outlasts a
 * replaced list. What prompt() returns points into the vector and must not be kept across
 * setPrompts() or appendPrompts().
 */
#include "promptlistmodel.h"

#include "ui/tools/toollistmodel.h"

namespace Ostrakon::Gui {

PromptListModel::PromptListModel(QObject *parent) : QAbstractListModel(parent)
{ }

void PromptListModel::setPrompts(std::vector<Core::Json> prompts)
{
    beginResetModel();
    m_prompts = std::move(prompts);
    endResetModel();
}

const Core::Json *PromptListModel::prompt(const QString &name) const
{
    for (const Core::Json &prompt : m_prompts)
        if (Core::jsonStringMember(prompt, "name") == name)
            return &prompt;
    return nullptr;
}

void PromptListModel::setSelectedName(const QString &name)
{
    m_selected = name;
    // The row that loses the mark and the one that gains it both change, so the whole range of
    // prompts is announced; an empty list has no such range.
    if (!m_prompts.empty())
        emit dataChanged(index(0), index(int(m_prompts.size()) - 1));
}

void PromptListModel::appendPrompts(std::vector<Core::Json> prompts)
{
    if (prompts.empty())
        return;
    // The range is inclusive: two prompts added to three become rows 3 and 4, and a "Load more"
    // row moves from 3 to 5.
    beginInsertRows({}, int(m_prompts.size()), int(m_prompts.size() + prompts.size()) - 1);
    for (Core::Json &prompt : prompts)
        m_prompts.push_back(std::move(prompt));
    endInsertRows();
}

void PromptListModel::setHasMore(bool more)
{
    if (more == m_hasMore)
        return;
    beginResetModel();
    m_hasMore = more;
    endResetModel();
}

int PromptListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_prompts.size()) + (m_hasMore ? 1 : 0);
}

QVariant PromptListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (index.row() == int(m_prompts.size())) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return loadMoreText();
        if (role == ToolListModel::LoadMoreRole)
            return true;
        return role == ToolListModel::IsHeaderRole ? QVariant(false) : QVariant();
    }
    const Core::Json &prompt = m_prompts[size_t(index.row())];
    const QString name = Core::jsonStringMember(prompt, "name");
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return ToolListModel::displayTitle(prompt);
    case Qt::ToolTipRole:
    case ToolListModel::NameRole:
        return name;
    case ToolListModel::IsHeaderRole:
        return false;
    case ToolListModel::SelectedRole:
        // Where two prompts share a name, comparing addresses marks the first alone. The this-> is
        // needed because the local prompt hides the method.
        return !m_selected.isEmpty() && name == m_selected && this->prompt(name) == &prompt;
    default:
        return {};
    }
}

} // namespace Ostrakon::Gui
