// The list pages of "SQL ZURODUD": cursors, jobs, SQL area, caches, hit ratio, dictionary, parameters and
// the scheduler's jobs.
#include "ground/dialogs.h"
#include "kestor/core/kestorsession.h"
#include "kestor/core/rules.h"
#include "kestor/sessions/sessionrules.h"
#include "kestor/sessions/ui/fmopencur.h"
#include "kestor/sessions/ui/fmpregled.h"
#include "kestor/sessions/ui/fmsistem.h"
#include "kestor/sessions/ui/gridplace.h"
#include "kestor/shell/themeddbgrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zu::kestor {

namespace {

// Puts a set of filter values into a data set's bind variables. Each name must already have been
// declared for that data set, so the names the bind helpers return have to match the lists given
// to declare. Callers close the data set first and open it afterwards, so the new values take
// effect with the next execution.
void setBinds(db::TOracleDataSet& ds, const Binds& binds) {
    for (const auto& [name, value] : binds)
        ds.SetVariable(name, value);
}

// Prepares a data set without opening it: query text, read-only mode and typed bind variables.
// Names are given without the colon and have to match the :names in the SQL; a variable added to
// the query needs an entry here too, under strings or integers according to what it is compared
// with.
void declare(db::TOracleDataSet& ds, QStringList sql, std::initializer_list<const char*> strings,
             std::initializer_list<const char*> integers = {}) {
    ds.SQL = std::move(sql);
    ds.ReadOnly = true;
    // Rows are fetched as the grid asks for them, not all at opening, so a row count taken right
    // after Open may cover only part of the result.
    ds.QueryAllRecords = false;
    for (const char* name : strings)
        ds.DeclareVariable(QString::fromLatin1(name), db::otString);
    for (const char* name : integers)
        ds.DeclareVariable(QString::fromLatin1(name), db::otInteger);
}

// Runs the query again with the bind values it already has. Enough for lists without filters;
// those with filters close, bind and open themselves.
void reopen(db::TOracleDataSet& ds) {
    ds.Close();
    ds.Open();
}

// Assembles one page: controls go into bar in the order they are requested, and finish puts the
// body above them. It lives only while its page is built, so slots must capture the page or the
// widgets, never the Builder itself.
struct Builder {
    QWidget* page;
    // Created without a parent; the page's layout takes ownership in finish, which therefore has
    // to be called once for each Builder.
    QHBoxLayout* bar = new QHBoxLayout;
    // Declared after page because members are initialised in declaration order and this layout is
    // constructed on the page.
    QVBoxLayout* layout;

    explicit Builder(const QString& name) : page(new QWidget), layout(new QVBoxLayout(page)) {
        page->setObjectName(name);
    }
    // Adds a label and a line edit to the bar. With upper set, typed text is turned into capitals
    // at once.
    QLineEdit* edit(const QString& label, const QString& name, bool upper = false) {
        bar->addWidget(new QLabel(label, page));
        auto* e = new QLineEdit(page);
        e->setObjectName(name);
        if (upper)
            QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
                if (text == text.toUpper()) return;
                // setText moves the cursor to the end, which would disturb typing in the middle.
                // With x typed into ABCD after the B, the cursor is at 3, setText would leave it
                // at 5, and it is put back to 3.
                const int cursor = e->cursorPosition();
                e->setText(text.toUpper());
                e->setCursorPosition(cursor);
            });
        bar->addWidget(e);
        return e;
    }
    QPushButton* button(const QString& text, const QString& name) {
        auto* b = new QPushButton(text, page);
        b->setObjectName(name);
        bar->addWidget(b);
        return b;
    }
    // Creates a grid bound to the data set. Pages with several grids pass their splitter or
    // container as parent; otherwise the page itself is the parent.
    TThemedDBGrid* grid(db::TOracleDataSet& ds, const QString& name, QWidget* parent = nullptr) {
        auto* g = new TThemedDBGrid(parent ? parent : page);
        g->setObjectName(name);
        g->setDataSet(&ds);
        return g;
    }
    // Completes the page: the body gets all spare height, and the stretch at the end of the bar
    // keeps the controls to the left. Controls added to the bar after this call would land to the
    // right of that stretch.
    QWidget* finish(QWidget* body) {
        layout->addWidget(body, 1);
        bar->addStretch();
        layout->addLayout(bar);
        return page;
    }
};

} // namespace

