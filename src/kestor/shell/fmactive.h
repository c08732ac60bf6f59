#pragma once

#include "db/dataset.h"
#include "kestor/shell/kestorchild.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace zu::kestor {

// "Active Parameters": the current user, role, schema owner, instance, session order, trace and tkprof
// settings. "&Shrani" puts them into the current values and writes the section "ZURODUD".
class TfmActive : public TKestorChild {
    Q_OBJECT
public:
    TfmActive(KestorSession& session, OpenWindow openWindow, QWidget* parent = nullptr);

    void FormActivate() override;

    db::TOracleDataSet quUsers;
    db::TOracleDataSet quRoles;

    QTabWidget* pcActive;
    QWidget* tabSistem;
    QWidget* tabTkprof;
    QComboBox* cbUsers;
    QComboBox* cbRoles;
    QComboBox* cbBaseUser;
    QLineEdit* edServer;
    QLineEdit* edOrder;
    QCheckBox* cbShraniGeslo;
    QLineEdit* edTraceDisk;
    QLineEdit* edTraceDir;
    QLineEdit* edTraceTemp;
    QLineEdit* edRecord;
    QLineEdit* edEXE;
    QLineEdit* edSort;
    QPushButton* btSort;
    QPushButton* btSave;
    QPushButton* btActClose;

private:
    void fillLists();
    void btSaveClick();
};

} // namespace zu::kestor
