#pragma once

#include <QString>

namespace zu::palvin {

// What the run in progress is doing: set by the window, the command list and the transfers, read by the
// transfers.
struct RunFlags {
    bool pAutomatika = false;   // an unattended run is in progress: no message waits for a person
    bool pKonec = false;        // stop request of the running transfer ("Prekini")
    bool p_autoPrepare = false; // a preparation runs from the command list
    QString currTabela;         // the general table being transferred
};

} // namespace zu::palvin
