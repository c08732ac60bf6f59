/*
 * Creates, describes, copies, empties and compacts whole DBF tables together with their memo
 * files. A structure travels as text lines: one operation writes such lines from an open table,
 * another parses them into field descriptors, and copying a structure chains the two. The
 * operations on records need an open table; they post pending edits if automatic update is on,
 * then work on the file by record offset. The record count in the header decides which records
 * exist, so each of them settles that count and writes the header again.
 */
#include "ground/paths.h"
#include "palvin/dbf/xbase.h"
#include "palvin/dbf/xbase_p.h"

#include <QFile>
#include <algorithm>
#include <cstring>

namespace zu {

using namespace xbase_detail;

namespace {

// The defaults describe a field whose definition is empty: character, 10 wide.
struct Definition {
    std::string name;
    char type = 'C';
    int width = 10;
    int decimals = 0;
};

// One line of a structure list: NAME=Twidth,decimals.
Definition parseStructureLine(std::string_view line, int index) {
    // Example: "qty = n12,3" gives the name QTY, type N, width 12 and 3 decimals. Bad input is not
    // refused but replaced by a default or pulled into range.
    Definition d;
    std::string_view def;
    const auto eq = line.find('=');
    std::string name;
    if (eq == std::string_view::npos) {
        // A line without '=' is all definition. The index counts from 0, so "C20" as the third
        // line becomes FIELD2.
        name = "FIELD" + std::to_string(index);
        def = line;
    } else {
        name = std::string(trim(line.substr(0, eq)));
        def = line.substr(eq + 1);
    }
    std::transform(name.begin(), name.end(), name.begin(), upperAscii);
    // Ten characters leave the last byte of the 11-byte name area zero, which ends the name when
    // it is read back.
    d.name = name.substr(0, 10);

    // The added blank keeps front() and erase() valid when the definition is empty. Without a
    // known type letter the text starts with the width and the type stays C.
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
    // A missing width means 10, an unreadable one such as "12x" means 8.
    if (widthText.empty()) widthText = "10";
    if (decimalsText.empty()) decimalsText = "0";
    if (!parseInt(widthText, d.width)) d.width = 8;
    if (!parseInt(decimalsText, d.decimals)) d.decimals = 0;

    // The descriptor stores the width in a single byte, hence the limit of 255.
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
        // Two places are kept for a leading digit and the decimal point: N5,4 becomes 5 wide with
        // 3 decimals.
        d.decimals = d.width < 3 ? 0 : std::min(d.decimals, d.width - 2);
        break;
    }
    return d;
}

} // namespace

// ---- whole-file operations -----------------------------------------------------------------------

