#pragma once

#include "core/json.h"

#include <QAbstractListModel>
#include <QSet>

#include <vector>

namespace Ostrakon::Gui {

// The listed resources, then (when there are any) the heading "Templates" and the templates,
// each row with a title (title, else name, else URI) and its URI. The resource whose URI is the
// field's text shows as selected; templates never do.
class ResourceListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // a RowKind
        UriRole, // a resource's uri or a template's uriTemplate
        SelectedRole,
        SubscribedRole, // the connection is subscribed to the resource's updates
    };
    enum RowKind { Resource, TemplatesHeading, Template, LoadMore };

    explicit ResourceListModel(QObject *parent = nullptr);

    void setLists(std::vector<Core::Json> resources, std::vector<Core::Json> templates);
    int resourceCount() const { return int(m_resources.size()); }
    int templateCount() const { return int(m_templates.size()); }
    void setFieldText(const QString &uri);
    void setSubscribed(QSet<QString> uris);
    // Another page of resources; a "Load more" row follows them while there is one.
    void appendResources(std::vector<Core::Json> resources);
    void setHasMore(bool more);
    bool hasMore() const { return m_hasMore; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<Core::Json> m_resources;
    std::vector<Core::Json> m_templates;
    QString m_field;
    QSet<QString> m_subscribed;
    bool m_hasMore = false;
};

} // namespace Ostrakon::Gui
