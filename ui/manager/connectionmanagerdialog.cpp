/*
 * Lays a widget over its parent, with the connection list on the left and, on the right, a header
 * above a page that is either an editor or a hint. The list, the store's signals and the
 * constructor choose a connection through select(), which records the id, swaps the page and
 * refreshes the header. The id is looked up in the store again each time, so a deleted connection
 * ends on the hint page. Closing emits closed() and then schedules the widget's own deletion.
 */
#include "connectionmanagerdialog.h"

#include <QApplication>

#include "core/store/connectionstore.h"
#include "ui/manager/connectioneditor.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/wraplabel.h"
#include "ui/manager/connectionlist.h"
#include "ui/models/connectionlistmodel.h"
#include "ui/theme/theme.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

// The parent must not be null: its size is read and its events are watched here.
ConnectionManagerDialog::ConnectionManagerDialog(
    Core::ConnectionStore *store, Core::SessionRegistry *registry, Theme *theme, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_registry(registry)
    , m_theme(theme)
    , m_panel(new QWidget(this))
    , m_list(new ConnectionList(store, theme, m_panel))
    , m_title(new ElidedLabel(m_panel))
    , m_badge(new Badge(QString(), Badge::Variant::Muted, m_panel))
    , m_scroll(new QScrollArea(m_panel))
{
    setObjectName(u"connectionManager"_s);
    setAccessibleName(u"Connections"_s);
    setAccessibleDescription(u"Manage your MCP connections here."_s);
    setFocusPolicy(Qt::StrongFocus);
    m_panel->setObjectName(u"managerPanel"_s);
    m_panel->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(m_panel);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_list);
    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    auto *header = new QWidget(m_panel);
    header->setObjectName(u"managerHeader"_s);
    header->setFixedHeight(48);
    header->setAttribute(Qt::WA_StyledBackground);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 0, 16, 0);
    // The title and badge were created before the header existed, so they move into it now.
    m_title->setParent(header);
    m_title->setProperty("textStyle", u"title"_s);
    m_badge->setParent(header);
    m_badge->setProperty("badgeSize", u"small"_s);
    m_badge->setFixedHeight(16);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_badge);
    headerLayout->addStretch();
    right->addWidget(header);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    right->addWidget(m_scroll, 1);
    row->addLayout(right, 1);

    QObject::connect(
        m_list, &ConnectionList::selectedIdChanged, this, &ConnectionManagerDialog::select);
    // When no connection is active any more, the current selection stays.
    QObject::connect(store, &Core::ConnectionStore::activeConfigChanged, this, [this] {
        if (const auto active = m_store->activeConfigId())
            select(*active);
    });
    // A change to a connection's fields redoes only the header. The editor widget stays, and with
    // it the focus and cursor of whoever is typing.
    QObject::connect(store, &Core::ConnectionStore::configChanged, this,
        &ConnectionManagerDialog::refreshHeader);
    QObject::connect(store, &Core::ConnectionStore::configsChanged, this, [this] {
        // A deleted selection leaves the empty editor until another row is chosen.
        if (!m_store->config(m_selected)) {
            // The id is copied and m_selected cleared first, because select() returns early for
            // the id it already shows while an editor is open, and the deleted connection's editor
            // would stay.
            const QString gone = m_selected;
            m_selected.clear();
            select(gone);
        }
    });
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    select(store->activeConfigId().value_or(QString()));
    // A child added to a parent that is already visible stays hidden until shown. Raising it puts
    // it above its siblings, and taking the focus lets Escape work at once.
    show();
    raise();
    setFocus();
}

QString ConnectionManagerDialog::headerTitle() const
{
    return m_title->fullText();
}

