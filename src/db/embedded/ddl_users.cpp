/*
 * Creates, alters and drops users and roles, and records grants and revokes in the zdb_ privilege
 * tables. The require functions raise when a right is missing, so the code after them can count on
 * it. grant handles system privileges and roles and hands a statement that names an object to
 * objectGrant. Names and rights are looked up in m_cat, while changes go to the database through
 * m_db.
 */
#include "db/embedded/ddl_p.h"
#include "db/embedded/instance.h"
#include "db/embedded/privileges.h"
#include "db/embedded/registry.h"

namespace zu::db::embedded {

namespace {

bool isPredefined(const QString& user) {
    return user == u"SYS" || user == u"SYSTEM";
}

} // namespace

void Ddl::requirePrivilege(const char* privilege) const {
    if (!m_cat->hasSystemPrivilege(m_user, QLatin1String(privilege))) raiseOra(ora::insufficientPrivileges);
}

// Raises unless the user has the privilege on the object; an empty user means the session's own. A
// hidden object is reported as nonexistent, so the error does not reveal it. The first two cases
// have no break and rely on raiseOra not returning.
void Ddl::requireAccess(const ObjectInfo& o, quint16 privilege, const QString& user, bool definer) const {
    switch (m_cat->access(user.isEmpty() ? m_user : user, o, privilege, definer)) {
    case Access::Hidden:
        raiseOra(ora::tableOrViewDoesNotExist);
    case Access::Denied:
        raiseOra(ora::insufficientPrivileges);
    case Access::Granted:
        break;
    }
}

// Passes the owner or a holder of the given system privilege. Others get the same two errors as in
// requireAccess, depending on whether they can see the object.
void Ddl::requireAny(const ObjectInfo& o, const QString& privilege) const {
    if (o.owner == m_user || m_cat->hasSystemPrivilege(m_user, privilege)) return;
    if (!m_cat->visible(m_user, o)) raiseOra(ora::tableOrViewDoesNotExist);
    raiseOra(ora::insufficientPrivileges);
}

// Serves CREATE USER and ALTER USER. Every tablespace named in the statement is checked before the
// first write. Quotas are handled last, in code shared by both, as they need nothing but the
// user's name.
void Ddl::user(const UserStmt& s) {
    const QString name = s.name.name;
    const auto checkTablespace = [&](const std::optional<Ident>& ts) {
        if (ts && !tablespaceExists(m_db, ts->name)) raiseOra(ora::tablespaceNotFound, ts->name);
    };
    checkTablespace(s.defaultTablespace);
    checkTablespace(s.temporaryTablespace);
    for (const UserStmt::Quota& q : s.quotas)
        checkTablespace(q.tablespace);
    if (s.k == UserStmt::K::Create) {
        requirePrivilege("CREATE USER");
        // Users and roles share one set of names, because grants store a bare grantee name for
        // either kind.
        if (m_cat->user(name) || m_cat->isRole(name)) raiseOra(ora::userNameConflicts, name);
        const QString salt = newSalt();
        Stmt u(
            m_db,
            "INSERT INTO zdb_users(username, salt, hash, created, default_tablespace, temporary_tablespace, "
            "account_status, lock_date) VALUES (?,?,?,?,?,?,?,?)");
        u.bind(1, name).bind(2, salt).bind(3, passwordHash(salt, *s.password)).bind(4, m_now);
        u.bind(5, s.defaultTablespace ? s.defaultTablespace->name : QStringLiteral("USERS"));
        u.bind(6, s.temporaryTablespace ? s.temporaryTablespace->name : QStringLiteral("TEMP"));
        const bool locked = s.lock.value_or(false);
        u.bind(7, s.expire ? (locked ? QStringLiteral("EXPIRED & LOCKED") : QStringLiteral("EXPIRED"))
                           : (locked ? QStringLiteral("LOCKED") : QStringLiteral("OPEN")));
        if (locked) u.bind(8, m_now);
        u.exec();
    } else {
        // A user may change its own password without ALTER USER.
        const bool ownPassword = name == m_user && s.password && !s.defaultTablespace &&
                                 !s.temporaryTablespace && !s.lock && !s.expire && s.quotas.empty();
        // Changing one's own password along with anything else, such as a quota, does need ALTER
        // USER. The right is checked before the user is looked up, so the error does not tell an
        // unprivileged caller which users exist.
        if (!ownPassword) requirePrivilege("ALTER USER");
        const UserInfo* info = m_cat->user(name);
        if (!info) raiseOra(ora::userDoesNotExist, name);
        if (s.password) {
            const QString salt = newSalt();
            Stmt u(m_db, "UPDATE zdb_users SET salt = ?, hash = ? WHERE username = ?");
            u.bind(1, salt).bind(2, passwordHash(salt, *s.password)).bind(3, name).exec();
        }
        if (s.defaultTablespace) {
            Stmt u(m_db, "UPDATE zdb_users SET default_tablespace = ? WHERE username = ?");
            u.bind(1, s.defaultTablespace->name).bind(2, name).exec();
        }
        if (s.temporaryTablespace) {
            Stmt u(m_db, "UPDATE zdb_users SET temporary_tablespace = ? WHERE username = ?");
            u.bind(1, s.temporaryTablespace->name).bind(2, name).exec();
        }
        // A new password ends an expiry, unless the same statement expires it again.
        const bool expired = s.expire || (info->expired && !s.password);
        // Without a lock clause the account stays as it was, locked or open.
        const bool locked = s.lock.value_or(info->locked);
        const QString status = expired
                                   ? (locked ? QStringLiteral("EXPIRED & LOCKED") : QStringLiteral("EXPIRED"))
                                   : (locked ? QStringLiteral("LOCKED") : QStringLiteral("OPEN"));
        // SQLite evaluates the right-hand sides against the old row, so account_status here is
        // still the previous status. An account that was already locked keeps its lock_date, a
        // newly locked one gets the current time, and an unlocked one gets NULL because the outer
        // CASE has no ELSE.
        Stmt u(m_db, "UPDATE zdb_users SET account_status = ?1, lock_date = CASE WHEN ?2 THEN "
                     "coalesce(CASE WHEN account_status LIKE '%LOCKED' THEN lock_date END, ?3) END "
                     "WHERE username = ?4");
        u.bind(1, status).bind(2, static_cast<qint64>(locked)).bind(3, m_now).bind(4, name).exec();
    }
    for (const UserStmt::Quota& q : s.quotas) {
        // A quota of 0 is stored as no row at all.
        if (q.bytes == 0) {
            Stmt d(m_db, "DELETE FROM zdb_ts_quotas WHERE username = ? AND tablespace_name = ?");
            d.bind(1, name).bind(2, q.tablespace.name).exec();
            continue;
        }
        Stmt i(m_db,
               "INSERT OR REPLACE INTO zdb_ts_quotas(username, tablespace_name, max_bytes) VALUES (?,?,?)");
        i.bind(1, name).bind(2, q.tablespace.name).bind(3, q.bytes).exec();
    }
}

// Drops the user's objects first and the user's own rows afterwards. Owned objects require
// cascade, and a session of that user that has not been killed blocks the drop.
void Ddl::dropUser(const QString& user, bool cascade) {
    requirePrivilege("DROP USER");
    if (!m_cat->user(user)) raiseOra(ora::userDoesNotExist, user);
    if (isPredefined(user)) raiseOra(ora::insufficientPrivileges);
    for (const SessionRegistry::Session& s : m_s.instance().registry().sessions())
        if (s.username == user && !s.killed) raiseOra(ora::userConnected);
    const auto owned = m_cat->objectsOf(user);
    if (!owned.empty() && !cascade) raiseOra(ora::cascadeRequired, user);
    for (const ObjectInfo* o : owned) {
        // Dropping a table also removes its indexes and triggers, which may stand later in the
        // owned list. Each object is therefore looked up again before it is handled.
        if (!m_s.catalog()->byId(o->id)) continue;
        if (o->type == u"TABLE")
            dropTable(*o, true);
        else if (o->type == u"VIEW") {
            execSql(m_db, QStringLiteral("DROP VIEW IF EXISTS %1").arg(quoteName(o->sqliteName())));
            removeObject(o->id);
        } else if (o->type == u"INDEX") {
            // Indexes that belong to primary and unique keys exist under this name in the catalog
            // alone, so IF EXISTS lets the statement pass for them.
            execSql(m_db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(quoteName(o->sqliteName())));
            removeObject(o->id);
        } else {
            removeObject(o->id);
        }
    }
    for (const char* sql :
         {"DELETE FROM zdb_users WHERE username = ?1", "DELETE FROM zdb_role_privs WHERE grantee = ?1",
          "DELETE FROM zdb_sys_privs WHERE grantee = ?1", "DELETE FROM zdb_tab_privs WHERE grantee = ?1",
          "DELETE FROM zdb_tab_privs WHERE owner = ?1", "DELETE FROM zdb_ts_quotas WHERE username = ?1"}) {
        Stmt d(m_db, sql);
        d.bind(1, user).exec();
    }
}

// Needs the admin option on the role or DROP ANY ROLE. Role grants are deleted in both directions:
// the role given to others and the roles given to it.
void Ddl::dropRole(const QString& role) {
    if (!m_cat->isRole(role)) raiseOra(ora::roleDoesNotExist, role);
    if (!m_cat->hasAdminOption(m_user, role) &&
        !m_cat->hasSystemPrivilege(m_user, QStringLiteral("DROP ANY ROLE")))
        raiseOra(ora::insufficientPrivileges);
    for (const char* sql :
         {"DELETE FROM zdb_roles WHERE role = ?1",
          "DELETE FROM zdb_role_privs WHERE granted_role = ?1 OR grantee = ?1",
          "DELETE FROM zdb_sys_privs WHERE grantee = ?1", "DELETE FROM zdb_tab_privs WHERE grantee = ?1"}) {
        Stmt d(m_db, sql);
        d.bind(1, role).exec();
    }
}

void Ddl::role(const RoleStmt& s) {
    requirePrivilege("CREATE ROLE");
    if (m_cat->user(s.name.name) || m_cat->isRole(s.name.name)) raiseOra(ora::roleNameConflicts, s.name.name);
    Stmt r(m_db, "INSERT INTO zdb_roles(role) VALUES (?)");
    r.bind(1, s.name.name).exec();
    // Its maker may pass it on and drop it, as in Oracle.
    Stmt g(m_db, "INSERT INTO zdb_role_privs(grantee, granted_role, admin_option) VALUES (?, ?, 'YES')");
    g.bind(1, m_user).bind(2, s.name.name).exec();
}

// Handles REVOKE as well, told apart by s.revoke. Privileges are expanded and checked in a first
// pass and written in a second, so a bad name late in the list raises before earlier ones are
// stored.
void Ddl::grant(const GrantStmt& s) {
    for (const Ident& g : s.grantees)
        if (g.name != u"PUBLIC" && !m_cat->user(g.name) && !m_cat->isRole(g.name))
            raiseOra(ora::userOrRoleDoesNotExist, g.name);
    const QString option = s.withOption ? QStringLiteral("YES") : QStringLiteral("NO");
    if (!s.object.empty()) {
        objectGrant(s, option);
        return;
    }
    QStringList privileges;
    for (const QString& p : s.privileges) {
        // ALL stands for the system privileges without SYSDBA and SYSOPER, which are kept as a
        // flag in zdb_users and which SYS alone may grant.
        if (p == u"ALL") {
            for (const QString& n : systemPrivilegeNames())
                if (n != u"SYSDBA" && n != u"SYSOPER") privileges << n;
            continue;
        }
        privileges << p;
    }
    // Every name is checked, and the grantor's right to pass it on, before anything changes.
    for (const QString& p : privileges) {
        if (m_cat->isRole(p)) {
            if (!m_cat->hasAdminOption(m_user, p) &&
                !m_cat->hasSystemPrivilege(m_user, QStringLiteral("GRANT ANY ROLE")))
                raiseOra(ora::adminOptionNotGranted, p);
            // A role cannot be granted to itself. The holders test is limited to grantees that are
            // roles, since a user cannot be granted onward and so cannot close a circle.
            for (const Ident& g : s.grantees)
                if (g.name == p || (m_cat->isRole(g.name) && m_cat->holders(p).contains(g.name)))
                    raiseOra(ora::circularRoleGrant);
        } else if (p == u"SYSDBA" || p == u"SYSOPER") {
            if (m_user != u"SYS") raiseOra(ora::insufficientPrivileges);
        } else if (isSystemPrivilege(p)) {
            if (!m_cat->hasAdminOption(m_user, p) &&
                !m_cat->hasSystemPrivilege(m_user, QStringLiteral("GRANT ANY PRIVILEGE")))
                raiseOra(ora::insufficientPrivileges);
        } else if (!p.contains(u' ')) {
            // System privileges of more than one word contain a space, so an unknown single word
            // is reported as a missing role and an unknown phrase as an invalid privilege.
            raiseOra(ora::roleDoesNotExist, p);
        } else {
            raiseOra(ora::invalidPrivilege);
        }
    }
    for (const QString& p : privileges) {
        const bool role = m_cat->isRole(p);
        for (const Ident& g : s.grantees) {
            if (role) {
                if (s.revoke) {
                    Stmt d(m_db, "DELETE FROM zdb_role_privs WHERE grantee = ? AND granted_role = ?");
                    d.bind(1, g.name).bind(2, p).exec();
                    if (sqlite3_changes(m_db) == 0) raiseOra(ora::roleNotGranted, p, g.name);
                } else {
                    // The new row takes this statement's option, so granting again without the
                    // admin option leaves NO. Object grants differ: there an earlier YES stays.
                    Stmt i(m_db, "INSERT OR REPLACE INTO zdb_role_privs(grantee, granted_role, admin_option) "
                                 "VALUES (?,?,?)");
                    i.bind(1, g.name).bind(2, p).bind(3, option).exec();
                }
            } else if (p == u"SYSDBA" || p == u"SYSOPER") {
                Stmt u(m_db, "UPDATE zdb_users SET sysdba = ? WHERE username = ?");
                u.bind(1, static_cast<qint64>(s.revoke ? 0 : 1)).bind(2, g.name).exec();
            } else {
                if (s.revoke) {
                    Stmt d(m_db, "DELETE FROM zdb_sys_privs WHERE grantee = ? AND privilege = ?");
                    d.bind(1, g.name).bind(2, p).exec();
                    // Revoking ALL covers many privileges the grantee may not hold, so a missing
                    // one is an error just for privileges listed by name.
                    if (sqlite3_changes(m_db) == 0 && s.privileges.front() != u"ALL")
                        raiseOra(ora::systemPrivilegesNotGranted, g.name);
                } else {
                    Stmt i(m_db, "INSERT OR REPLACE INTO zdb_sys_privs(grantee, privilege, admin_option) "
                                 "VALUES (?,?,?)");
                    i.bind(1, g.name).bind(2, p).bind(3, option).exec();
                }
            }
        }
    }
}

namespace {

// What ALL stands for on an object of the type.
QStringList allPrivileges(const QString& type) {
    // These lists must agree with checkPrivilegeFits, because objectGrant sends the names it gets
    // from here through that check too.
    if (type == u"PACKAGE" || type == u"PROCEDURE" || type == u"FUNCTION") return {QStringLiteral("EXECUTE")};
    if (type == u"SEQUENCE") return {QStringLiteral("ALTER"), QStringLiteral("SELECT")};
    if (type == u"VIEW")
        return {QStringLiteral("DELETE"), QStringLiteral("INSERT"), QStringLiteral("REFERENCES"),
                QStringLiteral("SELECT"), QStringLiteral("UPDATE")};
    return {QStringLiteral("ALTER"),  QStringLiteral("DELETE"),     QStringLiteral("INDEX"),
            QStringLiteral("INSERT"), QStringLiteral("REFERENCES"), QStringLiteral("SELECT"),
            QStringLiteral("UPDATE")};
}

// Oracle's refusal of a privilege the object's kind does not take.
void checkPrivilegeFits(const QString& type, quint16 bit) {
    if (type == u"PACKAGE" || type == u"PROCEDURE" || type == u"FUNCTION") {
        if (bit != objpriv::Execute) raiseOra(ora::onlyExecuteForProcedures);
    } else if (type == u"SEQUENCE") {
        if (bit != objpriv::Select && bit != objpriv::Alter) raiseOra(ora::sequencePrivilegeNotAllowed);
    } else if (type == u"VIEW") {
        // The mask tests three privileges at once, which works because each name maps to its own
        // bit.
        if (bit & (objpriv::Alter | objpriv::Index | objpriv::Execute))
            raiseOra(ora::viewPrivilegeNotAllowed);
    } else if (bit == objpriv::Execute) {
        raiseOra(ora::executeNotForTables);
    }
}

} // namespace

// Grants or revokes privileges on one object. The steps are: find the object, expand and check the
// privileges, check the caller's right, check the grantees, then write. A revoke by someone
// without special rights is not refused up front; it simply finds no rows of its own to delete and
// raises at the end.
void Ddl::objectGrant(const GrantStmt& s, const QString& option) {
    const QString owner = ownerOf(s.object);
    QString name = s.object.back().name;
    // Oracle grants a dynamic view through its base view, SYS.V_$SESSION for V$SESSION.
    if (owner == u"SYS" && (name.startsWith(QLatin1String("V_$")) || name.startsWith(QLatin1String("GV_$"))))
        name.replace(QLatin1String("_$"), QLatin1String("$"));
    const ObjectInfo* o = m_cat->resolveSynonym(m_cat->object(owner, name));
    // PUBLIC is tried for a name written without an owner. From here on o is the object behind any
    // synonym, so grants are recorded under its real owner and name.
    if (!o && s.object.size() == 1)
        o = m_cat->resolveSynonym(m_cat->object(QStringLiteral("PUBLIC"), s.object.back().name));
    if (!o) raiseOra(ora::tableOrViewDoesNotExist);
    QStringList privs;
    for (const QString& p : s.privileges) {
        const QStringList named = p == u"ALL" ? allPrivileges(o->type) : QStringList{p};
        for (const QString& n : named) {
            const quint16 bit = objectPrivilegeBit(n);
            if (!bit) raiseOra(ora::invalidPrivilege);
            checkPrivilegeFits(o->type, bit);
            // Keeps a privilege from being handled twice when the list repeats it, as in ALL,
            // SELECT.
            if (!privs.contains(n)) privs << n;
        }
    }
    // The owner grants its objects; anyone else needs the grant option (its own, not a role's) or GRANT
    // ANY OBJECT PRIVILEGE, and an object it may not see does not exist for it.
    const bool owns = o->owner == m_user;
    const bool grantsAny =
        m_user == u"SYS" || m_cat->hasSystemPrivilege(m_user, QStringLiteral("GRANT ANY OBJECT PRIVILEGE"));
    if (!owns && !grantsAny) {
        if (!m_cat->visible(m_user, *o)) raiseOra(ora::tableOrViewDoesNotExist);
        if (!s.revoke) {
            // The bits are those the caller holds with the grant option. One privilege outside
            // them refuses the whole statement.
            const quint16 grantable = m_cat->directGrants(m_user, o->owner, o->name, true);
            for (const QString& p : privs)
                if (!(grantable & objectPrivilegeBit(p))) raiseOra(ora::insufficientPrivileges);
        }
    }
    for (const Ident& g : s.grantees) {
        if (g.name == m_user) raiseOra(ora::grantToYourself);
        if (!s.revoke && s.withOption && m_cat->isRole(g.name)) raiseOra(ora::grantOptionToRole);
    }
    if (!s.revoke) {
        // A grant under GRANT ANY OBJECT PRIVILEGE is the owner's, as Oracle records it.
        const bool ownGrant = owns || m_cat->directGrants(m_user, o->owner, o->name, true);
        // For a caller with GRANT ANY OBJECT PRIVILEGE and no grantable privilege of its own on a
        // table of SCOTT, the grantor is SCOTT. The owner can then revoke the grant, since revokes
        // match on the grantor.
        const QString grantor = ownGrant || !grantsAny ? m_user : o->owner;
        for (const Ident& g : s.grantees)
            for (const QString& p : privs) {
                // A repeated grant can raise the option but not lower it: NO followed by YES gives
                // YES, and YES followed by NO stays YES. Taking it away needs a revoke.
                Stmt i(m_db,
                       "INSERT INTO zdb_tab_privs(grantee, owner, table_name, grantor, privilege, grantable) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(grantee, owner, table_name, grantor, "
                       "privilege) DO UPDATE SET grantable = CASE WHEN ?6 = 'YES' THEN 'YES' ELSE "
                       "grantable END");
                i.bind(1, g.name)
                    .bind(2, o->owner)
                    .bind(3, o->name)
                    .bind(4, grantor)
                    .bind(5, p)
                    .bind(6, option);
                i.exec();
            }
        return;
    }
    // A revoke takes back the revoker's own grants (with GRANT ANY OBJECT PRIVILEGE also the owner's), and
    // with them what the grantee passed on with the grant option, when it holds that option no more.
    const QString ownerGrants = grantsAny && !owns ? o->owner : m_user;
    int revoked = 0;
    // Follows a privilege down the chain of grantors. If A loses it after granting it to B, who
    // granted it to C, A's row for B goes first and then B's row for C. The lambda is held in a
    // std::function so that it can call itself.
    std::function<void(const QString&, const QString&)> cascade = [&](const QString& grantee,
                                                                      const QString& p) {
        // A grantee who still has the grant option from another grantor keeps the right to pass
        // the privilege on, so the chain below stays.
        Stmt still(m_db, "SELECT 1 FROM zdb_tab_privs WHERE grantee = ? AND owner = ? AND table_name = ? AND "
                         "privilege = ? AND grantable = 'YES'");
        still.bind(1, grantee).bind(2, o->owner).bind(3, o->name).bind(4, p);
        if (still.step()) return;
        QStringList passedTo;
        Stmt q(m_db,
               "SELECT grantee FROM zdb_tab_privs WHERE grantor = ? AND owner = ? AND table_name = ? AND "
               "privilege = ?");
        q.bind(1, grantee).bind(2, o->owner).bind(3, o->name).bind(4, p);
        while (q.step())
            passedTo << q.text(0);
        // The grantees were read before this delete, since their names are gone afterwards.
        // Deleting before going deeper also ends the recursion when grants form a circle: a second
        // visit finds no rows.
        Stmt d(m_db, "DELETE FROM zdb_tab_privs WHERE grantor = ? AND owner = ? AND table_name = ? AND "
                     "privilege = ?");
        d.bind(1, grantee).bind(2, o->owner).bind(3, o->name).bind(4, p).exec();
        for (const QString& next : passedTo)
            if (next != o->owner) cascade(next, p);
    };
    for (const Ident& g : s.grantees)
        for (const QString& p : privs) {
            Stmt d(m_db, "DELETE FROM zdb_tab_privs WHERE grantee = ? AND owner = ? AND table_name = ? AND "
                         "privilege = ? AND grantor IN (?, ?)");
            d.bind(1, g.name)
                .bind(2, o->owner)
                .bind(3, o->name)
                .bind(4, p)
                .bind(5, m_user)
                .bind(6, ownerGrants);
            d.exec();
            // sqlite3_changes reports the latest statement, so it must be read before cascade runs
            // further deletes.
            const int n = sqlite3_changes(m_db);
            if (n == 0 && s.privileges.front() != u"ALL") raiseOra(ora::revokeNotGranted);
            revoked += n;
            if (n > 0) cascade(g.name, p);
        }
    // Reached with 0 after REVOKE ALL when no privilege was held. One deleted row is enough for
    // REVOKE ALL to succeed, while a missing privilege listed by name has already raised above.
    if (revoked == 0) raiseOra(ora::revokeNotGranted);
}

} // namespace zu::db::embedded
