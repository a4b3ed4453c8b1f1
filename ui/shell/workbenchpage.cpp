/*
 * Builds the main page and joins its parts: the rail, the header, the message strips, and a body
 * with the explorer or a placeholder beside the events dock. State flows down from the store, with
 * refresh() choosing the body and the error texts and refreshNotice() the warnings. Requests flow
 * up from the header, the rail, the events panel and the shortcuts to the page's own methods, so a
 * button and its key take the same path. The page also filters key events for the whole
 * application and sets its own Tab order, both of which depend on how the widgets are nested.
 */
#include "docview/monospacefont.h"
#include "ui/input/inputrequestresolver.h"
#include "workbenchpage.h"

#include "platform/urlopener.h"

#include "core/store/connectionstore.h"
#include "ui/manager/connectionlist.h"
#include "ui/results/httpimagefetcher.h"
#include "ui/manager/connectionmanagerdialog.h"
#include "ui/widgets/wraplabel.h"
#include "ui/shell/explorerview.h"
#include "ui/shell/headerbar.h"
#include "ui/shell/aboutdialog.h"
#include "ui/shell/explorerpane.h"
#include "ui/shell/navigationrail.h"
#include "ui/shell/connectionselector.h"
#include "ui/events/eventsdock.h"
#include "ui/events/eventspanel.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

#include <QHBoxLayout>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QStackedLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

