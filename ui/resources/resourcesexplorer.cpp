/*
 * Lists a connection's resources and templates, and reads the URI held in a text field next to
 * them. The field is the hub: clicks in the list, template variables and typing all change its
 * text, and its textChanged signal brings the list's selection, the buttons and the detail into
 * line. Requests are coroutines handed to runDetached(). Listing and reading compare a counter
 * after each wait, so that a reply overtaken by a newer request is dropped. Methods change the
 * state first, then redraw from it with showList(), showControls() and showDetail().
 */
#include "resourcesexplorer.h"

#include "ui/shell/explorermemory.h"

#include "docview/monospacefont.h"
#include "base/detachedtask.h"
#include "core/session/activeconnectiongateway.h"
#include "core/session/sessionregistry.h"
#include "core/store/connectionstore.h"
#include "ui/prompts/argumentcompleter.h"
#include "ui/resources/resourcelistmodel.h"
#include "ui/resources/resourcerowdelegate.h"
#include "ui/results/jsonviewer.h"
#include "ui/results/resourcecontentsview.h"
#include "ui/theme/theme.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/emptystate.h"
#include "ui/widgets/explorerlist.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/noticebar.h"
#include "ui/widgets/skeletonrows.h"
#include "ui/widgets/spinner.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

QString ResourcesExplorer::readResourceText()
{
    return u"Read a resource"_s;
}

QString ResourcesExplorer::readResourceHint()
{
    return u"Select a resource on the left, or enter a URI and press Read."_s;
}

