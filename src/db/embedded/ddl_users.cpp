#include "db/embedded/ddl_p.h"

namespace zu::db::embedded {

void Ddl::user(const UserStmt& s) {
    const QString name = s.name.name;
    if (s.k == UserStmt::K::Create) {
        if (m_cat->user(name) || m_cat->isRole(name)) raiseOra(ora::userNameConflicts, name);
        const QString salt = newSalt();
        Stmt u(
            m_db,
            "INSERT INTO zdb_users(username, salt, hash, created, default_tablespace, temporary_tablespace, "
            "account_status) VALUES (?,?,?,?,?,?,?)");
        u.bind(1, name).bind(2, salt).bind(3, passwordHash(salt, *s.password)).bind(4, m_now);
        u.bind(5, s.defaultTablespace ? s.defaultTablespace->name : QStringLiteral("USERS"));
        u.bind(6, s.temporaryTablespace ? s.temporaryTablespace->name : QStringLiteral("TEMP"));
        u.bind(7, s.lock.value_or(false) ? QStringLiteral("LOCKED") : QStringLiteral("OPEN"));
        u.exec();
        return;
    }
    if (!m_cat->user(name)) raiseOra(ora::userDoesNotExist, name);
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
    if (s.lock) {
        Stmt u(m_db, "UPDATE zdb_users SET account_status = ?, lock_date = ? WHERE username = ?");
        u.bind(1, *s.lock ? QStringLiteral("LOCKED") : QStringLiteral("OPEN"));
        if (*s.lock) u.bind(2, m_now);
        u.bind(3, name).exec();
    }
}

void Ddl::role(const RoleStmt& s) {
    if (m_cat->user(s.name.name) || m_cat->isRole(s.name.name)) raiseOra(ora::roleNameConflicts, s.name.name);
    Stmt r(m_db, "INSERT INTO zdb_roles(role) VALUES (?)");
    r.bind(1, s.name.name).exec();
}

void Ddl::grant(const GrantStmt& s) {
    for (const Ident& g : s.grantees)
        if (g.name != u"PUBLIC" && !m_cat->user(g.name) && !m_cat->isRole(g.name))
            raiseOra(ora::userOrRoleDoesNotExist, g.name);
    const QString option = s.withOption ? QStringLiteral("YES") : QStringLiteral("NO");
    if (!s.object.empty()) {
        const QString owner = ownerOf(s.object);
        QString name = s.object.back().name;
        // Oracle grants a dynamic view through its base view, SYS.V_$SESSION for V$SESSION.
        if (owner == u"SYS" &&
            (name.startsWith(QLatin1String("V_$")) || name.startsWith(QLatin1String("GV_$"))))
            name.replace(QLatin1String("_$"), QLatin1String("$"));
        const ObjectInfo* o = m_cat->resolveSynonym(m_cat->object(owner, name));
        if (!o && s.object.size() == 1)
            o = m_cat->resolveSynonym(m_cat->object(QStringLiteral("PUBLIC"), s.object.back().name));
        if (!o) raiseOra(ora::tableOrViewDoesNotExist);
        QStringList privs;
        for (const QString& p : s.privileges) {
            if (p == u"ALL")
                privs << QStringLiteral("ALTER") << QStringLiteral("DELETE") << QStringLiteral("INDEX")
                      << QStringLiteral("INSERT") << QStringLiteral("REFERENCES") << QStringLiteral("SELECT")
                      << QStringLiteral("UPDATE");
            else
                privs << p;
        }
        for (const Ident& g : s.grantees) {
            if (g.name == m_user) raiseOra(ora::grantToYourself);
            for (const QString& p : privs) {
                if (s.revoke) {
                    Stmt d(m_db, "DELETE FROM zdb_tab_privs WHERE grantee = ? AND owner = ? AND table_name = "
                                 "? AND privilege = ?");
                    d.bind(1, g.name).bind(2, o->owner).bind(3, o->name).bind(4, p).exec();
                    if (sqlite3_changes(m_db) == 0 && s.privileges.front() != u"ALL")
                        raiseOra(ora::revokeNotGranted);
                } else {
                    Stmt i(m_db, "INSERT OR REPLACE INTO zdb_tab_privs(grantee, owner, table_name, grantor, "
                                 "privilege, "
                                 "grantable) VALUES (?,?,?,?,?,?)");
                    i.bind(1, g.name)
                        .bind(2, o->owner)
                        .bind(3, o->name)
                        .bind(4, m_user)
                        .bind(5, p)
                        .bind(6, option)
                        .exec();
                }
            }
        }
        return;
    }
    for (const QString& p : s.privileges) {
        const bool role = m_cat->isRole(p);
        for (const Ident& g : s.grantees) {
            if (role) {
                if (s.revoke) {
                    Stmt d(m_db, "DELETE FROM zdb_role_privs WHERE grantee = ? AND granted_role = ?");
                    d.bind(1, g.name).bind(2, p).exec();
                    if (sqlite3_changes(m_db) == 0) raiseOra(ora::roleNotGranted, p, g.name);
                } else {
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
                    if (sqlite3_changes(m_db) == 0) raiseOra(ora::systemPrivilegesNotGranted, g.name);
                } else {
                    Stmt i(m_db, "INSERT OR REPLACE INTO zdb_sys_privs(grantee, privilege, admin_option) "
                                 "VALUES (?,?,?)");
                    i.bind(1, g.name).bind(2, p).bind(3, option).exec();
                }
            }
        }
    }
}

} // namespace zu::db::embedded