WorkbenchPage::WorkbenchPage(const WorkbenchServices &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_header(new HeaderBar(services.store, services.gateway, services.theme, this))
    , m_errorStrip(new QLabel(this))
    , m_noticeStrip(new QWidget(this))
    , m_noticeText(new QLabel(m_noticeStrip))
    , m_noConnection(new QWidget(this))
    , m_explorer(new ExplorerView(services, this))
{
    Core::ConnectionStore *store = services.store;
    Theme *theme = services.theme;
    setObjectName(u"workbench"_s);
    // Servers that ask back (questions, model turns) are answered in dialogs over the page.
    new InputRequestResolver(services.registry, theme, services.urlOpener, this);
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *rail = new NavigationRail(theme, this);
    row->addWidget(rail);

    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(m_header);
    m_errorStrip->setObjectName(u"errorStrip"_s);
    m_errorStrip->setWordWrap(true);
    m_errorStrip->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_errorStrip);
    // Under the message: what a failing local server wrote to its standard error.
    m_serverOutput = new QLabel(this);
    m_serverOutput->setObjectName(u"serverOutput"_s);
    m_serverOutput->setProperty("mono", true);
    QFont monoFont = Docview::monospaceFont();
    monoFont.setPixelSize(12);
    m_serverOutput->setFont(monoFont);
    // The text comes from another program, so it is shown as written; otherwise QLabel might take
    // something like "<b>" for markup.
    m_serverOutput->setTextFormat(Qt::PlainText);
    m_serverOutput->setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_serverOutput->setAccessibleName(u"Server output"_s);
    m_serverOutput->hide();
    column->addWidget(m_serverOutput);
    m_noticeStrip->setObjectName(u"noticeStrip"_s);
    m_noticeStrip->setAttribute(Qt::WA_StyledBackground);
    auto *noticeRow = new QHBoxLayout(m_noticeStrip);
    noticeRow->setContentsMargins(16, 6, 8, 6);
    m_noticeText->setObjectName(u"noticeText"_s);
    m_noticeText->setWordWrap(true);
    m_noticeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    noticeRow->addWidget(m_noticeText, 1);
    auto *dismiss = new QToolButton(m_noticeStrip);
    dismiss->setIcon(Icons::icon(u"x"_s, theme->tokens().foreground, 14));
    dismiss->setAccessibleName(u"Dismiss notice"_s);
    dismiss->setToolTip(u"Dismiss notice"_s);
    dismiss->setAutoRaise(true);
    noticeRow->addWidget(dismiss, 0, Qt::AlignTop);
    QObject::connect(theme, &Theme::changed, dismiss, [dismiss, theme] {
        dismiss->setIcon(Icons::icon(u"x"_s, theme->tokens().foreground, 14));
    });
    QObject::connect(dismiss, &QToolButton::clicked, this, [this] {
        // Takes the whole list of the moment, replacing the earlier one. With A and B dismissed, a
        // later C shows alone; a warning that had left the store's list by the latest dismissal
        // shows again if it comes back.
        m_dismissedNotices = m_services.store->warnings();
        refreshNotice();
    });
    column->addWidget(m_noticeStrip);

    // The body: the explorer and the events dock beside it (which floats over it, maximised).
    auto *bodyWidget = new QWidget(this);
    bodyWidget->setObjectName(u"pageBody"_s);
    auto *body = new QHBoxLayout(bodyWidget);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto *contentHost = new QWidget(bodyWidget);
    // Adding the explorer and the placeholder to this layout makes contentHost their parent.
    // tabOrder() relies on that when it asks for m_explorer's parent to tell the page from what
    // surrounds it.
    m_content = new QStackedLayout(contentHost);

    auto *placeholder = new QVBoxLayout(m_noConnection);
    placeholder->addStretch();
    auto *cable = new QLabel(m_noConnection);
    cable->setPixmap(
        Icons::pixmap(u"cable"_s, theme->tokens().mutedForeground, 32, devicePixelRatioF()));
    placeholder->addWidget(cable, 0, Qt::AlignHCenter);
    auto *title = new QLabel(u"No connection selected"_s, m_noConnection);
    title->setProperty("textStyle", u"title"_s);
    placeholder->addWidget(title, 0, Qt::AlignHCenter);
    auto *hint = new WrapLabel(
        u"Pick a connection above, or create one to get started."_s, m_noConnection);
    hint->setProperty("role", u"muted"_s);
    hint->setProperty("textSize", u"xs"_s);
    hint->setFixedWidth(384);
    hint->setWordWrap(true);
    placeholder->addWidget(hint, 0, Qt::AlignHCenter);
    auto *create = new QPushButton(Icons::icon(u"plus"_s, theme->tokens().foreground, 14),
        u" New connection"_s, m_noConnection);
    placeholder->addWidget(create, 0, Qt::AlignHCenter);
    placeholder->addStretch();
    QObject::connect(create, &QPushButton::clicked, this, &WorkbenchPage::openManager);

    m_content->addWidget(m_explorer);
    m_content->addWidget(m_noConnection);
    body->addWidget(contentHost, 1);
    // Closing from within the panel goes through setEventsVisible() as well, so the header's
    // toggle follows.
    m_eventsPanel = new EventsPanel(services, [this] { setEventsVisible(false); });
    m_eventsDock = new EventsDock(m_eventsPanel, theme, bodyWidget, bodyWidget);
    body->addWidget(m_eventsDock);
    column->addWidget(bodyWidget, 1);
    row->addLayout(column, 1);

    QObject::connect(m_header, &HeaderBar::managerRequested, this, &WorkbenchPage::openManager);
    QObject::connect(
        m_header, &HeaderBar::eventsVisibilityRequested, this, &WorkbenchPage::setEventsVisible);
    QObject::connect(
        store, &Core::ConnectionStore::activeConfigChanged, this, &WorkbenchPage::refresh);
    QObject::connect(store, &Core::ConnectionStore::runtimeChanged, this, &WorkbenchPage::refresh);
    // The placeholder also depends on the saved connection still existing, so removing the active
    // one has to lead to refresh() too.
    QObject::connect(store, &Core::ConnectionStore::configsChanged, this, &WorkbenchPage::refresh);
    QObject::connect(
        store, &Core::ConnectionStore::warningsChanged, this, &WorkbenchPage::refreshNotice);
    installShortcuts(rail);
    // Both are called once by hand because the signals report only later changes; the strips would
    // otherwise start out visible and empty.
    refresh();
    refreshNotice();
}

