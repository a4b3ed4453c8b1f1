/*
 * Paints one connection row in layers: the style draws the hover and selection panel, then come
 * the icon at the left, the transport badge at the right, a dot before the badge when connected,
 * and the name in what is left. The geometry is worked out from the right edge inwards, so the
 * width of the badge's text decides where the dot and the name end. paint() and nameRect() both
 * start from badgeRect() and the same constants, which keeps them in step.
 */
#include "connectionrowdelegate.h"

#include "ui/models/connectionlistmodel.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/statusdot.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

namespace {
constexpr int kPadding = 8;
constexpr int kIconSize = 16;
constexpr int kGap = 8;
constexpr int kBadgeHeight = 16;
constexpr int kBadgePadding = 6;

QFont badgeFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

// QRect::right() is left + width - 1, hence the + 1 that puts the badge's last pixel on the padded
// row's last. In a 300 x 36 row at 0,0 with a 30 px label, the width is 42 and the badge covers x
// 250 to 291 and y 10 to 25.
QRect badgeRect(const QStyleOptionViewItem &option, const QString &label)
{
    const QRect row = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    const int width
        = QFontMetrics(badgeFont(option.font)).horizontalAdvance(label) + 2 * kBadgePadding;
    return {row.right() - width + 1, row.center().y() - kBadgeHeight / 2 + 1, width, kBadgeHeight};
}

} // namespace

ConnectionRowDelegate::ConnectionRowDelegate(Theme *theme, QObject *parent)
    : QStyledItemDelegate(parent), m_theme(theme)
{ }

QRect ConnectionRowDelegate::nameRect(
    const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRect row = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    int right
        = badgeRect(option, index.data(ConnectionListModel::TransportLabelRole).toString()).left()
        - kGap;
    // The dot takes its own width and one more gap. paint() places the dot with the same sizes, so
    // a change here has to be made there too.
    if (index.data(ConnectionListModel::ConnectedRole).toBool())
        right -= StatusDot::kSize + kGap;
    const int left = row.left() + kIconSize + kGap;
    // A row too narrow for its parts gives a width of 0 instead of a negative one.
    return {left, row.top(), std::max(0, right - left), row.height()};
}

QSize ConnectionRowDelegate::sizeHint(
    const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index);
    return {option.rect.width(), kRowHeight};
}

void ConnectionRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ThemeTokens &t = m_theme->tokens();
    // The panel (hover, selection) as the style sheet draws it, without text or icon.
    QStyleOptionViewItem panel = option;
    // initStyleOption() fills in the text and icon from the index, so clearing them has to come
    // after it.
    initStyleOption(&panel, index);
    panel.text.clear();
    panel.icon = QIcon();
    panel.features &= ~QStyleOptionViewItem::HasDisplay;
    panel.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);

    const QRect row = option.rect.adjusted(kPadding, 0, -kPadding, 0);
    // The icon is rendered for the device's pixel ratio, which keeps it sharp on a scaled screen.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap icon = Icons::pixmap(u"server"_s, t.mutedForeground, kIconSize, ratio);
    painter->drawPixmap(
        QRect(row.left(), row.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize), icon);

    const QString label = index.data(ConnectionListModel::TransportLabelRole).toString();
    const QRect badge = badgeRect(option, label);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath pill;
    pill.addRoundedRect(QRectF(badge), kBadgeHeight / 2.0, kBadgeHeight / 2.0);
    painter->fillPath(pill, t.muted);
    painter->setFont(badgeFont(option.font));
    painter->setPen(t.mutedForeground);
    painter->drawText(badge, Qt::AlignCenter, label);
    painter->restore();
    if (index.data(ConnectionListModel::ConnectedRole).toBool())
        StatusDot::paint(painter,
            QRect(
                badge.left() - kGap - StatusDot::kSize, row.top(), StatusDot::kSize, row.height()),
            t.connected);
    const QRect name = nameRect(option, index);
    painter->save();
    painter->setFont(option.font);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected ? t.sidebarAccentForeground : t.foreground);
    const QString text = option.fontMetrics.elidedText(
        index.data(Qt::DisplayRole).toString(), Qt::ElideRight, name.width());
    painter->drawText(name, Qt::AlignVCenter | Qt::AlignLeft, text);
    painter->restore();
}

} // namespace Ostrakon::Gui