ResourcesExplorer::ResourcesExplorer(
    const WorkbenchServices &services, const QString &connectionId, QWidget *parent)
    : ExplorerPane(parent)
    , m_services(services)
    , m_context(renderContext(services))
    , m_connectionId(connectionId)
    , m_model(new ResourceListModel(this))
{
    Theme *theme = services.theme;
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_side = new ExplorerList(
        theme, {u"resources"_s, u"Resources"_s, 320, 7, ExplorerList::CountAt::Header}, this);
    m_listChanged = m_side->notice();
    m_list = m_side->view();
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ResourceRowDelegate(theme, m_list));
    root->addWidget(m_side);

    const DetailColumn column = detailColumn(this, u"resourceDetail"_s, 768);
    m_detail = column.column;
    root->addWidget(column.scroll, 1);

    auto *detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(24, 24, 24, 24);
    detail->setSpacing(16);
    auto *label = new QLabel(u"Resource URI"_s, m_detail);
    label->setProperty("textStyle", u"label"_s);
    detail->addWidget(label);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = new QLineEdit(m_detail);
    m_field->setObjectName(u"resourceUri"_s);
    m_field->setAccessibleName(u"Resource URI"_s);
    m_field->setPlaceholderText(u"file:///path or scheme://…"_s);
    QFont mono = Docview::monospaceFont();
    mono.setPixelSize(12);
    m_field->setFont(mono);
    row->addWidget(m_field, 1);
    m_readSpinner = new Spinner(m_detail);
    row->addWidget(m_readSpinner);
    m_readButton = new QPushButton(u" Read"_s, m_detail);
    m_readButton->setObjectName(u"readResource"_s);
    m_readButton->setAccessibleName(u"Read"_s);
    m_readButton->setProperty("variant", u"primary"_s);
    row->addWidget(m_readButton);
    m_bell = new QToolButton(m_detail);
    m_bell->setObjectName(u"subscribeResource"_s);
    m_bell->setToolTip(u"Subscribe to updates"_s);
    m_bell->setAccessibleName(u"Subscribe to updates"_s);
    row->addWidget(m_bell);
    detail->addLayout(row);
    // The variables of a chosen template, each filling its place in the URI.
    m_variables = new QWidget(m_detail);
    m_variables->setObjectName(u"templateVariables"_s);
    m_variablesLayout = new QVBoxLayout(m_variables);
    m_variablesLayout->setContentsMargins(0, 0, 0, 0);
    m_variablesLayout->setSpacing(6);
    m_variables->hide();
    detail->addWidget(m_variables);
    m_updated = new NoticeBar(theme, m_detail);
    m_updated->setObjectName(u"resourceUpdated"_s);
    detail->addWidget(m_updated);
    m_readErrorLabel = new QLabel(m_detail);
    m_readErrorLabel->setObjectName(u"readError"_s);
    m_readErrorLabel->setWordWrap(true);
    // The message can come from the server, so it is shown literally; QLabel would otherwise
    // detect and render rich text in it.
    m_readErrorLabel->setTextFormat(Qt::PlainText);
    m_readErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail->addWidget(m_readErrorLabel);
    m_outcomeHolder = new QVBoxLayout;
    m_outcomeHolder->setContentsMargins(0, 0, 0, 0);
    detail->addLayout(m_outcomeHolder, 1);

    // Runs once now and again on each theme change. The bell's icon is drawn in a theme colour, so
    // showControls() has to make it anew, and the rows only need a repaint because the delegate
    // reads the theme as it paints. It uses the widgets made above, so it can't move before them.
    const auto restyle = [this] {
        m_readErrorLabel->setStyleSheet(m_services.theme->errorBoxSheet(u"readError"_s));
        showControls();
        m_list->viewport()->update();
    };
    restyle();
    QObject::connect(theme, &Theme::changed, this, restyle);
    QObject::connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        const int kind = index.data(ResourceListModel::KindRole).toInt();
        const QString uri = index.data(ResourceListModel::UriRole).toString();
        if (kind == ResourceListModel::LoadMore) {
            loadMore();
        } else if (kind == ResourceListModel::Resource) {
            // read() fills the field with setText(), which doesn't emit textEdited, so the
            // variables have to be hidden here.
            m_variables->hide();
            read(uri);
        } else if (kind == ResourceListModel::Template) {
            chooseTemplate(uri);
        }
    });
    // textEdited comes from the user's typing and not from setText(), so expandTemplate() can
    // rewrite the field without hiding the variables it is built from.
    QObject::connect(m_field, &QLineEdit::textEdited, this, [this] {
        // Edited by hand: the template's variables no longer build it.
        m_variables->hide();
    });
    // textChanged comes for typing and setText() alike, so this one place covers every way the URI
    // can change.
    QObject::connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_model->setFieldText(text);
        showControls();
        showDetail();
    });
    QObject::connect(m_side, &ExplorerList::refreshRequested, this, &ResourcesExplorer::refresh);
    QObject::connect(m_readButton, &QPushButton::clicked, this, [this] { read(m_field->text()); });
    QObject::connect(m_bell, &QToolButton::clicked, this, &ResourcesExplorer::toggleSubscription);

    showList();
    showDetail();
    watch();
    // The bell and the list show the connection's subscriptions, whoever changed them.
    if (Core::ConnectionSession *session = m_services.registry->session(m_connectionId)) {
        const auto follow = [this, session] {
            m_model->setSubscribed(session->subscriptions());
            showControls();
            showDetail();
        };
        QObject::connect(session, &Core::ConnectionSession::subscriptionsChanged, this, follow);
        // The signal reports only later changes, so the subscriptions that already exist are taken
        // over here.
        m_model->setSubscribed(session->subscriptions());
    }
    if (!m_connectionId.isEmpty())
        refresh();
}

// Handles two notifications for the current connection: a changed list is passed through
// listChangeArrived() with the notice that offers a refresh, and an updated resource offers to
// read it again. It is called again whenever the connection id changes.
void ResourcesExplorer::watch()
{
    watchNotifications(m_services.registry, m_connectionId, [this](const Core::EventEntry &entry) {
        if (entry.method == u"notifications/resources/list_changed") {
            listChangeArrived([this] {
                m_listChanged->showNotice(
                    NoticeBar::listChangedText(), u"Refresh"_s, [this] { refresh(); });
            });
        } else if (entry.method == u"notifications/resources/updated" && entry.params) {
            // Only the resource on screen.
            const QString uri = Core::jsonStringMember(*entry.params, "uri");
            // Compared with the URI last read successfully, not with the field, which may have
            // been edited since. m_contents is unset during a read and after a failed one, so no
            // notice appears then.
            if (m_contents && !uri.isEmpty() && uri == m_shownUri)
                m_updated->showNotice(
                    u"Updated on the server."_s, u"Read again"_s, [this, uri] { read(uri); });
        }
    });
}

QString ResourcesExplorer::uri() const
{
    return m_field->text();
}

// Counts what has been loaded so far; with pages still to come, the server may have more resources
// than this says.
QString ResourcesExplorer::headerText() const
{
    return countOf(m_model->resourceCount(), u"resource"_s) + u" · "_s
        + countOf(m_model->templateCount(), u"template"_s);
}

