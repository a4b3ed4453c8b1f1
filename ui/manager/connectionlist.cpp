/*
 * Shows the saved connections as a selectable list and lets the user create, rename, duplicate,
 * delete, import and export them. Changes are written to the store, and the rows follow through
 * the model, whose signals run syncSelection(). m_selected holds the chosen id, and the view's
 * current row is matched to it; setSelectedId() changes it and emits selectedIdChanged. Prompts,
 * messages and the info dialog open without blocking and delete themselves on close, so their
 * answers arrive through signals, while the file pickers and the context menu block.
 */
#include "connectionlist.h"

#include "core/store/connectionstore.h"
#include "core/store/serverlistfile.h"
#include "ui/manager/namepromptdialog.h"
#include "ui/manager/serverinfoview.h"
#include "ui/models/connectionlistmodel.h"
#include "ui/models/connectionrowdelegate.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/messagedialog.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QScrollArea>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <tuple>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ConnectionList::ConnectionList(Core::ConnectionStore *store, Theme *theme, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_theme(theme)
    , m_model(new ConnectionListModel(store, this))
    , m_list(new QListView(this))
    , m_empty(new QLabel(u"No saved connections yet."_s, this))
{
    setObjectName(u"connectionList"_s);
    // Lets a style sheet paint the background, which a QWidget subclass does not do by itself.
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(256);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(16);
    auto *create = new QPushButton(
        Icons::icon(u"plus"_s, theme->tokens().primaryForeground, 14), u" New"_s, this);
    create->setObjectName(u"newConnection"_s);
    create->setProperty("variant", u"primary"_s);
    create->setFixedHeight(36);
    layout->addWidget(create);
    m_list->setObjectName(u"connectionRows"_s);
    m_list->setAccessibleName(u"Saved connections"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setModel(m_model);
    // The view does not take ownership of its delegate, so m_list is also passed as the parent
    // that deletes it.
    m_list->setItemDelegate(new ConnectionRowDelegate(theme, m_list));
    layout->addWidget(m_list, 1);
    m_empty->setProperty("role", u"muted"_s);
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Same stretch as the list: syncSelection() shows one of the two at a time, and the visible
    // one fills the space.
    layout->addWidget(m_empty, 1);
    auto *files = new QHBoxLayout;
    files->setSpacing(8);
    for (const auto &[name, text, tip] :
        {std::tuple {u"importServers"_s, u"Import…"_s,
             u"Add the servers of another MCP host's configuration file"_s},
            std::tuple {u"exportServers"_s, u"Export…"_s,
                u"Write the saved connections as an mcpServers file, without secrets"_s}}) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setAccessibleName(text);
        button->setToolTip(tip);
        button->setProperty("textSize", u"xs"_s);
        files->addWidget(button);
        // Any name other than importServers is wired to the export, so a third entry in the list
        // above would need its own case here.
        QObject::connect(button, &QPushButton::clicked, this,
            name == u"importServers" ? &ConnectionList::chooseImport
                                     : &ConnectionList::chooseExport);
    }
    layout->addLayout(files);

    QObject::connect(create, &QPushButton::clicked, this, &ConnectionList::requestNew);
    // Must come after setModel(), which gives the view a new selection model. An invalid current
    // index is ignored and leaves m_selected as it was, so syncSelection() can find the same id
    // again after a reset.
    QObject::connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
        [this](const QModelIndex &current) {
            if (current.isValid())
                setSelectedId(m_model->idAt(current.row()));
        });
    QObject::connect(
        m_list, &QListView::customContextMenuRequested, this, &ConnectionList::showMenu);
    // Rows come and go with the store; the selection follows its id, not its row.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        QObject::connect(m_model, signal, this, &ConnectionList::syncSelection);
    // Connected apart from the loop because modelReset has a different signature from the two row
    // signals.
    QObject::connect(
        m_model, &QAbstractItemModel::modelReset, this, &ConnectionList::syncSelection);
    // The button's icon was drawn in the old colour and has to be made again; the rows just need a
    // repaint.
    QObject::connect(theme, &Theme::changed, this, [this, create] {
        create->setIcon(Icons::icon(u"plus"_s, m_theme->tokens().primaryForeground, 14));
        m_list->viewport()->update();
    });
    // Rows already in the model at this point sent no signal to this list, so the first choice
    // between rows and empty text is made by hand.
    syncSelection();
}

