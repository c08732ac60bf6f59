# Writes a dBase III table with a memo file in Windows-1250 through python3-dbf.
import datetime
import sys

try:
    import dbf
except ImportError:
    sys.exit("python3-dbf is not installed (scripts/deps installs it)")

table = dbf.Table(sys.argv[1], "naziv C(20); cena N(10,2); kol N(6,0); datum D; aktiven L; opis M",
                  dbf_type="db3", codepage="cp1250")
table.open(dbf.READ_WRITE)
table.append(("Čebelica Žiga", 12.5, 7, datetime.date(2021, 3, 5), True,
              "Dolg opis: čšž ČŠŽ\r\n" + "x" * 1000))
table.append(("šđć", -0.25, -3, None, False, ""))
table.append(("brisan", 1, 1, datetime.date(1999, 12, 31), None, "tretji"))
dbf.delete(table[2])
table.close()
