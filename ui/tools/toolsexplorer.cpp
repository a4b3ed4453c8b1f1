/*
 * Lists a server's tools, lets the user fill in arguments and runs the selected tool, all in one
 * pane. Listing and calling are coroutines: each notes a counter (m_listing, m_selection) before
 * it waits and compares it afterwards, so that a late answer doesn't replace newer state on
 * display. m_values holds the arguments, whether they come from the form or the JSON field, and
 * setValues() also stores them in the memory kept per connection and tool. showList(),
 * showDetail() and updateRunButton() redraw from the members, so state must be set before they are
 * called.
 */
#include "toolsexplorer.h"

#include "ui/shell/explorermemory.h"
#include "ui/widgets/clippedrow.h"

#include "base/detachedtask.h"
#include "core/session/activeconnectiongateway.h"
#include "core/session/pagedlisting.h"
#include "core/session/sessionregistry.h"
#include "docview/markdownviewer.h"
#include "ui/results/toolresultsection.h"
#include "ui/theme/theme.h"
#include "ui/tools/jsonfield.h"
#include "ui/tools/schemafields.h"
#include "ui/tools/schemaform.h"
#include "ui/tools/toollistmodel.h"
#include "ui/tools/toolrowdelegate.h"
#include "ui/widgets/progressstrip.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/emptystate.h"
#include "ui/widgets/explorerlist.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/noticebar.h"
#include "ui/widgets/skeletonrows.h"
#include "ui/widgets/spinner.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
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

namespace {

// Return, Enter and Space act on the current row as a click does.
class RowKeys : public QObject
{
public:
    RowKeys(QListView *view, std::function<void(const QModelIndex &)> act)
        : QObject(view), m_view(view), m_act(std::move(act))
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
                && m_view->currentIndex().isValid()) {
                m_act(m_view->currentIndex());
                // Returning true ends the event here, so the view doesn't handle the same key a
                // second time.
                return true;
            }
        }
        return false;
    }

private:
    QListView *m_view;
    std::function<void(const QModelIndex &)> m_act;
};

} // namespace

QString ToolsExplorer::selectToolText()
{
    return u"Select a tool"_s;
}

QString ToolsExplorer::selectToolHint()
{
    return u"Pick a tool to view its instructions and run it with custom inputs."_s;
}

