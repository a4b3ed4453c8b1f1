#pragma once

#include "core/session/evententry.h"

#include <QWidget>

#include <functional>

namespace Ostrakon::Core {
class SessionRegistry;
}

namespace Ostrakon::Gui {

// A pane of the explorer that lives on when the active connection changes to another live
// one: it is told, and keeps what the user chose.
class ExplorerPane : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setConnectionId(const QString &connectionId) = 0;
    // What Ctrl+Enter does (run the tool, get the prompt, read the resource) and what Ctrl+R
    // does (list again), when the pane can do it now.
    virtual void runAction() { }
    virtual void refreshList() { }

protected:
    // Calls `notified` with each notification the server sends on `connectionId` from now on
    // (not those already logged), until it is called again for another connection.
    void watchNotifications(Core::SessionRegistry *registry, const QString &connectionId,
        std::function<void(const Core::EventEntry &entry)> notified);

    // A list-changed notification that arrives while the whole list is being read may or may
    // not be in the answer: the list is then read once more when that reading ends. One that
    // arrives at any other time, or during that second reading, calls `showNotice`.
    void beginListing() { m_readingList = true; }
    // Ends a reading of the whole list; true when the list is to be read once more.
    bool endListing();
    void listChangeArrived(const std::function<void()> &showNotice);

private:
    QMetaObject::Connection m_watch;
    bool m_readingList = false;
    bool m_changedWhileReading = false;
    bool m_readingAgain = false;
};

} // namespace Ostrakon::Gui
