/*
 * Turns the store's runtime state into one of three stacked pages: connecting, not connected, or a
 * tab bar over a single pane. Store signals, theme changes and tab choices all end in refresh(),
 * which reads the state afresh, rebuilds the tab bar and then decides whether the pane can stay.
 * showPane() does the replacing, from m_shown and m_paneConnection, so refresh() sets both before
 * calling it. m_activeTab is what the user asked for and m_shown what the server's capabilities
 * allow; the two may differ.
 */
#include "explorerview.h"

#include "ui/shell/explorermemory.h"
#include "ui/shell/explorerpane.h"
#include "ui/prompts/promptsexplorer.h"
#include "ui/resources/resourcesexplorer.h"
#include "ui/tools/toolsexplorer.h"

#include "core/store/connectionstore.h"
#include "ui/theme/theme.h"
#include "ui/widgets/wraplabel.h"
#include "ui/widgets/emptystate.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedLayout>
#include <QTabBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

// The list is built on the first call and shared afterwards, and its order is the order of the tab
// bar. `id` also becomes the start of the pane's object name, while `capability` is the key looked
// up in what the server announced.
const QList<ExplorerView::Tab> &ExplorerView::explorerTabs()
{
    static const QList<Tab> tabs = {
        {u"tools"_s, u"Tools"_s, u"wrench"_s, u"tools"_s,
            [](const WorkbenchServices &services, const QString &connectionId, QWidget *parent)
                -> QWidget * { return new ToolsExplorer(services, connectionId, parent); }},
        {u"resources"_s, u"Resources"_s, u"file-text"_s, u"resources"_s,
            [](const WorkbenchServices &services, const QString &connectionId, QWidget *parent)
                -> QWidget * { return new ResourcesExplorer(services, connectionId, parent); }},
        {u"prompts"_s, u"Prompts"_s, u"message-square"_s, u"prompts"_s,
            [](const WorkbenchServices &services, const QString &connectionId, QWidget *parent)
                -> QWidget * { return new PromptsExplorer(services, connectionId, parent); }},
    };
    return tabs;
}

ExplorerView::ExplorerView(const WorkbenchServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_stack(new QStackedLayout(this))
    , m_connecting(new QWidget(this))
    , m_notConnected(new QWidget(this))
    , m_tabsPage(new QWidget(this))
    , m_tabBar(new QTabBar(m_tabsPage))
    , m_unplugged(new QLabel(m_notConnected))
{
    setObjectName(u"explorerView"_s);
    // m_services is this view's own copy, so the caller's services stay as they were. The panes
    // get this copy from showPane() and therefore share one memory, which stays while panes come
    // and go.
    if (!m_services.memory)
        m_services.memory = new ExplorerMemory(m_services.registry, this);
    auto *connecting = new QHBoxLayout(m_connecting);
    connecting->addStretch();
    connecting->addWidget(new Spinner(m_connecting));
    auto *connectingText = new QLabel(u" Connecting to the server…"_s, m_connecting);
    connectingText->setObjectName(u"connectingText"_s);
    connectingText->setProperty("role", u"muted"_s);
    connecting->addWidget(connectingText);
    connecting->addStretch();

    auto *notConnected = new QVBoxLayout(m_notConnected);
    notConnected->addStretch();
    m_unplugged->setAlignment(Qt::AlignCenter);
    notConnected->addWidget(m_unplugged, 0, Qt::AlignHCenter);
    auto *title = new QLabel(u"Not connected"_s, m_notConnected);
    title->setObjectName(u"notConnectedTitle"_s);
    title->setProperty("textStyle", u"title"_s);
    notConnected->addWidget(title, 0, Qt::AlignHCenter);
    // This program renders documents with its own viewer.
    auto *hint = new WrapLabel(
        u"Press Connect above. Tools, resources and prompt instructions will render here."_s,
        m_notConnected);
    hint->setObjectName(u"notConnectedHint"_s);
    hint->setProperty("role", u"muted"_s);
    hint->setProperty("textSize", u"xs"_s);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFixedWidth(384);
    hint->setMinimumHeight(hint->heightForWidth(384)); // wrapped text keeps its lines when centred
    notConnected->addWidget(hint, 0, Qt::AlignHCenter);
    notConnected->addStretch();

    m_tabsLayout = new QVBoxLayout(m_tabsPage);
    m_tabsLayout->setContentsMargins(0, 0, 0, 0);
    m_tabsLayout->setSpacing(0);
    m_tabBar->setObjectName(u"explorerTabs"_s);
    m_tabBar->setDrawBase(false);
    m_tabBar->setExpanding(false);
    m_tabsLayout->addWidget(m_tabBar);

    m_stack->addWidget(m_connecting);
    m_stack->addWidget(m_notConnected);
    m_stack->addWidget(m_tabsPage);

    // The current tab, however it was chosen: a click, the keyboard or the accessibility interface.
    QObject::connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        // Removing the last tab reports index -1, which has no id to choose. The flag keeps the
        // changes refresh() makes to the bar from being taken for the user's.
        if (index >= 0 && !m_rebuildingTabs)
            chooseTab(m_tabBar->tabData(index).toString());
    });
    QObject::connect(m_services.store, &Core::ConnectionStore::activeConfigChanged, this,
        &ExplorerView::refresh);
    QObject::connect(
        m_services.store, &Core::ConnectionStore::runtimeChanged, this, &ExplorerView::refresh);
    QObject::connect(m_services.theme, &Theme::changed, this, &ExplorerView::refresh);
    // The signals tell only of changes. Without this call the stack would stay on the page added
    // first, the connecting one, whatever the store says.
    refresh();
}

