#pragma once

#include "db/core/value.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace zu::palvin {

// One DBF field of a generated table: name, type letter, width, decimals.
struct tipDBFStruktura {
    QString polje;
    QString tip;
    int dolzina = 0;
    int decimalk = 0;
};

// The DBF field that carries an Oracle column, every value as text. precision is DATA_PRECISION (0 when
// the column has none), length DATA_LENGTH, scale DATA_SCALE.
//  - NUMBER, INTEGER: a character field wide enough for the longest value with its sign and decimal point:
//    precision + 1, + 1 more with decimals (NUMBER(10,2) -> 12, NUMBER(3) -> 4); a negative scale adds its
//    zeros; without a precision 40 (38 digits, sign, point).
//  - DATE: 19 ("DD.MM.YYYY HH24:MI:SS").
//  - character types over 255, LONG, CLOB, BLOB: a memo field (the text goes whole into the memo file).
//  - everything else: its DATA_LENGTH (or precision), decimals as its scale.
tipDBFStruktura prirediTip(const QString& dataType, int precision, int length, int scale);

// A value as DBF files carry it: a number with '.' whatever the locale, anything else as the access
// layer writes it.
QString dbfValueText(const db::Value& value);

// The structure list lines ("NAME=C12") for DBFCreate; decimals are not written.
QStringList structureLines(const std::vector<tipDBFStruktura>& columns);

} // namespace zu::palvin
