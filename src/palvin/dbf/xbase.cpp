#include "palvin/dbf/xbase.h"

#include "ground/dialogs.h"
#include "ground/paths.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zu {
namespace {

constexpr int kDescriptorSize = 32;
constexpr int kMemoBlock = 512;
constexpr std::size_t kCacheSize = 64 * 1024;
constexpr char kTerminator = 0x0D;

void putLE(char* p, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

std::uint32_t getLE(const char* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(p[i]);
    return v;
}

char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::uint8_t(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && std::uint8_t(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// A whole integer with an optional sign; nothing else may follow.
template <typename T> bool parseInt(std::string_view s, T& out) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size();
}

bool formatFixed(double value, int decimals, std::string& out) {
    if (!std::isfinite(value)) return false;
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return false;
    out.assign(buf, end);
    // A negative value that rounds to zero is written as zero.
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    if (out.size() > 23) out.resize(23);
    return true;
}

// The memo file beside a table: its file name up to the first '.', then ".DBT".
QString memoPathFor(const QString& tablePath) {
    const QFileInfo info(localSeparators(tablePath));
    const QString name = info.fileName();
    const qsizetype dot = name.indexOf(u'.');
    return info.dir().filePath((dot < 0 ? name : name.left(dot)) + QStringLiteral(".DBT"));
}

struct Definition {
    std::string name;
    char type = 'C';
    int width = 10;
    int decimals = 0;
};

// One line of a structure list: NAME=Twidth,decimals.
Definition parseStructureLine(std::string_view line, int index) {
    Definition d;
    std::string_view def;
    const auto eq = line.find('=');
    std::string name;
    if (eq == std::string_view::npos) {
        name = "FIELD" + std::to_string(index);
        def = line;
    } else {
        name = std::string(trim(line.substr(0, eq)));
        def = line.substr(eq + 1);
    }
    std::transform(name.begin(), name.end(), name.begin(), upperAscii);
    d.name = name.substr(0, 10);

    std::string rest = std::string(trim(def)) + ' ';
    const char first = upperAscii(rest.front());
    if (std::string_view("CNDLM").find(first) != std::string_view::npos) {
        d.type = first;
        rest.erase(0, 1);
    }
    std::string_view widthText = rest, decimalsText = "0";
    if (const auto comma = widthText.find(','); comma != std::string_view::npos) {
        decimalsText = widthText.substr(comma + 1);
        widthText = widthText.substr(0, comma);
    }
    widthText = trim(widthText);
    decimalsText = trim(decimalsText);
    if (widthText.empty()) widthText = "10";
    if (decimalsText.empty()) decimalsText = "0";
    if (!parseInt(widthText, d.width)) d.width = 8;
    if (!parseInt(decimalsText, d.decimals)) d.decimals = 0;

    d.width = std::clamp(d.width, 1, 255);
    d.decimals = std::max(d.decimals, 0);
    switch (d.type) {
    case 'C':
        d.decimals = 0;
        break;
    case 'D':
        d.width = 8, d.decimals = 0;
        break;
    case 'L':
        d.width = 1, d.decimals = 0;
        break;
    case 'M':
        d.width = 10, d.decimals = 0;
        break;
    case 'N':
        d.width = std::min(d.width, 18);
        d.decimals = d.width < 3 ? 0 : std::min(d.decimals, d.width - 2);
        break;
    }
    return d;
}

} // namespace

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

TXBase::~TXBase() {
    if (FActive) closeTable(true);
}

QString TXBase::errorMessage(int code) {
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

QString TXBase::StandardDBFName(const QString& text) {
    QString name = text.trimmed();
    if (name.isEmpty()) return QStringLiteral("WORK.DBF");
    // Only the last part of the path decides: a folder such as ".palvin" is not an extension.
    if (!splitPath(name).name.contains(u'.')) name += QStringLiteral(".DBF");
    return name;
}

void TXBase::setFilename(const QString& name) {
    if (FActive) {
        report(errSetFileName);
        return;
    }
    FFileName = StandardDBFName(name);
}

void TXBase::setShortDateFormat(const QString& format, char separator) {
    const QChar first = format.isEmpty() ? QChar(u'D') : format.front().toUpper();
    FDateOrder = first == u'M' ? 'M' : first == u'Y' ? 'Y' : 'D';
    FDateSeparator = separator;
}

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
    FActive = true;
    FDBFUpdated = false;
    FModified = false;
    m_cacheLen = 0;
    try {
        if (!readHeader() ||
            ((Header.VersionNumber == 0x83 || Header.VersionNumber == 0x84) && !openMemo())) {
            // A refused header is not kept: its counts may be anything.
            Header = THeader();
            closeTable(true);
            return;
        }
        FCurrentRecord = 1;
        readRecord(1);
    } catch (...) {
        closeTable(true);
        throw;
    }
}

bool TXBase::readHeader() {
    char hb[THeader::Size];
    if (DBFile.readAt(0, hb, sizeof hb) != THeader::Size) {
        report(errHeaderRead, 32);
        return false;
    }
    Header = THeader::fromBytes(hb);
    int slotCount = Header.HeaderLen >= 32 ? (Header.HeaderLen - 32) / kDescriptorSize : 0;

    // Descriptors and terminator in one read; a short read leaves zeros.
    std::vector<char> area(std::size_t(slotCount) * kDescriptorSize + 1, 0);
    const std::int64_t got = DBFile.readAt(kDescriptorSize, area.data(), area.size());
    if (got < 0) {
        if (!FDebugErr) {
            report(errHeaderRead, 32);
            return false;
        }
        report(errFieldRead, 1);
    }
    FieldStruct.clear();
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
        if (zero != f.nameArea.end()) f.name.assign(f.nameArea.begin(), zero);
        f.type = slot[11];
        f.len = std::uint8_t(slot[16]);
        f.dec = std::uint8_t(slot[17]);
        f.pos = pos;
        pos += f.len;
        FieldStruct.push_back(std::move(f));
    }
    NumFields = int(FieldStruct.size());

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
    RecordBuffer.assign(Header.RecordLen, ' ');
    return true;
}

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
        MemoFile.close();
        report(errMemoMissing, 0, QStringLiteral("header shorter than 512 bytes"));
        return false;
    }
    FMemoFileName = path;
    return true;
}