bool ExplorerView::tabStripVisible() const
{
    return m_state == State::Tabs && m_tabBar->isVisibleTo(this);
}

void ExplorerView::chooseTab(const QString &id)
{
    // The wish is stored even if the server lacks that tab; shownTab() then differs from it until
    // a connection offers it.
    m_activeTab = id;
    refresh();
}

void ExplorerView::refresh()
{
    const auto active = m_services.store->activeConfigId();
    // With no active connection a copy of the empty runtime stands in, so the code below has one
    // path.
    const auto runtime = active
        ? m_services.store->runtime(*active)
        : std::make_shared<const Core::ConnectionRuntime>(Core::EMPTY_RUNTIME);
    // Drawn again on each refresh because the colour comes from the theme, whose changes arrive
    // here too.
    m_unplugged->setPixmap(Icons::pixmap(
        u"unplug"_s, m_services.theme->tokens().mutedForeground, 36, devicePixelRatioF()));

    // Signing in shares the connecting page and differs only in its text. A failed attempt falls
    // under not connected; its message is shown by WorkbenchPage, not here.
    if (runtime->status == Core::RuntimeStatus::Connecting
        || runtime->status == Core::RuntimeStatus::Authorizing) {
        m_state = State::Connecting;
    } else if (runtime->status != Core::RuntimeStatus::Connected) {
        m_state = State::NotConnected;
    } else {
        m_state = State::Tabs;
    }
    if (m_state != State::Tabs) {
        m_stack->setCurrentWidget(m_state == State::Connecting ? m_connecting : m_notConnected);
        if (auto *text = m_connecting->findChild<QLabel *>(u"connectingText"_s))
            text->setText(runtime->status == Core::RuntimeStatus::Authorizing
                    ? u" Waiting for you to sign in with your browser…"_s
                    : u" Connecting to the server…"_s);
        // Leaving the connected state discards the pane.
        delete m_pane;
        // pane() hands this pointer out, so it must not keep the deleted address. Clearing m_shown
        // makes the next connected refresh build a pane, since `shown` below is never empty.
        m_pane = nullptr;
        m_shown.clear();
        m_available.clear();
        m_paneConnection.clear();
        return;
    }

    m_available.clear();
    for (const Tab &tab : explorerTabs()) {
        // Only the presence of the key counts, not its value: a server that announces just "tools"
        // and "prompts" gets those two tabs.
        if (runtime->capabilities.is_object()
            && runtime->capabilities.contains(tab.capability.toStdString()))
            m_available << tab.id;
    }
    // If the user chose "prompts" and the next server has only resources, "resources" is shown
    // while m_activeTab stays "prompts", so the choice returns with a server that has it. With no
    // known capability the tools pane is shown and the bar hidden.
    const QString shown = m_available.contains(m_activeTab) ? m_activeTab
        : m_available.isEmpty()                             ? u"tools"_s
                                                            : m_available.first();

    // Taking tabs out and putting them in moves the current index and emits currentChanged.
    // Unguarded, that would overwrite m_activeTab with a passing tab and call refresh() again in
    // the middle of this loop.
    m_rebuildingTabs = true;
    while (m_tabBar->count() > 0)
        m_tabBar->removeTab(0);
    for (const Tab &tab : explorerTabs()) {
        if (!m_available.contains(tab.id))
            continue;
        const int index = m_tabBar->addTab(
            Icons::icon(tab.icon, m_services.theme->tokens().foreground, 14), tab.label);
        m_tabBar->setTabData(index, tab.id);
        if (tab.id == shown)
            m_tabBar->setCurrentIndex(index);
    }
    m_rebuildingTabs = false;
    m_tabBar->setVisible(!m_available.isEmpty());
    // Tabs added while the bar was hidden leave the layout with the empty bar's height.
    m_tabBar->updateGeometry();
    m_tabsLayout->invalidate();
    m_stack->setCurrentWidget(m_tabsPage);

    const QString connection = runtime->connectionId.value_or(QString());
    // Three outcomes: the same tab on another connection tells the pane, or rebuilds it if it is
    // no ExplorerPane; another tab rebuilds it; the same tab and connection leave it alone, so an
    // ordinary runtime change does not disturb what the user is doing.
    if (shown == m_shown && connection != m_paneConnection) {
        m_paneConnection = connection;
        if (auto *pane = qobject_cast<ExplorerPane *>(m_pane)) {
            pane->setConnectionId(connection);
            return;
        }
        showPane();
    } else if (shown != m_shown) {
        m_shown = shown;
        m_paneConnection = connection;
        showPane();
    }
}

void ExplorerView::showPane()
{
    // Only the shown pane exists; showing it again starts it afresh.
    delete m_pane;
    m_pane = nullptr;
    for (const Tab &tab : explorerTabs()) {
        if (tab.id != m_shown)
            continue;
        m_pane = tab.createPane ? tab.createPane(m_services, m_paneConnection, m_tabsPage)
                                : new EmptyState(tab.label, QString(), m_tabsPage);
    }
    if (!m_pane)
        m_pane = new EmptyState(QString(), QString(), m_tabsPage);
    m_pane->setObjectName(m_shown + u"Pane"_s);
    // The tab bar was added without a stretch, so the pane takes the height that is left.
    m_tabsLayout->addWidget(m_pane, 1);
}

} // namespace Ostrakon::Gui
