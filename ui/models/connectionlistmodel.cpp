/*
 * Presents the store's connections as a flat list for item views. The model holds only the ids in
 * row order; data() looks up the rest in the store at each call, so there is no copy to go stale.
 * Store signals drive the updates: changes to the set of connections go through syncRows(), and
 * changes to one connection or its runtime state go through rowChanged().
 */
#include "connectionlistmodel.h"

#include "core/store/connectionstore.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ConnectionListModel::ConnectionListModel(Core::ConnectionStore *store, QObject *parent)
    : QAbstractListModel(parent), m_store(store)
{
    for (const auto &config : store->configs())
        m_ids << config->id;
    QObject::connect(
        store, &Core::ConnectionStore::configsChanged, this, &ConnectionListModel::syncRows);
    QObject::connect(
        store, &Core::ConnectionStore::configChanged, this, &ConnectionListModel::rowChanged);
    QObject::connect(
        store, &Core::ConnectionStore::runtimeChanged, this, &ConnectionListModel::rowChanged);
}

QString ConnectionListModel::displayName(const QString &name)
{
    return name.isEmpty() ? u"Untitled"_s : name;
}

QString ConnectionListModel::transportShortLabel(Core::Transport transport)
{
    switch (transport) {
    case Core::Transport::Stdio:
        return u"STDIO"_s;
    case Core::Transport::Sse:
        return u"SSE"_s;
    case Core::Transport::StreamableHttp:
        return u"HTTP"_s;
    }
    // Reached only by a value outside the named transports. Without a default label, compilers can
    // warn when a new transport lacks a case.
    return {};
}

int ConnectionListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows in a flat list have no children.
    return parent.isValid() ? 0 : int(m_ids.size());
}

QVariant ConnectionListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QString &id = m_ids.at(index.row());
    const auto config = m_store->config(id);
    // The store may have dropped a connection whose row is still here, until syncRows() has run.
    if (!config)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole:
        return displayName(config->name);
    case IdRole:
        return id;
    case TransportRole:
        return QVariant::fromValue(config->transport);
    case TransportLabelRole:
        return transportShortLabel(config->transport);
    case ConnectedRole:
        // Relies on the store having a runtime for each connection it returns.
        return m_store->runtime(id)->status == Core::RuntimeStatus::Connected;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConnectionListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(IdRole, "id");
    names.insert(TransportRole, "transport");
    names.insert(TransportLabelRole, "transportLabel");
    names.insert(ConnectedRole, "connected");
    return names;
}

QModelIndex ConnectionListModel::indexOf(const QString &id) const
{
    const qsizetype row = m_ids.indexOf(id);
    return row < 0 ? QModelIndex() : index(int(row));
}

QString ConnectionListModel::idAt(int row) const
{
    return row >= 0 && row < m_ids.size() ? m_ids.at(row) : QString();
}

void ConnectionListModel::rowChanged(const QString &id)
{
    const QModelIndex changed = indexOf(id);
    // Naming no roles tells views that all of them may have changed. Ids without a row are passed
    // over.
    if (changed.isValid())
        emit dataChanged(changed, changed);
}

// Brings the rows in line with the store's list: removed configs leave as removed rows, new
// ones arrive as inserted rows; anything else (a new order) resets the model.
void ConnectionListModel::syncRows()
{
    QStringList wanted;
    for (const auto &config : m_store->configs())
        wanted << config->id;
    const QSet<QString> wantedSet(wanted.cbegin(), wanted.cend());
    // Going from the end keeps the lower row numbers valid after each removal.
    for (int row = int(m_ids.size()) - 1; row >= 0; --row) {
        if (!wantedSet.contains(m_ids.at(row))) {
            beginRemoveRows({}, row, row);
            m_ids.removeAt(row);
            endRemoveRows();
        }
    }
    // Taken after the removals, so it holds the ids that survived and can tell a moved row from a
    // new one.
    const QSet<QString> present(m_ids.cbegin(), m_ids.cend());
    for (int row = 0; row < wanted.size(); ++row) {
        if (row < m_ids.size() && m_ids.at(row) == wanted.at(row))
            continue;
        // A surviving id in the wrong place means a new order: rows A, B against wanted B, A reset
        // at row 0. With wanted A, C, B, the unknown C is inserted at row 1 and B then matches at
        // row 2.
        if (present.contains(wanted.at(row))) {
            beginResetModel();
            m_ids = wanted;
            endResetModel();
            return;
        }
        // Rows before this one already match, so the position is never past the end. The list may
        // change only between the begin and end calls, which keep views and selections in step.
        beginInsertRows({}, row, row);
        m_ids.insert(row, wanted.at(row));
        endInsertRows();
    }
}

} // namespace Ostrakon::Gui
