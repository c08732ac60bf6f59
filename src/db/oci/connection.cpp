/*
 * Runs SQL through the Oracle client: logOn builds the handles and the session, open prepares a
 * cursor on them, and the cursor binds, executes, defines and fetches in that order. The
 * connection, its cursors and the LOB values share one set of handles, so environment and library
 * outlive the last of them. Executes, fetches and LOB transfers run under a guard that lets
 * another thread break them. The client keeps the addresses of bind and define buffers, so these
 * must stay where they are until they are bound or defined anew.
 */
#include "db/oci/connection.h"

#include "db/core/error.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace zu::db::oci {

using namespace api;

// Owns the OCI handles of one session. The client has to be set before f() is used, and the two
// flags tell the destructor how far the logon came.
struct Handles {
    std::shared_ptr<ClientLibrary> client;
    OCIEnv* env = nullptr;
    OCIError* err = nullptr;
    OCIError* breakErr = nullptr; // the breaking thread's own: err may be in use by the call it breaks
    OCIServer* server = nullptr;
    OCISvcCtx* svc = nullptr;
    OCISession* session = nullptr;
    bool attached = false;
    // True from a successful session begin until logOff. Cursors test it before they use the
    // session, as they may outlive it.
    bool begun = false;

    const EntryPoints& f() const { return client->api(); }

    // Calls another thread may break. A break is sent to the client only while a call runs and is reset
    // when that call ends; one that came between two fetches of a query, or too late to interrupt its
    // call, ends the next fetch. The next statement starts without it.
    std::mutex callLock;
    // The number of guarded calls running now. This and the two break flags are read and written
    // under callLock.
    int calls = 0;
    bool breakSent = false;
    bool breakPending = false;

    // Holding the lock while the break is sent keeps the guarded call from being counted out in
    // between, so its end sees breakSent and resets the connection. With no call running the wish
    // is merely noted for the next fetch or LOB transfer.
    void breakCall() {
        const std::lock_guard<std::mutex> g(callLock);
        if (!begun) return;
        if (calls == 0) {
            breakPending = true;
            return;
        }
        f().OCIBreak(svc, breakErr);
        breakSent = true;
    }

    // Undoes the logon backwards: the session ends before the server is detached, and the error
    // handle goes after the calls that report into it. The environment is freed last because the
    // other handles were allocated from it. A logon that failed halfway frees just what it had
    // made.
    ~Handles() {
        if (begun) f().OCISessionEnd(svc, err, session, OCI_DEFAULT);
        if (attached) f().OCIServerDetach(server, err, OCI_DEFAULT);
        if (session) f().OCIHandleFree(session, OCI_HTYPE_SESSION);
        if (svc) f().OCIHandleFree(svc, OCI_HTYPE_SVCCTX);
        if (server) f().OCIHandleFree(server, OCI_HTYPE_SERVER);
        if (breakErr) f().OCIHandleFree(breakErr, OCI_HTYPE_ERROR);
        if (err) f().OCIHandleFree(err, OCI_HTYPE_ERROR);
        if (env) f().OCIHandleFree(env, OCI_HTYPE_ENV);
    }

    // Raises the error handle's ORA text when a call did not succeed.
    void check(sword rc) const {
        // OCI_NO_DATA is no failure here; the fetch looks at that code itself to learn that the
        // rows have ended.
        if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO || rc == OCI_NO_DATA) return;
        if (rc == OCI_INVALID_HANDLE)
            throw EOracleError(0, QStringLiteral("The Oracle client refused a handle (OCI_INVALID_HANDLE)"));
        sb4 code = 0;
        OraText buf[3072] = {};
        // While logOn is still allocating the first error handle, err is null and the general
        // message below is used.
        if (err && f().OCIErrorGet(err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR) == OCI_SUCCESS) {
            QString text = QString::fromUtf8(reinterpret_cast<const char*>(buf)).trimmed();
            throw EOracleError(static_cast<int>(code), text);
        }
        throw EOracleError(0,
                           QStringLiteral("The Oracle client failed without telling why (code %1)").arg(rc));
    }
};

namespace {

// One call to the server that BreakExecution may interrupt.
class Call {
public:
    enum Kind { Starts, Continues }; // a new statement, or more of one (a fetch, a LOB)