// m_selected is set before syncSelection() because moving the current row calls back into this
// method through currentChanged. The nested call finds the id unchanged and returns, so one change
// emits one signal. An id without a row is kept, and its row becomes current if it is inserted
// later.
void ConnectionList::setSelectedId(const QString &id)
{
    if (m_selected == id)
        return;
    m_selected = id;
    syncSelection();
    emit selectedIdChanged(id);
}

QStringList ConnectionList::rowTexts() const
{
    QStringList texts;
    for (int row = 0; row < m_model->rowCount(); ++row)
        texts << m_model->index(row).data(Qt::AccessibleTextRole).toString();
    return texts;
}

// Brings the view in line with the model and m_selected, and changes neither of them itself. If
// m_selected has no row, the current row stays where it is.
void ConnectionList::syncSelection()
{
    const bool empty = m_model->rowCount() == 0;
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    const QModelIndex index = m_model->indexOf(m_selected);
    if (index.isValid() && m_list->currentIndex() != index)
        m_list->setCurrentIndex(index);
}

// position is in viewport coordinates, as indexAt() expects, and so it is mapped to the screen
// through the viewport rather than the list. A click below the last row opens no menu.
void ConnectionList::showMenu(const QPoint &position)
{
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid())
        return;
    // The actions capture the id, not the index, because rows may shift while exec() runs its own
    // event loop.
    const QString id = m_model->idAt(index.row());
    const ThemeTokens &t = m_theme->tokens();
    QMenu menu(this);
    menu.setObjectName(u"connectionMenu"_s);
    menu.addAction(Icons::icon(u"copy"_s, t.foreground, 14), u" Duplicate"_s, this,
        [this, id] { duplicate(id); });
    menu.addAction(
        Icons::icon(u"pencil"_s, t.foreground, 14), u" Rename"_s, this, [this, id] { rename(id); });
    menu.addAction(Icons::icon(u"boxes"_s, t.foreground, 14), u" Server info"_s, this,
        [this, id] { showServerInfo(id); });
    // The local variable hides the method of the same name, which is why the lambda calls it
    // through this.
    QAction *remove = menu.addAction(Icons::icon(u"trash-2"_s, t.destructive, 14), u" Delete"_s,
        this, [this, id] { this->remove(id); });
    // A style sheet can colour only one menu item apart from the others: the "default" one.
    // The mark has no other effect in a context menu, so it carries the destructive colour.
    menu.setDefaultAction(remove);
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

// open() returns at once; the connection is added when nameSubmitted arrives, and closing the
// prompt without submitting changes nothing.
void ConnectionList::requestNew()
{
    auto *prompt
        = new NamePromptDialog(u"New connection"_s, this, u"Name"_s, QString(), u"Create"_s);
    QObject::connect(prompt, &NamePromptDialog::nameSubmitted, this,
        [this](const QString &name) { m_store->addConfig(name); });
    prompt->setObjectName(u"namePrompt"_s);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->open();
}

void ConnectionList::duplicate(const QString &id)
{
    m_store->duplicateConfig(id);
}

void ConnectionList::remove(const QString &id)
{
    m_store->removeConfig(id);
}

// The early return for an unknown id also comes before runtime(id) is dereferenced below. The
// dialog is at most 672 wide and takes 80% of the window's height: a window 900 high gives 720.
void ConnectionList::showServerInfo(const QString &id)
{
    const auto config = m_store->config(id);
    if (!config)
        return;
    auto *dialog = new QDialog(this);
    dialog->setObjectName(u"serverInfoDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(config->name.isEmpty() ? u"Server Info"_s : config->name);
    dialog->setMaximumWidth(672);
    if (QWidget *top = window())
        dialog->resize(672, int(top->height() * 0.8));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new ServerInfoView(*m_store->runtime(id), m_theme, m_openLink, m_fetchImage));
    layout->addWidget(scroll);
    dialog->open();
}

