// The plug-in table's data source: its rows and cells are the controller's
// answers, its header titles the string table's.
#pragma once

#include <QAbstractTableModel>

#include <array>

namespace pgw {

class PrefsCntlr;

struct PluginColumn {
    const char* identifier;
    const char* headerKey;
    int width; // points; 0 takes the rest of the table's width
};

inline constexpr std::array<PluginColumn, 4> kPluginColumns{{
    {"PluginName_ID", "Prefs_PluginNameTitle", 280},
    {"PluginVersion_ID", "Prefs_PluginVersionTitle", 100},
    {"PluginState_ID", "Prefs_PluginStateTitle", 60},
    {"PluginDescription_ID", "Prefs_PluginExpTitle", 0},
}};

class PrefsPluginTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    PrefsPluginTableModel(const PrefsCntlr& cntlr, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Asks the controller again; the selection stays while the rows do.
    void reload();

private:
    const PrefsCntlr& cntlr_;
    int rows_ = 0;
};

} // namespace pgw
