/*
 * Carries out parsed DDL: run picks a method by the statement's type, and the method resolves
 * names and rights through the catalog in m_cat, then writes. Views and indexes exist twice, as
 * SQLite objects and as rows of the zdb_ tables, while the methods here keep sequences, synonyms,
 * triggers and stored code as rows only. addObject supplies the id that the detail rows refer to,
 * so it comes before them. Errors leave as exceptions, some after the first change has been made,
 * which is why the methods depend on the surrounding transaction.
 */
#include "db/embedded/ddl_p.h"
#include "db/embedded/storage.h"

// DDL and DCL: they change the SQLite schema and the dictionary tables together, inside the transaction
// that EmbeddedSession::executeDdl opens and commits.
namespace zu::db::embedded {

// The index may belong to another schema than its table: the right is checked on the table, and
// the owner comes from the index name, or is the current user if the name has one part.
void Ddl::createIndex(const CreateIndexStmt& s) {
    const ObjectInfo* t = resolveRelation(*m_cat, m_user, s.table);
    if (!t || t->type != u"TABLE") raiseOra(ora::tableOrViewDoesNotExist);
    requireAccess(*t, objpriv::Index);
    const QString owner = s.name.size() >= 2 ? s.name[0].name : m_user;
    const QString name = s.name.back().name;
    requireUser(owner);
    // Looked up among indexes only, so a table of the same name does not get in the way.
    if (m_cat->index(owner, name)) raiseOra(ora::nameInUse);
    QStringList cols;
    for (const Ident& c : s.columns) {
        // Checked here so that the error names the first unknown column, before SQLite sees the
        // statement.
        if (t->columnIndex(c.name) < 0) raiseOra(ora::invalidIdentifierNamed, doubleQuoted(c.name));
        cols << quoteName(c.name);
    }
    // Owner and name form one quoted identifier: owner APP and index IX give the single name
    // APP.IX, not a name qualified by a schema. The table's fileId is passed so that the index
    // goes with its table.
    const QString sql =
        inDataFile(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                       .arg(s.unique ? QStringLiteral("UNIQUE ") : QString(), quoteName(owner + u'.' + name),
                            quoteName(t->sqliteName()), cols.join(u", ")),
                   t->fileId);
    // Executed directly, because a failure has to be told apart here: a unique index over rows
    // that already repeat a key gets an error of its own.
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The mask leaves the primary code of an extended one: SQLITE_CONSTRAINT_UNIQUE is 2067,
        // and 2067 & 0xff is 19, SQLITE_CONSTRAINT.
        if ((sqlite3_extended_errcode(m_db) & 0xff) == SQLITE_CONSTRAINT) raiseOra(ora::duplicateKeysFound);
        m_s.raise();
    }
    const qint64 id = addObject(owner, name, QStringLiteral("INDEX"));
    Stmt i(m_db, "INSERT INTO zdb_indexes(object_id, table_owner, table_name, uniqueness) VALUES (?,?,?,?)");
    i.bind(1, id)
        .bind(2, t->owner)
        .bind(3, t->name)
        .bind(4, s.unique ? QStringLiteral("UNIQUE") : QStringLiteral("NONUNIQUE"))
        .exec();
    qint64 pos = 0;
    for (const Ident& c : s.columns) {
        Stmt ic(m_db,
                "INSERT INTO zdb_ind_columns(index_object_id, column_name, column_position) VALUES (?,?,?)");
        // Positions start at 1, as pos is raised before it is bound: columns A and B get 1 and 2.
        ic.bind(1, id).bind(2, c.name).bind(3, ++pos).exec();
    }
}

