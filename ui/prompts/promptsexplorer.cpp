/*
 * Lists a server's prompts page by page, lets the user fill in the arguments of one and shows the
 * messages the server makes of them. Coroutines send the requests through the gateway and put the
 * replies in the model or in the outcome members, from which showList() and showDetail() redraw
 * the two sides. Replies can arrive late: m_listing and m_selection are counters that tell whether
 * a reply still belongs to what is on screen. Typed values and the last outcome of a prompt are
 * kept in the explorer memory, when there is one, and put back by select().
 */
#include "promptsexplorer.h"

#include "ui/shell/explorermemory.h"

#include "base/detachedtask.h"
#include "core/session/activeconnectiongateway.h"
#include "docview/markdownviewer.h"
#include "core/store/connectionstore.h"
#include "ui/prompts/argumentcompleter.h"
#include "ui/prompts/promptlistmodel.h"
#include "ui/results/contentlist.h"
#include "ui/results/jsonviewer.h"
#include "ui/theme/theme.h"
#include "ui/tools/toollistmodel.h"
#include "ui/tools/toolrowdelegate.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/emptystate.h"
#include "ui/widgets/explorerlist.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/noticebar.h"
#include "ui/widgets/skeletonrows.h"
#include "ui/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

QString PromptsExplorer::selectPromptText()
{
    return u"Select a prompt"_s;
}

QString PromptsExplorer::selectPromptHint()
{
    return u"Fill in its arguments and render the resulting messages."_s;
}

