#pragma once

#include <QWidget>

namespace Ostrakon::Gui {

// A pane of the explorer that lives on when the active connection changes to another live
// one: it is told, and keeps what the user chose.
class ExplorerPane : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setConnectionId(const QString &connectionId) = 0;
};

} // namespace Ostrakon::Gui
