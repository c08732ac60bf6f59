#include "kestor/shell/kestorchild.h"

#include "db/statement.h"
#include "kestor/shell/fmmonitor.h"

#include <QMdiSubWindow>

namespace zu::kestor {

TKestorChild::TKestorChild(TfmMonitor& monitor, QWidget* parent)
    : QWidget(parent), m_monitor(monitor), m_sqlDisplay(monitor.debugFlag) {
    setAttribute(Qt::WA_DeleteOnClose);
}

void TKestorChild::closeWindow() {
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

void TKestorChild::applySqlDisplay(std::initializer_list<db::TOracleStatement*> statements) const {
    for (db::TOracleStatement* s : statements)
        s->Debug = m_sqlDisplay;
}

} // namespace zu::kestor
