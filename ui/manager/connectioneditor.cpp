/*
 * Edits one saved connection in place: there is no save button, the fields write to the
 * ConnectionStore as the user changes them. A handler builds a ConfigPatch with just the part it
 * changes; where that part is the whole stdio or http group, it reads the stored group first so
 * the other settings in it are kept. The store's configChanged signal leads to refresh(), which
 * shows or hides groups but leaves the text in the fields alone. test() opens and closes a real
 * connection in a detached coroutine, saves what it learned and hands the outcome to
 * showTestOutcome().
 */
#include "connectioneditor.h"

#include "docview/monospacefont.h"
#include "base/detachedtask.h"

#include "core/session/sessionregistry.h"
#include "core/store/connectionstore.h"
#include "core/store/serverlistfile.h"
#include "ui/manager/connectioninfocard.h"
#include "ui/manager/keyvalueeditor.h"
#include "ui/theme/theme.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/wraplabel.h"
#include "ui/widgets/spinner.h"
#include "ui/widgets/wheelguard.h"

#include <QCheckBox>
#include <QEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {

QFont monospace()
{
    QFont font = Docview::monospaceFont();
    font.setPixelSize(12);
    return font;
}

} // namespace

// Builds the whole form from the config as it is now. The id must name a stored connection, and
// store and theme have to outlive the editor. Values are set before the change signals are
// connected, so opening the editor writes nothing back.
ConnectionEditor::ConnectionEditor(Core::ConnectionStore *store, Core::SessionRegistry *registry,
    Theme *theme, const QString &configId, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_registry(registry)
    , m_theme(theme)
    , m_id(configId)
    , m_name(new QLineEdit(this))
    , m_testButton(new QPushButton(u"Test"_s, this))
    , m_testSpinner(new Spinner(m_testButton))
    , m_outcome(new QWidget(this))
    , m_outcomeIcon(new QLabel(m_outcome))
    , m_outcomeText(new WrapLabel(QString(), m_outcome))
    , m_transport(new QComboBox(this))
    , m_stdioGroup(new QWidget(this))
    , m_httpGroup(new QWidget(this))
    , m_authMode(new QComboBox(this))
    , m_bearerField(nullptr)
    , m_oauthFields(new QWidget(this))
    , m_forceConsent(new QCheckBox(this))
    , m_authorized(new Badge(u" Authorized"_s, Badge::Variant::Success, this))
    , m_clearTokens(new QPushButton(u"Clear tokens"_s, this))
    , m_oauthHint(new QLabel(this))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(u"connectionEditor"_s);
    setMaximumWidth(672);
    const auto config = store->config(configId);
    m_column->setContentsMargins(24, 24, 24, 24);
    m_column->setSpacing(16);

    // Title row.
    auto *titleRow = new QHBoxLayout;
    m_name->setObjectName(u"nameField"_s);
    m_name->setAccessibleName(u"Connection name"_s);
    m_name->setPlaceholderText(u"Untitled connection"_s);
    m_name->setFrame(false);
    m_name->setProperty("textStyle", u"display"_s);
    m_name->setText(config->name);
    titleRow->addWidget(m_name, 1);
    m_testButton->setObjectName(u"testButton"_s);
    m_testButton->setIcon(Icons::icon(u"plug-zap"_s, theme->tokens().foreground, 14));
    m_testSpinner->move(8, 10);
    m_testSpinner->hide();
    titleRow->addWidget(m_testButton);
    m_column->addLayout(titleRow);
    // showTestOutcome() styles this widget by its object name, as it does the two text labels
    // below; renaming one without changing the style sheet loses its colours.
    m_outcome->setObjectName(u"testOutcome"_s);
    m_outcome->setAttribute(Qt::WA_StyledBackground);
    auto *outcomeRow = new QHBoxLayout(m_outcome);
    outcomeRow->setContentsMargins(12, 8, 12, 8);
    outcomeRow->setSpacing(8);
    m_outcomeIcon->setObjectName(u"testOutcomeIcon"_s);
    m_outcomeIcon->setFixedSize(14, 14);
    m_outcomeText->setObjectName(u"testOutcomeText"_s);
    m_outcomeText->setWordWrap(true);
    m_outcomeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outcomeRow->addWidget(m_outcomeIcon, 0, Qt::AlignTop);
    auto *outcomeTexts = new QVBoxLayout;
    outcomeTexts->setSpacing(6);
    outcomeTexts->addWidget(m_outcomeText);
    m_testOutput = new QLabel(m_outcome);
    m_testOutput->setObjectName(u"testServerOutput"_s);
    m_testOutput->setProperty("mono", true);
    QFont monoFont = Docview::monospaceFont();
    monoFont.setPixelSize(12);
    m_testOutput->setFont(monoFont);
    m_testOutput->setTextFormat(Qt::PlainText);
    m_testOutput->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_testOutput->setAccessibleName(u"Server output"_s);
    m_testOutput->hide();
    outcomeTexts->addWidget(m_testOutput);
    outcomeRow->addLayout(outcomeTexts, 1);
    m_outcome->hide();
    m_column->addWidget(m_outcome);

    // Transport.
    m_transport->setObjectName(u"transportSelector"_s);
    m_transport->setPlaceholderText(u"Select transport"_s);
    m_transport->addItem(u"STDIO (local process)"_s, QVariant::fromValue(Core::Transport::Stdio));
    m_transport->addItem(u"SSE"_s, QVariant::fromValue(Core::Transport::Sse));
    m_transport->addItem(
        u"Streamable HTTP"_s, QVariant::fromValue(Core::Transport::StreamableHttp));
    // findData() matches on the enum stored with the item, so the order and wording of the items
    // can change freely. A value with no item gives -1, which shows the placeholder.
    m_transport->setCurrentIndex(m_transport->findData(QVariant::fromValue(config->transport)));
    WheelGuard::install(m_transport);
    m_column->addWidget(field(u"Transport"_s, m_transport));

    // The protocol revision: found out by itself, or the one the user names.
    m_protocol = new QComboBox(this);
    m_protocol->setObjectName(u"protocolSelector"_s);
    m_protocol->setAccessibleName(u"Protocol"_s);
    // Automatic carries an empty string, which stands for "no revision stored" in both directions:
    // an unset protocol selects this item, and picking it clears the setting again.
    m_protocol->addItem(u"Automatic"_s, QString());
    m_protocol->addItem(u"2026-07-28"_s, u"2026-07-28"_s);
    m_protocol->addItem(u"2025-11-25"_s, u"2025-11-25"_s);
    m_protocol->setCurrentIndex(m_protocol->findData(config->protocol.value_or(QString())));
    m_protocol->setToolTip(
        u"Automatic asks a local server which revision it speaks; remote servers are spoken to in 2025-11-25 unless you choose otherwise."_s);
    WheelGuard::install(m_protocol);
    m_column->addWidget(field(u"Protocol"_s, m_protocol));

    // How long each request may take; the default is not stored.
    m_timeout = new QSpinBox(this);
    m_timeout->setObjectName(u"requestTimeoutField"_s);
    m_timeout->setAccessibleName(u"Request timeout"_s);
    m_timeout->setRange(1, Core::ConnectionConfig::kMaxRequestTimeout);
    m_timeout->setSuffix(u" s"_s);
    m_timeout->setValue(
        config->requestTimeout.value_or(Core::ConnectionConfig::kDefaultRequestTimeout));
    m_timeout->setToolTip(
        u"Seconds each request may take before it is given up. Progress reported by the server starts the time again."_s);
    m_timeout->setFixedWidth(140);
    if (auto *text = m_timeout->findChild<QLineEdit *>())
        text->setAccessibleName(u"Request timeout in seconds"_s);
    WheelGuard::install(m_timeout);
    m_column->addWidget(field(u"Request timeout"_s, m_timeout));

    // Local process.
    auto *stdio = new QVBoxLayout(m_stdioGroup);
    stdio->setContentsMargins(0, 0, 0, 0);
    stdio->setSpacing(16);
    // Adds one text field to the local process group. The outer lambda captures by reference and
    // is called only in this constructor; the slot outlives it, so it holds its own copy of apply.
    const auto stdioField = [&](const QString &label, const QString &placeholder,
                                const QString &value, const QString &name,
                                std::function<void(Core::StdioSettings &, const QString &)> apply) {
        auto *edit = new QLineEdit(value, m_stdioGroup);
        edit->setObjectName(name);
        edit->setPlaceholderText(placeholder);
        edit->setFont(monospace());
        edit->setProperty("mono", true);
        QObject::connect(edit, &QLineEdit::textEdited, this, [this, apply](const QString &text) {
            // Read anew on each edit, because the patch carries the whole stdio group: a copy
            // taken when the editor was built would undo edits made since in the other fields.
            // After the command is changed from "npx" to "node", an edit to the arguments starts
            // from settings that already hold "node".
            Core::StdioSettings settings = m_store->config(m_id)->stdio;
            apply(settings, text);
            Core::ConfigPatch patch;
            patch.stdio = settings;
            m_store->updateConfig(m_id, patch);
        });
        stdio->addWidget(field(label, edit));
    };
    stdioField(u"Command"_s, u"npx"_s, config->stdio.command, u"commandField"_s,
        [](Core::StdioSettings &s, const QString &text) { s.command = text; });
    stdioField(u"Arguments"_s, u"-y @modelcontextprotocol/server-everything"_s, config->stdio.args,
        u"argsField"_s, [](Core::StdioSettings &s, const QString &text) { s.args = text; });
    stdioField(u"Working directory (optional)"_s, u"/path/to/server"_s,
        config->stdio.cwd.value_or(QString()), u"cwdField"_s,
        [](Core::StdioSettings &s, const QString &text) {
            // An emptied field is stored as unset, not as an empty path.
            s.cwd = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        });
    auto *env
        = new KeyValueEditor(config->stdio.env, theme, true, u"KEY"_s, u"value"_s, m_stdioGroup);
    QObject::connect(
        env, &KeyValueEditor::recordChanged, this, [this](const Core::KeyValueList &record) {
            Core::StdioSettings settings = m_store->config(m_id)->stdio;
            settings.env = record;
            Core::ConfigPatch patch;
            patch.stdio = settings;
            m_store->updateConfig(m_id, patch);
        });
    env->setObjectName(u"envEditor"_s);
    stdio->addWidget(field(u"Environment variables"_s, env));
    m_column->addWidget(m_stdioGroup);

    // Remote server.
    auto *http = new QVBoxLayout(m_httpGroup);
    http->setContentsMargins(0, 0, 0, 0);
    http->setSpacing(16);
    // The http counterpart of the stdio slots: reads the stored group, lets apply change it and
    // writes the group back. Slots capture this lambda by value because they run after the
    // constructor has returned; the lambdas they pass in may capture by reference, since apply
    // runs before updateHttp returns.
    const auto updateHttp = [this](std::function<void(Core::HttpSettings &)> apply) {
        Core::HttpSettings settings = m_store->config(m_id)->http;
        apply(settings);
        Core::ConfigPatch patch;
        patch.http = settings;
        m_store->updateConfig(m_id, patch);
    };
    auto *url = new QLineEdit(config->http.url, m_httpGroup);
    url->setObjectName(u"urlField"_s);
    url->setPlaceholderText(u"https://mcp.example.com/mcp"_s);
    url->setFont(monospace());
    url->setProperty("mono", true);
    QObject::connect(url, &QLineEdit::textEdited, this, [updateHttp](const QString &text) {
        updateHttp([&](Core::HttpSettings &s) { s.url = text; });
    });
    http->addWidget(field(u"Server URL"_s, url));
    m_authMode->setObjectName(u"authModeSelector"_s);
    WheelGuard::install(m_authMode);
    m_authMode->setPlaceholderText(u"Select auth mode"_s);
    m_authMode->addItem(u"None"_s, QVariant::fromValue(Core::AuthMode::None));
    m_authMode->addItem(u"Bearer token"_s, QVariant::fromValue(Core::AuthMode::Bearer));
    m_authMode->addItem(u"OAuth 2.1"_s, QVariant::fromValue(Core::AuthMode::OAuth));
    m_authMode->setCurrentIndex(m_authMode->findData(
        QVariant::fromValue(config->http.authMode.value_or(Core::AuthMode::None))));
    // activated comes only from a choice by the user, not from setCurrentIndex(). The slot does
    // not touch the fields below; they follow when configChanged reaches refresh().
    QObject::connect(m_authMode, &QComboBox::activated, this, [this, updateHttp](int index) {
        const auto mode = m_authMode->itemData(index).value<Core::AuthMode>();
        updateHttp([&](Core::HttpSettings &s) { s.authMode = mode; });
    });
    http->addWidget(field(u"Authentication"_s, m_authMode));
    auto *token = new QLineEdit(config->http.bearerToken.value_or(QString()), m_httpGroup);
    token->setObjectName(u"bearerField"_s);
    token->setEchoMode(QLineEdit::Password);
    token->setPlaceholderText(u"sk-…"_s);
    token->setFont(monospace());
    token->setProperty("mono", true);
    QObject::connect(token, &QLineEdit::textEdited, this, [updateHttp](const QString &text) {
        updateHttp([&](Core::HttpSettings &s) { s.bearerToken = text; });
    });
    m_bearerField = field(u"Bearer token"_s, token);
    http->addWidget(m_bearerField);

    auto *oauth = new QVBoxLayout(m_oauthFields);
    oauth->setContentsMargins(0, 0, 0, 0);
    oauth->setSpacing(16);
    auto *scope = new QLineEdit(config->http.scope.value_or(QString()), m_oauthFields);
    scope->setObjectName(u"scopeField"_s);
    scope->setPlaceholderText(u"read write"_s);
    scope->setFont(monospace());
    scope->setProperty("mono", true);
    QObject::connect(scope, &QLineEdit::textEdited, this, [updateHttp](const QString &text) {
        updateHttp([&](Core::HttpSettings &s) { s.scope = text; });
    });
    oauth->addWidget(field(u"Scope (optional)"_s, scope));
    m_forceConsent->setObjectName(u"forceConsent"_s);
    // A check box does not wrap its text: the text is a wrapping label beside the box, and a
    // click on it toggles the box.
    const QString consentText
        = u"Ask which account/workspace to use on every authorize. Keep this on to connect this server to a different workspace than your other connections."_s;
    m_forceConsent->setAccessibleName(consentText);
    auto *consentLabel = new QLabel(consentText, m_oauthFields);
    consentLabel->setObjectName(u"forceConsentText"_s);
    consentLabel->setWordWrap(true);
    consentLabel->setProperty("textSize", u"xs"_s);
    // Sends the label's events through eventFilter(), where a click toggles the check box; a
    // QLabel has no click signal.
    consentLabel->installEventFilter(this);
    m_consentLabel = consentLabel;
    // An unset value counts as on. It is set before toggled is connected, so opening the editor
    // does not write this default to the store.
    m_forceConsent->setChecked(config->http.forceConsent.value_or(true));
    QObject::connect(m_forceConsent, &QCheckBox::toggled, this,
        [updateHttp](bool on) { updateHttp([&](Core::HttpSettings &s) { s.forceConsent = on; }); });
    auto *consentRow = new QHBoxLayout;
    consentRow->setSpacing(8);
    consentRow->addWidget(m_forceConsent, 0, Qt::AlignTop);
    consentRow->addWidget(consentLabel, 1);
    oauth->addLayout(consentRow);
    auto *authRow = new QHBoxLayout;
    m_authorized->setObjectName(u"authorizedBadge"_s);
    m_clearTokens->setObjectName(u"clearTokens"_s);
    // Drops the whole stored oauth record and not just its tokens. refresh() then finds no tokens
    // and swaps the badge and this button for the hint.
    QObject::connect(m_clearTokens, &QPushButton::clicked, this,
        [updateHttp] { updateHttp([](Core::HttpSettings &s) { s.oauth.reset(); }); });
    m_oauthHint->setObjectName(u"oauthHint"_s);
    m_oauthHint->setText(
        u"Connecting (from Explore) opens your browser to authorize. Tokens are then saved for future requests."_s);
    m_oauthHint->setProperty("role", u"muted"_s);
    m_oauthHint->setProperty("textSize", u"xs"_s);
    m_oauthHint->setWordWrap(true);
    // The badge and the button keep their own width; the hint takes the rest when it shows.
    m_authorized->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_clearTokens->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    authRow->addWidget(m_authorized);
    authRow->addWidget(m_clearTokens);
    authRow->addWidget(m_oauthHint, 1);
    authRow->addStretch();
    oauth->addLayout(authRow);
    http->addWidget(m_oauthFields);
    auto *headers
        = new KeyValueEditor(config->http.headers, theme, false, u"KEY"_s, u"value"_s, m_httpGroup);
    QObject::connect(headers, &KeyValueEditor::recordChanged, this,
        [updateHttp](const Core::KeyValueList &record) {
            updateHttp([&](Core::HttpSettings &s) { s.headers = record; });
        });
    headers->setObjectName(u"headersEditor"_s);
    headers->setSecretKeys(&Core::ServerListFile::isSecretHeader);
    http->addWidget(field(u"Headers"_s, headers));
    m_column->addWidget(m_httpGroup);
    m_column->addStretch();
    // A long value opens showing its beginning, not its end.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setCursorPosition(0);

    QObject::connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        Core::ConfigPatch patch;
        patch.name = text;
        m_store->updateConfig(m_id, patch);
    });
    QObject::connect(m_transport, &QComboBox::activated, this, [this](int index) {
        Core::ConfigPatch patch;
        patch.transport = m_transport->itemData(index).value<Core::Transport>();
        m_store->updateConfig(m_id, patch);
    });
    QObject::connect(m_protocol, &QComboBox::activated, this, [this](int index) {
        const QString revision = m_protocol->itemData(index).toString();
        Core::ConfigPatch patch;
        patch.protocol = revision.isEmpty() ? std::nullopt : std::optional<QString>(revision);
        m_store->updateConfig(m_id, patch);
    });
    QObject::connect(m_timeout, &QSpinBox::valueChanged, this, [this](int seconds) {
        Core::ConfigPatch patch;
        // The patch field is an optional holding an optional: the outer one says the setting is
        // part of this patch, the inner one is the new value. The conditional has the type of the
        // inner one, so choosing the default fills the outer with an empty inner and clears the
        // stored timeout. Assigning std::nullopt directly would leave the setting out of the
        // patch.
        patch.requestTimeout = seconds == Core::ConnectionConfig::kDefaultRequestTimeout
            ? std::nullopt
            : std::optional<int>(seconds);
        const auto current = m_store->config(m_id);
        if (current && current->requestTimeout != *patch.requestTimeout)
            m_store->updateConfig(m_id, patch);
    });
    QObject::connect(m_testButton, &QPushButton::clicked, this, &ConnectionEditor::test);
    QObject::connect(theme, &Theme::changed, this, [this] {
        m_testButton->setIcon(Icons::icon(u"plug-zap"_s, m_theme->tokens().foreground, 14));
        showTestOutcome();
        refresh();
    });
    QObject::connect(store, &Core::ConnectionStore::configChanged, this, [this](const QString &id) {
        if (id == m_id)
            refresh();
    });
    refresh();
}