    // Notes how many exceptions are in flight, so that the destructor can tell whether the guarded
    // call raised one. The count of running calls goes up last: when the constructor raises
    // ORA-01013 no destructor runs, and nothing has to be taken back.
    Call(Handles& h, Kind kind) : m_h(h), m_failing(std::uncaught_exceptions()) {
        const std::lock_guard<std::mutex> g(h.callLock);
        if (kind == Starts) {
            // A break left over from an earlier statement must not hit the new one.
            h.breakPending = false;
        } else if (h.breakPending) {
            h.breakPending = false;
            throw EOracleError::ora(1013, QStringLiteral("user requested cancel of current operation"));
        }
        ++h.calls;
    }
    // The last guarded call to end clears up after a break. If an exception is leaving the scope,
    // the call has failed already and the break is used up; if not, the break is kept for the next
    // fetch.
    ~Call() {
        const std::lock_guard<std::mutex> g(m_h.callLock);
        if (--m_h.calls == 0 && m_h.breakSent) {
            m_h.breakSent = false;
            // After OCIBreak the connection has to be reset before it can carry another call. The
            // separate error handle leaves the text of the broken call in err.
            if (m_h.begun) m_h.f().OCIReset(m_h.svc, m_h.breakErr);
            // The call ended before the break reached it.
            if (std::uncaught_exceptions() == m_failing) m_h.breakPending = true;
        }
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    Handles& m_h;
    int m_failing;
};

QByteArray utf8(const QString& s) {
    return s.toUtf8();
}

// Oracle's 7-byte date: century and year in excess-100, month, day, hours, minutes and seconds plus one.
void toOracleDate(const QDateTime& dt, unsigned char out[7]) {
    // For example 2024-03-05 14:07:09 becomes 120, 124, 3, 5, 15, 8, 10.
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

Value fromOracleDate(const unsigned char* in) {
    // The reverse of toOracleDate: 120 and 124 give 20 * 100 + 24 = 2024, and an hour byte of 15
    // is 14 o'clock.
    const int year = (in[0] - 100) * 100 + (in[1] - 100);
    return Value::fromDateTime(QDate(year, in[2], in[3]), QTime(in[4] - 1, in[5] - 1, in[6] - 1));
}

// A NUMBER as the client writes it in text: an integer when it has no fraction and fits.
Value numberValue(QString text) {
    text = text.trimmed();
    text.replace(u',', u'.');
    if (!text.contains(u'.') && !text.contains(u'E', Qt::CaseInsensitive)) {
        bool ok = false;
        // A whole number beyond 64 bits, such as 12345678901234567890, fails here and goes on to
        // the double below.
        const qint64 i = text.toLongLong(&ok);
        if (ok) return Value(i);
    }
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok ? Value(d) : Value(text);
}

DataType dataTypeOf(ub2 sqlt) {
    // Timestamps count as dates and are therefore fetched in the 7-byte form, which has no
    // fraction of a second. A type not listed is Unknown, and describe has it fetched as text.
    switch (sqlt) {
    case SQLT_CHR:
        return DataType::Varchar2;
    case SQLT_AFC:
        return DataType::Char;
    case SQLT_NUM:
    case SQLT_IBFLOAT:
    case SQLT_IBDOUBLE:
        return DataType::Number;
    case SQLT_DAT:
    case SQLT_TIMESTAMP:
        return DataType::Date;
    case SQLT_CLOB:
        return DataType::Clob;
    case SQLT_BLOB:
        return DataType::Blob;
    case SQLT_LNG:
        return DataType::Long;
    case SQLT_BIN:
    case SQLT_LBI:
        return DataType::Raw;
    case SQLT_RDD:
    case SQLT_RID:
        return DataType::Rowid;
    default:
        return DataType::Unknown;
    }
}

// A LOB locator of the session: the descriptor is freed with the last value that holds it.
class OciLob : public LobHandle {
public:
    // Takes over the locator. The shared handles keep environment and library alive for as long as
    // the LOB value exists.
    OciLob(std::shared_ptr<Handles> h, OCILobLocator* loc) : m_h(std::move(h)), m_loc(loc) {}
    ~OciLob() override { m_h->f().OCIDescriptorFree(m_loc, OCI_DTYPE_LOB); }

    QString read() override {
        ub8 chars = 0;
        m_h->check(m_h->f().OCILobGetLength2(m_h->svc, m_h->err, m_loc, &chars));
        // An empty LOB is answered without a read.
        if (chars == 0) return {};
        // A character takes at most four bytes in UTF-8, so 1000 characters get 4000 bytes of
        // room; the buffer is cut to the bytes really written afterwards.
        QByteArray buf(static_cast<qsizetype>(chars * 4), Qt::Uninitialized);
        ub8 bytes = 0;
        ub8 charAmount = chars;
        // Raises ORA-01013 instead of reading when a break came since the last call.
        const Call call(*m_h, Call::Continues);
        m_h->check(m_h->f().OCILobRead2(m_h->svc, m_h->err, m_loc, &bytes, &charAmount, 1, buf.data(),
                                        static_cast<ub8>(buf.size()), OCI_ONE_PIECE, nullptr, nullptr, 0,
                                        SQLCS_IMPLICIT));
        buf.truncate(static_cast<qsizetype>(bytes));
        return QString::fromUtf8(buf);
    }
    void write(const QString& text) override {
        // Writing starts at the first character and would leave the tail of a longer old content:
        // xy written over abcdef would give xycdef. An empty text is done after this trim.
        m_h->check(m_h->f().OCILobTrim2(m_h->svc, m_h->err, m_loc, 0));
        QByteArray buf = text.toUtf8();
        if (buf.isEmpty()) return;
        ub8 bytes = static_cast<ub8>(buf.size());
        ub8 chars = 0;
        const Call call(*m_h, Call::Continues);
        m_h->check(m_h->f().OCILobWrite2(m_h->svc, m_h->err, m_loc, &bytes, &chars, 1, buf.data(),
                                         static_cast<ub8>(buf.size()), OCI_ONE_PIECE, nullptr, nullptr, 0,
                                         SQLCS_IMPLICIT));
    }
    // The whole content of a BLOB.
    QByteArray bytes() {
        // For a BLOB the length and the amount read are bytes, so the buffer needs no spare room.
        ub8 size = 0;
        m_h->check(m_h->f().OCILobGetLength2(m_h->svc, m_h->err, m_loc, &size));
        QByteArray buf(static_cast<qsizetype>(size), Qt::Uninitialized);
        if (size == 0) return buf;
        ub8 amount = size;
        ub8 chars = 0;
        const Call call(*m_h, Call::Continues);
        m_h->check(m_h->f().OCILobRead2(m_h->svc, m_h->err, m_loc, &amount, &chars, 1, buf.data(), size,
                                        OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT));
        buf.truncate(static_cast<qsizetype>(amount));
        return buf;
    }
    qint64 length() override {
        // Counts characters for a CLOB and bytes for a BLOB.
        ub8 chars = 0;
        m_h->check(m_h->f().OCILobGetLength2(m_h->svc, m_h->err, m_loc, &chars));
        return static_cast<qint64>(chars);
    }

private:
    std::shared_ptr<Handles> m_h;
    OCILobLocator* m_loc;
};

// The caller owns the new descriptor: it has to free it or give it to an OciLob. The locator
// points at no LOB until a fetch or an execute fills it.
OCILobLocator* newLocator(const Handles& h) {
    void* loc = nullptr;
    h.check(h.f().OCIDescriptorAlloc(h.env, &loc, OCI_DTYPE_LOB, 0, nullptr));
    return static_cast<OCILobLocator*>(loc);
}

// The biggest text an out variable of PL/SQL can carry.
constexpr sb4 maxOutText = 32767;

// One statement with its bind and define buffers. It is prepared on construction, can be executed
// repeatedly, and prepares itself again when executed after close.
class OciCursor : public driver::Cursor {
public:
    OciCursor(std::shared_ptr<Handles> h, const QString& sql) : m_h(std::move(h)), m_sql(sql) { prepare(); }
    ~OciCursor() override { close(); }

    // Keeps the size between 1 and 10000. A new size takes effect at the next array fetch, where
    // defineArray sees that its buffers were made for another number of rows.
    void setFetchSize(int rows) override { m_fetchSize = std::clamp(rows, 1, 10000); }

    void execute(std::vector<driver::Bind>& binds) override {
        if (!m_h->begun) throw EOracleError::ora(3114, QStringLiteral("not connected to ORACLE"));
        if (!m_stmt) prepare();
        // Frees the locators of rows nobody took from the last run and sets the counters back, as
        // the same buffers serve the new run.
        resetFetch();
        // A statement run again with the same variables keeps its bind handles and buffers; only the values
        // are copied in. Other variables than last time start the binds afresh on a new statement handle,
        // so no placeholder keeps pointing at a buffer that is gone.
        if (!sameBinds(binds)) {
            // A statement that had no placeholder bound has no addresses to forget, so it keeps
            // its handle.
            const bool bound = !m_binds.empty();
            freeBinds();
            if (bound) {
                releaseStatement(OCI_STRLS_CACHE_DELETE);
                prepare();
            }
            // Variables the text does not mention are passed over, since binding a name the
            // statement lacks is an error. The index leads back to the caller's list, which may be
            // longer than m_binds.
            for (size_t i = 0; i < binds.size(); ++i)
                if (m_names.contains(binds[i].name.toUpper())) {
                    auto bb = std::make_unique<BindBuffer>();
                    bb->index = i;
                    m_binds.push_back(std::move(bb));
                }
            // The passed-over variables are remembered too, because sameBinds compares the
            // caller's whole list.
            for (const driver::Bind& b : binds) {
                m_bindNames << b.name;
                m_bindTypes.push_back(b.type);
            }
            m_bindsMade = true;
        }
        for (auto& bb : m_binds)
            setBind(*bb, binds[bb->index]);
        // A query is executed with zero iterations: it opens without fetching, so the columns can
        // be described and defined first. Other statements need one iteration to run at all.
        const ub4 iters = m_kind == driver::StatementKind::Query ? 0 : 1;
        const Call call(*m_h, Call::Starts);
        m_h->check(
            m_h->f().OCIStmtExecute(m_h->svc, m_stmt, m_h->err, iters, 0, nullptr, nullptr, OCI_DEFAULT));
        if (m_kind == driver::StatementKind::Query) {
            describe();
            return;
        }
        ub4 count = 0;
        m_h->check(
            m_h->f().OCIAttrGet(m_stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, m_h->err));
        m_rowsProcessed = count;
        // Only a block or a RETURNING clause assigns variables.
        if (m_out)
            for (auto& bb : m_binds)
                binds[bb->index].value = outValue(*bb, binds[bb->index].type);
    }

    driver::StatementKind kind() const override { return m_kind; }
    const std::vector<driver::Column>& columns() const override { return m_columns; }

    bool fetch(std::vector<Value>& row) override {
        if (m_kind != driver::StatementKind::Query || !m_stmt) return false;
        // The array in the buffers is used up. With a fetch size of 100, a query of 250 rows goes
        // to the server three times, for 100, 100 and 50 rows; the third fetch reports the end, so
        // no fourth is made.
        if (m_next >= m_got) {
            if (m_ended) return false;
            if (!m_h->begun) throw EOracleError::ora(3114, QStringLiteral("not connected to ORACLE"));
            fetchArray();
            if (m_got == 0) return false;
        }
        row.clear();
        row.reserve(m_defines.size());
        for (Define& d : m_defines)
            row.push_back(cell(d, m_next));
        ++m_next;
        // Counts the rows handed out, not those waiting in the buffers.
        ++m_rowsProcessed;
        return true;
    }

    qint64 rowsProcessed() const override { return m_rowsProcessed; }

    // Gives the statement back but keeps text, kind and columns, so execute can prepare it again.
    // A second close finds nothing left to release.
    void close() override {
        resetFetch();
        freeBinds();
        releaseStatement(OCI_DEFAULT);
    }

private:
    // Prepares the text (again after close: the statement cache has it).
    void prepare() {
        const QByteArray text = utf8(m_sql);
        // OCIStmtPrepare2 takes the statement from the session's cache when the text is there. A
        // handle got this way goes back with OCIStmtRelease, not with OCIHandleFree.
        m_h->check(m_h->f().OCIStmtPrepare2(
            m_h->svc, &m_stmt, m_h->err, reinterpret_cast<const OraText*>(text.constData()),
            static_cast<ub4>(text.size()), nullptr, 0, OCI_NTV_SYNTAX, OCI_DEFAULT));
        // The client tells the kind of statement, so leading comments or blanks in the text do not
        // matter.
        ub2 type = 0;
        m_h->check(m_h->f().OCIAttrGet(m_stmt, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, m_h->err));
        switch (type) {
        case OCI_STMT_SELECT:
            m_kind = driver::StatementKind::Query;
            break;
        case OCI_STMT_UPDATE:
        case OCI_STMT_DELETE:
        case OCI_STMT_INSERT:
        case OCI_STMT_MERGE:
            m_kind = driver::StatementKind::Dml;
            break;
        case OCI_STMT_CREATE:
        case OCI_STMT_DROP:
        case OCI_STMT_ALTER:
            m_kind = driver::StatementKind::Ddl;
            break;
        case OCI_STMT_BEGIN:
        case OCI_STMT_DECLARE:
        case OCI_STMT_CALL:
            m_kind = driver::StatementKind::Block;
            break;
        default:
            m_kind = driver::StatementKind::Other;
        }
        // The :new and :old in the text of a CREATE TRIGGER are no variables, so DDL is left
        // without placeholders.
        if (m_kind != driver::StatementKind::Ddl) m_names = placeholders(m_sql);
        // Where values can come back, setBind gives texts the largest room and LOB variables a
        // locator to fill, and execute reads the variables out afterwards.
        m_out = m_kind == driver::StatementKind::Block ||
                (m_kind == driver::StatementKind::Dml &&
                 m_sql.contains(QLatin1String("returning"), Qt::CaseInsensitive));
    }
    // The statement goes back to the cache (or, with OCI_STRLS_CACHE_DELETE, away with its binds).
    void releaseStatement(ub4 mode) {
        // After the session ended its statements went with its cache.
        if (m_stmt && m_h->begun) m_h->f().OCIStmtRelease(m_stmt, m_h->err, nullptr, 0, mode);
        // A new statement handle knows no defines, so the count of defined rows goes to 0 and the
        // next fetch makes them again.
        m_stmt = nullptr;
        m_definedRows = 0;
    }

    // One bound placeholder. The client keeps the addresses of data, ind, alen and lob from the bind to
    // the next one, so the buffer lives on the heap and data is only ever resized by a new bind.
    struct BindBuffer {
        // The variable's position in the list given to execute.
        size_t index = 0;
        std::vector<char> data;
        // The buffer size told to the client at the last bind.
        sb4 capacity = 0;
        // The null indicator: -1 means NULL, on the way in and on the way out.
        sb2 ind = 0;
        // The length of the value sent, overwritten by the client with the length returned. It has
        // 16 bits, hence the exact mode for longer data.
        ub2 alen = 0;
        ub2 type = 0;
        bool exact = false;
        // Owned by the buffer until outValue hands it to a LOB value; freeBinds frees one that is
        // still here.
        OCILobLocator* lob = nullptr;
        // Null means that the placeholder has to be bound before the next execute.
        OCIBind* handle = nullptr;
    };
    // A LONG or LONG RAW value of one row, fetched piece by piece into a buffer that grows.
    struct Pieces {
        QByteArray data;
        ub4 offset = 0; // where the current piece starts
        ub4 alen = 0;   // the current piece's room, then its length
        // Starts as NULL, so a row for which the client asked no piece reads as NULL.
        sb2 ind = -1;
        ub2 rcode = 0;
    };
    struct Define {
        driver::Column column;
        ub2 type = 0;
        // Bytes of one row in data. For LONG values it is the upper limit told to the client and
        // nothing of that size is allocated.
        sb4 width = 0;
        QByteArray data;
        std::vector<sb2> ind;
        std::vector<ub2> len;
        // One slot for each row of the array. A slot becomes null when cell hands its locator to a
        // value.
        std::vector<OCILobLocator*> lobs;
        std::vector<Pieces> pieces; // LONG and LONG RAW: no fixed buffer holds them whole
        OCIDefine* handle = nullptr;
    };

    static constexpr ub4 pieceSize = 65536;

    // The client asks for the buffer of each piece of a LONG value.
    static sb4 nextPiece(void* ctx, OCIDefine*, ub4 iter, void** bufpp, ub4** alenpp, ub1* piecep,
                         void** indpp, ub2** rcodep) {
        // The context is the address of the column's pieces vector, registered in defineArray, and
        // iter is the row within the array fetch.
        auto& rows = *static_cast<std::vector<Pieces>*>(ctx);
        if (iter >= rows.size()) return OCI_ERROR;
        Pieces& p = rows[iter];
        // A following piece starts where the last one ended, as alen by now holds that piece's
        // real length. After a full first piece the second starts at 65536; if it brings 1000
        // bytes, the value is 66536 bytes long.
        if (*piecep == OCI_FIRST_PIECE || *piecep == OCI_ONE_PIECE)
            p.offset = 0;
        else
            p.offset += p.alen;
        // Growing keeps the earlier pieces but may move the buffer, so the address for the client
        // is taken afterwards.
        p.data.resize(static_cast<qsizetype>(p.offset + pieceSize));
        p.alen = pieceSize;
        *bufpp = p.data.data() + p.offset;
        *alenpp = &p.alen;
        *indpp = &p.ind;
        *rcodep = &p.rcode;
        return OCI_CONTINUE;
    }

    bool sameBinds(const std::vector<driver::Bind>& binds) const {
        // The flag tells a first run from a repeated run without variables, whose lists are both
        // empty. Names and types have to agree in the same order.
        if (!m_bindsMade || binds.size() != static_cast<size_t>(m_bindNames.size())) return false;
        for (size_t i = 0; i < binds.size(); ++i)
            if (binds[i].type != m_bindTypes[i] || binds[i].name != m_bindNames[i]) return false;
        return true;
    }

    // The OCIBind handles belong to the statement and go with it; what is freed here are the
    // locators and our own buffers.
    void freeBinds() {
        for (auto& bb : m_binds)
            if (bb->lob) m_h->f().OCIDescriptorFree(bb->lob, OCI_DTYPE_LOB);
        m_binds.clear();
        m_bindNames.clear();
        m_bindTypes.clear();
        m_bindsMade = false;
    }

    // Binds the placeholder again when its type changes or its value outgrows the buffer; exact binds a
    // text of more than 64 KB with its length as the buffer size, as a length indicator cannot carry it.
    void bindAs(BindBuffer& bb, const QString& name, ub2 type, sb4 size, bool exact = false) {
        const bool lob = type == SQLT_CLOB || type == SQLT_BLOB;
        // A value that fits is copied into the bound buffer without a new bind. A text of 12 bytes
        // does not fit a capacity of 10, which then grows to 20, so a following text of 15 bytes
        // needs no bind.
        const bool fits = lob || (exact ? size == bb.capacity : size <= bb.capacity);
        if (bb.handle && bb.type == type && bb.exact == exact && fits) return;
        if (lob) {
            bb.capacity = sizeof bb.lob;
        } else {
            // Room to grow, so that a text a little longer than the last one does not bind again.
            bb.capacity = exact ? size : std::max<sb4>({size, 1, bb.type == type ? 2 * bb.capacity : 0});
            bb.data.assign(static_cast<size_t>(bb.capacity), '\0');
        }
        bb.type = type;
        bb.exact = exact;
        bb.alen = 0;
        // OCIBindByName takes the name with its leading colon.
        const QByteArray placeholder = ':' + utf8(name);
        // For a LOB the client gets the address of the locator pointer, not the locator, so a
        // later run can put another locator there without binding again.
        const sword rc = m_h->f().OCIBindByName(
            m_stmt, &bb.handle, m_h->err, reinterpret_cast<const OraText*>(placeholder.constData()),
            static_cast<sb4>(placeholder.size()), lob ? static_cast<void*>(&bb.lob) : bb.data.data(),
            bb.capacity, type, &bb.ind, lob || exact ? nullptr : &bb.alen, nullptr, 0, nullptr, OCI_DEFAULT);
        if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO) {
            // The client may still point at the old buffer: bind anew next time.
            bb.handle = nullptr;
            bb.type = 0;
            m_h->check(rc);
        }
    }

    void setBytes(BindBuffer& bb, const QString& name, ub2 type, const QByteArray& bytes, sb4 room) {
        const qsizetype n = bytes.size();
        // A 16-bit length reaches to 65535: an input of 70000 bytes is bound exact, with 70000 as
        // its buffer size. In a statement that returns values the buffer is at least room bytes,
        // so a text of 5 bytes can come back as one of 32767.
        const bool exact = n > 65535 && !m_out;
        bindAs(bb, name, type, exact ? static_cast<sb4>(n) : std::max(static_cast<sb4>(n), room), exact);
        // Copied after bindAs, which may have replaced the buffer and filled it with zeros.
        if (n > 0) std::memcpy(bb.data.data(), bytes.constData(), static_cast<size_t>(n));
        bb.alen = static_cast<ub2>(std::min<qsizetype>(n, 65535));
    }

    // Copies the variable's value into its buffer.
    void setBind(BindBuffer& bb, const driver::Bind& b) {
        const Value& v = b.value;
        // Set before the type is looked at; the date and LOB cases below correct it where the
        // value alone does not decide.
        bb.ind = v.IsNull() ? -1 : 0;
        switch (b.type) {
        case otInteger:
        case otBoolean: {
            // A boolean travels as the integer 1 or 0, and outValue turns it back by the
            // variable's type. NULL sends a 0 that the indicator overrides.
            const qint64 i = v.IsNull() ? 0 : (b.type == otBoolean ? (v.AsBoolean() ? 1 : 0) : v.AsInteger());
            bindAs(bb, b.name, SQLT_INT, sizeof i);
            std::memcpy(bb.data.data(), &i, sizeof i);
            bb.alen = sizeof i;
            break;
        }
        case otFloat: {
            const double d = v.IsNull() ? 0.0 : v.AsFloat();
            bindAs(bb, b.name, SQLT_FLT, sizeof d);
            std::memcpy(bb.data.data(), &d, sizeof d);
            bb.alen = sizeof d;
            break;
        }
        case otDate: {
            // Filler for NULL, as seven bytes are bound in any case. A value that gives no valid
            // date is sent as NULL too.
            unsigned char raw[7] = {100, 100, 1, 1, 1, 1, 1};
            if (!v.IsNull() && v.AsDateTime().isValid())
                toOracleDate(v.AsDateTime(), raw);
            else
                bb.ind = -1;
            bindAs(bb, b.name, SQLT_DAT, 7);
            std::memcpy(bb.data.data(), raw, 7);
            bb.alen = 7;
            break;
        }
        case otCLOB:
        case otBLOB:
            if (v.kind() == Value::Kind::Text) { // a text for a LOB column
                setBytes(bb, b.name, SQLT_LNG, utf8(v.text()), 0);
                break;
            }
            if (v.kind() == Value::Kind::Raw) { // bytes for a BLOB column
                setBytes(bb, b.name, SQLT_LBI, v.raw(), 0);
                break;
            }
            if (v.IsNull() && !m_out) { // an empty locator is no value: NULL goes as data
                setBytes(bb, b.name, b.type == otCLOB ? SQLT_LNG : SQLT_LBI, {}, 0);
                break;
            }
            bindAs(bb, b.name, b.type == otCLOB ? SQLT_CLOB : SQLT_BLOB, sizeof bb.lob);
            // outValue takes the locator away after a run, so a repeated execute needs a new one.
            // The bound address is that of this field and stays the same.
            if (!bb.lob) bb.lob = newLocator(*m_h);
            // The locator itself is what goes to the server, even when the variable's value is
            // NULL; the statement then fills it.
            bb.ind = 0;
            break;
        case otString:
        default: {
            setBytes(bb, b.name, SQLT_CHR, v.IsNull() ? QByteArray() : utf8(v.AsString()),
                     m_out ? maxOutText : 0);
            break;
        }
        }
    }

    Value outValue(BindBuffer& bb, TVarType type) {
        if (bb.type == SQLT_CLOB || bb.type == SQLT_BLOB) {
            OCILobLocator* loc = bb.lob;
            // The locator is wrapped before the NULL test, so its descriptor is freed in that case
            // as well.
            bb.lob = nullptr;
            auto lob = std::make_shared<OciLob>(m_h, loc);
            if (bb.ind == -1) return {};
            return Value::fromLob(lob);
        }
        if (bb.ind == -1) return {};
        switch (bb.type) {
        case SQLT_INT: {
            qint64 i = 0;
            std::memcpy(&i, bb.data.data(), sizeof i);
            return type == otBoolean ? Value::fromBool(i != 0) : Value(i);
        }
        case SQLT_FLT: {
            double d = 0;
            std::memcpy(&d, bb.data.data(), sizeof d);
            return Value(d);
        }
        case SQLT_DAT:
            return fromOracleDate(reinterpret_cast<const unsigned char*>(bb.data.data()));
        default:
            // The text is not closed by a zero byte; alen says how many bytes the client wrote.
            return Value(QString::fromUtf8(bb.data.data(), bb.alen));
        }
    }

    void describe() {
        ub4 count = 0;
        m_h->check(
            m_h->f().OCIAttrGet(m_stmt, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, m_h->err));
        m_columns.clear();
        m_defines.clear();
        // Sized once and not changed while fetching, because the client holds addresses inside
        // these elements.
        m_defines.resize(count);
        m_definedRows = 0;
        for (ub4 pos = 1; pos <= count; ++pos) {
            void* param = nullptr;
            m_h->check(m_h->f().OCIParamGet(m_stmt, OCI_HTYPE_STMT, m_h->err, &param, pos));
            // OCIAttrGet writes through an untyped pointer, so each variable must have exactly the
            // width of its attribute; a wider or narrower type would give wrong values or
            // overwrite its neighbours.
            ub2 type = 0, size = 0, charSize = 0;
            sb2 precision = 0;
            sb1 scale = 0;
            ub1 nullable = 1;
            OraText* name = nullptr;
            ub4 nameLen = 0;
            const auto get = [&](void* target, ub4* len, ub4 attr) {
                m_h->check(m_h->f().OCIAttrGet(param, OCI_DTYPE_PARAM, target, len, attr, m_h->err));
            };
            get(&type, nullptr, OCI_ATTR_DATA_TYPE);
            get(&size, nullptr, OCI_ATTR_DATA_SIZE);
            get(&charSize, nullptr, OCI_ATTR_CHAR_SIZE);
            get(&precision, nullptr, OCI_ATTR_PRECISION);
            get(&scale, nullptr, OCI_ATTR_SCALE);
            get(&nullable, nullptr, OCI_ATTR_IS_NULL);
            get(&name, &nameLen, OCI_ATTR_NAME);
            driver::Column c;
            c.name = QString::fromUtf8(reinterpret_cast<const char*>(name), static_cast<qsizetype>(nameLen));
            c.type = dataTypeOf(type);
            switch (c.type) {
            case DataType::Number:
                c.size = 22;
                c.precision = precision == 0 ? -1 : precision;
                // Oracle reports scale -127 for a number without a fixed scale and precision 0 for
                // one without a precision; both become -1, which the choice of fetch type below
                // relies on.
                c.scale = scale == -127 ? -1 : scale;
                break;
            case DataType::Date:
                c.size = 7;
                break;
            case DataType::Varchar2:
            case DataType::Char:
                // The length in characters is preferred: a VARCHAR2(10 CHAR) that takes 40 bytes
                // is shown with size 10.
                c.size = charSize > 0 ? charSize : size;
                break;
            default:
                c.size = size;
            }
            c.nullable = nullable != 0;
            // The name belongs to the descriptor, so it is freed after the name has been copied
            // into the column.
            m_h->f().OCIDescriptorFree(param, OCI_DTYPE_PARAM);
            m_columns.push_back(c);
            Define& d = m_defines[pos - 1];
            d.column = c;
            switch (c.type) {
            case DataType::Date:
                d.type = SQLT_DAT;
                d.width = 7;
                break;
            case DataType::Clob:
            case DataType::Blob:
                d.type = c.type == DataType::Clob ? SQLT_CLOB : SQLT_BLOB;
                d.width = sizeof(OCILobLocator*);
                break;
            case DataType::Number:
                // Whole numbers that fit come as integers, numbers with decimals as doubles (what their text
                // would give); a NUMBER without precision as text, which keeps every digit.
                if (c.scale == 0 && c.precision > 0 && c.precision <= 18) {
                    // Eighteen digits always fit 64 bits and nineteen may not. So NUMBER(10) comes
                    // as an integer, NUMBER(10,2) as a double and NUMBER(38) as text.
                    d.type = SQLT_INT;
                    d.width = sizeof(qint64);
                } else if (c.scale > 0 && c.precision > 0) {
                    d.type = SQLT_FLT;
                    d.width = sizeof(double);
                } else {
                    d.type = SQLT_CHR;
                    d.width = 64;
                }
                break;
            case DataType::Raw:
                d.type = type == SQLT_LBI ? SQLT_LBI : SQLT_BIN;
                // The length of a LONG RAW is not known beforehand, so it is fetched in pieces; a
                // RAW has a fixed buffer of its declared size, at least one byte.
                d.width = type == SQLT_LBI ? std::numeric_limits<sb4>::max() : std::max<sb4>(size, 1);
                break;
            case DataType::Long:
                d.type = SQLT_LNG;
                d.width = std::numeric_limits<sb4>::max();
                break;
            default:
                d.type = SQLT_CHR;
                // Four bytes for each character, plus a little, between 64 and 32767: a size of 10
                // gives 64, one of 4000 gives 16004.
                d.width = std::clamp<sb4>(std::max<sb4>(size, charSize) * 4 + 4, 64, maxOutText);
            }
        }
    }

    // Defines sized for one array fetch, made once per execute; the client fills the same buffers on each
    // fetch. LOB locators went to the values of the rows before, so empty slots get new ones.
    void defineArray() {
        // The client still has the addresses from the last define, so the vectors must not be
        // resized here, just refilled in place.
        if (m_definedRows == m_fetchSize) {
            for (Define& d : m_defines) {
                for (auto& l : d.lobs)
                    if (!l) l = newLocator(*m_h);
                // Offset, length and indicator go back to their start values while the grown
                // buffer is kept for the next value.
                for (Pieces& p : d.pieces)
                    p = Pieces{std::move(p.data)};
            }
            return;
        }
        for (size_t i = 0; i < m_defines.size(); ++i) {
            Define& d = m_defines[i];
            d.ind.assign(static_cast<size_t>(m_fetchSize), 0);
            d.len.assign(static_cast<size_t>(m_fetchSize), 0);
            // Has to come before lobs is assigned anew, which would drop the pointers without
            // freeing their descriptors.
            freeLobs(d);
            if (d.type == SQLT_LNG || d.type == SQLT_LBI) {
                d.pieces.assign(static_cast<size_t>(m_fetchSize), Pieces{});
                m_h->check(m_h->f().OCIDefineByPos(m_stmt, &d.handle, m_h->err, static_cast<ub4>(i + 1),
                                                   nullptr, d.width, d.type, nullptr, nullptr, nullptr,
                                                   OCI_DYNAMIC_FETCH));
                // Registers nextPiece as the source of buffers, with the address of this column's
                // vector; it has to follow the define that created the handle.
                m_h->check(m_h->f().OCIDefineDynamic(d.handle, m_h->err, &d.pieces, &nextPiece));
                continue;
            }
            void* target = nullptr;
            if (d.type == SQLT_CLOB || d.type == SQLT_BLOB) {
                d.lobs.assign(static_cast<size_t>(m_fetchSize), nullptr);
                for (auto& l : d.lobs)
                    l = newLocator(*m_h);
                target = d.lobs.data();
            } else {
                // All rows of a column lie in one block: 100 rows of width 16004 take 1600400
                // bytes. The product is formed in qsizetype, so it does not overflow an int.
                d.data = QByteArray(static_cast<qsizetype>(d.width) * m_fetchSize, '\0');
                target = d.data.data();
            }
            m_h->check(m_h->f().OCIDefineByPos(m_stmt, &d.handle, m_h->err, static_cast<ub4>(i + 1), target,
                                               d.width, d.type, d.ind.data(), d.len.data(), nullptr,
                                               OCI_DEFAULT));
        }
        // Set after the loop, so a define that raises does not count as done.
        m_definedRows = m_fetchSize;
    }

    void fetchArray() {
        defineArray();
        // A failed fetch, a broken one too, ends the query.
        m_ended = true;
        // From here a raise, also by the guard below for a pending break, leaves no rows and an
        // ended query behind.
        m_got = 0;
        const Call call(*m_h, Call::Continues);
        const sword rc = m_h->f().OCIStmtFetch2(m_stmt, m_h->err, static_cast<ub4>(m_fetchSize),
                                                OCI_FETCH_NEXT, 0, OCI_DEFAULT);
        // OCI_NO_DATA passes, since the last fetch can bring rows together with that code.
        if (rc == OCI_ERROR || rc == OCI_INVALID_HANDLE) m_h->check(rc);
        m_ended = false;
        // The rows of this fetch alone, which may be fewer than asked for.
        ub4 fetched = 0;
        m_h->check(
            m_h->f().OCIAttrGet(m_stmt, OCI_HTYPE_STMT, &fetched, nullptr, OCI_ATTR_ROWS_FETCHED, m_h->err));
        m_got = static_cast<int>(fetched);
        m_next = 0;
        if (rc == OCI_NO_DATA) m_ended = true;
    }

    Value cell(Define& d, int row) {
        const size_t r = static_cast<size_t>(row);
        if (d.type == SQLT_CLOB || d.type == SQLT_BLOB) {
            // The value takes the locator over and the emptied slot gets a new one before the next
            // fetch. Without that, the next fetch would change a LOB the caller still holds.
            OCILobLocator* loc = d.lobs[r];
            d.lobs[r] = nullptr;
            auto lob = std::make_shared<OciLob>(m_h, loc);
            if (d.ind[r] == -1) return {};
            // A BLOB comes as its bytes, as the embedded driver gives it.
            return d.type == SQLT_BLOB ? Value::fromRaw(lob->bytes()) : Value::fromLob(lob);
        }
        if (d.type == SQLT_LNG || d.type == SQLT_LBI) {
            Pieces& p = d.pieces[r];
            if (p.ind == -1) return {};
            // The start of the last piece plus its length is the length of the whole value; the
            // buffer behind it is unused room.
            const auto n = static_cast<qsizetype>(p.offset + p.alen);
            if (d.type == SQLT_LBI) return Value::fromRaw(p.data.left(n));
            return Value(QString::fromUtf8(p.data.constData(), n));
        }
        if (d.ind[r] == -1) return {};
        // Row 3 of a column 64 bytes wide starts at byte 192.
        const char* p = d.data.data() + static_cast<qsizetype>(d.width) * row;
        switch (d.type) {
        case SQLT_DAT:
            return fromOracleDate(reinterpret_cast<const unsigned char*>(p));
        case SQLT_BIN:
            return Value::fromRaw(QByteArray(p, d.len[r]));
        case SQLT_INT: {
            qint64 i = 0;
            std::memcpy(&i, p, sizeof i);
            return Value(i);
        }
        case SQLT_FLT: {
            double v = 0;
            std::memcpy(&v, p, sizeof v);
            // A whole value in a column with decimals is given as an integer, so 12.00 becomes 12.
            // The limit stays below 2 to the power 53, up to which a double holds whole numbers
            // exactly.
            if (std::floor(v) == v && std::fabs(v) < 9e15) return Value(static_cast<qint64>(v));
            return Value(v);
        }
        default: {
            // Numbers fetched as text become an integer or a double where they can be read as one.
            const QString text = QString::fromUtf8(p, d.len[r]);
            return d.column.type == DataType::Number ? numberValue(text) : Value(text);
        }
        }
    }

    // Empties the slots as it frees them, so it can run again on the same column without freeing
    // twice.
    void freeLobs(Define& d) {
        for (OCILobLocator*& l : d.lobs) {
            if (l) m_h->f().OCIDescriptorFree(l, OCI_DTYPE_LOB);
            l = nullptr;
        }
    }

    // Leaves the defines and their buffers in place; a new execute of a query replaces them in
    // describe.
    void resetFetch() {
        for (Define& d : m_defines)
            freeLobs(d);
        m_got = 0;
        m_next = 0;
        m_ended = false;
        m_rowsProcessed = 0;
    }

    std::shared_ptr<Handles> m_h;
    QString m_sql;
    OCIStmt* m_stmt = nullptr;
    driver::StatementKind m_kind = driver::StatementKind::Other;
    // The placeholders in upper case, without colon; execute compares the variables' names in
    // upper case with them.
    QStringList m_names;
    bool m_out = false;
    std::vector<std::unique_ptr<BindBuffer>> m_binds;
    bool m_bindsMade = false;
    QStringList m_bindNames;
    std::vector<TVarType> m_bindTypes;
    // The number of rows the present defines have room for; 0 means that none are made.
    int m_definedRows = 0;
    std::vector<driver::Column> m_columns;
    std::vector<Define> m_defines;
    int m_fetchSize = 1;
    // The rows in the buffers; m_next is the one handed out next, and when the two are equal a new
    // array is due.
    int m_got = 0;
    int m_next = 0;
    bool m_ended = false;
    qint64 m_rowsProcessed = 0;
};

} // namespace

// Gives each placeholder once, in upper case and in order of first appearance, skipping literals,
// quoted names and comments. For select ':a', :B from t where x = :b -- :c the result is the
// single name B.
QStringList placeholders(const QString& sql) {
    QStringList names;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql[i];
        // A doubled quote needs no care: in 'it''s' the first literal ends at the second quote and
        // the next one starts right there.
        if (c == u'\'' || c == u'"') {
            for (++i; i < n && sql[i] != c; ++i) {
            }
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            // Stops on the closing slash, which the loop then steps over. A comment that is not
            // closed ends the scan.
            i = end < 0 ? n : end + 1;
        } else if (c == u':' && i + 1 < n && (sql[i + 1].isLetterOrNumber() || sql[i + 1] == u'_')) {
            // An assignment := does not get here, as the character after the colon has to be a
            // letter, a digit or an underscore.
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$' || sql[j] == u'#'))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1).toUpper();
            if (!names.contains(name)) names << name;
            // Back by one, because the loop's own increment moves to the character after the name.
            i = j - 1;
        }
    }
    return names;
}

