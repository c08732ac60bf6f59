// TXBase against shapelib on one file of 200,000 records, 12 fields, 200 bytes a record:
// reading every field as text, building the file, and a Seek whose key is in the last record.
// Run: dbf_bench [--benchmark_filter=...]; compare the records/s of the pairs.
#include "palvin/dbf/xbase.h"
#include "palvin/dbf/xbasetext.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstring>
#include <shapefil.h>
#include <string>
#include <vector>

using namespace zu;

namespace {

// A whole multiple of kPool, so the last record, index 199,999, holds pool row 999; kLastKey is
// worked out from the same remainder.
constexpr int kRecords = 200000;
// Record i takes row i % kPool, so each row is written 200 times and no text is formatted while a
// file is being built.
constexpr int kPool = 1000; // distinct rows, used in turn

struct FieldDef {
    const char* name;
    char type;
    int width, decimals;
};
// The order is a contract: Row::text follows it, and the switch in buildWithShapelib names
// positions 0, 4, 5, 6, 7 and 10 by number. A field inserted or moved must be changed in all three
// places. The widths add up to 199, and the deletion mark of a DBF record makes 200.
const FieldDef kFields[] = {
    {"ID", 'N', 8, 0},     {"CODE", 'C', 10, 0}, {"NAME", 'C', 40, 0},   {"DESCR", 'C', 50, 0},
    {"PRICE", 'N', 12, 2}, {"QTY", 'N', 8, 0},   {"DATUM", 'D', 8, 0},   {"FLAG", 'L', 1, 0},
    {"GRP", 'C', 6, 0},    {"NOTE", 'C', 30, 0}, {"AMOUNT", 'N', 14, 2}, {"REF", 'C', 12, 0},
};
constexpr int kFieldCount = int(std::size(kFields));

// One row in both forms: text for TXBase, numbers where shapelib takes numbers.
struct Row {
    // One entry per field, in the order of kFields.
    std::vector<std::string> text;
    double price, amount;
    int id, qty;
};

// Built at the first call and shared unchanged by both builders, so both write the same values.
const std::vector<Row>& pool() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> r(kPool);
        for (int i = 0; i < kPool; ++i) {
            Row& row = r[size_t(i)];
            row.id = i;
            row.qty = i % 97;
            // Multiples of 1.25 and 31.5 are exact in binary and need at most two decimals, so the
            // "%.2f" text and the number stand for the same value: row 3 has 3.75 and "3.75", 94.5
            // and "94.50".
            row.price = i * 1.25;
            row.amount = i * 31.5;
            char price[32], amount[32];
            std::snprintf(price, sizeof price, "%.2f", row.price);
            std::snprintf(amount, sizeof amount, "%.2f", row.amount);
            // Appended rather than prefixed: GCC 12 warns falsely about "x" + std::string.
            const auto join = [](const char* head, long n, const char* tail = "") {
                std::string s(head);
                s += std::to_string(n);
                s += tail;
                return s;
            };
            char date[16];
            // The month runs from 01 to 12 and the day stays 15, so every date is valid and
            // exactly the 8 characters of DATUM: row 11 gives 20241215.
            std::snprintf(date, sizeof date, "2024%02d15", i % 12 + 1);
            row.text = {std::to_string(i),
                        join("C", i % 50),
                        join("Name of item number ", i),
                        join("A longer description of the item, ", i * 7),
                        price,
                        std::to_string(row.qty),
                        date,
                        i % 2 ? "T" : "F",
                        join("G", i % 10),
                        join("note ", i),
                        amount,
                        join("REF-", i)};
        }
        return r;
    }();
    return rows;
}

// Created at first use and kept until the program ends, when the directory is removed together
// with the files built in it.
QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

std::string path(const char* name) {
    return workDir().filePath(QString::fromLatin1(name)).toStdString();
}

// Describes kFields to DBFCreate of TXBase, one line a field, such as "CODE=C10,0" or
// "PRICE=N12,2".
std::vector<std::string> structure() {
    std::vector<std::string> lines;
    for (const FieldDef& f : kFields)
        lines.push_back(std::string(f.name) + "=" + f.type + std::to_string(f.width) + "," +
                        std::to_string(f.decimals));
    return lines;
}

// Creates the file from the structure lines, then opens it by name and fills it; an existing
// reader of the file needs the Close at the end first.
void buildWithTXBase(const std::string& file) {
    TXBase t;
    t.DBFCreate(QString::fromStdString(file), structure());
    t.setFilename(QString::fromStdString(file));
    t.Open();
    const auto& rows = pool();
    for (int i = 0; i < kRecords; ++i) {
        const Row& row = rows[size_t(i % kPool)];
        // Each record is added blank, filled field by field and then posted. TXBase counts fields
        // from 1, while kFields and Row::text count from 0.
        t.AppendBlank();
        for (int f = 0; f < kFieldCount; ++f)
            t.PutFieldByNumber(f + 1, row.text[size_t(f)]);
        t.Post();
    }
    t.Close();
}

