#pragma once

#include "core/json.h"

#include <QAbstractListModel>

#include <vector>

namespace Ostrakon::Gui {

// The listed tools as the rows of one list: the header of "Read" (read-only tools) and its
// tools, then the header of "Write" (all others) and its tools, in server order. A group
// without tools has no header; a collapsed group shows its header only. A filter keeps the
// tools whose name, title or description holds it (ignoring case); the counts follow it.
class ToolListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IsHeaderRole = Qt::UserRole + 1,
        NameRole, // a tool's name
        CountRole, // a header's number of tools
        ExpandedRole, // a header's state
        SelectedRole, // the selected tool's row
        ReadOnlyRole,
        LoadMoreRole, // the row that fetches the next page of a list (other lists than this)
    };
    enum class Group { Read, Write };

    explicit ToolListModel(QObject *parent = nullptr);

    void setTools(std::vector<Core::Json> tools);
    const std::vector<Core::Json> &tools() const { return m_tools; }
    // The first listed tool of that name, or null.
    const Core::Json *tool(const QString &name) const;
    void setFilter(const QString &filter);
    void setSelectedName(const QString &name);
    void toggleGroup(Group group);
    bool isExpanded(Group group) const { return m_expanded[int(group)]; }
    int count(Group group) const; // shown tools of the group (after the filter)

    static bool isReadOnly(const Core::Json &tool);
    static QString displayTitle(const Core::Json &tool); // title, or name when it has none
    static QString groupLabel(Group group);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Entry {
        QString name, title, haystack;
        bool readOnly = false;
    };
    struct Row {
        bool header = false;
        Group group = Group::Read;
        int tool = -1;
    };
    void rebuild();

    std::vector<Core::Json> m_tools;
    std::vector<Entry> m_entries;
    std::vector<Row> m_rows;
    int m_counts[2] = {0, 0};
    bool m_grouped = false; // some tool carries annotations: listed under Read and Write
    bool m_expanded[2] = {true, true};
    QString m_filter;
    QString m_selected;
};

} // namespace Ostrakon::Gui