// True only if the active connection's runtime has the capability "resources" with "subscribe" set
// to the boolean true. No active connection, no runtime, a missing member or a value of another
// type all count as no.
bool ResourcesExplorer::offersSubscriptions() const
{
    const std::optional<QString> active = m_services.store->activeConfigId();
    const auto runtime = active ? m_services.store->runtime(*active) : nullptr;
    if (!runtime)
        return false;
    const Core::Json *subscribe
        = Core::jsonMember(Core::jsonObjectMember(runtime->capabilities, "resources"), "subscribe");
    return subscribe && subscribe->is_boolean() && subscribe->get<bool>();
}

// Starts a listing even while another is running, unlike refresh(): the running one belongs to the
// former connection. The new listing raises m_listing, so the old one's reply is discarded. An
// empty id starts no listing and leaves the present rows alone.
void ResourcesExplorer::setConnectionId(const QString &connectionId)
{
    if (connectionId == m_connectionId)
        return;
    m_connectionId = connectionId;
    watch();
    if (!connectionId.isEmpty())
        runDetached(listResources(), u"Listing resources"_s);
}

// Does nothing during a listing or while a further page loads.
void ResourcesExplorer::refresh()
{
    if (!m_loading)
        runDetached(listResources(), u"Listing resources"_s);
}

namespace {

// Moves the items out of the array under the key, so the reply is hollow afterwards and the same
// list can't be taken twice. A reply that isn't an object, or has no array there, gives an empty
// list. The contains() test comes first because result[key] on a missing key would add it.
std::vector<Core::Json> takeList(Core::Json &result, const char *key)
{
    std::vector<Core::Json> items;
    if (result.is_object() && result.contains(key) && result[key].is_array())
        for (Core::Json &item : result[key])
            items.push_back(std::move(item));
    return items;
}

} // namespace

// Fetches the first page of resources, then the templates, and replaces both lists at once, so the
// old rows stay visible until the new ones are complete. If the resources fail, the templates
// aren't requested and the old rows remain, with the error set.
QCoro::Task<> ResourcesExplorer::listResources()
{
    const quint64 listing = ++m_listing;
    m_loading = true;
    beginListing();
    m_listError.clear();
    showList();
    // The pane can be destroyed while a request is pending. The guarded pointer turns null then,
    // and it must be tested after each co_await before any member is touched.
    QPointer<ResourcesExplorer> self(this);
    Core::ActiveConnectionGateway *gateway = m_services.gateway;
    auto resources = co_await gateway->request(u"resources/list"_s);
    // An overtaken listing leaves without clearing m_loading, since that flag now belongs to the
    // newer one.
    if (!self || listing != m_listing)
        co_return;
    if (resources) {
        std::vector<Core::Json> listed = takeList(*resources, "resources");
        const QString next = Core::jsonStringMember(*resources, "nextCursor");
        // Templates failing is no failure: the list of them is simply empty.
        auto templates = co_await gateway->request(u"resources/templates/list"_s);
        // Tested again because the second wait gives the same chance for the pane to go or a newer
        // listing to start.
        if (!self || listing != m_listing)
            co_return;
        m_model->setLists(std::move(listed),
            templates ? takeList(*templates, "resourceTemplates") : std::vector<Core::Json>());
        m_model->setFieldText(m_field->text());
        // Cursors seen in the previous listing say nothing about this one, and must be forgotten
        // before takeCursor() checks the new one. Passing true lets even an empty first page lead
        // on to a second.
        m_seenCursors.clear();
        takeCursor(next, true);
    } else {
        m_listError = resources.error().message;
    }
    m_loading = false;
    showList();
    emit listingFinished();
    // A slot on listingFinished may have deleted the pane, hence the test of self before
    // endListing(). When that returns true the list is fetched again, which works only because
    // m_loading is already false: refresh() would otherwise return at once.
    if (self && endListing())
        refresh();
}

// Keeps a further cursor, unless following it would never end: a page without resources that
// still offers one, or one offered before.
void ResourcesExplorer::takeCursor(const QString &next, bool brought)
{
    m_nextCursor.clear();
    // If page 2 offers "b" and page 3 offers "b" again, the second "b" is found in the set,
    // m_nextCursor stays empty and the "Load more" row disappears.
    if (!next.isEmpty() && brought && !m_seenCursors.contains(next)) {
        m_seenCursors.insert(next);
        m_nextCursor = next;
    }
    m_model->setHasMore(!m_nextCursor.isEmpty());
}

