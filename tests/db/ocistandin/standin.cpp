// A stand-in for the Oracle client library: the entry points the client driver uses, implemented on the
// embedded instance. It is strict where a real client would fail or misbehave: a handle of the wrong type, a
// freed or released handle, a bind or define of the wrong size, a fetch out of sequence, a LOB call on an
// empty locator all fail with the error the interface documents, through the error handle where there is
// one. Net service names resolve through the same tnsnames.ora a client would read; the descriptor's
// SERVICE_NAME (or SID), or an easy-connect text's service, names the embedded instance in the instances
// folder (ZURODUD_INSTANCES, else the programs' setting).
#include "db/core/error.h"
#include "db/embedded/driver.h"
#include "db/instances.h"
#include "db/oci/connection.h"
#include "db/oci/ociapi.h"
#include "db/oci/tnsnames.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTime>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>

using namespace zu::db;
using namespace zu::db::oci::api;

#if defined(_WIN32)
// C linkage keeps the names unmangled, so that each entry point can be found in the built library
// under the name the interface gives it.
#define STANDIN_EXPORT extern "C" __declspec(dllexport)
#else
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Base of everything the caller holds as an opaque pointer. The type tag is what as() compares
// before it casts down, and the virtual destructor lets destroy() delete through the base. The
// pointers travel as void* and come back as Handle*, so a derived type must keep Handle as its
// first base, at the same address.
struct Handle {
    explicit Handle(ub4 t) : type(t) {}
    virtual ~Handle() = default;
    ub4 type;
};

struct Env : Handle {
    Env() : Handle(OCI_HTYPE_ENV) {}
};

// Holds the error of the last call that was given this handle. Code 0 means no error, and
// OCIErrorGet then answers OCI_NO_DATA; the message is kept as UTF-8 bytes, ready to be copied
// out.
struct Err : Handle {
    Err() : Handle(OCI_HTYPE_ERROR) {}
    int code = 0;
    QByteArray message;
};

// The instance name is filled in by OCIServerAttach once the connect text is resolved.
// OCIServerDetach only lowers the flag, so it is attached, not the name, that tells whether a
// logon may use this server.
struct Server : Handle {
    Server() : Handle(OCI_HTYPE_SERVER) {}
    QString instance;
    bool attached = false;
};

// User and password arrive through OCIAttrSet as UTF-8 bytes and wait here for OCISessionBegin. A
// non-null connection is what "logged on" means to every call that checks for it.
struct Session : Handle {
    Session() : Handle(OCI_HTYPE_SESSION) {}
    QByteArray user;
    QByteArray password;
    std::unique_ptr<driver::Connection> connection;
    // Atomic because a break is meant to come from another thread than the one that is executing
    // or fetching; broken() takes the flag and lowers it in one step.
    std::atomic<bool> broken{false};
};

struct Stmt;

// Ties a server, a session and the statement cache together. Server and session are borrowed
// pointers that the caller allocates and frees; the cached statements belong to the context, which
// must destroy them itself.
struct SvcCtx : Handle {
    SvcCtx() : Handle(OCI_HTYPE_SVCCTX) {}
    Server* server = nullptr;
    Session* session = nullptr;
    bool cache = false;
    ub4 cacheSize = 0;
    // Released statements by their exact SQL text. It is a multimap because the same text can be
    // prepared twice before either statement is released, and both may then come back to the
    // cache.
    std::multimap<QString, Stmt*> cached;
};

// Remembers where the caller's value, indicator and length are, not what they hold. OCIStmtExecute
// reads them at that moment and writes results back through the same addresses, so that memory
// must stay valid until the execution is over.
struct BindH : Handle {
    BindH() : Handle(OCI_HTYPE_BIND) {}
    QString name;
    void* value = nullptr;
    sb4 size = 0;
    ub2 dty = 0;
    sb2* ind = nullptr;
    ub2* alen = nullptr;
};

// With plain fetching, value, ind and rlen are the starts of arrays with one element per row, and
// size is the width of one element. With a dynamic define, size is instead the largest total
// length accepted for a value.
struct DefineH : Handle {
    DefineH() : Handle(OCI_HTYPE_DEFINE) {}
    void* value = nullptr;
    sb4 size = 0;
    ub2 dty = 0;
    sb2* ind = nullptr;
    ub2* rlen = nullptr;
    bool dynamic = false; // OCI_DYNAMIC_FETCH: the buffers come from the callback, piece by piece
    OCICallbackDefine callback = nullptr;
    void* context = nullptr;
};

// Owns its bind and define handles, binds by upper-case name without the colon and defines by
// position from 1. The cursor is opened by the first execution and kept for later ones, even while
// the statement lies in the cache. The executed flag is raised only for a query, so it also means
// that there are columns to describe and rows to fetch.
struct Stmt : Handle {
    Stmt() : Handle(OCI_HTYPE_STMT) {}
    SvcCtx* svc = nullptr;
    QString sql;
    ub2 stmtType = 0;
    QStringList names;
    std::unique_ptr<driver::Cursor> cursor;
    std::map<QString, BindH*> binds;
    std::map<ub4, DefineH*> defines;
    bool executed = false;
    bool ended = false;
    // Counts the rows of the latest OCIStmtFetch2 call alone, since each call starts again from 0;
    // rowCount holds the rows a statement other than a query processed, and is 0 after a query is
    // executed.
    ub4 rowsFetched = 0;
    ub4 rowCount = 0;
};

struct Descriptor : Handle {
    explicit Descriptor(ub4 t) : Handle(t) {}
};

// Carries its own copy of the column. The UTF-8 name is stored as well because OCIAttrGet hands
// out a pointer into it, which stays good until this descriptor is freed.
struct Param : Descriptor {
    Param() : Descriptor(OCI_DTYPE_PARAM) {}
    driver::Column column;
    QByteArray name;
};

// A locator. With neither member set it is empty, and lobOf() refuses it. The LOB calls look at
// bytes first, so a fetched BLOB is answered from them and never reaches the lob handle.
struct Lob : Descriptor {
    Lob() : Descriptor(OCI_DTYPE_LOB) {}
    std::shared_ptr<LobHandle> lob;
    // A fetched BLOB: its bytes, read only.
    std::optional<QByteArray> bytes;
};

// A LOB the engine handed over as its text (a query's CLOB column): read only, as a fetched LOB is
// until its row is locked.
class FetchedLob : public LobHandle {
public:
    explicit FetchedLob(QString text) : m_text(std::move(text)) {}
    QString read() override { return m_text; }
    void write(const QString&) override {
        throw EOracleError::ora(22920, QStringLiteral("row containing the LOB value is not locked"));
    }
    // Counts UTF-16 units, as all the text LOB amounts here do, not UTF-8 bytes: a LOB of "a" and
    // a euro sign has length 2, though it takes 4 bytes in the caller's buffer.
    qint64 length() override { return m_text.size(); }

private:
    QString m_text;
};

// Every live handle and descriptor: a pointer that is not here (never made, or freed) is refused.
std::mutex registryLock;
// The set has no locking of its own: hold registryLock for as long as the returned reference is
// used.
std::set<Handle*>& live() {
    static std::set<Handle*> s;
    return s;
}

// Registers the object before its pointer leaves this function, since as() refuses a pointer that
// is not in the set. Only the insertion is under the lock, not the construction.
template <typename T> T* make() {
    auto* h = new T;
    const std::lock_guard<std::mutex> g(registryLock);
    live().insert(h);
    return h;
}

// Takes the handle out of the set before deleting it, so that no lookup can find an object being
// torn down, and deletes outside the lock, so that destructors such as that of a statement's
// cursor do not run under it. A cached statement is not in the set; erasing it there does nothing.
// A statement's binds and defines are not freed here: call dropBindsAndDefines() first.
void destroy(Handle* h) {
    {
        const std::lock_guard<std::mutex> g(registryLock);
        live().erase(h);
    }
    delete h;
}

// Turns a caller's pointer into a typed handle, or nullptr when it is null, unknown or of another
// type. Entry points pass each incoming handle through here before using it. With T = Handle and
// the type the caller claims, it serves as a mere check that the handle is live and of that type.
template <typename T> T* as(const void* p, ub4 type) {
    auto* h = static_cast<Handle*>(const_cast<void*>(p));
    const std::lock_guard<std::mutex> g(registryLock);
    // The order matters: the set is searched by address alone, and only a pointer found there is
    // dereferenced for its type. Reading the type first would touch memory that may already be
    // freed.
    if (!p || !live().contains(h) || h->type != type) return nullptr;
    return static_cast<T*>(h);
}

