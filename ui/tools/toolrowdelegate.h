#pragma once

#include <QStyledItemDelegate>

namespace Ostrakon::Gui {

class Theme;

// Draws the rows of a ToolListModel: a group's header (label, count, chevron) and a tool's row
// (wrench and title, behind the group's rule; the selected one on the accent ground).
class ToolRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 32;
    static constexpr int kRowHeight = 30;

    explicit ToolRowDelegate(Theme *theme, QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

private:
    Theme *m_theme;
};

} // namespace Ostrakon::Gui
