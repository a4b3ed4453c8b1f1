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

    // `icon`: drawn before each row's title; `grouped`: rows sit behind their group's rule.
    explicit ToolRowDelegate(Theme *theme, QObject *parent = nullptr,
        const QString &icon = QStringLiteral("wrench"), bool grouped = true);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;

private:
    Theme *m_theme;
    QString m_icon;
    bool m_grouped;
};

} // namespace Ostrakon::Gui