// The check of m_loading keeps a second click from fetching the same page twice.
void ResourcesExplorer::loadMore()
{
    if (!m_loading && !m_nextCursor.isEmpty())
        runDetached(loadPage(m_nextCursor), u"Listing more resources"_s);
}

QCoro::Task<> ResourcesExplorer::loadPage(QString cursor)
{
    // Reads the number without raising it, because a page belongs to the listing it continues. If
    // the connection changes during the wait, the numbers differ and the page isn't appended to
    // the other connection's list.
    const quint64 listing = m_listing;
    m_loading = true;
    showList();
    QPointer<ResourcesExplorer> self(this);
    Core::ActiveConnectionGateway *gateway = m_services.gateway;
    Core::Json params = Core::Json::object();
    params["cursor"] = cursor.toStdString();
    auto page = co_await gateway->request(u"resources/list"_s, std::move(params));
    if (!self || listing != m_listing)
        co_return;
    m_loading = false;
    if (page) {
        std::vector<Core::Json> listed = takeList(*page, "resources");
        // Noted before the vector is moved from, after which its size can't be relied on.
        const bool brought = !listed.empty();
        m_model->appendResources(std::move(listed));
        takeCursor(Core::jsonStringMember(*page, "nextCursor"), brought);
    } else {
        // takeCursor() isn't called on failure, so the cursor and the "Load more" row remain and
        // another click tries the same page again.
        m_listError = page.error().message;
    }
    showList();
    emit listingFinished();
}

void ResourcesExplorer::showList()
{
    // The empty state depends on all rows, not on resources alone: a server with only templates
    // still shows its list.
    m_side->setState(headerText(), m_loading, m_model->rowCount() == 0, m_listError);
}

void ResourcesExplorer::read(const QString &uri)
{
    if (uri.isEmpty())
        return;
    // Setting the text first makes the list mark the resource and the bell follow it, even when
    // the read came from a notice and the field held something else.
    if (m_field->text() != uri)
        m_field->setText(uri);
    runDetached(runRead(uri), u"Reading a resource"_s);
}

// Puts the raw template in the field and builds a line edit for each of its variables, then fills
// in remembered values. It never reads by itself; the user does that with the expanded URI.
void ResourcesExplorer::chooseTemplate(const QString &uriTemplate)
{
    m_template = uriTemplate;
    // The map holds bare pointers to the line edits deleted just below, so it is emptied first.
    m_variableFields.clear();
    while (QLayoutItem *item = m_variablesLayout->takeAt(0)) {
        // Deleting a layout item doesn't delete the widget it manages, so both are deleted.
        delete item->widget();
        delete item;
    }
    m_building = true;
    m_field->setText(uriTemplate);
    m_building = false;
    // Level 1 expressions: {name}.
    static const QRegularExpression expression(u"\\{([A-Za-z0-9_.%]+)\\}"_s);
    // A repeated variable gets one field: "{a}/{b}/{a}" gives a and b. Expressions with operators
    // or lists, such as "{+path}" or "{a,b}", don't match and stay in the URI as they are.
    QStringList names;
    for (auto it = expression.globalMatch(uriTemplate); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!names.contains(name))
            names << name;
    }
    for (const QString &name : std::as_const(names)) {
        auto *label = new QLabel(name, m_variables);
        label->setProperty("textStyle", u"label"_s);
        m_variablesLayout->addWidget(label);
        auto *field = new QLineEdit(m_variables);
        field->setAccessibleName(name);
        m_variablesLayout->addWidget(field);
        m_variableFields.insert(name, field);
        // Also when a picked suggestion sets the text.
        QObject::connect(field, &QLineEdit::textChanged, this, &ResourcesExplorer::expandTemplate);
        if (offersCompletions())
            new ArgumentCompleter(field, m_services.gateway, [this, name](const QString &value) {
                // Sends the other variables that have a value along with the one being completed,
                // so suggestions can depend on them. The one being completed is left out, as its
                // text already goes in "argument", and with no others filled in "context" is
                // omitted.
                Core::Json others = Core::Json::object();
                for (auto it = m_variableFields.cbegin(); it != m_variableFields.cend(); ++it)
                    if (it.key() != name && !it.value()->text().isEmpty())
                        others[it.key().toStdString()] = it.value()->text().toStdString();
                Core::Json params {
                    {"ref", {{"type", "ref/resource"}, {"uri", m_template.toStdString()}}},
                    {"argument", {{"name", name.toStdString()}, {"value", value.toStdString()}}}};
                if (!others.empty())
                    params["context"] = Core::Json {{"arguments", others}};
                return params;
            });
    }
    m_variables->setVisible(!names.isEmpty());
    // The values the template's variables had on this connection.
    const ExplorerMemory::Entry kept = m_services.memory
        ? m_services.memory->recall(m_connectionId, u"template:"_s + uriTemplate)
        : ExplorerMemory::Entry();
    // Remembered names the template doesn't have, and values that aren't strings, are skipped.
    // Each setText() here goes through expandTemplate(), so the field ends up with the expanded
    // URI.
    for (const auto &[name, value] : kept.values.items())
        if (QLineEdit *field = m_variableFields.value(QString::fromStdString(name));
            field && value.is_string())
            field->setText(QString::fromStdString(value.get<std::string>()));
    // Connected only after the values are restored. Otherwise filling in the first field would
    // already store an entry in which the others are still blank.
    for (auto it = m_variableFields.cbegin(); it != m_variableFields.cend(); ++it)
        QObject::connect(it.value(), &QLineEdit::textChanged, this, [this, uriTemplate] {
            if (!m_services.memory)
                return;
            // Each edit stores all of the template's fields, blank ones included, rather than just
            // the changed one.
            ExplorerMemory::Entry entry;
            for (auto field = m_variableFields.cbegin(); field != m_variableFields.cend(); ++field)
                entry.values[field.key().toStdString()] = field.value()->text().toStdString();
            m_services.memory->remember(m_connectionId, u"template:"_s + uriTemplate, entry);
        });
}