// Shows the page for an id. An unknown or empty id gives the hint page. The early return keeps an
// open editor from being rebuilt when its own id is selected again, but lets the call through when
// the hint page is up and the id now exists.
void ConnectionManagerDialog::select(const QString &id)
{
    // The first call always fills the column, even for "no connection".
    if (id == m_selected && m_scroll->widget() && (m_editor || !m_store->config(id)))
        return;
    m_selected = id;
    m_list->setSelectedId(id);
    if (m_store->config(id)) {
        m_editor = new ConnectionEditor(m_store, m_registry, m_theme, id);
        // The scroll area owns its page and deletes the previous one here. m_editor is a QPointer,
        // so it never dangles after such a swap.
        m_scroll->setWidget(m_editor);
    } else {
        auto *empty = new QWidget;
        auto *layout = new QVBoxLayout(empty);
        layout->addStretch();
        auto *icon = new QLabel(empty);
        icon->setPixmap(
            Icons::pixmap(u"cable"_s, m_theme->tokens().mutedForeground, 32, devicePixelRatioF()));
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        auto *title = new QLabel(u"Manage your MCP connections"_s, empty);
        title->setProperty("textStyle", u"title"_s);
        layout->addWidget(title, 0, Qt::AlignHCenter);
        auto *hint = new WrapLabel(
            u"Select a connection on the left to edit it, or create a new one. Then switch to <b>Explore</b> to connect and inspect its tools, resources and prompts."_s,
            empty);
        hint->setWordWrap(true);
        hint->setFixedWidth(448);
        hint->setProperty("role", u"muted"_s);
        hint->setProperty("textSize", u"xs"_s);
        layout->addWidget(hint, 0, Qt::AlignHCenter);
        layout->addStretch();
        m_scroll->setWidget(empty);
        m_editor = nullptr;
    }
    refreshHeader();
}

void ConnectionManagerDialog::refreshHeader()
{
    const auto config = m_store->config(m_selected);
    m_title->setFullText(
        config && !config->name.isEmpty() ? config->name : u"Untitled connection"_s);
    // Without a connection the title still reads "Untitled connection", and only the badge
    // disappears.
    m_badge->setVisible(config != nullptr);
    if (config)
        m_badge->setText(ConnectionListModel::transportShortLabel(config->transport));
}

// Centres the panel at 80% of the height and 16 pixels from each side, with caps from 768 pixels
// of width up. An area of 1200 by 700 gives height 560 and width 1168, capped to 1000, placed at
// (100, 70). Below 768 the list is hidden and no cap applies.
void ConnectionManagerDialog::layoutPanel()
{
    const QSize area = size();
    int height = int(area.height() * 0.8);
    int width = area.width() - 32;
    if (area.width() >= 768) {
        height = std::min(height, 600);
        width = std::min(width, area.width() >= 1024 ? 1000 : 900);
    }
    m_list->setVisible(area.width() >= 768);
    m_panel->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
}

void ConnectionManagerDialog::resizeEvent(QResizeEvent *)
{
    layoutPanel();
}

bool ConnectionManagerDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Follows the parent's size, which in turn runs layoutPanel() through resizeEvent(). Returning
    // false lets the parent handle its event as usual.
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

void ConnectionManagerDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 128)); // the dimmed backdrop
}

void ConnectionManagerDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        emit closed();
        // Deletion waits for the event loop, since this handler is still running on the object.
        deleteLater();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ConnectionManagerDialog::mousePressEvent(QMouseEvent *event)
{
    // Presses that the panel's children ignore travel up to here too, so the position decides
    // whether the backdrop was hit.
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        emit closed();
        deleteLater();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool ConnectionManagerDialog::focusNextPrevChild(bool next)
{
    // The focus chain is a ring through the whole window, so the walk ends on coming back to this
    // widget and keeps only its own descendants that are visible, enabled and accept Tab.
    QList<QWidget *> chain;
    for (QWidget *widget = nextInFocusChain(); widget && widget != this;
         widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) && widget->isVisibleTo(this) && widget->isEnabled()
            && (widget->focusPolicy() & Qt::TabFocus))
            chain.append(widget);
    }
    if (chain.isEmpty())
        return false;
    const qsizetype at = chain.indexOf(QApplication::focusWidget());
    const qsizetype count = chain.size();
    // With the focus on no listed control, as right after opening, Tab takes the first and Backtab
    // the last. Otherwise the step wraps; adding count keeps it from going negative: Backtab from
    // 0 of 3 gives (0 - 1 + 3) % 3 = 2.
    const qsizetype target
        = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : -1) + count) % count;
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace Ostrakon::Gui