ToolsExplorer::ToolsExplorer(
    const WorkbenchServices &services, const QString &connectionId, QWidget *parent)
    : ExplorerPane(parent)
    , m_services(services)
    , m_context(renderContext(services))
    , m_connectionId(connectionId)
    , m_model(new ToolListModel(this))
{
    Theme *theme = services.theme;
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The list column.
    m_side = new ExplorerList(
        theme, {u"tools"_s, u"Tools"_s, 288, 7, ExplorerList::CountAt::Footer}, this);
    m_listChanged = m_side->notice();
    m_filter = new QLineEdit(m_side);
    m_filter->setObjectName(u"toolFilter"_s);
    m_filter->setPlaceholderText(u"Filter tools"_s);
    m_filter->setAccessibleName(u"Filter tools"_s);
    m_filter->setClearButtonEnabled(true);
    auto *filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(8, 8, 8, 4);
    filterRow->addWidget(m_filter);
    m_side->aboveList()->addLayout(filterRow);
    m_list = m_side->view();
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ToolRowDelegate(theme, m_list));
    m_list->setUniformItemSizes(true);
    root->addWidget(m_side);

    // The detail column.
    auto *rightStack = new QStackedWidget(this);
    rightStack->setObjectName(u"toolDetailStack"_s);
    m_empty = new EmptyState(selectToolText(), selectToolHint(), rightStack);
    m_empty->setObjectName(u"selectToolState"_s);
    rightStack->addWidget(m_empty);
    const DetailColumn column = detailColumn(rightStack, u"toolDetail"_s, 1152);
    m_detailScroll = column.scroll;
    m_detailScroll->setObjectName(u"toolDetailScroll"_s);
    m_detail = column.column;
    rightStack->addWidget(m_detailScroll);
    root->addWidget(rightStack, 1);

    auto *detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(32, 32, 32, 32);
    detail->setSpacing(20);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = new ElidedLabel(m_detail);
    m_title->setObjectName(u"toolTitle"_s);
    m_title->setProperty("textStyle", u"subtitle"_s);
    m_title->setTextFormat(Qt::PlainText);
    header->addWidget(m_title);
    // In a narrow column the badges give way (cut at their edge) before the action.
    m_badges = new ClippedRow(m_detail);
    auto *badges = new QHBoxLayout(m_badges->content());
    badges->setContentsMargins(0, 0, 0, 0);
    badges->setSpacing(6);
    header->addWidget(m_badges);
    header->addStretch(1);
    m_runSpinner = new Spinner(m_detail);
    header->addWidget(m_runSpinner);
    m_run = new QPushButton(m_detail);
    m_run->setObjectName(u"runTool"_s);
    m_run->setProperty("variant", u"primary"_s);
    header->addWidget(m_run);
    detail->addLayout(header);
    m_progress = new ProgressStrip(m_detail);
    detail->addWidget(m_progress);
    m_schemaNote = new QLabel(m_detail);
    m_schemaNote->setObjectName(u"outputSchemaNote"_s);
    m_schemaNote->setProperty("role", u"muted"_s);
    m_schemaNote->setProperty("textSize", u"xs"_s);
    m_schemaNote->setWordWrap(true);
    m_schemaNote->setTextFormat(Qt::PlainText);
    m_schemaNote->hide();
    detail->addWidget(m_schemaNote);

    m_instructionsSection = new QWidget(m_detail);
    auto *instructions = new QVBoxLayout(m_instructionsSection);
    instructions->setContentsMargins(0, 0, 0, 0);
    instructions->setSpacing(8);
    instructions->addWidget(sectionHeading(u"Instructions"_s, m_instructionsSection));
    m_instructions = new Docview::MarkdownViewer(m_instructionsSection);
    m_instructions->setObjectName(u"toolInstructions"_s);
    m_instructions->setAccessibleName(u"Instructions"_s);
    if (m_context.openLink)
        m_instructions->setLinkOpener(m_context.openLink);
    if (m_context.fetchImage)
        m_instructions->setImageFetcher(m_context.fetchImage);
    instructions->addWidget(m_instructions);
    detail->addWidget(m_instructionsSection);

    auto *parameters = new QVBoxLayout;
    parameters->setSpacing(8);
    auto *parametersHeader = new QHBoxLayout;
    parametersHeader->addWidget(sectionHeading(u"Parameters"_s, m_detail));
    parametersHeader->addStretch(1);
    m_rawToggle = new QToolButton(m_detail);
    m_rawToggle->setObjectName(u"rawArguments"_s);
    m_rawToggle->setText(u"JSON"_s);
    m_rawToggle->setCheckable(true);
    m_rawToggle->setAccessibleName(u"Edit the arguments as JSON"_s);
    m_rawToggle->setToolTip(u"Edit the arguments as JSON"_s);
    parametersHeader->addWidget(m_rawToggle);
    parameters->addLayout(parametersHeader);
    // The form or the JSON text, only the one shown taking room.
    m_form = new SchemaForm(theme, m_detail);
    m_raw = new JsonField(theme, QString(), false, m_detail);
    m_raw->setObjectName(u"rawArgumentsField"_s);
    m_raw->editor()->setAccessibleName(u"Arguments as JSON"_s);
    m_raw->hide();
    parameters->addWidget(m_form);
    parameters->addWidget(m_raw);
    detail->addLayout(parameters);

    m_runErrorLabel = new QLabel(m_detail);
    m_runErrorLabel->setObjectName(u"runError"_s);
    m_runErrorLabel->setWordWrap(true);
    m_runErrorLabel->setTextFormat(Qt::PlainText);
    m_runErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detail->addWidget(m_runErrorLabel);
    m_resultHolder = new QVBoxLayout;
    m_resultHolder->setContentsMargins(0, 0, 0, 0);
    detail->addLayout(m_resultHolder);
    detail->addStretch(1);

    // Style sheets that carry theme colours are built from the current tokens, so they must be set
    // again on each theme change. It is run once by hand below for the first theme; the Run button
    // is included because its icon is drawn in a theme colour.
    const auto restyle = [this] {
        const ThemeTokens &t = m_services.theme->tokens();
        m_runErrorLabel->setStyleSheet(m_services.theme->errorBoxSheet(u"runError"_s));
        m_rawToggle->setStyleSheet(
            u"QToolButton#rawArguments:checked { background: %1; color: %2; border-color: %3; }"_s
                .arg(t.accent.name(), t.accentForeground.name(), t.ring.name()));
        m_instructions->setDocumentStyle(m_services.theme->documentStyle());
        updateRunButton();
        m_list->viewport()->update();
    };
    restyle();
    QObject::connect(theme, &Theme::changed, this, restyle);

    // Shared by mouse and keyboard. Rows carry no group role, so a header's group is read back
    // from its label; this works as long as the two labels differ. The label is compared before
    // toggleGroup() runs, as the model reset in there invalidates the index.
    const auto act = [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        if (index.data(ToolListModel::IsHeaderRole).toBool())
            m_model->toggleGroup(index.data(Qt::DisplayRole).toString()
                        == ToolListModel::groupLabel(ToolListModel::Group::Read)
                    ? ToolListModel::Group::Read
                    : ToolListModel::Group::Write);
        else
            select(index.data(ToolListModel::NameRole).toString());
    };
    QObject::connect(m_list, &QListView::clicked, this, act);
    new RowKeys(m_list, act);
    QObject::connect(m_filter, &QLineEdit::textChanged, m_model, &ToolListModel::setFilter);
    QObject::connect(m_side, &ExplorerList::refreshRequested, this, &ToolsExplorer::refresh);
    QObject::connect(m_run, &QPushButton::clicked, this, &ToolsExplorer::runOrCancel);
    QObject::connect(m_rawToggle, &QToolButton::toggled, this, &ToolsExplorer::setRawArguments);
    // Values from the form are not written back to it, while those from the JSON field are. If the
    // form then announces them again, that second pass has fromRaw false and ends the exchange.
    QObject::connect(m_form, &SchemaForm::valuesChanged, this,
        [this](const Core::Json &values) { setValues(values, false); });
    QObject::connect(
        m_raw, &JsonField::valueEdited, this, [this](const std::optional<Core::Json> &value) {
            // No value counts as no arguments. Other JSON, such as 5 or [1], leaves m_values at
            // the last accepted object and only shows the error.
            if (!value)
                setValues(Core::Json::object(), true);
            else if (value->is_object())
                setValues(*value, true);
            else
                m_raw->setError(
                    u"The arguments must be a JSON object, such as {\"name\": \"value\"}."_s);
        });

    showList();
    showDetail();
    watch();
    if (!m_connectionId.isEmpty())
        refresh();
}