PromptsExplorer::PromptsExplorer(
    const WorkbenchServices &services, const QString &connectionId, QWidget *parent)
    : ExplorerPane(parent)
    , m_services(services)
    , m_context(renderContext(services))
    , m_connectionId(connectionId)
    , m_model(new PromptListModel(this))
{
    Theme *theme = services.theme;
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_side = new ExplorerList(
        theme, {u"prompts"_s, u"Prompts"_s, 288, 6, ExplorerList::CountAt::Header}, this);
    m_listChanged = m_side->notice();
    m_list = m_side->view();
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ToolRowDelegate(theme, m_list, u"message-square"_s, false));
    // The view measures one row and takes its height for the rest, so the delegate must give each
    // row the same size.
    m_list->setUniformItemSizes(true);
    root->addWidget(m_side);

    m_right = new QStackedWidget(this);
    m_empty = new EmptyState(selectPromptText(), selectPromptHint(), m_right);
    m_empty->setObjectName(u"selectPromptState"_s);
    m_right->addWidget(m_empty);
    const DetailColumn column = detailColumn(m_right, u"promptDetail"_s, 768);
    m_detailScroll = column.scroll;
    m_detail = column.column;
    m_right->addWidget(m_detailScroll);
    root->addWidget(m_right, 1);

    auto *detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(24, 24, 24, 24);
    detail->setSpacing(20);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new ElidedLabel(m_detail);
    m_title->setObjectName(u"promptTitle"_s);
    m_title->setProperty("textStyle", u"subtitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    titleRow->addWidget(m_title);
    m_nameBadge = new Badge(QString(), Badge::Variant::Muted, m_detail);
    m_nameBadge->setObjectName(u"promptNameBadge"_s);
    titleRow->addWidget(m_nameBadge);
    titleRow->addStretch(1);
    detail->addLayout(titleRow);
    m_descriptionCard = new QFrame(m_detail);
    m_descriptionCard->setObjectName(u"promptDescription"_s);
    auto *cardLayout = new QVBoxLayout(m_descriptionCard);
    cardLayout->setContentsMargins(16, 8, 16, 8);
    m_descriptionView = new Docview::MarkdownViewer(m_descriptionCard);
    m_descriptionView->setAccessibleName(u"Description"_s);
    // An empty function isn't handed over, which leaves the viewer with its own default.
    if (m_context.openLink)
        m_descriptionView->setLinkOpener(m_context.openLink);
    if (m_context.fetchImage)
        m_descriptionView->setImageFetcher(m_context.fetchImage);
    cardLayout->addWidget(m_descriptionView);
    detail->addWidget(m_descriptionCard);
    m_argumentsSection = new QWidget(m_detail);
    m_argumentsLayout = new QVBoxLayout(m_argumentsSection);
    m_argumentsLayout->setContentsMargins(0, 0, 0, 0);
    m_argumentsLayout->setSpacing(12);
    detail->addWidget(m_argumentsSection);
    auto *getRow = new QHBoxLayout;
    m_get = new QPushButton(u"Get prompt"_s, m_detail);
    m_get->setObjectName(u"getPrompt"_s);
    m_get->setProperty("variant", u"primary"_s);
    getRow->addWidget(m_get);
    m_getSpinner = new Spinner(m_detail);
    getRow->addWidget(m_getSpinner);
    getRow->addStretch(1);
    detail->addLayout(getRow);
    m_getErrorLabel = new QLabel(m_detail);
    m_getErrorLabel->setObjectName(u"getError"_s);
    m_getErrorLabel->setWordWrap(true);
    // The error text may come from the server. As plain text it's shown literally, where QLabel's
    // automatic format could take it for markup.
    m_getErrorLabel->setTextFormat(Qt::PlainText);
    m_getErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail->addWidget(m_getErrorLabel);
    m_messagesHolder = new QVBoxLayout;
    m_messagesHolder->setContentsMargins(0, 0, 0, 0);
    detail->addLayout(m_messagesHolder);
    detail->addStretch(1);

    // The colours are baked into the style sheets and the icon, so they must be made again when
    // the theme changes. The list rows are painted by the delegate and need the explicit repaint.
    const auto restyle = [this] {
        const ThemeTokens &t = m_services.theme->tokens();
        m_getErrorLabel->setStyleSheet(m_services.theme->errorBoxSheet(u"getError"_s));
        m_descriptionCard->setStyleSheet(
            u"QFrame#promptDescription { border: 1px solid %1; border-radius: 8px; }"_s.arg(
                t.border.name()));
        m_get->setIcon(Icons::icon(u"sparkles"_s, t.primaryForeground, 14));
        m_descriptionView->setDocumentStyle(m_services.theme->documentStyle());
        m_list->viewport()->update();
    };
    restyle();
    QObject::connect(theme, &Theme::changed, this, restyle);
    // The prompt model answers the tool list's roles, which is why they're used here. Some styles
    // emit both clicked and activated for a single click; a second loadMore() then stops at
    // m_loading, and a second select() sets up the same prompt again.
    const auto act = [this](const QModelIndex &index) {
        if (index.data(ToolListModel::LoadMoreRole).toBool())
            loadMore();
        else
            select(index.data(ToolListModel::NameRole).toString());
    };
    QObject::connect(m_list, &QListView::clicked, this, act);
    QObject::connect(m_list, &QListView::activated, this, act);
    QObject::connect(m_side, &ExplorerList::refreshRequested, this, &PromptsExplorer::refresh);
    QObject::connect(m_get, &QPushButton::clicked, this, &PromptsExplorer::getPrompt);

    // Both sides are drawn before the first request, so the pane has a valid state even with an
    // empty connection id, for which nothing is listed.
    showList();
    showDetail();
    watch();
    if (!m_connectionId.isEmpty())
        refresh();
}

// Runs again whenever the connection id changes, since the notifications are asked for by id. The
// notice is handed to listChangeArrived() as a callback, and its button leads to refresh().
void PromptsExplorer::watch()
{
    watchNotifications(m_services.registry, m_connectionId, [this](const Core::EventEntry &entry) {
        if (entry.method == u"notifications/prompts/list_changed")
            listChangeArrived([this] {
                m_listChanged->showNotice(
                    NoticeBar::listChangedText(), u"Refresh"_s, [this] { refresh(); });
            });
    });
}

// Looks at the store's active connection, not at m_connectionId, because the completion requests
// go through the active connection's gateway. No active connection or no runtime means no
// completions.
bool PromptsExplorer::offersCompletions() const
{
    const std::optional<QString> active = m_services.store->activeConfigId();
    const auto runtime = active ? m_services.store->runtime(*active) : nullptr;
    return runtime && runtime->capabilities.is_object()
        && runtime->capabilities.contains("completions");
}

void PromptsExplorer::setConnectionId(const QString &connectionId)
{
    if (connectionId == m_connectionId)
        return;
    m_connectionId = connectionId;
    watch();
    // Calls listPrompts() directly because refresh() does nothing while a listing runs, and the
    // new connection's listing must not wait for the old one. The raised m_listing makes the old
    // reply drop out.
    if (!connectionId.isEmpty())
        runDetached(listPrompts(), u"Listing prompts"_s);
}

