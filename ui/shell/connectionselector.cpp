/*
 * A combo box that picks the active connection. The store holds the truth: a user's choice is
 * written to it, and syncCurrent brings the box back in line whenever the store or the list model
 * changes. The box paints itself so that a long name is cut to fit and a placeholder appears when
 * nothing is selected, while a delegate draws the entries of the open list.
 */
#include "connectionselector.h"

#include <QStyleOptionComboBox>

#include <QStylePainter>

#include "core/store/connectionstore.h"
#include "ui/models/connectionlistmodel.h"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {

// A list entry: the name, cut to 200 px, then the transport's short label in the muted colour.
class EntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        // A copy, since the option is const; initStyleOption fills in the entry's text and font,
        // which the measuring below needs.
        QStyleOptionViewItem name = option;
        initStyleOption(&name, index);
        const QString label = index.data(ConnectionListModel::TransportLabelRole).toString();
        const QFontMetrics metrics(name.font);
        // Drawn with the option as changed here: the base class would make it afresh, with the
        // whole name.
        name.text = metrics.elidedText(name.text, Qt::ElideRight, kNameWidth);
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &name, painter, view);
        if (label.isEmpty())
            return;
        // Asked with the same changed option that was drawn, so the label lines up with the
        // shortened name.
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &name, view);
        painter->save();
        painter->setFont(name.font);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        // The label follows the name as drawn, 10 px after it: a name 120 px wide starting at x =
        // 8 puts the label at 138. Labels therefore don't form a column.
        const int x = textRect.left() + metrics.horizontalAdvance(name.text) + 10;
        painter->drawText(
            QRect(x, option.rect.top(), option.rect.right() - x, option.rect.height()),
            Qt::AlignVCenter | Qt::AlignLeft, label);
        painter->restore();
    }
    static constexpr int kNameWidth = 200;
};

} // namespace

ConnectionSelector::ConnectionSelector(Core::ConnectionStore *store, QWidget *parent)
    : QComboBox(parent), m_store(store), m_model(new ConnectionListModel(store, this))
{
    setObjectName(u"connectionSelector"_s);
    setAccessibleName(u"Connection"_s);
    setFixedSize(300, 36);
    // Set before the connections below, so the combo box handles the model's signals first and
    // syncCurrent has the last word on the selection.
    setModel(m_model);
    setItemDelegate(new EntryDelegate(this));
    QObject::connect(
        store, &Core::ConnectionStore::activeConfigChanged, this, &ConnectionSelector::syncCurrent);
    QObject::connect(
        store, &Core::ConnectionStore::configChanged, this, &ConnectionSelector::syncCurrent);
    QObject::connect(
        m_model, &QAbstractItemModel::rowsInserted, this, &ConnectionSelector::syncCurrent);
    QObject::connect(
        m_model, &QAbstractItemModel::rowsRemoved, this, &ConnectionSelector::syncCurrent);
    QObject::connect(
        m_model, &QAbstractItemModel::modelReset, this, &ConnectionSelector::syncCurrent);
    // activated comes only from a user's choice, not from setCurrentIndex, so syncCurrent can move
    // the selection without writing back to the store.
    QObject::connect(this, &QComboBox::activated, this, [this](int index) {
        const QString id = m_model->idAt(index);
        if (!id.isEmpty())
            m_store->setActiveConfig(id);
    });
    // Replaces whatever row setModel selected by itself with the store's active connection.
    syncCurrent();
}

void ConnectionSelector::syncCurrent()
{
    // Set before the tooltip, because shownText falls back to this placeholder.
    setPlaceholderText(
        m_model->rowCount() == 0 ? u"No connections yet"_s : u"Select a connection"_s);
    const auto active = m_store->activeConfigId();
    const QModelIndex index = active ? m_model->indexOf(*active) : QModelIndex();
    // Row -1 means no selection, used both when no connection is active and when the active one
    // isn't in the model.
    setCurrentIndex(index.isValid() ? index.row() : -1);
    setToolTip(shownText());
    update();
}

// Reads the name from the store rather than from the box, so the tooltip has it whole even where
// the box cuts it. An active id without a config gives the placeholder.
QString ConnectionSelector::shownText() const
{
    const auto active = m_store->activeConfigId();
    const auto config = active ? m_store->config(*active) : nullptr;
    return config ? ConnectionListModel::displayName(config->name) : placeholderText();
}

void ConnectionSelector::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The room for the text alone, without the arrow and frame; the name is cut to this width.
    const QRect text
        = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // With no active connection, the placeholder says why the box is empty.
    if (currentIndex() < 0) {
        option.currentText = placeholderText();
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
    }
    // Comes after the placeholder is put in, so that either text is cut to fit.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, text.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace Ostrakon::Gui
