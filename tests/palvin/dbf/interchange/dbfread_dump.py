# Reads a DBF file (and its memo file) with python3-dbfread and prints its live records as JSON.
import json
import sys

try:
    import dbfread
except ImportError:
    sys.exit("python3-dbfread is not installed (scripts/deps installs it)")

table = dbfread.DBF(sys.argv[1], encoding=sys.argv[2] if len(sys.argv) > 2 else "cp1250")
fields = [[f.name, f.type, f.length, f.decimal_count] for f in table.fields]
records = [dict(r) for r in table]
json.dump({"fields": fields, "records": records}, sys.stdout, default=str, ensure_ascii=False)