// Stores the error and gives OCI_ERROR, so that an entry point can fail with a single return.
// Without an error handle the result is the same and only the details are lost.
sword fail(Err* err, int code, const QString& text) {
    if (!err) return OCI_ERROR;
    err->code = code;
    err->message = EOracleError::ora(code, text).message().toUtf8();
    return OCI_ERROR;
}

sword fail(Err* err, const EOracleError& e) {
    if (!err) return OCI_ERROR;
    err->code = e.ErrorCode();
    err->message = e.message().toUtf8();
    return OCI_ERROR;
}

// Entry points call this as soon as the error handle is known to be valid. Otherwise OCIErrorGet
// would report an older failure after a success, and the LOB calls, which test the code after
// lobOf(), would take the old code for a new one.
void clear(Err* err) {
    err->code = 0;
    err->message.clear();
}

// Classifies by the first word, past blanks and opening parentheses: "(select 1 from dual)" gives
// SELECT. WITH counts as a query too. A word that is not in the table, such as GRANT, gives 0,
// which OCIStmtExecute handles as a statement without rows.
ub2 statementType(const QString& sql) {
    static const QRegularExpression word(QStringLiteral(R"(^[\s(]*([A-Za-z]+))"));
    const QString w = word.match(sql).captured(1).toUpper();
    static const std::map<QString, ub2> types = {
        {"SELECT", OCI_STMT_SELECT},   {"WITH", OCI_STMT_SELECT},   {"UPDATE", OCI_STMT_UPDATE},
        {"DELETE", OCI_STMT_DELETE},   {"INSERT", OCI_STMT_INSERT}, {"CREATE", OCI_STMT_CREATE},
        {"DROP", OCI_STMT_DROP},       {"ALTER", OCI_STMT_ALTER},   {"BEGIN", OCI_STMT_BEGIN},
        {"DECLARE", OCI_STMT_DECLARE}, {"CALL", OCI_STMT_CALL},     {"MERGE", OCI_STMT_MERGE}};
    const auto it = types.find(w);
    return it == types.end() ? 0 : it->second;
}

// Types without a case of their own are described as SQLT_CHR. A Raw is SQLT_BIN here; OCIAttrGet
// tells a LONG RAW apart before it asks, because that depends on the column's size and not on its
// type.
ub2 sqltOf(DataType t) {
    switch (t) {
    case DataType::Char:
        return SQLT_AFC;
    case DataType::Number:
        return SQLT_NUM;
    case DataType::Date:
        return SQLT_DAT;
    case DataType::Clob:
        return SQLT_CLOB;
    case DataType::Blob:
        return SQLT_BLOB;
    case DataType::Long:
        return SQLT_LNG;
    case DataType::Raw:
        return SQLT_BIN;
    case DataType::Rowid:
        return SQLT_RDD;
    default:
        return SQLT_CHR;
    }
}

// The sizes that binds and defines may have, by type. A date is 7 bytes, and a LOB's buffer holds
// a locator pointer, hence the size of a pointer. Text and binary types accept 0, which suits an
// empty bind; OCIDefineByPos rejects 0 itself. A type not listed fits no size, so both calls
// refuse it.
bool sizeFits(ub2 dty, sb4 size) {
    switch (dty) {
    case SQLT_INT:
        return size == 1 || size == 2 || size == 4 || size == 8;
    case SQLT_FLT:
        return size == 4 || size == 8;
    case SQLT_DAT:
        return size == 7;
    case SQLT_CLOB:
    case SQLT_BLOB:
        return size == sizeof(void*);
    case SQLT_CHR:
    case SQLT_STR:
    case SQLT_LNG:
    case SQLT_BIN:
    case SQLT_LBI:
    case SQLT_AFC:
        return size >= 0;
    default:
        return false;
    }
}

// Writes Oracle's 7-byte date: century and year of the century each with 100 added, then month and
// day as they are, then hour, minute and second each with 1 added. 15 March 2024 13:45:30 becomes
// 120, 124, 3, 15, 14, 46, 31.
void putDate(const QDateTime& dt, unsigned char* out) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    out[0] = static_cast<unsigned char>(d.year() / 100 + 100);
    out[1] = static_cast<unsigned char>(d.year() % 100 + 100);
    out[2] = static_cast<unsigned char>(d.month());
    out[3] = static_cast<unsigned char>(d.day());
    out[4] = static_cast<unsigned char>(t.hour() + 1);
    out[5] = static_cast<unsigned char>(t.minute() + 1);
    out[6] = static_cast<unsigned char>(t.second() + 1);
}

// The reverse of putDate(): 120 and 124 give 20 * 100 + 24 = 2024. Bytes that make no real date or
// time, such as an hour byte of 0, which would be hour -1, give an invalid QDateTime;
// OCIStmtExecute turns that into ORA-01858.
QDateTime getDate(const unsigned char* in) {
    const int year = (in[0] - 100) * 100 + (in[1] - 100);
    const QDate d(year, in[2], in[3]);
    const QTime t(in[4] - 1, in[5] - 1, in[6] - 1);
    if (!d.isValid() || !t.isValid()) return {};
    return Value::fromDateTime(d, t).dateTime();
}

// Text of a number, independent of the locale. A float gets the fewest digits that read back as
// the same double, so 0.1 comes out as "0.1" and not with the digits of its binary error.
QString numberText(const Value& v) {
    if (v.kind() == Value::Kind::Integer) return QString::number(v.integer());
    if (v.kind() == Value::Kind::Float) return QString::number(v.real(), 'g', QLocale::FloatingPointShortest);
    return v.AsString();
}

// A value into a caller's buffer of type dty and size; false (and the error) when it does not fit.
bool store(Err* err, const Value& v, ub2 dty, void* buf, sb4 size, sb2* ind, ub2* len) {
    // A NULL can only be told through the indicator, so without one the call fails with ORA-01405.
    // The value buffer is left as it was; only the indicator and the length are written.
    if (v.IsNull()) {
        if (!ind) {
            fail(err, 1405, QStringLiteral("fetched column value is NULL"));
            return false;
        }
        *ind = -1;
        if (len) *len = 0;
        return true;
    }
    if (ind) *ind = 0;
    switch (dty) {
    // The bytes are copied and not assigned through a typed pointer, because the caller's buffer
    // arrives as void* with no promise of alignment.
    case SQLT_INT: {
        const qint64 i = v.AsInteger();
        if (size == 8)
            std::memcpy(buf, &i, 8);
        else if (size == 4) {
            const std::int32_t x = static_cast<std::int32_t>(i);
            std::memcpy(buf, &x, 4);
        } else if (size == 2) {
            const std::int16_t x = static_cast<std::int16_t>(i);
            std::memcpy(buf, &x, 2);
        } else {
            const std::int8_t x = static_cast<std::int8_t>(i);
            std::memcpy(buf, &x, 1);
        }
        if (len) *len = static_cast<ub2>(size);
        return true;
    }
    case SQLT_FLT: {
        const double d = v.AsFloat();
        if (size == 8)
            std::memcpy(buf, &d, 8);
        else {
            const float f = static_cast<float>(d);
            std::memcpy(buf, &f, 4);
        }
        if (len) *len = static_cast<ub2>(size);
        return true;
    }
    // Nothing is converted to a date here: text that looks like one still fails with ORA-00932.
    case SQLT_DAT:
        if (v.kind() != Value::Kind::Date) {
            fail(err, 932, QStringLiteral("inconsistent datatypes: expected DATE got %1").arg(v.AsString()));
            return false;
        }
        putDate(v.dateTime(), static_cast<unsigned char*>(buf));
        if (len) *len = 7;
        return true;
    case SQLT_BIN: {
        const QByteArray raw = v.kind() == Value::Kind::Raw ? v.raw() : v.AsString().toUtf8();
        if (raw.size() > size) {
            fail(err, 1406, QStringLiteral("fetched column value was truncated"));
            return false;
        }
        std::memcpy(buf, raw.constData(), static_cast<size_t>(raw.size()));
        if (len) *len = static_cast<ub2>(raw.size());
        return true;
    }
    default: { // text
        // A UTF-16 unit takes at most 3 bytes in UTF-8 (a surrogate pair takes 4 for its two
        // units), so three times the length is a sure upper bound: 20 units always fit into 60
        // bytes. Longer text may still fit, and goes the slower way below, where the encoded bytes
        // are counted.
        if (v.kind() == Value::Kind::Text && v.text().size() * 3 <= size) {
            // Short enough in any case: encoded straight into the caller's buffer.
            QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
            char* end = utf8.appendToBuffer(static_cast<char*>(buf), v.text());
            if (len) *len = static_cast<ub2>(end - static_cast<char*>(buf));
            return true;
        }
        const QByteArray text = (v.isNumber()                   ? numberText(v)
                                 : v.kind() == Value::Kind::Lob ? v.lob()->read()
                                                                : v.AsString())
                                    .toUtf8();
        // A value that is too long is refused whole and the buffer is not touched. OCIStmtExecute
        // recognises this 1406 and reports it as the PL/SQL error instead.
        if (text.size() > size) {
            fail(err, 1406, QStringLiteral("fetched column value was truncated"));
            return false;
        }
        std::memcpy(buf, text.constData(), static_cast<size_t>(text.size()));
        if (len) *len = static_cast<ub2>(text.size());
        return true;
    }
    }
}

