/*
 * Decides what a user may do with an object and whether the user sees it at all. rights() collects
 * the grants of a user and its holders into one UserRights and caches it in the catalog. access()
 * settles owners and the objects of SYS first and then weighs those rights, with a table of ANY
 * privileges standing in for object grants. visible() follows dependent objects to the one they
 * belong to and asks access() there. Privileges travel as bit masks, and one matching bit is
 * enough.
 */
#include "db/embedded/catalog.h"
#include "db/embedded/views.h"

// Who may use which object: the object privileges and the ANY privileges that stand for them. Weighed
// when a statement is translated; a new dictionary (every GRANT and REVOKE makes one) weighs afresh.
namespace zu::db::embedded {

namespace {

// Must give the same key as key() in catalog.cpp, which load() uses to store the object grants.
QString objectKey(const QString& owner, const QString& name) {
    return owner + u'\x1f' + name;
}

// One rule: holding the system privilege called name gives the object privilege bit on objects of
// that type. TABLE and VIEW need separate rows, since the type is compared exactly.
struct AnyPrivilege {
    const char* type;
    quint16 privilege;
    const char* name;
};

// The system privileges that give an object privilege on every object of a kind.
const AnyPrivilege kAnyPrivileges[] = {
    {"TABLE", objpriv::Select, "SELECT ANY TABLE"},
    {"VIEW", objpriv::Select, "SELECT ANY TABLE"},
    {"TABLE", objpriv::Insert, "INSERT ANY TABLE"},
    {"VIEW", objpriv::Insert, "INSERT ANY TABLE"},
    {"TABLE", objpriv::Update, "UPDATE ANY TABLE"},
    {"VIEW", objpriv::Update, "UPDATE ANY TABLE"},
    {"TABLE", objpriv::Delete, "DELETE ANY TABLE"},
    {"VIEW", objpriv::Delete, "DELETE ANY TABLE"},
    {"TABLE", objpriv::Alter, "ALTER ANY TABLE"},
    {"TABLE", objpriv::Index, "CREATE ANY INDEX"},
    {"SEQUENCE", objpriv::Select, "SELECT ANY SEQUENCE"},
    {"SEQUENCE", objpriv::Alter, "ALTER ANY SEQUENCE"},
    {"PACKAGE", objpriv::Execute, "EXECUTE ANY PROCEDURE"},
    {"PROCEDURE", objpriv::Execute, "EXECUTE ANY PROCEDURE"},
    {"FUNCTION", objpriv::Execute, "EXECUTE ANY PROCEDURE"},
};

// Whether an ANY privilege of the rights covers the privileges on an object of the type.
bool anyPrivilege(const UserRights& r, const QString& type, quint16 privileges) {
    // The privileges are a mask, and a rule applies if it shares a bit with it. Passing 0xffff
    // therefore asks for any ANY privilege on this type.
    if (r.systemPrivileges.isEmpty()) return false;
    for (const AnyPrivilege& a : kAnyPrivileges)
        if ((a.privilege & privileges) && type == QLatin1String(a.type) &&
            r.systemPrivileges.contains(QLatin1String(a.name)))
            return true;
    return false;
}

} // namespace

// An unknown name gives 0, the default of quint16, which adds nothing when load() combines it into
// a grant.
quint16 objectPrivilegeBit(const QString& name) {
    static const QHash<QString, quint16> bits = {
        {QStringLiteral("SELECT"), objpriv::Select},         {QStringLiteral("INSERT"), objpriv::Insert},
        {QStringLiteral("UPDATE"), objpriv::Update},         {QStringLiteral("DELETE"), objpriv::Delete},
        {QStringLiteral("ALTER"), objpriv::Alter},           {QStringLiteral("INDEX"), objpriv::Index},
        {QStringLiteral("REFERENCES"), objpriv::References}, {QStringLiteral("EXECUTE"), objpriv::Execute},
    };
    return bits.value(name);
}

// The rights of a user are worked out on first request and shared afterwards. A cached entry never
// needs clearing, because the catalog it was built from does not change.
std::shared_ptr<const UserRights> Catalog::rights(const QString& user, bool definer) const {
    // A definer's rights leave roles out, so they need a cache entry of their own beside the
    // user's normal one.
    const QString cacheKey = definer ? user + QStringLiteral("\x1f"
                                                             "definer")
                                     : user;
    {
        // The lock covers only the lookup and, later, the insert. Two threads may work out the
        // same rights at once; both get equal results, and the later insert replaces the earlier.
        std::lock_guard lock(m_rightsMutex);
        if (auto it = m_rights.constFind(cacheKey); it != m_rights.cend()) return *it;
    }
    auto r = std::make_shared<UserRights>();
    const QSet<QString> all = holders(user);
    const UserInfo* info = this->user(user);
    r->all =
        user == u"SYS" || user == u"SYSTEM" || (info && info->sysdba) || all.contains(QStringLiteral("DBA"));
    r->holders = definer ? QSet<QString>{user, QStringLiteral("PUBLIC")} : all;
    for (const QString& h : r->holders) {
        for (auto it = m_sysPrivs.constFind(h); it != m_sysPrivs.cend() && it.key() == h; ++it)
            r->systemPrivileges.insert(*it);
        // Grants from several holders add up: SELECT (1) through PUBLIC and INSERT (2) through a
        // role give 3 for the object.
        if (auto g = m_objectGrants.constFind(h); g != m_objectGrants.cend())
            for (auto it = g->cbegin(); it != g->cend(); ++it)
                r->objects[it.key()] |= it->privileges;
    }
    std::lock_guard lock(m_rightsMutex);
    m_rights.insert(cacheKey, r);
    return r;
}

// The order of the checks matters: ownership comes first, then the rules for SYS, and only then
// the collected rights. The privilege may be a mask, of which one bit is enough.
Access Catalog::access(const QString& user, const ObjectInfo& o, quint16 privilege, bool definer) const {
    if (o.owner == user) return Access::Granted;
    if (o.owner == u"SYS") {
        // The engine's views: the catalog's for its readers, the others (ALL_, DICT, DUAL ...) and the
        // engine's packages for everyone to read and run.
        if (isCatalogView(o.name)) {
            // A user who may not read the view is told nothing of it; a reader who asks for
            // something other than SELECT learns that the view exists.
            if (!maySelectSystemView(user, o.name)) return Access::Hidden;
            return privilege & objpriv::Select ? Access::Granted : Access::Denied;
        }
        // Other privileges on these objects, such as INSERT, fall through to the ordinary check.
        if (privilege & (objpriv::Select | objpriv::Execute)) return Access::Granted;
    }
    const std::shared_ptr<const UserRights> r = rights(user, definer);
    if (r->all) return Access::Granted;
    const quint16 held = r->objects.value(objectKey(o.owner, o.name));
    if ((held & privilege) || anyPrivilege(*r, o.type, privilege)) return Access::Granted;
    // Some other privilege is enough to know of the object. With only SELECT (1) held, a request
    // for INSERT (2) gives 1 & 2 = 0 above but a non-zero held here, so the answer is Denied and
    // not Hidden.
    if (held || anyPrivilege(*r, o.type, 0xffff)) return Access::Denied;
    // A definer sees what its roles show it, but may not use it.
    return definer && access(user, o, privilege, false) != Access::Hidden ? Access::Denied : Access::Hidden;
}

// An object owned by PUBLIC is visible whatever it points to. The recursion ends because
// resolveSynonym() does not return a synonym.
bool Catalog::visible(const QString& user, const ObjectInfo& o) const {
    if (o.owner == user || o.owner == u"PUBLIC") return true;
    if (o.type == u"INDEX" || o.type == u"TRIGGER") {
        const ObjectInfo* table = object(o.tableOwner, o.tableName);
        return table && visible(user, *table);
    }
    if (o.type == u"PACKAGE BODY") {
        const ObjectInfo* package = object(o.owner, o.name, QStringLiteral("PACKAGE"));
        return package && visible(user, *package);
    }
    if (o.type == u"SYNONYM") {
        const ObjectInfo* target = resolveSynonym(&o);
        return target && visible(user, *target);
    }
    // The full mask makes every privilege count, so the result is Hidden only if the user has
    // nothing on the object.
    return access(user, o, 0xffff) != Access::Hidden;
}

// Reads the grantee's own entry without roles or PUBLIC, unlike rights(). A missing grantee or
// object gives 0.
quint16 Catalog::directGrants(const QString& grantee, const QString& owner, const QString& name,
                              bool grantable) const {
    auto g = m_objectGrants.constFind(grantee);
    if (g == m_objectGrants.cend()) return 0;
    const Grants held = g->value(objectKey(owner, name));
    return grantable ? held.grantable : held.privileges;
}

} // namespace zu::db::embedded