void ToolsExplorer::watch()
{
    // The handler passes on only this one method and doesn't fetch the list itself: the notice's
    // button calls refresh().
    watchNotifications(m_services.registry, m_connectionId, [this](const Core::EventEntry &entry) {
        if (entry.method == u"notifications/tools/list_changed")
            listChangeArrived([this] {
                m_listChanged->showNotice(
                    NoticeBar::listChangedText(), u"Refresh"_s, [this] { refresh(); });
            });
    });
}

ToolsExplorer::~ToolsExplorer() = default;

void ToolsExplorer::setConnectionId(const QString &connectionId)
{
    if (connectionId == m_connectionId)
        return;
    m_connectionId = connectionId;
    watch();
    // listTools() is started directly, since refresh() would turn back while the former
    // connection's listing still runs. That older listing finds its number outdated, say 1 against
    // 2, and drops its result.
    if (!connectionId.isEmpty())
        runDetached(listTools(), u"Listing tools"_s);
}

void ToolsExplorer::refresh()
{
    if (m_loading)
        return;
    runDetached(listTools(), u"Listing tools"_s);
}

QCoro::Task<> ToolsExplorer::listTools()
{
    const quint64 listing = ++m_listing;
    m_loading = true;
    beginListing();
    m_listError.clear();
    showList();
    QPointer<ToolsExplorer> self(this);
    Core::ActiveConnectionGateway *gateway = m_services.gateway;
    auto tools = co_await Core::listAllPages(*gateway, u"tools/list"_s, "tools");
    // The widget may be gone after the wait, so self is tested before m_listing is read. A stale
    // listing leaves m_loading alone, since the flag now belongs to the newer one.
    if (!self || listing != m_listing)
        co_return;
    // On failure the model keeps the tools it had, and showList() passes on the error along with
    // their count.
    if (tools)
        m_model->setTools(std::move(*tools));
    else
        m_listError = tools.error().message;
    m_loading = false;
    showList();
    showDetail();
    emit listingFinished();
    // Slots of listingFinished may delete the pane, hence the second test of self. m_loading is
    // already false here, so a repeat asked for by endListing() isn't turned away by refresh().
    if (self && endListing())
        refresh();
}