void TXBase::closeTable(bool quiet) {
    if (!FActive) {
        if (!quiet) report(errCloseClosed);
        return;
    }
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
    m_cacheLen = got < 0 ? 0 : std::size_t(got);
    return offset - start + std::int64_t(need) <= std::int64_t(m_cacheLen);
}

bool TXBase::readBytes(std::int64_t offset, char* out, std::size_t count) {
    const bool cached =
        offset >= m_cacheStart && offset + std::int64_t(count) <= m_cacheStart + std::int64_t(m_cacheLen);
    if (!cached && !fillCache(offset, count, offset < m_cacheStart)) return false;
    std::memcpy(out, m_cache.data() + (offset - m_cacheStart), count);
    return true;
}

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

void TXBase::readRecord(int n) {
    FModified = false;
    if (n >= 1 && n <= RecordCount()) {
        if (!readBytes(recordOffset(n), RecordBuffer.data(), RecordBuffer.size())) {
            blankBuffer();
            report(errRecordRead, n);
        }
    } else if (n == 0 || n == RecordCount() + 1) {
        blankBuffer();
    } else {
        blankBuffer();
        FCurrentRecord = RecordCount() + 1;
        report(errReadRange, n);
    }
}

bool TXBase::writeRecordBuffer() {
    if (!writeBytes(recordOffset(FCurrentRecord), RecordBuffer.data(), RecordBuffer.size())) return false;
    FDBFUpdated = true;
    return true;
}

// ---- structure -----------------------------------------------------------------------------------

const TXBase::Field* TXBase::fieldByNumber(int no) const {
    return no >= 1 && no <= NumFields ? &FieldStruct[size_t(no - 1)] : nullptr;
}

int TXBase::GetFieldNumberFromName(std::string_view text) {
    std::string normalised;
    if (!text.empty() && std::uint8_t(text.front()) >= 0x61) {
        normalised.assign(text);
        std::transform(normalised.begin(), normalised.end(), normalised.begin(), upperAscii);
        text = normalised;
    }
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
    FCurrentRecord = recnum;
    readRecord(recnum);
}

