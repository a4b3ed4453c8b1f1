#include "connectionselector.h"

#include <QStyleOptionComboBox>

#include <QStylePainter>

#include "core/store/connectionstore.h"

#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {
QString displayName(const QString &name)
{
    return name.isEmpty() ? u"Untitled"_s : name;
}
constexpr int kTransportRole = Qt::UserRole + 1;

// A list entry: the name, cut to 200 px, then the transport's short label in the muted colour.
class EntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem name = option;
        initStyleOption(&name, index);
        const QString label = index.data(kTransportRole).toString();
        name.text = option.fontMetrics.elidedText(name.text, Qt::ElideRight, 200);
        QStyledItemDelegate::paint(painter, name, index);
        if (label.isEmpty())
            return;
        painter->save();
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        const int x = option.rect.left() + 12 + option.fontMetrics.horizontalAdvance(name.text) + 10;
        painter->drawText(QRect(x, option.rect.top(), option.rect.right() - x, option.rect.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, label);
        painter->restore();
    }
};

} // namespace

QString ConnectionSelector::transportShortLabel(Core::Transport transport)
{
    switch (transport) {
    case Core::Transport::Stdio: return u"STDIO"_s;
    case Core::Transport::Sse: return u"SSE"_s;
    case Core::Transport::StreamableHttp: return u"HTTP"_s;
    }
    return {};
}

ConnectionSelector::ConnectionSelector(Core::ConnectionStore *store, QWidget *parent) : QComboBox(parent), m_store(store)
{
    setObjectName(u"connectionSelector"_s);
    setFixedSize(300, 36);
    setPlaceholderText(u"Select a connection"_s);
    setItemDelegate(new EntryDelegate(this));
    QObject::connect(store, &Core::ConnectionStore::configsChanged, this, &ConnectionSelector::rebuild);
    QObject::connect(store, &Core::ConnectionStore::configChanged, this, &ConnectionSelector::rebuild);
    QObject::connect(store, &Core::ConnectionStore::activeConfigChanged, this, &ConnectionSelector::rebuild);
    QObject::connect(this, &QComboBox::activated, this, [this](int index) {
        const QString id = itemData(index).toString();
        if (!id.isEmpty())
            m_store->setActiveConfig(id);
    });
    rebuild();
}

void ConnectionSelector::rebuild()
{
    if (m_rebuilding)
        return;
    m_rebuilding = true;
    clear();
    const auto &configs = m_store->configs();
    for (const auto &config : configs) {
        addItem(displayName(config->name), config->id);
        setItemData(count() - 1, displayName(config->name), Qt::ToolTipRole);
        setItemData(count() - 1, transportShortLabel(config->transport), kTransportRole);
    }
    if (configs.isEmpty()) {
        addItem(u"No connections yet"_s);
        if (auto *model = qobject_cast<QStandardItemModel *>(this->model()))
            model->item(0)->setEnabled(false);
    }
    const auto active = m_store->activeConfigId();
    const int index = active ? findData(*active) : -1;
    setCurrentIndex(index);
    setToolTip(shownText());
    m_rebuilding = false;
}

QString ConnectionSelector::shownText() const
{
    const auto active = m_store->activeConfigId();
    const auto config = active ? m_store->config(*active) : nullptr;
    return config ? displayName(config->name) : placeholderText();
}

void ConnectionSelector::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, text.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace Ostrakon::Gui
