#pragma once

#include <cstddef>
#include <cstdint>

// The part of the Oracle Call Interface this driver uses, declared from Oracle's public interface
// documentation (Oracle Call Interface Programmer's Guide): the scalar types, the opaque handles, the
// constants and the signatures of the entry points. The functions are looked up in the client library at
// run time; nothing here links against it. The stand-in client of the tests implements the same list.
namespace zu::db::oci::api {

using ub1 = std::uint8_t;
using sb1 = std::int8_t;
using ub2 = std::uint16_t;
using sb2 = std::int16_t;
using ub4 = std::uint32_t;
using sb4 = std::int32_t;
using ub8 = std::uint64_t;
using sword = int;
using OraText = unsigned char;

// Handles and descriptors are opaque: the client allocates them and hands out pointers.
struct OCIEnv;
struct OCIError;
struct OCISvcCtx;
struct OCIServer;
struct OCISession;
struct OCIStmt;
struct OCIBind;
struct OCIDefine;
struct OCIParam;
struct OCILobLocator;
struct OCISnapshot;

// Return codes.
constexpr sword OCI_SUCCESS = 0;
constexpr sword OCI_SUCCESS_WITH_INFO = 1;
constexpr sword OCI_NEED_DATA = 99;
constexpr sword OCI_NO_DATA = 100;
constexpr sword OCI_ERROR = -1;
constexpr sword OCI_INVALID_HANDLE = -2;
constexpr sword OCI_STILL_EXECUTING = -3123;
constexpr sword OCI_CONTINUE = -24200; // a callback's answer: go on

// Modes.
constexpr ub4 OCI_DEFAULT = 0x0;
constexpr ub4 OCI_THREADED = 0x1;
constexpr ub4 OCI_SYSDBA = 0x2;      // OCISessionBegin
constexpr ub4 OCI_CRED_RDBMS = 1;    // user name and password
constexpr ub4 OCI_STMT_CACHE = 0x40; // OCISessionBegin: statement cache on
constexpr ub4 OCI_DESCRIBE_ONLY = 0x10;
constexpr ub4 OCI_NTV_SYNTAX = 1;
constexpr ub4 OCI_STRLS_CACHE_DELETE = 0x10;
constexpr ub2 OCI_FETCH_NEXT = 0x02;
constexpr ub4 OCI_ONE_PIECE = 0;
constexpr ub1 OCI_FIRST_PIECE = 1;
constexpr ub1 OCI_NEXT_PIECE = 2;
constexpr ub1 OCI_LAST_PIECE = 3;
constexpr ub4 OCI_DYNAMIC_FETCH = 0x02; // OCIDefineByPos: buffers come from a callback, piece by piece

// Handle types.
constexpr ub4 OCI_HTYPE_ENV = 1;
constexpr ub4 OCI_HTYPE_ERROR = 2;
constexpr ub4 OCI_HTYPE_SVCCTX = 3;
constexpr ub4 OCI_HTYPE_STMT = 4;
constexpr ub4 OCI_HTYPE_BIND = 5;
constexpr ub4 OCI_HTYPE_DEFINE = 6;
constexpr ub4 OCI_HTYPE_SERVER = 8;
constexpr ub4 OCI_HTYPE_SESSION = 9;
// Descriptor types.
constexpr ub4 OCI_DTYPE_LOB = 50;
constexpr ub4 OCI_DTYPE_PARAM = 53;

// Attributes (the meaning depends on the handle they are read from).
constexpr ub4 OCI_ATTR_DATA_SIZE = 1;
constexpr ub4 OCI_ATTR_DATA_TYPE = 2;
constexpr ub4 OCI_ATTR_NAME = 4;
constexpr ub4 OCI_ATTR_PRECISION = 5;
constexpr ub4 OCI_ATTR_SCALE = 6;
constexpr ub4 OCI_ATTR_IS_NULL = 7;
constexpr ub4 OCI_ATTR_SERVER = 6;  // service context
constexpr ub4 OCI_ATTR_SESSION = 7; // service context
constexpr ub4 OCI_ATTR_ROW_COUNT = 9;
constexpr ub4 OCI_ATTR_PREFETCH_ROWS = 11;
constexpr ub4 OCI_ATTR_PARAM_COUNT = 18;
constexpr ub4 OCI_ATTR_USERNAME = 22;
constexpr ub4 OCI_ATTR_PASSWORD = 23;
constexpr ub4 OCI_ATTR_STMT_TYPE = 24;
constexpr ub4 OCI_ATTR_STMTCACHESIZE = 176;
constexpr ub4 OCI_ATTR_ROWS_FETCHED = 197;
constexpr ub4 OCI_ATTR_CHAR_USED = 285;
constexpr ub4 OCI_ATTR_CHAR_SIZE = 286;

// Statement types (OCI_ATTR_STMT_TYPE).
constexpr ub2 OCI_STMT_SELECT = 1;
constexpr ub2 OCI_STMT_UPDATE = 2;
constexpr ub2 OCI_STMT_DELETE = 3;
constexpr ub2 OCI_STMT_INSERT = 4;
constexpr ub2 OCI_STMT_CREATE = 5;
constexpr ub2 OCI_STMT_DROP = 6;
constexpr ub2 OCI_STMT_ALTER = 7;
constexpr ub2 OCI_STMT_BEGIN = 8;
constexpr ub2 OCI_STMT_DECLARE = 9;
constexpr ub2 OCI_STMT_CALL = 10;
constexpr ub2 OCI_STMT_MERGE = 16;

// External and internal data types.
constexpr ub2 SQLT_CHR = 1;   // VARCHAR2
constexpr ub2 SQLT_NUM = 2;   // NUMBER
constexpr ub2 SQLT_INT = 3;   // signed integer
constexpr ub2 SQLT_FLT = 4;   // floating point
constexpr ub2 SQLT_STR = 5;   // zero-terminated text
constexpr ub2 SQLT_LNG = 8;   // LONG
constexpr ub2 SQLT_RID = 11;  // ROWID
constexpr ub2 SQLT_DAT = 12;  // DATE, 7 bytes
constexpr ub2 SQLT_BIN = 23;  // RAW
constexpr ub2 SQLT_LBI = 24;  // LONG RAW
constexpr ub2 SQLT_AFC = 96;  // CHAR
constexpr ub2 SQLT_RDD = 104; // ROWID descriptor
constexpr ub2 SQLT_CLOB = 112;
constexpr ub2 SQLT_BLOB = 113;
constexpr ub2 SQLT_IBFLOAT = 100;
constexpr ub2 SQLT_IBDOUBLE = 101;
constexpr ub2 SQLT_TIMESTAMP = 187;

// Character set ids (OCIEnvNlsCreate).
constexpr ub2 AL32UTF8 = 873;
// LOB character set form.
constexpr ub1 SQLCS_IMPLICIT = 1;

// Entry points, in the platform's C calling convention.
#define ZU_OCI_CALL

extern "C" {
using OCIEnvNlsCreate_t = sword(ZU_OCI_CALL*)(OCIEnv** envp, ub4 mode, void* ctxp,
                                              void* (*malocfp)(void*, size_t),
                                              void* (*ralocfp)(void*, void*, size_t),
                                              void (*mfreefp)(void*, void*), size_t xtramem_sz,
                                              void** usrmempp, ub2 charset, ub2 ncharset);
using OCIHandleAlloc_t = sword(ZU_OCI_CALL*)(const void* parenth, void** hndlpp, ub4 type, size_t xtramem_sz,
                                             void** usrmempp);
using OCIHandleFree_t = sword(ZU_OCI_CALL*)(void* hndlp, ub4 type);
using OCIDescriptorAlloc_t = sword(ZU_OCI_CALL*)(const void* parenth, void** descpp, ub4 type,
                                                 size_t xtramem_sz, void** usrmempp);
using OCIDescriptorFree_t = sword(ZU_OCI_CALL*)(void* descp, ub4 type);
using OCIAttrGet_t = sword(ZU_OCI_CALL*)(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep,
                                         ub4 attrtype, OCIError* errhp);
using OCIAttrSet_t = sword(ZU_OCI_CALL*)(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size,
                                         ub4 attrtype, OCIError* errhp);
using OCIErrorGet_t = sword(ZU_OCI_CALL*)(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep,
                                          OraText* bufp, ub4 bufsiz, ub4 type);
using OCIServerAttach_t = sword(ZU_OCI_CALL*)(OCIServer* srvhp, OCIError* errhp, const OraText* dblink,
                                              sb4 dblink_len, ub4 mode);
using OCIServerDetach_t = sword(ZU_OCI_CALL*)(OCIServer* srvhp, OCIError* errhp, ub4 mode);
using OCISessionBegin_t = sword(ZU_OCI_CALL*)(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt,
                                              ub4 mode);
using OCISessionEnd_t = sword(ZU_OCI_CALL*)(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode);
using OCIStmtPrepare2_t = sword(ZU_OCI_CALL*)(OCISvcCtx* svchp, OCIStmt** stmtp, OCIError* errhp,
                                              const OraText* stmt, ub4 stmt_len, const OraText* key,
                                              ub4 keylen, ub4 language, ub4 mode);
using OCIStmtRelease_t = sword(ZU_OCI_CALL*)(OCIStmt* stmtp, OCIError* errhp, const OraText* key, ub4 keylen,
                                             ub4 mode);
using OCIStmtExecute_t = sword(ZU_OCI_CALL*)(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters,
                                             ub4 rowoff, const OCISnapshot* snap_in, OCISnapshot* snap_out,
                                             ub4 mode);
using OCIStmtFetch2_t = sword(ZU_OCI_CALL*)(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation,
                                            sb4 fetchOffset, ub4 mode);
using OCIBindByName_t = sword(ZU_OCI_CALL*)(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp,
                                            const OraText* placeholder, sb4 placeh_len, void* valuep,
                                            sb4 value_sz, ub2 dty, void* indp, ub2* alenp, ub2* rcodep,
                                            ub4 maxarr_len, ub4* curelep, ub4 mode);
using OCIDefineByPos_t = sword(ZU_OCI_CALL*)(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position,
                                             void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* rlenp,
                                             ub2* rcodep, ub4 mode);
// Asked for the buffer of each piece of a dynamically defined column: iter is the row of the array fetch,
// *piecep says which piece; it points *bufpp at the buffer, *alenpp at its size (the client puts the length
// of the piece there), *indpp at the indicator and returns OCI_CONTINUE.
using OCICallbackDefine = sb4(ZU_OCI_CALL*)(void* octxp, OCIDefine* defnp, ub4 iter, void** bufpp,
                                            ub4** alenpp, ub1* piecep, void** indpp, ub2** rcodep);
using OCIDefineDynamic_t = sword(ZU_OCI_CALL*)(OCIDefine* defnp, OCIError* errhp, void* octxp,
                                               OCICallbackDefine ocbfp);
using OCIParamGet_t = sword(ZU_OCI_CALL*)(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp,
                                          ub4 pos);
using OCITransCommit_t = sword(ZU_OCI_CALL*)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
using OCITransRollback_t = sword(ZU_OCI_CALL*)(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
using OCIBreak_t = sword(ZU_OCI_CALL*)(void* hndlp, OCIError* errhp);
using OCIReset_t = sword(ZU_OCI_CALL*)(void* hndlp, OCIError* errhp);
using OCIPing_t = sword(ZU_OCI_CALL*)(OCISvcCtx* svchp, OCIError* errhp, ub4 mode);
using OCILobGetLength2_t = sword(ZU_OCI_CALL*)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                               ub8* lenp);
using OCILobRead2_t = sword(ZU_OCI_CALL*)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                          ub8* byte_amtp, ub8* char_amtp, ub8 offset, void* bufp, ub8 bufl,
                                          ub1 piece, void* ctxp, void* cbfp, ub2 csid, ub1 csfrm);
using OCILobWrite2_t = sword(ZU_OCI_CALL*)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                                           ub8* byte_amtp, ub8* char_amtp, ub8 offset, void* bufp, ub8 buflen,
                                           ub1 piece, void* ctxp, void* cbfp, ub2 csid, ub1 csfrm);