// Builds the pages one after another by the same pattern: declare the queries, create the
// controls, then register the page in m_lists with its main data set, a refresh function, the grid
// whose position is kept and the columns that identify a row. The queries run later, when
// refreshListPage calls the registered function or a detail list follows its master row.
void TfmSistem::buildListPages() {
    // Gives a page its refresh button. The slot looks the page up in m_lists only when clicked, so
    // the button may be created before the page is registered.
    auto refreshButton = [this](Builder& b, const QString& name) {
        QPushButton* r = b.button(QStringLiteral("&Osveži"), name);
        r->setDefault(true);
        // The pointer is copied out because b is gone by the time the button is clicked.
        QWidget* page = b.page;
        connect(r, &QPushButton::clicked, this, [this, page] { guarded([&] { refreshListPage(page); }); });
        return r;
    };
    // Starts a user field with the session's current base user and ties it to the other two user
    // fields. editingFinished comes when the user presses Enter or leaves the field, not from
    // setText, so copying the text across does not set off another round.
    auto userFilter = [this](QLineEdit* e) {
        e->setText(session().current.currBaseUser);
        connect(e, &QLineEdit::editingFinished, this, [this, e] { setUserFilters(e->text()); });
    };

    // Kazalci
    declare(quCursors,
            {QStringLiteral("select substr(user_name,1,30) UserName,sql_text Tekst"),
             QStringLiteral("from v$open_cursor"),
             QStringLiteral("where (:tekst is null or upper(sql_text) like upper(:tekst)) "),
             QStringLiteral("  and (:upor is null or upper(user_name) like upper(:upor)) ")},
            {"tekst", "upor"});
    {
        Builder b(QStringLiteral("tsCursors"));
        edCursorsUpor = b.edit(QStringLiteral("Uporabnik:"), QStringLiteral("edCursorsUpor"));
        // The search covers the whole sql_text and ignores case. It uses LIKE, so a match inside
        // the text depends on wildcards in the bound value.
        edCursorsTekst = b.edit(QStringLiteral("Iskanje teksta:"), QStringLiteral("edCursorsTekst"));
        refreshButton(b, QStringLiteral("btCursorsRefresh"));
        Button1 = b.button(QStringLiteral("Preštej odprte kazalce"), QStringLiteral("Button1"));
        connect(Button1, &QPushButton::clicked, this,
                [this] { openChild<TfmOpenCur>(0, QStringLiteral("ALL")); });
        userFilter(edCursorsUpor);
        TThemedDBGrid* grid = b.grid(quCursors, QStringLiteral("dbgCursors"));
        tsCursors = b.finish(grid);
        // The key titles are compared with the grid's headers regardless of case, so they must
        // stay equal to the aliases in the query. If one is not found, only the scroll position is
        // restored, not the current row. The same user can have the same text open in several
        // sessions; the first such row then becomes current.
        m_lists[tsCursors] = {&quCursors,
                              [this] {
                                  quCursors.Close();
                                  // A null bind switches its condition off in the query, so with
                                  // both null every open cursor is listed.
                                  setBinds(quCursors,
                                           cursorBinds(edCursorsUpor->text(), edCursorsTekst->text()));
                                  quCursors.Open();
                              },
                              grid,
                              {QStringLiteral("USERNAME"), QStringLiteral("TEKST")}};
    }

    // Opravila
    declare(quJobs,
            {QStringLiteral("select "),
             QStringLiteral("JOB,LOG_USER, PRIV_USER,SCHEMA_USER,LAST_DATE,LAST_SEC,THIS_DATE,THIS_SEC,"),
             QStringLiteral("NEXT_DATE ,NEXT_SEC ,TOTAL_TIME,BROKEN ,INTERVAL,FAILURES,WHAT,NLS_ENV"),
             QStringLiteral("from dba_jobs"), QString()},
            {});
    // Finds the session and the server process of each running job: sid leads to v$session, and
    // its paddr to the process whose spid is shown. These are inner joins, so a job without a
    // matching session does not appear. killJob reads SID and SERIAL# from this result.
    declare(quJobsRunning,
            {QStringLiteral("select    jr.job, s.sid, s.serial#, p.spid, jr.last_date, "
                            "jr.last_sec,jr.this_date,jr.this_sec"),
             QStringLiteral("from"), QStringLiteral("   dba_jobs_running jr,  v$session s,  v$process p"),
             QStringLiteral("where"), QStringLiteral("   jr.sid = s.sid    and    s.paddr = p.addr")},
            {});
    {
        Builder b(QStringLiteral("tsJobs"));
        btRefreshJobs = refreshButton(b, QStringLiteral("btRefreshJobs"));
        btKillJob = b.button(QStringLiteral("&Končaj opravilo(REMOVE)"), QStringLiteral("btKillJob"));
        auto* body = new QSplitter(Qt::Vertical, b.page);
        DBGrid6 = b.grid(quJobs, QStringLiteral("DBGrid6"), body);
        dbgJobsRunning = b.grid(quJobsRunning, QStringLiteral("dbgJobsRunning"), body);
        // Stays hidden until a refresh finds at least one running job.
        dbgJobsRunning->setVisible(false);
        body->addWidget(DBGrid6);
        body->addWidget(dbgJobsRunning);
        // p_killJob records which grid was clicked last and so what the button will do; the
        // caption has to change together with it. Here the target is the job definition.
        connect(DBGrid6, &QAbstractItemView::clicked, this, [this] {
            p_killJob = false;
            btKillJob->setText(QStringLiteral("&Končaj opravilo(REMOVE)"));
        });
        // From here on the button ends the session that runs the job and leaves the definition in
        // place. Only mouse clicks switch the target; moving through the rows with the keyboard
        // does not.
        connect(dbgJobsRunning, &QAbstractItemView::clicked, this, [this] {
            p_killJob = true;
            btKillJob->setText(QStringLiteral("Zaustavi delujoči process (KILL SESSION)"));
        });
        connect(btKillJob, &QPushButton::clicked, this, [this] { guarded([&] { killJob(); }); });
        tsJobs = b.finish(body);
        // Both queries run on each refresh, but the position is kept only for the upper grid, by
        // job number.
        m_lists[tsJobs] = {&quJobs,
                           [this] {
                               reopen(quJobs);
                               reopen(quJobsRunning);
                               dbgJobsRunning->setVisible(!quJobsRunning.IsEmpty());
                           },
                           DBGrid6,
                           {QStringLiteral("JOB")}};
    }

    // SQL-področje
    declare(
        quSQLArea,
        {QStringLiteral("select  substr(sql_text,1,50) TEXT,to_char(executions,'99999999') EXEC,"),
         QStringLiteral("  to_char(loads,'99999999') LOADS,"),
         QStringLiteral("  to_char(rows_processed,'9999999999') ROWS_PROC,"),
         QStringLiteral("  to_char(parse_calls,'99999999') PARSE_C,"),
         QStringLiteral("  disk_reads,buffer_gets ,sql_text SQL_TEXT_CEL"),
         QStringLiteral("  from v$sqlarea"), QStringLiteral("  where "),
         QStringLiteral("             parsing_user_id<>0 and  (:text = 'CEL_TEXT' or upper(sql_text) like "
                        "upper(:text) ) and "),
         QStringLiteral("             (not lower(sql_text) like '%v$%') and"),
         QStringLiteral("             executions>=:exec           and"),
         QStringLiteral("             (loads/executions)*100>=:proc  and"),
         QStringLiteral("             loads<>0 and executions<>0 "), QStringLiteral("order by exec desc")},
        {"text"}, {"exec", "proc"});
    {
        // The load limit is a percentage: 20 loads for 1000 executions give 2, so the statement is
        // listed while :proc is 2 or less. EXEC is text, but to_char pads it with blanks to a
        // fixed width, so in binary order 1000 still sorts above 999. The literal CEL_TEXT in
        // :text switches the text condition off.
        Builder b(QStringLiteral("tsSQLArea"));
        edSqlAreaText = b.edit(QStringLiteral("Išči v tekstu :"), QStringLiteral("edSqlAreaText"));
        exSqlAreaExec = b.edit(QStringLiteral("Izvajanj>="), QStringLiteral("exSqlAreaExec"));
        // Starts the list with statements executed at least 1000 times. The load limit below
        // starts at 0, which excludes none of them, since a ratio cannot be negative.
        exSqlAreaExec->setText(QStringLiteral("1000"));
        edSqlAreaProc = b.edit(QStringLiteral("Nalaganj>="), QStringLiteral("edSqlAreaProc"));
        edSqlAreaProc->setText(QStringLiteral("0"));
        b.bar->addWidget(new QLabel(QStringLiteral("%"), b.page));
        refreshButton(b, QStringLiteral("btSqlAreaRefresh"));
        auto* body = new QSplitter(Qt::Vertical, b.page);
        TThemedDBGrid* grid = b.grid(quSQLArea, QStringLiteral("dbgSqlArea"), body);
        body->addWidget(grid);
        meSqlAreaText = new QPlainTextEdit(body);
        meSqlAreaText->setObjectName(QStringLiteral("meSqlAreaText"));
        meSqlAreaText->setReadOnly(true);
        body->addWidget(meSqlAreaText);
        // The grid's TEXT column holds just the first 50 characters, so the complete statement is
        // read from SQL_TEXT_CEL. A closed or empty data set clears the box, so no text from an
        // earlier result stays behind.
        auto showText = [this] {
            db::TField* f = quSQLArea.Active() && !quSQLArea.IsEmpty()
                                ? quSQLArea.FindField(QStringLiteral("SQL_TEXT_CEL"))
                                : nullptr;
            meSqlAreaText->setPlainText(f ? f->AsString() : QString());
        };
        // Connected to both signals because the text has to follow moves between rows and also be
        // set again when the query is reopened.
        connect(&quSQLArea, &db::TOracleDataSet::currentChanged, this, showText);
        connect(&quSQLArea, &db::TOracleDataSet::opened, this, showText);
        tsSQLArea = b.finish(body);
        // The complete text is the key here, because different statements can share their first 50
        // characters.
        m_lists[tsSQLArea] = {
            &quSQLArea,
            [this] {
                quSQLArea.Close();
                setBinds(quSQLArea,
                         sqlAreaBinds(edSqlAreaText->text(), exSqlAreaExec->text(), edSqlAreaProc->text()));
                quSQLArea.Open();
            },
            grid,
            {QStringLiteral("SQL_TEXT_CEL")}};
    }

    // Predpomnenje
    declare(quCache,
            {QStringLiteral("select namespace,gets,to_char(gethitratio*100,'999.9') GETHITRATIO,"),
             QStringLiteral("  pins,to_char(pinhitratio*100,'999.9') PINHITRATIO,"),
             QStringLiteral("  reloads,invalidations,DLM_LOCK_REQUESTS,DLM_PIN_REQUESTS,"),
             QStringLiteral(" DLM_PIN_RELEASES,DLM_INVALIDATION_REQUESTS,"),
             QStringLiteral(" DLM_INVALIDATIONS"), QStringLiteral(" from v$libraryCache")},
            {});
    {
        Builder b(QStringLiteral("tsCache"));
        refreshButton(b, QStringLiteral("btCacheRefresh"));
        TThemedDBGrid* grid = b.grid(quCache, QStringLiteral("dbgCache"));
        tsCache = b.finish(grid);
        // There are no filters, so reopening is enough. The two ratios are shown as percentages
        // with one decimal: 0.953 appears as 95.3.
        m_lists[tsCache] = {&quCache, [this] { reopen(quCache); }, grid, {QStringLiteral("NAMESPACE")}};
    }

    // HitRazmerje
    declare(quHitRatio,
            {QStringLiteral("SELECT s.username UserName,substr(s.program,1,30) Program"),
             QStringLiteral("           ,io.physical_reads Reads"),
             QStringLiteral("           ,to_char( (io.block_gets+io.consistent_gets)/"),
             QStringLiteral(
                 "            (io.block_gets+io.consistent_gets+io.physical_reads),'9.9999') Hit_ratio"),
             QStringLiteral("           ,s.status status "),
             QStringLiteral("      FROM  V$Session s,V$Sess_io io"),
             QStringLiteral("      WHERE (:shema is null or upper(s.schemaname) like upper(:shema))"),
             QStringLiteral("       AND (:program is null or upper(s.program) like upper(:program))"),
             QStringLiteral("        AND  (s.status ='INACTIVE' or s.status='ACTIVE' )"),
             QStringLiteral("        AND  s.sid    = io.sid"),
             QStringLiteral("        AND  (io.block_gets+io.consistent_gets+io.physical_reads) > 0")},
            {"shema", "program"});
    {
        // The ratio is the share of block requests met without a physical read: 950 block and
        // consistent gets with 50 physical reads give 950/1000, shown as .9500. Sessions whose
        // three counters add up to zero are left out, which also keeps the divisor from being
        // zero.
        Builder b(QStringLiteral("tsHitRatio"));
        // The query filters on schemaname while the grid shows username. The two differ when a
        // session has switched its current schema, so a listed user need not match the filter.
        edHitUser = b.edit(QStringLiteral("Uporabnik:"), QStringLiteral("edHitUser"));
        edHitProg = b.edit(QStringLiteral("Išči program::"), QStringLiteral("edHitProg"));
        refreshButton(b, QStringLiteral("btHitRefresh"));
        userFilter(edHitUser);
        TThemedDBGrid* grid = b.grid(quHitRatio, QStringLiteral("dbgHitRatio"));
        tsHitRatio = b.finish(grid);
        // Two sessions of one user in the same program have equal keys, so after a refresh the
        // first of them becomes current.
        m_lists[tsHitRatio] = {&quHitRatio,
                               [this] {
                                   quHitRatio.Close();
                                   setBinds(quHitRatio, hitRatioBinds(edHitUser->text(), edHitProg->text()));
                                   quHitRatio.Open();
                               },
                               grid,
                               {QStringLiteral("USERNAME"), QStringLiteral("PROGRAM")}};
    }

    // Predpomnjenje OBJ
    declare(quObjCache,
            {QStringLiteral("select substr(owner,1,12) OWNER,substr(name,1,12) NAME,"),
             QStringLiteral("          substr(TYPE,1,12) TYPE,"),
             QStringLiteral("          sharable_mem SHR_MEM,loads,executions EXEC ,locks,"),
             QStringLiteral("          to_char(pins,'9999') PINS,kept"),
             QStringLiteral("from v$db_object_cache"), QStringLiteral("  where "),
             QStringLiteral("    (:tip is null or type=:tip )and  "),
             QStringLiteral("    (((:upor ='NIL') and (not owner ='SYS' )) or owner like :upor)    and"),
             QStringLiteral("    (:imeTabele is null or name like :imeTabele)")},
            {"tip", "upor", "imeTabele"});
    {
        Builder b(QStringLiteral("tsObjCache"));
        // Unlike the other lists, this query compares owner and name without upper(), and Oracle
        // keeps unquoted names in capitals; hence the conversion while typing. NIL as :upor stands
        // for all owners except SYS.
        edObjCacheUpor = b.edit(QStringLiteral("Uporabnik:"), QStringLiteral("edObjCacheUpor"), true);
        edObjCacheObjekt = b.edit(QStringLiteral("Objekt:"), QStringLiteral("edObjCacheObjekt"), true);
        b.bar->addWidget(new QLabel(QStringLiteral("Tip:"), b.page));
        cbObjCache = new QComboBox(b.page);
        cbObjCache->setObjectName(QStringLiteral("cbObjCache"));
        // Editable, so a type missing from the list can be typed in. The query drops its type
        // condition only when :tip is null; the chosen text reaches it through objectCacheBinds.
        cbObjCache->setEditable(true);
        cbObjCache->addItems({QStringLiteral("TABLE"), QStringLiteral("TRIGGER"), QStringLiteral("VIEW"),
                              QStringLiteral("PACKAGE"), QStringLiteral("PACKAGE BODY"),
                              QStringLiteral("PROCEDURE"), QStringLiteral("FUNCTION"),
                              QStringLiteral("ALL")});
        cbObjCache->setCurrentText(QStringLiteral("TABLE"));
        b.bar->addWidget(cbObjCache);
        refreshButton(b, QStringLiteral("btObjCacheRefresh"));
        userFilter(edObjCacheUpor);
        TThemedDBGrid* grid = b.grid(quObjCache, QStringLiteral("dbgObjCache"));
        tsObjCache = b.finish(grid);
        // OWNER, NAME and TYPE are cut to 12 characters in the query, and the key is made of these
        // short forms. PACKAGE BODY just fits, but two objects of one owner and type whose names
        // differ only after the twelfth character count as the same row. The filters still compare
        // the full values.
        m_lists[tsObjCache] = {&quObjCache,
                               [this] {
                                   quObjCache.Close();
                                   setBinds(quObjCache,
                                            objectCacheBinds(edObjCacheUpor->text(), edObjCacheObjekt->text(),
                                                             cbObjCache->currentText()));
                                   quObjCache.Open();
                               },
                               grid,
                               {QStringLiteral("OWNER"), QStringLiteral("NAME"), QStringLiteral("TYPE")}};
    }

    // Slovar
    declare(quDict,
            {QStringLiteral("select table_name TableName,substr(comments,1,80) Comments  from dict"),
             QStringLiteral("  where (:cTable is null or table_name like upper(:cTable)) "),
             QStringLiteral("      and (:cComm is null or upper(comments) like upper(:cComm))")},
            {"cTable", "cComm"});
    // Detail list for quDict. The table name is compared exactly, so it must be passed just as the
    // dictionary list returns it.
    declare(quCol,
            {QStringLiteral("select substr(column_name,1,15) ColumnName,data_type Ttpe,"),
             QStringLiteral("          data_length  DataLength,"), QStringLiteral("          nullable Null1"),
             QStringLiteral("  from  DBA_TAB_COLUMNS "), QStringLiteral("where table_name=:TableName"),
             QStringLiteral("order by column_id")},
            {"TableName"});
    {
        Builder b(QStringLiteral("tsDict"));
        edDict = b.edit(QStringLiteral("Filter:"), QStringLiteral("edDict"));
        cbTabela = new QCheckBox(QStringLiteral("Tabela"), b.page);
        cbTabela->setObjectName(QStringLiteral("cbTabela"));
        cbTabela->setChecked(true);
        cbKolone = new QCheckBox(QStringLiteral("Kolone"), b.page);
        cbKolone->setObjectName(QStringLiteral("cbKolone"));
        b.bar->addWidget(cbTabela);
        b.bar->addWidget(cbKolone);
        refreshButton(b, QStringLiteral("btDictRefresh"));
        auto* body = new QSplitter(Qt::Horizontal, b.page);
        dbgDict = b.grid(quDict, QStringLiteral("dbgDict"), body);
        dbgCol = b.grid(quCol, QStringLiteral("dbgCol"), body);
        // Matches the unticked check box; from then on the toggled signal controls it.
        dbgCol->setVisible(false);
        body->addWidget(dbgDict);
        body->addWidget(dbgCol);
        // Changes only the visibility. The columns are queried whether or not the grid is shown,
        // so they are there as soon as the box is ticked.
        connect(cbKolone, &QCheckBox::toggled, dbgCol, &QWidget::setVisible);
        // Loads the columns of the current table. Closing comes first so that an empty dictionary
        // list leaves no columns from the previous table.
        connect(&quDict, &db::TOracleDataSet::currentChanged, this, [this] {
            guarded([&] {
                quCol.Close();
                if (!quDict.Active() || quDict.IsEmpty()) return;
                // Field 0 is TableName, the first column of the query; reordering the select list
                // would break this, the preview and the refresh.
                quCol.SetVariable(QStringLiteral("TableName"), quDict.Fields(0).AsString());
                quCol.Open();
            });
        });
        connect(dbgDict, &QAbstractItemView::doubleClicked, this, [this] {
            if (quDict.Active() && !quDict.IsEmpty()) showPreview(quDict.Fields(0).AsString());
        });
        tsDict = b.finish(body);
        // The columns are loaded here as well as on currentChanged, so they fit the dictionary row
        // that is current after reopening. quCol is closed even when the filter finds nothing.
        m_lists[tsDict] = {&quDict,
                           [this] {
                               quDict.Close();
                               setBinds(quDict, dictionaryBinds(edDict->text(), cbTabela->isChecked()));
                               quDict.Open();
                               quCol.Close();
                               if (!quDict.IsEmpty()) {
                                   quCol.SetVariable(QStringLiteral("TableName"),
                                                     quDict.Fields(0).AsString());
                                   quCol.Open();
                               }
                           },
                           dbgDict,
                           {QStringLiteral("TABLENAME")}};
    }

    // Parameteri
    declare(quParam,
            {QStringLiteral("select name Name,substr(value,1,50) Value from v$parameter"),
             QStringLiteral("where (:isciIme is null or upper(name) like upper(:isciIme))"),
             QStringLiteral("  and (:isciVred is null or upper(value) like upper(:isciVred))")},
            {"isciIme", "isciVred"});
    {
        // Both filters ignore case and are off when null. The value filter searches the complete
        // value while the grid shows its first 50 characters, so the matching part may lie outside
        // what is visible.
        Builder b(QStringLiteral("tsParam"));
        edParamIme = b.edit(QStringLiteral("Ime:"), QStringLiteral("edParamIme"));
        edParamVred = b.edit(QStringLiteral("Tekst:"), QStringLiteral("edParamVred"));
        refreshButton(b, QStringLiteral("btParamRefresh"));
        TThemedDBGrid* grid = b.grid(quParam, QStringLiteral("dbgParam"));
        tsParam = b.finish(grid);
        m_lists[tsParam] = {&quParam,
                            [this] {
                                quParam.Close();
                                setBinds(quParam, parameterBinds(edParamIme->text(), edParamVred->text()));
                                quParam.Open();
                            },
                            grid,
                            {QStringLiteral("NAME")}};
    }

    // Opravila-Scheduler
    declare(
        quOpravila,
        {QStringLiteral("select owner, job_name, comments, job_type, job_action, schedule_type, start_date, "
                        "last_start_date, last_run_duration, "),
         // nls_env once: a second column of the same name would hide the first.
         QStringLiteral("       next_run_date, nls_env, repeat_interval, enabled, run_count, failure_count"),
         QStringLiteral("from dba_scheduler_jobs "),
         QStringLiteral("where owner not in ('SYS','ORACLE_OCM')")},
        {});
    // Run history for one job name, newest entry first. JOB_NAME is bound from the current row of
    // quOpravila before each opening.
    declare(quOpravilaLog,
            {QStringLiteral("select LOG_ID, LOG_DATE, OWNER, JOB_NAME, STATUS, ERROR#, REQ_START_DATE, "
                            "ACTUAL_START_DATE, RUN_DURATION,  CPU_USED"),
             QStringLiteral("from DBA_SCHEDULER_JOB_RUN_DETAILS "),
             QStringLiteral("where owner not in ('SYS','ORACLE_OCM') "),
             QStringLiteral("AND JOB_NAME = :JOB_NAME"), QStringLiteral("ORDER BY LOG_DATE DESC")},
            {"JOB_NAME"});
    // Adds the serial number and the process id to each running job through its session. A running
    // job whose session or process is not found is missing from the list, because the joins are
    // inner ones.
    declare(quOpravilaVIzvajanju,
            {QStringLiteral(
                 "select jr.owner, jr.job_name, jr.running_instance, jr.session_id, s.serial#, p.spid, "
                 "jr.elapsed_time, jr.cpu_used "),
             QStringLiteral("from dba_scheduler_running_jobs  jr,  v$session s,  v$process p"),
             QStringLiteral("where jr.session_id = s.sid     "), QStringLiteral("  and s.paddr = p.addr  "),
             QStringLiteral("  and owner not in ('SYS','ORACLE_OCM') "),
             QStringLiteral("order by owner, job_name")},
            {});
    {
        Builder b(QStringLiteral("tsScheduler"));
        refreshButton(b, QStringLiteral("btSchedulerRefresh"));
        auto* body = new QWidget(b.page);
        auto* lists = new QVBoxLayout(body);
        lists->setContentsMargins(0, 0, 0, 0);
        TThemedDBGrid* jobs = b.grid(quOpravila, QStringLiteral("dbgOpravila"), body);
        // The spare height is shared 2:1:1 between the jobs, the log and the running jobs.
        lists->addWidget(jobs, 2);
        lists->addWidget(new QLabel(QStringLiteral("Log opravila"), body));
        lists->addWidget(b.grid(quOpravilaLog, QStringLiteral("dbgOpravilaLog"), body), 1);
        lists->addWidget(new QLabel(QStringLiteral("Aktivna opravila"), body));
        lists->addWidget(b.grid(quOpravilaVIzvajanju, QStringLiteral("dbgOpravilaVIzvajanju"), body), 1);
        // The run log follows the current job.
        connect(&quOpravila, &db::TOracleDataSet::currentChanged, this, [this] {
            guarded([&] {
                // Closed before the check, so an empty job list also empties the log.
                quOpravilaLog.Close();
                if (!quOpravila.Active() || quOpravila.IsEmpty()) return;
                quOpravilaLog.SetVariable(QStringLiteral("JOB_NAME"),
                                          quOpravila.FieldByName(QStringLiteral("JOB_NAME")).AsString());
                quOpravilaLog.Open();
            });
        });
        tsScheduler = b.finish(body);
        // The data set entry is null on this page with three queries; refreshListPage does not use
        // it, only the function, the grid and the keys. The jobs are reopened before the log
        // because the log's bind value comes from the current job row. The running jobs depend on
        // neither.
        m_lists[tsScheduler] = {nullptr,
                                [this] {
                                    reopen(quOpravila);
                                    quOpravilaLog.Close();
                                    if (!quOpravila.IsEmpty()) {
                                        quOpravilaLog.SetVariable(
                                            QStringLiteral("JOB_NAME"),
                                            quOpravila.FieldByName(QStringLiteral("JOB_NAME")).AsString());
                                        quOpravilaLog.Open();
                                    }
                                    reopen(quOpravilaVIzvajanju);
                                },
                                jobs,
                                {QStringLiteral("OWNER"), QStringLiteral("JOB_NAME")}};
    }
}