void Ddl::createSequence(const CreateSequenceStmt& s) {
    const QString owner = ownerOf(s.name);
    const QString name = s.name.back().name;
    requireUser(owner);
    // Sequences share their names with the schema's other objects, so the name must be unused by
    // any of them.
    requireFree(owner, name);
    const qint64 id = addObject(owner, name, QStringLiteral("SEQUENCE"));
    Stmt q(
        m_db,
        "INSERT INTO zdb_sequences(object_id, min_value, max_value, increment_by, cycle_flag, last_number) "
        "VALUES (?,?,?,?,?,?)");
    q.bind(1, id);
    // Limits not given follow the direction: a rising sequence runs from 1 to the largest qint64,
    // a falling one from the smallest up to -1.
    q.bind(2, s.minValue.value_or(s.increment > 0 ? 1 : std::numeric_limits<qint64>::min()));
    q.bind(3, s.maxValue.value_or(s.increment > 0 ? std::numeric_limits<qint64>::max() : -1));
    q.bind(4, s.increment).bind(5, s.cycle ? QStringLiteral("Y") : QStringLiteral("N"));
    // Stored one step before the start, so that adding the increment yields the start itself:
    // START WITH 10 INCREMENT BY 5 stores 5, and the first number is 10.
    q.bind(6, s.start - s.increment);
    q.exec();
}

// The select is translated to learn its columns, these are checked and written to the dictionary
// as the view's definition, and the translated text becomes a SQLite view. The text as the user
// wrote it is kept in zdb_source.
void Ddl::createView(const CreateViewStmt& s) {
    const QString owner = ownerOf(s.name);
    const QString name = s.name.back().name;
    requireUser(owner);
    if (const ObjectInfo* old = m_cat->object(owner, name)) {
        // OR REPLACE replaces only another view; a table or synonym of that name is still an
        // error.
        if (!s.orReplace || old->type != u"VIEW") raiseOra(ora::nameInUse);
        execSql(m_db, QStringLiteral("DROP VIEW IF EXISTS %1").arg(quoteName(old->sqliteName())));
        // The old view goes before the new select has been checked. If that check fails, the old
        // view survives only through a rollback of the transaction. The new one gets its id from
        // addObject further down.
        removeObject(old->id);
    }
    TranslateContext ctx;
    ctx.catalog = m_cat.get();
    // Names in the select are resolved for the view's owner, who need not be the user creating it.
    ctx.user = owner;
    // The view reads with its owner's rights, as they are without its roles.
    ctx.definer = true;
    QStringList names;
    for (const Ident& c : s.columns)
        names << c.name;
    Translation t = translateSelect(*s.select, ctx, names.isEmpty() ? nullptr : &names, true);
    // A column list has to match exactly: two names for a select of three columns are refused.
    if (!names.isEmpty() && names.size() != static_cast<qsizetype>(t.columns.size()))
        raiseOra(ora::invalidColumnNameCount);
    TableDef def;
    QSet<QString> seen;
    QStringList labels;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        ColumnInfo c;
        c.name = names.isEmpty() ? t.columns[i].label : names[static_cast<qsizetype>(i)];
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$#]*$"));
        // Without a column list the label itself becomes the column name, so it must be a plain
        // identifier: TOTAL_1 passes, while a label like A+B needs an alias. Names from a list are
        // not tested, as the user chose them.
        if (names.isEmpty() && !identifier.match(c.name).hasMatch()) raiseOra(ora::needsColumnAlias);
        // Compared after the names are settled, so this catches repeats in the column list as well
        // as in the select.
        if (seen.contains(c.name)) raiseOra(ora::duplicateColumn);
        seen.insert(c.name);
        // The dictionary needs a definite type, so an unknown one is recorded as text of 4000.
        c.type = t.columns[i].type.type == DataType::Unknown ? SqlType::varchar(4000) : t.columns[i].type;
        def.columns.push_back(c);
        labels << c.name;
    }
    // The labels are known only after the first translation. The second passes them as explicit
    // names, so that the SQLite view has the same column names as the dictionary.
    if (names.isEmpty()) t = translateSelect(*s.select, ctx, &labels, true);
    execSql(m_db, QStringLiteral("CREATE VIEW %1 AS %2").arg(quoteName(owner + u'.' + name), t.sql));
    const qint64 id = addObject(owner, name, QStringLiteral("VIEW"));
    writeTable(id, owner, name, def);
    Stmt src(m_db, "INSERT INTO zdb_source(object_id, text) VALUES (?, ?)");
    src.bind(1, id).bind(2, s.selectText).exec();
}