// Finds the instance name in a connect text. For easy connect it is the part after the first
// slash, up to a colon: "//host:1521/svc:dedicated" loses its "//", then gives "svc:dedicated" and
// from that "svc". Any other text is looked up in tnsnames.ora regardless of case; the first entry
// of that name decides, its SERVICE_NAME before its SID. An empty result means unresolved, which
// OCIServerAttach reports as ORA-12154.
QString instanceFor(const QString& dblink) {
    const QString name = dblink.trimmed();
    if (oci::isEasyConnect(name)) {
        QString rest = name.startsWith(u"//") ? name.mid(2) : name;
        return rest.section(u'/', 1, 1).section(u':', 0, 0);
    }
    for (const oci::TnsEntry& e : oci::readTnsNames(oci::tnsNamesFile()))
        if (e.name.compare(name, Qt::CaseInsensitive) == 0) {
            const QString service = oci::descriptorValue(e.descriptor, QStringLiteral("SERVICE_NAME"));
            return service.isEmpty() ? oci::descriptorValue(e.descriptor, QStringLiteral("SID")) : service;
        }
    return {};
}

// One engine for the whole process, made on first use and shared by all environments, servers and
// sessions.
embedded::EmbeddedDriver& engine() {
    static embedded::EmbeddedDriver d;
    return d;
}

// The session's call when nobody broke it; a break set meanwhile ends the call with ORA-01013.
bool broken(Session* s, Err* err) {
    // Reading and lowering the flag in one exchange makes a break end exactly one call, and loses
    // none that is set at the same moment. The error handle must be valid if ORA-01013 is to be
    // seen.
    if (s && s->broken.exchange(false)) {
        fail(err, 1013, QStringLiteral("user requested cancel of current operation"));
        return true;
    }
    return false;
}

} // namespace

STANDIN_EXPORT sword OCIEnvNlsCreate(OCIEnv** envp, ub4 mode, void*, void* (*)(void*, size_t),
                                     void* (*)(void*, void*, size_t), void (*)(void*, void*), size_t, void**,
                                     ub2 charset, ub2 ncharset) {
    // There is no error handle yet at this point, so a refusal can only be the bare OCI_ERROR. The
    // memory callbacks are ignored: handles are always made with new.
    if (!envp || (mode & ~OCI_THREADED) != 0) return OCI_ERROR;
    // This client speaks UTF-8 only.
    if (charset != AL32UTF8 || ncharset != AL32UTF8) return OCI_ERROR;
    // Every other handle needs an environment as its parent, so the folder is set before any
    // OCIServerAttach can look for an instance.
    setInstancesFolder(configuredInstancesFolder());
    *envp = reinterpret_cast<OCIEnv*>(make<Env>());
    return OCI_SUCCESS;
}

// Makes only the handles a caller may allocate on its own. Statements come from OCIStmtPrepare2,
// binds from OCIBindByName and defines from OCIDefineByPos. The parent is checked but not
// remembered, so freeing an environment frees none of its handles.
STANDIN_EXPORT sword OCIHandleAlloc(const void* parenth, void** hndlpp, ub4 type, size_t, void**) {
    if (!as<Env>(parenth, OCI_HTYPE_ENV) || !hndlpp) return OCI_INVALID_HANDLE;
    switch (type) {
    case OCI_HTYPE_ERROR:
        *hndlpp = make<Err>();
        return OCI_SUCCESS;
    case OCI_HTYPE_SERVER:
        *hndlpp = make<Server>();
        return OCI_SUCCESS;
    case OCI_HTYPE_SVCCTX:
        *hndlpp = make<SvcCtx>();
        return OCI_SUCCESS;
    case OCI_HTYPE_SESSION:
        *hndlpp = make<Session>();
        return OCI_SUCCESS;
    default:
        return OCI_INVALID_HANDLE;
    }
}

STANDIN_EXPORT sword OCIHandleFree(void* hndlp, ub4 type) {
    Handle* h = as<Handle>(hndlp, type);
    if (!h) return OCI_INVALID_HANDLE;
    // These belong to a statement and end with OCIStmtRelease. Freeing one here would leave a
    // dangling pointer in the statement's maps or in the cache.
    if (type == OCI_HTYPE_STMT || type == OCI_HTYPE_BIND || type == OCI_HTYPE_DEFINE)
        return OCI_INVALID_HANDLE;
    if (type == OCI_HTYPE_SESSION && static_cast<Session*>(h)->connection) return OCI_ERROR; // still begun
    // Cached statements are known to nobody but the context, so they have to go with it. After
    // OCISessionEnd the cache is empty already and the loop does nothing.
    if (type == OCI_HTYPE_SVCCTX)
        for (auto& [text, st] : static_cast<SvcCtx*>(h)->cached)
            destroy(st);
    destroy(h);
    return OCI_SUCCESS;
}