std::unique_ptr<OciConnection> OciConnection::logOn(std::shared_ptr<ClientLibrary> client,
                                                    const driver::LogonParams& p) {
    // The handles are shared from the start, so a raise in one of the steps below lets the
    // destructor undo the steps already taken.
    auto h = std::make_shared<Handles>();
    h->client = std::move(client);
    const EntryPoints& f = h->f();
    // Both character sets are UTF-8, which the conversions of texts, names and messages here rely
    // on. OCI_THREADED is needed because cancel may come from another thread.
    if (f.OCIEnvNlsCreate(&h->env, OCI_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr, AL32UTF8,
                          AL32UTF8) != OCI_SUCCESS ||
        !h->env)
        throw EOracleError(0, QStringLiteral("The Oracle client could not create its environment"));
    void* p0 = nullptr;
    // The error handle comes first, as check can read a message from the client only once it
    // exists.
    h->check(f.OCIHandleAlloc(h->env, &p0, OCI_HTYPE_ERROR, 0, nullptr));
    h->err = static_cast<OCIError*>(p0);
    h->check(f.OCIHandleAlloc(h->env, &p0, OCI_HTYPE_ERROR, 0, nullptr));
    h->breakErr = static_cast<OCIError*>(p0);
    h->check(f.OCIHandleAlloc(h->env, &p0, OCI_HTYPE_SERVER, 0, nullptr));
    h->server = static_cast<OCIServer*>(p0);
    h->check(f.OCIHandleAlloc(h->env, &p0, OCI_HTYPE_SVCCTX, 0, nullptr));
    h->svc = static_cast<OCISvcCtx*>(p0);
    h->check(f.OCIHandleAlloc(h->env, &p0, OCI_HTYPE_SESSION, 0, nullptr));
    h->session = static_cast<OCISession*>(p0);

    const QByteArray service = utf8(p.service.trimmed());
    h->check(f.OCIServerAttach(h->server, h->err, reinterpret_cast<const OraText*>(service.constData()),
                               static_cast<sb4>(service.size()), OCI_DEFAULT));
    // Set at once, so that a failure in a later step still detaches from the server.
    h->attached = true;
    // The service context needs its server before a session can begin on it.
    h->check(f.OCIAttrSet(h->svc, OCI_HTYPE_SVCCTX, h->server, 0, OCI_ATTR_SERVER, h->err));
    QByteArray user = utf8(p.user.trimmed());
    QByteArray password = utf8(p.password);
    h->check(f.OCIAttrSet(h->session, OCI_HTYPE_SESSION, user.data(), static_cast<ub4>(user.size()),
                          OCI_ATTR_USERNAME, h->err));
    // The result is kept and checked further down, so that a failure cannot raise before the
    // password has been overwritten.
    const sword rcPassword = f.OCIAttrSet(h->session, OCI_HTYPE_SESSION, password.data(),
                                          static_cast<ub4>(password.size()), OCI_ATTR_PASSWORD, h->err);
    // The statement cache is asked for here; OCIStmtPrepare2 and OCIStmtRelease then keep prepared
    // statements in it.
    const ub4 mode = OCI_STMT_CACHE | (p.mode == driver::ConnectMode::SysDba ? OCI_SYSDBA : OCI_DEFAULT);
    const sword rcBegin = rcPassword == OCI_SUCCESS
                              ? f.OCISessionBegin(h->svc, h->err, h->session, OCI_CRED_RDBMS, mode)
                              : rcPassword;
    // The password leaves our memory as soon as the client has it.
    password.fill('\0');
    h->check(rcBegin);
    h->begun = true;
    // Statements run on the service context, so it has to know the session before the first one is
    // prepared.
    h->check(f.OCIAttrSet(h->svc, OCI_HTYPE_SVCCTX, h->session, 0, OCI_ATTR_SESSION, h->err));
    // Up to 20 released statements stay prepared in the session.
    ub4 cacheSize = 20;
    h->check(f.OCIAttrSet(h->svc, OCI_HTYPE_SVCCTX, &cacheSize, 0, OCI_ATTR_STMTCACHESIZE, h->err));

    std::unique_ptr<OciConnection> c(new OciConnection(h));
    // Asks the server for the user name, as its spelling may differ from what was typed. Without a
    // row the logon name in upper case is taken.
    auto cursor = c->open(QStringLiteral("select user from dual"));
    std::vector<driver::Bind> none;
    cursor->execute(none);
    std::vector<Value> row;
    c->m_user = cursor->fetch(row) && !row.empty() ? row[0].AsString() : p.user.trimmed().toUpper();
    cursor->close();
    return c;
}

