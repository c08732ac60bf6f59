#pragma once

#include <QString>

namespace zu::palvin {

// The three texts of the help page: call parameters and commands, preparation, refresh.
QString helpKlicniParametri();
QString helpPriprava();
QString helpOsvezevanje();

} // namespace zu::palvin
