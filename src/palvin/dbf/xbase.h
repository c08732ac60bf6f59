#pragma once

#include "ground/error.h"
#include "palvin/dbf/dbffile.h"

#include <QObject>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zu {

// A failure of a DBF table with code 50 or above (a closed table, a missing or broken file, an input or
// output error). message() is the full text "ERROR:<code> *" ... " on File <name>".
class EXBaseException : public Error {
public:
    EXBaseException(int code, const QString& fullText, const QString& detail, const QString& fileName)
        : Error(fullText), m_code(code), m_detail(detail), m_fileName(fileName) {}
    int code() const { return m_code; }
    // The message of the code with its number, without the "ERROR:" line and the file name.
    const QString& detail() const { return m_detail; }
    const QString& fileName() const { return m_fileName; }

private:
    int m_code;
    QString m_detail;
    QString m_fileName;
};

enum TFieldType { xbfUnknown, xbfChar, xbfDate, xbfNumber, xbfLogic, xbfMemo };

// The 32-byte header at the start of a DBF file, as it lies on disk (little-endian integers).
struct THeader {
    std::uint8_t VersionNumber = 3;
    std::array<std::uint8_t, 3> LastUpdated{}; // year modulo 100, month, day
    std::uint32_t NumRecords = 0;
    std::uint16_t HeaderLen = 33;
    std::uint16_t RecordLen = 1;
    std::array<std::uint8_t, 20> Rest{}; // reserved bytes, kept as read

    static constexpr int Size = 32;
    std::array<char, Size> toBytes() const;
    static THeader fromBytes(const char* bytes);
};

// One dBase III table file (".DBF") with its memo file (".DBT"), one record at a time through a record
// buffer. Field values are byte strings in the file's code page (XBaseText converts them to text).
// Errors below code 50 are silent (the operation returns its fallback), from 50 on they throw
// EXBaseException; with DebugErr every error is shown through the message dialog instead.
class TXBase : public QObject {
public:
    using ChangeEvent = std::function<void(TXBase& sender, bool& allowed)>;
    using NotifyEvent = std::function<void(TXBase& sender)>;

    explicit TXBase(QObject* owner = nullptr);
    // Freeing an open table closes it properly: a filled record is posted, not lost.
    ~TXBase() override;

    // Properties.
    const QString& Filename() const { return FFileName; }
    void setFilename(const QString& name);
    bool Active() const { return FActive; }
    void setActive(bool active);
    bool AutoUpDate() const { return FAutoUpdate; }
    void setAutoUpDate(bool on) { FAutoUpdate = on; }
    bool DebugErr() const { return FDebugErr; }
    void setDebugErr(bool on) { FDebugErr = on; }
    bool Deleted() const;
    void setDeleted(bool deleted);
    int Recno() const { return FCurrentRecord; }
    int RecordCount() const { return int(Header.NumRecords); }
    int FieldCount() const { return NumFields; }
    bool Bof() const { return Recno() < 2; }
    bool Eof() const { return Recno() > RecordCount(); }
    bool LastRec() const { return Recno() == RecordCount(); }
    bool Modified() const { return FModified; }
    int RecordLength() const { return Header.RecordLen; }
    const std::string& SearchField() const { return FSearchField; }
    void setSearchField(std::string_view name) { FSearchField = std::string(name); }
    ChangeEvent OnChanging;
    ChangeEvent OnDeleting;
    NotifyEvent OnAppended;

    // Opened without write access (and without taking the writer's lock): for tools that only look.
    // Set while closed; any write then fails with the write error of the operation.
    bool ReadOnly() const { return FReadOnly; }
    void setReadOnly(bool on) { FReadOnly = on; }
    // The Date order and separator used by GetFieldDat/UpdFieldDat; the program's own is DD.MM.YYYY.
    void setShortDateFormat(const QString& format, char separator);
    const THeader& HeaderInfo() const { return Header; }
    // The memo file in use (empty when the table has none or is closed).
    const QString& MemoFileName() const { return FMemoFileName; }

