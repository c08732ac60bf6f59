// Writes a small table through shapelib, the independent DBF writer of the interchange tests.
#include <cstdio>
#include <shapefil.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zu_shpwrite FILE\n");
        return 2;
    }
    DBFHandle h = DBFCreate(argv[1]);
    if (!h) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    DBFAddField(h, "NAZIV", FTString, 20, 0);
    DBFAddField(h, "CENA", FTDouble, 10, 2);
    DBFAddField(h, "KOL", FTInteger, 6, 0);
    DBFAddNativeFieldType(h, "DATUM", 'D', 8, 0);
    DBFAddNativeFieldType(h, "AKTIVEN", 'L', 1, 0);
    DBFWriteStringAttribute(h, 0, 0,
                            "\xC8"
                            "ebelica \x8Eiga"); // "Čebelica Žiga" in Windows-1250
    DBFWriteDoubleAttribute(h, 0, 1, 12.5);
    DBFWriteIntegerAttribute(h, 0, 2, 7);
    char date[] = "20210305";
    DBFWriteAttributeDirectly(h, 0, 3, date); // a date field takes its text as it stands
    DBFWriteLogicalAttribute(h, 0, 4, 'T');
    DBFWriteStringAttribute(h, 1, 0, "\x9A\xF0\xE6"); // "šđć"
    DBFWriteDoubleAttribute(h, 1, 1, -0.25);
    DBFWriteIntegerAttribute(h, 1, 2, -3);
    DBFWriteNULLAttribute(h, 1, 3);
    DBFWriteLogicalAttribute(h, 1, 4, 'F');
    DBFWriteStringAttribute(h, 2, 0, "brisan");
    DBFMarkRecordDeleted(h, 2, 1);
    DBFClose(h);
    return 0;
}