using OCILobTrim2_t = sword(ZU_OCI_CALL*)(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub8 newlen);
}

// The resolved entry points; the list is what the client must export.
// clang-format off
#define ZU_OCI_ENTRY_POINTS(X) \
    X(OCIEnvNlsCreate) \
    X(OCIHandleAlloc) \
    X(OCIHandleFree) \
    X(OCIDescriptorAlloc) \
    X(OCIDescriptorFree) \
    X(OCIAttrGet) \
    X(OCIAttrSet) \
    X(OCIErrorGet) \
    X(OCIServerAttach) \
    X(OCIServerDetach) \
    X(OCISessionBegin) \
    X(OCISessionEnd) \
    X(OCIStmtPrepare2) \
    X(OCIStmtRelease) \
    X(OCIStmtExecute) \
    X(OCIStmtFetch2) \
    X(OCIBindByName) \
    X(OCIDefineByPos) \
    X(OCIDefineDynamic) \
    X(OCIParamGet) \
    X(OCITransCommit) \
    X(OCITransRollback) \
    X(OCIBreak) \
    X(OCIReset) \
    X(OCIPing) \
    X(OCILobGetLength2) \
    X(OCILobRead2) \
    X(OCILobWrite2) \
    X(OCILobTrim2)
// clang-format on

struct EntryPoints {
#define ZU_OCI_FIELD(name) name##_t name = nullptr;
    ZU_OCI_ENTRY_POINTS(ZU_OCI_FIELD)
#undef ZU_OCI_FIELD
};

} // namespace zu::db::oci::api
