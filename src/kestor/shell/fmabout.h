#pragma once

#include "kestor/shell/kestorchild.h"

class QLabel;
class QPushButton;

namespace zu::kestor {

// "About": the program's title, its maker and a picture.
class TfmAbout : public TKestorChild {
    Q_OBJECT
public:
    TfmAbout(KestorSession& session, OpenWindow openWindow, QWidget* parent = nullptr);

    QLabel* laTitle;
    QLabel* laMaker;
    QLabel* imPicture;
    QPushButton* btZapri;

    // The picture: a database drum and a monitor's trace, drawn for this window.
    static QPixmap picture();
};

} // namespace zu::kestor