namespace {

// A message of this list, shown without blocking (tests find it by its name).
MessageDialog *message(QWidget *parent, const QString &name, const QString &title,
    const QString &text, const QString &details = {})
{
    // Returned unopened, so that a caller can still add buttons, as importFrom() does, before
    // calling open().
    auto *dialog = new MessageDialog(title, text, details, parent);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

// Zero takes the plural, so exporting an empty store reports "0 servers".
QString serverCount(qsizetype count)
{
    return count == 1 ? u"1 server"_s : QString::number(count) + u" servers"_s;
}

} // namespace

// An empty path means the picker was cancelled. The work is left to importFrom(), which needs no
// picker.
void ConnectionList::chooseImport()
{
    const QString path = QFileDialog::getOpenFileName(window(), u"Import servers"_s, QString(),
        u"Server lists (*.json *.jsonc);;All files (*)"_s);
    if (!path.isEmpty())
        importFrom(path);
}

void ConnectionList::chooseExport()
{
    const QString path = QFileDialog::getSaveFileName(
        window(), u"Export servers"_s, u"mcp-servers.json"_s, u"Server lists (*.json)"_s);
    if (!path.isEmpty())
        exportTo(path);
}

// Reads and checks the file, then asks. The store stays unchanged until Import is clicked, and
// every failure before that ends in a message.
void ConnectionList::importFrom(const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Passing both values to one arg() call replaces them in a single pass, so a file name
        // that contains "%2" is not filled in by mistake.
        message(this, u"importFailed"_s, u"Import servers"_s,
            u"%1 could not be read: %2. Choose another file."_s.arg(fileName, file.errorString()))
            ->open();
        return;
    }
    QStringList taken;
    for (const auto &saved : m_store->configs())
        taken << saved->name;
    auto read = Core::ServerListFile::read(file.readAll(), taken);
    if (!read) {
        message(this, u"importFailed"_s, u"Import servers"_s,
            u"%1 cannot be imported: %2"_s.arg(fileName, read.error().message))
            ->open();
        return;
    }
    // Skipped entries do not stop the import. They are listed under the names to be added or, if
    // nothing is left to add, under the failure message.
    QStringList skipped;
    for (const auto &entry : read->skipped)
        skipped << u"\u2022 "_s + entry.name + u": "_s + entry.reason;
    const QString notImported
        = skipped.isEmpty() ? QString() : u"Not imported:\n"_s + skipped.join(u'\n');
    if (read->configs.isEmpty()) {
        message(this, u"importFailed"_s, u"Import servers"_s,
            u"Nothing in %1 can be imported."_s.arg(fileName), notImported)
            ->open();
        return;
    }
    QStringList names;
    for (const auto &config : read->configs)
        names << u"\u2022 "_s + config.name;
    auto *confirm = message(this, u"importConfirm"_s, u"Import servers"_s,
        u"Add %1 from %2?"_s.arg(serverCount(read->configs.size()), fileName),
        names.join(u'\n') + (notImported.isEmpty() ? QString() : u"\n\n"_s + notImported));
    QPushButton *accept = confirm->addAction(u"Import"_s);
    accept->setObjectName(u"importAccept"_s);
    // Runs after importFrom() has returned, so it holds its own copy of the configs. The list is
    // not empty here, so last is the result of a real addImported() call, and the last imported
    // connection ends up selected.
    QObject::connect(accept, &QPushButton::clicked, this, [this, configs = read->configs] {
        QString last;
        for (const Core::ConnectionConfig &config : configs)
            last = m_store->addImported(config);
        setSelectedId(last);
    });
    confirm->open();
}

void ConnectionList::exportTo(const QString &path)
{
    QList<Core::ConnectionConfig> configs;
    for (const auto &saved : m_store->configs())
        configs << *saved;
    const Core::ServerListFile::Export exported = Core::ServerListFile::write(configs);
    const QByteArray bytes = QByteArray::fromStdString(exported.document.dump(2)) + '\n';
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed open,
    // a short write or a failed commit leaves an existing file at path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        message(this, u"exportFailed"_s, u"Export servers"_s,
            u"The servers could not be written to %1: %2. Choose another place and try again."_s
                .arg(path, file.errorString()))
            ->open();
        return;
    }
    const QString text
        = serverCount(configs.size()) + u" written to "_s + QFileInfo(path).fileName() + u'.';
    QString details;
    // Without placeholders the details stay empty, and the message gives just the count and the
    // file name.
    if (!exported.placeholders.isEmpty())
        details
            = u"Secrets were left out and written as ${NAME} placeholders; fill them in where the file is used:\n"_s
            + exported.placeholders.join(u'\n');
    message(this, u"exportDone"_s, u"Export servers"_s, text, details)->open();
}

void ConnectionList::rename(const QString &id)
{
    const auto config = m_store->config(id);
    if (!config)
        return;
    auto *prompt
        = new NamePromptDialog(u"Rename connection"_s, this, u"Name"_s, config->name, u"Rename"_s);
    QObject::connect(
        prompt, &NamePromptDialog::nameSubmitted, this, [this, id](const QString &name) {
            // The patch carries just the name, and the connection is addressed by id, so the
            // prompt can stay open while rows move.
            Core::ConfigPatch patch;
            patch.name = name;
            m_store->updateConfig(id, patch);
        });
    prompt->setObjectName(u"namePrompt"_s);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->open();
}

} // namespace Ostrakon::Gui