// Wraps a control in a box with its caption above and returns the box for the caller to put in a
// layout. The box takes over the control as its child, so hiding or deleting the box covers both.
QWidget *ConnectionEditor::field(const QString &label, QWidget *control)
{
    auto *box = new QWidget(control->parentWidget());
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *caption = new QLabel(label, box);
    caption->setProperty("textStyle", u"label"_s);
    caption->setBuddy(control);
    // A screen reader names the control after its caption.
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(label);
    layout->addWidget(caption);
    control->setParent(box);
    layout->addWidget(control);
    return box;
}

// Brings visibility, badge and info card in line with the stored config. It writes neither to the
// store nor to an input field, so running it in the middle of typing moves no cursor and starts no
// further round of changes.
void ConnectionEditor::refresh()
{
    const auto config = m_store->config(m_id);
    if (!config)
        return;
    const bool stdio = config->transport == Core::Transport::Stdio;
    m_stdioGroup->setVisible(stdio);
    m_httpGroup->setVisible(!stdio);
    const Core::AuthMode mode = config->http.authMode.value_or(Core::AuthMode::None);
    m_bearerField->setVisible(mode == Core::AuthMode::Bearer);
    m_oauthFields->setVisible(mode == Core::AuthMode::OAuth);
    const bool authorized = config->http.oauth && config->http.oauth->tokens;
    m_authorized->setVisible(authorized);
    m_clearTokens->setVisible(authorized);
    m_oauthHint->setVisible(!authorized);

    // The test time serves as the card's version, with -1 for a connection that has no info. If
    // the card shown is from 1000, a name edit still finds 1000 and keeps it, while a new test at
    // 2000 replaces it; if the info is gone, -1 removes the card.
    const qint64 testedAt = config->info ? config->info->testedAt : -1;
    if (testedAt != m_shownTestedAt) {
        m_shownTestedAt = testedAt;
        delete m_infoCard;
        m_infoCard = config->info ? new ConnectionInfoCard(*config->info, m_theme, this) : nullptr;
        // The constructor puts eight items in the column, the stretch last. With the old card
        // gone, count() is 8 and the new card goes in at index 7, which pushes the stretch to 8
        // and keeps the content at the top.
        if (m_infoCard)
            m_column->insertWidget(m_column->count() - 1, m_infoCard);
    }
}

