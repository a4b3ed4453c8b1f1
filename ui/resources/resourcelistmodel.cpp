/*
 * Presents two JSON arrays as one flat Qt list: resources, an optional "Load more" row, then a
 * heading with the templates. Nothing is stored per row: rowCount() and data() both work the
 * layout out from the two vectors and m_hasMore, so they must change together. Changes to the rows
 * reset the model, while a new field text or subscription set only announces one role on the
 * resource rows.
 */
#include "resourcelistmodel.h"

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ResourceListModel::ResourceListModel(QObject *parent) : QAbstractListModel(parent)
{ }

void ResourceListModel::setLists(
    std::vector<Core::Json> resources, std::vector<Core::Json> templates)
{
    // m_hasMore is left as it was, so the caller has to follow up with setHasMore() for the new
    // list.
    beginResetModel();
    m_resources = std::move(resources);
    m_templates = std::move(templates);
    endResetModel();
}

void ResourceListModel::setFieldText(const QString &uri)
{
    if (uri == m_field)
        return;
    m_field = uri;
    // With no resources the last row would be -1, an invalid index, so nothing is announced.
    if (!m_resources.empty())
        emit dataChanged(index(0), index(int(m_resources.size()) - 1), {SelectedRole});
}

void ResourceListModel::setSubscribed(QSet<QString> uris)
{
    if (uris == m_subscribed)
        return;
    m_subscribed = std::move(uris);
    if (!m_resources.empty())
        emit dataChanged(index(0), index(int(m_resources.size()) - 1), {SubscribedRole});
}

void ResourceListModel::appendResources(std::vector<Core::Json> resources)
{
    beginResetModel();
    for (Core::Json &resource : resources)
        m_resources.push_back(std::move(resource));
    endResetModel();
}

void ResourceListModel::setHasMore(bool more)
{
    if (more == m_hasMore)
        return;
    beginResetModel();
    m_hasMore = more;
    endResetModel();
}

int ResourceListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // The heading exists only with templates. 3 resources, a further page and 2 templates give 3 +
    // 1 + 1 + 2 = 7 rows.
    return int(m_resources.size() + (m_hasMore ? 1 : 0)
        + (m_templates.empty() ? 0 : 1 + m_templates.size()));
}

QVariant ResourceListModel::data(const QModelIndex &index, int role) const
{
    // The branches below rely on this bound: the last one indexes m_templates without a check of
    // its own.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const size_t row = size_t(index.row());
    RowKind kind = Resource;
    const Core::Json *item = nullptr;
    const size_t more = m_hasMore ? 1 : 0;
    if (row < m_resources.size()) {
        item = &m_resources[row];
    } else if (more && row == m_resources.size()) {
        kind = LoadMore;
    } else if (row == m_resources.size() + more) {
        kind = TemplatesHeading;
    } else {
        kind = Template;
        // Takes off the resources, the "Load more" row and the heading. With 3 resources and a
        // further page, row 5 is template 5 - 3 - 1 - 1 = 0.
        item = &m_templates[row - m_resources.size() - more - 1];
    }
    if (role == KindRole)
        return int(kind);
    // This kind and the heading have no JSON item, so both must return before item is dereferenced
    // below.
    if (kind == LoadMore)
        return role == Qt::DisplayRole || role == Qt::AccessibleTextRole ? QVariant(u"Load more"_s)
                                                                         : QVariant();
    if (kind == TemplatesHeading)
        return role == Qt::DisplayRole || role == Qt::AccessibleTextRole ? QVariant(u"Templates"_s)
                                                                         : QVariant();
    const QString uri = Core::jsonStringMember(*item, kind == Resource ? "uri" : "uriTemplate");
    switch (role) {
    case Qt::DisplayRole: {
        QString title = Core::jsonStringMember(*item, "title");
        if (title.isEmpty())
            title = Core::jsonStringMember(*item, "name");
        return title.isEmpty() ? uri : title;
    }
    case Qt::AccessibleTextRole:
        return QString(data(index, Qt::DisplayRole).toString() + u", "_s + uri);
    case Qt::ToolTipRole:
    case UriRole:
        return uri;
    case SelectedRole:
        // Without the check for an empty field, a resource with an empty URI would show as
        // selected whenever nothing is entered.
        return kind == Resource && !m_field.isEmpty() && uri == m_field;
    case SubscribedRole:
        return kind == Resource && m_subscribed.contains(uri);
    default:
        return {};
    }
}

} // namespace Ostrakon::Gui