    // Opening, closing, names.
    void Open() { setActive(true); }
    void Close() { setActive(false); }
    static QString StandardDBFName(const QString& text);

    // Structure.
    int GetFieldNumberFromName(std::string_view text);
    std::string GetFieldName(int fieldNo);
    TFieldType GetFieldType(int fieldNo);
    char GetFieldTypeChar(int fieldNo);
    int GetFieldSize(int fieldNo);
    int GetFieldDecimals(int fieldNo);

    // Navigation.
    void GotoRecord(int recnum);
    void GotoBOF() { GotoRecord(1); }
    void GotoEOF() { GotoRecord(RecordCount()); }
    void GotoNext() { GotoRecord(Recno() + 1); }
    void GotoPrev() { GotoRecord(Recno() - 1); }
    void RefreshRecord();
    int Seek(std::string_view key, bool fromstart);

    // Reading the current record.
    std::string GetFieldByName(std::string_view fieldName);
    std::string FieldByName(std::string_view fieldName) { return GetFieldByName(fieldName); }
    std::string GetFieldStr(std::string_view fieldName) { return GetFieldByName(fieldName); }
    std::string GetFieldByNumber(int fieldNum);
    // The same bytes as GetFieldByNumber without a copy; valid until the record buffer changes.
    std::string_view FieldView(int fieldNum);
    std::int64_t GetFieldInt(std::string_view fieldName);
    double GetFieldNum(std::string_view fieldName);
    std::string GetFieldDat(std::string_view fieldName);
    std::string GetMemoData(std::int64_t blockNo);
    // False when the last GetMemoData found no end mark: its block lies past the end of the memo file, or
    // the file ends inside the text (a memo file cut short).
    bool MemoWhole() const { return FMemoWhole; }
    int DBFReadRecordToBuffer(char* buffer, int cpt) const;

    // Writing the current record (the buffer; Post writes it).
    // True when the whole value is in the field; false when the field keeps only part of it (blanks cut
    // away do not count) or the number is bad. The value is stored either way.
    bool PutFieldByNumber(int fieldNo, std::string_view text);
    // Whether PutFieldByNumber would keep the whole value.
    bool FieldFits(int fieldNo, std::string_view text) const;
    bool PutFieldByName(std::string_view fieldName, std::string_view data);
    void PutFieldByName(std::string_view fieldName, std::int64_t data);
    void UpdFieldStr(std::string_view fieldName, std::string_view data) { PutFieldByName(fieldName, data); }
    void UpdFieldInt(std::string_view fieldName, std::int64_t data);
    void UpdFieldNum(std::string_view fieldName, double data);
    void UpdFieldNum2D(std::string_view fieldName, double data);
    void UpdFieldNum5D(std::string_view fieldName, double data);
    void UpdFieldDat(std::string_view fieldName, std::string_view data);
    void UpdateMemoData(int fieldNo, std::string_view text);
    static std::string PadLeft(std::string_view text, int cpt);
    static std::string PadRight(std::string_view text, int cpt);

    // Records.
    void AppendBlank();
    void Insert() { AppendBlank(); }
    void Post();
    void PostChanges() { Post(); }

    // Whole-file operations.
    bool DBFCreate(const QString& dbfName, const std::vector<std::string>& dbfFields);
    bool DBFExtractStruct(std::vector<std::string>& dbfFields, bool vfix);
    bool DBFCopyStruct(const QString& dbfName);
    // The copy takes the memo file along.
    bool DBFCopyFile(const QString& dbfName, int cptrec, bool copyDeleted);
    // Empties the table; a positive count keeps that many records from the start.
    bool DBFZap(int cptrec);
    int DBFPack(int bidon = 0);
    static void DBFSetDateAMJ(std::uint8_t* zamj3);

