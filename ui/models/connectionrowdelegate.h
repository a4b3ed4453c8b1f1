#pragma once

#include <QStyledItemDelegate>

namespace Ostrakon::Gui {

class Theme;

// A row of the connection list: the server icon, the name (ended with "…" where it would
// run under what follows), the connected dot and the transport badge.
class ConnectionRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 36;

    explicit ConnectionRowDelegate(Theme *theme, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Where the name goes: between the icon and the dot or badge.
    QRect nameRect(const QStyleOptionViewItem &option, const QModelIndex &index) const;

private:
    Theme *m_theme;
};

} // namespace Ostrakon::Gui