void Ddl::createSynonym(const CreateSynonymStmt& s) {
    // Public synonyms are kept under the owner PUBLIC, whatever the name says. That is no user to
    // look up, so requireUser is skipped.
    const QString owner = s.isPublic ? QStringLiteral("PUBLIC") : ownerOf(s.name);
    const QString name = s.name.back().name;
    if (!s.isPublic) requireUser(owner);
    if (const ObjectInfo* old = m_cat->object(owner, name)) {
        if (!s.orReplace || old->type != u"SYNONYM") raiseOra(ora::nameInUse);
        removeObject(old->id);
    }
    // A target without an owner means the current user's object, not the synonym owner's: if A
    // creates B.S for T, it points to A.T. The target is not looked up, so a synonym may be made
    // before its object.
    const QString targetOwner = s.target.size() >= 2 ? s.target[0].name : m_user;
    const qint64 id = addObject(owner, name, QStringLiteral("SYNONYM"));
    Stmt y(m_db, "INSERT INTO zdb_synonyms(object_id, table_owner, table_name) VALUES (?,?,?)");
    y.bind(1, id).bind(2, targetOwner).bind(3, s.target.back().name).exec();
}

// Stores the source text as given, with nothing compiled here. For a trigger the table and event
// are recorded too.
void Ddl::createStored(const CreateStoredStmt& s) {
    const QString owner = ownerOf(s.name);
    const QString name = s.name.back().name;
    requireUser(owner);
    // Looked up by type as well as name, since a package and its body have the same name.
    const ObjectInfo* old = m_cat->object(owner, name, s.type);
    // Bodies are exempt because their package already uses the name; triggers are exempt too, so
    // one may be named like a table.
    if (!old && s.type != u"TRIGGER" && s.type != u"PACKAGE BODY") requireFree(owner, name);
    if (old && !s.orReplace) raiseOra(ora::nameInUse);
    const ObjectInfo* table = nullptr;
    if (s.type == u"TRIGGER") {
        table = resolveRelation(*m_cat, m_user, s.table);
        if (!table) raiseOra(ora::tableOrViewDoesNotExist);
    }
    qint64 id = 0;
    if (old) {
        // Replacing keeps the id, unlike in createView, so rows that refer to the object by id
        // still find it. Source and trigger rows are deleted because they are inserted again
        // below; for other types the second delete matches nothing.
        id = old->id;
        execSql(m_db, QStringLiteral("UPDATE zdb_objects SET last_ddl_time = %1 WHERE object_id = %2")
                          .arg(quoteLiteral(m_now))
                          .arg(id));
        execSql(m_db, QStringLiteral("DELETE FROM zdb_source WHERE object_id = %1").arg(id));
        execSql(m_db, QStringLiteral("DELETE FROM zdb_triggers WHERE object_id = %1").arg(id));
    } else {
        id = addObject(owner, name, s.type);
    }
    Stmt src(m_db, "INSERT INTO zdb_source(object_id, text) VALUES (?, ?)");
    src.bind(1, id).bind(2, s.text).exec();
    // Set for triggers only, so other stored code gets no row here.
    if (table) {
        Stmt t(m_db,
               "INSERT INTO zdb_triggers(object_id, table_owner, table_name, trigger_type, triggering_event, "
               "status) VALUES (?,?,?,?,?,?)");
        t.bind(1, id)
            .bind(2, table->owner)
            .bind(3, table->name)
            .bind(4, s.triggerType)
            .bind(5, s.triggerEvent);
        t.bind(6, s.enabled ? QStringLiteral("ENABLED") : QStringLiteral("DISABLED")).exec();
    }
}