void TXBase::RefreshRecord() {
    if (!FActive) {
        report(errNotOpen);
        return;
    }
    readRecord(FCurrentRecord);
}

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
        if (!OnChanging && !FModified) return seekScan(key);
    }
    return -1;
}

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

void TXBase::setDeleted(bool deleted) {
    if (!FActive) return;
    bool allowed = true;
    if (OnDeleting) OnDeleting(*this, allowed);
    if (!allowed) return;
    RecordBuffer[0] = deleted ? '*' : ' ';
    FModified = true;
}

std::string_view TXBase::trimmedField(const Field& f) const {
    std::string_view value(RecordBuffer.data() + f.pos, size_t(f.len));
    while (!value.empty() && std::uint8_t(value.back()) <= ' ')
        value.remove_suffix(1);
    return value;
}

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

std::int64_t TXBase::GetFieldInt(std::string_view fieldName) {
    std::int64_t v = 0;
    return parseInt(trim(GetFieldByName(fieldName)), v) ? v : 0;
}

double TXBase::GetFieldNum(std::string_view fieldName) {
    const std::string text = GetFieldByName(fieldName);
    std::string_view s = trim(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() ? v : 0.0;
}

std::string TXBase::GetFieldDat(std::string_view fieldName) {
    const std::string v = GetFieldByName(fieldName);
    const auto part = [&v](size_t from, size_t n) {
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

std::string TXBase::GetMemoData(std::int64_t blockNo) {
    // Block 0 is the memo file's header, never a text: an empty memo field reads as an empty text.
    if (!MemoFile.isOpen() || blockNo < 1) {
        if (blockNo >= 1) report(errMemoRead, blockNo);
        return {};
    }
    const std::int64_t size = MemoFile.size();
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
            break;
        }
        if (got < std::int64_t(sizeof chunk)) break;
        offset += got;
    }
    // dBase editors end soft-wrapped lines with 0x8D 0x0A; a lone 0x8D is a letter of the code page
    // (Windows-1250 "Ť") and stays.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == char(0x8D) && text[i + 1] == char(0x0A)) text[i] = char(0x0D);
    return text;
}

int TXBase::DBFReadRecordToBuffer(char* buffer, int cpt) const {
    const int n = std::max(0, std::min(cpt, int(RecordBuffer.size())));
    std::memcpy(buffer, RecordBuffer.data(), size_t(n));
    return n;
}

// ---- writing -------------------------------------------------------------------------------------

std::string TXBase::PadLeft(std::string_view text, int cpt) {
    const size_t n = size_t(std::max(cpt, 0));
    if (text.size() >= n) return std::string(text.substr(text.size() - n));
    return std::string(n - text.size(), ' ') + std::string(text);
}

std::string TXBase::PadRight(std::string_view text, int cpt) {
    const size_t n = size_t(std::max(cpt, 0));
    if (text.size() >= n) return std::string(text.substr(0, n));
    return std::string(text) + std::string(n - text.size(), ' ');
}

bool TXBase::FieldFits(int fieldNo, std::string_view text) const {
    const Field* f = fieldByNumber(fieldNo);
    if (!f) return false;
    const size_t len = size_t(f->len);
    if (text.size() <= len) return true;
    const bool rightAligned = f->type == 'N' || f->type == 'M';
    const std::string_view lost = rightAligned ? text.substr(0, text.size() - len) : text.substr(len);
    return lost.find_first_not_of(' ') == std::string_view::npos;
}

bool TXBase::PutFieldByNumber(int fieldNo, std::string_view text) {
    const Field* f = fieldByNumber(fieldNo);
    if (!f) {
        report(errUpdateField, fieldNo);
        return false;
    }
    const bool whole = FieldFits(fieldNo, text);
    char* dest = RecordBuffer.data() + f->pos;
    const size_t len = size_t(f->len);
    const bool rightAligned = f->type == 'N' || f->type == 'M';
    // std::copy, not memcpy: an empty value may have no data pointer at all.
    if (text.size() >= len) {
        const auto from = text.begin() + std::ptrdiff_t(rightAligned ? text.size() - len : 0);
        std::copy(from, from + std::ptrdiff_t(len), dest);
    } else if (rightAligned) {
        std::fill(dest, dest + (len - text.size()), ' ');
        std::copy(text.begin(), text.end(), dest + (len - text.size()));
    } else {
        std::copy(text.begin(), text.end(), dest);
        std::fill(dest + text.size(), dest + len, ' ');
    }
    FModified = true;
    // Files from elsewhere may declare as many decimals as the field is wide: no place for the point.
    if (f->type == 'N' && f->dec > 0 && (f->dec >= f->len || dest[len - size_t(f->dec) - 1] != '.'))
        report(errDecimalPoint, fieldNo);
    return whole;
}

bool TXBase::PutFieldByName(std::string_view fieldName, std::string_view data) {
    const int no = GetFieldNumberFromName(fieldName);
    if (no == 0) {
        report(errPutFieldByName);
        return false;
    }
    return PutFieldByNumber(no, data);
}

void TXBase::PutFieldByName(std::string_view fieldName, std::int64_t data) {
    PutFieldByName(fieldName, std::string_view(std::to_string(data)));
}

void TXBase::UpdFieldInt(std::string_view fieldName, std::int64_t data) {
    PutFieldByName(fieldName, std::string_view(std::to_string(data)).substr(0, 16));
}

void TXBase::UpdFieldNum(std::string_view fieldName, double data) {
    const int no = GetFieldNumberFromName(fieldName);
    const int decimals = no ? FieldStruct[size_t(no - 1)].dec : 2;
    std::string text;
    if (!formatFixed(data, decimals, text)) text = "0.00";
    PutFieldByNumber(no, text);
}

void TXBase::UpdFieldNum2D(std::string_view fieldName, double data) {
    std::string text;
    if (!formatFixed(data, 2, text)) text = "0.00";
    PutFieldByName(fieldName, text);
}

void TXBase::UpdFieldNum5D(std::string_view fieldName, double data) {
    std::string text;
    if (!formatFixed(data, 5, text)) text = "0.00000";
    PutFieldByName(fieldName, text);
}

void TXBase::UpdFieldDat(std::string_view fieldName, std::string_view data) {
    // An empty date stays empty rather than becoming the first of January of the year 0.
    if (trim(data).empty()) {
        PutFieldByName(fieldName, std::string_view());
        return;
    }
    std::string text(data);
    for (char& c : text) {
        if (isDigit(c)) break;
        c = '0';
    }
    int numbers[3] = {0, 0, 0};
    int index = 0;
    for (char c : text) {
        if (isDigit(c)) {
            if (index < 3) numbers[index] = std::min(numbers[index] * 10 + (c - '0'), 100000);
        } else {
            ++index;
        }
    }
    int day = numbers[0], month = numbers[1], year = numbers[2];
    if (FDateOrder == 'M') month = numbers[0], day = numbers[1];
    if (FDateOrder == 'Y') year = numbers[0], month = numbers[1], day = numbers[2];
    char stored[16];
    std::snprintf(stored, sizeof stored, "%04d%02d%02d", std::clamp(year, 0, 9999), std::clamp(month, 1, 12),
                  std::clamp(day, 1, 31));
    PutFieldByName(fieldName, std::string_view(stored, 8));
}

void TXBase::UpdateMemoData(int fieldNo, std::string_view text) {
    if (!fieldByNumber(fieldNo)) {
        report(errMemoField, fieldNo);
        return;
    }
    if (!MemoFile.isOpen()) {
        report(errNoMemoFile, fieldNo);
        return;
    }
    // Never below the end of the file: a stale next-block number must not overwrite earlier memos.
    const std::int64_t size = MemoFile.size();
    const std::int64_t block = std::max<std::int64_t>(
        {1, getLE(DBTHeader.data(), 4), size < 0 ? 1 : (size + kMemoBlock - 1) / kMemoBlock});
    std::string data(text);
    data += "\x1A\x1A";
    const std::int64_t next = block + std::int64_t((data.size() + kMemoBlock - 1) / kMemoBlock);
    if (next > std::numeric_limits<std::uint32_t>::max()) {
        report(errMemoWrite, fieldNo, QStringLiteral("memo file full"));
        return;
    }
    if (!MemoFile.writeAt(block * kMemoBlock, data.data(), data.size())) {
        report(errMemoWrite, fieldNo, MemoFile.errorText());
        return;
    }
    // The header follows at once, so the memo file is consistent after every memo.
    putLE(DBTHeader.data(), std::uint32_t(next), 4);
    if (!MemoFile.writeAt(0, DBTHeader.data(), 4)) {
        report(errMemoWrite, fieldNo, MemoFile.errorText());
        return;
    }
    PutFieldByNumber(fieldNo, std::to_string(block));
}

// ---- records -------------------------------------------------------------------------------------

void TXBase::Post() {
    if (!FActive || !FModified) return;
    FModified = false;
    if (FCurrentRecord < 1 || FCurrentRecord > RecordCount()) {
        report(errWriteRange, FCurrentRecord);
        return;
    }
    if (!writeRecordBuffer()) report(errRecordWrite, FCurrentRecord, DBFile.errorText());
}

void TXBase::AppendBlank() {
    if (!FActive) {
        report(errNotOpen);
        return;
    }
    // Leaving a filled record for a new one stores it, as any other move does.
    if (FAutoUpdate && FModified) Post();
    const std::uint32_t before = Header.NumRecords;
    if (before >= MaxRecords) {
        report(errAppend, before, QStringLiteral("table full"));
        return;
    }
    Header.NumRecords = before + 1;
    FCurrentRecord = int(Header.NumRecords);
    blankBuffer();
    FModified = false;
    // Blank records go to disk some at a time ahead of the count, so that an append usually costs only
    // the header write; the count in the header tells which of them are records.
    const std::int64_t at = recordOffset(FCurrentRecord);
    bool written = at + Header.RecordLen <= m_blankEnd;
    if (!written) {
        const std::string blanks(std::max<size_t>(1, kCacheSize / Header.RecordLen) * Header.RecordLen, ' ');
        written = writeBytes(at, blanks.data(), blanks.size());
        if (written) m_blankEnd = at + std::int64_t(blanks.size());
    }
    if (!written || !writeHeader()) {
        Header.NumRecords = before;
        report(errAppend, before, DBFile.errorText());
        return;
    }
    FDBFUpdated = true;
    if (OnAppended) OnAppended(*this);
}

// ---- whole-file operations -----------------------------------------------------------------------

bool TXBase::DBFCreate(const QString& dbfName, const std::vector<std::string>& dbfFields) {
    const QString path = localSeparators(StandardDBFName(dbfName));
    const size_t count = std::min<size_t>(dbfFields.size(), 128);
    std::string bytes(THeader::Size, '\0');
    int recordLen = 1;
    bool memo = false;
    for (size_t i = 0; i < count; ++i) {
        const Definition d = parseStructureLine(dbfFields[i], int(i));
        char desc[kDescriptorSize] = {};
        std::memcpy(desc, d.name.data(), d.name.size());
        desc[11] = d.type;
        putLE(desc + 12, std::uint32_t(recordLen - 1), 4);
        desc[16] = char(d.width);
        desc[17] = char(d.decimals);
        std::memset(desc + 24, 0xFF, 7);
        bytes.append(desc, sizeof desc);
        recordLen += d.width;
        memo = memo || d.type == 'M';
    }
    bytes += kTerminator;

    THeader h;
    h.VersionNumber = memo ? 0x83 : 0x03;
    DBFSetDateAMJ(h.LastUpdated.data());
    h.HeaderLen = std::uint16_t(bytes.size());
    h.RecordLen = std::uint16_t(recordLen);
    const auto hb = h.toBytes();
    std::memcpy(bytes.data(), hb.data(), hb.size());

    DbfFile file;
    if (!file.open(path, DbfFile::Mode::Create) || !file.writeAt(0, bytes.data(), bytes.size())) return false;
    file.close();
    if (memo) {
        // An empty memo file: the header block, the next free block is 1.
        std::array<char, kMemoBlock> header{};
        putLE(header.data(), 1, 4);
        header[16] = 0x03;
        DbfFile memoFile;
        if (!memoFile.open(memoPathFor(path), DbfFile::Mode::Create) ||
            !memoFile.writeAt(0, header.data(), header.size()))
            return false;
    }
    return true;
}

bool TXBase::DBFExtractStruct(std::vector<std::string>& dbfFields, bool vfix) {
    if (!FActive) return false;
    dbfFields.clear();
    for (int n = 1; n <= NumFields; ++n) {
        const Field& f = FieldStruct[size_t(n - 1)];
        char line[64];
        if (vfix)
            std::snprintf(line, sizeof line, "%-10s=%c%03d,%03d", GetFieldName(n).c_str(), f.type, f.len,
                          f.dec);
        else
            std::snprintf(line, sizeof line, "%s=%c%d,%d", GetFieldName(n).c_str(), f.type, f.len, f.dec);
        dbfFields.emplace_back(line);
    }
    return true;
}

bool TXBase::DBFCopyStruct(const QString& dbfName) {
    std::vector<std::string> fields;
    return DBFExtractStruct(fields, false) && DBFCreate(dbfName, fields);
}

bool TXBase::DBFCopyFile(const QString& dbfName, int cptrec, bool copyDeleted) {
    if (!FActive) {
        report(errNotOpen);
        return false;
    }
    if (FAutoUpdate && FModified) Post();
    const QString path = localSeparators(StandardDBFName(dbfName));
    DbfFile out;
    if (!out.open(path, DbfFile::Mode::Create)) return false;

    std::string head(Header.HeaderLen, '\0');
    if (DBFile.readAt(0, head.data(), head.size()) != std::int64_t(head.size())) {
        report(errHeaderRead, 32);
        return false;
    }
    const size_t recLen = Header.RecordLen;
    std::string batch;
    std::string record(recLen, ' ');
    std::uint32_t written = 0;
    std::int64_t outOffset = Header.HeaderLen;
    const auto flush = [&] {
        if (!batch.empty() && !out.writeAt(outOffset, batch.data(), batch.size())) return false;
        outOffset += std::int64_t(batch.size());
        batch.clear();
        return true;
    };
    for (int r = 1; r <= RecordCount() && (cptrec < 1 || written < std::uint32_t(cptrec)); ++r) {
        if (!readBytes(recordOffset(r), record.data(), recLen)) {
            report(errRecordRead, r);
            return false;
        }
        if (!copyDeleted && record[0] == '*') continue;
        batch += record;
        ++written;
        if (batch.size() >= kCacheSize && !flush()) {
            report(errRecordWrite, written, out.errorText());
            return false;
        }
    }
    putLE(head.data() + 4, written, 4);
    if (!flush() || !out.writeAt(0, head.data(), head.size())) {
        report(errRecordWrite, written, out.errorText());
        return false;
    }
    // The memo file goes along, so the copy's block numbers stay valid.
    if (MemoFile.isOpen()) {
        DbfFile memoOut;
        if (!memoOut.open(memoPathFor(path), DbfFile::Mode::Create)) return false;
        std::vector<char> chunk(kCacheSize);
        for (std::int64_t offset = 0;;) {
            const std::int64_t got = MemoFile.readAt(offset, chunk.data(), chunk.size());
            if (got < 0 || (got > 0 && !memoOut.writeAt(offset, chunk.data(), size_t(got)))) {
                report(errMemoWrite, 0, got < 0 ? MemoFile.errorText() : memoOut.errorText());
                return false;
            }
            if (got < std::int64_t(chunk.size())) break;
            offset += got;
        }
    }
    return true;
}

bool TXBase::DBFZap(int cptrec) {
    if (!FActive) {
        report(errNotOpen);
        return false;
    }
    if (FAutoUpdate) Post();
    // A positive count keeps that many records from the start, the rest is cut away.
    const std::uint32_t keep = cptrec > 0 ? std::min(std::uint32_t(cptrec), Header.NumRecords) : 0;
    Header.NumRecords = keep;
    DBFSetDateAMJ(Header.LastUpdated.data());
    if (!writeHeader() || !DBFile.truncate(Header.HeaderLen + std::int64_t(keep) * Header.RecordLen)) {
        report(errRecordWrite, 0, DBFile.errorText());
        return false;
    }
    // Emptied completely, no record refers to a memo any more: the memo file starts afresh instead of
    // growing with every refill.
    if (keep == 0 && MemoFile.isOpen() && !FReadOnly) {
        putLE(DBTHeader.data(), 1u, 4);
        if (!MemoFile.writeAt(0, DBTHeader.data(), 4) || !MemoFile.truncate(kMemoBlock)) {
            report(errMemoWrite, 0, MemoFile.errorText());
            return false;
        }
    }
    m_cacheLen = 0;
    m_blankEnd = 0;
    FDBFUpdated = true;
    FCurrentRecord = 1;
    readRecord(1);
    return true;
}

int TXBase::DBFPack(int) {
    if (!FActive) {
        report(errNotOpen);
        return 0;
    }
    if (FAutoUpdate && FModified) Post();
    const size_t recLen = Header.RecordLen;
    std::string record(recLen, ' ');
    int read = 0, live = 0;
    bool moving = false;
    for (int r = 1; r <= RecordCount(); ++r) {
        if (!readBytes(recordOffset(r), record.data(), recLen)) {
            report(errRecordRead, r);
            return read;
        }
        ++read;
        if (record[0] == '*') {
            moving = true;
            continue;
        }
        ++live;
        if (moving && !writeBytes(recordOffset(live), record.data(), recLen)) {
            report(errRecordWrite, live, DBFile.errorText());
            return read;
        }
    }
    Header.NumRecords = std::uint32_t(live);
    m_blankEnd = 0; // what lies beyond the count now is old records
    DBFSetDateAMJ(Header.LastUpdated.data());
    if (!writeHeader()) report(errRecordWrite, 0, DBFile.errorText());
    FDBFUpdated = true;
    FCurrentRecord = 0;
    readRecord(0);
    return read;
}

// ---- replacing a table ---------------------------------------------------------------------------

namespace {

// A name in the folder that no file has: "~ZU" and eight hex digits, with the extension. No '.' before
// the extension, so that the memo file named after it is its own.
QString passingName(const QString& folder, const QString& extension) {
    for (;;) {
        const QString name = QDir(folder).filePath(
            QStringLiteral("~ZU%1.").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')) +
            extension);
        if (!QFileInfo::exists(name) && !QFileInfo::exists(memoPathFor(name))) return name;
    }
}

} // namespace

TXBaseReplacement::TXBaseReplacement(const QString& tableName) {
    const QString wanted = localSeparators(TXBase::StandardDBFName(tableName));
    m_target = findFileIgnoringCase(wanted);
    if (m_target.isEmpty()) m_target = wanted;
    m_passing = passingName(QFileInfo(m_target).path(), QStringLiteral("DBF"));
}

TXBaseReplacement::~TXBaseReplacement() {
    if (m_committed) return;
    QFile::remove(m_passing);
    QFile::remove(memoPathFor(m_passing));
}

void TXBaseReplacement::Commit() {
    const auto fail = [this](const QString& reason) {
        const int code = TXBase::errReplace;
        const QString detail =
            TXBase::errorMessage(code) + QStringLiteral("(") + reason + QStringLiteral(")");
        throw EXBaseException(code,
                              QStringLiteral("ERROR:%1 *\n%2\n on File %3").arg(code).arg(detail, m_target),
                              detail, m_target);
    };
    QString error;
    const QString newMemo = memoPathFor(m_passing);
    const bool memo = QFileInfo::exists(newMemo);
    QString targetMemo = findFileIgnoringCase(memoPathFor(m_target));
    if (targetMemo.isEmpty()) targetMemo = memoPathFor(m_target);
    // The old memo file steps aside under a passing name, so that it can come back if the table cannot
    // follow its new memo file.
    QString oldMemo;
    if (memo && QFileInfo::exists(targetMemo)) {
        oldMemo = passingName(QFileInfo(m_target).path(), QStringLiteral("DBT"));
        if (!DbfFile::replace(targetMemo, oldMemo, error)) fail(error);
    }
    const auto restoreMemo = [&] {
        QString ignored;
        if (!oldMemo.isEmpty()) DbfFile::replace(oldMemo, targetMemo, ignored);
    };
    if (memo && !DbfFile::replace(newMemo, targetMemo, error)) {
        restoreMemo();
        fail(error);
    }
    if (!DbfFile::replace(m_passing, m_target, error)) {
        QString ignored;
        if (memo) DbfFile::replace(targetMemo, newMemo, ignored);
        restoreMemo();
        fail(error);
    }
    m_committed = true;
    if (!oldMemo.isEmpty()) QFile::remove(oldMemo);
}

} // namespace zu
