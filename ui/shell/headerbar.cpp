/*
 * Shows the active connection's state in one row and turns clicks into calls on the store or
 * requests to the page. The store's and the theme's signals lead to refresh(), which derives the
 * whole row from the current runtime, so no handler has to update a widget by itself. The connect
 * button is one control with several roles, and its click handler reads the status again rather
 * than trusting its looks. The events toggle reports a wish through a signal and gets the answer
 * back through setEventsVisible().
 */
#include "headerbar.h"
#include "base/detachedtask.h"

#include "core/store/connectionstore.h"
#include "ui/shell/connectionselector.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/statusdot.h"
#include "ui/shell/pingbutton.h"
#include "ui/theme/theme.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

HeaderBar::HeaderBar(Core::ConnectionStore *store, Core::ActiveConnectionGateway *gateway,
    Theme *theme, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_gateway(gateway)
    , m_theme(theme)
    , m_connectedGroup(new QWidget(this))
    , m_dot(new StatusDot(theme, m_connectedGroup))
    , m_title(new ElidedLabel(m_connectedGroup))
    , m_version(new Badge(QString(), Badge::Variant::Muted, m_connectedGroup))
    , m_signingIn(new Badge(u"Signing in…"_s, Badge::Variant::Muted, m_connectedGroup))
    , m_selector(new ConnectionSelector(store, this))
    , m_connect(new QPushButton(this))
    , m_connectSpinner(new Spinner(m_connect))
    , m_manager(new QToolButton(this))
    , m_rightGroup(new QWidget(this))
    , m_events(new QToolButton(m_rightGroup))
{
    setObjectName(u"headerBar"_s);
    // A plain QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);

    auto *connectedLayout = new QHBoxLayout(m_connectedGroup);
    connectedLayout->setContentsMargins(0, 0, 0, 0);
    connectedLayout->setSpacing(8);
    m_title->setObjectName(u"serverTitle"_s);
    connectedLayout->addWidget(m_dot);
    connectedLayout->addWidget(m_title, 1);
    connectedLayout->addWidget(m_version);
    m_signingIn->setObjectName(u"signingInBadge"_s);
    m_signingIn->setToolTip(
        u"The server asks for more access: finish signing in in your browser to go on."_s);
    m_signingIn->setAccessibleName(u"Waiting for sign-in in the browser"_s);
    connectedLayout->addWidget(m_signingIn);
    // The group keeps its space when hidden, so that the selector and Connect stay where they
    // are (under the pointer) when the connection state changes.
    QSizePolicy groupPolicy = m_connectedGroup->sizePolicy();
    groupPolicy.setRetainSizeWhenHidden(true);
    m_connectedGroup->setSizePolicy(groupPolicy);
    // This group and m_rightGroup both have stretch 1, so they share the spare width on either
    // side of the selector and its buttons.
    layout->addWidget(m_connectedGroup, 1);

    m_connect->setObjectName(u"connectButton"_s);
    m_connect->setFixedSize(36, 36);
    m_connect->setIconSize(QSize(12, 12));
    m_connect->setProperty("iconOnly", true);
    m_connectSpinner->move(11, 11);
    m_manager->setObjectName(u"managerButton"_s);
    m_manager->setToolTip(u"Manage connections"_s);
    m_manager->setFixedSize(36, 36);
    m_manager->setIconSize(QSize(16, 16));
    m_manager->setProperty("iconOnly", true);
    m_manager->setAccessibleName(u"Manage connections"_s);
    layout->addWidget(m_selector);
    layout->addWidget(m_connect);
    layout->addWidget(m_manager);

    auto *rightLayout = new QHBoxLayout(m_rightGroup);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(8);
    rightLayout->addStretch();
    m_events->setObjectName(u"eventsToggle"_s);
    m_events->setToolTip(u"Events"_s);
    m_events->setAccessibleName(u"Events"_s);
    m_events->setProperty("variant", u"ghost"_s);
    m_events->setCheckable(true);
    m_events->setFixedSize(32, 32);
    rightLayout->addWidget(m_events);
    layout->addWidget(m_rightGroup, 1);

    // Any status but Connected and Authorizing, including a failed one, starts a connection.
    // Connecting would too, but refresh() has the button disabled by then.
    QObject::connect(m_connect, &QPushButton::clicked, this, [this] {
        const auto active = m_store->activeConfigId();
        if (!active)
            return;
        const Core::RuntimeStatus status = m_store->runtime(*active)->status;
        if (status == Core::RuntimeStatus::Connected)
            runDetached(m_store->disconnect(), u"disconnecting"_s);
        else if (status == Core::RuntimeStatus::Authorizing)
            m_store->cancelConnect(*active); // the browser may never come back
        else
            runDetached(m_store->connect(*active), u"connecting"_s);
    });
    QObject::connect(m_manager, &QToolButton::clicked, this, &HeaderBar::managerRequested);
    // However the button was checked (a click, a key, a screen reader's toggle), the dock
    // follows; the page then sets the button to what it shows.
    QObject::connect(m_events, &QToolButton::toggled, this, [this](bool checked) {
        // A change that comes from setEventsVisible() is already the page's decision and must not
        // go back to it as a request.
        if (!m_syncingEvents)
            emit eventsVisibilityRequested(checked);
    });
    QObject::connect(store, &Core::ConnectionStore::activeConfigChanged, this, &HeaderBar::refresh);
    QObject::connect(store, &Core::ConnectionStore::runtimeChanged, this, &HeaderBar::refresh);
    QObject::connect(theme, &Theme::changed, this, &HeaderBar::refresh);
    refresh();
}

void HeaderBar::setEventsVisible(bool visible)
{
    // setChecked() emits toggled before it returns, so the flag has to be up around it; the
    // rollback restores the earlier value on leaving the function.
    const QScopedValueRollback syncing(m_syncingEvents, true);
    m_events->setChecked(visible);
}

QString HeaderBar::serverTitle() const
{
    // isVisibleTo() asks whether the group would show if the header did, so the answer does not
    // depend on the window being open. The full text is returned even where the label cuts it
    // short.
    return m_connectedGroup->isVisibleTo(this) ? m_title->fullText() : QString();
}

QString HeaderBar::versionText() const
{
    return m_connectedGroup->isVisibleTo(this) && m_version->isVisibleTo(this) ? m_version->text()
                                                                               : QString();
}

void HeaderBar::refresh()
{
    const ThemeTokens &t = m_theme->tokens();
    const auto active = m_store->activeConfigId();
    const auto runtime = active
        ? m_store->runtime(*active)
        : std::make_shared<const Core::ConnectionRuntime>(Core::EMPTY_RUNTIME);
    const Core::RuntimeStatus status = runtime->status;
    const bool connected = status == Core::RuntimeStatus::Connected;
    // While the browser is open the button ends the attempt instead.
    const bool authorizing = status == Core::RuntimeStatus::Authorizing;
    const bool busy = status == Core::RuntimeStatus::Connecting;

    m_connectedGroup->setVisible(connected);
    if (connected) {
        // The title falls back step by step: an empty title with the name "echo" gives "echo", and
        // with neither, or no info at all, it stays "Connected".
        const auto &info = runtime->serverInfo;
        QString title = u"Connected"_s;
        if (info && info->title && !info->title->isEmpty())
            title = *info->title;
        else if (info && !info->name.isEmpty())
            title = info->name;
        m_title->setFullText(title);
        // Version "1.2" reads "v1.2"; an empty one hides the badge. Without info the badge keeps
        // its old text, which is why versionText() checks its visibility first.
        m_version->setVisible(info && !info->version.isEmpty());
        if (info)
            m_version->setText(u"v"_s + info->version);
    }
    // This is a sign-in asked for during a live connection. One that comes before connecting has
    // the status Authorizing and changes the button instead.
    m_signingIn->setVisible(connected && runtime->signingIn);

    m_connect->setProperty("variant", connected ? u"primary"_s : QString());
    // The icon shows what a click would do: a cross cancels, a square disconnects, a triangle
    // connects. While connecting there is none, as the spinner takes its place.
    if (authorizing)
        m_connect->setIcon(Icons::icon(u"x"_s, t.foreground, 14));
    else
        m_connect->setIcon(busy
                ? QIcon()
                : Icons::icon(connected ? u"square"_s : u"play"_s,
                    connected ? t.primaryForeground : t.foreground, 12, Icons::Fill::Solid));
    const QString action = authorizing ? u"Cancel"_s : (connected ? u"Disconnect"_s : u"Connect"_s);
    m_connect->setToolTip(authorizing ? u"Cancel signing in"_s : action);
    m_connect->setAccessibleName(action);
    // The id alone is not enough, as its saved connection may be gone. Authorizing leaves the
    // button enabled so that the attempt can be cancelled.
    m_connect->setEnabled(
        active && m_store->config(*active) && !busy); // nothing to connect to otherwise
    m_connectSpinner->setVisible(busy);
    // Qt does not match style sheet rules again when a dynamic property such as "variant" changes;
    // taking the style off and putting it on applies the new look.
    m_connect->style()->unpolish(m_connect);
    m_connect->style()->polish(m_connect);
    m_manager->setIcon(Icons::icon(u"settings"_s, t.foreground, 16));
    m_events->setIcon(Icons::icon(u"radio"_s, t.foreground, 16));

    // The ping button exists only while connected, and starts afresh with every connection.
    const QString shown = connected ? *runtime->connectionId : QString();
    // Comparing ids lets the ping button and its last result survive runtime changes within one
    // connection, while a new id replaces it even if no disconnected state was seen in between.
    if (shown != m_shownStatus) {
        m_shownStatus = shown;
        delete m_ping;
        m_ping = nullptr;
        if (connected) {
            m_ping = new PingButton(m_gateway, m_theme, m_rightGroup);
            // Item 0 of this layout is the stretch, so index 1 puts the ping button after it and
            // before the events toggle.
            static_cast<QHBoxLayout *>(m_rightGroup->layout())->insertWidget(1, m_ping);
        }
    }
}

} // namespace Ostrakon::Gui
