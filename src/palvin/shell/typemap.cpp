/*
 * Maps Oracle columns to DBF fields, writes values as their text and lists the fields for creating
 * the file.
 */
#include "palvin/shell/typemap.h"

namespace zu::palvin {

tipDBFStruktura prirediTip(const QString& dataType, int precision, int length, int scale) {
    const QString type = dataType.trimmed().toUpper();
    // A precision below 1 means none, and the data length counts.
    const int width = precision >= 1 ? precision : length;
    tipDBFStruktura f;
    f.tip = QStringLiteral("C");
    const bool character = type == u"VARCHAR2" || type == u"VARCHAR" || type == u"CHAR" ||
                           type == u"NVARCHAR2" || type == u"NCHAR";
    // The test for an empty type is needed because contains finds an empty text everywhere. A
    // character column of 255 stays a "C" field, one of 256 becomes a memo field of width 10.
    if ((character && width >= 256) || (!type.isEmpty() && QStringLiteral("LONG,CLOB,BLOB").contains(type))) {
        f.tip = QStringLiteral("M");
        f.dolzina = 10;
    } else if (type == u"NUMBER" || type == u"INTEGER") {
        if (precision < 1) {
            f.dolzina = 40;
        } else {
            // NUMBER(5,-2) has 5 + 2 = 7 digits and gets width 8; NUMBER(2,5) has 5 and gets 5 + 1
            // + 1 = 7.
            const int digits = scale < 0 ? precision - scale : std::max(precision, scale);
            f.dolzina = digits + 1 + (scale > 0 ? 1 : 0);
        }
    } else if (type == u"DATE") {
        f.dolzina = 19;
    } else {
        f.dolzina = width;
        f.decimalk = character ? 0 : std::max(scale, 0);
    }
    return f;
}

QString dbfValueText(const db::Value& value) {
    return value.kind() == db::Value::Kind::Float ? db::numberText(value.real(), u'.') : value.AsString();
}

QStringList structureLines(const std::vector<tipDBFStruktura>& columns) {
    QStringList lines;
    for (const tipDBFStruktura& c : columns)
        lines << c.polje + u'=' + c.tip + QString::number(c.dolzina);
    return lines;
}

} // namespace zu::palvin