// With headerEveryRecord the header is brought up to date after each record instead of only at the
// close, which shows what that extra writing costs.
void buildWithShapelib(const std::string& file, bool headerEveryRecord) {
    DBFHandle h = DBFCreate(file.c_str());
    for (const FieldDef& f : kFields) {
        // Numbers with decimals become FTDouble and the others FTInteger. D and L go in by their
        // native letter, so that the file has the same field types as the one from TXBase.
        if (f.type == 'C')
            DBFAddField(h, f.name, FTString, f.width, 0);
        else if (f.type == 'N')
            DBFAddField(h, f.name, f.decimals ? FTDouble : FTInteger, f.width, f.decimals);
        else
            DBFAddNativeFieldType(h, f.name, f.type, f.width, 0);
    }
    const auto& rows = pool();
    for (int i = 0; i < kRecords; ++i) {
        const Row& row = rows[size_t(i % kPool)];
        for (int f = 0; f < kFieldCount; ++f) {
            switch (f) {
            case 0:
                DBFWriteIntegerAttribute(h, i, f, row.id);
                break;
            case 4:
                DBFWriteDoubleAttribute(h, i, f, row.price);
                break;
            case 5:
                DBFWriteIntegerAttribute(h, i, f, row.qty);
                break;
            case 6:
                // Puts the eight digits into the record as they are, with no conversion.
                DBFWriteAttributeDirectly(h, i, f, const_cast<char*>(row.text[6].c_str()));
                break;
            case 7:
                DBFWriteLogicalAttribute(h, i, f, row.text[7][0]);
                break;
            case 10:
                DBFWriteDoubleAttribute(h, i, f, row.amount);
                break;
            default:
                DBFWriteStringAttribute(h, i, f, row.text[size_t(f)].c_str());
            }
        }
        // Also writes out the record still held in memory, so the file is complete up to record i.
        if (headerEveryRecord) DBFUpdateHeader(h);
    }
    // The last record and the final record count reach the file here at the latest.
    DBFClose(h);
}

// The shared input of the reading and seeking benchmarks.
const std::string& sharedFile() {
    // The static makes the costly build happen once, whichever benchmark asks first.
    static const std::string file = [] {
        const std::string f = path("shared.dbf");
        buildWithTXBase(f);
        return f;
    }();
    return file;
}

void BM_Read_TXBase(benchmark::State& state) {
    TXBase t;
    t.setFilename(QString::fromStdString(sharedFile()));
    size_t bytes = 0;
    // Opening and closing are part of each measured pass.
    for (auto _ : state) {
        t.Open();
        for (; !t.Eof(); t.GotoNext())
            for (int f = 1; f <= kFieldCount; ++f) {
                // The value is taken as a string of its own, and its size is summed so that the
                // reading has a visible result.
                const std::string value = t.GetFieldByNumber(f);
                bytes += value.size();
            }
        t.Close();
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Read_TXBaseText(benchmark::State& state) {
    TXBase t;
    // Bound to t, so field() follows the record t stands on; the loop moves only t.
    XBaseText text(t);
    t.setFilename(QString::fromStdString(sharedFile()));
    qsizetype chars = 0;
    for (auto _ : state) {
        t.Open();
        for (; !t.Eof(); t.GotoNext())
            for (int f = 1; f <= kFieldCount; ++f)
                chars += text.field(f).size();
        t.Close();
    }
    benchmark::DoNotOptimize(chars);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Read_Shapelib(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        DBFHandle h = DBFOpen(sharedFile().c_str(), "rb");
        const int count = DBFGetRecordCount(h);
        // Records and fields count from 0 here. The returned pointer leads to a buffer of the
        // handle that the next read reuses, so the length is taken at once.
        for (int r = 0; r < count; ++r)
            for (int f = 0; f < kFieldCount; ++f)
                bytes += std::strlen(DBFReadStringAttribute(h, r, f));
        DBFClose(h);
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Build_TXBase(benchmark::State& state) {
    for (auto _ : state)
        buildWithTXBase(path("build_txbase.dbf"));
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Build_Shapelib(benchmark::State& state) {
    for (auto _ : state)
        buildWithShapelib(path("build_shp.dbf"), false);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Build_ShapelibHeaderEveryRecord(benchmark::State& state) {
    for (auto _ : state)
        buildWithShapelib(path("build_shp_hdr.dbf"), true);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Gives "REF-999X". No pool row has a REF ending in X, so only the record changed in seekFile can
// match.
const std::string kLastKey = [] {
    std::string key("REF-");
    key += std::to_string((kRecords - 1) % kPool);
    key += 'X';
    return key;
}();

// The key of the last record made unique, so the scan must reach it.
const std::string& seekFile() {
    // A file of its own, because the changed key must not alter the input of the reading
    // benchmarks.
    static const std::string file = [] {
        const std::string f = path("seek.dbf");
        buildWithTXBase(f);
        TXBase t;
        t.setFilename(QString::fromStdString(f));
        t.Open();
        t.GotoEOF();
        t.PutFieldByName("REF", kLastKey);
        t.Close();
        return f;
    }();
    return file;
}

void BM_Seek_TXBase(benchmark::State& state) {
    TXBase t;
    t.setFilename(QString::fromStdString(seekFile()));
    t.Open();
    t.setSearchField("REF");
    // Seek answers with a record number counted from 1, so the last record is kRecords; the
    // shapelib scan below counts from 0 and expects kRecords - 1.
    for (auto _ : state)
        if (t.Seek(kLastKey, true) != kRecords) state.SkipWithError("not found");
    t.Close();
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Seek_Shapelib(benchmark::State& state) {
    DBFHandle h = DBFOpen(seekFile().c_str(), "rb");
    const int field = DBFGetFieldIndex(h, "REF");
    for (auto _ : state) {
        int found = -1;
        // Reads just the one field and stops at the first match. shapelib trims the padding
        // blanks, so the text can be compared with the key directly.
        for (int r = 0; r < DBFGetRecordCount(h) && found < 0; ++r)
            if (kLastKey == DBFReadStringAttribute(h, r, field)) found = r;
        if (found != kRecords - 1) state.SkipWithError("not found");
    }
    DBFClose(h);
    // Every search passes over all the records, so the records count as the items.
    state.SetItemsProcessed(state.iterations() * kRecords);
}

} // namespace

BENCHMARK(BM_Read_TXBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_TXBaseText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_Shapelib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_TXBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_Shapelib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build_ShapelibHeaderEveryRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_TXBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Seek_Shapelib)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
