#pragma once

#include "ui/manager/connectioneditor.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace Ostrakon::Core {
class ConnectionStore;
class SessionRegistry;
} // namespace Ostrakon::Core

namespace Ostrakon::Gui {

class ElidedLabel;

class Badge;
class ConnectionList;
class Theme;

// Creating, copying, deleting and editing saved connections: a modal panel over a dimmed
// backdrop that covers its parent. Escape or a click on the backdrop closes it.
class ConnectionManagerDialog : public QWidget
{
    Q_OBJECT
public:
    ConnectionManagerDialog(Core::ConnectionStore *store, Core::SessionRegistry *registry,
        Theme *theme, QWidget *parent);

    ConnectionList *list() const { return m_list; }
    ConnectionEditor *editor() const { return m_editor; }
    QString headerTitle() const;
    QString selectedId() const { return m_selected; }
    void select(const QString &id);

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab and Backtab go round the manager's own controls, as in a modal dialog: nothing behind
    // the backdrop can be reached while it is open.
    bool focusNextPrevChild(bool next) override;

private:
    void layoutPanel();
    void refreshHeader();

    Core::ConnectionStore *m_store;
    QPointer<Core::SessionRegistry> m_registry;
    Theme *m_theme;
    QWidget *m_panel;
    ConnectionList *m_list;
    ElidedLabel *m_title;
    Badge *m_badge;
    QScrollArea *m_scroll;
    QPointer<ConnectionEditor> m_editor;
    QString m_selected;
};

} // namespace Ostrakon::Gui