// Only LOB locators are allocated by the caller, and a new one is empty until a fetch or an
// execution puts a LOB into it. Parameter descriptors come from OCIParamGet, but are freed through
// OCIDescriptorFree as well.
STANDIN_EXPORT sword OCIDescriptorAlloc(const void* parenth, void** descpp, ub4 type, size_t, void**) {
    if (!as<Env>(parenth, OCI_HTYPE_ENV) || !descpp || type != OCI_DTYPE_LOB) return OCI_INVALID_HANDLE;
    *descpp = make<Lob>();
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCIDescriptorFree(void* descp, ub4 type) {
    Handle* h = as<Handle>(descp, type);
    if (!h || (type != OCI_DTYPE_LOB && type != OCI_DTYPE_PARAM)) return OCI_INVALID_HANDLE;
    destroy(h);
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCIErrorGet(void* hndlp, ub4 recordno, OraText*, sb4* errcodep, OraText* bufp,
                                 ub4 bufsiz, ub4 type) {
    Err* err = type == OCI_HTYPE_ERROR ? as<Err>(hndlp, OCI_HTYPE_ERROR) : nullptr;
    if (!err || !errcodep || !bufp || bufsiz == 0) return OCI_INVALID_HANDLE;
    // A handle keeps a single error, so record 2 is already OCI_NO_DATA; that ends a caller's loop
    // over the records. Reading does not clear the error, and it can be read again.
    if (recordno != 1 || err->code == 0) return OCI_NO_DATA;
    *errcodep = err->code;
    // One byte is kept for the closing zero: a 50-byte message in a buffer of 20 gives 19 bytes
    // and the zero. The cut counts bytes, so it may fall inside a multi-byte character.
    const size_t n = std::min<size_t>(static_cast<size_t>(err->message.size()), bufsiz - 1);
    std::memcpy(bufp, err->message.constData(), n);
    bufp[n] = 0;
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype,
                                OCIError* errhp) {
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!err) return OCI_INVALID_HANDLE;
    clear(err);
    if (trghndltyp == OCI_HTYPE_SVCCTX) {
        SvcCtx* svc = as<SvcCtx>(trgthndlp, OCI_HTYPE_SVCCTX);
        if (!svc) return OCI_INVALID_HANDLE;
        if (attrtype == OCI_ATTR_SERVER) {
            // The pointer is stored, not owned, so the server handle must outlive its use through
            // this context. A wrong handle leaves the context without a server, and not with the
            // previous one.
            svc->server = as<Server>(attributep, OCI_HTYPE_SERVER);
            return svc->server ? OCI_SUCCESS : OCI_INVALID_HANDLE;
        }
        if (attrtype == OCI_ATTR_SESSION) {
            svc->session = as<Session>(attributep, OCI_HTYPE_SESSION);
            return svc->session ? OCI_SUCCESS : OCI_INVALID_HANDLE;
        }
        // The size alone does not switch caching on: the session must also be begun with
        // OCI_STMT_CACHE.
        if (attrtype == OCI_ATTR_STMTCACHESIZE && attributep) {
            std::memcpy(&svc->cacheSize, attributep, sizeof(ub4));
            return OCI_SUCCESS;
        }
    } else if (trghndltyp == OCI_HTYPE_SESSION) {
        Session* s = as<Session>(trgthndlp, OCI_HTYPE_SESSION);
        if (!s) return OCI_INVALID_HANDLE;
        // The length comes from size, so the text needs no closing zero. The bytes are copied, and
        // the caller may reuse its buffer at once.
        if ((attrtype == OCI_ATTR_USERNAME || attrtype == OCI_ATTR_PASSWORD) && attributep) {
            (attrtype == OCI_ATTR_USERNAME ? s->user : s->password) =
                QByteArray(static_cast<const char*>(attributep), static_cast<qsizetype>(size));
            return OCI_SUCCESS;
        }
    } else if (!as<Handle>(trgthndlp, trghndltyp)) {
        return OCI_INVALID_HANDLE;
    }
    // Reached by a live handle of a type that has no settable attributes here, and by an unknown
    // attribute of a context or session.
    return fail(err, 24315, QStringLiteral("illegal attribute type"));
}

// Each attribute is written in its own width: the statement type and the sizes as ub2, the counts
// as ub4, the precision as sb2, the scale as sb1, the null flag as ub1. The caller's variable must
// have exactly that width, or neighbouring bytes are overwritten or left unset.
STANDIN_EXPORT sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                                ub4 attrtype, OCIError* errhp) {
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!err || !attributep) return OCI_INVALID_HANDLE;
    clear(err);
    if (trghndltyp == OCI_HTYPE_STMT) {
        Stmt* st = as<Stmt>(trgthndlp, OCI_HTYPE_STMT);
        if (!st || !st->svc) return OCI_INVALID_HANDLE;
        ub4 v = 0;
        switch (attrtype) {
        case OCI_ATTR_STMT_TYPE: {
            const ub2 t = st->stmtType;
            std::memcpy(attributep, &t, sizeof t);
            return OCI_SUCCESS;
        }
        case OCI_ATTR_ROW_COUNT:
            v = st->rowCount;
            break;
        case OCI_ATTR_ROWS_FETCHED:
            v = st->rowsFetched;
            break;
        case OCI_ATTR_PARAM_COUNT:
            // The flag also guards the next line: it is raised only after an execution that opened
            // the cursor, so the cursor is not null there.
            if (!st->executed) return fail(err, 24338, QStringLiteral("statement handle not executed"));
            v = static_cast<ub4>(st->cursor->columns().size());
            break;
        default:
            return fail(err, 24315, QStringLiteral("illegal attribute type"));
        }
        std::memcpy(attributep, &v, sizeof v);
        return OCI_SUCCESS;
    }
    if (trghndltyp == OCI_DTYPE_PARAM) {
        Param* p = as<Param>(trgthndlp, OCI_DTYPE_PARAM);
        if (!p) return OCI_INVALID_HANDLE;
        const driver::Column& c = p->column;
        switch (attrtype) {
        case OCI_ATTR_DATA_TYPE: {
            // A RAW without a length is a LONG RAW.
            const ub2 t = c.type == DataType::Raw && c.size == 0 ? SQLT_LBI : sqltOf(c.type);
            std::memcpy(attributep, &t, sizeof t);
            return OCI_SUCCESS;
        }
        case OCI_ATTR_DATA_SIZE:
        // Both attributes give the same number, the column's size as the engine states it, with a
        // negative one reported as 0.
        case OCI_ATTR_CHAR_SIZE: {
            const ub2 s = static_cast<ub2>(std::max(c.size, 0));
            std::memcpy(attributep, &s, sizeof s);
            return OCI_SUCCESS;
        }
        case OCI_ATTR_PRECISION: {
            const sb2 s = static_cast<sb2>(c.precision < 0 ? 0 : c.precision);
            std::memcpy(attributep, &s, sizeof s);
            return OCI_SUCCESS;
        }
        case OCI_ATTR_SCALE: {
            // Negative values stand for "not given". With neither precision nor scale the answer
            // is precision 0 and scale -127, which is how Oracle describes a plain NUMBER. With
            // precision 10 and no scale it is 10 and 0, a NUMBER(10).
            const sb1 s = static_cast<sb1>(c.scale < 0 ? (c.precision < 0 ? -127 : 0) : c.scale);
            std::memcpy(attributep, &s, sizeof s);
            return OCI_SUCCESS;
        }
        case OCI_ATTR_IS_NULL: {
            const ub1 n = c.nullable ? 1 : 0;
            std::memcpy(attributep, &n, sizeof n);
            return OCI_SUCCESS;
        }
        case OCI_ATTR_NAME: {
            if (!sizep) return OCI_INVALID_HANDLE;
            // What is handed out is a pointer into the descriptor, not a copy, with the length
            // beside it. The caller must take the name before it frees the descriptor.
            const OraText* name = reinterpret_cast<const OraText*>(p->name.constData());
            std::memcpy(attributep, &name, sizeof name);
            *sizep = static_cast<ub4>(p->name.size());
            return OCI_SUCCESS;
        }
        default:
            return fail(err, 24315, QStringLiteral("illegal attribute type"));
        }
    }
    if (!as<Handle>(trgthndlp, trghndltyp)) return OCI_INVALID_HANDLE;
    return fail(err, 24315, QStringLiteral("illegal attribute type"));
}

