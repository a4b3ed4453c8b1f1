/*
 * Paints the rows of an item view purely from what the index's roles answer, so a list with
 * another model can use it too. A row is a group header, a "load more" line or an item, tested in
 * that order, and the first two return early. Colours are read from the theme at each paint, so a
 * theme change needs just a repaint.
 */
#include "toolrowdelegate.h"

#include "ui/theme/theme.h"
#include "ui/tools/toollistmodel.h"
#include "ui/widgets/icons.h"

#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ToolRowDelegate::ToolRowDelegate(Theme *theme, QObject *parent, const QString &icon, bool grouped)
    : QStyledItemDelegate(parent), m_theme(theme), m_icon(icon), m_grouped(grouped)
{ }

QSize ToolRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return {option.rect.width(),
        index.data(ToolListModel::IsHeaderRole).toBool() ? kHeaderHeight : kRowHeight};
}

void ToolRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ThemeTokens &t = m_theme->tokens();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The ground is inset by 8 px at the sides and 1 px above and below: a 30 px row gets a 28 px
    // ground, with 2 px between neighbours.
    const QRect rect = option.rect.adjusted(8, 1, -8, -1);
    const bool hovered = option.state & QStyle::State_MouseOver;
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QFont font = option.font;
    font.setPixelSize(13);

    if (index.data(ToolListModel::IsHeaderRole).toBool()) {
        if (hovered) {
            painter->setPen(Qt::NoPen);
            QColor ground = t.accent;
            ground.setAlphaF(0.5);
            painter->setBrush(ground);
            painter->drawRoundedRect(rect, 6, 6);
        }
        QFont strong = font;
        strong.setWeight(QFont::DemiBold);
        painter->setFont(strong);
        painter->setPen(t.foreground);
        const QString label = index.data(Qt::DisplayRole).toString();
        const int labelWidth = QFontMetrics(strong).horizontalAdvance(label);
        const QRect labelRect(rect.left() + 8, rect.top(), labelWidth, rect.height());
        painter->drawText(labelRect, Qt::AlignVCenter | Qt::AlignLeft, label);
        // The count in a muted pill.
        QFont small = font;
        small.setPixelSize(11);
        small.setWeight(QFont::Medium);
        const QString count = QString::number(index.data(ToolListModel::CountRole).toInt());
        const int pillWidth = QFontMetrics(small).horizontalAdvance(count) + 12;
        // A height of 16 with a radius of 8 gives the pill round ends, and the 12 px added to the
        // text width leave 6 px on either side of the number.
        const QRectF pill(labelRect.right() + 8, rect.center().y() - 8, pillWidth, 16);
        painter->setPen(Qt::NoPen);
        painter->setBrush(t.muted);
        painter->drawRoundedRect(pill, 8, 8);
        painter->setFont(small);
        painter->setPen(t.mutedForeground);
        painter->drawText(pill, Qt::AlignCenter, count);
        // The chevron points down while open, right while collapsed.
        const bool expanded = index.data(ToolListModel::ExpandedRole).toBool();
        const QPixmap chevron = Icons::pixmap(
            expanded ? u"chevron-down"_s : u"chevron-right"_s, t.mutedForeground, 14, dpr);
        painter->drawPixmap(rect.right() - 8 - 14, rect.center().y() - 7, chevron);
        painter->restore();
        return;
    }

    // A model that does not know this role answers with an invalid QVariant, which reads as false,
    // so its rows go on to be drawn as items.
    if (index.data(ToolListModel::LoadMoreRole).toBool()) {
        painter->setFont(font);
        painter->setPen(hovered ? t.foreground : t.mutedForeground);
        painter->drawText(rect, Qt::AlignCenter, index.data(Qt::DisplayRole).toString());
        painter->restore();
        return;
    }
    // The group's rule, then the row behind it.
    if (m_grouped) {
        painter->setPen(QPen(t.border, 1));
        // Runs over the full option.rect, not the inset one, and one past bottom() (which is top +
        // height - 1), so the pieces of adjacent rows join into one line. The half pixel centres
        // the 1 px pen on a pixel column; on a whole number, antialiasing would smear it over two.
        painter->drawLine(QPointF(rect.left() + 12.5, option.rect.top()),
            QPointF(rect.left() + 12.5, option.rect.bottom() + 1));
    }
    const QRect row = m_grouped ? rect.adjusted(20, 0, 0, 0) : rect;
    const bool selected = index.data(ToolListModel::SelectedRole).toBool();
    if (selected || hovered) {
        QColor ground = t.accent;
        if (!selected)
            ground.setAlphaF(0.5);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ground);
        painter->drawRoundedRect(row, 6, 6);
    }
    const QColor ink = selected ? t.accentForeground : t.foreground;
    painter->drawPixmap(row.left() + 8, row.center().y() - 7, Icons::pixmap(m_icon, ink, 14, dpr));
    painter->setFont(font);
    painter->setPen(ink);
    // Margin, icon and gap take 30 px on the left, and 8 px stay free on the right. A grouped row
    // 288 px wide has a ground of 252 px, which leaves 214 px for the title before it is elided.
    const QRect textRect = row.adjusted(8 + 14 + 8, 0, -8, 0);
    const QString title = QFontMetrics(font).elidedText(
        index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, title);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(t.ring, 1));
        // Without this the ring would be filled with the ground's brush and cover the icon and
        // title drawn before it.
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    painter->restore();
}

} // namespace Ostrakon::Gui