// Tries the connection once with the stored settings. A second click during a test does nothing,
// and so does a click after the registry has gone. The state and button are switched before the
// coroutine starts, so a test that ends at once still leaves its final outcome on screen.
void ConnectionEditor::test()
{
    if (m_testState == TestState::Testing || !m_registry)
        return;
    m_testState = TestState::Testing;
    showTestOutcome();
    // The coroutine captures nothing: captures would belong to the lambda object, which goes when
    // test() returns, while parameters are copied into the coroutine's own frame. The editor and
    // the registry can be destroyed during a co_await, hence the QPointers; store is a plain
    // pointer and must outlive the test.
    const auto run = [](QPointer<ConnectionEditor> self, Core::ConnectionStore *store,
                         QPointer<Core::SessionRegistry> registry, QString id) -> QCoro::Task<> {
        const auto config = store->config(id);
        if (!config || !registry)
            co_return;
        const Core::ConnectionConfig settings = *config;
        auto result = co_await registry->openConnection(settings);
        TestState state = TestState::Error;
        QString message;
        QString output;
        if (result) {
            // The test connection is not kept: it is closed again as soon as it has opened. The
            // registry is checked once more because it may have gone during the wait.
            const QString connectionId = result->connectionId;
            if (registry)
                co_await registry->closeConnection(connectionId);
            // Saved even when the editor has gone; read again so edits made meanwhile survive.
            if (store->config(id)) {
                Core::ConfigPatch patch;
                patch.info = Core::ConnectionInfo {result->serverInfo, result->capabilities,
                    result->instructions, QDateTime::currentMSecsSinceEpoch(),
                    result->protocolVersion};
                // Only a result that carries oauth touches the http group. The group is read after
                // the waits, so a URL or header typed during the test is written back along with
                // the new oauth data.
                if (result->oauth) {
                    Core::HttpSettings http = store->config(id)->http;
                    http.oauth = result->oauth;
                    patch.http = http;
                }
                store->updateConfig(id, patch);
            }
            state = TestState::Ok;
            message = result->serverInfo.name.isEmpty()
                ? u"Connection OK"_s
                : u"Connected to "_s + result->serverInfo.name;
        } else {
            message = result.error().message;
            output = Core::serverOutputText(result.error());
        }
        // From here on the editor is needed. The store has been updated already, so closing the
        // editor during a test loses just the display of the outcome.
        if (!self)
            co_return;
        self->m_testState = state;
        self->m_testMessage = message;
        self->m_testOutputText = output;
        self->showTestOutcome();
    };
    runDetached(run(this, m_store, m_registry, m_id), u"testing a connection"_s);
}