STANDIN_EXPORT sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len,
                                     ub4 mode) {
    Server* srv = as<Server>(srvhp, OCI_HTYPE_SERVER);
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!srv || !err || mode != OCI_DEFAULT) return OCI_INVALID_HANDLE;
    clear(err);
    if (srv->attached) return fail(err, 24309, QStringLiteral("already connected to a server"));
    const QString link = QString::fromUtf8(reinterpret_cast<const char*>(dblink), dblink_len);
    const QString instance = instanceFor(link);
    // No connection is opened here; the instance only has to be one the engine serves. A name that
    // cannot be resolved and an instance that is not served give the same error, as both mean that
    // the text leads nowhere.
    if (instance.isEmpty() || !engine().serves(instance))
        return fail(err, 12154, QStringLiteral("TNS:could not resolve the connect identifier specified"));
    srv->instance = instance;
    srv->attached = true;
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4) {
    Server* srv = as<Server>(srvhp, OCI_HTYPE_SERVER);
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!srv || !err) return OCI_INVALID_HANDLE;
    clear(err);
    if (!srv->attached) return fail(err, 24324, QStringLiteral("service handle not initialized"));
    srv->attached = false;
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt,
                                     ub4 mode) {
    SvcCtx* svc = as<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    Session* s = as<Session>(usrhp, OCI_HTYPE_SESSION);
    if (!svc || !err || !s) return OCI_INVALID_HANDLE;
    clear(err);
    // The order of calls is fixed: attach the server, set it on the context, set user and password
    // on the session, then begin. Out of order, the logon stops here or at the engine.
    if (!svc->server || !svc->server->attached)
        return fail(err, 24324, QStringLiteral("service handle not initialized"));
    if (credt != OCI_CRED_RDBMS || (mode & ~(OCI_SYSDBA | OCI_STMT_CACHE)) != 0)
        return fail(err, 24315, QStringLiteral("illegal attribute type"));
    if (s->connection) return fail(err, 24313, QStringLiteral("user already authenticated"));
    driver::LogonParams p;
    p.user = QString::fromUtf8(s->user);
    p.password = QString::fromUtf8(s->password);
    p.service = svc->server->instance;
    p.mode = (mode & OCI_SYSDBA) ? driver::ConnectMode::SysDba : driver::ConnectMode::Normal;
    // The bytes are overwritten whether the logon then succeeds or fails, so beginning again with
    // this handle needs the password set anew.
    s->password.fill('\0');
    try {
        s->connection = engine().logOn(p);
    } catch (const EOracleError& e) {
        return fail(err, e);
    }
    // The context takes the session on by itself, so OCI_ATTR_SESSION need not be set for a
    // session begun through it.
    svc->session = s;
    svc->cache = (mode & OCI_STMT_CACHE) != 0;
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4) {
    SvcCtx* svc = as<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    Session* s = as<Session>(usrhp, OCI_HTYPE_SESSION);
    if (!svc || !err || !s) return OCI_INVALID_HANDLE;
    clear(err);
    if (!s->connection) return fail(err, 1012, QStringLiteral("not logged on"));
    // The cached statements hold cursors opened on this connection, so they are destroyed while it
    // still exists.
    for (auto& [text, st] : svc->cached)
        destroy(st);
    svc->cached.clear();
    try {
        s->connection->logOff();
    } catch (const EOracleError& e) {
        // The connection is dropped even when the logoff fails. Otherwise the handle would count
        // as still begun, and OCIHandleFree would refuse it for good.
        s->connection.reset();
        return fail(err, e);
    }
    s->connection.reset();
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCIStmtPrepare2(OCISvcCtx* svchp, OCIStmt** stmtp, OCIError* errhp, const OraText* stmt,
                                     ub4 stmt_len, const OraText* key, ub4, ub4 language, ub4 mode) {
    SvcCtx* svc = as<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    // Only plain preparation is supported: a cache key, another syntax or another mode is refused
    // outright instead of being ignored.
    if (!svc || !err || !stmtp || !stmt || key || language != OCI_NTV_SYNTAX || mode != OCI_DEFAULT)
        return OCI_INVALID_HANDLE;
    clear(err);
    if (!svc->session || !svc->session->connection) return fail(err, 1012, QStringLiteral("not logged on"));
    const QString sql =
        QString::fromUtf8(reinterpret_cast<const char*>(stmt), static_cast<qsizetype>(stmt_len));
    // The cache is searched by the exact text: "select 1 from dual" and "SELECT 1 FROM DUAL" are
    // two statements.
    const auto hit = svc->cached.find(sql);
    if (hit != svc->cached.end()) {
        Stmt* st = hit->second;
        // A hit leaves the cache, so two callers never share one statement. Preparing the same
        // text again before the release makes a second one.
        svc->cached.erase(hit);
        {
            const std::lock_guard<std::mutex> g(registryLock);
            // OCIStmtRelease took the statement out of the registry; only once it is back in does
            // as() accept its pointer again.
            live().insert(st);
        }
        *stmtp = reinterpret_cast<OCIStmt*>(st);
        return OCI_SUCCESS;
    }
    // The engine does not see the text yet, as the cursor is opened by OCIStmtExecute. An error in
    // the SQL therefore shows at execution and not here.
    Stmt* st = make<Stmt>();
    st->svc = svc;
    st->sql = sql;
    st->stmtType = statementType(sql);
    st->names = oci::placeholders(sql);
    *stmtp = reinterpret_cast<OCIStmt*>(st);
    return OCI_SUCCESS;
}

namespace {

// Destroys the handles, so bind and define pointers the caller still holds are refused from then
// on. A statement taken from the cache has to be bound and defined afresh.
void dropBindsAndDefines(Stmt* st) {
    for (auto& [n, b] : st->binds)
        destroy(b);
    for (auto& [p, d] : st->defines)
        destroy(d);
    st->binds.clear();
    st->defines.clear();
}

} // namespace

STANDIN_EXPORT sword OCIStmtRelease(OCIStmt* stmtp, OCIError* errhp, const OraText*, ub4, ub4 mode) {
    Stmt* st = as<Stmt>(stmtp, OCI_HTYPE_STMT);
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!st || !err) return OCI_INVALID_HANDLE;
    clear(err);
    dropBindsAndDefines(st);
    // The cursor is closed but not dropped: if the statement comes back from the cache, the next
    // execution runs on the same cursor and does not open a new one.
    if (st->cursor) st->cursor->close();
    st->executed = st->ended = false;
    st->rowsFetched = st->rowCount = 0;
    SvcCtx* svc = st->svc;
    // A statement is kept only when the session was begun with OCI_STMT_CACHE, the cache size is
    // above 0 and the caller did not ask for deletion; otherwise it is destroyed.
    const bool keep = svc && svc->cache && (mode & OCI_STRLS_CACHE_DELETE) == 0 && svc->cacheSize > 0 &&
                      as<SvcCtx>(svc, OCI_HTYPE_SVCCTX);
    if (!keep) {
        destroy(st);
        return OCI_SUCCESS;
    }
    {
        // A statement in the cache is no longer the caller's: any use of it is refused.
        const std::lock_guard<std::mutex> g(registryLock);
        live().erase(st);
    }
    // Makes room for one statement when the cache is full. The one to go is the first in the order
    // of the texts, not the oldest: with size 2 and texts "a" and "b" held, storing "c" destroys
    // "a".
    if (svc->cached.size() >= svc->cacheSize) {
        destroy(svc->cached.begin()->second);
        svc->cached.erase(svc->cached.begin());
    }
    svc->cached.emplace(st->sql, st);
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCIBindByName(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp,
                                   const OraText* placeholder, sb4 placeh_len, void* valuep, sb4 value_sz,
                                   ub2 dty, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr_len, ub4* curelep,
                                   ub4 mode) {
    Stmt* st = as<Stmt>(stmtp, OCI_HTYPE_STMT);
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!st || !err || !bindp || !placeholder || placeh_len <= 0) return OCI_INVALID_HANDLE;
    clear(err);
    // Per-row return codes, PL/SQL arrays and piecewise binds are not supported, and are refused
    // openly so that a driver relying on them fails at once.
    if (rcodep || maxarr_len != 0 || curelep || mode != OCI_DEFAULT)
        return fail(err, 24315, QStringLiteral("illegal attribute type"));
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(placeholder), placeh_len);
    // The name comes with its colon and is matched without regard to case: ":id" is looked up as
    // "ID" among the placeholders found at preparation.
    if (!name.startsWith(u':') || !st->names.contains(name.mid(1).toUpper()))
        return fail(err, 1036, QStringLiteral("illegal variable name/number"));
    if (!valuep || !sizeFits(dty, value_sz))
        return fail(err, 1459, QStringLiteral("invalid length for variable character string"));
    if (alenp && *alenp > static_cast<ub4>(value_sz))
        return fail(err, 1459, QStringLiteral("invalid length for variable character string"));
    const QString key = name.mid(1).toUpper();
    // One handle per name: binding the same name again changes the existing handle, so a pointer
    // the caller got earlier stays valid and now describes the new buffer.
    BindH*& b = st->binds[key];
    if (!b) b = make<BindH>();
    b->name = key;
    b->value = valuep;
    b->size = value_sz;
    b->dty = dty;
    b->ind = static_cast<sb2*>(indp);
    b->alen = alenp;
    *bindp = reinterpret_cast<OCIBind*>(b);
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff,
                                    const OCISnapshot*, OCISnapshot*, ub4 mode) {
    SvcCtx* svc = as<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    Stmt* st = as<Stmt>(stmtp, OCI_HTYPE_STMT);
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    // A statement can only be executed through the context it was prepared on, since its cursor
    // belongs to that context's session.
    if (!svc || !st || !err || st->svc != svc) return OCI_INVALID_HANDLE;
    clear(err);
    if (rowoff != 0 || mode != OCI_DEFAULT) return fail(err, 24315, QStringLiteral("illegal attribute type"));
    if (!svc->session || !svc->session->connection) return fail(err, 1012, QStringLiteral("not logged on"));
    const bool query = st->stmtType == OCI_STMT_SELECT;
    if (!query && iters == 0) return fail(err, 24333, QStringLiteral("zero iteration count"));
    // Zero iterations executes a query without fetching. This is required because OCIDefineByPos
    // needs an executed statement, so there could be no buffers yet to fetch into.
    if (query && iters != 0)
        return fail(err, 24333, QStringLiteral("iteration count must be zero for this client"));
    // A break that came before this call counts against it: the statement fails with ORA-01013 and
    // does not reach the engine.
    if (broken(svc->session, err)) return OCI_ERROR;
    // The caller's buffers are read now, at each execution. Binding once and changing the buffers
    // between executions is enough to send new values.
    std::vector<driver::Bind> binds;
    binds.reserve(st->binds.size());
    for (auto& [name, b] : st->binds) {
        driver::Bind db;
        db.name = name;
        // Only -1 in the indicator means NULL. The bind's type is set all the same and the value
        // is left unset, so a NULL still travels with its type.
        const bool isNull = b->ind && *b->ind == -1;
        switch (b->dty) {
        case SQLT_INT: {
            db.type = otInteger;
            qint64 i = 0;
            // Read through an integer of the buffer's own width and then widened, which keeps the
            // sign: two bytes FF FF become -1, not 65535.
            if (b->size == 8)
                std::memcpy(&i, b->value, 8);
            else if (b->size == 4) {
                std::int32_t x;
                std::memcpy(&x, b->value, 4);
                i = x;
            } else if (b->size == 2) {
                std::int16_t x;
                std::memcpy(&x, b->value, 2);
                i = x;
            } else {
                std::int8_t x;
                std::memcpy(&x, b->value, 1);
                i = x;
            }
            if (!isNull) db.value = Value(i);
            break;
        }
        case SQLT_FLT: {
            db.type = otFloat;
            double d = 0;
            if (b->size == 8)
                std::memcpy(&d, b->value, 8);
            else {
                float f;
                std::memcpy(&f, b->value, 4);
                d = f;
            }
            if (!isNull) db.value = Value(d);
            break;
        }
        case SQLT_DAT:
            db.type = otDate;
            if (!isNull) {
                const QDateTime dt = getDate(static_cast<const unsigned char*>(b->value));
                if (!dt.isValid())
                    return fail(
                        err, 1858,
                        QStringLiteral("a non-numeric character was found where a numeric was expected"));
                db.value = Value(dt);
            }
            break;
        case SQLT_CLOB:
        case SQLT_BLOB: {
            db.type = b->dty == SQLT_CLOB ? otCLOB : otBLOB;
            // The buffer holds a pointer to the locator, hence one more step to reach it. The
            // locator must be live even for a NULL, because the LOB a statement returns is put
            // into it. An empty locator is allowed and passes a bind without a value.
            Lob* lob = as<Lob>(*static_cast<void**>(b->value), OCI_DTYPE_LOB);
            if (!lob) return fail(err, 22275, QStringLiteral("invalid LOB locator specified"));
            if (!isNull && lob->lob) db.value = Value::fromLob(lob->lob);
            break;
        }
        case SQLT_LBI: {
            db.type = otBLOB;
            // Without a length variable the whole buffer is the value. The length is checked again
            // although OCIBindByName did so, because the caller may have changed the variable
            // since.
            const ub4 n = b->alen ? *b->alen : static_cast<ub4>(b->size);
            if (n > static_cast<ub4>(b->size))
                return fail(err, 1459, QStringLiteral("invalid length for variable character string"));
            if (!isNull) db.value = Value::fromRaw(QByteArray(static_cast<const char*>(b->value), n));
            break;
        }
        default: {
            db.type = otString;
            const ub4 n = b->alen ? *b->alen : static_cast<ub4>(b->size);
            if (n > static_cast<ub4>(b->size))
                return fail(err, 1459, QStringLiteral("invalid length for variable character string"));
            if (!isNull) db.value = Value(QString::fromUtf8(static_cast<const char*>(b->value), n));
        }
        }
        binds.push_back(std::move(db));
    }
    // execute() changes the binds in place with what the statement returns. This copy is the only
    // way to tell afterwards which of them it assigned.
    const std::vector<driver::Bind> before = binds;
    try {
        if (!st->cursor) st->cursor = svc->session->connection->open(st->sql);
        st->cursor->execute(binds);
    } catch (const EOracleError& e) {
        // After a failure nothing may be defined or fetched until an execution succeeds. A cursor
        // that was opened stays for the next try.
        st->executed = false;
        return fail(err, e);
    }
    st->executed = query;
    st->ended = false;
    st->rowsFetched = 0;
    st->rowCount = query ? 0 : static_cast<ub4>(st->cursor->rowsProcessed());
    if (query) return OCI_SUCCESS;
    for (size_t i = 0; i < binds.size(); ++i) {
        const driver::Bind& db = binds[i];
        // What the statement did not assign stays as the caller left it.
        const Value& was = before[i].value;
        // An IN bind that held 5 and still holds 5 is skipped, so its buffer, indicator and length
        // are not rewritten. LOBs are never skipped: their locator is always brought up to date.
        if (db.value.kind() == was.kind() && db.value.kind() != Value::Kind::Lob && db.value == was) continue;
        BindH* b = st->binds[db.name];
        if (b->dty == SQLT_CLOB || b->dty == SQLT_BLOB) {
            Lob* lob = as<Lob>(*static_cast<void**>(b->value), OCI_DTYPE_LOB);
            if (db.value.kind() == Value::Kind::Lob) lob->lob = db.value.lob();
            if (b->ind) *b->ind = db.value.IsNull() ? -1 : 0;
            continue;
        }
        if (!store(err, db.value, b->dty, b->value, b->size, b->ind, b->alen)) {
            // The same overflow has two names in Oracle: a fetch reports ORA-01406, an output
            // variable of a block ORA-06502. store() knows only the first, so it is translated
            // here.
            if (err->code == 1406)
                return fail(
                    err, 6502,
                    QStringLiteral("PL/SQL: numeric or value error: character string buffer too small"));
            return OCI_ERROR;
        }
    }
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos) {
    Stmt* st = htype == OCI_HTYPE_STMT ? as<Stmt>(hndlp, OCI_HTYPE_STMT) : nullptr;
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!st || !err || !parmdpp) return OCI_INVALID_HANDLE;
    clear(err);
    if (!st->executed) return fail(err, 24338, QStringLiteral("statement handle not executed"));
    const auto& cols = st->cursor->columns();
    // Positions count from 1, while the columns are indexed from 0.
    if (pos < 1 || pos > cols.size())
        return fail(err, 24334, QStringLiteral("no descriptor for this position"));
    // Each call makes a new descriptor that the caller must free with OCIDescriptorFree. It holds
    // a copy of the column, so it stays readable after the statement is executed again or
    // released.
    Param* p = make<Param>();
    p->column = cols[pos - 1];
    p->name = p->column.name.toUtf8();
    *parmdpp = p;
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position,
                                    void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* rlenp, ub2* rcodep,
                                    ub4 mode) {
    Stmt* st = as<Stmt>(stmtp, OCI_HTYPE_STMT);
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!st || !err || !defnp) return OCI_INVALID_HANDLE;
    clear(err);
    const bool dynamic = mode == OCI_DYNAMIC_FETCH;
    if (rcodep || (mode != OCI_DEFAULT && !dynamic))
        return fail(err, 24315, QStringLiteral("illegal attribute type"));
    if (!st->executed) return fail(err, 24338, QStringLiteral("statement handle not executed"));
    if (position < 1 || position > st->cursor->columns().size())
        return fail(err, 1007, QStringLiteral("variable not in select list"));
    // Piecewise fetching makes sense for long text and bytes only; numbers, dates and LOB locators
    // must have an ordinary buffer.
    if (dynamic && dty != SQLT_LNG && dty != SQLT_LBI && dty != SQLT_CHR && dty != SQLT_BIN)
        return fail(err, 24315, QStringLiteral("illegal attribute type"));
    // A dynamic define may come without a buffer, as the callback supplies them, but it still
    // needs a size above 0: storePieces() takes it as the limit for the whole value.
    if ((!valuep && !dynamic) || !sizeFits(dty, value_sz) || value_sz == 0)
        return fail(err, 1459, QStringLiteral("invalid length for variable character string"));
    DefineH*& d = st->defines[position];
    if (!d) d = make<DefineH>();
    d->dynamic = dynamic;
    // Defining a column again forgets its callback. OCIDefineDynamic must therefore follow each
    // dynamic OCIDefineByPos, or the fetch fails with ORA-24374.
    d->callback = nullptr;
    d->context = nullptr;
    d->value = valuep;
    d->size = value_sz;
    d->dty = dty;
    d->ind = static_cast<sb2*>(indp);
    d->rlen = rlenp;
    *defnp = reinterpret_cast<OCIDefine*>(d);
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCIDefineDynamic(OCIDefine* defnp, OCIError* errhp, void* octxp,
                                      OCICallbackDefine ocbfp) {
    DefineH* d = as<DefineH>(defnp, OCI_HTYPE_DEFINE);
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!d || !err) return OCI_INVALID_HANDLE;
    clear(err);
    if (!d->dynamic || !ocbfp) return fail(err, 24315, QStringLiteral("illegal attribute type"));
    d->callback = ocbfp;
    d->context = octxp;
    return OCI_SUCCESS;
}

