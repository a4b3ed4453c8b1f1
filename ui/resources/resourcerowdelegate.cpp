/*
 * Paints the list's rows straight from the model's roles, with colours taken from the theme at
 * each paint, so a repaint is enough after a theme change. KindRole decides the form: the heading
 * and "Load more" are single lines that return early, and the rest get a background, an icon and
 * two lines of text. sizeHint() and paint() share the row geometry, so a change to one affects the
 * other.
 */
#include "resourcerowdelegate.h"

#include "ui/resources/resourcelistmodel.h"
#include "ui/theme/theme.h"
#include "ui/widgets/icons.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace Ostrakon::Gui {

ResourceRowDelegate::ResourceRowDelegate(Theme *theme, QObject *parent)
    : QStyledItemDelegate(parent), m_theme(theme)
{ }

QSize ResourceRowDelegate::sizeHint(
    const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // "Load more" is one line of text, so it takes the heading's height as well.
    const int kind = index.data(ResourceListModel::KindRole).toInt();
    const bool heading
        = kind == ResourceListModel::TemplatesHeading || kind == ResourceListModel::LoadMore;
    return {option.rect.width(), heading ? kHeadingHeight : kRowHeight};
}

void ResourceRowDelegate::paint(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ThemeTokens &t = m_theme->tokens();
    const int kind = index.data(ResourceListModel::KindRole).toInt();
    // Each early return below has its own restore() to match this save(); a new return needs one
    // too, or the font and pen leak into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The inset of 1 above and below leaves a gap of 2 between the backgrounds of neighbouring
    // rows. A row of 44 gives a rectangle 42 high.
    const QRect rect = option.rect.adjusted(8, 1, -8, -1);
    QFont font = option.font;
    if (kind == ResourceListModel::TemplatesHeading) {
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        font.setCapitalization(QFont::AllUppercase);
        painter->setFont(font);
        painter->setPen(t.mutedForeground);
        painter->drawText(
            rect.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignBottom, u"Templates"_s);
        painter->restore();
        return;
    }
    const bool selected = index.data(ResourceListModel::SelectedRole).toBool();
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (kind == ResourceListModel::LoadMore) {
        font.setPixelSize(13);
        painter->setFont(font);
        painter->setPen(hovered ? t.foreground : t.mutedForeground);
        painter->drawText(rect, Qt::AlignCenter, index.data().toString());
        painter->restore();
        return;
    }
    if (selected || hovered) {
        // A selected row gets the full accent, a merely hovered one the same colour at half
        // opacity.
        QColor ground = t.accent;
        if (!selected)
            ground.setAlphaF(0.5);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ground);
        painter->drawRoundedRect(rect, 6, 6);
    }
    const QColor ink = selected ? t.accentForeground : t.foreground;
    // Icons are rendered for the device's pixel ratio so that they stay sharp on scaled screens.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QString icon = kind == ResourceListModel::Template ? u"file-braces"_s : u"file"_s;
    painter->drawPixmap(rect.left() + 8, rect.top() + 8, Icons::pixmap(icon, ink, 14, dpr));
    const bool subscribed = index.data(ResourceListModel::SubscribedRole).toBool();
    if (subscribed)
        painter->drawPixmap(
            rect.right() - 8 - 12, rect.top() + 9, Icons::pixmap(u"bell"_s, ink, 12, dpr));
    // The left inset of 30 is margin, icon and gap. On the right, the bell's 12 with its margins
    // takes 26 instead of 8, so long text is cut before it. The height of 42 less 8 leaves 34, or
    // 17 for each line.
    const QRect text = rect.adjusted(8 + 14 + 8, 4, subscribed ? -8 - 12 - 6 : -8, -4);
    font.setPixelSize(13);
    painter->setFont(font);
    painter->setPen(ink);
    const QRect first(text.left(), text.top(), text.width(), text.height() / 2);
    painter->drawText(first, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, first.width()));
    QFont small = font;
    small.setPixelSize(11);
    painter->setFont(small);
    painter->setPen(t.mutedForeground);
    const QRect second(text.left(), first.bottom(), text.width(), text.height() / 2);
    // The URI is cut in the middle, which keeps both its scheme and its last part readable.
    painter->drawText(second, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(small).elidedText(
            index.data(ResourceListModel::UriRole).toString(), Qt::ElideMiddle, second.width()));
    painter->restore();
}

} // namespace Ostrakon::Gui