// The URI from the template, each variable with a value in its place (encoded as a simple
// string expansion encodes it); those without one keep their braces.
void ResourcesExplorer::expandTemplate()
{
    QString uri = m_template;
    for (auto it = m_variableFields.cbegin(); it != m_variableFields.cend(); ++it) {
        const QString value = it.value()->text();
        if (!value.isEmpty())
            uri.replace(u'{' + it.key() + u'}', QString::fromUtf8(QUrl::toPercentEncoding(value)));
    }
    m_building = true;
    m_field->setText(uri);
    m_building = false;
}

// The presence of the key is enough, whatever its value, so an empty object counts as support.
bool ResourcesExplorer::offersCompletions() const
{
    const std::optional<QString> active = m_services.store->activeConfigId();
    const auto runtime = active ? m_services.store->runtime(*active) : nullptr;
    return runtime && runtime->capabilities.is_object()
        && runtime->capabilities.contains("completions");
}

// The URI is taken by value because it is needed again after the wait, when the caller's string
// may be gone.
QCoro::Task<> ResourcesExplorer::runRead(QString uri)
{
    // A newer read supersedes this one: only the latest one's outcome is shown.
    const quint64 read = ++m_latestRead;
    // Counts reads instead of using a flag, since clicks in the list can start one while another
    // is pending. With two pending, the first reply lowers the count to 1, so the spinner stays
    // until the second arrives too.
    ++m_reading;
    // Clears the previous outcome before the request, so content from one URI is never shown as
    // the result of another that is still loading or has failed.
    m_contents.reset();
    m_readError.clear();
    showControls();
    showDetail();
    QPointer<ResourcesExplorer> self(this);
    Core::ActiveConnectionGateway *gateway = m_services.gateway;
    Core::Json params = Core::Json::object();
    params["uri"] = uri.toStdString();
    auto result = co_await gateway->request(u"resources/read"_s, std::move(params));
    if (!self)
        co_return;
    // Lowered for superseded reads as well; skipping it for them would leave the Read button
    // disabled for good.
    --m_reading;
    if (read == m_latestRead) {
        m_updated->hide();
        if (result) {
            const Core::Json *contents = Core::jsonMember(*result, "contents");
            // A successful reply without an array of contents becomes an empty array, which keeps
            // it apart from "nothing read yet", where m_contents is unset.
            m_contents = contents && contents->is_array() ? *contents : Core::Json::array();
            m_shownUri = uri;
        } else {
            m_readError = result.error().message;
        }
    }
    showControls();
    showDetail();
    emit readFinished();
}