void Ddl::drop(const DropStmt& s) {
    const QString name = s.name.back().name;
    // Users and roles belong to no schema, so they are dealt with before an owner is worked out.
    if (s.type == u"USER") {
        dropUser(s.name.front().name, s.cascade);
        return;
    }
    if (s.type == u"ROLE") {
        dropRole(name);
        return;
    }
    const QString owner = s.isPublic ? QStringLiteral("PUBLIC") : ownerOf(s.name);
    if (s.type == u"TABLE" || s.type == u"VIEW") {
        // The type is part of the lookup, so DROP TABLE on a view finds nothing and is refused.
        const ObjectInfo* o = m_cat->object(owner, name, s.type);
        if (!o) raiseOra(ora::tableOrViewDoesNotExist);
        requireAny(*o, QStringLiteral("DROP ANY ") + s.type);
        if (o->type == u"TABLE")
            dropTable(*o, s.cascade);
        else {
            execSql(m_db, QStringLiteral("DROP VIEW IF EXISTS %1").arg(quoteName(o->sqliteName())));
            removeObject(o->id);
            dropGrants(*o);
        }
        return;
    }
    if (s.type == u"INDEX") {
        const ObjectInfo* o = m_cat->index(owner, name);
        if (!o) raiseOra(ora::noSuchIndex);
        requireAny(*o, QStringLiteral("DROP ANY INDEX"));
        // An index that carries the name and owner of one of its table's constraints enforces that
        // key and cannot be dropped on its own. The list has one entry, which is null if the table
        // is not in the catalog.
        for (const ObjectInfo* t : {m_cat->object(o->tableOwner, o->tableName)})
            if (t)
                for (const ConstraintInfo& k : t->constraints)
                    if (k.name == name && k.owner == owner) raiseOra(ora::indexEnforcesKey);
        execSql(m_db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoteName(o->sqliteName())));
        removeObject(o->id);
        return;
    }
    if (s.type == u"TRIGGER") {
        const ObjectInfo* o = m_cat->trigger(owner, name);
        if (!o) raiseOra(ora::triggerDoesNotExist, name);
        requireAny(*o, QStringLiteral("DROP ANY TRIGGER"));
        // Only the dictionary entry goes, as createStored makes no trigger in SQLite.
        removeObject(o->id);
        return;
    }
    // What is left are sequences, synonyms and stored code, none of which has a SQLite object to
    // drop; the type picks the error when nothing is found.
    const ObjectInfo* o = m_cat->object(owner, name, s.type);
    if (!o) {
        if (s.type == u"SEQUENCE") raiseOra(ora::sequenceDoesNotExist);
        if (s.type == u"SYNONYM") raiseOra(s.isPublic ? ora::noPublicSynonym : ora::noPrivateSynonym);
        raiseOra(ora::objectDoesNotExist, name);
    }
    // A public synonym has no user as owner, so the system privilege is asked for directly.
    if (s.isPublic) {
        if (!m_cat->hasSystemPrivilege(m_user, QStringLiteral("DROP PUBLIC SYNONYM")))
            raiseOra(ora::insufficientPrivileges);
    } else {
        // Packages, bodies, procedures and functions share one privilege: dropping a FUNCTION asks
        // for DROP ANY PROCEDURE, dropping a SEQUENCE for DROP ANY SEQUENCE.
        const bool routine = s.type == u"PACKAGE" || s.type == u"PACKAGE BODY" || s.type == u"PROCEDURE" ||
                             s.type == u"FUNCTION";
        requireAny(*o, QStringLiteral("DROP ANY ") + (routine ? QStringLiteral("PROCEDURE") : s.type));
    }
    // A body cannot stay without its package, so it goes along. Dropping the body alone leaves the
    // package in place.
    if (s.type == u"PACKAGE")
        if (const ObjectInfo* body = m_cat->object(owner, name, QStringLiteral("PACKAGE BODY")))
            removeObject(body->id);
    removeObject(o->id);
    if (s.type != u"PACKAGE BODY") dropGrants(*o); // the package keeps its grants
}