bool TXBase::DBFCreate(const QString& dbfName, const std::vector<std::string>& dbfFields) {
    const QString path = localSeparators(StandardDBFName(dbfName));
    // Lines beyond 128 are dropped. With that limit the largest header (32 + 128 * 32 + 1 = 4129)
    // and record (1 + 128 * 255 = 32641) fit their 16-bit fields.
    const size_t count = std::min<size_t>(dbfFields.size(), 128);
    // Room for the header, filled in below once the descriptors have settled its length and the
    // record length.
    std::string bytes(THeader::Size, '\0');
    // Starts at 1 for the deletion mark in front of the fields.
    int recordLen = 1;
    bool memo = false;
    for (size_t i = 0; i < count; ++i) {
        const Definition d = parseStructureLine(dbfFields[i], int(i));
        char desc[kDescriptorSize] = {};
        std::memcpy(desc, d.name.data(), d.name.size());
        desc[11] = d.type;
        // The offset leaves out the deletion mark: C10 followed by N5 get offsets 0 and 10, and
        // the record is 16 long.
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
    // A failure is returned without report(), so the caller must check the result.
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

// A field QTY of type N, 12 wide with 3 decimals, gives "QTY=N12,3", or "QTY       =N012,003" with
// vfix. DBFCreate reads both forms alike, since it trims blanks and accepts leading zeros. On a
// closed table the list is left untouched.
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

// A closed table stops the chain before a file is created. The limits of parseStructureLine apply
// to the copy.
bool TXBase::DBFCopyStruct(const QString& dbfName) {
    std::vector<std::string> fields;
    return DBFExtractStruct(fields, false) && DBFCreate(dbfName, fields);
}

bool TXBase::DBFCopyFile(const QString& dbfName, int cptrec, bool copyDeleted) {
    if (!FActive) {
        // report() throws for this code unless DebugErr is set; the return serves that mode.
        report(errNotOpen);
        return false;
    }
    if (FAutoUpdate && FModified) Post();
    const QString path = localSeparators(StandardDBFName(dbfName));
    DbfFile out;
    if (!out.open(path, DbfFile::Mode::Create)) return false;

    std::string head(Header.HeaderLen, '\0');
    // The header is taken over as raw bytes, descriptors included, so records can be copied
    // without looking at their fields. Only the count is changed later.
    if (DBFile.readAt(0, head.data(), head.size()) != std::int64_t(head.size())) {
        report(errHeaderRead, 32);
        return false;
    }
    const size_t recLen = Header.RecordLen;
    std::string batch;
    std::string record(recLen, ' ');
    std::uint32_t written = 0;
    std::int64_t outOffset = Header.HeaderLen;
    // The offset moves on only after a successful write; an empty batch counts as success.
    const auto flush = [&] {
        if (!batch.empty() && !out.writeAt(outOffset, batch.data(), batch.size())) return false;
        outOffset += std::int64_t(batch.size());
        batch.clear();
        return true;
    };
    // A cptrec below 1 means no limit. The limit counts records written, not read: with cptrec 2,
    // record 2 marked deleted and copyDeleted off, records 1 and 3 are copied.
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
    // The header goes out last because the number of records written is known only now.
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
            // A short read marks the end. If the size is an exact multiple of the chunk, one more
            // read returns 0 and nothing is written for it.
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
    // The count is written before the file is cut, so the header on disk does not promise records
    // that are already gone. Keeping 3 records of 16 bytes after a 97-byte header leaves 145
    // bytes.
    if (!writeHeader() || !DBFile.truncate(Header.HeaderLen + std::int64_t(keep) * Header.RecordLen)) {
        report(errRecordWrite, 0, DBFile.errorText());
        return false;
    }
    // Emptied completely, no record refers to a memo any more: the memo file starts afresh instead of
    // growing with every refill.
    if (keep == 0 && MemoFile.isOpen() && !FReadOnly) {
        // Block 1 is the next free one again, as in a new memo file. The copy in memory changes
        // too, so it agrees with the file.
        putLE(DBTHeader.data(), 1u, 4);
        if (!MemoFile.writeAt(0, DBTHeader.data(), 4) || !MemoFile.truncate(kMemoBlock)) {
            report(errMemoWrite, 0, MemoFile.errorText());
            return false;
        }
    }
    // The cache may still hold records that were cut away, and blanks written ahead of the count
    // went with them.
    m_cacheLen = 0;
    m_blankEnd = 0;
    FDBFUpdated = true;
    FCurrentRecord = 1;
    readRecord(1);
    return true;
}

// Returns the number of records read, not of those kept. For A, B (deleted), C, D it writes C to
// place 2 and D to place 3, sets the count to 3 and returns 4. The memo file is not touched, so
// block numbers in the moved records stay valid.
int TXBase::DBFPack(int) {
    if (!FActive) {
        report(errNotOpen);
        return 0;
    }
    if (FAutoUpdate && FModified) Post();
    const size_t recLen = Header.RecordLen;
    std::string record(recLen, ' ');
    int read = 0, live = 0;
    // Records before the first deleted one are already in place and are not rewritten.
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
        // The target lies before the record just read, so no unread record is overwritten.
        // writeBytes keeps the read-ahead in step, which is why the cache is not dropped here as
        // in DBFZap.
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
    // Records have moved, so the old position could now mean a different one.
    FCurrentRecord = 0;
    readRecord(0);
    return read;
}

} // namespace zu