OciConnection::~OciConnection() {
    // Dropping a connection without logOff discards its uncommitted work. The session itself ends
    // when the last cursor or LOB value lets go of the handles.
    if (m_h && m_h->begun) m_h->f().OCITransRollback(m_h->svc, m_h->err, OCI_DEFAULT);
}

std::unique_ptr<driver::Cursor> OciConnection::open(const QString& sql) {
    if (!m_h) throw EOracleError::ora(3114, QStringLiteral("not connected to ORACLE"));
    return std::make_unique<OciCursor>(m_h, sql);
}

void OciConnection::commit() {
    // Runs outside a Call guard, so a cancel during the commit does not interrupt it but is kept
    // for the next fetch or LOB transfer.
    m_h->check(m_h->f().OCITransCommit(m_h->svc, m_h->err, OCI_DEFAULT));
}

void OciConnection::rollback() {
    m_h->check(m_h->f().OCITransRollback(m_h->svc, m_h->err, OCI_DEFAULT));
}

void OciConnection::logOff() {
    if (!m_h) return;
    // Unlike the destructor, logging off keeps the open work. When the commit fails it raises
    // here, with the session still usable.
    commit();
    // The flag is cleared before the call it stands for, so the destructor does not end the
    // session a second time if that call fails. The same goes for attached below.
    m_h->begun = false;
    const sword rc = m_h->f().OCISessionEnd(m_h->svc, m_h->err, m_h->session, OCI_DEFAULT);
    m_h->check(rc);
    m_h->attached = false;
    m_h->check(m_h->f().OCIServerDetach(m_h->server, m_h->err, OCI_DEFAULT));
    // Cursors and LOB values may still hold the handles; a cursor then finds begun false and
    // raises ORA-03114 when it is executed.
    m_h.reset();
}

void OciConnection::cancel() {
    // Meant to be called while another thread is inside a guarded call; after logOff it does
    // nothing.
    if (m_h) m_h->breakCall();
}

bool OciConnection::ping() {
    // A failed round trip gives false and raises nothing, as does a connection that has logged
    // off.
    return m_h && m_h->f().OCIPing(m_h->svc, m_h->err, OCI_DEFAULT) == OCI_SUCCESS;
}

} // namespace zu::db::oci