void ToolsExplorer::showList()
{
    // Counts the tools before the filter, so a filter that matches nothing doesn't make the list
    // count as empty.
    const int listed = int(m_model->tools().size());
    m_side->setState(countOf(listed, u"tool"_s), m_loading, listed == 0, m_listError);
}

void ToolsExplorer::select(const QString &name)
{
    m_selectedName = name;
    // Each selection gets its own number, even of the same tool, and runTool() shows progress and
    // outcome only while the number it noted is still current.
    ++m_selection;
    // As the tool was left: its arguments and its last outcome on this connection.
    const ExplorerMemory::Entry kept = recall(name);
    m_values = kept.values;
    m_result = kept.result;
    m_resultMs = kept.resultMs;
    m_runError = kept.error;
    m_progress->reset(); // a call under way for another tool goes on unseen
    m_model->setSelectedName(name);
    const Core::Json *tool = m_model->tool(name);
    {
        // The form announces what it is filled with; that is the kept state, not an edit.
        const QScopedValueRollback restoring(m_restoring, true);
        m_form->setSchema(tool ? Core::jsonObjectMember(*tool, "inputSchema") : Core::Json());
        if (!kept.values.empty())
            m_form->setValues(kept.values);
        // The form's announcements run through setValues(): m_restoring keeps them out of the
        // memory, but they still overwrite m_values, so the kept arguments are put back once the
        // form is filled.
        m_values = kept.values;
    }
    m_raw->setValue(
        m_rawArguments && !m_values.empty() ? std::optional<Core::Json>(m_values) : std::nullopt);
    const QString description = tool ? Core::jsonStringMember(*tool, "description") : QString();
    m_instructionsSection->setVisible(!description.isEmpty());
    m_instructions->setMarkdown(description);
    showDetail();
}

void ToolsExplorer::setValues(const Core::Json &values, bool fromRaw)
{
    m_values = values;
    if (fromRaw)
        m_form->setValues(values);
    if (!m_selectedName.isNull() && !m_restoring) {
        // The entry is read, changed and written whole, so that the last result and error stored
        // with it stay.
        ExplorerMemory::Entry kept = recall(m_selectedName);
        kept.values = values;
        remember(m_selectedName, std::move(kept));
    }
    updateRunButton();
}

ExplorerMemory::Entry ToolsExplorer::recall(const QString &tool) const
{
    // The prefix marks the key as a tool's: "search" is kept as "tool:search" under the
    // connection's id. Without a memory service the entry is a default one, and select() starts
    // afresh.
    return m_services.memory ? m_services.memory->recall(m_connectionId, u"tool:"_s + tool)
                             : ExplorerMemory::Entry();
}

void ToolsExplorer::remember(const QString &tool, ExplorerMemory::Entry entry)
{
    if (m_services.memory)
        m_services.memory->remember(m_connectionId, u"tool:"_s + tool, std::move(entry));
}

