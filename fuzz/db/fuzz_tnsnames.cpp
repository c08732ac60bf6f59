// The tnsnames.ora reader under libFuzzer: any text gives a list of items, never a crash. Every entry has a
// name of name characters and a value of balanced parentheses; every include names a path. Run, e.g.:
//   fuzz_tnsnames -max_total_time=600 /tmp/fz-tns fuzz/db/tnsnames-corpus
#include "db/oci/tnsnames.h"

#include <cstdlib>

using namespace zu::db::oci;

namespace {

bool balanced(const QString& v) {
    int depth = 0;
    for (QChar c : v) {
        if (c == u'(') ++depth;
        if (c == u')' && --depth < 0) return false;
    }
    return depth == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const TnsItem& item : parseTnsNames(text)) {
        if (item.name.isEmpty()) abort();
        for (QChar c : item.name)
            if (c.isSpace() || c == u'=' || c == u'(' || c == u')' || c == u',' || c == u'#') abort();
        if (item.include) {
            if (item.value.isEmpty()) abort();
        } else if (!item.value.startsWith(u'(') || !balanced(item.value)) {
            abort();
        }
        (void)descriptorValue(item.value, QStringLiteral("SERVICE_NAME"));
    }
    (void)isEasyConnect(text);
    return 0;
}
