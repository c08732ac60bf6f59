/*
 * Lets a person replace or clear the saved passwords of three fixed users for the instance named
 * at construction. The constructor looks each password up only to choose between a star and an
 * empty edit, so the stored text is not put into the edits. Saving hands all three texts over in
 * one call, and the window closes only if that call does not throw.
 */
#include "kestor/shell/fmgesla.h"

#include "ground/kript.h"
#include "kestor/core/rules.h"
#include "shared/uihelpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zu::kestor {

TfmGesla::TfmGesla(const QString& instance, QWidget* parent)
    : QWidget(parent, Qt::Window), m_instance(instance) {
    setObjectName(QStringLiteral("fmGesla"));
    setWindowTitle(QStringLiteral("Gesla"));
    // This is a top-level window of its own; closing it must not count when Qt decides whether the
    // last window has gone and the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* grid = new QGridLayout;
    auto addEdit = [&](const char* name, const QString& label, const char* user) {
        // Starts with the star and is cleared only after a lookup that returned nothing. If the
        // lookup throws, the star stays, and saving then keeps the password instead of clearing
        // it.
        auto* edit = new QLineEdit(QStringLiteral("*"), this);
        edit->setObjectName(QLatin1String(name));
        setPasswordEcho(edit);
        auto* caption = new QLabel(label, this);
        // Swaps the two-letter prefix: "edZula" gives "laZula".
        caption->setObjectName(QStringLiteral("la") + QLatin1String(name).mid(2));
        // Read once before the widgets are added, since adding raises the count. A new grid
        // already counts one row, so the three users land in rows 1 to 3.
        const int row = grid->rowCount();
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row, 1);
        guarded([&] {
            if (TKript::vzemiGeslo(instance, QLatin1String(user)).isEmpty()) edit->clear();
        });
        return edit;
    };
    edZula = addEdit("edZula", QStringLiteral("ZULA: "), "ZULA");
    edArdautil = addEdit("edArdautil", QStringLiteral("ARDA_UTIL :"), "ARDA_UTIL");
    edRarive = addEdit("edRarive", QStringLiteral("RARIVE :"), "RARIVE");

    auto* note1 = new QLabel(QStringLiteral("( * pomeni, da se geslo ne spremeni"), this);
    note1->setObjectName(QStringLiteral("laOpomba1"));
    auto* note2 = new QLabel(QStringLiteral(" prazno pa , da je geslo prazno !)"), this);
    note2->setObjectName(QStringLiteral("laOpomba2"));

    BitBtn1 = new QPushButton(QStringLiteral("Shrani"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Konec"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    connect(BitBtn1, &QPushButton::clicked, this, &TfmGesla::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(note1);
    layout->addWidget(note2);
    layout->addLayout(buttons);
}

void TfmGesla::BitBtn1Click() {
    guarded([&] {
        TKript::shraniGesla(m_instance, edZula->text(), edArdautil->text(), edRarive->text());
        close();
    });
}

} // namespace zu::kestor
