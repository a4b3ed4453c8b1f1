#pragma once

#include "core/store/connectionconfig.h"

#include <QAbstractListModel>
#include <QStringList>

namespace Ostrakon::Core {
class ConnectionStore;
}

namespace Ostrakon::Gui {

// The saved connections, one row each in the store's order. Each change of the store touches
// only the rows it concerns: an edit or a status change is one dataChanged, an addition or a
// removal one inserted or removed row.
class ConnectionListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TransportRole, // Core::Transport
        TransportLabelRole, // "STDIO", "SSE" or "HTTP"
        ConnectedRole, // bool
    };

    explicit ConnectionListModel(Core::ConnectionStore *store, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    QModelIndex indexOf(const QString &id) const;
    QString idAt(int row) const;

    static QString displayName(const QString &name); // "Untitled" for an empty name
    static QString transportShortLabel(Core::Transport transport);

private:
    void syncRows();
    void rowChanged(const QString &id);

    Core::ConnectionStore *m_store;
    QStringList m_ids;
};

} // namespace Ostrakon::Gui
