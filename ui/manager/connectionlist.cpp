#include "connectionlist.h"

#include "core/store/connectionstore.h"
#include "ui/manager/namepromptdialog.h"
#include "ui/manager/serverinfoview.h"
#include "ui/shell/connectionselector.h"
#include "ui/theme/theme.h"
#include "ui/widgets/badge.h"
#include "ui/widgets/elidedlabel.h"
#include "ui/widgets/icons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ConnectionList::ConnectionList(Core::ConnectionStore *store, Theme *theme, QWidget *parent)
    : QWidget(parent), m_store(store), m_theme(theme), m_list(new QListWidget(this))
{
    setObjectName(u"connectionList"_s);
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(256);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(16);
    auto *create = new QPushButton(Icons::icon(u"plus"_s, theme->tokens().primaryForeground, 14), u" New"_s, this);
    create->setObjectName(u"newConnection"_s);
    create->setProperty("variant", u"primary"_s);
    create->setFixedHeight(36);
    layout->addWidget(create);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_list, 1);

    QObject::connect(create, &QPushButton::clicked, this, &ConnectionList::requestNew);
    QObject::connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        setSelectedId(item->data(Qt::UserRole).toString());
    });
    QObject::connect(m_list, &QListWidget::customContextMenuRequested, this, &ConnectionList::showMenu);
    QObject::connect(store, &Core::ConnectionStore::configsChanged, this, &ConnectionList::rebuild);
    QObject::connect(store, &Core::ConnectionStore::configChanged, this, &ConnectionList::rebuild);
    QObject::connect(store, &Core::ConnectionStore::runtimeChanged, this, &ConnectionList::rebuild);
    QObject::connect(theme, &Theme::changed, this, [this, create] {
        create->setIcon(Icons::icon(u"plus"_s, m_theme->tokens().primaryForeground, 14));
        rebuild();
    });
    rebuild();
}

void ConnectionList::setSelectedId(const QString &id)
{
    if (m_selected == id)
        return;
    m_selected = id;
    rebuild();
    emit selectedIdChanged(id);
}

QStringList ConnectionList::rowTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem *item = m_list->item(i);
        const QString accessible = item->data(Qt::AccessibleTextRole).toString();
        texts << (accessible.isEmpty() ? item->text() : accessible);
    }
    return texts;
}

void ConnectionList::rebuild()
{
    m_list->clear();
    const ThemeTokens &t = m_theme->tokens();
    if (m_store->configs().isEmpty()) {
        auto *empty = new QListWidgetItem(u"No saved connections yet."_s, m_list);
        empty->setFlags(Qt::NoItemFlags);
        return;
    }
    for (const auto &config : m_store->configs()) {
        const QString name = config->name.isEmpty() ? u"Untitled"_s : config->name;
        // The name is drawn by the row's own widget, so that it ends with "…" before the dot
        // and the badge instead of running under them; the item keeps it for assistive
        // technology and the tooltip.
        auto *item = new QListWidgetItem(Icons::icon(u"server"_s, t.mutedForeground, 16), QString(), m_list);
        item->setData(Qt::UserRole, config->id);
        item->setData(Qt::AccessibleTextRole, name);
        item->setToolTip(name);
        item->setSizeHint(QSize(0, 36));
        auto *trailing = new QWidget;
        trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(trailing);
        row->setContentsMargins(4, 0, 8, 0);
        row->setSpacing(8);
        auto *label = new ElidedLabel(trailing);
        label->setObjectName(u"rowName"_s);
        label->setFullText(name);
        row->addWidget(label, 1);
        if (m_store->runtime(config->id)->status == Core::RuntimeStatus::Connected) {
            auto *dot = new QLabel(trailing);
            dot->setObjectName(u"connectedDot"_s);
            dot->setFixedSize(8, 8);
            dot->setStyleSheet(u"background: %1; border-radius: 4px;"_s.arg(t.connected.name()));
            row->addWidget(dot);
        }
        auto *badge = new Badge(ConnectionSelector::transportShortLabel(config->transport), Badge::Variant::Muted, m_theme, trailing);
        badge->setFixedHeight(16);
        row->addWidget(badge);
        m_list->setItemWidget(item, trailing);
        if (config->id == m_selected)
            m_list->setCurrentItem(item);
    }
}

void ConnectionList::showMenu(const QPoint &position)
{
    QListWidgetItem *item = m_list->itemAt(position);
    if (!item || item->data(Qt::UserRole).toString().isEmpty())
        return;
    const QString id = item->data(Qt::UserRole).toString();
    const ThemeTokens &t = m_theme->tokens();
    QMenu menu(this);
    menu.setObjectName(u"connectionMenu"_s);
    menu.addAction(Icons::icon(u"copy"_s, t.foreground, 14), u" Duplicate"_s, this, [this, id] { duplicate(id); });
    menu.addAction(Icons::icon(u"pencil"_s, t.foreground, 14), u" Rename"_s, this, [this, id] { rename(id); });
    menu.addAction(Icons::icon(u"boxes"_s, t.foreground, 14), u" Server info"_s, this, [this, id] { showServerInfo(id); });
    QAction *remove = menu.addAction(Icons::icon(u"trash-2"_s, t.destructive, 14), u" Delete"_s, this, [this, id] { this->remove(id); });
    // A style sheet can colour only one menu item apart from the others: the "default" one.
    // The mark has no other effect in a context menu, so it carries the destructive colour.
    menu.setDefaultAction(remove);
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

void ConnectionList::requestNew()
{
    auto *prompt = new NamePromptDialog(u"New connection"_s, this, u"Name"_s, QString(), u"Create"_s);
    QObject::connect(prompt, &NamePromptDialog::nameSubmitted, this, [this](const QString &name) { m_store->addConfig(name); });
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
    scroll->setWidget(new ServerInfoView(*m_store->runtime(id), m_theme));
    layout->addWidget(scroll);
    dialog->open();
}

void ConnectionList::rename(const QString &id)
{
    const auto config = m_store->config(id);
    if (!config)
        return;
    auto *prompt = new NamePromptDialog(u"Rename connection"_s, this, u"Name"_s, config->name, u"Rename"_s);
    QObject::connect(prompt, &NamePromptDialog::nameSubmitted, this, [this, id](const QString &name) {
        Core::ConfigPatch patch;
        patch.name = name;
        m_store->updateConfig(id, patch);
    });
    prompt->setObjectName(u"namePrompt"_s);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->open();
}

} // namespace Ostrakon::Gui
