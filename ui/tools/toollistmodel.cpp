/*
 * Turns a vector of tool descriptions in JSON into the flat rows of a list view. setTools() reads
 * the strings and flags it needs into m_entries, and rebuild() filters these into m_rows, from
 * which data() answers. An index into m_entries is also an index into m_tools, so the two vectors
 * change together, in setTools(). New tools, a new filter and folding a group go through
 * rebuild(), a full model reset, while a new selection only announces changed rows.
 */
#include "toollistmodel.h"

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ToolListModel::ToolListModel(QObject *parent) : QAbstractListModel(parent)
{ }

bool ToolListModel::isReadOnly(const Core::Json &tool)
{
    const Core::Json *hint
        = Core::jsonMember(Core::jsonObjectMember(tool, "annotations"), "readOnlyHint");
    // The type is checked before get<bool>(), which throws on other types. A tool without the
    // hint, or with the string "true" in its place, thus counts as writing.
    return hint && hint->is_boolean() && hint->get<bool>();
}

QString ToolListModel::displayTitle(const Core::Json &tool)
{
    const QString title = Core::jsonStringMember(tool, "title");
    return title.isEmpty() ? Core::jsonStringMember(tool, "name") : title;
}

QString ToolListModel::groupLabel(Group group)
{
    return group == Group::Read ? u"Read"_s : u"Write"_s;
}

void ToolListModel::setTools(std::vector<Core::Json> tools)
{
    m_tools = std::move(tools);
    m_entries.clear();
    m_entries.reserve(m_tools.size());
    m_grouped = false;
    for (const Core::Json &tool : m_tools) {
        const Core::Json *annotations = Core::jsonMember(tool, "annotations");
        m_grouped = m_grouped || (annotations && annotations->is_object());
        Entry entry;
        entry.name = Core::jsonStringMember(tool, "name");
        entry.title = displayTitle(tool);
        entry.readOnly = isReadOnly(tool);
        // The line breaks keep the fields apart for the filter: without them the name "get" and
        // the title "user" would together match "tu".
        entry.haystack = entry.name + u'\n' + Core::jsonStringMember(tool, "title") + u'\n'
            + Core::jsonStringMember(tool, "description");
        m_entries.push_back(std::move(entry));
    }
    rebuild();
}

const Core::Json *ToolListModel::tool(const QString &name) const
{
    // The pointer goes into m_tools and holds until the next setTools(), so callers look the tool
    // up again rather than keep it.
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name == name)
            return &m_tools[i];
    return nullptr;
}

void ToolListModel::setFilter(const QString &filter)
{
    if (filter.trimmed() == m_filter)
        return;
    m_filter = filter.trimmed();
    rebuild();
}

void ToolListModel::setSelectedName(const QString &name)
{
    if (name == m_selected)
        return;
    m_selected = name;
    // Both the row that loses the mark and the one that gains it must repaint, so the whole range
    // is announced; with no rows there is no last index to name.
    if (!m_rows.empty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {SelectedRole});
}

void ToolListModel::toggleGroup(Group group)
{
    m_expanded[int(group)] = !m_expanded[int(group)];
    rebuild();
}

int ToolListModel::count(Group group) const
{
    return m_counts[int(group)];
}

void ToolListModel::rebuild()
{
    beginResetModel();
    m_rows.clear();
    std::vector<int> members[2];
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries[i];
        if (!m_filter.isEmpty() && !entry.haystack.contains(m_filter, Qt::CaseInsensitive))
            continue;
        // Slot 0 is Read and slot 1 is Write, as in the Group enum, which Group(g) below relies
        // on.
        members[entry.readOnly ? 0 : 1].push_back(int(i));
    }
    if (!m_grouped) {
        // No tool says whether it changes anything: one list, no headings to guess with.
        for (int g = 0; g < 2; ++g)
            m_counts[g] = int(members[g].size());
        // Both index lists are ascending, so merging them restores server order: 0, 3 and 1, 2
        // become 0, 1, 2, 3.
        std::vector<int> all;
        std::merge(members[0].begin(), members[0].end(), members[1].begin(), members[1].end(),
            std::back_inserter(all));
        for (int tool : all)
            m_rows.push_back({false, Group::Write, tool});
        endResetModel();
        return;
    }
    for (int g = 0; g < 2; ++g) {
        m_counts[g] = int(members[g].size());
        if (members[g].empty())
            continue;
        // A header has no tool, hence -1; data() must answer for headers before it uses row.tool
        // as an index.
        m_rows.push_back({true, Group(g), -1});
        if (m_expanded[g])
            for (int tool : members[g])
                m_rows.push_back({false, Group(g), tool});
    }
    endResetModel();
}

int ToolListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

Qt::ItemFlags ToolListModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant ToolListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    if (row.header) {
        const int count = m_counts[int(row.group)];
        switch (role) {
        case Qt::DisplayRole:
            return groupLabel(row.group);
        case Qt::AccessibleTextRole:
            return u"%1, %2 tools, %3"_s.arg(groupLabel(row.group))
                .arg(count)
                .arg(m_expanded[int(row.group)] ? u"expanded"_s : u"collapsed"_s);
        case IsHeaderRole:
            return true;
        case CountRole:
            return count;
        case ExpandedRole:
            return m_expanded[int(row.group)];
        default:
            return {};
        }
    }
    const Entry &entry = m_entries[size_t(row.tool)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.title;
    case Qt::ToolTipRole:
        return entry.name;
    case IsHeaderRole:
        return false;
    case NameRole:
        return entry.name;
    case SelectedRole:
        // Names may repeat in a list. tool() finds the first one, so comparing addresses marks
        // just one row: of two tools named "search", the upper.
        return !m_selected.isEmpty() && entry.name == m_selected
            && tool(m_selected) == &m_tools[size_t(row.tool)];
    case ReadOnlyRole:
        return entry.readOnly;
    default:
        return {};
    }
}

} // namespace Ostrakon::Gui
