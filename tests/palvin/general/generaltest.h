#pragma once

#include "db/dbtest.h"
#include "palvin/dbf/xbasetext.h"
#include "palvin/general/generalenv.h"
#include "support/scripteddialogs.h"
#include "support/testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <map>

namespace zu::test {

// A fresh instance with the tables of the general transfer tests.
inline QStringList generalScripts() {
    return {QStringLiteral("resources/zula.sql"), QStringLiteral("resources/arda_util.sql"),
            QStringLiteral("tests/fixtures/general/tables.sql")};
}

// The run state a transfer takes from the main window: a session on the instance, a save folder of its
// own, the run flags; the log lines are kept, refreshes recorded in ARDA_UTIL.PALVIN.
class TestEnv : public palvin::GeneralEnv {
public:
    explicit TestEnv(const TestInstance& db) : folder(m_dir.path()), m_session(db.logOn()) {}

    db::TOracleSession& session() override { return *m_session; }
    QString saveDir() const override { return folder; }
    QString user() const override { return QStringLiteral("ZULA"); }
    QString zamenjave(const QString& niz) const override {
        QString s = niz;
        return s.replace(QStringLiteral(" ZULA."), u' ' + userAsZula + u'.', Qt::CaseInsensitive);
    }
    bool unattended() const override { return unattendedRun; }
    bool& stopFlag() override { return stop; }
    bool replikacija() const override { return replication; }
    QString lastRefresh(const QString& vrsta) const override {
        const auto it = lastTimes.find(vrsta);
        return it == lastTimes.end() ? QStringLiteral("1.1.1900") : it->second;
    }
    void uraStart() override {}
    void shranivPALVIN(const QString& vrsta, const QString& napaka) override {
        db::TOracleQuery q(m_session.get());
        q.SQL = {QStringLiteral(
            "insert into arda_util.palvin (datumrfs, user_dez, vrstarfs, napakerfs, izvajarfs) "
            "values (sysdate, :u, :v, :n, 0)")};
        q.DeclareVariable(QStringLiteral("u"), db::otString);
        q.DeclareVariable(QStringLiteral("v"), db::otString);
        q.DeclareVariable(QStringLiteral("n"), db::otString);
        q.SetVariable(QStringLiteral("u"), user());
        q.SetVariable(QStringLiteral("v"), vrsta);
        q.SetVariable(QStringLiteral("n"), napaka);
        q.Execute();
        m_session->Commit();
    }
    void DajVLog(const QStringList& lines) override { log << lines; }

    QString path(const QString& name) const { return QDir(folder).filePath(name); }

private:
    QTemporaryDir m_dir;

public:
    QString folder; // the save folder
    bool unattendedRun = false;
    bool stop = false;
    bool replication = false;
    QString userAsZula = QStringLiteral("ZULA");
    std::map<QString, QString> lastTimes;
    QStringList log;

private:
    std::unique_ptr<db::TOracleSession> m_session;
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
