#pragma once

#include "db/dbtest.h"
#include "palvin/dbf/xbasetext.h"
#include "palvin/shell/dezcontext.h"
#include "support/scopedsettings.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

namespace zu::test {

// A fresh instance with the tables of the general transfer tests.
inline QStringList generalScripts() {
    return {QStringLiteral("resources/zula.sql"), QStringLiteral("resources/arda_util.sql"),
            QStringLiteral("tests/fixtures/general/tables.sql")};
}

// ZULA.ART of the general fixture: a key, a sequence block, a master lookup into ZULA.GRP, a decimal
// number, a date and two long texts (VARCHAR2(2000) and CLOB).
inline const QString artStructure =
    QStringLiteral("TABELA=ZULA.ART\r\n"
                   "KLJUC=CODE_ART VARCHAR2\r\n"
                   "AUTO=SIFRAART begin:naslednji:=   zula.getSequence('ART');end;\r\n"
                   "STRUKTURA\r\n"
                   "CODE_ART,,VARCHAR2,10,,,,\r\n"
                   "NAZIV,U,VARCHAR2,40,,,,\r\n"
                   "SIFRAGRP,U,INTEGER,6,,,CODE_GRP,GRP\r\n"
                   "CENA,U,NUMBER,11,2,,,\r\n"
                   "ZALOGA,U,INTEGER,6,,,,\r\n"
                   "DATUM,U,DATE,19,,,,\r\n"
                   "OPOMBA,U,VARCHAR2,2000,,,,\r\n"
                   "OPIS,U,CLOB,4000,,,,\r\n");
inline const QStringList artFields = {"POPRAVI=C1", "CODE_ART=C10", "NAZIV=C40", "SIFRAGRP=C7", "CENA=C13",
                                      "ZALOGA=C7",  "DATUM=C19",    "OPOMBA=M",  "OPIS=M"};

// The run state of palvin logged on to the instance as ZULA, with its save and log folder (one folder of its
// own) and recording in ARDA_UTIL.PALVIN on; the settings file stays in that folder too.
class TestContext {
public:
    explicit TestContext(const TestInstance& db) {
        m_context = std::make_unique<palvin::DezContext>();
        db::TOracleSession& s = m_context->connection.osOracle;
        s.LogonUsername = QStringLiteral("ZULA");
        s.LogonPassword = db.password();
        s.LogonDatabase = db.name();
        s.LogOn();
        m_context->connection.currUser = QStringLiteral("ZULA");
        m_context->folders.currSaveDir = m_dir.path() + u'/';
        m_context->folders.currDirLog = m_dir.path() + u'/';
        m_context->record.p_dezShrani = true;
    }

    palvin::DezContext& operator*() { return *m_context; }
    palvin::DezContext* operator->() { return m_context.get(); }
    db::TOracleSession& session() { return m_context->connection.osOracle; }
    QString path(const QString& name) const { return QDir(m_context->folders.currSaveDir).filePath(name); }
    // The lines of the log file.
    QStringList log() const {
        if (!QFile::exists(m_context->log.logFile())) return {};
        const QString text = CodePage().decode(readFileBytes(m_context->log.logFile()));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

private:
    ScopedSettingsFile m_settings;
    QTemporaryDir m_dir;
    std::unique_ptr<palvin::DezContext> m_context;
};

// A DBF file from structure lines and records (one text per field; memo fields get their text in the
// memo file).
inline void writeDbf(const QString& path, const QStringList& structure,
                     const std::vector<QStringList>& records) {
    TXBase t;
    XBaseText text(t);
    if (!text.create(path, structure)) throw std::runtime_error("cannot create " + path.toStdString());
    t.setFilename(path);
    t.Open();
    for (const QStringList& record : records) {
        t.Insert();
        for (int i = 0; i < record.size(); ++i) {
            if (record[i].isEmpty()) continue;
            if (t.GetFieldTypeChar(i + 1) == 'M')
                text.setMemo(i + 1, record[i]);
            else
                text.setField(i + 1, record[i]);
        }
        t.Post();
    }
    t.Close();
}

// The records of a DBF file, each as its fields' texts (memo texts whole) joined by "|".
inline QStringList readDbf(const QString& path) {
    TXBase t;
    XBaseText text(t);
    t.setFilename(path);
    t.Open();
    QStringList rows;
    for (; !t.Eof(); t.GotoNext()) {
        QStringList cells;
        for (int i = 1; i <= t.FieldCount(); ++i)
            cells << text.memo(i);
        rows << cells.join(u'|');
    }
    t.Close();
    return rows;
}

inline QString readText(const QString& path) {
    return CodePage().decode(readFileBytes(path));
}

} // namespace zu::test
