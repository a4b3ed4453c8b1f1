#pragma once

#include "core/json.h"

#include <QAbstractListModel>

#include <vector>

namespace Ostrakon::Gui {

// The listed prompts, one row each in server order (title, else name), for ToolRowDelegate.
class PromptListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit PromptListModel(QObject *parent = nullptr);

    void setPrompts(std::vector<Core::Json> prompts);
    const std::vector<Core::Json> &prompts() const { return m_prompts; }
    const Core::Json *prompt(const QString &name) const; // the first of that name, or null
    void setSelectedName(const QString &name);
    // Another page of prompts to append; a "Load more" row ends the list while there is one.
    void appendPrompts(std::vector<Core::Json> prompts);
    void setHasMore(bool more);
    bool hasMore() const { return m_hasMore; }
    static QString loadMoreText() { return QStringLiteral("Load more"); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<Core::Json> m_prompts;
    QString m_selected;
    bool m_hasMore = false;
};

} // namespace Ostrakon::Gui