const QList<WorkbenchPage::Shortcut> &WorkbenchPage::shortcutTable()
{
    // One table feeds three users: the key bindings, the event filter and the list in the dialog.
    // A row without a method is only listed, as its key is handled elsewhere, so the filter leaves
    // that key alone too.
    static const QList<Shortcut> table {
        {QKeySequence(u"Ctrl+Return"_s), u"Run the tool, get the prompt or read the resource"_s,
            &WorkbenchPage::runShownAction},
        {QKeySequence(u"Ctrl+R"_s), u"List the shown tab's items again"_s,
            &WorkbenchPage::refreshShownList},
        {QKeySequence(u"Ctrl+E"_s), u"Show or hide the events"_s, &WorkbenchPage::toggleEvents},
        {QKeySequence(u"Ctrl+,"_s), u"Open the connection manager"_s, &WorkbenchPage::openManager},
        {QKeySequence(u"Ctrl+Shift+C"_s), u"Connect or disconnect"_s,
            &WorkbenchPage::toggleConnection},
        {QKeySequence(u"Ctrl+K"_s), u"Choose a connection"_s, &WorkbenchPage::focusSelector},
        {QKeySequence(u"Ctrl+F"_s), u"Find in the document or JSON shown"_s}, // the find bars'
        {QKeySequence(u"Ctrl+/"_s), u"Show these shortcuts"_s, &WorkbenchPage::showShortcuts}};
    return table;
}

QList<ShortcutsDialog::Entry> WorkbenchPage::shortcuts()
{
    QList<ShortcutsDialog::Entry> entries;
    for (const Shortcut &shortcut : shortcutTable())
        entries.append({shortcut.keys, shortcut.action});
    return entries;
}

void WorkbenchPage::installShortcuts(NavigationRail *rail)
{
    const auto bind = [this](const QKeySequence &keys, void (WorkbenchPage::*run)()) {
        auto *shortcut = new QShortcut(keys, this);
        // The shortcut fires wherever the focus is in the page's window, but not while another
        // window, such as an open dialog, is active.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, this, run);
    };
    for (const Shortcut &shortcut : shortcutTable())
        if (shortcut.run)
            bind(shortcut.keys, shortcut.run);
    // Qt treats Return and the keypad's Enter as different keys. This one is kept out of the table
    // so that the dialog lists the action once, and so eventFilter() has to test for it
    // separately.
    bind(QKeySequence(u"Ctrl+Enter"_s), &WorkbenchPage::runShownAction); // the keypad's Enter
    // A text field claims some of these keys for itself (Ctrl+E, Ctrl+K, Ctrl+R move the cursor
    // or delete); the window's own shortcuts win.
    qApp->installEventFilter(this);
    QObject::connect(rail, &NavigationRail::aboutRequested, this, &WorkbenchPage::showAbout);
    QObject::connect(
        rail, &NavigationRail::shortcutsRequested, this, &WorkbenchPage::showShortcuts);
}

bool WorkbenchPage::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends this event to the focused widget before it tries the shortcuts; a widget that
    // accepts it gets the key as ordinary typing. Stopping the event here keeps the widget from
    // claiming the key.
    if (event->type() != QEvent::ShortcutOverride)
        return QWidget::eventFilter(watched, event);
    auto *target = qobject_cast<QWidget *>(watched);
    // The filter sits on the application and sees other windows and objects that are no widgets.
    // Only widgets inside this page are held back, so a text field in a dialog keeps its editing
    // keys.
    if (!target || target->window() != window() || !isAncestorOf(target))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const QKeySequence pressed(key->keyCombination());
    const auto ours = [&pressed](const QKeySequence &keys) {
        // A partial match, as with the first key of a longer sequence, does not count.
        return keys.matches(pressed) == QKeySequence::ExactMatch;
    };
    for (const Shortcut &shortcut : shortcutTable())
        if (shortcut.run && ours(shortcut.keys))
            return true; // not overridden: the shortcut fires
    return ours(QKeySequence(u"Ctrl+Enter"_s));
}

