#pragma once

#include "db/core/value.h"
#include "db/embedded/catalog.h"
#include "db/embedded/registry.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;

// The instance's own views, owned by SYS with a public synonym each: one table of them. A dictionary view
// is a SQLite view over the internal tables; a live view (V$SESSION ...) is a virtual table whose rows are
// made from the shared session registry when a statement reads it. Adding a view is one row in
// views_dictionary.cpp or views_live.cpp.
namespace zu::db::embedded {

class EmbeddedSession;
class LiveRows;

struct ViewColumn {
    const char* name;
    const char* type; // as the dictionary shows it: "VARCHAR2(30)", "NUMBER", "DATE" ...
    const char* sql;  // a dictionary view's SQLite expression for the column; nullptr in live views
};

// What a live view's rows are made from: the instance's sessions as the reading statement sees them.
struct LiveState {
    EmbeddedSession& session; // the reading session
    int selfSid = 0;
    std::vector<SessionRegistry::Session> sessions;
    qint64 nowMs = 0;
    SessionRegistry::Stats ended{}; // the counters of the sessions that ended
};

struct SystemView {
    const char* name;
    // The dictionary version that brought the view or last changed it: an instance made by an engine of
    // an earlier version gets it when opened.
    int since;
    std::vector<ViewColumn> columns;
    const char* from;                                    // dictionary views: "table [JOIN ...] [WHERE ...]"
    void (*rows)(const LiveState& state, LiveRows& out); // live views

    bool live() const { return rows != nullptr; }
    std::vector<ColumnInfo> columnInfos() const;
    // The SQLite SELECT of a dictionary view.
    QString selectSql() const;
};

// The rows of one live view as made for one statement.
class LiveRows {
public:
    explicit LiveRows(const SystemView& view) : m_view(view) {}

    using Cell = std::pair<const char*, Value>;
    // One row given by column names; the columns it leaves out are NULL. A name the view does not have
    // raises ORA-00600.
    void add(std::initializer_list<Cell> cells);
    void add(const std::vector<Cell>& cells);
    // The same, taking the values over (a view with many text columns copies none of them).
    void add(std::vector<Cell>&& cells);

    size_t size() const { return m_size; }
    const Value& cell(size_t row, size_t column) const {
        return m_cells[row * m_view.columns.size() + column];
    }

private:
    template <typename Cells> void addRow(Cells&& cells);
    const SystemView& m_view;
    std::vector<Value> m_cells; // row after row: one allocation for all, not one per row
    size_t m_size = 0;
};

const std::vector<SystemView>& systemViews();
// nullptr when SYS has no view of that name.
const SystemView* systemView(const QString& name);
inline bool isLiveView(const QString& name) {
    const SystemView* v = systemView(name);
    return v && v->live();
}
// A view of the catalog only its readers may read (Catalog::maySelectSystemView): the dynamic views
// (V$, GV$) and the DBA_ views. DICT, ALL_ views and DUAL are everyone's.
bool isCatalogView(const QString& name);
// The highest since of all views: the dictionary version of this engine.
int dictionaryVersion();

// Makes the live views readable on a connection of this session ("SYS.V$SESSION" ...).
void registerLiveViews(sqlite3* db, EmbeddedSession* session);

// The rows of each kind, each in its own file.
std::vector<SystemView> dictionaryViews();
std::vector<SystemView> liveViews();
std::vector<SystemView> catalogViews();
std::vector<SystemView> lockViews();
std::vector<SystemView> sqlAreaViews();
std::vector<SystemView> jobViews();
std::vector<SystemView> securityViews();
std::vector<SystemView> storageViews();
std::vector<SystemView> adminViews();
// The ALL_ views that show what the reading user may see, and the grants that concern it.
std::vector<SystemView> privilegeViews();

// ARDA_UTIL.SHOWLOCK's text: the open transaction's rows, then the sessions that wait for it; with
// onlyWaited nothing when nobody waits.
QString lockListText(EmbeddedSession& session, bool onlyWaited);

} // namespace zu::db::embedded