namespace {

// A value handed over piece by piece through the define's callback, each piece as big as the buffer the
// callback gives.
bool storePieces(Err* err, DefineH* d, ub4 row, const Value& v) {
    QByteArray bytes;
    if (!v.IsNull())
        bytes = d->dty == SQLT_LBI || d->dty == SQLT_BIN
                    ? (v.kind() == Value::Kind::Raw ? v.raw() : v.AsString().toUtf8())
                    : (v.kind() == Value::Kind::Lob ? v.lob()->read() : v.AsString()).toUtf8();
    // The limit holds for the whole value, not for a piece, and is checked before the first
    // callback, so a value that is too long delivers nothing at all.
    if (bytes.size() > d->size) {
        fail(err, 1406, QStringLiteral("fetched column value was truncated"));
        return false;
    }
    qsizetype done = 0;
    ub1 piece = OCI_FIRST_PIECE;
    // The loop runs at least once, so a NULL also gets its callback and its indicator. Ten bytes
    // with buffers of 4 go out as pieces of 4, 4 and 2, the first marked OCI_FIRST_PIECE and the
    // others OCI_NEXT_PIECE.
    do {
        void* buf = nullptr;
        ub4* alen = nullptr;
        void* ind = nullptr;
        ub2* rcode = nullptr;
        // The callback sets the length to the room in its buffer, and it is overwritten below with
        // the bytes actually placed there. Room of 0 is refused for a value, since the loop would
        // then never advance.
        if (d->callback(d->context, reinterpret_cast<OCIDefine*>(d), row, &buf, &alen, &piece, &ind,
                        &rcode) != OCI_CONTINUE ||
            !buf || !alen || !ind || (*alen == 0 && !v.IsNull())) {
            fail(err, 3130, QStringLiteral("the buffer for the next piece to be fetched is required"));
            return false;
        }
        const qsizetype n = std::min<qsizetype>(*alen, bytes.size() - done);
        if (n > 0) std::memcpy(buf, bytes.constData() + done, static_cast<size_t>(n));
        done += n;
        *alen = static_cast<ub4>(n);
        *static_cast<sb2*>(ind) = v.IsNull() ? -1 : 0;
        if (rcode) *rcode = 0;
        piece = OCI_NEXT_PIECE;
    } while (done < bytes.size());
    return true;
}

} // namespace