void Ddl::alterTrigger(const AlterTriggerStmt& s) {
    const QString owner = ownerOf(s.name);
    const QString name = s.name.back().name;
    const ObjectInfo* t = m_cat->trigger(owner, name);
    if (!t) raiseOra(ora::triggerDoesNotExist, name);
    requireAny(*t, QStringLiteral("ALTER ANY TRIGGER"));
    // Tested after the lookup and the rights, so COMPILE still fails for a missing trigger;
    // otherwise it has nothing to do, as only the source is stored.
    if (s.action == u"COMPILE") return;
    Stmt u(m_db, "UPDATE zdb_triggers SET status = ? WHERE object_id = ?");
    // Anything that is not ENABLE disables the trigger, so a new action has to be handled above
    // this line.
    u.bind(1, s.action == u"ENABLE" ? QStringLiteral("ENABLED") : QStringLiteral("DISABLED"))
        .bind(2, t->id)
        .exec();
}

// Empties the table with a DELETE that has no condition, so the table, its indexes and its grants
// stay. Views are refused, and the right asked for is the one for dropping tables.
void Ddl::truncate(const TruncateStmt& s) {
    const ObjectInfo* t = resolveRelation(*m_cat, m_user, s.table);
    if (!t || t->type != u"TABLE") raiseOra(ora::tableOrViewDoesNotExist);
    requireAny(*t, QStringLiteral("DROP ANY TABLE"));
    execSql(m_db, QStringLiteral("DELETE FROM %1").arg(quoteName(t->sqliteName())));
}

// The branch is chosen at compile time for each statement type. A type without a branch still
// compiles and raises invalidStatement when it is run, so a new DDL statement needs its own line
// here.
void Ddl::run(const Statement& st) {
    std::visit(
        [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, CreateTableStmt>)
                createTable(s);
            else if constexpr (std::is_same_v<T, CreateIndexStmt>)
                createIndex(s);
            else if constexpr (std::is_same_v<T, CreateSequenceStmt>)
                createSequence(s);
            else if constexpr (std::is_same_v<T, CreateViewStmt>)
                createView(s);
            else if constexpr (std::is_same_v<T, CreateSynonymStmt>)
                createSynonym(s);
            else if constexpr (std::is_same_v<T, CreateStoredStmt>)
                createStored(s);
            else if constexpr (std::is_same_v<T, DropStmt>)
                drop(s);
            else if constexpr (std::is_same_v<T, AlterTriggerStmt>)
                alterTrigger(s);
            else if constexpr (std::is_same_v<T, AlterTableStmt>)
                alterTable(s);
            else if constexpr (std::is_same_v<T, UserStmt>)
                user(s);
            else if constexpr (std::is_same_v<T, RoleStmt>)
                role(s);
            else if constexpr (std::is_same_v<T, GrantStmt>)
                grant(s);
            else if constexpr (std::is_same_v<T, TruncateStmt>)
                truncate(s);
            else if constexpr (std::is_same_v<T, StorageStmt>)
                storage(s);
            else if constexpr (std::is_same_v<T, RollbackSegmentStmt>)
                rollbackSegment(s);
            else if constexpr (std::is_same_v<T, AnalyzeStmt>)
                analyze(s);
            else if constexpr (std::is_same_v<T, KillSessionStmt>)
                raiseOra(ora::unimplemented);
            else
                raiseOra(ora::invalidStatement);
        },
        st);
}

// The Ddl object lives for this one statement, so nothing it holds carries over to the next.
void EmbeddedSession::runDdl(const Statement& statement) {
    Ddl(*this).run(statement);
}

} // namespace zu::db::embedded