void PromptsExplorer::refresh()
{
    if (!m_loading)
        runDetached(listPrompts(), u"Listing prompts"_s);
}

QCoro::Task<> PromptsExplorer::listPrompts()
{
    // Example: listing 1 is waiting when a change of connection starts listing 2. Reply 1 finds
    // m_listing at 2 and returns without touching m_loading, which by then belongs to listing 2.
    const quint64 listing = ++m_listing;
    m_loading = true;
    beginListing();
    m_listError.clear();
    showList();
    // The pane may be deleted while the request is pending. After the co_await, self has to be
    // tested before any member is read, m_listing included.
    QPointer<PromptsExplorer> self(this);
    Core::ActiveConnectionGateway *gateway = m_services.gateway;
    // One page: the first is what the pane asks for.
    auto result = co_await gateway->request(u"prompts/list"_s);
    if (!self || listing != m_listing)
        co_return;
    if (result) {
        // The prompts are moved out of the reply one by one. The "nextCursor" member isn't touched
        // by this, so takeCursor() can still read it. A reply without a "prompts" array gives an
        // empty list.
        std::vector<Core::Json> prompts;
        if (Core::Json *list
            = result->is_object() && result->contains("prompts") ? &(*result)["prompts"] : nullptr;
            list && list->is_array())
            for (Core::Json &prompt : *list)
                prompts.push_back(std::move(prompt));
        m_model->setPrompts(std::move(prompts));
        // A new listing starts the chain of cursors afresh; without the clearing, a cursor the
        // server gives out again would count as a repeat. The first page passes true, so its
        // cursor is kept even when it brought no prompts.
        m_seenCursors.clear();
        takeCursor(*result, true);
    } else {
        // The model isn't touched on failure, so prompts listed before stay in it.
        m_listError = result.error().message;
    }
    m_loading = false;
    showList();
    // The new list may lack the selected prompt, in which case this goes back to the empty page.
    showDetail();
    emit listingFinished();
    // A slot on listingFinished may have deleted the pane, hence the second test of self.
    // endListing() pairs with beginListing() above and says whether to list once more.
    if (self && endListing())
        refresh();
}

// Keeps the result's further cursor, unless following it would never end: a page without
// prompts that still offers a cursor, or a cursor offered before.
void PromptsExplorer::takeCursor(const Core::Json &result, bool brought)
{
    const QString next = Core::jsonStringMember(result, "nextCursor");
    m_nextCursor.clear();
    // Example: page 1 offers "a", page 2 "b" and page 3 "a" again. The third is found in
    // m_seenCursors, m_nextCursor stays empty and the "Load more" row goes away.
    if (!next.isEmpty() && brought && !m_seenCursors.contains(next)) {
        m_seenCursors.insert(next);
        m_nextCursor = next;
    }
    m_model->setHasMore(!m_nextCursor.isEmpty());
}

void PromptsExplorer::loadMore()
{
    if (m_loading || m_nextCursor.isEmpty())
        return;
    runDetached(loadPage(m_nextCursor), u"Listing more prompts"_s);
}

QCoro::Task<> PromptsExplorer::loadPage(QString cursor)
{
    // Reads m_listing without raising it, because a further page belongs to the listing that gave
    // the cursor. If a new listing starts meanwhile, the page is dropped and not appended to the
    // wrong list.
    const quint64 listing = m_listing;
    m_loading = true;
    showList();
    QPointer<PromptsExplorer> self(this);
    Core::ActiveConnectionGateway *gateway = m_services.gateway;
    Core::Json params = Core::Json::object();
    params["cursor"] = cursor.toStdString();
    auto result = co_await gateway->request(u"prompts/list"_s, std::move(params));
    if (!self || listing != m_listing)
        co_return;
    m_loading = false;
    if (result) {
        std::vector<Core::Json> prompts;
        if (Core::Json *list
            = result->is_object() && result->contains("prompts") ? &(*result)["prompts"] : nullptr;
            list && list->is_array())
            for (Core::Json &prompt : *list)
                prompts.push_back(std::move(prompt));
        // Has to be read before the move on the next line, which leaves the vector without its
        // prompts.
        const bool brought = !prompts.empty();
        m_model->appendPrompts(std::move(prompts));
        takeCursor(*result, brought);
    } else {
        // m_nextCursor still holds the cursor of the failed page, so the "Load more" row stays and
        // the same page can be asked for again.
        m_listError = result.error().message;
    }
    showList();
    emit listingFinished();
}