STANDIN_EXPORT sword OCIStmtFetch2(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation,
                                   sb4 fetchOffset, ub4 mode) {
    Stmt* st = as<Stmt>(stmtp, OCI_HTYPE_STMT);
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!st || !err) return OCI_INVALID_HANDLE;
    clear(err);
    if (orientation != OCI_FETCH_NEXT || fetchOffset != 0 || mode != OCI_DEFAULT || nrows == 0)
        return fail(err, 24315, QStringLiteral("illegal attribute type"));
    // Once the rows have ended or a fetch has failed in a way that ends it, only a new execution
    // makes fetching possible again.
    if (!st->executed || st->ended) return fail(err, 1002, QStringLiteral("fetch out of sequence"));
    const size_t ncols = st->cursor->columns().size();
    // Positions are checked against the column count when they are defined, and the map holds each
    // one once, so equal counts mean that every column has its define.
    if (st->defines.size() != ncols)
        return fail(err, 24374, QStringLiteral("define not done before fetch or execute and fetch"));
    for (auto& [pos, d] : st->defines)
        if (d->dynamic && !d->callback)
            return fail(err, 24374, QStringLiteral("define not done before fetch or execute and fetch"));
    st->rowsFetched = 0;
    std::vector<Value> row;
    for (ub4 r = 0; r < nrows; ++r) {
        // Looked at before each row, so a long fetch stops between two rows. The rows already
        // stored stay in the caller's buffers, and OCI_ATTR_ROWS_FETCHED gives their number.
        if (broken(st->svc->session, err)) {
            st->ended = true;
            return OCI_ERROR;
        }
        bool got = false;
        try {
            got = st->cursor->fetch(row);
        } catch (const EOracleError& e) {
            st->ended = true;
            return fail(err, e);
        }
        if (!got) {
            // The last rows come together with OCI_NO_DATA: asking for 10 when 4 are left fills 4,
            // sets rowsFetched to 4 and ends. The caller has to take those rows before it stops.
            st->ended = true;
            return OCI_NO_DATA;
        }
        for (ub4 c = 1; c <= ncols; ++c) {
            DefineH* d = st->defines[c];
            const Value& v = row[c - 1];
            if (d->dynamic) {
                if (!storePieces(err, d, r, v)) {
                    st->ended = true;
                    return OCI_ERROR;
                }
                continue;
            }
            if (d->dty == SQLT_CLOB || d->dty == SQLT_BLOB) {
                // For LOB columns the buffer is an array of locator pointers, one per row, which
                // the caller allocated beforehand. The fetch fills the locators and does not
                // replace them.
                Lob* lob = as<Lob>(static_cast<void**>(d->value)[r], OCI_DTYPE_LOB);
                if (!lob) return fail(err, 22275, QStringLiteral("invalid LOB locator specified"));
                // Locators are reused from fetch to fetch. Bytes left from an earlier row would
                // otherwise hide the new LOB, since the LOB calls look at them first.
                lob->bytes.reset();
                if (v.kind() == Value::Kind::Lob)
                    lob->lob = v.lob();
                else if (v.IsNull())
                    lob->lob = nullptr;
                else if (v.kind() == Value::Kind::Raw)
                    lob->bytes = v.raw();
                else
                    lob->lob = std::make_shared<FetchedLob>(v.AsString());
                const bool has = lob->lob || lob->bytes;
                if (d->ind)
                    d->ind[r] = has ? 0 : -1;
                else if (!has)
                    return fail(err, 1405, QStringLiteral("fetched column value is NULL"));
                continue;
            }
            // Row r starts at r times the element size: with 20-byte elements, row 3 begins at
            // byte 60. Indicators and lengths are separate arrays with the same row index.
            char* target = static_cast<char*>(d->value) + static_cast<size_t>(d->size) * r;
            if (!store(err, v, d->dty, target, d->size, d->ind ? d->ind + r : nullptr,
                       d->rlen ? d->rlen + r : nullptr)) {
                st->ended = true;
                return OCI_ERROR;
            }
        }
        // Counted only when every column is stored, so a row that fails halfway is not among the
        // fetched ones.
        ++st->rowsFetched;
    }
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4) {
    SvcCtx* svc = as<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!svc || !err) return OCI_INVALID_HANDLE;
    clear(err);
    // The connection is tested as well as the session, because a session handle exists before the
    // logon and after OCISessionEnd without one.
    if (!svc->session || !svc->session->connection) return fail(err, 1012, QStringLiteral("not logged on"));
    try {
        svc->session->connection->commit();
    } catch (const EOracleError& e) {
        return fail(err, e);
    }
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCITransRollback(OCISvcCtx* svchp, OCIError* errhp, ub4) {
    SvcCtx* svc = as<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!svc || !err) return OCI_INVALID_HANDLE;
    clear(err);
    if (!svc->session || !svc->session->connection) return fail(err, 1012, QStringLiteral("not logged on"));
    try {
        svc->session->connection->rollback();
    } catch (const EOracleError& e) {
        return fail(err, e);
    }
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCIBreak(void* hndlp, OCIError* errhp) {
    SvcCtx* svc = as<SvcCtx>(hndlp, OCI_HTYPE_SVCCTX);
    if (!svc || !as<Err>(errhp, OCI_HTYPE_ERROR)) return OCI_INVALID_HANDLE;
    // Only raises a flag; nothing is sent to the engine. It takes effect at the start of the next
    // OCIStmtExecute or before the next row of a fetch, so an execution already running goes on to
    // its end.
    if (svc->session) svc->session->broken = true;
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCIReset(void* hndlp, OCIError* errhp) {
    SvcCtx* svc = as<SvcCtx>(hndlp, OCI_HTYPE_SVCCTX);
    if (!svc || !as<Err>(errhp, OCI_HTYPE_ERROR)) return OCI_INVALID_HANDLE;
    // Drops a break that no call has consumed. Left standing, it would end the next execution or
    // fetch, though the operation it was meant for is over.
    if (svc->session) svc->session->broken = false;
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCIPing(OCISvcCtx* svchp, OCIError* errhp, ub4) {
    SvcCtx* svc = as<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!svc || !err) return OCI_INVALID_HANDLE;
    clear(err);
    if (!svc->session || !svc->session->connection)
        return fail(err, 3114, QStringLiteral("not connected to ORACLE"));
    // A round trip, as to a server: a session killed meanwhile answers with its error.
    try {
        std::vector<driver::Bind> none;
        // The cursor is a temporary and is gone at the end of this line; the row itself is not
        // fetched, as a successful execution is answer enough.
        svc->session->connection->open(QStringLiteral("select 1 from dual"))->execute(none);
    } catch (const EOracleError& e) {
        return fail(err, e);
    }
    return OCI_SUCCESS;
}

namespace {

// The locator of a LOB call, with its LOB; nullptr after the error when there is none.
Lob* lobOf(OCISvcCtx* svchp, Err* err, OCILobLocator* locp) {
    // Two failures give nullptr, and the caller tells them apart by the error code: a wrong handle
    // leaves it at 0 and becomes OCI_INVALID_HANDLE, an empty locator sets 22275 and becomes
    // OCI_ERROR. This works only if the error handle was cleared before the call.
    if (!as<SvcCtx>(svchp, OCI_HTYPE_SVCCTX)) return nullptr;
    Lob* lob = as<Lob>(locp, OCI_DTYPE_LOB);
    if (!lob) return nullptr;
    if (!lob->lob && !lob->bytes) {
        fail(err, 22275, QStringLiteral("invalid LOB locator specified"));
        return nullptr;
    }
    return lob;
}

} // namespace

STANDIN_EXPORT sword OCILobGetLength2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub8* lenp) {
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!err || !lenp) return OCI_INVALID_HANDLE;
    clear(err);
    Lob* lob = lobOf(svchp, err, locp);
    if (!lob) return err->code ? OCI_ERROR : OCI_INVALID_HANDLE;
    // The unit depends on the LOB: bytes for a fetched BLOB, UTF-16 units for text.
    if (lob->bytes) {
        *lenp = static_cast<ub8>(lob->bytes->size());
        return OCI_SUCCESS;
    }
    try {
        *lenp = static_cast<ub8>(lob->lob->length());
    } catch (const EOracleError& e) {
        return fail(err, e);
    }
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCILobRead2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub8* byte_amtp,
                                 ub8* char_amtp, ub8 offset, void* bufp, ub8 bufl, ub1 piece, void* ctxp,
                                 void* cbfp, ub2 csid, ub1 csfrm) {
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!err || !byte_amtp || !char_amtp || !bufp) return OCI_INVALID_HANDLE;
    clear(err);
    Lob* lob = lobOf(svchp, err, locp);
    if (!lob) return err->code ? OCI_ERROR : OCI_INVALID_HANDLE;
    // Only a read from the start in one piece is supported. A driver that reads in portions
    // through an offset or a callback gets ORA-24801.
    if (offset != 1 || piece != OCI_ONE_PIECE || ctxp || cbfp || (csid != 0 && csid != AL32UTF8) ||
        csfrm != SQLCS_IMPLICIT)
        return fail(err, 24801, QStringLiteral("illegal parameter value in OCI lob function"));
    if (lob->bytes) { // a BLOB: amounts in bytes
        const QByteArray part =
            *byte_amtp ? lob->bytes->left(static_cast<qsizetype>(*byte_amtp)) : *lob->bytes;
        // A buffer that is too small is an error, and nothing is copied, so a caller cannot take a
        // part for the whole.
        if (static_cast<ub8>(part.size()) > bufl)
            return fail(err, 24801, QStringLiteral("illegal parameter value in OCI lob function"));
        std::memcpy(bufp, part.constData(), static_cast<size_t>(part.size()));
        *byte_amtp = static_cast<ub8>(part.size());
        *char_amtp = 0;
        return OCI_SUCCESS;
    }
    try {
        const QString text = lob->lob->read();
        // For text the character amount decides and the incoming byte amount is not looked at; 0
        // asks for everything. On return both are set: "a" and a euro sign give 4 bytes and 2
        // characters.
        const QString part = *char_amtp ? text.left(static_cast<qsizetype>(*char_amtp)) : text;
        const QByteArray bytes = part.toUtf8();
        if (static_cast<ub8>(bytes.size()) > bufl)
            return fail(err, 24801, QStringLiteral("illegal parameter value in OCI lob function"));
        std::memcpy(bufp, bytes.constData(), static_cast<size_t>(bytes.size()));
        *byte_amtp = static_cast<ub8>(bytes.size());
        *char_amtp = static_cast<ub8>(part.size());
    } catch (const EOracleError& e) {
        return fail(err, e);
    }
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCILobWrite2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub8* byte_amtp,
                                  ub8* char_amtp, ub8 offset, void* bufp, ub8 buflen, ub1 piece, void* ctxp,
                                  void* cbfp, ub2 csid, ub1 csfrm) {
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!err || !byte_amtp || !char_amtp || !bufp) return OCI_INVALID_HANDLE;
    clear(err);
    Lob* lob = lobOf(svchp, err, locp);
    if (!lob) return err->code ? OCI_ERROR : OCI_INVALID_HANDLE;
    if (lob->bytes) return fail(err, 22920, QStringLiteral("row containing the LOB value is not locked"));
    // The amount must equal the buffer length, since the data has to arrive complete in one call.
    if (offset < 1 || piece != OCI_ONE_PIECE || ctxp || cbfp || *byte_amtp != buflen ||
        (csid != 0 && csid != AL32UTF8) || csfrm != SQLCS_IMPLICIT)
        return fail(err, 24801, QStringLiteral("illegal parameter value in OCI lob function"));
    try {
        const QString add = QString::fromUtf8(static_cast<const char*>(bufp), static_cast<qsizetype>(buflen));
        // The offset counts characters from 1: offset 3 keeps the first 2 characters in front of
        // the new text. At offset 1 there is nothing to keep, so the old text is not even read.
        const QString before =
            offset == 1 ? QString() : lob->lob->read().left(static_cast<qsizetype>(offset - 1));
        // A LOB that came from a query as text throws ORA-22920 here, which the handler below
        // passes on; no separate test for it is needed.
        lob->lob->write(before + add);
        *char_amtp = static_cast<ub8>(add.size());
    } catch (const EOracleError& e) {
        return fail(err, e);
    }
    return OCI_SUCCESS;
}

STANDIN_EXPORT sword OCILobTrim2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub8 newlen) {
    Err* err = as<Err>(errhp, OCI_HTYPE_ERROR);
    if (!err) return OCI_INVALID_HANDLE;
    clear(err);
    Lob* lob = lobOf(svchp, err, locp);
    if (!lob) return err->code ? OCI_ERROR : OCI_INVALID_HANDLE;
    if (lob->bytes) return fail(err, 22920, QStringLiteral("row containing the LOB value is not locked"));
    try {
        // Trimming is done by reading, shortening and writing back. A length beyond the end leaves
        // the text as it is, and 0 empties the LOB without reading it.
        lob->lob->write(newlen == 0 ? QString() : lob->lob->read().left(static_cast<qsizetype>(newlen)));
    } catch (const EOracleError& e) {
        return fail(err, e);
    }
    return OCI_SUCCESS;
}