void ToolsExplorer::setRawArguments(bool raw)
{
    m_rawArguments = raw;
    // setChecked() emits toggled(), which calls this method again with the same value. The test
    // stops it there, and a click, which has already switched the button, skips this step.
    if (m_rawToggle->isChecked() != raw)
        m_rawToggle->setChecked(raw);
    // Form edits don't reach the JSON field, so it is filled on each switch to it. Nothing is
    // needed the other way, since setValues() writes JSON edits to the form at once.
    if (raw)
        m_raw->setValue(m_values.empty() ? std::nullopt : std::optional<Core::Json>(m_values));
    m_form->setVisible(!raw);
    m_raw->setVisible(raw);
}

void ToolsExplorer::showDetail()
{
    // addWidget() made the stack the parent of the scroll area; the cast holds only while no other
    // widget is put between them.
    auto *stack = static_cast<QStackedWidget *>(m_detailScroll->parentWidget());
    const Core::Json *tool = m_selectedName.isNull() ? nullptr : m_model->tool(m_selectedName);
    // Also the case when a refresh no longer lists the selected tool. The name stays selected, so
    // the detail comes back if a later listing has the tool again.
    if (!tool) {
        stack->setCurrentWidget(m_empty);
        return;
    }
    stack->setCurrentWidget(m_detailScroll);
    // A listing may bring the same tool with another schema.
    const Core::Json &schema = Core::jsonObjectMember(*tool, "inputSchema");
    // The form is rebuilt only for a changed schema, as this method also runs after calls and
    // listings and would otherwise reset the form every time.
    if (schema != m_form->schema()) {
        m_form->setSchema(schema);
        m_form->setValues(m_values);
    }
    m_title->setFullText(ToolListModel::displayTitle(*tool));
    QLayout *badges = m_badges->content()->layout();
    while (QLayoutItem *item = badges->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto *nameBadge = new Badge(QString(), Badge::Variant::Muted, m_badges->content());
    nameBadge->setObjectName(u"toolNameBadge"_s);
    nameBadge->setElidedText(m_selectedName);
    badges->addWidget(nameBadge);
    if (ToolListModel::isReadOnly(*tool)) {
        auto *readOnly = new Badge(u"read-only"_s, Badge::Variant::Muted, m_badges->content());
        readOnly->setObjectName(u"readOnlyBadge"_s);
        badges->addWidget(readOnly);
    }
    std::optional<QString> schemaProblem;
    if (const Core::ConnectionSession *session
        = m_services.registry ? m_services.registry->session(m_connectionId) : nullptr;
        session && session->client())
        schemaProblem = session->client()->outputSchemaProblem(m_selectedName);
    m_schemaNote->setText(u"Output schema not checked: "_s + schemaProblem.value_or(QString()));
    m_schemaNote->setVisible(schemaProblem.has_value());
    m_runErrorLabel->setText(m_runError);
    m_runErrorLabel->setVisible(!m_runError.isEmpty());
    // The result section is built anew each time. The pointer is cleared because the next pass
    // deletes it again, and no new section is made when there is no result.
    delete m_resultView;
    m_resultView = nullptr;
    if (m_result) {
        m_resultView = new ToolResultSection(*m_result, m_context, m_resultMs, m_detail);
        m_resultHolder->addWidget(m_resultView);
    }
    updateRunButton();
}

void ToolsExplorer::updateRunButton()
{
    const ThemeTokens &t = m_services.theme->tokens();
    const Core::Json *tool = m_selectedName.isNull() ? nullptr : m_model->tool(m_selectedName);
    m_runSpinner->setVisible(m_running);
    // One call runs at a time for the whole pane, so the button offers Cancel even when another
    // tool has been selected meanwhile. Arguments aren't checked in this state, or an incomplete
    // form would block cancelling.
    if (m_running) {
        m_run->setText(u"Cancel"_s);
        m_run->setIcon(QIcon());
        m_run->setEnabled(true);
        m_run->setToolTip(u"Cancel the running call"_s);
        m_run->setAccessibleName(u"Cancel"_s);
        return;
    }
    const QStringList missing = tool
        ? missingRequiredFields(Core::jsonObjectMember(*tool, "inputSchema"), m_values)
        : QStringList();
    m_run->setText(u"Run tool"_s);
    m_run->setAccessibleName(u"Run tool"_s);
    m_run->setIcon(Icons::icon(u"play"_s, t.primaryForeground, 14, Icons::Fill::Solid));
    m_run->setEnabled(tool && missing.isEmpty());
    m_run->setToolTip(missingFieldsHint(missing));
}

void ToolsExplorer::runOrCancel()
{
    if (m_running) {
        // abort() doesn't clear m_running; runTool() does that when the request returns, so until
        // then the button still says Cancel.
        if (m_cancel)
            m_cancel->abort();
        return;
    }
    runDetached(runTool(), u"Running a tool"_s);
}

QCoro::Task<> ToolsExplorer::runTool()
{
    const Core::Json *tool = m_selectedName.isNull() ? nullptr : m_model->tool(m_selectedName);
    // Checked here again because runOrCancel() is public and can be called while the button is
    // disabled. The pointer isn't used after the wait, when a listing may have replaced the
    // model's tools.
    if (!tool || m_running
        || !missingRequiredFields(Core::jsonObjectMember(*tool, "inputSchema"), m_values).isEmpty())
        co_return;
    const quint64 selection = m_selection;
    m_running = true;
    m_result.reset();
    m_resultMs.reset();
    m_runError.clear();
    // The request and m_cancel share this signal, which is how runOrCancel() reaches the call.
    AbortSignal cancel;
    m_cancel = cancel;
    m_progress->reset();
    showDetail();
    // The name is copied since select() may change m_selectedName during the wait. The arguments
    // are copied into params too, so edits made meanwhile affect only a later call.
    const QString toolName = m_selectedName;
    Core::Json params {{"name", m_selectedName.toStdString()}, {"arguments", m_values}};
    QElapsedTimer clock;
    clock.start();
    QPointer<ToolsExplorer> self(this);
    Core::ActiveConnectionGateway *gateway = m_services.gateway;
    // The callback may come after the pane is gone or another tool is selected, so it holds a
    // guarded pointer and the selection number.
    const auto onProgress = [self, selection](const Core::Json &progress) {
        if (self && selection == self->m_selection)
            self->m_progress->setProgress(progress);
    };
    auto outcome
        = co_await gateway->request(u"tools/call"_s, std::move(params), cancel, onProgress);
    if (!self)
        co_return;
    m_running = false;
    m_cancel.reset();
    m_progress->reset();
    // The outcome is the tool's last, kept with it; it is shown only under the selection it
    // was run from.
    ExplorerMemory::Entry kept = recall(toolName);
    // The entry is read after the wait, so arguments edited during the call, which setValues()
    // stored, aren't overwritten. The earlier outcome is wiped first, so that a new error never
    // stands beside an old result.
    kept.result.reset();
    kept.resultMs.reset();
    kept.error.clear();
    if (outcome) {
        kept.result = std::make_shared<const Core::Json>(std::move(*outcome));
        kept.resultMs = clock.elapsed();
    } else {
        kept.error = outcome.error().message;
    }
    if (selection == m_selection) {
        // The members are copied before remember() takes kept by move.
        m_result = kept.result;
        m_resultMs = kept.resultMs;
        m_runError = kept.error;
        remember(toolName, std::move(kept));
        showDetail();
    } else {
        remember(toolName, std::move(kept));
        // Another selection is on display: its detail stays, and just the button returns from
        // Cancel to Run tool.
        updateRunButton();
    }
    emit runFinished();
}

void ToolsExplorer::runAction()
{
    // m_running is tested because the button is enabled during a call too, and runOrCancel() would
    // then cancel it.
    if (!m_running && m_run->isEnabled())
        runOrCancel();
}

void ToolsExplorer::refreshList()
{
    refresh();
}

} // namespace Ostrakon::Gui
