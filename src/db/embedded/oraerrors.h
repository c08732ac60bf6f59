/*
 * Pairs error numbers with text templates as compile-time constants, and turns a pair plus its
 * arguments into a finished message or a thrown EOracleError. Both the ORA and the PLS side go
 * through detail::fill, which converts the arguments to strings and puts them into the template;
 * oraError then joins the result with the code, and raiseOra throws it. A compilation error takes
 * two stages: plsText makes the inner PLS line first, and raisePls wraps it in plsqlError with the
 * line and column. No state is kept between calls, so they need no setup.
 */
#pragma once

#include "db/core/error.h"

#include <QString>
#include <concepts>

// Every error the engine reports, in Oracle's words: the ORA (and PLS) codes with their texts, and the
// one way to raise them. %1, %2 ... in a text are filled in order from the raise's arguments.
namespace zu::db::embedded {

// A plain aggregate of a number and a pointer, so the constants below can be constexpr and need no
// construction at program start. The struct does not own the text; string literals live for the
// whole run, and a message built at run time would have to outlive its use.
struct OraMessage {
    int code;
    // Holds neither its own code nor the "ORA-" prefix, or the number would show twice in the
    // raised error. A marker must not be followed directly by a digit, because QString::arg reads
    // up to two digits: "%1" and then "0" would be taken as marker 10.
    const char* text;
};

// Has the same layout as OraMessage but is a type of its own, so a PLS code handed to oraError or
// raiseOra does not compile. It has to pass through plsText and then travel as the text of an
// ORA-06550.
struct PlsMessage {
    int code;
    const char* text;
};

namespace ora {
// clang-format off
inline constexpr OraMessage uniqueConstraintViolated{1, "unique constraint (%1) violated"};
inline constexpr OraMessage tooManySessions{18, "maximum number of sessions exceeded"};
inline constexpr OraMessage invalidSessionId{26, "missing or invalid session ID"};
inline constexpr OraMessage cannotKillCurrentSession{27, "cannot kill current session"};
inline constexpr OraMessage sessionKilled{28, "your session has been killed"};
inline constexpr OraMessage noSuchSession{30, "User session ID does not exist."};
inline constexpr OraMessage sessionMarkedForKill{31, "session marked for kill"};
inline constexpr OraMessage tooManyDataFiles{59, "maximum number of DB_FILES exceeded"};
inline constexpr OraMessage resourceBusy{54, "resource busy and acquire with NOWAIT specified or timeout expired"};
// One argument fills both %1 markers, so the file number is passed once, followed by the path.
// With 4 and users.dbf the result is "file 4 cannot be modified at this time" and, on a second
// line, "ORA-01110: data file 4: 'users.dbf'". That second code is only text; the error itself
// carries 372.
inline constexpr OraMessage fileCannotBeModified{372, "file %1 cannot be modified at this time\nORA-01110: data file %1: '%2'"};
inline constexpr OraMessage fileCannotBeRead{376, "file %1 cannot be read at this time\nORA-01110: data file %1: '%2'"};
// This message and the next two share code 600, so a handler that looks at the number alone cannot
// tell them apart. The first bracket of the text, starting with ddl, sqlite or view, is what
// separates them.
inline constexpr OraMessage internalDdl{600, "internal error code, arguments: [ddl], [%1]"};
inline constexpr OraMessage internalSqlite{600, "internal error code, arguments: [sqlite %1], [%2]"};
inline constexpr OraMessage internalView{600, "internal error code, arguments: [view %1], [%2]"};
inline constexpr OraMessage invalidStatement{900, "invalid SQL statement"};
inline constexpr OraMessage invalidCreate{901, "invalid CREATE command"};
inline constexpr OraMessage invalidDatatype{902, "invalid datatype"};
inline constexpr OraMessage invalidTableName{903, "invalid table name"};
// Shares its code with invalidIdentifierNamed, the form to use when the name is known; code that
// tests for 904 catches both.
inline constexpr OraMessage invalidIdentifier{904, "invalid identifier"};
// %1: the name as written, in double quotes ("COL", "T"."COL").
inline constexpr OraMessage invalidIdentifierNamed{904, "%1: invalid identifier"};
inline constexpr OraMessage missingKeyword{905, "missing keyword"};
inline constexpr OraMessage missingLeftParenthesis{906, "missing left parenthesis"};
inline constexpr OraMessage missingRightParenthesis{907, "missing right parenthesis"};
inline constexpr OraMessage missingNullKeyword{908, "missing NULL keyword"};
inline constexpr OraMessage invalidNumberOfArguments{909, "invalid number of arguments"};
inline constexpr OraMessage lengthTooLong{910, "specified length too long for its datatype"};
inline constexpr OraMessage invalidCharacter{911, "invalid character"};
inline constexpr OraMessage tooManyValues{913, "too many values"};
inline constexpr OraMessage missingComma{917, "missing comma"};
inline constexpr OraMessage columnAmbiguous{918, "column ambiguously defined"};
inline constexpr OraMessage unexpectedEnd{921, "unexpected end of SQL command"};
inline constexpr OraMessage invalidOption{922, "missing or invalid option"};
inline constexpr OraMessage fromNotFound{923, "FROM keyword not found where expected"};
inline constexpr OraMessage missingInto{925, "missing INTO keyword"};
inline constexpr OraMessage missingValues{926, "missing VALUES keyword"};
inline constexpr OraMessage missingEqualSign{927, "missing equal sign"};
inline constexpr OraMessage missingSelect{928, "missing SELECT keyword"};
inline constexpr OraMessage missingIdentifier{931, "missing identifier"};
// The expected type comes first and the one found second: NUMBER and DATE give "expected NUMBER
// got DATE". Both are strings, so swapping them compiles and merely reads wrong.
inline constexpr OraMessage inconsistentTypes{932, "inconsistent datatypes: expected %1 got %2"};
inline constexpr OraMessage notProperlyEnded{933, "SQL command not properly ended"};
inline constexpr OraMessage groupFunctionNotAllowed{934, "group function is not allowed here"};
inline constexpr OraMessage missingExpression{936, "missing expression"};
inline constexpr OraMessage notSingleGroup{937, "not a single-group group function"};
inline constexpr OraMessage notEnoughArguments{938, "not enough arguments for function"};
inline constexpr OraMessage invalidAlter{940, "invalid ALTER command"};
// Has no marker, so it cannot say which name failed to resolve; an argument passed along would not
// appear in the message.
inline constexpr OraMessage tableOrViewDoesNotExist{942, "table or view does not exist"};
inline constexpr OraMessage notEnoughValues{947, "not enough values"};
inline constexpr OraMessage invalidDropOption{950, "invalid DROP option"};
inline constexpr OraMessage nameInUse{955, "name is already used by an existing object"};
inline constexpr OraMessage duplicateColumn{957, "duplicate column name"};
inline constexpr OraMessage tablespaceDoesNotExist{959, "tablespace does not exist"};
// The form with a name, under the same code as tablespaceDoesNotExist. The single quotes are part
// of the text, so the name is passed bare.
inline constexpr OraMessage tablespaceNotFound{959, "tablespace '%1' does not exist"};
inline constexpr OraMessage ambiguousSelectColumn{960, "ambiguous column naming in select list"};
inline constexpr OraMessage identifierTooLong{972, "identifier is too long"};
inline constexpr OraMessage datePlusDate{975, "date + date not allowed"};
inline constexpr OraMessage notGroupByExpression{979, "not a GROUP BY expression"};
inline constexpr OraMessage columnNotAllowed{984, "column not allowed here"};
inline constexpr OraMessage invalidUsernames{987, "missing or invalid username(s)"};
inline constexpr OraMessage invalidPassword{988, "missing or invalid password(s)"};
inline constexpr OraMessage invalidPrivilege{990, "missing or invalid privilege"};
inline constexpr OraMessage needsColumnAlias{998, "must name this expression with a column alias"};
inline constexpr OraMessage nullPassword{1005, "null password given; logon denied"};
inline constexpr OraMessage bindDoesNotExist{1006, "bind variable does not exist"};
inline constexpr OraMessage notAllBound{1008, "not all variables bound"};
inline constexpr OraMessage notLoggedOn{1012, "not logged on"};
inline constexpr OraMessage cancelled{1013, "user requested cancel of current operation"};
inline constexpr OraMessage invalidLogon{1017, "invalid username/password; logon denied"};
inline constexpr OraMessage bindsInDdl{1027, "bind variables not allowed for data definition operations"};
inline constexpr OraMessage insufficientPrivileges{1031, "insufficient privileges"};
inline constexpr OraMessage noDataFound{1403, "no data found"};
inline constexpr OraMessage notAvailable{1034, "ORACLE not available (%1)"};
inline constexpr OraMessage noCreateSession{1045, "user %1 lacks CREATE SESSION privilege; logon denied"};
inline constexpr OraMessage savepointUnknown{1086, "savepoint '%1' never established in this session or is invalid"};
inline constexpr OraMessage writeError{1114, "IO error writing block to file (%1)"};
inline constexpr OraMessage readError{1115, "IO error reading block from file (%1)"};
// The second argument goes on a line of its own after the file name, which leaves room for a
// longer explanation of the failure.
inline constexpr OraMessage createFileFailed{1119, "error in creating database file '%1'\n%2"};
// Unlike the texts that put '%1' in quotes, this one adds none, so the argument must arrive as it
// should be read, for example "HR"."T1"."C1" with its own quotes and dots. The same holds for
// cannotUpdateToNull.
inline constexpr OraMessage cannotInsertNull{1400, "cannot insert NULL into %1"};
inline constexpr OraMessage cannotUpdateToNull{1407, "cannot update %1 to NULL"};
inline constexpr OraMessage invalidRowid{1410, "invalid ROWID"};
inline constexpr OraMessage outerJoinedBothWays{1416, "two tables cannot be outer-joined to each other"};
inline constexpr OraMessage rowidOfJoinView{1445, "cannot select ROWID from, or sample, a join view without a key-preserved table"};
inline constexpr OraMessage noSuchIndex{1418, "specified index does not exist"};
inline constexpr OraMessage badEscapeSequence{1424, "missing or illegal character following the escape character"};
inline constexpr OraMessage badEscapeCharacter{1425, "escape character must be character string of length 1"};
inline constexpr OraMessage argumentOutOfRange{1428, "argument '%1' is out of range"};
inline constexpr OraMessage columnExists{1430, "column being added already exists in table"};
inline constexpr OraMessage noPublicSynonym{1432, "public synonym to be dropped does not exist"};
inline constexpr OraMessage noPrivateSynonym{1434, "private synonym to be dropped does not exist"};
inline constexpr OraMessage valueTooLargeForPrecision{1438, "value larger than specified precision allowed for this column"};
inline constexpr OraMessage duplicateKeysFound{1452, "cannot CREATE UNIQUE INDEX; duplicate keys found"};
inline constexpr OraMessage invalidHexNumber{1465, "invalid hex number"};
inline constexpr OraMessage oneOuterJoinedTable{1468, "a predicate may reference only one outer-joined table"};
inline constexpr OraMessage divisorIsZero{1476, "divisor is equal to zero"};
inline constexpr OraMessage invalidNumberFormat{1481, "invalid number format model"};
inline constexpr OraMessage concatenationTooLong{1489, "result of string concatenation is too long"};
inline constexpr OraMessage blockCheckFailure{1498, "block check failure - %1"};
inline constexpr OraMessage crossReferenceFailure{1499, "table/index cross reference failure - %1"};
inline constexpr OraMessage noRollbackSegment{1534, "rollback segment '%1' doesn't exist"};
inline constexpr OraMessage noSuchDataFile{1516, "nonexistent log file, data file, or temporary file \"%1\""};
inline constexpr OraMessage quotaExceeded{1536, "space quota exceeded for tablespace '%1'"};
inline constexpr OraMessage fileInDatabase{1537, "cannot add file '%1' - file already part of database"};
inline constexpr OraMessage tablespaceNotOnline{1539, "tablespace '%1' is not online"};
inline constexpr OraMessage rollbackSegmentExists{1535, "rollback segment '%1' already exists"};
inline constexpr OraMessage rollbackSegmentNotAvailable{1545, "rollback segment '%1' specified not available"};
inline constexpr OraMessage rollbackSegmentNotOnline{1598, "rollback segment '%1' is not online"};
inline constexpr OraMessage systemCannotGoOffline{1541, "system tablespace cannot be brought offline; shut down if necessary"};
inline constexpr OraMessage tablespaceOfflineNoSpace{1542, "tablespace '%1' is offline, cannot allocate space in it"};
inline constexpr OraMessage tablespaceExists{1543, "tablespace '%1' already exists"};
inline constexpr OraMessage tablespaceNotEmpty{1549, "tablespace not empty, use INCLUDING CONTENTS option"};
inline constexpr OraMessage cannotDropSystemTablespace{1550, "cannot drop system tablespace"};
inline constexpr OraMessage systemCannotBeReadOnly{1643, "system tablespace can not be made read only"};
inline constexpr OraMessage blockCorrupted{1578, "ORACLE data block corrupted (%1)"};
inline constexpr OraMessage diskFull{1653, "unable to extend table: the disk is full"};
// Takes four arguments in the order owner, table, amount, tablespace: HR, T1, 128 and USERS give
// "unable to extend table HR.T1 by 128 in tablespace USERS". It shares code 1653 with diskFull,
// which names no table and takes no arguments.
inline constexpr OraMessage tableCannotExtend{1653, "unable to extend table %1.%2 by %3 in tablespace %4"};
inline constexpr OraMessage tablespaceReadOnlyNoSpace{1647, "tablespace '%1' is read-only, cannot allocate space in it"};
inline constexpr OraMessage outerJoinOnCorrelation{1705, "an outer join cannot be specified on a correlation column"};
inline constexpr OraMessage outerJoinInOrOrIn{1719, "outer join operator (+) not allowed in operand of OR or IN"};
inline constexpr OraMessage invalidNumber{1722, "invalid number"};
// The limits here and in the scale message below are fixed words of the text, not arguments. If a
// check used other bounds, the text would have to be changed along with it.
inline constexpr OraMessage precisionOutOfRange{1727, "numeric precision specifier is out of range (1 to 38)"};
inline constexpr OraMessage scaleOutOfRange{1728, "numeric scale specifier is out of range (-84 to 127)"};
inline constexpr OraMessage invalidColumnNameCount{1730, "invalid number of column names specified"};
inline constexpr OraMessage dmlOnView{1732, "data manipulation operation not legal on this view"};
inline constexpr OraMessage missingDoubleQuote{1740, "missing double quote in identifier"};
inline constexpr OraMessage emptyIdentifier{1741, "illegal zero-length identifier"};
inline constexpr OraMessage grantToYourself{1749, "you may not GRANT/REVOKE privileges to/from yourself"};
inline constexpr OraMessage unterminatedString{1756, "quoted string not properly terminated"};
inline constexpr OraMessage orderByNumber{1785, "ORDER BY item must be the number of a SELECT-list expression"};
inline constexpr OraMessage resultColumnCount{1789, "query block has incorrect number of result columns"};
inline constexpr OraMessage dateFormatNotRecognized{1821, "date format not recognized"};
inline constexpr OraMessage dateFormatEndsEarly{1830, "date format picture ends before converting entire input string"};
inline constexpr OraMessage yearOutOfRange{1841, "(full) year must be between -4713 and +9999, and not be 0"};
inline constexpr OraMessage invalidMonth{1843, "not a valid month"};
inline constexpr OraMessage dayOfMonthOutOfRange{1847, "day of month must be between 1 and last day of month"};
inline constexpr OraMessage dayOfYearOutOfRange{1848, "day of year must be between 1 and 365 (366 for leap year)"};
inline constexpr OraMessage hour12OutOfRange{1849, "hour must be between 1 and 12"};
inline constexpr OraMessage hour24OutOfRange{1850, "hour must be between 0 and 23"};
inline constexpr OraMessage minutesOutOfRange{1851, "minutes must be between 0 and 59"};
inline constexpr OraMessage secondsOutOfRange{1852, "seconds must be between 0 and 59"};
// The upper bound is the last second of a day counted from zero: 23 * 3600 + 59 * 60 + 59 = 86399.
// A value of 86400 would already be midnight of the next day.
inline constexpr OraMessage secondsInDayOutOfRange{1853, "seconds in day must be between 0 and 86399"};
inline constexpr OraMessage meridianRequired{1855, "AM/A.M. or PM/P.M. required"};
inline constexpr OraMessage nonNumericCharacter{1858, "a non-numeric character was found where a numeric was expected"};
inline constexpr OraMessage literalDoesNotMatchFormat{1861, "literal does not match format string"};
inline constexpr OraMessage tooManyPrecisionSpecifiers{1898, "too many precision specifiers"};
inline constexpr OraMessage userOrRoleDoesNotExist{1917, "user or role '%1' does not exist"};
inline constexpr OraMessage userDoesNotExist{1918, "user '%1' does not exist"};
inline constexpr OraMessage roleDoesNotExist{1919, "role '%1' does not exist"};
inline constexpr OraMessage userNameConflicts{1920, "user name '%1' conflicts with another user or role name"};
inline constexpr OraMessage roleNameConflicts{1921, "role name '%1' conflicts with another user or role name"};
inline constexpr OraMessage cascadeRequired{1922, "CASCADE must be specified to drop '%1'"};
inline constexpr OraMessage grantOptionToRole{1926, "cannot GRANT to a role WITH GRANT OPTION"};
inline constexpr OraMessage revokeNotGranted{1927, "cannot REVOKE privileges you did not grant"};
inline constexpr OraMessage adminOptionNotGranted{1932, "ADMIN option not granted for role '%1'"};
inline constexpr OraMessage circularRoleGrant{1934, "circular role grant detected"};
inline constexpr OraMessage missingUserName{1935, "missing user or role name"};
inline constexpr OraMessage invalidRoleName{1937, "missing or invalid role name"};
inline constexpr OraMessage userConnected{1940, "cannot drop a user that is currently connected"};
inline constexpr OraMessage noQuotaOnTablespace{1950, "no privileges on tablespace '%1'"};
// The role comes first and the grantee second. The two are easy to swap because both are plain
// names.
inline constexpr OraMessage roleNotGranted{1951, "ROLE '%1' not granted to '%2'"};
inline constexpr OraMessage systemPrivilegesNotGranted{1952, "system privileges not granted to '%1'"};
inline constexpr OraMessage integerRequired{2017, "integer value required"};
inline constexpr OraMessage invalidTablespaceOption{2180, "invalid option for CREATE TABLESPACE"};
inline constexpr OraMessage tablespaceNameExpected{2216, "tablespace name expected"};
inline constexpr OraMessage permanentInTemporary{2195, "Attempt to create PERMANENT object in a TEMPORARY tablespace"};
inline constexpr OraMessage viewPrivilegeNotAllowed{2204, "ALTER, INDEX and EXECUTE not allowed for views"};
inline constexpr OraMessage sequencePrivilegeNotAllowed{2205, "only SELECT and ALTER privileges are valid for sequences"};
inline constexpr OraMessage executeNotForTables{2224, "EXECUTE privilege not allowed for tables"};
inline constexpr OraMessage onlyExecuteForProcedures{2225, "only EXECUTE and DEBUG privileges are valid for procedures"};
inline constexpr OraMessage onePrimaryKey{2260, "table can have only one primary key"};
inline constexpr OraMessage constraintNameInUse{2264, "name already used by an existing constraint"};
inline constexpr OraMessage noMatchingKey{2270, "no matching unique or primary key for this column-list"};
inline constexpr OraMessage sequenceDoesNotExist{2289, "sequence does not exist"};
inline constexpr OraMessage checkViolated{2290, "check constraint violated"};
// %1.%2: the owner and name of the constraint.
inline constexpr OraMessage checkConstraintViolated{2290, "check constraint (%1.%2) violated"};
inline constexpr OraMessage parentKeyNotFound{2291, "integrity constraint (%1) violated - parent key not found"};
inline constexpr OraMessage childRecordFound{2292, "integrity constraint (%1) violated - child record found"};
inline constexpr OraMessage nullValuesFound{2296, "cannot enable constraint - null values found"};
inline constexpr OraMessage indexEnforcesKey{2429, "cannot drop index used for enforcement of unique/primary key"};
inline constexpr OraMessage primaryKeyViolated{2437, "cannot validate constraint - primary key violated"};
inline constexpr OraMessage referencedByForeignKeys{2449, "unique/primary keys in table referenced by foreign keys"};
inline constexpr OraMessage unimplemented{3001, "unimplemented feature"};
// Reuses the code of unimplemented and extends its text, so a caller that tests for 3001 treats
// excessive nesting as one more unsupported feature.
inline constexpr OraMessage nestingTooDeep{3001, "unimplemented feature: nesting too deep"};
inline constexpr OraMessage fileTooSmall{3214, "File Size specified is smaller than minimum required"};
inline constexpr OraMessage usedBeyondResize{3297, "file contains used data beyond requested RESIZE value"};
inline constexpr OraMessage notConnected{3114, "not connected to ORACLE"};
inline constexpr OraMessage zeroIncrement{4002, "INCREMENT must be a non-zero integer"};
inline constexpr OraMessage objectDoesNotExist{4043, "object %1 does not exist"};
inline constexpr OraMessage invalidRoutineName{4050, "invalid or missing procedure, function, or package name"};
inline constexpr OraMessage triggerDoesNotExist{4080, "trigger '%1' does not exist"};
inline constexpr OraMessage numericOrValueError{6502, "PL/SQL: numeric or value error"};
inline constexpr OraMessage atLine{6512, "at line %1"};
// A PL/SQL compilation error: %1 line, %2 column, %3 the PLS message(s).
inline constexpr OraMessage plsqlError{6550, "line %1, column %2:\n%3"};
// The PLS number is typed into the text and does not go through plsText, so it reads "PLS-306"
// without padding. The constant of the same name in namespace pls gives "PLS-00306" and is meant
// for the inside of an ORA-06550, whereas this one is an ORA error in its own right.
inline constexpr OraMessage wrongArguments{6553, "PLS-306: wrong number or types of arguments in call to '%1'"};
inline constexpr OraMessage functionHasOutArguments{6572, "Function %1 has out arguments"};
inline constexpr OraMessage invalidState{6575, "Package or function %1 is in an invalid state"};
// Only the sequence name is passed, since the text adds ".CURRVAL" itself: S1 gives "sequence
// S1.CURRVAL is not yet defined in this session". sequenceExhausted does the same with ".NEXTVAL".
inline constexpr OraMessage currvalNotDefined{8002, "sequence %1.CURRVAL is not yet defined in this session"};
inline constexpr OraMessage sequenceExhausted{8004, "sequence %1.NEXTVAL exceeds MAXVALUE and cannot be instantiated"};
inline constexpr OraMessage jobsFailed{12011, "execution of %1 jobs failed"};
inline constexpr OraMessage cannotResolveService{12154, "TNS:could not resolve the connect identifier specified"};
// The actual size comes before the maximum. A 12-long value for a column of 10 is raised with the
// column name, 12 and 10, and ends in "(actual: 12, maximum: 10)". With two integers in a row, the
// compiler cannot notice a swap.
inline constexpr OraMessage valueTooLargeForColumn{12899, "value too large for column %1 (actual: %2, maximum: %3)"};
inline constexpr OraMessage columnInMultiColumnConstraint{12991, "column is referenced in a multi-column constraint"};
inline constexpr OraMessage readOnly{16000, "database open for read-only access"};
inline constexpr OraMessage jobNotInQueue{23421, "job number %1 is not a job in the job queue"};
inline constexpr OraMessage nonexistentLob{22922, "nonexistent LOB value"};
inline constexpr OraMessage outerJoinWithAnsiJoin{25156, "old style outer join (+) cannot be used with ANSI joins"};
inline constexpr OraMessage invalidObjectName{27452, "\"%1\" is an invalid name for a database object."};
inline constexpr OraMessage invalidAttributeValue{27465, "invalid value %1 for attribute %2"};
// Owner and name are two arguments but share one pair of quotes, giving "HR.J1" and not "HR"."J1".
// Both must therefore be passed without quotes; a name that has been through doubleQuoted would
// show them twice. jobExists and jobIsRunning follow the same pattern.
inline constexpr OraMessage mustBeAJob{27475, "\"%1.%2\" must be a job"};
inline constexpr OraMessage jobExists{27477, "\"%1.%2\" already exists"};
inline constexpr OraMessage jobIsRunning{27478, "job \"%1.%2\" is running"};
inline constexpr OraMessage accountLocked{28000, "the account is locked"};
inline constexpr OraMessage passwordExpired{28001, "the password has expired"};
inline constexpr OraMessage sysNeedsSysdba{28009, "connection as SYS should be as SYSDBA or SYSOPER"};
// clang-format on
} // namespace ora

namespace pls {
// clang-format off
inline constexpr PlsMessage encountered{103, "Encountered the symbol \"%1\""};
// The text ends in a newline, so a list of expected symbols can be appended straight to the result
// and starts on its own line. Use the plain form above when there is no list to add.
inline constexpr PlsMessage encounteredExpecting{103, "Encountered the symbol \"%1\" when expecting one of the following:\n"};
inline constexpr PlsMessage mustBeDeclared{201, "identifier '%1' must be declared"};
inline constexpr PlsMessage notAProcedure{221, "'%1' is not a procedure or is undefined"};
inline constexpr PlsMessage componentMustBeDeclared{302, "component '%1' must be declared"};
inline constexpr PlsMessage wrongArguments{306, "wrong number or types of arguments in call to '%1'"};
inline constexpr PlsMessage notAssignable{363, "expression '%1' cannot be used as an assignment target"};
// clang-format on
} // namespace pls

namespace detail {
// Lets strings and numbers be mixed freely in one call, because fill sends each argument through
// this overload set and gets a QString back either way.
inline QString argText(const QString& s) {
    return s;
}
// QString::number writes plain decimal digits without grouping or regard to locale, so 1234567
// stays "1234567". Character types count as integral too: 'A' would appear as 65, so a single
// character has to be passed as a QString. Floating-point values match neither overload and do not
// compile.
template <std::integral T> QString argText(T v) {
    return QString::number(v);
}
// Puts all arguments in with a single arg call, not a chain of them. A chain would scan text
// already inserted: a role named A%2 granted to nobody called B1 would turn into AB1, while the
// single call yields "ROLE 'A%2' not granted to 'B1'". The number of arguments must match the
// highest marker, which the compiler does not check. With one argument too few, inconsistentTypes
// would end in a literal "got %2".
template <typename... Args> QString fill(const char* text, const Args&... args) {
    // The bytes are read as Latin-1, one character each, so the templates should stay plain ASCII;
    // a UTF-8 letter in one would come out as several wrong characters. The arguments are already
    // QStrings and may hold any Unicode text.
    const QString t = QString::fromLatin1(text);
    // Decided at compile time from the number of arguments. Without arguments the template is
    // returned untouched, so a text that does have markers would show them as they stand.
    if constexpr (sizeof...(Args) == 0)
        return t;
    else
        return t.arg(argText(args)...);
}
} // namespace detail

// The message's text with its arguments in place (without the "ORA-nnnnn: " prefix).
template <typename... Args> QString oraText(const OraMessage& m, const Args&... args) {
    // The code in m is not used here. This suits places where the wording becomes part of a larger
    // text and a second number would be out of place.
    return detail::fill(m.text, args...);
}

// The error as raised: "ORA-nnnnn: text".
template <typename... Args> EOracleError oraError(const OraMessage& m, const Args&... args) {
    // Builds the error without throwing it, so it can also serve as a source of text: raisePls
    // takes message() from one such object to form its second line and throws another.
    return EOracleError::ora(m.code, detail::fill(m.text, args...));
}

// Because it is marked noreturn, a function with a result may end in this call without a dummy
// return after it. The arguments are formatted before the throw, so references to the caller's
// locals need to last only until then.
template <typename... Args> [[noreturn]] void raiseOra(const OraMessage& m, const Args&... args) {
    throw oraError(m, args...);
}

// "PLS-nnnnn: text", the part of a PL/SQL compilation error that says what is wrong.
template <typename... Args> QString plsText(const PlsMessage& m, const Args&... args) {
    // The code is padded with zeros to five digits: 201 gives "PLS-00201: ", and with FOO the
    // whole reads "PLS-00201: identifier 'FOO' must be declared". The prefix is completed before
    // the text is joined on. Both have a %1, so a single arg call over the joined string would put
    // the code in the place of the name as well.
    return QStringLiteral("PLS-%1: ").arg(m.code, 5, 10, QChar(u'0')) + detail::fill(m.text, args...);
}

// ORA-06550 at a place of an anonymous block, with the PLS message; a statement that cannot run adds
// Oracle's second line "PL/SQL: Statement ignored" for the same place.
[[noreturn]] void raisePls(int line, int column, const QString& pls, bool statementIgnored);

// A name in double quotes, as error texts show it ("COL").
inline QString doubleQuoted(const QString& name) {
    // Adds the quotes and leaves the name as it is, with no change of case. A qualified name is
    // quoted part by part and joined with a dot, since quoting T.COL in one go gives "T.COL" and
    // not "T"."COL". It belongs with texts that bring no quotes of their own, such as
    // invalidIdentifierNamed.
    return u'"' + name + u'"';
}

} // namespace zu::db::embedded