QList<QWidget *> WorkbenchPage::tabOrder() const
{
    // The focus chain as Qt keeps it, taken apart by where the controls sit: the header row
    // (with the rail beside it) from left to right, then the page, then the events dock.
    QList<QWidget *> top, page, dock;
    // The focus chain is a ring through the whole window, so the walk ends on coming back to the
    // page and has to skip widgets outside it.
    for (QWidget *widget = nextInFocusChain(); widget && widget != this;
         widget = widget->nextInFocusChain()) {
        // What Tab could not reach now is left out. A widget with a focus proxy is skipped because
        // focus would go on to the proxy, which has its own place in the chain.
        if (!isAncestorOf(widget) || !widget->isVisible() || !widget->isEnabled()
            || !(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy())
            continue;
        // The dock is tested first because it lies outside the explorer's host and would otherwise
        // count as part of the top row. The rail and the notice's dismiss button do land there by
        // that second test.
        if (m_eventsDock && m_eventsDock->isAncestorOf(widget))
            dock << widget;
        else if (m_header->isAncestorOf(widget)
            || !m_explorer->parentWidget()->isAncestorOf(widget))
            top << widget;
        else
            page << widget;
    }
    // Positions are taken relative to the page, since x() alone is relative to each widget's own
    // parent and could not be compared.
    const auto left = [this](QWidget *widget) { return widget->mapTo(this, QPoint()).x(); };
    // A stable sort keeps the chain's order for controls at the same x, such as those stacked in
    // the rail.
    std::stable_sort(
        top.begin(), top.end(), [&left](QWidget *a, QWidget *b) { return left(a) < left(b); });
    return top + page + dock;
}

bool WorkbenchPage::focusNextPrevChild(bool next)
{
    const QList<QWidget *> order = tabOrder();
    QWidget *current = QApplication::focusWidget();
    // The focus may be on an inner widget that is not in the list, so the search climbs to the
    // nearest ancestor that is. It ends at the page itself, or at null when the focus is outside
    // the page; both leave the move to Qt below.
    while (current && !order.contains(current) && current != this)
        current = current->parentWidget();
    const qsizetype at = current ? order.indexOf(current) : -1;
    if (at < 0 || order.isEmpty())
        return QWidget::focusNextPrevChild(next);
    const qsizetype count = order.size();
    // Wraps at both ends. With five widgets, going back from 0 gives -1 % 5 = -1, then -1 + 5 = 4,
    // the last one; the added count is needed because % keeps the sign in C++. Going on from 4
    // gives 5 % 5 = 0.
    QWidget *target = order.at(((at + (next ? 1 : -1)) % count + count) % count);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void WorkbenchPage::runShownAction()
{
    if (ExplorerPane *pane = shownPane())
        pane->runAction();
}

void WorkbenchPage::refreshShownList()
{
    if (ExplorerPane *pane = shownPane())
        pane->refreshList();
}

void WorkbenchPage::toggleEvents()
{
    setEventsVisible(!m_eventsVisible);
}

void WorkbenchPage::focusSelector()
{
    m_header->selector()->setFocus(Qt::ShortcutFocusReason);
}

ExplorerPane *WorkbenchPage::shownPane() const
{
    // Null while the placeholder is up, when the explorer has no pane, or when its pane is a plain
    // EmptyState; the shortcuts then do nothing.
    return m_content->currentWidget() == m_explorer
        ? qobject_cast<ExplorerPane *>(m_explorer->pane())
        : nullptr;
}

void WorkbenchPage::toggleConnection()
{
    // Pressing the real button keeps the choice between connecting, disconnecting and cancelling
    // in HeaderBar. While a connection is being made the button is disabled, and so is the key.
    QPushButton *button = m_header->connectButton();
    if (button->isVisible() && button->isEnabled())
        button->click();
}

void WorkbenchPage::showAbout()
{
    // Pressing again while the dialog is open adds no second one. Deleting it on close is what
    // lets this search come up empty next time.
    if (findChild<AboutDialog *>())
        return;
    auto *about = new AboutDialog(m_services.theme, this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

void WorkbenchPage::showShortcuts()
{
    if (findChild<ShortcutsDialog *>())
        return;
    auto *dialog = new ShortcutsDialog(shortcuts(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void WorkbenchPage::setEventsVisible(bool visible)
{
    // The one place that changes the flag, so the dock and the toggle cannot drift apart. The
    // header does not report this change back, which would otherwise call this method again.
    m_eventsVisible = visible;
    m_eventsDock->setOpen(visible);
    m_header->setEventsVisible(visible);
}

void WorkbenchPage::refreshNotice()
{
    QStringList shown;
    for (const QString &warning : m_services.store->warnings()) {
        if (!m_dismissedNotices.contains(warning))
            shown << warning;
    }
    m_noticeText->setText(shown.join(u'\n'));
    m_noticeStrip->setVisible(!shown.isEmpty());
}

QString WorkbenchPage::noticeText() const
{
    return m_noticeStrip->isVisibleTo(this) ? m_noticeText->text() : QString();
}

void WorkbenchPage::openManager()
{
    // Asking again while the manager exists does nothing, so the key, the header button and the
    // placeholder's button cannot stack up dialogs.
    if (m_manager)
        return;
    m_manager = new ConnectionManagerDialog(
        m_services.store, m_services.registry, m_services.theme, this);
    // The HTTP client and the link opener are optional services; without one, the list is simply
    // not given that ability.
    if (m_services.httpClient)
        m_manager->list()->setImageFetcher(httpImageFetcher(m_services.httpClient));
    if (Platform::UrlOpener *opener = m_services.urlOpener) {
        m_manager->list()->setLinkOpener([opener](const QString &address) {
            // Only what the opener's permission table allows opens.
            if (auto opened = opener->open(address); !opened)
                qWarning("A link was not opened: %s", qPrintable(opened.error()));
        });
    }
}

QString WorkbenchPage::errorText() const
{
    // The strip's text went through WrapLabel::breakable() for wrapping; zero-width spaces
    // (U+200B) are taken out so that callers get the plain message. text() returns a copy, so the
    // label itself does not change.
    return m_errorStrip->isVisibleTo(this) ? m_errorStrip->text().remove(QChar(0x200B)) : QString();
}

bool WorkbenchPage::showsNoConnection() const
{
    return m_content->currentWidget() == m_noConnection;
}

QString WorkbenchPage::serverOutput() const
{
    return m_serverOutput->isVisibleTo(this) ? m_serverOutput->text() : QString();
}

void WorkbenchPage::refresh()
{
    const auto active = m_services.store->activeConfigId();
    // An id whose saved connection is gone counts as none: the runtime stays null and the
    // placeholder is shown.
    const bool hasActive = active && m_services.store->config(*active);
    const auto runtime = hasActive ? m_services.store->runtime(*active) : nullptr;
    // The null test has to come first. An error status with an empty message shows no strip, and
    // no server output either.
    const bool failed = runtime && runtime->status == Core::RuntimeStatus::Error && runtime->error
        && !runtime->error->isEmpty();
    m_errorStrip->setVisible(failed);
    m_errorStrip->setText(failed ? WrapLabel::breakable(*runtime->error) : QString());
    // Stays at its defaults unless the connection failed, so output from an earlier failure is not
    // carried over to a connection that works.
    Core::Error ended;
    if (failed) {
        ended.serverOutput = runtime->serverOutput;
        ended.serverEnd = runtime->serverEnd;
    }
    const QString output = Core::serverOutputText(ended);
    m_serverOutput->setText(output);
    m_serverOutput->setVisible(!output.isEmpty());
    // After a failure the explorer stays in place, showing its not-connected state under the error
    // strip; the placeholder is only for having no connection chosen.
    m_content->setCurrentWidget(hasActive ? static_cast<QWidget *>(m_explorer) : m_noConnection);
}

} // namespace Ostrakon::Gui