// Refreshes one page and brings the user back to the same row. A page that is not in m_lists is
// ignored. Exceptions from the query pass to the caller, which is why the buttons call this inside
// guarded.
void TfmSistem::refreshListPage(QWidget* page) {
    const auto it = m_lists.find(page);
    if (it == m_lists.end()) return;
    const ListPage& list = it->second;
    if (!list.grid) {
        list.refresh();
        return;
    }
    // The place has to be taken before the refresh, while the old rows still exist. With row 12
    // current and row 10 at the top, the distance is 2; if the key is found again at row 15, row
    // 13 goes to the top. If the key is gone, the search fetches the list to its end and the old
    // top row number is used, limited to the last row.
    const GridPlace place(list.grid, list.keys);
    list.refresh();
    place.restore();
}

// Keeps the user fields of the cursor, hit ratio and object cache pages equal. All three must
// exist before it is called, which holds once buildListPages has finished. It only changes the
// text; the lists stay as they are until refreshed.
void TfmSistem::setUserFilters(const QString& user) {
    for (QLineEdit* e : {edCursorsUpor, edHitUser, edObjCacheUpor})
        if (e->text() != user) e->setText(user);
}

// Ends a running session or removes a job definition, depending on the grid clicked last.
void TfmSistem::killJob() {
    if (p_killJob) {
        // p_killJob can still be true after a refresh has emptied and hidden the running jobs, so
        // the data set is checked again here.
        if (!quJobsRunning.Active() || quJobsRunning.IsEmpty()) return;
        // Oracle reuses session ids, so the serial number is needed to name exactly this session.
        killSession(quJobsRunning.FieldByName(QStringLiteral("SID")).AsString(),
                    quJobsRunning.FieldByName(QStringLiteral("SERIAL#")).AsString(), true);
        return;
    }
    if (!quJobs.Active() || quJobs.IsEmpty()) return;
    const QString job = quJobs.FieldByName(QStringLiteral("JOB")).AsString();
    if (job.isEmpty()) return;
    // Both values go into one arg call, so a %1 or %2 inside the job's own text is left as it is
    // and not replaced. Any answer other than yes leaves the job alone.
    if (messageDialog(QStringLiteral("Odstranim opravilo %1 (%2)?")
                          .arg(job, quJobs.FieldByName(QStringLiteral("WHAT")).AsString()),
                      DlgKind::Confirmation, mbYesNo) != mrYes)
        return;
    // Only the removal is covered by this try. If it fails, the message names the job and the list
    // is not refreshed; errors from the later refresh go to the caller instead.
    try {
        quDyn.SQL = QStringList{jobRemoveBlock(job)};
        quDyn.Execute();
    } catch (const std::exception&) {
        messageDialog(QStringLiteral("DELETING OF JOB ") + job + QStringLiteral(" UNSUCCESSFULY"),
                      DlgKind::Error, mbOK);
        return;
    }
    // Refreshed before the message, so the list behind the dialog already reflects the removal.
    // The removed job's key is normally not found again, so the grid keeps its scroll position.
    refreshListPage(tsJobs);
    messageDialog(job + QStringLiteral(" IS DELETED"), DlgKind::Information, mbOK);
}

// Shows the named dictionary view in a modal window. The window is a local object and is destroyed
// when exec returns, before its parent. If openView throws, exec is not reached and no window
// appears.
void TfmSistem::showPreview(const QString& view) {
    guarded([&] {
        TfmPregled preview(session(), this);
        preview.openView(view);
        preview.exec();
    });
}

} // namespace zu::kestor