void PromptsExplorer::showList()
{
    // Counts the prompts and not the model's rows, which would include the "Load more" row.
    const int listed = int(m_model->prompts().size());
    m_side->setState(countOf(listed, u"prompt"_s), m_loading, listed == 0, m_listError);
}

// The order matters: the name is set and the old values are cleared before the fields are built
// and filled, because filling a field runs its textChanged handler, which writes to m_values and
// to the memory under m_selectedName.
void PromptsExplorer::select(const QString &name)
{
    m_selectedName = name;
    // Marks a pending "prompts/get" as asked for an earlier selection, so that runGet() stores its
    // outcome but doesn't show it here.
    ++m_selection;
    m_values.clear();
    m_messages.reset();
    m_description.reset();
    m_getError.clear();
    m_model->setSelectedName(name);
    const Core::Json *prompt = m_model->prompt(name);
    buildArguments(prompt ? *prompt : Core::Json());
    // As the prompt was left on this connection: its arguments and its last outcome.
    const ExplorerMemory::Entry kept = recall(name);
    // kept is this function's own copy. Each setText() may store a changed entry through
    // remember(), which must not disturb the values being walked through. Values for arguments the
    // prompt no longer has find no field and are passed over.
    for (const auto &[argument, value] : kept.values.items())
        if (QLineEdit *field = m_fields.value(QString::fromStdString(argument));
            field && value.is_string())
            field->setText(QString::fromStdString(value.get<std::string>()));
    if (kept.result)
        showOutcome(*kept.result);
    m_getError = kept.error;
    const QString description = prompt ? Core::jsonStringMember(*prompt, "description") : QString();
    m_descriptionCard->setVisible(!description.isEmpty());
    m_descriptionView->setMarkdown(description);
    showDetail();
}