    // Error codes of the engine (the messages are in xbase.cpp).
    enum ErrorCode {
        errAlreadyOpen = 0,
        errSetFileName = 1,
        errShortFieldRead = 2,
        errReadRange = 3,
        errWriteRange = 4,
        errFieldName = 6,
        errFieldType = 7,
        errFieldSize = 8,
        errFieldDecimals = 9,
        errFieldNotFoundDebug = 10,
        errMemoField = 11,
        errFieldByNumber = 12,
        errFieldByName = 13,
        errUpdateField = 14,
        errMemoRead = 16,
        errPutFieldByName = 17,
        errCloseClosed = 20,
        errDecimalPoint = 21,
        errNotOpen = 50,
        errHeaderRead = 51,
        errFieldRead = 52,
        errRecordRead = 53,
        errRecordWrite = 54,
        errAppend = 55,
        errNoTerminator = 56,
        errBadLayout = 57,
        errMemoMissing = 58,
        errNoMemoFile = 59,
        errNotExisting = 60,
        errCannotOpen = 61,
        errMemoWrite = 62,
        errReplace = 63,
    };
    // The most records a table may hold: record numbers, the position past the last record and a move
    // beyond it all stay within int.
    static constexpr std::uint32_t MaxRecords = 2147483647u - 2;
    static QString errorMessage(int code);

private:
    struct Field {
        std::array<char, 11> nameArea{}; // upper case
        std::string name;                // up to the first zero byte; empty when the area has none
        int pos = 0;                     // 0-based offset in the record buffer (1 for the first field)
        int len = 0;
        int dec = 0;
        char type = ' ';
    };

    void report(int code, std::int64_t number = 0, const QString& reason = {});
    void openTable();
    void closeTable(bool quiet);
    bool readHeader();
    bool openMemo();
    void readRecord(int n);
    bool writeRecordBuffer();
    bool writeHeader();
    bool fillCache(std::int64_t offset, std::size_t need, bool backward);
    bool readBytes(std::int64_t offset, char* out, std::size_t count);
    bool writeBytes(std::int64_t offset, const char* data, std::size_t count);
    std::int64_t recordOffset(std::int64_t n) const { return Header.HeaderLen + (n - 1) * Header.RecordLen; }
    void blankBuffer();
    const Field* fieldByNumber(int no) const;
    std::string_view trimmedField(const Field& f) const;
    int seekScan(std::string_view key);

    QString FFileName;
    QString FMemoFileName;
    int FCurrentRecord = 0;
    int NumFields = 0;
    bool FActive = false;
    bool FModified = false;
    bool FAutoUpdate = true;
    bool FDebugErr = false;
    bool FReadOnly = false;
    bool FDBFUpdated = false;
    bool FMemoWhole = true;
    THeader Header;
    DbfFile DBFile;
    DbfFile MemoFile;
    std::vector<Field> FieldStruct;
    std::string RecordBuffer;
    std::array<char, 512> DBTHeader{};
    std::string FSearchField;
    char FDateOrder = 'D';
    char FDateSeparator = '.';

    // Read-ahead over the table file, kept in step with every write.
    std::vector<char> m_cache;
    std::int64_t m_cacheStart = 0;
    std::size_t m_cacheLen = 0;
    // Blank records written ahead of the record count end here (0: none); cut away on closing.
    std::int64_t m_blankEnd = 0;
};

// A new version of a table, made beside it under a passing name: the table and its memo file stay as they
// are until Commit moves the new ones over them. Without Commit the passing files are removed. The table
// object that fills the new file must be closed before Commit (and before this object goes).
class TXBaseReplacement {
public:
    explicit TXBaseReplacement(const QString& tableName);
    ~TXBaseReplacement();
    TXBaseReplacement(const TXBaseReplacement&) = delete;
    TXBaseReplacement& operator=(const TXBaseReplacement&) = delete;

    // The passing table: create it (DBFCreate) and fill it.
    const QString& FileName() const { return m_passing; }
    // The table it replaces: the existing file (found without regard to letter case) or the new name.
    const QString& TargetName() const { return m_target; }
    // The memo file first, then the table. A failure throws EXBaseException (63) with the system's reason
    // and leaves the old table and memo file as they were.
    void Commit();

private:
    QString m_target;
    QString m_passing;
    bool m_committed = false;
};

} // namespace zu
