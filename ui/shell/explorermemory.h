#pragma once

#include "core/json.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace Ostrakon::Core {
class SessionRegistry;
}

namespace Ostrakon::Gui {

// What each tool, prompt and resource template last held on a connection (the arguments
// typed, the last outcome), kept for as long as the connection lives, so that choosing another
// one, or another tab, and coming back finds it as it was left.
class ExplorerMemory : public QObject
{
    Q_OBJECT
public:
    struct Entry {
        Core::Json values = Core::Json::object();
        bool edited = false; // the values were touched (an emptied field still counts)
        // Shared with the view that shows it: a result may be tens of megabytes.
        std::shared_ptr<const Core::Json> result;
        std::optional<qint64> resultMs;
        QString error;
    };

    explicit ExplorerMemory(Core::SessionRegistry *registry, QObject *parent = nullptr);

    // `key` names the thing within the connection, e.g. "tool:echo".
    Entry recall(const QString &connectionId, const QString &key) const;
    void remember(const QString &connectionId, const QString &key, Entry entry);

private:
    Core::SessionRegistry *m_registry;
    QHash<QString, QHash<QString, Entry>> m_connections;
};

} // namespace Ostrakon::Gui
