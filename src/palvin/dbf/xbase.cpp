/*
 * Reads and updates dBase tables (DBF) together with their memo files (DBT). Opening checks the
 * header and the field descriptors, then loads record 1 into RecordBuffer, the one buffer that the
 * field getters read from and edits go to. Moving to another record replaces that buffer, after
 * posting pending changes if FAutoUpdate is set. All table reads go through one cached window of
 * the file, and writes go to the file first and then patch that window. Errors meet in report(),
 * which shows, throws or ignores them, so its callers must cope with its returning.
 */
#include "palvin/dbf/xbase.h"

#include "ground/dialogs.h"
#include "ground/paths.h"
#include "palvin/dbf/xbase_p.h"

#include <QDate>
#include <QDir>
#include <algorithm>
#include <charconv>
#include <cstring>

namespace zu {

using namespace xbase_detail;

// Lays out the fixed start of the file: version at byte 0, date at 1 to 3, record count at 4,
// header length at 8, record length at 10, and the remaining bytes from 12 on. Rest is carried
// through unchanged, so rewriting the header loses nothing. fromBytes() must mirror these offsets.
std::array<char, THeader::Size> THeader::toBytes() const {
    std::array<char, Size> b{};
    b[0] = char(VersionNumber);
    for (int i = 0; i < 3; ++i)
        b[size_t(1 + i)] = char(LastUpdated[size_t(i)]);
    putLE(&b[4], NumRecords, 4);
    putLE(&b[8], HeaderLen, 2);
    putLE(&b[10], RecordLen, 2);
    std::memcpy(&b[12], Rest.data(), Rest.size());
    return b;
}

THeader THeader::fromBytes(const char* bytes) {
    THeader h;
    h.VersionNumber = std::uint8_t(bytes[0]);
    for (int i = 0; i < 3; ++i)
        h.LastUpdated[size_t(i)] = std::uint8_t(bytes[1 + i]);
    h.NumRecords = getLE(bytes + 4, 4);
    h.HeaderLen = std::uint16_t(getLE(bytes + 8, 2));
    h.RecordLen = std::uint16_t(getLE(bytes + 10, 2));
    std::memcpy(h.Rest.data(), bytes + 12, h.Rest.size());
    return h;
}

TXBase::TXBase(QObject* owner) : QObject(owner) {}

// Closes quietly, because an exception leaving a destructor would end the program.
TXBase::~TXBase() {
    if (FActive) closeTable(true);
}

QString TXBase::errorMessage(int code) {
    // A text ending in "# " is a request for a number: report() appends it there. Keep that ending
    // exact when adding entries.
    struct Message {
        int code;
        const char* text;
    };
    static constexpr Message messages[] = {
        {errAlreadyOpen, "DBF FILE ALREADY OPEN ! "},
        {errSetFileName, "File Open : SetFileName not allowed "},
        {errShortFieldRead, "FillHeaderInfo  : SIZE   Read Field  # "},
        {errReadRange, "ReadARecord     : OUT OF RANGE   Rec # "},
        {errWriteRange, "WriteARecord    : OUT OF RANGE   Rec # "},
        {errFieldName, "GetFieldName    : Bad FIELD number   # "},
        {errFieldType, "GetFieldType    : Bad FIELD number   # "},
        {errFieldSize, "GetFieldSize    : Bad FIELD number   # "},
        {errFieldDecimals, "GetFieldDecimal : Bad FIELD number   # "},
        {errFieldNotFoundDebug, "Information for Debugging ! Field not found "},
        {errMemoField, "UpdateMEMOData  : Bad FIELD number   # "},
        {errFieldByNumber, "GetFieldByNumber: Bad FIELD number   # "},
        {errFieldByName, "GetFieldByName  : FIELD NOT Found "},
        {errUpdateField, "UpdateFieldData : Bad FIELD number   # "},
        {errMemoRead, "GetMEMOData     : READ FILE    field # "},
        {errPutFieldByName, "PutFieldByName  : FIELD NOT Found "},
        {errCloseClosed, "DBF FILE CLOSED : New Close Impossible ! "},
        {errDecimalPoint, "DECIMAL POINT OUT OF GOOD POSITION  field # "},
        {errNotOpen, "DBase3 FILE NOT OPEN "},
        {errHeaderRead, "FillHeaderInfo  : HEADER Read Fail   # "},
        {errFieldRead, "FillHeaderInfo  : BUFF   Read Field  # "},
        {errRecordRead, "ReadARecord     : READBUFFER  Record # "},
        {errRecordWrite, "WriteARecord    : WRITE ERROR Record # "},
        {errAppend, "AppendBlank     : WRITE ERROR Record # "},
        {errNoTerminator, "FillHeaderInfo  : NO 0x0D AFTER FIELDS, OFFSET # "},
        {errBadLayout, "FillHeaderInfo  : HEADER LENGTHS WRONG, FIELD # "},
        {errMemoMissing, "DBT MEMO FILE MISSING OR DAMAGED ; OPEN impossible "},
        {errNoMemoFile, "UpdateMEMOData  : NO DBT MEMO FILE  field # "},
        {errNotExisting, "DBF FILE NOT EXISTING ; OPEN impossible "},
        {errCannotOpen, "DBF FILE CANNOT BE OPENED ; OPEN impossible "},
        {errMemoWrite, "UpdateMEMOData  : WRITE ERROR  field # "},
        {errReplace, "DBF FILE NOT REPLACED ; OLD FILE KEPT "},
    };
    for (const Message& m : messages)
        if (m.code == code) return QString::fromLatin1(m.text);
    return QStringLiteral("UNKNOWN ERROR ");
}

// In debug mode each error becomes a dialog and the call returns. Otherwise codes from 50 up throw
// EXBaseException and lower codes pass silently. Code after a report() must therefore leave the
// object in a sound state and return a harmless value.
void TXBase::report(int code, std::int64_t number, const QString& reason) {
    QString detail = errorMessage(code);
    if (detail.endsWith(QLatin1String("# "))) detail += QString::number(number);
    if (!reason.isEmpty()) detail += QStringLiteral("(") + reason + QStringLiteral(")");
    const QString text = QStringLiteral("ERROR:%1 *\n%2\n on File %3").arg(code).arg(detail, FFileName);
    if (FDebugErr) {
        messageDialog(text, DlgKind::Error, mbOK);
        return;
    }
    if (code >= 50) throw EXBaseException(code, text, detail, FFileName);
}

// "KA900REP" becomes "KA900REP.DBF", "data.txt" stays as it is, and a blank name becomes
// "WORK.DBF".
QString TXBase::StandardDBFName(const QString& text) {
    QString name = text.trimmed();
    if (name.isEmpty()) return QStringLiteral("WORK.DBF");
    // Only the last part of the path decides: a folder such as ".palvin" is not an extension.
    if (!splitPath(name).name.contains(u'.')) name += QStringLiteral(".DBF");
    return name;
}

// The name is fixed while the table is open, because error texts and the memo path are derived
// from it.
void TXBase::setFilename(const QString& name) {
    if (FActive) {
        report(errSetFileName);
        return;
    }
    FFileName = StandardDBFName(name);
}

// Only the first letter of the format counts: "yyyy-mm-dd" gives year first, "MM/dd" month first,
// and an empty or other text day first. The separator is stored as given and checked in
// GetFieldDat().
void TXBase::setShortDateFormat(const QString& format, char separator) {
    const QChar first = format.isEmpty() ? QChar(u'D') : format.front().toUpper();
    FDateOrder = first == u'M' ? 'M' : first == u'Y' ? 'Y' : 'D';
    FDateSeparator = separator;
}

// Fills three bytes in the order year, month, day. The year keeps only its last two digits, so
// 2024 is stored as 24.
void TXBase::DBFSetDateAMJ(std::uint8_t* zamj3) {
    const QDate today = QDate::currentDate();
    zamj3[0] = std::uint8_t(today.year() % 100);
    zamj3[1] = std::uint8_t(today.month());
    zamj3[2] = std::uint8_t(today.day());
}

// ---- opening and closing -------------------------------------------------------------------------

void TXBase::setActive(bool active) {
    if (active) {
        openTable();
    } else {
        closeTable(false);
    }
}

// On failure the table ends up closed, whether report() returned or threw.
void TXBase::openTable() {
    if (FActive) {
        report(errAlreadyOpen);
        return;
    }
    const QString path = findFileIgnoringCase(FFileName);
    if (path.isEmpty()) {
        report(errNotExisting);
        return;
    }
    if (!DBFile.open(path, FReadOnly ? DbfFile::Mode::ReadOnly : DbfFile::Mode::ReadWrite)) {
        report(errCannotOpen, 0, DBFile.errorText());
        return;
    }
    // Set before the header is read, since closeTable() does nothing on an inactive table and the
    // opened file would stay open after a refusal.
    FActive = true;
    FDBFUpdated = false;
    FModified = false;
    // The cache may still hold bytes of a previously opened file.
    m_cacheLen = 0;
    try {
        // Version bytes 0x83 and 0x84 mark tables with a memo file, and such a table does not open
        // without it.
        if (!readHeader() ||
            ((Header.VersionNumber == 0x83 || Header.VersionNumber == 0x84) && !openMemo())) {
            // A refused header is not kept: its counts may be anything.
            Header = THeader();
            closeTable(true);
            return;
        }
        // In an empty table record 1 is already the position behind the end, so readRecord() gives
        // a blank buffer without an error.
        FCurrentRecord = 1;
        readRecord(1);
    } catch (...) {
        closeTable(true);
        throw;
    }
}

// Fills Header, FieldStruct, NumFields and RecordBuffer, and returns false if the layout cannot be
// relied on. The later field access does no range checks of its own against the record, so the
// checks here must stay.
bool TXBase::readHeader() {
    char hb[THeader::Size];
    if (DBFile.readAt(0, hb, sizeof hb) != THeader::Size) {
        report(errHeaderRead, 32);
        return false;
    }
    Header = THeader::fromBytes(hb);
    // A header of 161 bytes gives (161 - 32) / 32 = 4 slots; the odd byte is the terminator at
    // offset 160.
    int slotCount = Header.HeaderLen >= 32 ? (Header.HeaderLen - 32) / kDescriptorSize : 0;

    // Descriptors and terminator in one read; a short read leaves zeros.
    std::vector<char> area(std::size_t(slotCount) * kDescriptorSize + 1, 0);
    const std::int64_t got = DBFile.readAt(kDescriptorSize, area.data(), area.size());
    // In debug mode a failed read goes on over the zeroed area, and the terminator check then
    // refuses the file.
    if (got < 0) {
        if (!FDebugErr) {
            report(errHeaderRead, 32);
            return false;
        }
        report(errFieldRead, 1);
    }
    FieldStruct.clear();
    // Byte 0 of a record is the deletion mark, so the first field starts at 1. Fields of 10 and 8
    // bytes get positions 1 and 11 and need a record length of at least 19.
    int pos = 1;
    for (int n = 1; n <= slotCount; ++n) {
        const char* slot = area.data() + std::size_t(n - 1) * kDescriptorSize;
        // A terminator in place of a descriptor ends the list (headers with room to spare).
        if (slot[0] == kTerminator && got > std::int64_t(n - 1) * kDescriptorSize) {
            slotCount = n - 1;
            break;
        }
        if (got >= 0 && got < std::int64_t(n) * kDescriptorSize) {
            // The rest of the area is missing too; the terminator check below refuses the file.
            report(errShortFieldRead, n);
            slotCount = n - 1;
            break;
        }
        Field f;
        std::transform(slot, slot + 11, f.nameArea.begin(), upperAscii);
        const auto zero = std::find(f.nameArea.begin(), f.nameArea.end(), '\0');
        // A name that fills all 11 bytes without a zero is not assigned to name; GetFieldName()
        // works from nameArea instead.
        if (zero != f.nameArea.end()) f.name.assign(f.nameArea.begin(), zero);
        f.type = slot[11];
        f.len = std::uint8_t(slot[16]);
        f.dec = std::uint8_t(slot[17]);
        f.pos = pos;
        pos += f.len;
        FieldStruct.push_back(std::move(f));
    }
    NumFields = int(FieldStruct.size());

    // For four fields the terminator belongs at 32 + 4 * 32 = 160. It must have been read, hold
    // the right byte and lie inside the header length. The area begins one descriptor into the
    // file, which is why that much is subtracted for the index.
    const std::int64_t terminatorAt = kDescriptorSize + std::int64_t(slotCount) * kDescriptorSize;
    if (got <= terminatorAt - kDescriptorSize ||
        area[std::size_t(terminatorAt - kDescriptorSize)] != kTerminator ||
        terminatorAt >= Header.HeaderLen) {
        report(errNoTerminator, terminatorAt);
        return false;
    }
    // Every field must lie inside the record, and the record count must be one we can number.
    for (int n = 1; n <= NumFields; ++n) {
        const Field& f = FieldStruct[size_t(n - 1)];
        if (f.pos + f.len > Header.RecordLen) {
            report(errBadLayout, n);
            return false;
        }
    }
    if (Header.RecordLen < 1 || Header.NumRecords > MaxRecords) {
        report(errBadLayout, 0);
        return false;
    }
    // The buffer gets its full record size here, so later reads and writes can use size() as the
    // record length.
    RecordBuffer.assign(Header.RecordLen, ' ');
    return true;
}

// The memo path is derived from the table's real name on disk and is then searched without regard
// to case as well.
bool TXBase::openMemo() {
    const QString path = findFileIgnoringCase(memoPathFor(findFileIgnoringCase(FFileName)));
    if (path.isEmpty()) {
        report(errMemoMissing, 0, QDir::toNativeSeparators(memoPathFor(FFileName)));
        return false;
    }
    if (!MemoFile.open(path, FReadOnly ? DbfFile::Mode::ReadOnly : DbfFile::Mode::ReadWrite)) {
        report(errMemoMissing, 0, MemoFile.errorText());
        return false;
    }
    if (MemoFile.readAt(0, DBTHeader.data(), DBTHeader.size()) != std::int64_t(DBTHeader.size())) {
        // Closed before report(), which may throw.
        MemoFile.close();
        report(errMemoMissing, 0, QStringLiteral("header shorter than 512 bytes"));
        return false;
    }
    FMemoFileName = path;
    return true;
}

// With quiet set, neither a closed table nor a failure while saving is passed on as an exception.
// The order inside is post, header, trim, and only then release.
void TXBase::closeTable(bool quiet) {
    if (!FActive) {
        if (!quiet) report(errCloseClosed);
        return;
    }
    // Its destructor runs on every way out, also when Post() or report() throws, so the files are
    // closed and the state is reset in any case. Declared outside the try block, it acts after the
    // saving steps, which still need the open files.
    struct Release {
        TXBase& t;
        ~Release() {
            t.DBFile.close();
            t.MemoFile.close();
            t.FActive = false;
            t.FModified = false;
            t.FCurrentRecord = 0;
            t.NumFields = 0;
            t.FieldStruct.clear();
            t.FMemoFileName.clear();
            t.m_cacheLen = 0;
            t.m_blankEnd = 0;
        }
    } release{*this};
    try {
        if (FAutoUpdate) Post();
        // The header, with its date and record count, is rewritten only if something was written
        // to the table.
        if (FDBFUpdated) {
            DBFSetDateAMJ(Header.LastUpdated.data());
            if (!writeHeader()) report(errRecordWrite, 0, DBFile.errorText());
        }
        // Blank records written ahead and not used; left behind they would do no harm.
        const std::int64_t end = recordOffset(std::int64_t(Header.NumRecords) + 1);
        if (m_blankEnd > end) DBFile.truncate(end);
    } catch (...) {
        if (!quiet) throw;
    }
}

// ---- file access ---------------------------------------------------------------------------------

bool TXBase::fillCache(std::int64_t offset, std::size_t need, bool backward) {
    const std::size_t size = std::max(kCacheSize, need);
    if (m_cache.size() < size) m_cache.resize(size);
    std::int64_t start = offset;
    if (backward) start = std::max<std::int64_t>(0, offset + std::int64_t(need) - std::int64_t(size));
    const std::int64_t got = DBFile.readAt(start, m_cache.data(), size);
    m_cacheStart = start;
    // A failed read leaves an empty window, so old bytes cannot be taken for the new position.
    m_cacheLen = got < 0 ? 0 : std::size_t(got);
    // A window cut short by the end of the file is still good if the wanted bytes are in it.
    return offset - start + std::int64_t(need) <= std::int64_t(m_cacheLen);
}

// Serves from the cache only if the whole range lies inside. A position before the window is taken
// as a backward walk.
bool TXBase::readBytes(std::int64_t offset, char* out, std::size_t count) {
    const bool cached =
        offset >= m_cacheStart && offset + std::int64_t(count) <= m_cacheStart + std::int64_t(m_cacheLen);
    if (!cached && !fillCache(offset, count, offset < m_cacheStart)) return false;
    std::memcpy(out, m_cache.data() + (offset - m_cacheStart), count);
    return true;
}

// The file comes first, so a failed write leaves the cache untouched. Then the overlap is patched:
// with a window of 1000 to 1999, writing 100 bytes at 1950 updates the 50 cached bytes from 1950
// on.
bool TXBase::writeBytes(std::int64_t offset, const char* data, std::size_t count) {
    if (!DBFile.writeAt(offset, data, count)) return false;
    const std::int64_t from = std::max(offset, m_cacheStart);
    const std::int64_t to = std::min(offset + std::int64_t(count), m_cacheStart + std::int64_t(m_cacheLen));
    if (from < to)
        std::memcpy(m_cache.data() + (from - m_cacheStart), data + (from - offset), size_t(to - from));
    return true;
}

bool TXBase::writeHeader() {
    const auto bytes = Header.toBytes();
    return writeBytes(0, bytes.data(), bytes.size());
}

void TXBase::blankBuffer() {
    std::fill(RecordBuffer.begin(), RecordBuffer.end(), ' ');
}

// Discards unsaved edits, so changes must be posted beforehand. Positions 0 and count + 1 are
// valid places before and behind the records and give a blank buffer.
void TXBase::readRecord(int n) {
    FModified = false;
    if (n >= 1 && n <= RecordCount()) {
        if (!readBytes(recordOffset(n), RecordBuffer.data(), RecordBuffer.size())) {
            // The buffer is blanked before the report, which may throw, so no part of another
            // record is left to be read.
            blankBuffer();
            report(errRecordRead, n);
        }
    } else if (n == 0 || n == RecordCount() + 1) {
        blankBuffer();
    } else {
        blankBuffer();
        // An impossible number puts the table behind its last record rather than leaving an
        // invalid position.
        FCurrentRecord = RecordCount() + 1;
        report(errReadRange, n);
    }
}

// FDBFUpdated makes closeTable() rewrite the header with today's date.
bool TXBase::writeRecordBuffer() {
    if (!writeBytes(recordOffset(FCurrentRecord), RecordBuffer.data(), RecordBuffer.size())) return false;
    FDBFUpdated = true;
    return true;
}

// ---- structure -----------------------------------------------------------------------------------

const TXBase::Field* TXBase::fieldByNumber(int no) const {
    return no >= 1 && no <= NumFields ? &FieldStruct[size_t(no - 1)] : nullptr;
}

// Returns the number from 1, or 0 if report() came back after an unknown name. Names starting with
// a byte of 0x61 or above are converted to upper case, so "sifra" finds "SIFRA"; others are
// compared as given. If two fields share a name, the first one wins.
int TXBase::GetFieldNumberFromName(std::string_view text) {
    // Declared outside the branch, because text points into it afterwards.
    std::string normalised;
    if (!text.empty() && std::uint8_t(text.front()) >= 0x61) {
        normalised.assign(text);
        std::transform(normalised.begin(), normalised.end(), normalised.begin(), upperAscii);
        text = normalised;
    }
    // Padding is cut at the first space, so "KOL  " looks up "KOL".
    if (const auto space = text.find(' '); space != std::string_view::npos && space > 0)
        text = text.substr(0, space);
    for (int i = 0; i < NumFields; ++i)
        if (FieldStruct[size_t(i)].name == text) return i + 1;
    report(errFieldNotFoundDebug);
    return 0;
}

std::string TXBase::GetFieldName(int fieldNo) {
    const Field* f = fieldByNumber(fieldNo);
    if (!f) {
        report(errFieldName, fieldNo);
        return {};
    }
    // At most ten characters count as the name; the eleventh byte is left out.
    const auto end = std::find(f->nameArea.begin(), f->nameArea.begin() + 10, '\0');
    return std::string(f->nameArea.begin(), end);
}

TFieldType TXBase::GetFieldType(int fieldNo) {
    const Field* f = fieldByNumber(fieldNo);
    if (!f) {
        report(errFieldType, fieldNo);
        return xbfUnknown;
    }
    switch (f->type) {
    case 'C':
        return xbfChar;
    case 'D':
        return xbfDate;
    case 'N':
        return xbfNumber;
    case 'L':
        return xbfLogic;
    case 'M':
        return xbfMemo;
    }
    return xbfUnknown;
}

char TXBase::GetFieldTypeChar(int fieldNo) {
    const Field* f = fieldByNumber(fieldNo);
    if (!f) {
        report(errFieldType, fieldNo);
        return ' ';
    }
    return f->type;
}

int TXBase::GetFieldSize(int fieldNo) {
    const Field* f = fieldByNumber(fieldNo);
    if (!f) {
        report(errFieldSize, fieldNo);
        return 0;
    }
    return f->len;
}

int TXBase::GetFieldDecimals(int fieldNo) {
    const Field* f = fieldByNumber(fieldNo);
    if (!f) {
        report(errFieldDecimals, fieldNo);
        return 0;
    }
    return f->dec;
}

// ---- navigation ----------------------------------------------------------------------------------

void TXBase::GotoRecord(int recnum) {
    if (!FActive) {
        report(errNotOpen);
        return;
    }
    if (FAutoUpdate && FModified) Post();
    bool allowed = true;
    if (OnChanging) OnChanging(*this, allowed);
    if (!allowed) return;
    // Set before reading, because readRecord() corrects it when the number is out of range.
    FCurrentRecord = recnum;
    readRecord(recnum);
}

// Reads the current record again and so drops unsaved edits.
void TXBase::RefreshRecord() {
    if (!FActive) {
        report(errNotOpen);
        return;
    }
    readRecord(FCurrentRecord);
}

// Returns the record number of the first match from the current position on, or -1. Values are
// compared without trailing blanks, so a key that ends in a space never matches.
int TXBase::Seek(std::string_view key, bool fromstart) {
    if (fromstart) GotoBOF();
    if (!FActive) {
        if (!fromstart) report(errNotOpen);
        return -1;
    }
    if (FCurrentRecord < 1) GotoBOF();
    // Record by record while someone watches the moves; otherwise straight over the file's bytes.
    while (!Eof()) {
        if (GetFieldByName(FSearchField) == key) return FCurrentRecord;
        GotoNext();
        // The fast scan looks at the file's bytes, not at RecordBuffer, so it may take over only
        // while there is no pending edit and no OnChanging hook to call.
        if (!OnChanging && !FModified) return seekScan(key);
    }
    return -1;
}

// Compares inside the cache and fills RecordBuffer only for the record it stops at. A search
// without a match ends behind the last record with a blank buffer, as stepping there would.
int TXBase::seekScan(std::string_view key) {
    const int count = RecordCount();
    const int no = GetFieldNumberFromName(FSearchField);
    if (no == 0) {
        // Every record reads as empty (silently, or one message per record in debug mode).
        if (FDebugErr || !key.empty()) {
            while (!Eof()) {
                if (GetFieldByName(FSearchField) == key) return FCurrentRecord;
                GotoNext();
            }
            return -1;
        }
        // Here the key is empty as well, so the current record already matches.
        return Eof() ? -1 : FCurrentRecord;
    }
    const Field& f = FieldStruct[size_t(no - 1)];
    const std::size_t recLen = Header.RecordLen;
    for (int r = FCurrentRecord; r <= count; ++r) {
        const std::int64_t offset = recordOffset(r);
        const bool cached = offset >= m_cacheStart &&
                            offset + std::int64_t(recLen) <= m_cacheStart + std::int64_t(m_cacheLen);
        if (!cached && !fillCache(offset, recLen, false)) {
            FCurrentRecord = r;
            readRecord(r); // reports the failed read
            return -1;
        }
        // Taken after fillCache(), which may move the cache memory. readHeader() made sure that
        // the field lies within the record.
        std::string_view value(m_cache.data() + (offset - m_cacheStart) + f.pos, size_t(f.len));
        while (!value.empty() && std::uint8_t(value.back()) <= ' ')
            value.remove_suffix(1);
        if (value == key) {
            FCurrentRecord = r;
            readRecord(r);
            return r;
        }
    }
    FCurrentRecord = count + 1;
    readRecord(FCurrentRecord);
    return -1;
}

// ---- reading -------------------------------------------------------------------------------------

bool TXBase::Deleted() const {
    return FActive && !RecordBuffer.empty() && RecordBuffer[0] == '*';
}

// Changes only the buffer and marks it modified; the file is not touched here. OnDeleting can
// refuse, and it is asked for undeleting too.
void TXBase::setDeleted(bool deleted) {
    if (!FActive) return;
    bool allowed = true;
    if (OnDeleting) OnDeleting(*this, allowed);
    if (!allowed) return;
    RecordBuffer[0] = deleted ? '*' : ' ';
    FModified = true;
}

// The view points into RecordBuffer and shows other contents once that changes. Leading blanks are
// kept.
std::string_view TXBase::trimmedField(const Field& f) const {
    std::string_view value(RecordBuffer.data() + f.pos, size_t(f.len));
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
    // letters at the end would be cut off as blanks.
    while (!value.empty() && std::uint8_t(value.back()) <= ' ')
        value.remove_suffix(1);
    return value;
}

// Gives a view without copying; use GetFieldByNumber() for a value that must outlast a move to
// another record.
std::string_view TXBase::FieldView(int fieldNum) {
    const Field* f = fieldByNumber(fieldNum);
    if (!f) {
        report(errFieldByNumber, fieldNum);
        return {};
    }
    return trimmedField(*f);
}

std::string TXBase::GetFieldByNumber(int fieldNum) {
    return std::string(FieldView(fieldNum));
}

std::string TXBase::GetFieldByName(std::string_view fieldName) {
    const int no = GetFieldNumberFromName(fieldName);
    if (no == 0) {
        report(errFieldByName);
        return {};
    }
    return std::string(trimmedField(FieldStruct[size_t(no - 1)]));
}

// Returns 0 for an empty, unreadable or unknown field as well, so the caller cannot tell these
// from a stored zero.
std::int64_t TXBase::GetFieldInt(std::string_view fieldName) {
    std::int64_t v = 0;
    return parseInt(trim(GetFieldByName(fieldName)), v) ? v : 0;
}

// The whole text must be a number with a decimal point: "  12.50" gives 12.5, while "12,5" stops
// at the comma and gives 0.
double TXBase::GetFieldNum(std::string_view fieldName) {
    const std::string text = GetFieldByName(fieldName);
    std::string_view s = trim(text);
    // std::from_chars does not accept a leading plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() ? v : 0.0;
}

// Dates are stored as year, month, day: "20240315" becomes "15/03/2024" in day order with '/'. An
// empty date yields just the two separators.
std::string TXBase::GetFieldDat(std::string_view fieldName) {
    const std::string v = GetFieldByName(fieldName);
    const auto part = [&v](size_t from, size_t n) {
        // substr() throws if the start lies beyond the end, so short values give empty parts
        // instead.
        return from < v.size() ? v.substr(from, n) : std::string();
    };
    const std::string year = part(0, 4), month = part(4, 2), day = part(6, 2);
    const char sep =
        FDateSeparator == '/' || FDateSeparator == '-' || FDateSeparator == '.' ? FDateSeparator : '/';
    switch (FDateOrder) {
    case 'M':
        return month + sep + day + sep + year;
    case 'Y':
        return year + sep + month + sep + day;
    default:
        return day + sep + month + sep + year;
    }
}

// Collects the text from the start of the block up to the double 0x1A mark, across as many blocks
// as it takes. FMemoWhole tells whether that mark was found; text that runs into the end of the
// file is still returned, with the flag left false.
std::string TXBase::GetMemoData(std::int64_t blockNo) {
    // Block 0 is the memo file's header, never a text: an empty memo field reads as an empty text.
    FMemoWhole = blockNo < 1;
    if (!MemoFile.isOpen() || blockNo < 1) {
        if (blockNo >= 1) report(errMemoRead, blockNo);
        return {};
    }
    const std::int64_t size = MemoFile.size();
    // A last, partly filled block counts too: with blocks of 512 bytes, a file of 1300 bytes has
    // three, so 1 and 2 can be read.
    if (size < 0 || blockNo >= (size + kMemoBlock - 1) / kMemoBlock) {
        report(errMemoRead, blockNo);
        return {};
    }
    std::string text;
    std::int64_t offset = blockNo * kMemoBlock;
    char chunk[4096];
    for (;;) {
        const std::int64_t got = MemoFile.readAt(offset, chunk, sizeof chunk);
        if (got < 0) {
            report(errMemoRead, blockNo);
            return {};
        }
        const std::size_t before = text.size();
        text.append(chunk, size_t(got));
        // The end mark may straddle two chunks.
        const std::size_t end = text.find("\x1A\x1A", before > 0 ? before - 1 : 0);
        if (end != std::string::npos) {
            text.resize(end);
            FMemoWhole = true;
            break;
        }
        // A short chunk means the end of the file.
        if (got < std::int64_t(sizeof chunk)) break;
        offset += got;
    }
    // dBase editors end soft-wrapped lines with 0x8D 0x0A; a lone 0x8D is a letter of the code page
    // (Windows-1250 "Ť") and stays.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == char(0x8D) && text[i + 1] == char(0x0A)) text[i] = char(0x0D);
    return text;
}

// Copies the raw record including the deletion mark, without adding a closing zero. The count is
// limited to the record length, and a negative one copies nothing; buffer must have room for the
// returned number of bytes.
int TXBase::DBFReadRecordToBuffer(char* buffer, int cpt) const {
    const int n = std::max(0, std::min(cpt, int(RecordBuffer.size())));
    std::memcpy(buffer, RecordBuffer.data(), size_t(n));
    return n;
}

} // namespace zu
