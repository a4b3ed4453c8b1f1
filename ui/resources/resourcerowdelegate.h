#pragma once

#include <QStyledItemDelegate>

namespace Ostrakon::Gui {

class Theme;

// Draws the rows of a ResourceListModel: an icon, the title and the URI under it in small
// muted text; the "Templates" heading in small upper case.
class ResourceRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;
    static constexpr int kHeadingHeight = 28;

    explicit ResourceRowDelegate(Theme *theme, QObject *parent = nullptr);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

private:
    Theme *m_theme;
};

} // namespace Ostrakon::Gui
