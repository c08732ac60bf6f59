#pragma once

#include "palvin/datasets/fixedrun.h"

#include <QString>
#include <array>

class QFormLayout;
class QGroupBox;
class QLineEdit;
class QWidget;

namespace zu::palvin {

// The controls the fixed datasets' pages share.
namespace datasetpage {

QLineEdit* box(QWidget* parent, const char* name, bool readOnly = true);
// A group "title" with the four counter boxes of a table (names in the order read, new, updated, errors;
// an empty name leaves that row out) and their labels.
QGroupBox* counterGroup(QWidget* parent, const QString& title, const std::array<const char*, 4>& names,
                        const std::array<const char*, 4>& labels, std::array<QLineEdit*, 4>& boxes);
// The boxes of one table from its counter (counterText: empty while zero).
void showCounter(const std::array<QLineEdit*, 4>& boxes, const FixedCounter& counter);
void processEvents();

} // namespace datasetpage
} // namespace zu::palvin