void PromptsExplorer::buildArguments(const Core::Json &prompt)
{
    // The pointers go before the widgets they point to are deleted. takeAt() hands over the layout
    // item but not its widget, so both are deleted by hand.
    m_fields.clear();
    while (QLayoutItem *item = m_argumentsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const Core::Json *arguments = Core::jsonMember(prompt, "arguments");
    const bool any = arguments && arguments->is_array() && !arguments->empty();
    m_argumentsSection->setVisible(any);
    if (!any)
        return;
    m_argumentsLayout->addWidget(sectionHeading(u"Arguments"_s, m_argumentsSection));
    const ThemeTokens &t = m_services.theme->tokens();
    for (const Core::Json &argument : *arguments) {
        const QString name = Core::jsonStringMember(argument, "name");
        // Fields, values and the request are all keyed by name, so an argument without one can't
        // be sent, and of two with the same name only the first gets a field.
        if (name.isEmpty() || m_fields.contains(name))
            continue;
        const Core::Json *required = Core::jsonMember(argument, "required");
        // The caption is rich text, so whatever the server sent is escaped: a name such as "<b>"
        // appears as typed and can't change the markup.
        QString label = name.toHtmlEscaped();
        if (required && required->is_boolean() && required->get<bool>())
            label += u" <span style=\"color:%1\">*</span>"_s.arg(t.destructive.name());
        const QString description = Core::jsonStringMember(argument, "description");
        // The colour and the description are filled in by one arg() call, which replaces both at
        // once. In two calls, a "%2" or the like inside the first text could be replaced by the
        // second.
        if (!description.isEmpty())
            label += u" <span style=\"color:%1; font-weight:400\">— %2</span>"_s.arg(
                t.mutedForeground.name(), description.toHtmlEscaped());
        auto *caption = new QLabel(label, m_argumentsSection);
        caption->setTextFormat(Qt::RichText);
        caption->setProperty("textStyle", u"label"_s);
        caption->setWordWrap(true);
        m_argumentsLayout->addWidget(caption);
        auto *field = new QLineEdit(m_argumentsSection);
        field->setAccessibleName(name);
        m_argumentsLayout->addWidget(field);
        m_fields.insert(name, field);
        if (offersCompletions()) {
            const QString promptName = Core::jsonStringMember(prompt, "name");
            // The function runs for each completion request, not now, so it sees the values as
            // they are at that moment.
            new ArgumentCompleter(
                field, m_services.gateway, [this, promptName, name](const QString &value) {
                    // The other arguments given so far are the context.
                    Core::Json others = argumentValues();
                    // Example: with country "France" given and "Par" typed in city, the argument
                    // sent is city "Par" and the context holds country alone.
                    others.erase(name.toStdString());
                    Core::Json params {
                        {"ref", {{"type", "ref/prompt"}, {"name", promptName.toStdString()}}},
                        {"argument",
                            {{"name", name.toStdString()}, {"value", value.toStdString()}}}};
                    if (!others.empty())
                        params["context"] = Core::Json {{"arguments", others}};
                    return params;
                });
        }
        // A field is keyed once edited, even when emptied again; a suggestion picked from the
        // completions changes the text without an edit, and counts the same.
        QObject::connect(field, &QLineEdit::textChanged, this, [this, name](const QString &text) {
            // The entry is read, changed in one value and stored again, so the outcome kept with
            // the prompt survives the typing.
            m_values.insert(name, text);
            ExplorerMemory::Entry kept = recall(m_selectedName);
            kept.values[name.toStdString()] = text.toStdString();
            remember(m_selectedName, std::move(kept));
        });
    }
}

// Takes the values in the order the prompt declares its arguments, then adds those it doesn't
// declare, as can happen when a refresh changed the prompt while its old fields are still shown. A
// field never edited is absent; one typed in and emptied is sent as "".
Core::Json PromptsExplorer::argumentValues() const
{
    Core::Json values = Core::Json::object();
    const Core::Json *prompt = m_model->prompt(m_selectedName);
    const Core::Json *arguments = prompt ? Core::jsonMember(*prompt, "arguments") : nullptr;
    if (arguments && arguments->is_array())
        for (const Core::Json &argument : *arguments) {
            const QString name = Core::jsonStringMember(argument, "name");
            if (m_values.contains(name))
                values[name.toStdString()] = m_values.value(name).toStdString();
        }
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        if (!values.contains(it.key().toStdString()))
            values[it.key().toStdString()] = it.value().toStdString();
    return values;
}

// Redraws the right side from the members alone, so it can be called after any change to them. The
// message widgets are thrown away and built anew each time.
void PromptsExplorer::showDetail()
{
    // A null name means that nothing was picked yet; an empty but non-null name is still looked
    // up.
    const Core::Json *prompt = m_selectedName.isNull() ? nullptr : m_model->prompt(m_selectedName);
    if (!prompt) {
        m_right->setCurrentWidget(m_empty);
        return;
    }
    m_right->setCurrentWidget(m_detailScroll);
    m_title->setFullText(ToolListModel::displayTitle(*prompt));
    m_nameBadge->setElidedText(m_selectedName);
    // m_getting counts for the whole pane: the button stays disabled on another prompt too until
    // the running request has answered.
    m_get->setEnabled(!m_getting);
    m_getSpinner->setVisible(m_getting);
    m_getErrorLabel->setText(m_getError);
    m_getErrorLabel->setVisible(!m_getError.isEmpty());
    delete m_messagesView;
    // Cleared before the early return below, or the next call would delete the same widget again.
    m_messagesView = nullptr;
    // Unset means no outcome yet. An empty array is an outcome without messages and still gets the
    // heading and the response.
    if (!m_messages)
        return;
    m_messagesView = new QWidget(m_detail);
    m_messagesView->setObjectName(u"promptMessages"_s);
    auto *layout = new QVBoxLayout(m_messagesView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(sectionHeading(u"Messages"_s, m_messagesView));
    if (m_description && !m_description->isEmpty()) {
        auto *about = new QLabel(*m_description, m_messagesView);
        about->setObjectName(u"messagesDescription"_s);
        about->setProperty("role", u"muted"_s);
        about->setProperty("textSize", u"xs"_s);
        about->setWordWrap(true);
        about->setTextFormat(Qt::PlainText);
        layout->addWidget(about);
    }
    for (const Core::Json &message : *m_messages) {
        auto *role = new Badge(
            Core::jsonStringMember(message, "role"), Badge::Variant::Outline, m_messagesView);
        role->setObjectName(u"messageRole"_s);
        layout->addWidget(role, 0, Qt::AlignLeft);
        // ContentList takes an array, so the message's single content is wrapped in one; a missing
        // content is passed as null.
        const Core::Json *content = Core::jsonMember(message, "content");
        layout->addWidget(new ContentList(
            Core::Json::array({content ? *content : Core::Json()}), m_context, m_messagesView));
    }
    auto *raw = new JsonViewer(m_services.theme, u"Raw response"_s, true, m_messagesView);
    raw->setObjectName(u"rawResponse"_s);
    // Put together from the kept description and messages; a missing description shows as null.
    raw->setValue(Core::Json {
        {"description", m_description ? Core::Json(m_description->toStdString()) : Core::Json()},
        {"messages", *m_messages}});
    layout->addWidget(raw);
    m_messagesHolder->addWidget(m_messagesView);
}

void PromptsExplorer::getPrompt()
{
    // The selected prompt may have gone from the list since it was picked, and only one request
    // runs at a time.
    if (!m_getting && m_model->prompt(m_selectedName))
        runDetached(runGet(), u"Getting a prompt"_s);
}

QCoro::Task<> PromptsExplorer::runGet()
{
    // The selection, the name and the arguments are all taken before the wait, because the user
    // may pick another prompt or type on meanwhile.
    const quint64 selection = m_selection;
    m_getting = true;
    m_messages.reset();
    m_description.reset();
    m_getError.clear();
    showDetail();
    const QString promptName = m_selectedName;
    Core::Json params {{"name", m_selectedName.toStdString()}, {"arguments", argumentValues()}};
    QPointer<PromptsExplorer> self(this);
    Core::ActiveConnectionGateway *gateway = m_services.gateway;
    auto result = co_await gateway->request(u"prompts/get"_s, std::move(params));
    if (!self)
        co_return;
    m_getting = false;
    // The outcome is the prompt's last, kept with it; its messages are only ever shown under
    // the prompt they were asked for.
    ExplorerMemory::Entry kept = recall(promptName);
    // The entry was recalled after the reply, so values typed during the wait are still in it;
    // only the outcome is replaced. At most one of result and error is set.
    kept.result.reset();
    kept.error.clear();
    if (result)
        kept.result = std::make_shared<const Core::Json>(std::move(*result));
    else
        kept.error = result.error().message;
    // Example: the request starts at selection 4 and the user picks another prompt, which makes it
    // 5. The outcome is then stored under promptName, and the screen keeps what the new prompt
    // shows.
    if (selection == m_selection) {
        if (kept.result)
            showOutcome(*kept.result);
        else
            m_getError = kept.error;
    }
    remember(promptName, std::move(kept));
    // Needed even when the selection changed, since it stops the spinner and enables the button
    // again.
    showDetail();
    emit getFinished();
}

// Only fills the members; both callers run showDetail() later to draw them. A reply without a
// "messages" array counts as one with no messages, so it still shows as an outcome.
void PromptsExplorer::showOutcome(const Core::Json &result)
{
    const Core::Json *messages = Core::jsonMember(result, "messages");
    m_messages = messages && messages->is_array() ? *messages : Core::Json::array();
    const Core::Json *description = Core::jsonMember(result, "description");
    m_description.reset();
    if (description && description->is_string())
        m_description = QString::fromStdString(description->get<std::string>());
}

ExplorerMemory::Entry PromptsExplorer::recall(const QString &prompt) const
{
    // The prefix keeps prompts apart from other entries of the same connection: "summary" is
    // stored as "prompt:summary". Without a memory a blank entry comes back, so callers need no
    // test of their own.
    return m_services.memory ? m_services.memory->recall(m_connectionId, u"prompt:"_s + prompt)
                             : ExplorerMemory::Entry();
}

void PromptsExplorer::remember(const QString &prompt, ExplorerMemory::Entry entry)
{
    // A null name means no prompt is selected, so there is nothing to file the entry under.
    if (m_services.memory && !prompt.isNull())
        m_services.memory->remember(m_connectionId, u"prompt:"_s + prompt, std::move(entry));
}

void PromptsExplorer::runAction()
{
    // isVisibleTo() ignores whether the pane itself is on screen but is false while the empty page
    // covers the detail, so the action can't fire without a prompt shown.
    if (m_get->isEnabled() && m_get->isVisibleTo(this))
        getPrompt();
}

void PromptsExplorer::refreshList()
{
    refresh();
}

} // namespace Ostrakon::Gui