// Draws button, spinner and outcome box from the kept state, message and output, so it can be
// called again at any time, as the theme handler does to renew the colours. The box stays hidden
// before the first test and while one is running.
void ConnectionEditor::showTestOutcome()
{
    const bool testing = m_testState == TestState::Testing;
    m_testButton->setEnabled(!testing);
    m_testSpinner->setVisible(testing);
    const bool shown = m_testState == TestState::Ok || m_testState == TestState::Error;
    m_outcome->setVisible(shown);
    if (!shown)
        return;
    const ThemeTokens &t = m_theme->tokens();
    const bool ok = m_testState == TestState::Ok;
    QColor border = ok ? t.connected : t.destructive, tint = border;
    border.setAlphaF(0.4f);
    tint.setAlphaF(0.1f);
    const QColor text
        = ok ? (m_theme->isDark() ? t.successText : QColor(0x00, 0x79, 0x56)) : t.destructive;
    m_outcomeText->setText(WrapLabel::breakable(m_testMessage));
    m_testOutput->setText(m_testOutputText);
    m_testOutput->setVisible(!ok && !m_testOutputText.isEmpty());
    m_outcomeIcon->setPixmap(
        Icons::pixmap(ok ? u"circle-check"_s : u"circle-x"_s, text, 14, devicePixelRatioF()));
    // arg() fills by number, not by position: %1 is the text colour, %2 the tint, %3 the border.
    // Tint and border are named in HexArgb because the plain name() drops the alpha: an opacity of
    // 0.4 is 102 of 255, so the border's name begins with #66. Without it both would be painted
    // solid.
    m_outcome->setStyleSheet(
        u"#testOutcome { background: %2; border: 1px solid %3; border-radius: 8px; }"
        u"#testOutcomeText, #testServerOutput { color: %1; font-size: 12px; }"_s.arg(
            text.name(), tint.name(QColor::HexArgb), border.name(QColor::HexArgb)));
}

// Receives the events of the consent label, on which the constructor installed it. A mouse release
// toggles the check box, whose toggled signal then saves the setting, just as a click on the box
// would. Returning true ends the event there; other events go on to the base class.
bool ConnectionEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_consentLabel && event->type() == QEvent::MouseButtonRelease) {
        m_forceConsent->toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Ostrakon::Gui
