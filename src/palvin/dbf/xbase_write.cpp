/*
 * Puts values into the record buffer of an open table and sends the buffer, blank records and memo
 * texts to disk. The field setters turn their value into text and end in PutFieldByNumber, which
 * lays it into RecordBuffer and sets FModified; Post then writes the buffer over the current
 * record. Memo texts go another way: UpdateMemoData writes them to the memo file at once and puts
 * just the block number into the buffer. For a new row the order is AppendBlank, the fields, then
 * Post.
 */
#include "palvin/dbf/xbase.h"
#include "palvin/dbf/xbase_p.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zu {

using namespace xbase_detail;

// ---- writing -------------------------------------------------------------------------------------

std::string TXBase::PadLeft(std::string_view text, int cpt) {
    // A negative width counts as 0. A text that is too long keeps its right end: "12345" at width
    // 3 gives "345".
    const size_t n = size_t(std::max(cpt, 0));
    if (text.size() >= n) return std::string(text.substr(text.size() - n));
    return std::string(n - text.size(), ' ') + std::string(text);
}

// The mirror of PadLeft: a text that is too long keeps its left end, so "12345" at width 3 gives
// "123".
std::string TXBase::PadRight(std::string_view text, int cpt) {
    const size_t n = size_t(std::max(cpt, 0));
    if (text.size() >= n) return std::string(text.substr(0, n));
    return std::string(text) + std::string(n - text.size(), ' ');
}

// A longer text still fits when the part that would be cut is blanks. The side looked at must be
// the one PutFieldByNumber cuts: in an N field of width 3 "  123" fits and "1234" does not, in a
// text field "abc " fits.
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
    // This decides just the return value. A text that does not fit is stored cut all the same, so
    // a caller that cannot accept a cut value must ask FieldFits first.
    const bool whole = FieldFits(fieldNo, text);
    char* dest = RecordBuffer.data() + f->pos;
    const size_t len = size_t(f->len);
    const bool rightAligned = f->type == 'N' || f->type == 'M';
    // std::copy, not memcpy: an empty value may have no data pointer at all.
    if (text.size() >= len) {
        // N and M fields keep the last len characters, others the first: "1234" in an N field of
        // width 3 is stored as "234".
        const auto from = text.begin() + std::ptrdiff_t(rightAligned ? text.size() - len : 0);
        std::copy(from, from + std::ptrdiff_t(len), dest);
    } else if (rightAligned) {
        std::fill(dest, dest + (len - text.size()), ' ');
        std::copy(text.begin(), text.end(), dest + (len - text.size()));
    } else {
        std::copy(text.begin(), text.end(), dest);
        std::fill(dest + text.size(), dest + len, ' ');
    }
    // Post and AppendBlank look at this flag to know that there is something to write. The buffer
    // is already changed when the check below reports; that check wants the point at len - dec -
    // 1, so at index 5 for width 8 with 2 decimals.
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
    // Field numbers start at 1 and FieldStruct at 0. An unknown name has number 0, and the 2
    // avoids indexing with -1; PutFieldByNumber is still called with the 0.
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

// Stores a date as YYYYMMDD. Each character that is not a digit starts the next number, and the
// numbers are taken as day, month, year unless FDateOrder is 'M' or 'Y': "5.3.2024" becomes
// 20240305.
void TXBase::UpdFieldDat(std::string_view fieldName, std::string_view data) {
    // An empty date stays empty rather than becoming the first of January of the year 0.
    if (trim(data).empty()) {
        PutFieldByName(fieldName, std::string_view());
        return;
    }
    std::string text(data);
    // Leading characters that are not digits become zeros, otherwise they would move index on: "
    // 5.3.2024" is read as "05.3.2024" and the 5 stays the first number.
    for (char& c : text) {
        if (isDigit(c)) break;
        c = '0';
    }
    int numbers[3] = {0, 0, 0};
    int index = 0;
    for (char c : text) {
        if (isDigit(c)) {
            // The cap keeps a long run of digits from overflowing int. Numbers after the third,
            // such as a time of day, are ignored.
            if (index < 3) numbers[index] = std::min(numbers[index] * 10 + (c - '0'), 100000);
        } else {
            ++index;
        }
    }
    int day = numbers[0], month = numbers[1], year = numbers[2];
    if (FDateOrder == 'M') month = numbers[0], day = numbers[1];
    if (FDateOrder == 'Y') year = numbers[0], month = numbers[1], day = numbers[2];
    char stored[16];
    // The limits keep the text at exactly 8 digits and turn a missing day or month into 1.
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
    // Block 0 belongs to the header, so 1 is the least. The file size is rounded up to whole
    // blocks: if the header says 5 and the file ends inside block 7, the text goes to block 8. A
    // size that cannot be read drops out as 1.
    const std::int64_t block = std::max<std::int64_t>(
        {1, getLE(DBTHeader.data(), 4), size < 0 ? 1 : (size + kMemoBlock - 1) / kMemoBlock});
    std::string data(text);
    // The end mark is part of the data, so it counts in the number of blocks taken.
    data += "\x1A\x1A";
    const std::int64_t next = block + std::int64_t((data.size() + kMemoBlock - 1) / kMemoBlock);
    // The next block number has to fit the 4 bytes it gets in the header.
    if (next > std::numeric_limits<std::uint32_t>::max()) {
        report(errMemoWrite, fieldNo, QStringLiteral("memo file full"));
        return;
    }
    // The text goes first and the header after it. If this write fails, the header and the field
    // keep their old numbers.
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
    // Last, so the field never points to a text that was not written. The number is just in the
    // buffer and needs a Post.
    PutFieldByNumber(fieldNo, std::to_string(block));
}

// ---- records -------------------------------------------------------------------------------------

void TXBase::Post() {
    if (!FActive || !FModified) return;
    // Cleared before the write, so a record that failed is not tried again by the next Post or
    // AppendBlank.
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
    // Kept so that the count can go back when the append fails.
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
    // m_blankEnd is the offset up to which blanks are already on disk.
    bool written = at + Header.RecordLen <= m_blankEnd;
    if (!written) {
        // A whole number of records, at least one even when a record is longer than the cache.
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
    // Called last, when the new record is counted on disk and current, so a handler can fill its
    // fields.
    if (OnAppended) OnAppended(*this);
}

} // namespace zu