void ResourcesExplorer::toggleSubscription()
{
    const QString uri = m_field->text();
    if (uri.isEmpty())
        return;
    // The direction is decided from the state at the moment of the click and passed along, so a
    // change during the request doesn't flip it.
    runDetached(runSubscription(uri, !isSubscribed(uri)), u"Subscribing"_s);
}

QCoro::Task<> ResourcesExplorer::runSubscription(QString uri, bool subscribe)
{
    // No guard for the pane is needed here, as nothing of it is used after the wait.
    Core::ActiveConnectionGateway *gateway = m_services.gateway;
    Core::Json params = Core::Json::object();
    params["uri"] = uri.toStdString();
    // A failure is silent: its request and error are in the events log. Success changes the
    // connection's subscriptions, which the view follows.
    co_await gateway->request(
        subscribe ? u"resources/subscribe"_s : u"resources/unsubscribe"_s, std::move(params));
}

// Asks the session each time instead of keeping a copy, so there is nothing to get out of step.
// Without a session for the connection the answer is no.
bool ResourcesExplorer::isSubscribed(const QString &uri) const
{
    const Core::ConnectionSession *session = m_services.registry->session(m_connectionId);
    return session && session->subscriptions().contains(uri);
}

// Derives the Read button, the spinner and the bell from the field, the pending reads and the
// subscriptions. It has to be called after a change to any of them.
void ResourcesExplorer::showControls()
{
    const ThemeTokens &t = m_services.theme->tokens();
    const QString uri = m_field->text();
    m_readButton->setEnabled(!uri.isEmpty() && m_reading == 0);
    m_readSpinner->setVisible(m_reading > 0);
    m_bell->setVisible(offersSubscriptions() && !uri.isEmpty());
    // The icon, like the text below, shows what a click would do and not the present state: a
    // subscribed resource gets "bell-off".
    m_bell->setIcon(Icons::icon(isSubscribed(uri) ? u"bell-off"_s : u"bell"_s, t.foreground, 14));
    const QString action
        = isSubscribed(uri) ? u"Unsubscribe from updates"_s : u"Subscribe to updates"_s;
    m_bell->setToolTip(action);
    m_bell->setAccessibleName(action);
}

// Rebuilds the outcome from scratch for one of three states: nothing read yet gives a hint, an
// error gives only its label, and contents give their view with the response below it. It also
// runs on each change of the field, since the subscription badge depends on its text.
void ResourcesExplorer::showDetail()
{
    m_readErrorLabel->setText(m_readError);
    m_readErrorLabel->setVisible(!m_readError.isEmpty());
    // Deleting the widget also takes it out of the layout. The pointer must be reset at once,
    // because the error state returns without making a new one and the next call would delete it
    // twice.
    delete m_outcome;
    m_outcome = nullptr;
    if (!m_contents && m_readError.isEmpty()) {
        m_outcome = new EmptyState(readResourceText(), readResourceHint(), m_detail);
        m_outcome->setObjectName(u"readResourceState"_s);
        m_outcomeHolder->addWidget(m_outcome);
        return;
    }
    if (!m_contents)
        return;
    m_outcome = new QWidget(m_detail);
    m_outcome->setObjectName(u"resourceOutcome"_s);
    auto *layout = new QVBoxLayout(m_outcome);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (isSubscribed(m_field->text())) {
        auto *badge = new Badge(u"Subscribed to updates"_s, Badge::Variant::Success, m_outcome);
        badge->setObjectName(u"subscribedBadge"_s);
        layout->addWidget(badge, 0, Qt::AlignLeft);
    }
    layout->addWidget(new ResourceContentsView(*m_contents, m_context, m_outcome));
    auto *raw = new JsonViewer(m_services.theme, u"Raw response"_s, true, m_outcome);
    raw->setObjectName(u"rawResponse"_s);
    raw->setValue(Core::Json {{"contents", *m_contents}});
    layout->addWidget(raw);
    layout->addStretch(1);
    m_outcomeHolder->addWidget(m_outcome);
}

void ResourcesExplorer::runAction()
{
    // The button's state already holds the conditions for reading, a URI and no read pending, so
    // the shortcut path follows the same rule.
    if (m_readButton->isEnabled())
        read(m_field->text());
}

void ResourcesExplorer::refreshList()
{
    refresh();
}

} // namespace Ostrakon::Gui
